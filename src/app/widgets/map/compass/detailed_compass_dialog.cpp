/*
 * Holds the state of the detailed compass (heading, position, filters, selection and zoom) and
 * shows it through a header, a detail card and two target lists. Heading and position arrive from
 * two streams, the rest from taps, filter buttons and pinches. Handlers that change something
 * visible store it and call rebuild(), which hands the whole state to the child widgets, so these
 * never update each other. A contact and a marker are not selected at the same time: choosing one
 * drops the other.
 */
#include "widgets/map/compass/detailed_compass_dialog.h"

#include "core/logging.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/scroll_body.h"
#include "ui/typography.h"
#include "widgets/map/compass/compass_header.h"
#include "widgets/map/compass/compass_sheet.h"
#include "widgets/map/compass/compass_target_lists.h"
#include "widgets/map/compass/selected_item_detail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// Applied both to the position handed in and to each fix of the stream, so _position is either
// empty or has usable coordinates.
bool usablePosition(const bw::Position &position)
{
    return CompassGeometry::isUsable({position.latitude, position.longitude});
}

} // namespace

HeadingAccuracyWarning::HeadingAccuracyWarning(QWidget *parent) : Surface(parent)
{
    setObjectName(QStringLiteral("headingAccuracyWarning"));
    setCornerRadius(8);
    // The fill is a function that reads m_severity when it is called, so setInfo() only has to
    // store the new severity and repaint.
    setFill([this] { return look(m_severity).background; });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_icon = new IconView(QString(), 20, QColor(), this);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = makeLabel(QString(), TextStyle::bodyMedium, this, false, true);
    QFont font = m_text->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    row->addWidget(m_text, 1);
    setVisible(false);
}

// The low severity leaves the switch and shares the final return, which also gives a value outside
// the enum a valid look.
HeadingAccuracyWarning::Look HeadingAccuracyWarning::look(HeadingAccuracySeverity severity)
{
    switch (severity) {
    case HeadingAccuracySeverity::high:
        return {QColor(0xFFCDD2), QColor(0xD32F2F), QStringLiteral("error_outline")};
    case HeadingAccuracySeverity::medium:
        return {QColor(0xFFE0B2), QColor(0xF57C00), QStringLiteral("warning_amber")};
    case HeadingAccuracySeverity::low:
        break;
    }
    return {QColor(0xBBDEFB), QColor(0x1976D2), QStringLiteral("info_outline")};
}

void HeadingAccuracyWarning::setInfo(const HeadingAccuracyInfo &info)
{
    m_severity = info.severity;
    setVisible(info.message.has_value());
    setPlainText(m_text, info.message.value_or(QString()));
    const Look colours = look(info.severity);
    m_text->setTextColor(colours.foreground);
    m_icon->setColor(colours.foreground);
    m_icon->setIconName(colours.icon);
    update();
}

// isHidden() tells whether the warning itself was hidden, not whether it is on screen, so the text
// is reported even while the dialog has not been shown yet.
QString HeadingAccuracyWarning::message() const { return isHidden() ? QString() : m_text->text(); }

void HeadingAccuracyWarning::paintEvent(QPaintEvent *event)
{
    Surface::paintEvent(event);
    // The outline is reserved for the high severity; the other two show the filled surface alone.
    if (m_severity != HeadingAccuracySeverity::high)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(look(m_severity).foreground, 0.3), 1));
    // Half a pixel inwards on each side keeps the one pixel wide line inside the widget instead of
    // having its outer half cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

DetailedCompassDialog::DetailedCompassDialog(std::optional<bw::Position> currentPosition,
                                             std::optional<double> currentHeading, QList<Contact> contacts,
                                             QList<SarMarker> sarMarkers, std::optional<Contact> initialContact,
                                             QWidget *parent)
    : QWidget(parent), m_contacts(std::move(contacts)), m_sarMarkers(std::move(sarMarkers)), _heading(currentHeading),
      _position(std::move(currentPosition)), _selectedContact(std::move(initialContact))
{
    setObjectName(QStringLiteral("detailedCompassDialog"));
    // A NaN or infinite heading is treated as no heading at all, the same rule the stream callback
    // applies.
    if (_heading && !std::isfinite(*_heading))
        _heading.reset();
    if (_position && !usablePosition(*_position))
        _position.reset();
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 16, 16, 16);
    titleBar->setSpacing(8);
    auto *back = new IconButton(QStringLiteral("arrow_back"), QString(), this);
    back->setObjectName(QStringLiteral("compassBack"));
    // The sheet is looked up at the click, because the dialog is built before it is placed in one.
    // Outside a sheet the button does nothing.
    connect(back, &IconButton::clicked, this, [this] {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->closeWith({});
    });
    titleBar->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = makeLabel(l10n.compass(), TextStyle::titleMedium, this, true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    auto *subtitle = makeLabel(l10n.navigationAndContacts(), TextStyle::bodyMedium, this);
    subtitle->setTextColor(greyText());
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titleBar->addLayout(titles, 1);
    // Makes the callback for one filter from a pointer to its flag. The flags are copied at the
    // time of the change, so switching off fire, for example, keeps the current state of the other
    // four.
    const auto setter = [this](bool CompassFilterFlags::*flag) {
        return [this, flag](bool value) {
            CompassFilterFlags flags = m_flags;
            flags.*flag = value;
            setFlags(flags);
        };
    };
    m_filters = new CompassFilters(m_flags,
                                   CompassFilterCallbacks{
                                       .onTeamMembersChanged = setter(&CompassFilterFlags::showTeamMembers),
                                       .onRepeatersChanged = setter(&CompassFilterFlags::showRepeaters),
                                       .onFoundPersonChanged = setter(&CompassFilterFlags::showFoundPerson),
                                       .onFireChanged = setter(&CompassFilterFlags::showFire),
                                       .onStagingAreaChanged = setter(&CompassFilterFlags::showStagingArea),
                                       .onShowAll =
                                           [this] {
                                               setFlags({.showTeamMembers = true,
                                                         .showRepeaters = true,
                                                         .showFoundPerson = true,
                                                         .showFire = true,
                                                         .showStagingArea = true});
                                           },
                                   },
                                   this);
    titleBar->addWidget(m_filters);
    page->addLayout(titleBar);

    // The box carries the margins around the warning. rebuild() hides it along with the warning,
    // or an empty strip would remain under the title bar.
    m_warningBox = new QWidget(this);
    auto *warningRow = new QHBoxLayout(m_warningBox);
    warningRow->setContentsMargins(16, 8, 16, 8);
    m_warning = new HeadingAccuracyWarning(m_warningBox);
    warningRow->addWidget(m_warning);
    page->addWidget(m_warningBox);

    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    QScrollArea *scroll = makeScrollArea(body, this, QStringLiteral("compassScroll"));
    page->addWidget(scroll, 1);
    m_header = new CompassHeader(
        LargeCompassView::PinchCallbacks{
            .onZoomUpdate = [this](double scale) { _handleZoomUpdate(scale); },
            .onScaleStart = [this] { _handleScaleStart(); },
            .onScaleEnd = [this] { _handleScaleEnd(); },
        },
        body);
    column->addWidget(m_header);
    column->addSpacing(12);
    m_detail = new SelectedItemDetail([this] { clearSelection(); }, body);
    column->addWidget(m_detail);
    column->addSpacing(12);
    m_contactList = new CompassContactList([this](const std::optional<Contact> &c) { selectContact(c); }, body);
    column->addWidget(m_contactList);
    m_sarList = new CompassSarList([this](const std::optional<SarMarker> &m) { selectSarMarker(m); }, body);
    column->addWidget(m_sarList);
    column->addStretch(1);

    // The stream callbacks hold a QPointer, which turns null once the dialog is destroyed, so a
    // late reading is dropped instead of touching a dead object. The streams are opened after all
    // child widgets exist, because their callbacks run rebuild(), which uses every one of them.
    QPointer<DetailedCompassDialog> self(this);
    m_headingStream = bw::HeadingSource::instance().headingStream([self](const bw::HeadingReading &reading) {
        // A reading without a finite heading is skipped whole: the last heading and its accuracy
        // stay. A bad accuracy, in contrast, is cleared while its heading is kept.
        if (!self || !reading.heading || !std::isfinite(*reading.heading))
            return;
        self->_heading = reading.heading;
        self->_headingAccuracy = reading.accuracy;
        if (self->_headingAccuracy && !std::isfinite(*self->_headingAccuracy))
            self->_headingAccuracy.reset();
        self->rebuild();
    });
    // Without a compass the heading handed in would stand still as if it were live; the fix's own
    // heading, which follows the position stream, takes its place.
    if (!m_headingStream)
        _heading.reset();
    // When this throws, m_positionStream stays empty and construction carries on, so the dialog
    // still opens.
    try {
        m_positionStream = bw::LocationService::instance().positionStream(
            1,
            [self](const bw::Position &fix) {
                // An unusable fix does not erase the position; the last usable one stays on show.
                if (!self || !usablePosition(fix))
                    return;
                self->_position = fix;
                self->rebuild();
            },
            [](const QString &) {
                // Errors of the stream leave the last values in place.
            });
    } catch (const bw::LocationError &error) {
        // No source, or access refused: the dialog shows no position.
        bw::logDebug(QStringLiteral("⚠️ [Compass] No position stream: ") + error.text());
    }
    // The first fill of the child widgets, needed because neither stream has to deliver anything
    // before the dialog is shown.
    rebuild();
}

DetailedCompassDialog::~DetailedCompassDialog()
{
    // Either stream may be missing, hence the checks.
    if (m_headingStream)
        m_headingStream->cancel();
    if (m_positionStream)
        m_positionStream->cancel();
}

bw::ui::BottomSheet *DetailedCompassDialog::open(QWidget *context, std::optional<bw::Position> currentPosition,
                                                  std::optional<double> currentHeading, QList<Contact> contacts,
                                                  QList<SarMarker> sarMarkers, std::optional<Contact> initialContact)
{
    auto *dialog = new DetailedCompassDialog(std::move(currentPosition), currentHeading, std::move(contacts),
                                             std::move(sarMarkers), std::move(initialContact), context);
    return openCompassSheet(context, dialog, SheetOptions{.showDragHandle = false, .heightFraction = 0.9});
}

std::optional<double> DetailedCompassDialog::shownHeading() const
{
    // The position is passed along because its own heading can stand in for a missing compass
    // heading. Code that displays a heading should use this result, not _heading.
    return CompassGeometry::shownHeading(_heading, _position);
}

HeadingAccuracyInfo DetailedCompassDialog::headingAccuracyInfo() const
{
    return CompassGeometry::headingAccuracyInfo(_heading, _headingAccuracy, _position);
}

// Drops the markers whose type is switched off. Objects and markers of unknown type have no filter
// and are kept whatever the flags say. The continue statements skip to the next marker, not just
// out of the switch.
QList<SarMarker> DetailedCompassDialog::_getFilteredSarMarkers() const
{
    QList<SarMarker> filtered;
    for (const SarMarker &marker : m_sarMarkers) {
        switch (SarMarkerTypeMember(marker.type)) {
        case SarMarkerType::foundPerson:
            if (!m_flags.showFoundPerson)
                continue;
            break;
        case SarMarkerType::fire:
            if (!m_flags.showFire)
                continue;
            break;
        case SarMarkerType::stagingArea:
            if (!m_flags.showStagingArea)
                continue;
            break;
        case SarMarkerType::object:
        case SarMarkerType::unknown:
            break;
        }
        filtered << marker;
    }
    return filtered;
}

// The contacts drawn on the compass itself. A selected contact stands alone, even if its group is
// filtered out, and a selected marker leaves no contacts. Otherwise the flags decide, and rooms
// match neither condition, so a room appears here only when it is selected.
QList<Contact> DetailedCompassDialog::compassContacts() const
{
    if (_selectedContact)
        return {*_selectedContact};
    if (_selectedSarMarker)
        return {};
    QList<Contact> shown;
    for (const Contact &contact : m_contacts) {
        const bool repeater = contact.type == ContactType::repeater;
        const bool room = contact.type == ContactType::room;
        if ((m_flags.showTeamMembers && !repeater && !room) || (m_flags.showRepeaters && repeater))
            shown << contact;
    }
    return shown;
}

// The counterpart for markers: the selected one alone, none while a contact is selected, otherwise
// those that pass the filters.
QList<SarMarker> DetailedCompassDialog::compassSarMarkers() const
{
    if (_selectedSarMarker)
        return {*_selectedSarMarker};
    if (_selectedContact)
        return {};
    return _getFilteredSarMarkers();
}

// Fits the zoom to the distance between the own position and the selected target. Without a
// position, or with a target that has no usable location, the zoom stays as it was.
void DetailedCompassDialog::_autoZoomForSelection()
{
    if (!_position)
        return;
    std::optional<LatLng> target;
    if (_selectedContact)
        target = _selectedContact->displayLocation();
    if (!target && _selectedSarMarker)
        target = _selectedSarMarker->location;
    if (!target || !CompassGeometry::isUsable(*target))
        return;
    _compassScale = CompassGeometry::autoZoomScale(
        CompassGeometry::calculateDistance({_position->latitude, _position->longitude}, *target));
    rebuild();
}

// Both the start and the end of a pinch set the factor back to 1.0, so a new gesture is not
// measured against where the previous one stopped.
void DetailedCompassDialog::_handleScaleStart() { _lastScale = 1.0; }

void DetailedCompassDialog::_handleZoomUpdate(double scale)
{
    // The new zoom depends on the previous factor of the gesture as well as the current one. For
    // factors 1.2 and then 1.5, the first call gets 1.0 and 1.2, the second 1.2 and 1.5;
    // _lastScale must therefore be updated after the call.
    _compassScale = CompassGeometry::pinchScale(_compassScale, _lastScale, scale);
    _lastScale = scale;
    rebuild();
}

void DetailedCompassDialog::_handleScaleEnd() { _lastScale = 1.0; }

// An empty contact removes the contact selection and leaves a selected marker alone. The rebuild
// comes before the zoom because _autoZoomForSelection() can return early, and the selection has to
// show in that case too.
void DetailedCompassDialog::selectContact(const std::optional<Contact> &contact)
{
    _selectedContact = contact;
    if (contact)
        _selectedSarMarker.reset();
    rebuild();
    if (contact)
        _autoZoomForSelection();
}

void DetailedCompassDialog::selectSarMarker(const std::optional<SarMarker> &marker)
{
    // Works as selectContact() does, with the roles of contact and marker swapped.
    _selectedSarMarker = marker;
    if (marker)
        _selectedContact.reset();
    rebuild();
    if (marker)
        _autoZoomForSelection();
}

// The zoom is not reset, so the compass keeps the scale chosen for the target or by pinching.
void DetailedCompassDialog::clearSelection()
{
    _selectedContact.reset();
    _selectedSarMarker.reset();
    rebuild();
}

// The selection is left alone: a selected target stays selected when its group is switched off.
void DetailedCompassDialog::setFlags(CompassFilterFlags flags)
{
    m_flags = flags;
    rebuild();
}

void DetailedCompassDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once. Only the first time zooms to the initial contact, so a
    // later show does not undo the user's own zoom.
    if (m_firstShown)
        return;
    m_firstShown = true;
    if (_selectedContact) {
        // After the first frame, as the sheet has drawn its content once.
        QMetaObject::invokeMethod(this, [this] { _autoZoomForSelection(); }, Qt::QueuedConnection);
    }
}

void DetailedCompassDialog::rebuild()
{
    // Taken once, so that the header and both lists work with the same heading in one pass.
    const std::optional<double> heading = shownHeading();
    m_filters->setFlags(m_flags);
    const HeadingAccuracyInfo accuracy = headingAccuracyInfo();
    m_warning->setInfo(accuracy);
    m_warningBox->setVisible(accuracy.message.has_value());
    m_header->setData(CompassHeaderData{
        .heading = heading,
        .position = _position,
        .hasHeading = heading.has_value(),
        .compassPosition = _position,
        .contacts = compassContacts(),
        .sarMarkers = compassSarMarkers(),
        .scale = _compassScale,
    });
    // The header gets only the selected target, if there is one, but the lists below still get the
    // others, so another target can be picked without clearing the selection first. The contact
    // list receives all contacts with the flags, the marker list an already filtered set.
    m_detail->setTarget(_position, _selectedContact, _selectedSarMarker);
    m_contactList->setData(m_contacts, _position, heading, _selectedContact, m_flags.showTeamMembers,
                           m_flags.showRepeaters);
    m_sarList->setData(_getFilteredSarMarkers(), _position, heading, _selectedSarMarker);
}
