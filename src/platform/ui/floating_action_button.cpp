/*
 * Paints a floating button that is a rounded square around an icon, or a wider pill with icon and
 * label once it has text. side() picks the height from the text and the size, and radius(),
 * sizeHint() and paintEvent() derive the rest from it. Colours are resolved at each paint, so an
 * unset one follows the current scheme.
 */
#include "ui/floating_action_button.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QPainter>

namespace bw::ui {

namespace {
// Free margin on each side for the shadow. sizeHint adds it and paintEvent takes it off again, so
// the widget is 12 larger each way than the visible button.
constexpr int kShadowRoom = 6;
} // namespace

FloatingActionButton::FloatingActionButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setObjectName(QStringLiteral("bwFab"));
    setAttribute(Qt::WA_Hover);
    setProperty("bwFabSize", QStringLiteral("regular"));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFont(textFont(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    followTheme(this);
}

void FloatingActionButton::setIconName(const QString &name)
{
    m_iconName = name;
    update();
}

void FloatingActionButton::setFabSize(Size size)
{
    m_size = size;
    setProperty("bwFabSize", size == Size::small   ? QStringLiteral("small")
                             : size == Size::large ? QStringLiteral("large")
                                                   : QStringLiteral("regular"));
    // The size hint depends on the size, so the surrounding layout has to ask again.
    updateGeometry();
    update();
}

void FloatingActionButton::setColors(const QColor &container, const QColor &content)
{
    m_container = container;
    m_content = content;
    update();
}

// Text overrides the chosen size: a small or large button with a label is 56 high too.
int FloatingActionButton::side() const
{
    if (!text().isEmpty())
        return 56;
    switch (m_size) {
    case Size::small:
        return 40;
    case Size::large:
        return 96;
    case Size::regular:
        break;
    }
    return 56;
}

// Compares with the literal sides 40 and 96 returned above, so change both together.
qreal FloatingActionButton::radius() const { return side() == 40 ? 12 : side() == 96 ? 28 : 16; }

QSize FloatingActionButton::sizeHint() const
{
    const int s = side();
    int w = s;
    // Left padding, icon, gap, text and right padding: a text 60 wide gives 132, and the hint with
    // the shadow margin is 144 by 68.
    if (!text().isEmpty())
        w = 16 + 24 + 12 + fontMetrics().horizontalAdvance(text()) + 20;
    return {w + 2 * kShadowRoom, s + 2 * kShadowRoom};
}

void FloatingActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    const QColor container = m_container.isValid() ? m_container : s.primaryContainer;
    const QColor content = m_content.isValid() ? m_content : s.onPrimaryContainer;
    const QRectF r = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
    if (styledBySheet(this)) {
        // The checked state shows only here; the hand-painted branch does not use it.
        drawStyleSheetBackground(this, painter, isChecked() ? QStyle::State_On : QStyle::State_Off);
    } else {
        paintShadow(painter, r, radius(), isDown() ? 2 : 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? container : withOpacity(s.onSurface, 0.12));
        painter.drawRoundedRect(r, radius(), radius());
        // The hover and press tint goes over the container fill, so it has to be drawn second and
        // in the same shape.
        painter.setBrush(stateLayer(content, underMouse(), isDown()));
        painter.drawRoundedRect(r, radius(), radius());
    }
    const int iconSize = side() == 96 ? 36 : 24;
    const QColor iconColor = isEnabled() ? content : withOpacity(s.onSurface, 0.38);
    if (text().isEmpty()) {
        IconSet::instance().paint(&painter, QRectF(r.center().x() - iconSize / 2.0, r.center().y() - iconSize / 2.0,
                                                   iconSize, iconSize),
                                  m_iconName, iconColor);
        return;
    }
    IconSet::instance().paint(&painter, QRectF(r.left() + 16, r.center().y() - 12, 24, 24), m_iconName, iconColor);
    painter.setPen(iconColor);
    painter.setFont(font());
    // The offset of 52 repeats the padding, icon and gap counted in sizeHint.
    painter.drawText(r.adjusted(16 + 24 + 12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace bw::ui
