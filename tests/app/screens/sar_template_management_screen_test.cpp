/*
 * Works the template management page through its buttons, menu, dialogs and row swipes, and checks
 * the result in three places: the template service, the rows on the page and the transient bar.
 * The service is a single instance for the whole process, so SetUp() puts the built-in templates
 * back before each test and only then opens the page. Changes finish over virtual time, so the
 * helpers call settle() after an action and before the test looks at the outcome. Some tests
 * change the service directly and expect the open page to follow.
 */
#include "screen_fixture.h"

#include "screens/sar_template_management_screen.h"
#include "services/sar_template_service.h"
#include "support/await_task.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "widgets/sar/sar_template_edit_dialog.h"
#include "widgets/sar/template_list_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

using namespace screens_test;
using bw::ui::BarKind;

namespace {

class TemplatePageTest : public ScreenFixture {
protected:
    // The base comes first, since it creates the navigator that the page needs. The service and
    // the clipboard outlive a single test, so both are brought to a known state before the page is
    // built from them.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        bw::test::awaitTask(service().initialize());
        bw::test::awaitTask(service().resetToDefaults());
        QGuiApplication::clipboard()->clear();
        page = push(new SarTemplateManagementScreen(navigator));
    }

    static SarTemplateService &service() { return SarTemplateService::instance(); }
    // The ids in the service's order. rowTitles() is its counterpart on the page; checking both
    // sides shows whether the list on screen kept up with the store.
    static QStringList ids()
    {
        QStringList out;
        for (const SarTemplate &t : service().templates())
            out << t.id;
        return out;
    }
    QStringList rowTitles() const
    {
        QStringList out;
        for (TemplateListItem *row : page->rows())
            out << row->title();
        return out;
    }
    // Looks the row up afresh on each call, so tests need not rely on a row widget surviving a
    // change to the list. The index must be within the current rows.
    TemplateListItem *row(int index) const { return page->rows().at(index); }
    // Null both when no sheet is open and when the open sheet holds something else, so it serves
    // to check that the dialog opened and that it closed.
    SarTemplateEditDialog *editDialog() const
    {
        bw::ui::BottomSheet *open = bw::ui::BottomSheet::current(navigator);
        return open ? qobject_cast<SarTemplateEditDialog *>(open->content()) : nullptr;
    }
    // Needs an open edit dialog. The 100 ms pass as five steps of 20 ms with the event loop turned
    // between them, which lets the dialog close and the store take the change.
    void saveDialog()
    {
        editDialog()->findChild<QAbstractButton *>(QStringLiteral("templateSave"))->click();
        settle(100);
    }
    // Finds the entry by its fixed value and then picks it by its shown text, so a test names
    // "reset" or "export" whatever the label says. An unknown value fails the test.
    void choose(const char *entry)
    {
        const QString wanted = QString::fromLatin1(entry);
        for (const bw::ui::MenuEntry &e : page->menuButton()->entries()) {
            if (e.value.toString() == wanted) {
                chooseFromMenu(page->menuButton(), e.text);
                settle(100);
                return;
            }
        }
        FAIL() << entry;
    }
    // Drags the row from near its end toward its start by `distance` pixels.
    void swipe(TemplateListItem *item, int distance)
    {
        // Starts 60 pixels inside the row's right edge and moves left. The drag goes in quarters,
        // so 300 pixels arrive as moves of 75, 150, 225 and 300. A negative distance drags to the
        // right instead.
        const QPoint from(item->width() - 60, item->height() / 2);
        const QPoint to = from - QPoint(distance, 0);
        QTest::mousePress(item, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(item, from - QPoint(distance * step / 4, 0));
        QTest::mouseRelease(item, Qt::LeftButton, {}, to);
        settle(100);
    }

    // Borrowed: the page lives in the navigator, and the fixture frees the widgets by deleting the
    // window.
    SarTemplateManagementScreen *page = nullptr;
};

TEST_F(TemplatePageTest, ListsTheTemplatesInOrderWithBadgeAndLine)
{
    // Added through the service while the page is already open, so the fifth row appears only if
    // the page follows the service's changes.
    bw::test::awaitTask(service().addTemplate(SarTemplate{.id = QStringLiteral("custom_1"),
                                                          .emoji = QStringLiteral("🚁"),
                                                          .name = QStringLiteral("Landing Zone"),
                                                          .description = QStringLiteral("Flat ground"),
                                                          .colorHex = QStringLiteral("#2196F3")}));
    flush();
    EXPECT_EQ(rowTitles(), (QStringList{l10n->sarMarkerFoundPerson(), l10n->sarMarkerFire(), l10n->sarMarkerStagingArea(),
                                        l10n->sarMarkerObject(), QStringLiteral("Landing Zone")}));
    EXPECT_TRUE(row(0)->hasDefaultBadge());
    EXPECT_FALSE(row(4)->hasDefaultBadge());
    // Row 0 shows its S: text as the second line, while a template with a description shows that
    // instead.
    EXPECT_EQ(row(0)->subtitle(), QStringLiteral("S:🧑:2:0,0"));
    EXPECT_EQ(row(4)->subtitle(), QStringLiteral("Flat ground"));
}

TEST_F(TemplatePageTest, AddStoresTheNewTemplateAfterTheDialogHasClosed)
{
    page->findChild<QAbstractButton *>(QStringLiteral("addTemplate"))->click();
    flush();
    ASSERT_NE(editDialog(), nullptr);
    editDialog()->emojiField()->setText(QStringLiteral("🚁"));
    editDialog()->nameField()->setText(QStringLiteral("Landing Zone"));
    saveDialog();
    EXPECT_EQ(editDialog(), nullptr);
    // The four built-in templates plus the new one, which goes to the end of the list.
    ASSERT_EQ(service().templates().size(), 5);
    EXPECT_EQ(service().templates().last().name, QStringLiteral("Landing Zone"));
    EXPECT_EQ(rowTitles().last(), QStringLiteral("Landing Zone"));
    EXPECT_EQ(barText(), l10n->templateAdded());
    EXPECT_EQ(barKind(), BarKind::success);
}

TEST_F(TemplatePageTest, EditingABuiltInTemplateKeepsItsBadgeAndLabelButStoresTheNewName)
{
    // Press and release at the same point in the row, which counts as a tap and opens the edit
    // dialog.
    QTest::mouseClick(row(1), Qt::LeftButton, {}, QPoint(100, row(1)->height() / 2));
    flush();
    ASSERT_NE(editDialog(), nullptr);
    EXPECT_EQ(editDialog()->nameField()->text(), QStringLiteral("Fire"));
    editDialog()->nameField()->setText(QStringLiteral("Brush fire"));
    saveDialog();
    EXPECT_EQ(service().templates().at(1).id, QStringLiteral("default_fire"));
    EXPECT_EQ(service().templates().at(1).name, QStringLiteral("Brush fire"));
    // The stored name is now "Brush fire", yet the row still shows the localized label: a built-in
    // template takes its title from the catalogue, not from its stored name.
    EXPECT_EQ(row(1)->title(), l10n->sarMarkerFire());
    EXPECT_TRUE(row(1)->hasDefaultBadge());
    EXPECT_EQ(barText(), l10n->templateUpdated());
}

TEST_F(TemplatePageTest, TheDeleteButtonAsksFirst)
{
    row(1)->deleteButton()->click();
    flush();
    ASSERT_NE(dialog(), nullptr);
    // Cancel must leave all four templates, so the second round starts from the full list.
    pressDialogAction(l10n->cancel());
    EXPECT_EQ(ids().size(), 4);

    row(1)->deleteButton()->click();
    flush();
    pressDialogAction(l10n->delete_());
    settle(100);
    EXPECT_FALSE(ids().contains(QStringLiteral("default_fire")));
    EXPECT_EQ(page->rows().size(), 3);
    EXPECT_EQ(barText(), l10n->templateDeleted());
    // A completed deletion is announced as a warning, not as a success like adding.
    EXPECT_EQ(barKind(), BarKind::warning);
}

TEST_F(TemplatePageTest, DeletingTheLastTemplateLeavesTheEmptyView)
{
    // Row 0 each time: after a deletion the next template moves up, so four rounds empty the list.
    for (int left = 4; left > 0; --left) {
        row(0)->deleteButton()->click();
        flush();
        pressDialogAction(l10n->delete_());
        settle(100);
    }
    EXPECT_TRUE(page->rows().isEmpty());
    // isVisibleTo() asks about visibility relative to the page, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("templatesEmpty"))->isVisibleTo(page));
}

TEST_F(TemplatePageTest, ASwipeAsksOnceAndCancelLetsTheRowSlideBack)
{
    swipe(row(2), 300);
    ASSERT_NE(dialog(), nullptr);
    // The row stays moved aside while the question is open and returns to 0 only after the cancel.
    EXPECT_GT(row(2)->swipeOffset(), 0);
    pressDialogAction(l10n->cancel());
    settle(100);
    EXPECT_EQ(row(2)->swipeOffset(), 0);
    EXPECT_EQ(ids().size(), 4);

    swipe(row(2), 300);
    pressDialogAction(l10n->delete_());
    settle(100);
    EXPECT_EQ(dialog(), nullptr) << "one question only";
    EXPECT_FALSE(ids().contains(QStringLiteral("default_staging_area")));
    EXPECT_EQ(barText(), l10n->templateDeleted());
}

TEST_F(TemplatePageTest, AShortOrBackwardDragIsNoSwipeAndNoTap)
{
    // 60 pixels are too few to ask for deletion, and a release after such a drag must not open the
    // edit dialog either.
    swipe(row(0), 60);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(editDialog(), nullptr);
    EXPECT_EQ(row(0)->swipeOffset(), 0);
    swipe(row(0), -200); // toward the end
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(row(0)->swipeOffset(), 0);
}

TEST_F(TemplatePageTest, ResetBringsBackTheFourBuiltInTemplatesOnlyOnReset)
{
    // One built-in template goes and one custom template comes, so the count stays 4 - 1 + 1 = 4.
    // After the cancel it is therefore the custom id that shows that nothing was reset.
    bw::test::awaitTask(service().deleteTemplate(QStringLiteral("default_fire")));
    bw::test::awaitTask(service().addTemplate(SarTemplate{.id = QStringLiteral("custom_1"),
                                                          .emoji = QStringLiteral("🚁"),
                                                          .name = QStringLiteral("Heli"),
                                                          .colorHex = QStringLiteral("#2196F3")}));
    choose("reset");
    pressDialogAction(l10n->cancel());
    EXPECT_EQ(ids().size(), 4);
    EXPECT_TRUE(ids().contains(QStringLiteral("custom_1")));

    choose("reset");
    pressDialogAction(l10n->reset());
    settle(100);
    // Compares the whole list, so the reset must bring back the deleted template in its old second
    // place and drop the custom one.
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("default_found_person"), QStringLiteral("default_fire"),
                                  QStringLiteral("default_staging_area"), QStringLiteral("default_object")}));
    for (TemplateListItem *item : page->rows())
        EXPECT_TRUE(item->hasDefaultBadge());
    EXPECT_EQ(barText(), l10n->resetComplete());
    EXPECT_EQ(barKind(), BarKind::success);
}

TEST_F(TemplatePageTest, ExportPutsOneLinePerTemplateOnTheClipboard)
{
    choose("export");
    // The lines follow the order of the templates and are joined by line breaks, with none after
    // the last.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("S:🧑:2:0,0\nS:🔥:0:0,0\nS:🏕️:4:0,0\nS:📦:5:0,0"));
    EXPECT_EQ(barText(), QStringLiteral("Exported 4 templates to clipboard"));
    EXPECT_EQ(barKind(), BarKind::success);
    ASSERT_NE(bar()->actionButton(), nullptr);
    EXPECT_EQ(bar()->actionButton()->text(), l10n->ok());
}

TEST_F(TemplatePageTest, AnExportTheClipboardDidNotKeepIsNoSuccess)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    bool overwritten = false;
    // Another program takes the clipboard at once (or the platform refuses the text).
    const auto connection = QObject::connect(clipboard, &QClipboard::dataChanged, page, [&] {
        // std::exchange returns the old value, so only the first change is answered. setText()
        // raises dataChanged again, and without the flag the handler would keep calling itself.
        if (!std::exchange(overwritten, true))
            clipboard->setText(QStringLiteral("something else"));
    });
    choose("export");
    // The handler refers to local variables, so it is removed before they go out of scope.
    QObject::disconnect(connection);
    // The page can notice the loss only by looking at the clipboard again after writing to it.
    EXPECT_EQ(barKind(), BarKind::error);
    EXPECT_EQ(barText(), l10n->exportFailed(QStringLiteral("The clipboard did not take the text")));
}

TEST_F(TemplatePageTest, ImportSaysHowManyCameAndWhyNoneDid)
{
    struct Case {
        QString clipboard;
        QString bar;
        BarKind kind;
        int templates;
    };
    // The rows build on each other, so their order matters. The fourth has three lines, two of
    // them identical: 2 templates come in and 4 becomes 6. The fifth repeats a template already
    // stored and adds one new one, so 6 becomes 7. Text of white space alone counts as empty,
    // while text without a usable line is only a warning.
    const Case cases[] = {
        {{}, QStringLiteral("Import failed: Exception: Clipboard is empty"), BarKind::error, 4},
        {QStringLiteral("  \n "), QStringLiteral("Import failed: Exception: Clipboard is empty"), BarKind::error, 4},
        {QStringLiteral("hello\nS:nothing"), QStringLiteral("No templates imported"), BarKind::warning, 4},
        {QStringLiteral("S:🚁:1:46.1,14.5:Landing\nS:🚁:1:46.1,14.5:Landing\nS:🌲:46.2,14.6"),
         QStringLiteral("Imported 2 templates"), BarKind::success, 6},
        {QStringLiteral("S:🚁:1:46.1,14.5:Landing\nS:💧:2:46.1,14.5:Water"), QStringLiteral("Imported 1 template"),
         BarKind::success, 7},
    };
    for (const Case &c : cases) {
        QGuiApplication::clipboard()->setText(c.clipboard);
        choose("import");
        EXPECT_EQ(barText(), c.bar) << c.clipboard.toStdString();
        EXPECT_EQ(barKind(), c.kind) << c.clipboard.toStdString();
        EXPECT_EQ(service().templates().size(), c.templates) << c.clipboard.toStdString();
        // Checked for the failing rows too: an import that stops early must also end the loading
        // state.
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(page->rows().size(), c.templates);
    }
}

TEST_F(TemplatePageTest, ImportedNamesAreShownAsPlainTextTooltipsIncluded)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("S:🔥:0:46.1,14.5:<b>bold</b> <img src=x>"));
    choose("import");
    ASSERT_EQ(page->rows().size(), 5);
    TemplateListItem *imported = row(4);
    EXPECT_EQ(imported->title(), QStringLiteral("<b>bold</b> <img src=x>"));
    // The title alone proves little, since a label returns its text unchanged even when it draws
    // it as markup; the text format decides what the user sees.
    for (QLabel *label : imported->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Qt shows a tooltip that looks like markup as rich text, so the raw tag must not reach the
    // tooltip of any widget on the page.
    for (QWidget *widget : page->findChildren<QWidget *>())
        EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("<b>")));
}

TEST_F(TemplatePageTest, AChangeTheStoreRefusesIsReportedAndNotCalledDone)
{
    // The deletion is confirmed as usual, but the preference store refuses to write it.
    prefs->setFailing(true);
    row(0)->deleteButton()->click();
    flush();
    pressDialogAction(l10n->delete_());
    settle(100);
    // Switched back before the checks, so that only the deletion meets the failing store.
    prefs->setFailing(false);
    EXPECT_EQ(barKind(), BarKind::error);
    // The exact wording is left open: the bar must say something, and it must not be the message
    // for a completed deletion.
    EXPECT_NE(barText(), l10n->templateDeleted());
    EXPECT_FALSE(barText().isEmpty());
}

} // namespace
