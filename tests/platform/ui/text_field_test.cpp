/*
 * Checks how text is held to a limit counted in user-perceived characters, first in limitGraphemes
 * alone and then in a TextField that is typed and pasted into. The limitGraphemes cases are plain
 * before-and-after texts and need no window; the field tests build a TextField under the fixture's
 * root, which owns it. The type helper feeds the field's input, and text, counter and height are
 * read straight after, with no flush, so the field has to update them synchronously. Cursors count
 * UTF-16 units while limits count characters.
 */
#include "ui_fixture.h"

#include "core/text_format.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace bw::ui;

namespace {

// In UTF-16 units kThumb takes 4, kFamily 8, kFlag 4 and kAccent 2. The cursors expected below add
// up from these lengths.
const QString kThumb = QStringLiteral("👍🏽");           // thumbs up with a skin tone: one character
const QString kFamily = QStringLiteral("👨‍👩‍👧");           // joined family: one character
const QString kFlag = QStringLiteral("🇸🇮");             // a flag: one character
const QString kAccent = QStringLiteral("e\u0301");      // e and a combining accent: one character

// One key event per user-perceived character (QTest::keyClicks cannot send non-ASCII text).
void type(QWidget *input, const QString &text)
{
    for (const QString &character : bw::graphemes(text)) {
        // Key 0 leaves the text as what the event carries. A character has to arrive whole: sent
        // unit by unit, half a surrogate pair or a lone skin tone would become an edit of its own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(input, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
        QApplication::sendEvent(input, &release);
    }
}

} // namespace

TEST(LimitGraphemes, KeepsWhatFitsOfAnEdit)
{
    struct Case {
        QString before;
        QString after;
        int cursor;
        int max;
        QString text;
        int expectedCursor;
    };
    // In the paste of three accents, "abc" holds 3 of 5 characters, so two of the three fit and
    // the cursor ends at 3 + 2 * 2 = 7.
    const QList<Case> cases = {
        // Within the limit: unchanged.
        {"abc", "abcd", 4, 5, "abcd", 4},
        {"ab" + kThumb, "ab" + kThumb + kFamily, 10, 4, "ab" + kThumb + kFamily, 10},
        // Full: a typed character is refused, at the end or in the middle.
        {"abcde", "abcdef", 6, 5, "abcde", 5},
        {"abcde", "abXcde", 3, 5, "abcde", 2},
        {"abcd" + kFlag, "abcd" + kFlag + kThumb, 12, 5, "abcd" + kFlag, 8},
        // A paste keeps as many of its characters as fit, in place.
        {"ab", "a" + kThumb + kFamily + "xyzb", 12, 4, "a" + kThumb + kFamily + "b", 13},
        {"abc", "abc" + kAccent + kAccent + kAccent, 9, 5, "abc" + kAccent + kAccent, 7},
        // Deleting is always allowed, even over the limit; growing an over-long text is not.
        {"abcdefg", "abcdef", 6, 5, "abcdef", 6},
        {"abcdefg", "abcdefgh", 8, 5, "abcdefg", 7},
    };
    for (const Case &c : cases) {
        const GraphemeEdit kept = limitGraphemes(c.before, c.after, c.cursor, c.max);
        EXPECT_EQ(kept.text, c.text) << c.after.toStdString();
        EXPECT_EQ(kept.cursor, c.expectedCursor) << c.after.toStdString();
        // An over-long text may stay as long as it was, so the bound is the larger of the limit
        // and the old count: 7 for "abcdefg" with a limit of 5.
        EXPECT_LE(bw::graphemeCount(kept.text), std::max(c.max, bw::graphemeCount(c.before)));
    }
}

TEST(LimitGraphemes, AModifierThatJoinsThePreviousCharacterFitsInAFullText)
{
    // The text is full with 3 of 3 characters. The skin tone adds two UTF-16 units but no
    // character, so the edit passes.
    const GraphemeEdit kept = limitGraphemes(QStringLiteral("ab\U0001F44D"), QStringLiteral("ab") + kThumb, 6, 3);
    EXPECT_EQ(kept.text, QStringLiteral("ab") + kThumb);
}

class TextFieldTest : public bw::ui::test::UiTest {};

TEST_F(TextFieldTest, TypingStopsAtTheLimitCountedInCharacters)
{
    for (auto mode : {TextField::Mode::singleLine, TextField::Mode::multiLine}) {
        auto *field = new TextField(root, mode);
        field->setMaxGraphemes(5);
        field->show();
        EXPECT_EQ(field->counterText(), QStringLiteral("0/5"));
        type(field->input(), "a" + kThumb + kFamily + "b");
        EXPECT_EQ(field->text(), "a" + kThumb + kFamily + "b");
        EXPECT_EQ(field->counterText(), QStringLiteral("4/5"));
        // Four characters stand already: the flag is the fifth, and c, d and e are then refused
        // one by one.
        type(field->input(), kFlag + "cde");
        EXPECT_EQ(field->text(), "a" + kThumb + kFamily + "b" + kFlag);
        EXPECT_EQ(field->graphemeCount(), 5);
        EXPECT_EQ(field->counterText(), QStringLiteral("5/5"));

        // A paste into a shorter text keeps what fits.
        field->setText(QStringLiteral("x"));
        const QString pasted = "ab" + kThumb + "cdef";
        // lineEdit() is null in multi-line mode, where textEdit() holds the text.
        if (field->lineEdit())
            field->lineEdit()->insert(pasted);
        else {
            // insertPlainText() inserts at the text cursor, so that has to stand after the "x" for
            // the expected order.
            field->textEdit()->moveCursor(QTextCursor::End);
            field->textEdit()->insertPlainText(pasted);
        }
        EXPECT_EQ(field->text(), "xab" + kThumb + "c");
        delete field;
    }
}

TEST_F(TextFieldTest, TextSetByTheProgramIsShownWholeAndTheCounterSaysSo)
{
    auto *field = new TextField(root);
    field->setMaxGraphemes(3);
    field->setText(QStringLiteral("abcdef"));
    EXPECT_EQ(field->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(field->counterText(), QStringLiteral("6/3"));
    field->setErrorText(QStringLiteral("Too long"));
    EXPECT_TRUE(field->property("bwError").toBool());
    // A limit of 0 switches the counter off.
    field->setMaxGraphemes(0);
    EXPECT_TRUE(field->counterText().isEmpty());
}

TEST_F(TextFieldTest, AMultiLineFieldKeepsItsLeastHeightAndGrowsToItsMost)
{
    auto *field = new TextField(root, TextField::Mode::multiLine);
    field->setMaxVisibleLines(3);
    const int oneLine = field->textEdit()->height();
    field->setMinVisibleLines(3);
    const int threeLines = field->textEdit()->height();
    EXPECT_GT(threeLines, oneLine);
    // Five lines meet the most of three, and the empty text below meets the least of three, so
    // both heights equal threeLines.
    field->setText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(field->textEdit()->height(), threeLines);
    field->setText(QString());
    EXPECT_EQ(field->textEdit()->height(), threeLines);
}
