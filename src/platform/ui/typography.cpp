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
    return {14, QFont::Normal, "bodyMedium"};
}

} // namespace

QFont textFont(TextStyle style)
{
    const StyleSpec spec = specOf(style);
    QFont f = QApplication::font();
    f.setPixelSize(spec.pixelSize);
    f.setWeight(spec.weight);
    return f;
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("bwLabel"));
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
    if (p.color(QPalette::WindowText) == m_color && p.color(QPalette::Text) == m_color)
        return;
    p.setColor(QPalette::WindowText, m_color);
    p.setColor(QPalette::Text, m_color);
    setPalette(p);
}

bool PlainLabel::event(QEvent *event)
{
    const bool handled = QLabel::event(event);
    // An application style sheet sets the palette of every widget it polishes.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        applyColor();
    return handled;
}

void PlainLabel::setElided(bool elided)
{
    m_elided = elided;
    if (elided)
        setWordWrap(false);
    updateGeometry();
    update();
}

QSize PlainLabel::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + contentsMargins().left() +
                  contentsMargins().right());
    return size;
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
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
