/*
 * Paints a labelled push button and a round icon button from a few stored settings, the current
 * scheme and the widget's state. Setters store a value and request a repaint; those that change
 * the size also call updateGeometry(). Both paintEvent() methods ask styledBySheet() whether a
 * style-sheet rule draws the background, and draw the icon themselves on top either way. In
 * Button, sizeHint(), iconRect() and paintEvent() work from the same padding and icon constants,
 * so a layout change has to be made in all three. While busy, a child spinner takes the icon's
 * place and placeSpinner() keeps it there.
 */
#include "ui/button.h"

#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

namespace bw::ui {

namespace {

constexpr int kHeight = 40;
constexpr int kIconSize = 18;
constexpr int kIconGap = 8;

// These strings become property values that style-sheet selectors match, so renaming one breaks
// its rules. With no default case the compiler can warn about an unhandled variant; the return
// after the switch covers values outside the enum.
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

// The size hint, the icon position and the label position all take their padding from here, which
// keeps them in agreement.
int sidePadding(Button::Variant variant) { return variant == Button::Variant::text ? 12 : 24; }

} // namespace

Button::Button(const QString &text, Variant variant, QWidget *parent) : QPushButton(parent), m_variant(variant)
{
    setObjectName(QStringLiteral("bwButton"));
    setAttribute(Qt::WA_Hover);
    // The text is shown as written: the mnemonic setText() makes of an "&" is dropped.
    setText(text);
    // Has to follow setText(), which is what installs the shortcut.
    setShortcut(QKeySequence());
    setFont(textFont(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The member is already set; this call publishes the style properties that go with it.
    setVariant(variant);
    followTheme(this);
}

void Button::setVariant(Variant variant)
{
    m_variant = variant;
    setProperty("bwVariant", QString::fromLatin1(variantName(variant)));
    // The style sheet's names: elevated is its plain (raised) button.
    setProperty("variant", variant == Variant::elevated ? QVariant() : QVariant(QString::fromLatin1(variantName(variant))));
    // Qt evaluates property selectors when a widget is polished, so without this pair a changed
    // "variant" would keep the look of the old rule.
    style()->unpolish(this);
    style()->polish(this);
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
    // Only the exact default shade of material::red() counts; another shade of red leaves the
    // property false.
    setProperty("bwDestructive", color.isValid() && color == material::red());
    update();
}

void Button::setBusy(bool busy)
{
    m_busy = busy;
    // The spinner is created on first use and then kept, hidden while idle. As a child widget it
    // is deleted with the button.
    if (busy && !m_spinner) {
        m_spinner = new CircularProgress(this);
        m_spinner->setDiameter(16);
        m_spinner->setStrokeWidth(2);
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A child added to a parent that is already shown stays hidden until it is shown explicitly.
    if (m_spinner)
        m_spinner->setVisible(busy);
    // Needs the new m_busy, because iconRect() is empty for a button that has no icon and is not
    // busy.
    placeSpinner();
    updateGeometry();
    update();
}

QSize Button::sizeHint() const
{
    const int padding = sidePadding(m_variant);
    const bool hasIcon = !m_iconName.isEmpty() || m_busy;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int iconWidth = hasIcon ? kIconSize + kIconGap : 0;
    // An icon moves the content 8 closer to the leading edge. A filled button with a 60 wide label
    // asks for 24 + 60 + 24 = 108, and with an icon for 16 + 26 + 60 + 24 = 126.
    const int leading = hasIcon ? padding - 8 : padding;
    return {leading + iconWidth + textWidth + padding, kHeight};
}

QSize Button::minimumSizeHint() const { return sizeHint(); }

QRectF Button::iconRect() const
{
    const bool hasIcon = !m_iconName.isEmpty() || m_busy;
    if (!hasIcon)
        return {};
    const int padding = sidePadding(m_variant);
    const int used = kIconSize + kIconGap + fontMetrics().horizontalAdvance(text());
    // Centres icon, gap and label as one group, but never starts left of the reduced padding. At
    // width 126 with a 60 wide label, used is 86 and x is max(16, 20) = 20.
    const int x = std::max(padding - 8, (width() - used) / 2);
    return {static_cast<qreal>(x), (height() - kIconSize) / 2.0, kIconSize, kIconSize};
}

void Button::placeSpinner()
{
    // The spinner is 16 wide in an 18 slot, so one pixel each way centres it.
    if (m_spinner)
        m_spinner->move(iconRect().topLeft().toPoint() + QPoint(1, 1));
}

// The icon slot depends on the widget's width and height, so the spinner has to be moved along
// with it.
void Button::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeSpinner();
}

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
    // An accent container is the button's own; otherwise a style-sheet rule draws the container
    // and names the label colour.
    const bool ownContainer = m_color.isValid() && (m_variant == Variant::filled || m_variant == Variant::tonal);
    const bool sheet = styledBySheet(this) && !ownContainer;
    // Skipped when an accent is set: a text or outlined button then keeps the accent for its label
    // while the sheet still draws the container.
    if (sheet && !m_color.isValid())
        content = palette().color(QPalette::ButtonText);
    // Comes after the colour choices so that the disabled look overrides accent and sheet colours
    // alike. A fully transparent container stays transparent, so text and outlined buttons gain no
    // fill.
    if (!isEnabled()) {
        container = container.alpha() ? withOpacity(s.onSurface, 0.12) : container;
        content = withOpacity(s.onSurface, 0.38);
    }
    if (sheet) {
        QStyleOptionButton option;
        initStyleOption(&option);
        // Label and icon are drawn further down in the content colour, so the style is given
        // neither.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    } else {
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Half the height gives fully round ends: a 40 high button has a 38 high shape and a
        // radius of 19.
        const qreal radius = r.height() / 2;
        if (m_variant == Variant::elevated && isEnabled())
            paintShadow(painter, r, radius, 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(container);
        painter.drawRoundedRect(r, radius, radius);
        if (m_variant == Variant::outlined) {
            painter.setPen(QPen(isEnabled() ? s.outline : withOpacity(s.onSurface, 0.12), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the centre of the one-pixel pen mid-pixel, so the line
            // fills one pixel row instead of blurring over two.
            painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        if (isEnabled()) {
            painter.setPen(Qt::NoPen);
            // Hover and press feedback is tinted with the content colour and laid over the
            // container, so it has to be painted after it.
            painter.setBrush(stateLayer(content, underMouse(), isDown()));
            painter.drawRoundedRect(r, radius, radius);
        }
    }
    const int padding = sidePadding(m_variant);
    const QRectF icon = iconRect();
    // Label position without an icon: centred, or at the padding when the label is too wide. At
    // width 200 a 60 wide label starts at 70.
    int x = std::max(padding, (width() - fontMetrics().horizontalAdvance(text())) / 2);
    if (!icon.isNull()) {
        // The spinner paints itself as a child widget and only needs the label's colour.
        if (m_spinner && m_busy)
            m_spinner->setColor(content);
        else
            IconSet::instance().paint(&painter, icon, m_iconName, content);
        x = qRound(icon.right()) + kIconGap;
    }
    painter.setPen(content);
    painter.setFont(font());
    // Half the side padding stays free on the right before the label is cut. A filled button 100
    // wide with a 90 wide label starts it at 24 and has 100 - 24 - 12 = 64 left, so it is elided.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - x - padding / 2);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

IconButton::IconButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : QToolButton(parent), m_iconName(iconName)
{
    setObjectName(QStringLiteral("bwIconButton"));
    setAttribute(Qt::WA_Hover);
    setToolTip(toolTip);
    // The button shows no text, so the tooltip also serves as its name for assistive technology.
    setAccessibleName(toolTip);
    setAutoRaise(true);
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

void IconButton::setColors(const QColor &container, const QColor &content)
{
    m_container = container;
    m_content = content;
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
    // Keeps at least 8 around the icon and never goes below 40: a 24 icon gives 40, a 32 icon
    // gives 48.
    const int side = std::max(40, m_iconSize + 16);
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    // The sheet is used for the standard variant only, and not when setColors() has supplied a
    // container.
    const bool sheet = styledBySheet(this) && m_variant == Variant::standard && !m_container.isValid();
    QColor container = Qt::transparent;
    QColor content = m_color.isValid() ? m_color : sheet ? palette().color(QPalette::ButtonText) : s.onSurfaceVariant;
    if (m_variant == Variant::filled) {
        container = m_color.isValid() ? m_color : s.primary;
        content = m_color.isValid() ? QColor(Qt::white) : s.onPrimary;
    } else if (m_variant == Variant::tonal) {
        container = s.secondaryContainer;
        content = m_color.isValid() ? m_color : s.onSecondaryContainer;
    } else if (isCheckable() && isChecked() && !m_color.isValid()) {
        content = s.primary;
    }
    // Overrides variant, icon colour and checked state together. The stored content colour is
    // ignored while the container is invalid.
    if (m_container.isValid()) {
        container = m_container;
        content = m_content;
    }
    if (!isEnabled()) {
        container = container.alpha() ? withOpacity(s.onSurface, 0.12) : container;
        content = withOpacity(s.onSurface, 0.38);
    }
    if (sheet) {
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.icon = QIcon();
        option.text.clear();
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    } else {
        const qreal side = std::min(width(), height());
        // The circle is centred with a margin of 2, so a 40 by 40 button draws one 36 across.
        const QRectF circle((width() - side) / 2 + 2, (height() - side) / 2 + 2, side - 4, side - 4);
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
