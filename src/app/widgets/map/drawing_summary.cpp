/*
 * Holds small building blocks for showing a drawing in sheets and dialogs: wording for its kind
 * and plural, a header row, a colour dot and a summary card. The card lays out preview, texts and
 * an empty trailing row from left to right, and callers can add to the details and trailing rows
 * through its accessors.
 */
#include "widgets/map/drawing_summary.h"

#include "l10n/app_localizations.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/typography.h"
#include "widgets/drawing_minimap_preview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

QString drawingKindName(const AppLocalizations &l10n, const MapDrawing &drawing)
{
    return drawing.line() ? l10n.line() : l10n.rectangle();
}

QString drawingPluralSuffix(int count) { return count > 1 ? QStringLiteral("s") : QString(); }

QHBoxLayout *drawingSheetHeader(const QString &iconName, const QString &title, QWidget *parent)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 8);
    header->setSpacing(12);
    header->addWidget(new bw::ui::IconView(iconName, 24, bw::ui::scheme().primary, parent));
    header->addWidget(bw::ui::makeLabel(title, bw::ui::TextStyle::titleMedium, parent, true), 1);
    return header;
}

// fromRgb() ignores the alpha part of `color`, so the dot is opaque whatever the drawing's value
// holds.
ColorDot::ColorDot(QRgb color, int diameter, QWidget *parent)
    : QWidget(parent), m_color(QColor::fromRgb(color)), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
}

void ColorDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 97), 1));
    painter.setBrush(m_color);
    // The half pixel keeps the 1 px outline inside the widget, as a pen is centred on its path: a
    // 12 px dot is drawn from 0.5 to 11.5 and its outline covers 0 to 12.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

DrawingSummaryCard::DrawingSummaryCard(const MapDrawing &drawing, const AppLocalizations &l10n, QWidget *parent)
    : QFrame(parent), m_drawing(drawing)
{
    setObjectName(QStringLiteral("drawingSummaryCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(new DrawingMinimapPreview(drawing, this));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(bw::ui::makeLabel(drawingKindName(l10n, drawing), bw::ui::TextStyle::bodyLarge, this, true));
    m_details = new QHBoxLayout;
    m_details->setSpacing(6);
    m_details->addWidget(new ColorDot(drawing.color, 12, this));
    m_details->addWidget(bw::ui::makeLabel(DrawingColors::colorToName(drawing.color), bw::ui::TextStyle::bodySmall, this));
    // This stretch keeps dot and name at the left. A widget appended to the row later lands after
    // it, at the right end; to sit beside the name it has to be inserted before the stretch.
    m_details->addStretch();
    texts->addLayout(m_details);
    texts->addStretch();
    row->addLayout(texts, 1);

    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(0);
    row->addLayout(m_trailing);
}

void DrawingSummaryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
