/*
 * Maps the named text styles to fonts and implements the label that draws with them. A style goes
 * through specOf() to a size, a weight and a name; textFont() applies the first two to the
 * application font, and setTextStyle() also publishes the name as a property. The label keeps its
 * own colour and writes it into the palette again after style changes, paints elided text itself,
 * and answers repeated height questions from a small store.
 */
#include "ui/typography.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace bw::ui {

namespace {

struct StyleSpec {
    int pixelSize;
    QFont::Weight weight;
    const char *name;
};

StyleSpec specOf(TextStyle style)
{
    switch (style) {
    case TextStyle::headlineSmall:
        return {24, QFont::Normal, "headlineSmall"};
    case TextStyle::titleLarge:
        return {22, QFont::Normal, "titleLarge"};
    case TextStyle::titleMedium:
        return {16, QFont::Medium, "titleMedium"};
    case TextStyle::titleSmall:
        return {14, QFont::Medium, "titleSmall"};
    case TextStyle::bodyLarge:
        return {16, QFont::Normal, "bodyLarge"};
    case TextStyle::bodyMedium:
        return {14, QFont::Normal, "bodyMedium"};
    case TextStyle::bodySmall:
        return {12, QFont::Normal, "bodySmall"};
    case TextStyle::labelLarge:
        return {14, QFont::Medium, "labelLarge"};
    case TextStyle::labelMedium:
        return {12, QFont::Medium, "labelMedium"};
    case TextStyle::labelSmall:
        return {11, QFont::Medium, "labelSmall"};
    }
    // Reached only for a value outside the enum, which then gets the bodyMedium look.
    return {14, QFont::Normal, "bodyMedium"};
}

} // namespace

QFont textFont(TextStyle style)
{
    const StyleSpec spec = specOf(style);
    // Starting from the application font keeps its family and other attributes; setPixelSize()
    // then replaces a size given in points.
    QFont f = QApplication::font();
    f.setPixelSize(spec.pixelSize);
    f.setWeight(spec.weight);
    return f;
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("bwLabel"));
    // The format is set before the text, so QLabel does not guess from the content whether it is
    // rich text.
    setTextFormat(Qt::PlainText);
    setForegroundRole(QPalette::WindowText);
    setText(text);
}

PlainLabel::PlainLabel(const QString &text, TextStyle style, QWidget *parent) : PlainLabel(text, parent)
{
    setTextStyle(style);
}

void PlainLabel::setTextStyle(TextStyle style, bool bold)
{
    QFont f = textFont(style);
    if (bold)
        f.setWeight(QFont::Bold);
    setFont(f);
    setProperty("bwTextStyle", QString::fromLatin1(specOf(style).name));
}

void PlainLabel::setTextColor(const QColor &color)
{
    // Remembered so that clearing a colour that was never set leaves a palette given by other code
    // alone.
    const bool had = m_color.isValid();
    m_color = color;
    if (!color.isValid()) {
        if (had)
            setPalette(QPalette());
        return;
    }
    applyColor();
}

void PlainLabel::applyColor()
{
    if (!m_color.isValid())
        return;
    QPalette p = palette();
    // Spares the label an identical palette on each polish when the colour is already in place.
    if (p.color(QPalette::WindowText) == m_color && p.color(QPalette::Text) == m_color)
        return;
    p.setColor(QPalette::WindowText, m_color);
    p.setColor(QPalette::Text, m_color);
    setPalette(p);
}

bool PlainLabel::event(QEvent *event)
{
    // The base class goes first, so applyColor() has the last word on the palette.
    const bool handled = QLabel::event(event);
    // An application style sheet sets the palette of every widget it polishes.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        applyColor();
    return handled;
}

void PlainLabel::setElided(bool elided)
{
    m_elided = elided;
    // Elision works on a single line, so wrapping goes off here; setElided(false) does not turn it
    // back on.
    if (elided)
        setWordWrap(false);
    updateGeometry();
    update();
}

QSize PlainLabel::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    // The height stays QLabel's, but the width shrinks to one ellipsis plus the margins. With the
    // full text width as minimum, a layout could not make the label narrow enough to need eliding.
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + contentsMargins().left() +
                  contentsMargins().right());
    return size;
}

// A layout asks a wrapped label for its height at the same few widths again and again while a page
// is laid out (every enclosing layout asks for its minimum and its preferred height), and each
// answer lays the whole text out and shapes it anew: the first page asked two wrapped labels over
// two hundred times. The answers are kept for the widths last asked; any change to what they
// depend on empties the store.
int PlainLabel::heightForWidth(int width) const
{
    // A negative width must not reach the store: -1 would match a free slot and return its height
    // of 0.
    if (!wordWrap() || width < 0 || !pixmap().isNull())
        return QLabel::heightForWidth(width);
    WrapHeights &store = m_wrapHeights;
    const int frame = frameWidth();
    const QMargins box = contentsMargins() + QMargins(frame, frame, frame, frame);
    const int aligned = static_cast<int>(alignment());
    const QString shown = text();
    const QFont current = font();
    if (!store.valid || shown != store.text || current != store.font || box != store.box || margin() != store.margin ||
        indent() != store.indent || aligned != store.alignment) {
        store.text = shown;
        store.font = current;
        store.box = box;
        store.margin = margin();
        store.indent = indent();
        store.alignment = aligned;
        store.heights.fill(QPoint(-1, 0));
        store.next = 0;
        store.valid = true;
    }
    for (const QPoint &known : store.heights) {
        if (known.x() == width)
            return known.y();
    }
    const int height = QLabel::heightForWidth(width);
    // The slots are filled in a ring, so a fifth width overwrites the oldest: after 100, 200, 300
    // and 400, asking for 500 replaces the entry for 100.
    store.heights[static_cast<std::size_t>(store.next)] = QPoint(width, height);
    store.next = (store.next + 1) % static_cast<int>(store.heights.size());
    return height;
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    // text() keeps the full string. Only the drawn copy is cut, anew at each paint, so it follows
    // the current width.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

PlainLabel *makeLabel(const QString &text, TextStyle style, QWidget *parent, bool bold, bool wordWrap)
{
    auto *label = new PlainLabel(text, parent);
    label->setTextStyle(style, bold);
    label->setWordWrap(wordWrap);
    return label;
}

void setPlainText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace bw::ui
