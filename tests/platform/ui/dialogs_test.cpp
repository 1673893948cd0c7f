/*
 * Checks the confirm, choice and general dialogs by opening one over the root page, pressing its
 * buttons, scrim or Escape key, and comparing the answer. The helpers supply sample texts and
 * entries and find the open dialog and its choice rows. Answers arrive after flush(), not inside
 * the click. An empty optional means the user gave no answer, which is kept apart from a false
 * answer and from a chosen entry whose value is an invalid QVariant. Further tests cover row
 * height, title wrapping, changing the actions and keeping the focus inside.
 */
#include "ui_fixture.h"

#include "ui/dialogs.h"

#include <QLabel>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace bw::ui;
using bw::ui::test::capture;
using bw::ui::test::flush;
using bw::ui::test::Outcome;

namespace {

ConfirmSpec clearAll()
{
    return {.title = QStringLiteral("Clear all data?"),
            .text = QStringLiteral("Every contact and message goes."),
            .confirmText = QStringLiteral("Clear"),
            .cancelText = QStringLiteral("Cancel")};
}

// The cast gives null when the topmost overlay is something other than a Dialog, so a test that
// uses the result should first be sure that a dialog is on top.
Dialog *openDialog(QWidget *host) { return qobject_cast<Dialog *>(Overlay::topmost(Overlay::hostFor(host))); }

QList<ChoiceEntry> languages()
{
    // The first entry's value is deliberately an invalid QVariant, the same value that "no
    // selection" has. It has a subtitle and the other two do not, which the row height test relies
    // on.
    return {
        {.value = QVariant(), .title = QStringLiteral("System Default"), .subtitle = QStringLiteral("System Default")},
        {.value = QStringLiteral("en"), .title = QStringLiteral("English"), .dividerBefore = true},
        {.value = QStringLiteral("sl"), .title = QStringLiteral("Slovenščina")},
    };
}

QList<QAbstractButton *> choiceRows(Dialog *dialog)
{
    QList<QAbstractButton *> rows;
    // The search goes through all descendants and also finds the action buttons, so the object
    // name picks out the choice rows. The tests index the result in the order of the entries: 0 is
    // the system entry and 2 is "sl".
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>()) {
        if (b->objectName() == QLatin1String("bwChoiceEntry"))
            rows.append(b);
    }
    return rows;
}

} // namespace

class DialogTest : public bw::ui::test::UiTest {};

TEST_F(DialogTest, ConfirmAnswersTrueFalseOrNothing)
{
    struct Case {
        const char *how;
        std::optional<bool> expected;
    };
    // The two buttons give a definite true or false, while a tap beside the card or Escape gives
    // no answer. A caller can thus tell "Cancel" from a dialog that was merely dismissed.
    for (const Case &c : {Case{"confirm", true}, Case{"cancel", false}, Case{"scrim", std::nullopt},
                          Case{"escape", std::nullopt}}) {
        Outcome<std::optional<bool>> outcome;
        capture(confirm(root, clearAll()), outcome);
        Dialog *dialog = openDialog(root);
        ASSERT_NE(dialog, nullptr);
        const QString how = QString::fromLatin1(c.how);
        if (how == QLatin1String("confirm"))
            QTest::mouseClick(dialog->actionButton(QStringLiteral("Clear")), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog->actionButton(QStringLiteral("Cancel")), Qt::LeftButton);
        else if (how == QLatin1String("scrim"))
            QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // The answer must not arrive inside the click or key press itself, whichever way the
        // dialog was closed.
        EXPECT_FALSE(outcome.done) << c.how;
        flush();
        EXPECT_TRUE(outcome.done) << c.how;
        EXPECT_EQ(outcome.value, c.expected) << c.how;
    }
}

TEST_F(DialogTest, ChoosingAnEntryReturnsItsValueEvenWhenThatValueIsNone)
{
    // The outer optional says whether an entry was chosen, and the QVariant inside is that entry's
    // value. Choosing the system entry therefore gives a filled optional holding an invalid
    // QVariant, while Cancel gives an empty optional.
    Outcome<std::optional<QVariant>> outcome;
    capture(chooseOne(root, {.title = QStringLiteral("Choose language"), .entries = languages(),
                             .selected = QStringLiteral("sl"), .cancelText = QStringLiteral("Cancel")}),
            outcome);
    Dialog *dialog = openDialog(root);
    const QList<QAbstractButton *> rows = choiceRows(dialog);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[0]->property("selected").toBool());
    EXPECT_TRUE(rows[2]->property("selected").toBool());
    QTest::mouseClick(rows[0], Qt::LeftButton);
    flush();
    ASSERT_TRUE(outcome.done);
    ASSERT_TRUE(outcome.value.has_value()) << "the system entry was chosen, not nothing";
    EXPECT_FALSE(outcome.value->isValid());

    Outcome<std::optional<QVariant>> cancelled;
    // `selected` is left out here, so it is an invalid QVariant and matches the system entry's
    // value; that row must show as selected.
    capture(chooseOne(root, {.title = QStringLiteral("Choose language"), .entries = languages(),
                             .cancelText = QStringLiteral("Cancel")}),
            cancelled);
    dialog = openDialog(root);
    EXPECT_TRUE(choiceRows(dialog)[0]->property("selected").toBool()) << "none selects the system entry";
    QTest::mouseClick(dialog->actionButton(QStringLiteral("Cancel")), Qt::LeftButton);
    flush();
    ASSERT_TRUE(cancelled.done);
    EXPECT_FALSE(cancelled.value.has_value());
}

TEST_F(DialogTest, EntriesWithoutASubtitleKeepTheirHeight)
{
    Dialog *dialog = openChoice(root, {.title = QStringLiteral("Choose language"), .entries = languages()}, {});
    flush();
    // Rows are measured after flush(), once the layout has settled. The entries for "en" and "sl"
    // have one line of text and must still be at least 48 pixels high.
    for (QAbstractButton *row : choiceRows(dialog))
        EXPECT_GE(row->height(), 48) << row->accessibleName().toStdString();
}

// A title too long for one line ("Alle Zeichnungen löschen") takes two, and the card makes room
// for both instead of cutting the first line's top and the second's bottom.
TEST_F(DialogTest, ALongTitleWrapsAndKeepsAllItsLines)
{
    // The narrow page forces the title to wrap.
    root->resize(420, 900);
    Dialog::open(root, {.title = QStringLiteral("Alle Zeichnungen löschen"), .text = QStringLiteral("Alle 3 löschen?")}, {});
    flush();
    auto *title = openDialog(root)->findChild<QLabel *>(QStringLiteral("bwDialogTitle"));
    ASSERT_NE(title, nullptr);
    const int needed = title->heightForWidth(title->width());
    // This guards the next check: if the title fitted on one line, a height that is large enough
    // would say nothing about wrapping.
    EXPECT_GT(needed, QFontMetrics(title->font()).lineSpacing()); // two lines at this width
    EXPECT_GE(title->height(), needed);
}

TEST_F(DialogTest, AnActionThatDoesNotCloseRunsAndTheActionsCanChange)
{
    int opened = 0;
    // Two settings are tested together: `closes = false` keeps the dialog open after its action
    // has run, and `dismissible = false` makes it ignore the scrim and Escape.
    Dialog *dialog = Dialog::open(
        root, {.title = QStringLiteral("Location Permission"),
               .text = QStringLiteral("Location services are disabled."),
               .actions = {DialogAction{.text = QStringLiteral("Open Settings"),
                                        .style = ActionStyle::filled,
                                        .closes = false,
                                        .onTriggered = [&] { ++opened; }}},
               .dismissible = false});
    QTest::mouseClick(dialog->actionButton(QStringLiteral("Open Settings")), Qt::LeftButton);
    // The action's callback runs inside the click, with no flush() needed, unlike the dialog's
    // result.
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(dialog->isClosing());
    QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isClosing()) << "not dismissible";

    std::optional<QVariant> result;
    dialog->onResult([&](const QVariant &r) { result = r; });
    // The new list replaces the old one instead of adding to it. "Skip" leaves `closes` at its
    // default, so clicking it closes the dialog with its value.
    dialog->setActions({DialogAction{.text = QStringLiteral("Skip"), .value = QStringLiteral("skipped")}});
    flush();
    EXPECT_EQ(dialog->actionButtons().size(), 1);
    EXPECT_EQ(dialog->actionButton(QStringLiteral("Open Settings")), nullptr);
    QTest::mouseClick(dialog->actionButton(QStringLiteral("Skip")), Qt::LeftButton);
    flush();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toString(), QStringLiteral("skipped"));
}

TEST_F(DialogTest, FocusCannotLeaveTheDialogForThePageBelow)
{
    auto *field = new QLineEdit(root);
    field->show();
    Dialog *dialog = Dialog::open(root, {.title = QStringLiteral("Sure?")});
    // Qt reports a focus widget only for the active window, so the window is activated before the
    // field below tries to take the focus.
    QApplication::setActiveWindow(window);
    field->setFocus(Qt::OtherFocusReason);
    flush();
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, field);
    // isAncestorOf() does not count the widget itself, so the dialog holding the focus is tested
    // separately.
    EXPECT_TRUE(focused == dialog || dialog->isAncestorOf(focused));
}
