/*
 * Draws a chip on top of QAbstractButton, which supplies the checked, pressed and hover state. The
 * kind is fixed at construction and decides whether the chip can be checked and whether selection
 * shows a check mark. That mark takes the leading icon's slot, so sizeHint() and paintEvent() both
 * consult showsCheck() and have to use the same offsets.
 */
#include "ui/chip.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/typography.h"

#include <QPainter>

namespace bw::ui {

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipIcon = 18;

const char *kindName(Chip::Kind kind)
{
    switch (kind) {
    case Chip::Kind::filter:
        return "filter";
    case Chip::Kind::choice:
        return "choice";
    case Chip::Kind::action:
        return "action";
    }
    return "filter";
}

} // namespace

Chip::Chip(const QString &text, Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("bwChip"));
    setAttribute(Qt::WA_Hover);
    setProperty("bwChipKind", QString::fromLatin1(kindName(kind)));
    setText(text);
    setCheckable(kind != Kind::action);
    setFont(textFont(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Selecting a filter chip can add the check mark and so widen it, which is why the layout is
    // told as well.
    connect(this, &QAbstractButton::toggled, this, [this] {
        updateGeometry();
        update();
    });
    followTheme(this);
}

void Chip::setIconName(const QString &name, const QColor &color)
{
    m_iconName = name;
    m_iconColor = color;
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    const bool leading = showsCheck() || !m_iconName.isEmpty();
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // A 50 wide label needs 16 + 50 + 16 = 82, or 34 + 50 + 16 = 100 with a leading icon. The
    // extra 8 in height leaves 4 above and below the drawn chip.
    return {(leading ? 8 + kChipIcon + 8 : 16) + textWidth + 16, kChipHeight + 8};
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &s = scheme();
    const bool selected = isCheckable() && isChecked();
    // Offset by half a pixel so the one-pixel outline is crisp: in a 40 high widget it runs from
    // 4.5 to 35.5 and its stroke covers exactly 32.
    const QRectF r(0.5, (height() - kChipHeight) / 2.0 + 0.5, width() - 1, kChipHeight - 1);
    QColor content = selected ? s.onSecondaryContainer : s.onSurfaceVariant;
    if (!isEnabled())
        content = withOpacity(s.onSurface, 0.38);
    if (styledBySheet(this)) {
        // The selected state is passed on so that :checked rules can apply.
        drawStyleSheetBackground(this, painter, selected ? QStyle::State_On : QStyle::State_Off);
    } else {
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isEnabled() ? s.secondaryContainer : withOpacity(s.onSurface, 0.12));
        } else {
            painter.setPen(QPen(isEnabled() ? s.outline : withOpacity(s.onSurface, 0.12), 1));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawRoundedRect(r, 8, 8);
        if (isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stateLayer(content, underMouse(), isDown()));
            painter.drawRoundedRect(r, 8, 8);
        }
    }
    int x = 16;
    const QString leadingIcon = showsCheck() ? QStringLiteral("check") : m_iconName;
    if (!leadingIcon.isEmpty()) {
        // The custom colour belongs to the chip's own icon; the check mark and a disabled chip use
        // the content colour.
        const QColor iconColor = !showsCheck() && m_iconColor.isValid() && isEnabled() ? m_iconColor : content;
        IconSet::instance().paint(&painter, QRectF(8, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon),
                                  leadingIcon, iconColor);
        x = 8 + kChipIcon + 8;
    }
    painter.setPen(content);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace bw::ui
