/*
 * Lays out and paints a card of rows, each an icon, a label and a count in a pill. The card builds
 * its rows once, with a count of zero, and then passes counts to them by position, so the row
 * table and the count array must keep the same order. A row measures itself with the same fonts
 * and gaps that it paints with, and a changed count makes it ask for both a new size and a
 * repaint.
 */
#include "widgets/map/map_legend.h"

#include "services/map_marker_service.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "ui/typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 16;
constexpr int kSpacing = 8;
constexpr int kCountSpacing = 4;
constexpr int kPillPadX = 6;
constexpr int kPillPadY = 2;

QFont countFont()
{
    QFont font = bw::ui::textFont(bw::ui::TextStyle::bodySmall);
    font.setBold(true);
    return font;
}
} // namespace

LegendItem::LegendItem(const QString &iconName, const QColor &color, const QString &label, int count, QWidget *parent)
    : QWidget(parent), m_icon(iconName), m_color(color), m_label(label), m_count(count)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LegendItem::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // The pill grows with the digits, as from 9 to 10, so the layout has to ask for the size hint
    // again, not just repaint.
    updateGeometry();
    update();
}

QSize LegendItem::sizeHint() const
{
    const QFontMetricsF labelMetrics(bw::ui::textFont(bw::ui::TextStyle::bodySmall));
    const QFontMetricsF countMetrics(countFont());
    const double pill = countMetrics.horizontalAdvance(QString::number(m_count)) + 2 * kPillPadX;
    const double width = kIconSize + kSpacing + labelMetrics.horizontalAdvance(m_label) + kCountSpacing + pill;
    const double height = std::max<double>(kIconSize, countMetrics.height() + 2 * kPillPadY);
    return QSize(int(std::ceil(width)) + 1, int(std::ceil(height)));
}

void LegendItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    bw::ui::IconSet::instance().paint(&painter, QRectF(0, middle - kIconSize / 2.0, kIconSize, kIconSize), m_icon, m_color);
    const QFont labelFont = bw::ui::textFont(bw::ui::TextStyle::bodySmall);
    const QFontMetricsF labelMetrics(labelFont);
    double x = kIconSize + kSpacing;
    painter.setFont(labelFont);
    painter.setPen(bw::ui::scheme().onSurface);
    const double labelWidth = labelMetrics.horizontalAdvance(m_label);
    painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_label);
    x += labelWidth + kCountSpacing;
    const QFont font = countFont();
    const QFontMetricsF metrics(font);
    const QString count = QString::number(m_count);
    // The pill is centred on the row's middle and padded by 6 at each side and 2 above and below
    // the digits.
    const QRectF pill(x, middle - (metrics.height() + 2 * kPillPadY) / 2, metrics.horizontalAdvance(count) + 2 * kPillPadX,
                      metrics.height() + 2 * kPillPadY);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bw::ui::withOpacity(m_color, 0.2));
    painter.drawRoundedRect(pill, 8, 8);
    painter.setFont(font);
    painter.setPen(bw::ui::scheme().onSurface);
    painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, count);
}

MapLegend::MapLegend(int teamCount, int foundPersonCount, int fireCount, int stagingAreaCount, int objectCount,
                     QWidget *parent)
    : bw::ui::Card(parent)
{
    setObjectName(QStringLiteral("mapLegend"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    auto *title = bw::ui::makeLabel(QStringLiteral("Legend"), bw::ui::TextStyle::titleSmall, this);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    // The spacer comes on top of the layout's own 4, so the title stands 4 + 4 = 8 above the first
    // row.
    layout->addSpacing(8 - layout->spacing());
    struct Row {
        const char *icon;
        QColor color;
        const char *label;
    };
    const Row rows[] = {
        {"person", bw::ui::scheme().primary, "Team"},
        {"person_pin_circle", MapMarkerService::sarMarkerColor(SarMarkerType::foundPerson), "Found"},
        {"local_fire_department", MapMarkerService::sarMarkerColor(SarMarkerType::fire), "Fire"},
        {"home_work", MapMarkerService::sarMarkerColor(SarMarkerType::stagingArea), "Staging"},
        {"inventory_2", MapMarkerService::sarMarkerColor(SarMarkerType::object), "Object"},
    };
    for (const Row &row : rows) {
        auto *item = new LegendItem(QString::fromLatin1(row.icon), row.color, QString::fromLatin1(row.label), 0, this);
        layout->addWidget(item);
        m_items.append(item);
    }
    setCounts(teamCount, foundPersonCount, fireCount, stagingAreaCount, objectCount);
}

void MapLegend::setCounts(int teamCount, int foundPersonCount, int fireCount, int stagingAreaCount, int objectCount)
{
    const int counts[] = {teamCount, foundPersonCount, fireCount, stagingAreaCount, objectCount};
    // The items number five once the constructor's loop has run, which matches the array; another
    // row needs another count here.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setCount(counts[i]);
    // Wider or narrower counts change the card's size hint, so the card is resized to fit.
    adjustSize();
}
