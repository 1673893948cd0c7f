#include "ui/button.h"

#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QPainter>

namespace bw::ui {

namespace {

constexpr int kHeight = 40;
constexpr int kIconSize = 18;

const char *variantName(Button::Variant variant)
{
    switch (variant) {
    case Button::Variant::text:
        return "text";
    case Button::Variant::filled:
        return "filled";
    case Button::Variant::tonal:
        return "tonal";
    case Button::Variant::outlined:
        return "outlined";
    case Button::Variant::elevated:
        return "elevated";
    }
    return "text";
}

const char *variantName(IconButton::Variant variant)
{
    switch (variant) {
    case IconButton::Variant::standard:
        return "standard";
    case IconButton::Variant::filled:
        return "filled";
    case IconButton::Variant::tonal:
        return "tonal";
    }
    return "standard";
}

} // namespace

Button::Button(const QString &text, Variant variant, QWidget *parent) : QAbstractButton(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("bwButton"));
    setAttribute(Qt::WA_Hover);
    setText(text);
    setFont(textFont(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProperty("bwVariant", QString::fromLatin1(variantName(variant)));
    followTheme(this);
}

void Button::setVariant(Variant variant)
{
    m_variant = variant;
    setProperty("bwVariant", QString::fromLatin1(variantName(variant)));
    updateGeometry();
    update();
}

void Button::setIconName(const QString &name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

void Button::setColor(const QColor &color)
{
    m_color = color;
    setProperty("bwDestructive", color.isValid() && color == material::red());
    update();
}

void Button::setBusy(bool busy)
{
    m_busy = busy;
    if (busy && !m_spinner) {
        m_spinner = new CircularProgress(this);
        m_spinner->setDiameter(16);
        m_spinner->setStrokeWidth(2);
    }
    if (m_spinner) {
        m_spinner->setVisible(busy);
        m_spinner->move((m_variant == Variant::text ? 12 : 16), (height() - 16) / 2);
    }
    updateGeometry();
    update();
}

QSize Button::sizeHint() const
{
    const int padding = m_variant == Variant::text ? 12 : 24;
    const bool hasIcon = !m_iconName.isEmpty() || m_busy;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int iconWidth = hasIcon ? kIconSize + 8 : 0;
    const int leading = hasIcon ? padding - 8 : padding;
    return {leading + iconWidth + textWidth + padding, kHeight};
}

QSize Button::minimumSizeHint() const { return sizeHint(); }

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    const QColor accent = m_color.isValid() ? m_color : s.primary;
    QColor container = Qt::transparent;
    QColor content = accent;
    switch (m_variant) {
    case Variant::filled:
        container = accent;
        content = m_color.isValid() ? QColor(Qt::white) : s.onPrimary;
        break;
    case Variant::tonal:
        container = m_color.isValid() ? withOpacity(m_color, 0.16) : s.secondaryContainer;
        content = m_color.isValid() ? m_color : s.onSecondaryContainer;
        break;
    case Variant::elevated:
        container = s.surfaceContainerLow;
        break;
    case Variant::text:
    case Variant::outlined:
        break;
    }
    if (!isEnabled()) {
        container = container.alpha() ? withOpacity(s.onSurface, 0.12) : container;
        content = withOpacity(s.onSurface, 0.38);
    }
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = r.height() / 2;
    if (styledBySheet(this)) {
        drawStyleSheetBackground(this, painter, isDown() ? QStyle::State_Sunken : QStyle::State_None);
    } else {
        if (m_variant == Variant::elevated && isEnabled())
            paintShadow(painter, r, radius, 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(container);
        painter.drawRoundedRect(r, radius, radius);
        if (m_variant == Variant::outlined) {
            painter.setPen(QPen(isEnabled() ? s.outline : withOpacity(s.onSurface, 0.12), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        if (isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stateLayer(content, underMouse(), isDown()));
            painter.drawRoundedRect(r, radius, radius);
        }
    }
    const bool hasIcon = !m_iconName.isEmpty() || m_busy;
    const int padding = m_variant == Variant::text ? 12 : 24;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int used = (hasIcon ? kIconSize + 8 : 0) + textWidth;
    int x = std::max(hasIcon ? padding - 8 : padding, (width() - used) / 2);
    if (hasIcon) {
        const QRectF iconRect(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        if (m_spinner && m_busy) {
            m_spinner->setColor(content);
            m_spinner->move(qRound(iconRect.x() + 1), qRound(iconRect.y() + 1));
        } else {
            IconSet::instance().paint(&painter, iconRect, m_iconName, content);
        }
        x += kIconSize + 8;
    }
    painter.setPen(content);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - padding / 2);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

IconButton::IconButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setObjectName(QStringLiteral("bwIconButton"));
    setAttribute(Qt::WA_Hover);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("bwVariant", QString::fromLatin1(variantName(m_variant)));
    followTheme(this);
}

void IconButton::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

void IconButton::setIconColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconButton::setIconSizePx(int size)
{
    m_iconSize = std::max(8, size);
    updateGeometry();
    update();
}

void IconButton::setVariant(Variant variant)
{
    m_variant = variant;
    setProperty("bwVariant", QString::fromLatin1(variantName(variant)));
    update();
}

QSize IconButton::sizeHint() const
{
    const int side = std::max(40, m_iconSize + 16);
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    QColor container = Qt::transparent;
    QColor content = m_color.isValid() ? m_color : s.onSurfaceVariant;
    if (m_variant == Variant::filled) {
        container = m_color.isValid() ? m_color : s.primary;
        content = m_color.isValid() ? QColor(Qt::white) : s.onPrimary;
    } else if (m_variant == Variant::tonal) {
        container = s.secondaryContainer;
        content = m_color.isValid() ? m_color : s.onSecondaryContainer;
    } else if (isCheckable() && isChecked() && !m_color.isValid()) {
        content = s.primary;
    }
    if (!isEnabled()) {
        container = container.alpha() ? withOpacity(s.onSurface, 0.12) : container;
        content = withOpacity(s.onSurface, 0.38);
    }
    const qreal side = std::min(width(), height());
    const QRectF circle((width() - side) / 2 + 2, (height() - side) / 2 + 2, side - 4, side - 4);
    if (styledBySheet(this)) {
        drawStyleSheetBackground(this, painter, isDown() ? QStyle::State_Sunken : QStyle::State_None);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(container);
        painter.drawEllipse(circle);
        if (isEnabled()) {
            painter.setBrush(stateLayer(content, underMouse(), isDown()));
            painter.drawEllipse(circle);
        }
    }
    const QRectF iconRect((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    IconSet::instance().paint(&painter, iconRect, m_iconName, content);
}

} // namespace bw::ui
