/*
 * Checks the sheet in which a template is created or edited: refused input, trimming, defaults,
 * the preview and cancelling. open() shows it on the current page, for a given template or for a
 * new one, and collects the built templates in saved and the closing values in results. The tests
 * enter text through fill(), click through press() and then compare those lists with what the
 * fields and the open sheet show.
 */
#include "sar_fixture.h"

#include "ui/text_field.h"
#include "widgets/sar/sar_template_edit_dialog.h"

#include <QAbstractButton>
#include <QLabel>

using namespace sar_test;

namespace {

class TemplateDialogTest : public SarFixture {
protected:
    SarTemplateEditDialog *open(std::optional<SarTemplate> sarTemplate = std::nullopt)
    {
        bw::ui::BottomSheet *opened = SarTemplateEditDialog::open(page(), std::move(sarTemplate),
                                                                  [this](SarTemplate built) { saved.push_back(built); });
        opened->onResult([this](const QVariant &value) { results.push_back(value); });
        flush();
        return qobject_cast<SarTemplateEditDialog *>(opened->content());
    }

    // Replaces the text of all three fields, so nothing from an earlier row is left behind.
    static void fill(SarTemplateEditDialog *d, const QString &emoji, const QString &name, const QString &description)
    {
        d->emojiField()->setText(emoji);
        d->nameField()->setText(name);
        d->descriptionField()->setText(description);
    }
    // The named button must exist, as the lookup is not checked. A press that closes the sheet can
    // delete d during the flush, so a caller that looks at d afterwards needs a QPointer.
    void press(SarTemplateEditDialog *d, const char *name)
    {
        d->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
        flush();
    }
    // Returns a list so that a test can also see that no colour, or more than one, is marked.
    static QList<QAbstractButton *> marked(SarTemplateEditDialog *d)
    {
        QList<QAbstractButton *> chosen;
        for (auto *circle : d->findChildren<QAbstractButton *>(QStringLiteral("templateColorOption")))
            if (circle->property("selected").toBool())
                chosen.append(circle);
        return chosen;
    }

    std::vector<SarTemplate> saved;
    std::vector<QVariant> results;
};

// All fields are checked in one go: the last row must show the name's and the description's error
// together. Trimming comes first, so blanks count as empty and "🔥\n" is saved, while a break
// inside the text is refused, be it \n, \r\n or U+2028. An empty description is fine.
TEST_F(TemplateDialogTest, RefusedInputShowsEveryErrorAndKeepsTheDialog)
{
    struct Case {
        QString emoji, name, description;
        QString emojiError, nameError, descriptionError;
    };
    const Case cases[] = {
        {{}, {}, {}, l10n->emojiRequired(), l10n->nameRequired(), {}},
        {QStringLiteral("  "), QStringLiteral("  "), {}, l10n->emojiRequired(), l10n->nameRequired(), {}},
        {QStringLiteral("🔥:1"), QStringLiteral("Fire"), {}, l10n->emojiNoColonOrLineBreak(), {}, {}},
        {QStringLiteral("🔥\n"), QStringLiteral("Fire"), {}, {}, {}, {}}, // the trailing break is trimmed away
        {QStringLiteral("🔥\u2028🚒"), QStringLiteral("Fire"), {}, l10n->emojiNoColonOrLineBreak(), {}, {}},
        {QStringLiteral("🔥"), QStringLiteral("Fire"), QStringLiteral("two\nlines"), {}, {}, l10n->descriptionNoLineBreak()},
        {QStringLiteral("🔥"), {}, QStringLiteral("a\r\nb"), {}, l10n->nameRequired(), l10n->descriptionNoLineBreak()},
    };
    for (const Case &c : cases) {
        saved.clear();
        // A QPointer, because the accepted row deletes the dialog and the test checks for just
        // that.
        QPointer<SarTemplateEditDialog> d = open();
        fill(d, c.emoji, c.name, c.description);
        press(d, "templateSave");
        const std::string trace = (c.emoji + QLatin1Char('|') + c.name + QLatin1Char('|') + c.description).toStdString();
        // A row that expects no error text is one that must be saved.
        const bool valid = c.emojiError.isEmpty() && c.nameError.isEmpty() && c.descriptionError.isEmpty();
        EXPECT_EQ(saved.size(), valid ? 1u : 0u) << trace;
        EXPECT_EQ(sheet() == nullptr, valid) << trace;
        if (valid) {
            EXPECT_EQ(d, nullptr) << trace;
            continue;
        }
        ASSERT_NE(d, nullptr) << trace;
        EXPECT_EQ(d->emojiField()->errorText(), c.emojiError) << trace;
        EXPECT_EQ(d->nameField()->errorText(), c.nameError) << trace;
        EXPECT_EQ(d->descriptionField()->errorText(), c.descriptionError) << trace;
        sheet()->closeNow();
        flush();
    }
}

TEST_F(TemplateDialogTest, ANewTemplateIsTrimmedGreenByDefaultAndNamedByTheClock)
{
    // The id is "custom_" and the clock's milliseconds, so the clock is set before the sheet
    // opens: 1767000000123 gives custom_1767000000123.
    clock.setNowMs(1767000000123);
    SarTemplateEditDialog *d = open();
    EXPECT_EQ(d->selectedColor(), QStringLiteral("#4CAF50"));
    ASSERT_EQ(marked(d).size(), 1);
    EXPECT_EQ(marked(d).first()->accessibleName(), QStringLiteral("#4CAF50"));
    fill(d, QStringLiteral(" 🚁 "), QStringLiteral("  Landing Zone "), QStringLiteral(" Flat ground "));
    press(d, "templateSave");
    ASSERT_EQ(saved.size(), 1u);
    const SarTemplate &t = saved.front();
    EXPECT_EQ(t.id, QStringLiteral("custom_1767000000123"));
    EXPECT_EQ(t.emoji, QStringLiteral("🚁"));
    EXPECT_EQ(t.name, QStringLiteral("Landing Zone"));
    EXPECT_EQ(t.description, QStringLiteral("Flat ground"));
    EXPECT_EQ(t.colorHex, QStringLiteral("#4CAF50"));
    EXPECT_FALSE(t.isDefault);
    EXPECT_EQ(sheet(), nullptr);
    // The template goes out through the callback alone; the sheet itself closes once, with an
    // invalid QVariant.
    EXPECT_EQ(results, std::vector<QVariant>{QVariant()});
}

TEST_F(TemplateDialogTest, EditingKeepsIdDefaultFlagAndAColourNotChosenAgain)
{
    SarTemplate fire = SarTemplate::defaults().at(1);
    fire.colorHex = QStringLiteral("#f44336"); // lower case: none of the eight texts exactly
    SarTemplateEditDialog *d = open(fire);
    EXPECT_EQ(d->emojiField()->text(), QStringLiteral("🔥"));
    EXPECT_EQ(d->nameField()->text(), QStringLiteral("Fire"));
    // Colours are matched by exact text, so "#f44336" marks no circle. Saving must still return it
    // unchanged rather than replace it with the green of a new template.
    EXPECT_TRUE(marked(d).isEmpty());
    d->nameField()->setText(QStringLiteral("Brush fire"));
    press(d, "templateSave");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().id, QStringLiteral("default_fire"));
    EXPECT_TRUE(saved.front().isDefault);
    EXPECT_EQ(saved.front().colorHex, QStringLiteral("#f44336"));

    // Starts again from the same template. saved keeps the first result, so this one is read from
    // back().
    d = open(fire);
    QList<QAbstractButton *> circles = d->findChildren<QAbstractButton *>(QStringLiteral("templateColorOption"));
    ASSERT_EQ(circles.size(), 8);
    // The circle at index 6 stands for "#795548". The choice and its mark change on the click,
    // before anything is saved.
    circles.at(6)->click();
    EXPECT_EQ(d->selectedColor(), QStringLiteral("#795548"));
    EXPECT_EQ(marked(d), QList<QAbstractButton *>{circles.at(6)});
    press(d, "templateSave");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved.back().colorHex, QStringLiteral("#795548"));
}

// Emoji and description are trimmed. A blank emoji leaves two colons in a row and drops the
// description too, so "desc" does not appear; a blank description adds no third colon.
TEST_F(TemplateDialogTest, ThePreviewFollowsTheTyping)
{
    struct Case {
        QString emoji, description, preview;
    };
    const Case cases[] = {
        {{}, QStringLiteral("desc"), QStringLiteral("S::0,0")},
        {QStringLiteral("  "), QStringLiteral("desc"), QStringLiteral("S::0,0")},
        {QStringLiteral("🔥"), {}, QStringLiteral("S:🔥:0,0")},
        {QStringLiteral(" 🔥 "), QStringLiteral(" near road "), QStringLiteral("S:🔥:0,0:near road")},
    };
    // One dialog serves all rows, so the label has to follow every change and not just the first.
    // It is compared along with _getPreview(), as the two could drift apart.
    SarTemplateEditDialog *d = open();
    auto *shown = d->findChild<QLabel *>(QStringLiteral("templatePreviewText"));
    for (const Case &c : cases) {
        fill(d, c.emoji, QStringLiteral("Name"), c.description);
        EXPECT_EQ(d->_getPreview(), c.preview);
        EXPECT_EQ(shown->text(), c.preview);
    }
}

TEST_F(TemplateDialogTest, CancelSavesNothing)
{
    SarTemplateEditDialog *d = open();
    // This input would pass the check, so it is the cancel button alone that keeps it from being
    // saved.
    fill(d, QStringLiteral("🔥"), QStringLiteral("Fire"), {});
    press(d, "templateCancel");
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(sheet(), nullptr);
}

} // namespace
