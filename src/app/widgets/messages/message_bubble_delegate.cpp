/*
 * Measures and paints the rows of the message list, both the small system lines and the full
 * message cards. layout() works out the rectangles of a row once for measuring and again for
 * painting and for the Retry hit area, so the three agree as long as they get the same width. Text
 * heights come from wrappedText(), which measures without a painter and draws with one. Row
 * heights, drawing previews and card glows are cached, because a scrolling view asks for them
 * again and again. A change to a gap or size in layout() needs the same change in the paint method
 * that fills that space.
 */
#include "widgets/messages/message_bubble_delegate.h"

#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/drawing_minimap_preview.h"
#include "widgets/messages/message_list_model.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using bw::ui::TextStyle;
using bw::ui::withOpacity;

namespace {

constexpr qreal cardRadius = 12;
constexpr qreal padX = 12;
constexpr qreal padY = 10;
// The gap is part of the row's height but lies outside the card, so neighbouring cards do not
// touch.
constexpr qreal gapBelow = 8;
constexpr qreal headerHeight = 22;
constexpr qreal bodyGap = 8;
constexpr qreal statusGap = 6;
constexpr qreal statusHeight = 20;
constexpr qreal chevron = 18;
constexpr qreal emojiSize = 28;
// The emoji is centred in a box wider than its font size, and the box also sets the least height
// of a SAR body.
constexpr qreal emojiBox = 40;
constexpr qreal maxTitleLines = 3;

constexpr qreal systemPadX = 12;
constexpr qreal systemPadY = 6;
constexpr qreal systemGapBelow = 2;
constexpr qreal systemIcon = 14;

const QColor unreadBlue(0x21, 0x96, 0xF3);

// The failed card's chip: measured by the layout and drawn by the paint, so one text.
QString retryText() { return QStringLiteral("Retry"); }

// Zero pixels and a weight of -1 keep what the style brings. Italic has no such value: it is set
// on every call, so a style's own slant is replaced.
QFont fontOf(TextStyle style, int pixels = 0, int weight = -1, bool italic = false)
{
    QFont font = bw::ui::textFont(style);
    if (pixels > 0)
        font.setPixelSize(pixels);
    if (weight >= 0)
        font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

QFont nameFont() { return fontOf(TextStyle::bodyMedium, 0, QFont::Bold); }
QFont ageFont(bool sar) { return fontOf(TextStyle::bodySmall, 0, sar ? QFont::DemiBold : QFont::Normal); }
QFont bodyFont() { return fontOf(TextStyle::bodyMedium); }
QFont titleFont() { return fontOf(TextStyle::titleSmall, 0, QFont::Bold); }
QFont statusFont() { return fontOf(TextStyle::bodySmall, 0, -1, true); }
QFont retryFont() { return fontOf(TextStyle::labelSmall, 0, QFont::Bold); }
QFont drawingSenderFont() { return fontOf(TextStyle::bodySmall, 0, -1, true); }
QFont badgeFont()
{
    QFont font = fontOf(TextStyle::labelSmall, 0, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}
QFont emojiFont() { return fontOf(TextStyle::bodyLarge, static_cast<int>(emojiSize)); }
QFont systemAgeFont() { return fontOf(TextStyle::bodySmall, 10); }
QFont systemTextFont() { return fontOf(TextStyle::bodySmall, 11); }

// Lays `text` out as plain text in lines no wider than `width` (words that do not fit are broken
// anywhere); with `maxLines` above 0 the last line shown is cut with an ellipsis. Draws it at
// `topLeft` in `color` when a painter is given; gives the height either way.
qreal wrappedText(QPainter *painter, const QPointF &topLeft, const QString &text, const QFont &font, qreal width,
                  int maxLines, const QColor &color = {})
{
    // Narrow cards can leave a width below zero once the fixed parts are taken off; such text
    // takes no height and is not drawn.
    if (text.isEmpty() || width <= 1)
        return 0;
    QString flowing = text;
    // QTextLayout does not break a line at a newline character, but it does at the Unicode line
    // separator.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    qreal y = 0;
    int lines = 0;
    int cutAt = -1;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // One line more than allowed is created to learn whether text is left over. With a limit
        // of 2, the third line sets cutAt and ends the loop before it is placed or counted, so the
        // height stays that of two lines.
        if (maxLines > 0 && lines == maxLines) {
            cutAt = line.textStart();
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    if (painter) {
        painter->save();
        painter->setPen(color);
        painter->setFont(font);
        // When text was cut, the last line shown is left out here and drawn below from the
        // remaining text.
        const int drawn = cutAt >= 0 ? lines - 1 : lines;
        for (int i = 0; i < drawn; ++i)
            layout.lineAt(i).draw(painter, topLeft);
        if (cutAt >= 0 && lines > 0) {
            const QTextLine last = layout.lineAt(lines - 1);
            // Takes everything from the start of the last line, with breaks turned into spaces.
            // For "a", "b" and "c" on separate lines and a limit of 2, the second line reads "b
            // c"; an ellipsis appears only if that is too wide.
            QString rest = flowing.mid(last.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            painter->drawText(QRectF(topLeft.x(), topLeft.y() + last.y(), width, last.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        }
        painter->restore();
    }
    return y;
}

// One line, cut with an ellipsis at the end; gives the width used.
qreal elidedLine(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                 Qt::Alignment align = Qt::AlignLeft)
{
    const QFontMetricsF metrics(font);
    QString line = text;
    // Breaks become spaces before measuring, so the width returned belongs to the text as drawn.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = metrics.elidedText(line, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return metrics.horizontalAdvance(shown);
}

qreal textWidth(const QString &text, const QFont &font) { return QFontMetricsF(font).horizontalAdvance(text); }

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    bw::ui::IconSet::instance().paint(&painter, rect, name, color);
}

// A coloured glow under a rounded card: `blur` px soft edge, moved by `dy`. Drawn once per size
// and colour into a kept pixmap: its layered fills through a clip cost more than a whole card.
void paintGlow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur, qreal spread,
               qreal dy)
{
    // Room around the card for the whole glow. A blur of 12 with spread 2 and shift 2 gives 28,
    // while the widest layer reaches only 8 px out plus the 2 px shift, so nothing is cut at the
    // edge.
    const qreal margin = 2 * blur + spread + std::abs(dy);
    const QRectF local(margin, margin, rect.width(), rect.height());
    // The pixmap is made in device pixels, so the glow stays sharp on a scaled screen; the ratio
    // is part of the key for the same reason.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key holds each value that changes the pixels. The card's position is not one of them, so
    // equal cards in different rows share a pixmap. A new parameter that alters the look must be
    // added here, or a wrong glow would be reused.
    const QString key = QStringLiteral("%1x%2:%3:%4:%5:%6:%7:%8")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(radius)
                            .arg(color.rgba(), 0, 16)
                            .arg(blur)
                            .arg(spread)
                            .arg(dy)
                            .arg(ratio);
    // In the toolkit's pixmap cache, which counts bytes: card sizes vary, and a glow is large.
    QPixmap glow;
    if (!QPixmapCache::find(QStringLiteral("bwGlow:") + key, &glow)) {
        const QSizeF size(rect.width() + 2 * margin, rect.height() + 2 * margin);
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter layers(&image);
        layers.setRenderHint(QPainter::Antialiasing);
        layers.setPen(Qt::NoPen);
        // Only around the card: its fill is translucent and must not darken.
        QPainterPath outside;
        outside.addRect(QRectF(QPointF(0, 0), size));
        QPainterPath card;
        card.addRoundedRect(local, radius, radius);
        layers.setClipPath(outside.subtracted(card));
        // A blur of 12 gives 6 layers and a blur of 8 gives 4; very small blurs still get 2.
        const int steps = std::max(2, static_cast<int>(blur / 2));
        for (int i = steps; i >= 1; --i) {
            // Goes from the widest layer to the narrowest. With blur 12, spread 2 and 6 steps, the
            // growth runs from 8 down to 3 px, and the overlap makes the glow strongest next to
            // the card.
            const qreal grow = spread + blur * i / steps / 2;
            QColor layer = color;
            // Each layer gets a share of the colour's alpha: 0.5 over 6 steps is 0.5 / 6 * 0.9 =
            // 0.075, which builds up where layers overlap.
            layer.setAlphaF(static_cast<float>(color.alphaF() / steps * 0.9));
            layers.setBrush(layer);
            layers.drawRoundedRect(local.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow, radius + grow);
        }
        // Painting must end before the image is moved into the pixmap.
        layers.end();
        glow = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(QStringLiteral("bwGlow:") + key, glow);
    }
    // Moves the pixmap up and left by its margin, so that the hole in the glow falls exactly on
    // the card.
    painter.drawPixmap(rect.topLeft() - QPointF(margin, margin), glow);
}

// `top` drawn over the opaque `bottom`: what text on a translucent fill really stands on.
QColor over(const QColor &top, const QColor &bottom)
{
    // Plain alpha blending for each channel: white at 0.2 over black gives 0.2. The result is
    // opaque, which holds only because the lower colour is taken as opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor onSurfaceAt(double opacity) { return withOpacity(bw::ui::scheme().onSurface, opacity); }

} // namespace

// The rectangles of one row, measured from the row's top left corner, so painting has to move them
// to the item's place. An empty status or retry rectangle means that part is not shown. A system
// row fills in only card, body and height, and the height includes the gap below the card.
struct MessageBubbleDelegate::Layout {
    QRectF card;
    QRectF header;
    QRectF body;
    QRectF status;
    QRectF retry;
    qreal height = 0;
};

MessageBubbleDelegate::MessageBubbleDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// The level is compared exactly, capitals included; any other string gets the information icon.
// _getLevelColor() must know the same levels, so that icon and colour belong together.
QString MessageBubbleDelegate::_getLevelIcon(const QString &level)
{
    if (level == QLatin1String("success"))
        return QStringLiteral("check_circle_outline");
    if (level == QLatin1String("warning"))
        return QStringLiteral("warning_amber");
    if (level == QLatin1String("error"))
        return QStringLiteral("error_outline");
    return QStringLiteral("info_outline");
}

QColor MessageBubbleDelegate::_getLevelColor(const QString &level)
{
    if (level == QLatin1String("success"))
        return QColor(0x4C, 0xAF, 0x50);
    if (level == QLatin1String("warning"))
        return QColor(0xFF, 0x98, 0x00);
    if (level == QLatin1String("error"))
        return QColor(0xF4, 0x43, 0x36);
    // The fallback for information and for any level not listed above.
    return QColor(0x64, 0xB5, 0xF6);
}

namespace {

// A SAR card's colours for each marker type: its border (and badge), and its fill in light and dark.
struct SarLook {
    QColor border;
    QColor lightFill;
    QColor darkFill;
};

// The unknown type leaves the switch and gets the grey set at the end, as does any value without a
// case.
SarLook sarLook(SarMarkerType type)
{
    switch (SarMarkerTypeMember(type)) {
    case SarMarkerType::foundPerson:
        return {QColor(0x4C, 0xAF, 0x50), QColor(0xC8, 0xE6, 0xC9), QColor(0x1B, 0x5E, 0x20)};
    case SarMarkerType::fire:
        return {QColor(0xF4, 0x43, 0x36), QColor(0xFF, 0xCD, 0xD2), QColor(0xB7, 0x1C, 0x1C)};
    case SarMarkerType::stagingArea:
        return {QColor(0x21, 0x96, 0xF3), QColor(0xBB, 0xDE, 0xFB), QColor(0x0D, 0x47, 0xA1)};
    case SarMarkerType::object:
        return {QColor(0x9C, 0x27, 0xB0), QColor(0xE1, 0xBE, 0xE7), QColor(0x4A, 0x14, 0x8C)};
    case SarMarkerType::unknown:
        break;
    }
    return {QColor(0x9E, 0x9E, 0x9E), QColor(0xEE, 0xEE, 0xEE), QColor(0x42, 0x42, 0x42)};
}

} // namespace

// A SAR card whose type is missing takes the theme's primary colour, and sarFillColor() matches it
// with the primary container.
QColor MessageBubbleDelegate::sarBorderColor(const std::optional<SarMarkerType> &type)
{
    return type ? sarLook(*type).border : bw::ui::scheme().primary;
}

QColor MessageBubbleDelegate::sarFillColor(const std::optional<SarMarkerType> &type, bool dark)
{
    if (!type)
        return bw::ui::scheme().primaryContainer;
    const SarLook look = sarLook(*type);
    // The fill is translucent, more so in dark themes, which keeps the strong dark shades from
    // overpowering the text. Whatever needs the real background colour must blend it with the
    // surface first.
    return withOpacity(dark ? look.darkFill : look.lightFill, dark ? 0.4 : 0.9);
}

QString MessageBubbleDelegate::statusIcon(MessageDeliveryStatus status)
{
    switch (MessageDeliveryStatusMember(status)) {
    case MessageDeliveryStatus::sending:
        return QStringLiteral("schedule");
    case MessageDeliveryStatus::sent:
        return QStringLiteral("check");
    case MessageDeliveryStatus::delivered:
        return QStringLiteral("done_all");
    // Every status without a case above, received included, gets the error icon. statusColor()
    // falls back to red in the same way, so the two switches should be changed together.
    default:
        return QStringLiteral("error_outline");
    }
}

QColor MessageBubbleDelegate::statusColor(MessageDeliveryStatus status)
{
    switch (MessageDeliveryStatusMember(status)) {
    case MessageDeliveryStatus::sending:
        return QColor(0xFF, 0x98, 0x00);
    case MessageDeliveryStatus::sent:
        return QColor(0x21, 0x96, 0xF3);
    case MessageDeliveryStatus::delivered:
        return QColor(0x4C, 0xAF, 0x50);
    default:
        return QColor(0xF4, 0x43, 0x36);
    }
}

// Computes where each part of a card goes for a row of the given width, without painting. The
// paint methods repeat some of these sums for the parts inside the body, so both sides must use
// the same fonts, gaps and line limits.
MessageBubbleDelegate::Layout MessageBubbleDelegate::layout(const MessageCard &card, int width) const
{
    Layout l;
    // The lower bound leaves at least 40 px between the paddings, however narrow the list is. The
    // card may then be wider than the row.
    const qreal cardWidth = std::max<qreal>(width - 2 * listInset, 2 * padX + 40);
    if (card.kind == MessageCard::Kind::system) {
        const qreal ageW = textWidth(card.age, systemAgeFont());
        // What is left for the text after both paddings, the icon with its 6 px gap and the age
        // with its 8 px gap. A card of 300 with an age of 40 leaves 300 - 24 - 14 - 6 - 40 - 8 =
        // 208, the same width paintSystemCard() reaches by stepping from left to right.
        const qreal textW = cardWidth - 2 * systemPadX - systemIcon - 6 - ageW - 8;
        const qreal textH = wrappedText(nullptr, {}, card.text, systemTextFont(), textW, 2);
        // The tallest of icon, text and age sets the height, so an empty text still leaves a
        // proper row.
        const qreal inner = std::max({systemIcon, textH, QFontMetricsF(systemAgeFont()).height()});
        l.card = QRectF(listInset, 0, cardWidth, inner + 2 * systemPadY);
        l.body = l.card.adjusted(systemPadX, systemPadY, -systemPadX, -systemPadY);
        l.height = l.card.height() + systemGapBelow;
        return l;
    }

    const qreal innerW = cardWidth - 2 * padX;
    // From here y runs down inside the card. With a body of 20 and a status line it goes 10, 40
    // after the header, 60 after the body, 86 after the status and 96 with the lower padding; the
    // row is then 104 high.
    qreal y = padY;
    l.header = QRectF(padX, y, innerW, headerHeight);
    y += headerHeight + bodyGap;
    qreal bodyH = 0;
    switch (card.body) {
    case MessageCard::Body::sar: {
        // The emoji box, the chevron and their gaps take 72 px, so an inner width of 300 leaves
        // 228 for the title. paintMessageCard() must wrap at the same width, or the title could
        // need more lines than were reserved.
        const qreal textW = innerW - emojiBox - 10 - chevron - 4;
        qreal column = wrappedText(nullptr, {}, card.text, titleFont(), textW, maxTitleLines);
        if (!card.sarCoordinates.isEmpty())
            column += 2 + QFontMetricsF(coordinateFont(TextStyle::bodySmall, 400)).height();
        bodyH = std::max(emojiBox, column);
        break;
    }
    case MessageCard::Body::drawing: {
        // Title, a gap of 4 and the 18 px row with the colour dot; the sender line comes on top of
        // that. The preview's size is the least height.
        qreal column = QFontMetricsF(titleFont()).height() + 4 + 18;
        if (card.drawingSender)
            column += 4 + QFontMetricsF(drawingSenderFont()).height();
        bodyH = std::max<qreal>(DrawingMinimapPreview::previewSize, column);
        break;
    }
    case MessageCard::Body::text:
        // Zero means no line limit. An empty text measures 0, so one line's height is kept for it.
        bodyH = std::max(wrappedText(nullptr, {}, card.text, bodyFont(), innerW, 0),
                         QFontMetricsF(bodyFont()).height());
        break;
    }
    l.body = QRectF(padX, y, innerW, bodyH);
    y += bodyH;
    if (card.showStatus) {
        y += statusGap;
        l.status = QRectF(padX, y, innerW, statusHeight);
        if (card.showRetry()) {
            // Icon 12, gap 3, then the text. The same 15 px are skipped when the status text is
            // painted.
            const qreal statusW = 12 + 3 + textWidth(card.statusText, statusFont());
            const qreal chipW = 6 + 12 + 4 + textWidth(retryText(), retryFont()) + 6;
            // The chip follows the status text by 6 px, but never passes the card's inner right
            // edge. With an inner width of 300 and a chip of 58, a status of 75 puts it at 81,
            // while one of 315 is held at 242 and its text is shortened when painted.
            l.retry = QRectF(padX + std::min(statusW + 6, innerW - chipW), y, chipW, statusHeight);
        }
        y += statusHeight;
    }
    y += padY;
    l.card = QRectF(listInset, 0, cardWidth, y);
    const QPointF offset(listInset, 0);
    // Moving a rectangle keeps its size, so a status or retry part that was not set stays empty
    // and can still be tested for.
    l.header.translate(offset);
    l.body.translate(offset);
    l.status.translate(offset);
    l.retry.translate(offset);
    l.height = y + gapBelow;
    return l;
}

// Renders the miniature of a drawing once and keeps the pixmap. The card must have a drawing,
// which the caller checks. The key joins the card's preview key with the pixel ratio, so moving to
// a screen with another scale renders a new one.
QPixmap MessageBubbleDelegate::drawingPreview(const MessageCard &card, qreal devicePixelRatio) const
{
    const QString key = card.drawingPreviewKey + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (const auto cached = m_previews.constFind(key); cached != m_previews.constEnd())
        return *cached;
    DrawingMinimapPreview preview(*card.drawing);
    QPixmap pixmap(QSize(DrawingMinimapPreview::previewSize, DrawingMinimapPreview::previewSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    // Only the child widgets flag is given, not the one for the window background, so the
    // transparent fill shows where the preview paints nothing.
    preview.render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    // The whole cache is emptied once it has passed 256 entries; previews still on screen are
    // rendered again at their next paint.
    if (m_previews.size() > 256)
        m_previews.clear();
    m_previews.insert(key, pixmap);
    return pixmap;
}

int MessageBubbleDelegate::rowHeight(const MessageCard &card, int width) const
{
    // Rounded up, because a row cut to whole pixels would lose part of the gap under the card.
    return static_cast<int>(std::ceil(layout(card, width).height));
}

QSize MessageBubbleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view has to use the MessageListModel directly. Behind a proxy model this cast would
    // fail, and rows would get an empty size and no painting.
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model)
        return {};
    // Before the view has a width, 360 is assumed. The width is stored with the height, so the
    // real width leads to a new measurement.
    const int width = option.rect.width() > 0 ? option.rect.width() : 360;
    const quint64 revision = index.data(MessageListModel::revisionRole).toULongLong();
    const auto cached = m_heights.constFind(revision);
    // The entry is keyed by the row's revision alone and holds one width. After a resize the first
    // request measures again and overwrites it.
    if (cached != m_heights.constEnd() && cached->width == width)
        return QSize(width, cached->height);
    const int height = rowHeight(model->card(index.row()), width);
    // Revisions only grow: measures of looks that are gone are dropped now and then.
    if (m_heights.size() > 4096)
        m_heights.clear();
    m_heights.insert(revision, Measured{width, height});
    return QSize(width, height);
}

// Gives the clickable area of the Retry chip in the coordinates of itemRect, or an empty rectangle
// for a card without one. itemRect must be the rectangle the row was painted in, since another
// width could put the chip elsewhere. The area is 1 px taller than the drawn chip at the top and
// at the bottom.
QRectF MessageBubbleDelegate::retryChipRect(const MessageCard &card, const QRect &itemRect) const
{
    if (!card.showRetry())
        return {};
    return layout(card, itemRect.width()).retry.translated(itemRect.topLeft());
}

void MessageBubbleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model)
        return;
    const MessageCard &card = model->card(index.row());
    // The view uses one painter for many rows, so the hints, pens and fonts set for this row are
    // undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (card.kind == MessageCard::Kind::system)
        paintSystemCard(*painter, option.rect, card);
    else
        paintMessageCard(*painter, option.rect, card, index.data(MessageListModel::highlightedRole).toBool());
    painter->restore();
}

void MessageBubbleDelegate::paintSystemCard(QPainter &painter, const QRect &item, const MessageCard &card) const
{
    const bw::ColorScheme &s = bw::ui::scheme();
    const Layout l = layout(card, item.width());
    const QRectF rect = l.card.translated(item.topLeft());
    const QColor level = _getLevelColor(card.level);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(level, s.dark ? 0.10 : 0.05));
    painter.drawRoundedRect(rect, 4, 4);
    const QRectF inner = l.body.translated(item.topLeft());
    const qreal lineH = QFontMetricsF(systemTextFont()).height();
    // Icon and age are centred on the first text line rather than on the card, so they stay beside
    // it when the text wraps to two.
    const qreal firstLineMid = inner.top() + lineH / 2;
    paintIcon(painter, QRectF(inner.left(), firstLineMid - systemIcon / 2, systemIcon, systemIcon),
              _getLevelIcon(card.level), level);
    qreal x = inner.left() + systemIcon + 6;
    const qreal ageW = textWidth(card.age, systemAgeFont());
    // The extra pixel keeps a rounding difference from shortening the age to an ellipsis.
    elidedLine(painter, QRectF(x, firstLineMid - lineH / 2, ageW + 1, lineH), card.age, systemAgeFont(),
               bw::ui::greyText());
    x += ageW + 8;
    wrappedText(&painter, QPointF(x, inner.top()), card.text, systemTextFont(), inner.right() - x, 2, onSurfaceAt(0.8));
}

// Paints one message card from back to front: glow, filled card with border, header, body and
// status line. The fill chosen at the start is needed again at the end, where the status text
// colour is fitted to it.
void MessageBubbleDelegate::paintMessageCard(QPainter &painter, const QRect &item, const MessageCard &card,
                                             bool highlighted) const
{
    const bw::ColorScheme &s = bw::ui::scheme();
    const bool dark = s.dark;
    const Layout l = layout(card, item.width());
    const QPointF origin = item.topLeft();
    const QRectF rect = l.card.translated(origin);

    // Decoration: highlighted, SAR, drawing, own, other (the first that applies for each part).
    QColor fill;
    QColor border;
    qreal borderWidth = 0;
    const QColor sarBorder = sarBorderColor(card.sarType);
    if (card.isSar()) {
        fill = sarFillColor(card.sarType, dark);
        border = sarBorder;
        borderWidth = 2;
    } else if (card.isDrawingMessage()) {
        fill = withOpacity(s.primary, dark ? 0.15 : 0.08);
        border = withOpacity(s.primary, 0.4);
        borderWidth = 2;
    } else if (card.own) {
        fill = withOpacity(s.primaryContainer, dark ? 0.30 : 0.15);
        border = withOpacity(s.primary, 0.3);
        borderWidth = 1.5;
    } else {
        fill = s.surfaceContainerHighest;
        // The blue border marks unread messages only on plain cards from others. SAR, drawing and
        // own cards keep their own border.
        if (card.unread) {
            border = unreadBlue;
            borderWidth = 1.5;
        }
    }
    // A highlight replaces the fill and border chosen above, whatever the kind of card, and brings
    // a wider glow. It leaves the badge and the body as they are.
    if (highlighted) {
        fill = s.primaryContainer;
        border = s.primary;
        borderWidth = 3;
        paintGlow(painter, rect, cardRadius, withOpacity(s.primary, 0.5), 12, 2, 2);
    } else if (card.isSar()) {
        paintGlow(painter, rect, cardRadius, withOpacity(sarBorder, 0.3), 8, 0, 2);
    } else if (card.isDrawingMessage()) {
        paintGlow(painter, rect, cardRadius, withOpacity(s.primary, 0.3), 8, 0, 2);
    }
    painter.setBrush(fill);
    if (borderWidth > 0)
        painter.setPen(QPen(border, borderWidth));
    else
        painter.setPen(Qt::NoPen);
    // A pen is drawn centred on its path. Moving the path in by half the width keeps the border
    // inside the card: a border of 3 is inset by 1.5 with a corner radius of 10.5, so the outer
    // corner is still 12.
    const qreal half = borderWidth / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), cardRadius - half, cardRadius - half);

    const QColor text = s.onSurface;
    const QColor faint = bw::ui::greyText();

    // Header: unread dot, badge or sender (and recipient), the age at the right.
    const QRectF header = l.header.translated(origin);
    const qreal midY = header.center().y();
    const QFont age = ageFont(card.isSar());
    // The age may take up to a third of the header; a longer one is shortened, so the name keeps
    // its room.
    const qreal ageW = std::min(textWidth(card.age, age) + 1, header.width() / 3);
    elidedLine(painter, QRectF(header.right() - ageW, header.top(), ageW, header.height()), card.age, age, faint,
               Qt::AlignRight);
    qreal x = header.left();
    const qreal headerEnd = header.right() - ageW - 8;
    // SAR cards show no dot. The 16 px step covers the 8 px dot and the gap after it.
    if (card.unread && !card.isSar()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(unreadBlue);
        painter.drawEllipse(QRectF(x, midY - 4, 8, 8));
        x += 16;
    }
    if (card.isSar() || card.isDrawingMessage()) {
        const QString label = card.badgeText;
        const QFont font = badgeFont();
        // The label gets the badge's width minus 36, the sum of the icon, its gap and the
        // paddings. A label of 60 makes a badge of 96 and fits exactly; with less room the badge
        // shrinks and the label is shortened.
        const qreal w = std::min(8 + 16 + 4 + textWidth(label, font) + 8, headerEnd - x);
        const QRectF badge(x, midY - 11, std::max<qreal>(w, 0), 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(card.isSar() ? sarBorder : s.primary);
        painter.drawRoundedRect(badge, 6, 6);
        // White on the SAR colours; on the primary colour its own text colour, which dark themes
        // make dark.
        const QColor onBadge = card.isSar() ? QColor(Qt::white) : s.onPrimary;
        paintIcon(painter, QRectF(badge.left() + 8, midY - 8, 16, 16),
                  card.isSar() ? QStringLiteral("warning") : QStringLiteral("edit"), onBadge);
        elidedLine(painter, QRectF(badge.left() + 28, badge.top(), badge.width() - 36, badge.height()), label, font,
                   onBadge);
    } else {
        const QColor iconColor = card.own ? s.primary : s.onSurfaceVariant;
        paintIcon(painter, QRectF(x, midY - 8, 16, 16), card.headerIcon, iconColor);
        x += 20;
        const QFont name = nameFont();
        const qreal room = headerEnd - x;
        // The recipient keeps at least a third of the room; the sender takes what it needs of the rest.
        const bool withRecipient = card.recipientName.has_value();
        const qreal arrowW = withRecipient ? 4 + 14 + 4 : 0;
        // The arrow's 22 px are taken off before the split. A room of 200 leaves 178, of which the
        // sender may use about 118; a short name passes its unused part on to the recipient.
        const qreal senderMax = withRecipient ? std::max<qreal>(0, (room - arrowW) * 2 / 3) : room;
        const qreal senderW = std::min(textWidth(card.senderName, name) + 1, senderMax);
        elidedLine(painter, QRectF(x, header.top(), std::max<qreal>(senderW, 0), header.height()), card.senderName,
                   name, card.own ? s.primary : text);
        x += senderW;
        // Without at least 20 px beyond the arrow, the arrow and recipient are left out, as
        // nothing readable would fit.
        if (withRecipient && room > arrowW + 20) {
            x += 4;
            paintIcon(painter, QRectF(x, midY - 7, 14, 14), QStringLiteral("arrow_forward"), withOpacity(faint, 0.6));
            x += 18;
            QFont italic = fontOf(TextStyle::bodyMedium, 0, -1, true);
            elidedLine(painter, QRectF(x, header.top(), std::max<qreal>(headerEnd - x, 0), header.height()),
                       *card.recipientName, italic, withOpacity(faint, 0.7));
        }
    }

    // Body.
    const QRectF body = l.body.translated(origin);
    switch (card.body) {
    case MessageCard::Body::sar: {
        painter.setFont(emojiFont());
        painter.setPen(text);
        painter.drawText(QRectF(body.left(), body.top(), emojiBox, emojiBox), Qt::AlignCenter | Qt::TextSingleLine,
                         card.sarEmoji);
        const qreal columnX = body.left() + emojiBox + 10;
        const qreal columnW = body.width() - emojiBox - 10 - chevron - 4;
        // Measured first without drawing, because the height is needed to centre the title and
        // coordinates as one block.
        const qreal titleH = wrappedText(nullptr, {}, card.text, titleFont(), columnW, maxTitleLines);
        const QFont coordinates = coordinateFont(TextStyle::bodySmall, 400);
        const qreal coordinatesH = card.sarCoordinates.isEmpty() ? 0 : 2 + QFontMetricsF(coordinates).height();
        // A body of 48 with a title of 20 and coordinates of 18 starts 5 px down. The lower limit
        // of 0 keeps a block that fills the body from starting above it.
        const qreal top = body.top() + std::max<qreal>(0, (body.height() - titleH - coordinatesH) / 2);
        wrappedText(&painter, QPointF(columnX, top), card.text, titleFont(), columnW, maxTitleLines, text);
        if (!card.sarCoordinates.isEmpty()) {
            elidedLine(painter, QRectF(columnX, top + titleH + 2, columnW, coordinatesH - 2), card.sarCoordinates,
                       coordinates, faint);
        }
        paintIcon(painter, QRectF(body.right() - chevron, body.center().y() - chevron / 2, chevron, chevron),
                  QStringLiteral("chevron_right"), s.primary);
        break;
    }
    case MessageCard::Body::drawing: {
        // Centred, since a tall text column can make the body higher than the preview.
        const QRectF preview(body.left(), body.top() + (body.height() - DrawingMinimapPreview::previewSize) / 2, DrawingMinimapPreview::previewSize, DrawingMinimapPreview::previewSize);
        if (card.drawing)
            painter.drawPixmap(preview.topLeft(), drawingPreview(card, painter.device()->devicePixelRatioF()));
        const qreal columnX = preview.right() + 12;
        const qreal columnW = body.right() - chevron - 4 - columnX;
        const qreal titleH = QFontMetricsF(titleFont()).height();
        const QFont senderFont = drawingSenderFont();
        // Has to match the sender part that layout() added: a gap of 4 plus one line of the same
        // font.
        const qreal senderH = card.drawingSender ? 4 + QFontMetricsF(senderFont).height() : 0;
        qreal y = body.top() + std::max<qreal>(0, (body.height() - titleH - 4 - 18 - senderH) / 2);
        elidedLine(painter, QRectF(columnX, y, columnW, titleH), card.text, titleFont(), text);
        y += titleH + 4;
        painter.setPen(QPen(withOpacity(Qt::black, 0.26), 1));
        painter.setBrush(card.drawing ? QColor::fromRgb(card.drawing->color) : QColor());
        // The half pixel offsets put the 1 px outline on whole pixels, and the 15 px circle sits
        // in the middle of the 18 px row.
        painter.drawEllipse(QRectF(columnX + 0.5, y + 1.5, 15, 15));
        elidedLine(painter, QRectF(columnX + 22, y, columnW - 22, 18), card.drawingColorName, bodyFont(), text);
        y += 18;
        if (card.drawingSender)
            elidedLine(painter, QRectF(columnX, y + 4, columnW, senderH - 4), *card.drawingSender, senderFont, faint);
        paintIcon(painter, QRectF(body.right() - chevron, body.center().y() - chevron / 2, chevron, chevron),
                  QStringLiteral("chevron_right"), s.primary);
        break;
    }
    case MessageCard::Body::text:
        wrappedText(&painter, body.topLeft(), card.text, bodyFont(), body.width(), 0, text);
        break;
    }

    // Delivery status, and Retry on a failed message.
    if (!card.showStatus)
        return;
    const QRectF status = l.status.translated(origin);
    const QColor color = statusColor(card.message.deliveryStatus);
    paintIcon(painter, QRectF(status.left(), status.center().y() - 6, 12, 12), statusIcon(card.message.deliveryStatus),
              color);
    // The card's fill may be translucent, so it is blended with the surface to get the colour that
    // really lies behind the status text.
    const QColor ground = over(fill, s.surface);
    const QColor readable = bw::ui::readableText(color, {ground});
    // With a chip the text must end 6 px before it. In a wide card that leaves just the text's own
    // width; in a narrow one the text is shortened.
    const qreal statusRight = l.retry.isEmpty() ? status.right() : l.retry.translated(origin).left() - 6;
    elidedLine(painter, QRectF(status.left() + 15, status.top(), std::max<qreal>(statusRight - status.left() - 15, 0),
                               status.height()),
               card.statusText, statusFont(), readable);
    if (!l.retry.isEmpty()) {
        const QRectF chip = l.retry.translated(origin).adjusted(0, 1, 0, -1);
        const QColor orange(0xFF, 0x98, 0x00);
        painter.setPen(QPen(orange, 1));
        painter.setBrush(withOpacity(orange, 0.2));
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        paintIcon(painter, QRectF(chip.left() + 6, chip.center().y() - 6, 12, 12), QStringLiteral("refresh"), orange);
        // Three layers lie behind this text: the surface, the card's fill and the chip's orange at
        // 0.2. They are blended in that order before the text colour is chosen. The width leaves 2
        // px more than the label measures, so it is not cut by rounding.
        elidedLine(painter, QRectF(chip.left() + 22, chip.top(), chip.width() - 26, chip.height()),
                   retryText(), retryFont(),
                   bw::ui::readableText(orange, {over(withOpacity(orange, 0.2), ground)}));
    }
}
