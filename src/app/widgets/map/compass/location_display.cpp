/*
 * Shows a position as one line of decimal degrees and, on a tap, opens a sheet that lists it in
 * several notations. setLocation() keeps the full coordinates and writes a shortened text from
 * them. A left click runs _showLocationFormats(), which asks formatRows() for label and value
 * pairs and turns each into a row whose value box copies itself when clicked. The sheet is built
 * from the location held at that moment, so a later setLocation() changes the line but not a sheet
 * that is already open.
 */
#include "widgets/map/compass/location_display.h"

#include "core/text_format.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/typography.h"
#include "utils/coordinate_formats.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/map/compass/compass_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// Falls back to the plain surface colour when the scheme gives no valid highest container colour.
QColor highestSurface()
{
    const QColor highest = scheme().surfaceContainerHighest;
    return highest.isValid() ? highest : scheme().surface;
}

// The tappable value box of a format row.
class FormatValueBox : public QAbstractButton {
public:
    // The click handler keeps its own copies of label and value, so the box needs nothing from the
    // display that opened the sheet.
    FormatValueBox(const QString &label, const QString &value, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("formatValue"));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto *text = new PlainLabel(value, this);
        text->setObjectName(QStringLiteral("formatValueText"));
        text->setFont(coordinateFont(TextStyle::bodyMedium, 500));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        row->addWidget(new IconView(QStringLiteral("content_copy"), 18, scheme().primary, this));
        connect(this, &QAbstractButton::clicked, this, [this, label, value] { copyCoordinateValue(this, label, value); });
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // The value wraps, so the height depends on the width: a narrow sheet breaks a long value over
    // more lines and the row has to grow with it.
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    // QAbstractButton draws nothing itself, so the whole background is painted here. The colours
    // are read from the scheme at each paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, highestSurface());
        // The hover or press tint goes over the fill along the same rounded path, beneath the
        // child text and icon.
        if (underMouse() || isDown())
            painter.fillPath(path, stateLayer(scheme().onSurface, underMouse(), isDown()));
    }
};

} // namespace

LocationDisplay::LocationDisplay(const LatLng &location, QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("locationDisplay"));
    // Hands over the function rather than a colour it returned.
    setFill(highestSurface);
    setCornerRadius(8);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    // This stretch and the one at the end of the row share the spare width, which keeps the icons
    // and text centred.
    row->addStretch(1);
    row->addWidget(new IconView(QStringLiteral("location_on"), 18, QColor(), this));
    row->addSpacing(6);
    m_text = new PlainLabel(QString(), this);
    m_text->setFont(coordinateFont(TextStyle::titleMedium, 600));
    row->addWidget(m_text);
    row->addSpacing(6);
    row->addWidget(new IconView(QStringLiteral("open_in_new"), 14, scheme().primary, this));
    row->addStretch(1);
    // Has to come after m_text is created, because setLocation() writes into it.
    setLocation(location);
}

// The text is cut to five decimals, roughly a metre of latitude, while m_location keeps the full
// value for the formats sheet.
void LocationDisplay::setLocation(const LatLng &location)
{
    m_location = location;
    setPlainText(m_text, bw::formatFixed(location.latitude, 5) + QStringLiteral(", ") +
                             bw::formatFixed(location.longitude, 5));
}

QString LocationDisplay::text() const { return m_text->text(); }

// The order here is the order on the sheet. The label also becomes the accessible name of the
// value box and is passed along when the value is copied.
QList<std::pair<QString, QString>> LocationDisplay::formatRows(const LatLng &location)
{
    const double latitude = location.latitude;
    const double longitude = location.longitude;
    return {
        {QStringLiteral("DD (Decimal Degrees)"), CoordinateFormats::decimalDegrees(latitude, longitude)},
        {QStringLiteral("DMS (Degrees Minutes Seconds)"), CoordinateFormats::convertToDMS(latitude, longitude)},
        {QStringLiteral("DDM (Degrees Decimal Minutes)"), CoordinateFormats::convertToDDM(latitude, longitude)},
        {QStringLiteral("MGRS (Military Grid)"), CoordinateFormats::convertToMGRS(latitude, longitude)},
        {QStringLiteral("Plus Code"), CoordinateFormats::convertToPlusCode(latitude, longitude)},
    };
}

QWidget *LocationDisplay::_buildFormatRow(QWidget *parent, const QString &label, const QString &value)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("formatRow"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto *name = makeLabel(label, TextStyle::labelMedium, row);
    // Starts from the label's own font so that just the weight changes and the size of the text
    // style stays.
    QFont font = name->font();
    font.setWeight(QFont::Medium);
    name->setFont(font);
    name->setTextColor(greyText());
    column->addWidget(name);
    column->addSpacing(4);
    column->addWidget(new FormatValueBox(label, value, row));
    return row;
}

BottomSheet *LocationDisplay::_showLocationFormats()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("locationFormats"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    auto *title = makeLabel(QStringLiteral("Location Formats"), TextStyle::titleLarge, content, true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    titleRow->addWidget(title, 1);
    auto *close = new IconButton(QStringLiteral("close"), QString(), content);
    close->setObjectName(QStringLiteral("closeFormats"));
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    column->addSpacing(16);
    column->addWidget(new Divider(content));
    column->addSpacing(8);
    // The values are worked out once, while the sheet is being built.
    for (const auto &[label, value] : formatRows(m_location))
        column->addWidget(_buildFormatRow(content, label, value));
    column->addSpacing(8);
    // The content brings its own title row and close button, so the drag handle is left out.
    // Stacking is asked for because this display can itself stand inside an open sheet, as it does
    // in the compass view.
    const SheetOptions options{
        .showDragHandle = false, .scrollable = true, .maxHeightFraction = 0.9, .stackOnOpenSheet = true};
    BottomSheet *sheet = openCompassSheet(this, content, options);
    // With the sheet as the context object, the connection goes away together with the sheet the
    // lambda points to.
    connect(close, &IconButton::clicked, sheet, [sheet] { sheet->closeWith({}); });
    return sheet;
}

void LocationDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    // Sliding off the box before letting go cancels the tap, and other mouse buttons do not open
    // the sheet.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _showLocationFormats();
    Surface::mouseReleaseEvent(event);
}
