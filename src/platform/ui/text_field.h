#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace bw::ui {

class PlainLabel;

// What an edit leaves when the text may hold at most `maxGraphemes` user-perceived characters:
// `after` is the text the user's edit produced from `before` (typing, pasting, deleting) with
// the cursor at `cursor` (UTF-16 index). An edit within the limit is kept, and so is one that does
// not make the text longer (deleting from a text the program set too long); one that grows the
// text past the limit keeps as much of the inserted text as fits (none when the text was full).
struct GraphemeEdit {
    QString text;
    int cursor = 0;
};
GraphemeEdit limitGraphemes(const QString &before, const QString &after, int cursor, int maxGraphemes);

// A text field: an optional label above, the input (one line, QLineEdit, or several,
// QPlainTextEdit; always plain text), and below it a helper or error text at the left and the
// "n/max" counter at the right. With setMaxGraphemes(max) the user cannot type or paste past
// `max` user-perceived characters (an emoji counts as one); text set by the program is shown as
// given, and the counter turns to the error colour while it is over the limit.
//
// Style sheet names: objectName "bwTextField"; property "bwError" = true while an error text is
// shown; the label "bwTextFieldLabel", the helper/error line "bwTextFieldHelper", the counter
// "bwTextFieldCounter"; the input is a QLineEdit or QPlainTextEdit named "bwTextFieldInput", with
// property "error" = true while an error text is shown (the style sheet's error outline).
class TextField : public QWidget {
    Q_OBJECT
public:
    enum class Mode { singleLine, multiLine };

    explicit TextField(QWidget *parent = nullptr, Mode mode = Mode::singleLine);

    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    void setPlaceholder(const QString &placeholder);
    void setHelperText(const QString &text);
    // A non-empty error text replaces the helper text, in the error colour.
    void setErrorText(const QString &text);
    QString errorText() const { return m_error; }

    // 0 removes the limit and the counter.
    void setMaxGraphemes(int max);
    int maxGraphemes() const { return m_max; }
    int graphemeCount() const;
    QString counterText() const;

    // Multi-line fields grow with their text up to this many lines, then scroll.
    void setMaxVisibleLines(int lines);
    // Multi-line fields are at least this many lines high, empty or not (1 by default).
    void setMinVisibleLines(int lines);

    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_multi; }
    QWidget *input() const;

signals:
    void textChanged(const QString &text);
    // Enter in a single-line field.
    void submitted(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The multi-line field's limit (the single-line one has a validator).
    void onUserEdit();
    void refresh();
    void fitHeight();
    void fitPadding();

    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    PlainLabel *m_label;
    PlainLabel *m_helperLine;
    PlainLabel *m_counter;
    QString m_helper;
    QString m_error;
    QString m_last;
    int m_max = 0;
    int m_maxLines = 5;
    int m_minLines = 1;
    bool m_settingText = false;
};

} // namespace bw::ui
