/*
 * Wraps a line edit or a plain text edit with a label, a helper line and a counter, and holds the
 * user's edits to a number of graphemes. Both inputs judge an edit with limitGraphemes against
 * m_last, the text before the edit, so m_last may be updated only after that check. The
 * single-line input is checked by a validator before the change lands; the multi-line one is
 * corrected afterwards by writing the shortened text back. m_settingText lifts the limit while the
 * program itself writes. After each change refresh() updates the lines around the input, and
 * fitHeight() sizes the multi-line one.
 */
#include "ui/text_field.h"

#include "core/text_format.h"
#include "ui/colors.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QValidator>

#include <functional>
#include <QVBoxLayout>

namespace bw::ui {

namespace {

// Moves an index off the middle of a surrogate pair.
qsizetype pairSafe(const QString &text, qsizetype index)
{
    // Two different emoji can share their high surrogate, so a comparison by code units may stop
    // between the halves. Stepping back keeps the pair whole: in a text of one emoji, index 1
    // becomes 0.
    if (index > 0 && index < text.size() && text.at(index).isLowSurrogate() && text.at(index - 1).isHighSurrogate())
        return index - 1;
    return index;
}

// Applies the limit inside QLineEdit's own edit: a refused edit is undone by the line edit (its
// undo history stays intact), a paste that fits in part is replaced by the part that fits.
class GraphemeValidator : public QValidator {
public:
    // The three getters are called at each validation, so a later change of the limit or of the
    // last text needs no new validator.
    GraphemeValidator(QObject *parent, std::function<QString()> before, std::function<int()> max,
                      std::function<bool()> bypass)
        : QValidator(parent), m_before(std::move(before)), m_max(std::move(max)), m_bypass(std::move(bypass))
    {
    }

    State validate(QString &input, int &pos) const override
    {
        if (m_bypass())
            return Acceptable;
        const QString before = m_before();
        const GraphemeEdit kept = limitGraphemes(before, input, pos, m_max());
        if (kept.text == input)
            return Acceptable;
        // Nothing of the insertion fits. Invalid makes the line edit take its own edit back,
        // whereas the lines below replace the edit with the part that fits.
        if (kept.text == before)
            return Invalid;
        input = kept.text;
        pos = kept.cursor;
        return Acceptable;
    }

private:
    std::function<QString()> m_before;
    std::function<int()> m_max;
    std::function<bool()> m_bypass;
};

} // namespace

// Treats the common start and end of both texts as untouched and shortens only what lies between.
// With before "abcd", after "abXYZcd" and a limit of 5, prefix and suffix are 2 and the insertion
// is "XYZ"; keeping two characters gives 6, keeping one gives "abXcd" with the cursor at 3.
GraphemeEdit limitGraphemes(const QString &before, const QString &after, int cursor, int maxGraphemes)
{
    const int count = bw::graphemeCount(after);
    // An edit that does not grow the text is kept even over the limit: deleting from a text the
    // program set too long must not cut it.
    if (maxGraphemes <= 0 || count <= maxGraphemes || count <= bw::graphemeCount(before))
        return {after, cursor};
    // The edit replaced before[prefix, before.size() - suffix) with after[prefix, after.size() - suffix).
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The bound shorter - prefix stops the suffix from claiming characters the prefix already has.
    // From "aa" to "aaa" the prefix is 2 and the suffix 0, so exactly one "a" counts as inserted.
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    prefix = pairSafe(after, prefix);
    qsizetype insertedEnd = pairSafe(after, after.size() - suffix);
    if (insertedEnd < prefix)
        insertedEnd = prefix;
    const QString head = after.left(prefix);
    const QString tail = after.mid(insertedEnd);
    const QStringList inserted = bw::graphemes(after.mid(prefix, insertedEnd - prefix));
    // Keep the longest run of the inserted characters that still fits.
    for (qsizetype keep = inserted.size() - 1; keep >= 0; --keep) {
        const QString middle = inserted.mid(0, keep).join(QString());
        // The whole candidate is counted, not the sum of its parts, because characters can merge
        // where they meet: a combining mark put after a letter adds no grapheme. With keep at 0 a
        // pure insertion gives back the old text.
        const QString candidate = head + middle + tail;
        if (bw::graphemeCount(candidate) <= maxGraphemes)
            return {candidate, static_cast<int>(head.size() + middle.size())};
    }
    // Reached when even the text without the insertion is over the limit, as when typing into a
    // longer text set by the program. The old text stays, with the cursor where the edit began.
    return {before, static_cast<int>(std::min<qsizetype>(prefix, before.size()))};
}

// Creates exactly one of m_line and m_multi, by the mode; the other stays null, and the remaining
// methods choose their branch by that.
TextField::TextField(QWidget *parent, Mode mode) : QWidget(parent)
{
    setObjectName(QStringLiteral("bwTextField"));
    setProperty("bwError", false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_label = makeLabel(QString(), TextStyle::bodySmall, this);
    m_label->setObjectName(QStringLiteral("bwTextFieldLabel"));
    m_label->setContentsMargins(4, 0, 4, 0);
    m_label->hide();
    column->addWidget(m_label);
    if (mode == Mode::singleLine) {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("bwTextFieldInput"));
        m_line->setFont(textFont(TextStyle::bodyLarge));
        m_line->setMinimumHeight(40);
        m_line->installEventFilter(this);
        // Text set through setText() passes as given; the line edit reports every change after the
        // validator has seen it, so m_last is still the text before the edit during validation.
        m_line->setValidator(new GraphemeValidator(
            m_line, [this] { return m_last; }, [this] { return m_max; }, [this] { return m_settingText; }));
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_last = text;
            refresh();
            emit textChanged(text);
        });
        connect(m_line, &QLineEdit::returnPressed, this, [this] { emit submitted(m_line->text()); });
        column->addWidget(m_line);
    } else {
        m_multi = new QPlainTextEdit(this);
        m_multi->setObjectName(QStringLiteral("bwTextFieldInput"));
        m_multi->setFont(textFont(TextStyle::bodyLarge));
        m_multi->setTabChangesFocus(true);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_multi->installEventFilter(this);
        // When onUserEdit shortens the text, its setPlainText runs this handler again from inside,
        // with m_settingText set, so the limit is not applied a second time. The outer run then
        // goes on with the shortened text.
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_settingText)
                onUserEdit();
            m_last = m_multi->toPlainText();
            refresh();
            fitHeight();
            emit textChanged(m_last);
        });
        column->addWidget(m_multi);
        fitHeight();
    }
    auto *below = new QHBoxLayout;
    below->setContentsMargins(16, 0, 16, 0);
    below->setSpacing(16);
    m_helperLine = makeLabel(QString(), TextStyle::bodySmall, this, false, true);
    m_helperLine->setObjectName(QStringLiteral("bwTextFieldHelper"));
    m_counter = makeLabel(QString(), TextStyle::bodySmall, this);
    m_counter->setObjectName(QStringLiteral("bwTextFieldCounter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    below->addWidget(m_helperLine, 1);
    below->addWidget(m_counter, 0, Qt::AlignTop);
    column->addLayout(below);
    connect(&ThemeState::instance(), &ThemeState::changed, this, [this] { refresh(); });
    // Must come after the helper line and the counter exist; it hides both while they are empty.
    refresh();
}

// The cast gives both branches a common type, since the two input classes do not convert to each
// other.
QWidget *TextField::input() const { return m_line ? static_cast<QWidget *>(m_line) : m_multi; }

QString TextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

// The validator and the multi-line change handler both run during the call below, so the flag has
// to be set only around it.
void TextField::setText(const QString &text)
{
    m_settingText = true;
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
    m_settingText = false;
}

void TextField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

void TextField::setPlaceholder(const QString &placeholder)
{
    if (m_line)
        m_line->setPlaceholderText(placeholder);
    else
        m_multi->setPlaceholderText(placeholder);
}

void TextField::setHelperText(const QString &text)
{
    m_helper = text;
    refresh();
}

void TextField::setErrorText(const QString &text)
{
    m_error = text;
    setProperty("bwError", !text.isEmpty());
    // The application style sheet outlines an input with "error" = true in the error colour.
    QWidget *field = input();
    field->setProperty("error", !text.isEmpty());
    // Rules that select on a property are matched when a widget is polished, so a changed property
    // shows only after the style is applied anew.
    field->style()->unpolish(field);
    field->style()->polish(field);
    refresh();
}

// A negative limit counts as 0, no limit. A text that is already longer is not cut.
void TextField::setMaxGraphemes(int max)
{
    m_max = std::max(0, max);
    refresh();
}

// The qualified name reaches the free function, which this member would otherwise hide.
int TextField::graphemeCount() const { return bw::graphemeCount(text()); }

QString TextField::counterText() const
{
    if (m_max <= 0)
        return {};
    return QString::number(graphemeCount()) + QLatin1Char('/') + QString::number(m_max);
}

void TextField::setMaxVisibleLines(int lines)
{
    m_maxLines = std::max(1, lines);
    fitHeight();
}

void TextField::setMinVisibleLines(int lines)
{
    m_minLines = std::max(1, lines);
    fitHeight();
}

// Runs after the document has changed but before the handler updates m_last, which is what lets it
// compare the two texts.
void TextField::onUserEdit()
{
    if (m_max <= 0)
        return;
    const QString now = m_multi->toPlainText();
    const GraphemeEdit kept = limitGraphemes(m_last, now, m_multi->textCursor().position(), m_max);
    if (kept.text == now)
        return;
    m_settingText = true;
    m_multi->setPlainText(kept.text);
    QTextCursor textCursor = m_multi->textCursor();
    // setPlainText puts the cursor at the start, so it is set again to the end of the kept
    // insertion.
    textCursor.setPosition(std::min(kept.cursor, static_cast<int>(kept.text.size())));
    m_multi->setTextCursor(textCursor);
    m_settingText = false;
}

// Derives the lines around the input from the stored texts, the limit and the current text. It
// also runs on a theme change, because the scheme is read here. Empty lines are hidden so that
// they take no room.
void TextField::refresh()
{
    const ColorScheme &s = scheme();
    const bool error = !m_error.isEmpty();
    m_helperLine->setText(error ? m_error : m_helper);
    m_helperLine->setVisible(!m_helperLine->text().isEmpty());
    m_helperLine->setTextColor(error ? errorText() : s.onSurfaceVariant);
    m_label->setTextColor(error ? errorText() : s.onSurfaceVariant);
    const QString counter = counterText();
    m_counter->setText(counter);
    m_counter->setVisible(!counter.isEmpty());
    const bool over = m_max > 0 && graphemeCount() > m_max;
    m_counter->setTextColor(over || error ? errorText() : s.onSurfaceVariant);
}

// Counts lines as wrapped, not paragraphs: one paragraph wrapped to three lines and one short one
// make 4. A block with no layout yet counts as one line.
void TextField::fitHeight()
{
    if (!m_multi)
        return;
    const QFontMetrics metrics(m_multi->font());
    int lines = 0;
    for (QTextBlock block = m_multi->document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    // The lower bound is capped because std::clamp needs it no greater than the upper one: with a
    // minimum of 8 and a maximum of 5 the field is 5 lines high. The two setters can therefore be
    // called in either order.
    lines = std::clamp(lines, std::min(m_minLines, m_maxLines), m_maxLines);
    const int frame = 2 * m_multi->frameWidth() + static_cast<int>(2 * m_multi->document()->documentMargin());
    m_multi->setFixedHeight(lines * metrics.lineSpacing() + frame + 4);
}

void TextField::fitPadding()
{
    // A style sheet pads its inputs itself; without one the stock frame gets some room.
    const int inner = styledBySheet(input()) ? 0 : 8;
    // A line edit takes the room as side margins. The document margin of the multi-line input
    // never goes below 4, so it is 8 without a style sheet and 4 with one; it is set only when it
    // differs, which spares a new layout.
    if (m_line)
        m_line->setTextMargins(inner, 0, inner, 0);
    else if (m_multi->document()->documentMargin() != std::max(4, inner))
        m_multi->document()->setDocumentMargin(std::max(4, inner));
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input() && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange))
        fitPadding();
    // The edit lays its text out for the new width only after this filter: count the lines then.
    if (watched == m_multi && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TextField::fitHeight, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace bw::ui
