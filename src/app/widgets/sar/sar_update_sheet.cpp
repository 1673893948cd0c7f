/*
 * Lets the user put together a marker from a template, a destination, a position and optional
 * notes, and hands it to the caller's callback. Templates, destinations and position arrive
 * independently; each is kept in an optional selection, and refreshSendButton enables sending once
 * the three are present. _send copies the selections, validates them, asks back when the position
 * is inaccurate, awaits the callback and closes the sheet with true if it succeeded. The
 * coroutines can outlive the widget, so they hold a QPointer to it and test that after waiting,
 * before they touch members again.
 */
#include "widgets/sar/sar_update_sheet.h"

#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/contacts_provider.h"
#include "services/sar_template_service.h"
#include "services/validation_service.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/sar/sar_widgets.h"
#include "widgets/sar/template_chip.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace bw::ui;

namespace {

// The platform's current-position call has no "no limit"; this is as near as it gets.
constexpr int kNoTimeLimitMs = std::numeric_limits<int>::max();

// Names of rooms and channels come from the mesh: shown plain and never without end.
constexpr int kMaxDestinationNameLength = 64;

// A combo box whose shown entry (and hint) is cut with an ellipsis instead of widening the sheet.
class DestinationBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Changes the text in the style option and leaves the model alone, so the entries keep their
    // longer names and a wider box shows more of them.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Nothing is selected, so the hint takes the entry's place in the palette's placeholder
        // colour.
        if (currentIndex() < 0) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // The edit field also holds the icon, so its width and a gap of 4 are taken off before the
        // text is cut. A field of 200 with a 16 pixel icon leaves 200 - 20 - 4 = 176 for the text.
        const int iconSpace = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - iconSpace - 4);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

PlainLabel *heading(const QString &text, QWidget *parent)
{
    return makeLabel(text, TextStyle::titleSmall, parent, true);
}

// A state of the location box: its icon, a column for its texts, and room for a button at the end.
struct LocationRow {
    // Both layouts belong to the holder widget; the struct only lends them so that the caller can
    // add to them.
    QHBoxLayout *row;
    QVBoxLayout *texts;
};

LocationRow locationRow(QWidget *holder, const QString &iconName, const QColor &color)
{
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(new IconView(iconName, 24, color, holder), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts take the spare width, which pushes a button added to the row later to its far end.
    row->addLayout(texts, 1);
    return {row, texts};
}

// The fifth decimal is about 1.1 metres of latitude. This is for display alone: _send passes the
// position on unrounded.
QString coordinatesText(const bw::Position &position)
{
    return bw::formatFixed(position.latitude, 5) + QStringLiteral(", ") + bw::formatFixed(position.longitude, 5);
}

} // namespace

SarUpdateSheet::SarUpdateSheet(OnSend onSend, std::optional<bw::Position> initialPosition, bool allowLocationRefresh,
                               QWidget *parent)
    : QWidget(parent), _onSend(std::move(onSend)), _allowLocationRefresh(allowLocationRefresh)
{
    setObjectName(QStringLiteral("sarUpdateSheet"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // The scope is searched from this widget, so the parent must be given at construction. Without
    // a scope there are no contacts, the destination list stays empty and sending is never
    // enabled.
    if (bw::DependencyScope *scope = bw::findScope(this))
        m_contacts = &scope->read<ContactsProvider>();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    auto *body = new ScrollBody;
    // Has to be set before buildDestinationChooser and buildLocationBox run, as both use it as the
    // parent of what they make.
    m_body = body;
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(16, 8, 16, 16);
    content->setSpacing(8);

    content->addWidget(heading(l10n.markerType(), body));
    m_chipColumn = new QVBoxLayout;
    m_chipColumn->setSpacing(8);
    content->addLayout(m_chipColumn);

    content->addSpacing(8);
    content->addWidget(heading(l10n.sendTo(), body));
    content->addWidget(buildDestinationChooser());
    m_destinationInfoSlot = new QVBoxLayout;
    content->addLayout(m_destinationInfoSlot);

    content->addSpacing(8);
    auto *locationHeading = new QHBoxLayout;
    locationHeading->setSpacing(8);
    locationHeading->addWidget(heading(l10n.location(), body));
    // The badge marks a position that came with the call. The same flag leaves out the refresh
    // button in buildLocationBox.
    if (!_allowLocationRefresh) {
        QWidget *badge = makeSarBadge(l10n.fromMap(), material::blue(), body);
        badge->setObjectName(QStringLiteral("fromMapBadge"));
        locationHeading->addWidget(badge);
    }
    locationHeading->addStretch(1);
    content->addLayout(locationHeading);
    content->addWidget(buildLocationBox());

    content->addSpacing(8);
    content->addWidget(heading(l10n.notesOptional(), body));
    _notesController = new TextField(body, TextField::Mode::multiLine);
    _notesController->setObjectName(QStringLiteral("sarNotes"));
    _notesController->setPlaceholder(l10n.addAdditionalInformation());
    // The notes share the length limit of names because _send checks them with validateName.
    _notesController->setMaxGraphemes(int(ValidationService::maxNameLength));
    _notesController->setMaxVisibleLines(3);
    _notesController->setMinVisibleLines(3);
    content->addWidget(_notesController);
    content->addStretch(1);
    // The scroll area takes the spare height and the send bar is added outside it, so the button
    // stays in view while the body scrolls.
    column->addWidget(makeScrollArea(body, this, QStringLiteral("sarSheetBody")), 1);

    auto *bar = new Surface(this);
    bar->setObjectName(QStringLiteral("sarSendBar"));
    bar->setFill([] { return scheme().surfaceContainerLow; });
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 16, 16);
    m_sendButton = new Button(l10n.sendSarMarker(), Button::Variant::filled, bar);
    m_sendButton->setObjectName(QStringLiteral("sarSend"));
    m_sendButton->setIconName(QStringLiteral("send"));
    m_sendButton->setMinimumHeight(48);
    // A QCoro task starts at once and runs on after its Task object is dropped, so the result can
    // be ignored here.
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] { _send(); });
    barRow->addWidget(m_sendButton);
    column->addWidget(bar);

    // With this widget as the receiver, the connection ends when the sheet is destroyed.
    if (m_contacts)
        connect(m_contacts, &bw::ChangeNotifier::changed, this, &SarUpdateSheet::refreshDestinations);
    // The notifier reports later changes only, so the first list is fetched here. The call ends in
    // refreshSendButton and therefore must come after the button has been made.
    refreshDestinations();

    // Runs up to its first wait before returning. If the template service is already initialised,
    // the chips stand when the next line is reached.
    _initializeTemplates();
    // A position passed in is used as it is, without asking for a permission or a fix. Without one
    // the location is requested, even when allowLocationRefresh is false.
    if (initialPosition)
        _currentPosition = initialPosition;
    else
        _getCurrentLocation();
    // The default destination is chosen once the sheet has been laid out and drawn.
    QMetaObject::invokeMethod(this, [this] { _setDefaultDestination(); }, Qt::QueuedConnection);
    // Needed for the position passed in, as _getCurrentLocation, which otherwise updates the box,
    // has not run in that case.
    refreshLocationBox();
    refreshSendButton();
}

SarUpdateSheet::~SarUpdateSheet() = default;

BottomSheet *SarUpdateSheet::open(QWidget *context, OnSend onSend, std::optional<bw::Position> initialPosition,
                                  bool allowLocationRefresh)
{
    auto *sheet = new SarUpdateSheet(std::move(onSend), std::move(initialPosition), allowLocationRefresh, context);
    return BottomSheet::open(context, sheet, SheetOptions{.showDragHandle = false, .heightFraction = 0.9});
}

// Gives true only after a successful send. Closing without a value yields an invalid QVariant, and
// its toBool() is false.
QCoro::Task<bool> SarUpdateSheet::openAndWait(QWidget *context, OnSend onSend,
                                               std::optional<bw::Position> initialPosition, bool allowLocationRefresh)
{
    BottomSheet *sheet = open(context, std::move(onSend), std::move(initialPosition), allowLocationRefresh);
    const QVariant result = co_await sheet->result();
    co_return result.toBool();
}

QWidget *SarUpdateSheet::buildHeader()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 12, 16, 8);
    row->setSpacing(8);
    auto *back = new IconButton(QStringLiteral("arrow_back"), QString(), header);
    back->setObjectName(QStringLiteral("sarSheetBack"));
    // Closes with an invalid QVariant, which openAndWait turns into false.
    connect(back, &QAbstractButton::clicked, this, [this] { closeSheet({}); });
    row->addWidget(back, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(makeLabel(l10n.sendSarMarker(), TextStyle::titleLarge, header, true));
    auto *subtitle = makeLabel(l10n.quickLocationMarker(), TextStyle::bodyMedium, header);
    subtitle->setTextColor(scheme().onSurfaceVariant);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    return header;
}

QWidget *SarUpdateSheet::buildDestinationChooser()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *chooser = new QWidget(m_body);
    // The order of the pages counts: refreshDestinations selects the combo box as index 0 and the
    // notice as index 1.
    m_destinationStates = new QStackedLayout(chooser);

    m_destinationBox = new DestinationBox(chooser);
    m_destinationBox->setObjectName(QStringLiteral("sarDestination"));
    m_destinationBox->setPlaceholderText(l10n.selectDestination());
    // With this policy the size hint comes from the minimum of 12 characters plus the icon, not
    // from the longest entry, so a long name cannot widen the sheet.
    m_destinationBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_destinationBox->setMinimumContentsLength(12);
    m_destinationBox->view()->setTextElideMode(Qt::ElideRight);
    // This signal is sent for a choice made by the user, not for setCurrentIndex, so updating the
    // box in code does not come back here. The row is used as an index into m_destinations, hence
    // the range check.
    connect(m_destinationBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_destinations.size())
            selectDestination(m_destinations.at(index));
    });
    m_destinationStates->addWidget(m_destinationBox);

    QWidget *none = makeSarNoticeBox(QStringLiteral("error_outline"), material::red(), l10n.noDestinationsAvailable(), chooser);
    none->setObjectName(QStringLiteral("sarNoDestinations"));
    m_destinationStates->addWidget(none);
    return chooser;
}

QWidget *SarUpdateSheet::buildLocationBox()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *box = new Surface(m_body);
    box->setObjectName(QStringLiteral("sarLocationBox"));
    box->setFill([] { return scheme().surfaceContainerHighest; });
    box->setCornerRadius(12);
    m_locationStates = new QStackedLayout(box);

    m_locationLoading = new QWidget(box);
    m_locationLoading->setObjectName(QStringLiteral("sarLocationLoading"));
    auto *loadingRow = new QHBoxLayout(m_locationLoading);
    loadingRow->setContentsMargins(16, 16, 16, 16);
    loadingRow->setSpacing(12);
    auto *spinner = new CircularProgress(m_locationLoading);
    spinner->setDiameter(16);
    spinner->setStrokeWidth(2);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(makeLabel(l10n.gettingLocation(), TextStyle::bodyMedium, m_locationLoading), 1);
    m_locationStates->addWidget(m_locationLoading);

    m_locationErrorBox = new Surface(box);
    m_locationErrorBox->setObjectName(QStringLiteral("sarLocationError"));
    m_locationErrorBox->setFill([] { return withOpacity(material::red(), 0.12); });
    m_locationErrorBox->setCornerRadius(12);
    const LocationRow error = locationRow(m_locationErrorBox, QStringLiteral("error_outline"), material::red());
    auto *errorTitle = makeLabel(l10n.locationError(), TextStyle::bodyMedium, m_locationErrorBox, true);
    // Uses the same red and the same 0.12 as the fill above. If one of them changes, the other has
    // to follow, or the text colour is worked out for the wrong background.
    const QColor errorColor = readableOnTint(material::red(), 0.12);
    errorTitle->setTextColor(errorColor);
    error.texts->addWidget(errorTitle);
    m_locationErrorText = makeLabel(QString(), TextStyle::bodySmall, m_locationErrorBox, false, true);
    m_locationErrorText->setTextColor(errorColor);
    error.texts->addWidget(m_locationErrorText);
    auto *retry = new IconButton(QStringLiteral("refresh"), l10n.retry(), m_locationErrorBox);
    retry->setObjectName(QStringLiteral("sarLocationRetry"));
    retry->setIconColor(material::red());
    // Retry is offered whatever _allowLocationRefresh says, since a failed request would otherwise
    // leave no way to get a position.
    connect(retry, &QAbstractButton::clicked, this, [this] { _getCurrentLocation(); });
    error.row->addWidget(retry, 0, Qt::AlignVCenter);
    m_locationStates->addWidget(m_locationErrorBox);

    m_locationFix = new QWidget(box);
    m_locationFix->setObjectName(QStringLiteral("sarLocationFix"));
    const LocationRow fix = locationRow(m_locationFix, QStringLiteral("location_on"), material::green());
    m_coordinates = makeLabel(QString(), TextStyle::bodyMedium, m_locationFix);
    m_coordinates->setObjectName(QStringLiteral("sarCoordinates"));
    m_coordinates->setFont(coordinateFont(TextStyle::bodyMedium, 500));
    fix.texts->addWidget(m_coordinates);
    m_accuracy = makeLabel(QString(), TextStyle::bodySmall, m_locationFix);
    m_accuracy->setObjectName(QStringLiteral("sarAccuracy"));
    m_accuracy->setTextColor(scheme().onSurfaceVariant);
    fix.texts->addWidget(m_accuracy);
    // When refreshing is not allowed, the button is left out, so a position that was passed in
    // cannot be replaced by a fix from the device.
    if (_allowLocationRefresh) {
        auto *refresh = new IconButton(QStringLiteral("refresh"), l10n.refreshLocation(), m_locationFix);
        refresh->setObjectName(QStringLiteral("sarLocationRefresh"));
        connect(refresh, &QAbstractButton::clicked, this, [this] { _getCurrentLocation(); });
        fix.row->addWidget(refresh, 0, Qt::AlignVCenter);
    }
    m_locationStates->addWidget(m_locationFix);

    // The empty page for the time when there is neither a request, an error nor a position.
    // refreshLocationBox selects it as index 3, so it must remain the fourth page added.
    auto *nothing = new QWidget(box);
    nothing->setFixedHeight(0);
    m_locationStates->addWidget(nothing);
    return box;
}

// A sheet that is closing still exists, so a live QPointer alone does not show that the user can
// see it. Outside a bottom sheet the widget counts as shown.
bool SarUpdateSheet::isStillShown() const
{
    const BottomSheet *sheet = BottomSheet::of(this);
    return !sheet || !sheet->isClosing();
}

// Does nothing when the widget is not inside a bottom sheet.
void SarUpdateSheet::closeSheet(const QVariant &result)
{
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith(result);
}

QCoro::Task<> SarUpdateSheet::_initializeTemplates()
{
    // Turns null if the widget is destroyed during the wait. Until it has been tested, no member
    // may be used.
    QPointer<SarUpdateSheet> self(this);
    SarTemplateService &service = SarTemplateService::instance();
    if (!service.isInitialized())
        co_await service.initialize();
    if (!self || !self->isStillShown())
        co_return;
    // The first template is preselected. An empty list leaves the selection unset, which keeps the
    // send button disabled.
    _templates = service.templates();
    if (!_templates.isEmpty())
        _selectedTemplate = _templates.first();
    // Comes after the preselection because the chips take their initial mark from
    // _selectedTemplate.
    buildTemplateChips();
    refreshSendButton();
}

void SarUpdateSheet::_setDefaultDestination()
{
    if (!m_contacts || !isStillShown())
        return;
    const QList<Contact> destinations = m_contacts->roomsAndChannels();
    if (destinations.isEmpty())
        return;
    // Takes the first room if there is one and otherwise the first entry: a channel followed by
    // rooms A and B gives A. Finding none is no error, as the list has been found not empty above.
    const auto room = std::find_if(destinations.cbegin(), destinations.cend(),
                                   [](const Contact &contact) { return contact.type == ContactType::room; });
    selectDestination(room != destinations.cend() ? *room : destinations.first());
}

// Only moves the marks and keeps the chips, because it is called from a chip's own callback.
// Rebuilding them here would delete that chip while its code is still running.
void SarUpdateSheet::selectTemplate(const SarTemplate &sarTemplate)
{
    _selectedTemplate = sarTemplate;
    for (TemplateChip *chip : m_chips)
        chip->setSelected(chip->sarTemplate().id == sarTemplate.id);
    refreshSendButton();
}

void SarUpdateSheet::selectDestination(const Contact &destination)
{
    // The list stays as it is: this may run inside the chooser's own signal.
    const auto at = std::find_if(m_destinations.cbegin(), m_destinations.cend(),
                                 [&](const Contact &entry) { return entry.publicKey == destination.publicKey; });
    // A destination that is not in the current list is ignored, and the earlier selection stands.
    if (at == m_destinations.cend())
        return;
    // Takes the list's own entry instead of the argument, so the selection matches the row that
    // the box shows.
    _selectedDestination = *at;
    // Keeps the box from announcing a change of index that was made in code.
    const QSignalBlocker blocker(m_destinationBox);
    m_destinationBox->setCurrentIndex(int(at - m_destinations.cbegin()));
    refreshDestinationInfo();
    refreshSendButton();
}

void SarUpdateSheet::buildTemplateChips()
{
    // Deleting a widget also takes it out of its layout. The list must be cleared right after, as
    // its pointers are dangling by then.
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const SarTemplate &sarTemplate : _templates) {
        const bool selected = _selectedTemplate && _selectedTemplate->id == sarTemplate.id;
        // The callback holds its own copy of the template and stays valid when _templates is
        // replaced.
        auto *chip = new TemplateChip(sarTemplate, selected, [this, sarTemplate] { selectTemplate(sarTemplate); },
                                      m_chipColumn->parentWidget());
        m_chipColumn->addWidget(chip);
        m_chips.append(chip);
    }
}

// Rebuilds the list from the contacts and carries the selection over by public key. It runs at
// construction and at every change the contacts report, so a selected destination has to survive
// it.
void SarUpdateSheet::refreshDestinations()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // roomsAndChannels() may put the public channel back and notify, which lands here again.
    m_destinations = m_contacts ? m_contacts->roomsAndChannels() : QList<Contact>();
    // Clearing and refilling the box moves its current index several times; none of these steps
    // should reach a listener.
    const QSignalBlocker blocker(m_destinationBox);
    m_destinationBox->clear();
    // Stays -1 when the selected key is not found, and the box then shows its hint. The rows are
    // added in the order of m_destinations, so a row number is valid in both.
    int selectedIndex = -1;
    for (qsizetype i = 0; i < m_destinations.size(); ++i) {
        const Contact &destination = m_destinations.at(i);
        const bool channel = destination.type == ContactType::channel;
        m_destinationBox->addItem(icon(channel ? QStringLiteral("public") : QStringLiteral("dns")),
                                  destination.getLocalizedDisplayName(l10n).left(kMaxDestinationNameLength));
        if (_selectedDestination && destination.publicKey == _selectedDestination->publicKey) {
            selectedIndex = int(i);
            // Replaces the stored copy with the fresh entry, so that a changed name or other
            // detail is taken over.
            _selectedDestination = destination;
        }
    }
    // A destination that has left the list cannot be sent to any more.
    if (selectedIndex < 0)
        _selectedDestination.reset();
    m_destinationBox->setCurrentIndex(selectedIndex);
    m_destinationStates->setCurrentIndex(m_destinations.isEmpty() ? 1 : 0);
    refreshDestinationInfo();
    refreshSendButton();
}

void SarUpdateSheet::refreshDestinationInfo()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // The notice is built anew because icon, colour, text and object name all depend on the kind
    // of destination. On the first call there is nothing to delete, which is harmless for a null
    // pointer.
    delete m_destinationInfo;
    // Must be cleared before the early return, or the next call would delete the same widget
    // again.
    m_destinationInfo = nullptr;
    if (!_selectedDestination)
        return;
    const bool channel = _selectedDestination->type == ContactType::channel;
    m_destinationInfo = makeSarNoticeBox(channel ? QStringLiteral("warning_amber") : QStringLiteral("check_circle_outline"),
                                         channel ? material::orange() : material::blue(),
                                         channel ? l10n.ephemeralBroadcastInfo() : l10n.persistentRoomInfo(),
                                         m_body);
    m_destinationInfo->setObjectName(channel ? QStringLiteral("sarEphemeralInfo") : QStringLiteral("sarPersistentInfo"));
    m_destinationInfoSlot->addWidget(m_destinationInfo);
}

void SarUpdateSheet::refreshLocationBox()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // The order of the tests sets the priority: a running request hides an old error, and an error
    // hides an earlier position, which may still be held.
    if (_isLoadingLocation) {
        m_locationStates->setCurrentWidget(m_locationLoading);
    } else if (_locationError) {
        m_locationErrorText->setText(*_locationError);
        m_locationStates->setCurrentWidget(m_locationErrorBox);
    } else if (_currentPosition) {
        m_coordinates->setText(coordinatesText(*_currentPosition));
        // Rounds to whole metres, halves away from zero: 12.5 is shown as 13.
        m_accuracy->setText(l10n.accuracyMeters(int(std::lround(_currentPosition->accuracy))));
        m_locationStates->setCurrentWidget(m_locationFix);
    } else {
        m_locationStates->setCurrentIndex(3);
    }
}

// Tests the same four conditions as the guard at the start of _send, so the two have to change
// together. It must be called after every change to one of them, since nothing else updates the
// button.
void SarUpdateSheet::refreshSendButton()
{
    m_sendButton->setEnabled(!m_sending && _currentPosition && _selectedDestination && _selectedTemplate);
    m_sendButton->setBusy(m_sending);
}

QCoro::Task<> SarUpdateSheet::_getCurrentLocation()
{
    QPointer<SarUpdateSheet> self(this);
    // Numbers the request so that only the newest one counts. If a run holds 5 and another press
    // makes the counter 6, the first finds 6 after its wait and drops its result, while the
    // loading state stays until the second is done.
    const int request = ++m_locationRequest;
    _isLoadingLocation = true;
    _locationError.reset();
    refreshLocationBox();

    // Results are gathered in locals, since the widget may be gone after any of the waits below.
    // Members are written only after the test at the end.
    std::optional<QString> error;
    std::optional<bw::Position> fix;
    try {
        bw::LocationService &location = bw::LocationService::instance();
        // Asked first, so that with the service switched off the user is not troubled with a
        // permission question that could not help.
        if (!co_await location.isLocationServiceEnabled()) {
            error = QStringLiteral("Location services are disabled");
        } else {
            bw::LocationPermission permission = co_await location.checkPermission();
            // Asks at most once per run, and only when the permission is denied but can still be
            // requested.
            if (permission == bw::LocationPermission::denied) {
                permission = co_await location.requestPermission();
                if (permission == bw::LocationPermission::denied)
                    error = QStringLiteral("Location permission denied");
            }
            // Tests the updated value: it covers a permission that was blocked from the start as
            // well as one that the request has just turned into denied forever.
            if (permission == bw::LocationPermission::deniedForever)
                error = QStringLiteral("Location permission permanently denied");
            if (!error)
                fix = co_await location.getCurrentPosition(kNoTimeLimitMs);
        }
    } catch (const std::exception &failure) {
        // An exception from one of the calls becomes an error text. If it left the coroutine
        // instead, _isLoadingLocation would stay set and the spinner would never end.
        error = QStringLiteral("Failed to get location: ") + bw::errorText(failure);
    }
    // The pointer must be tested first, because the other two conditions read the widget. A result
    // is dropped when the widget is gone, the sheet is closing or a newer request has started.
    if (!self || !self->isStillShown() || request != m_locationRequest)
        co_return;
    // A failed attempt brings no fix and leaves an earlier position in place.
    if (fix)
        _currentPosition = fix;
    _locationError = error;
    _isLoadingLocation = false;
    refreshLocationBox();
    refreshSendButton();
}

// Everything that can refuse the marker comes before m_sending is set, so those early returns need
// no clean-up and the user can correct the entry and press again.
QCoro::Task<> SarUpdateSheet::_send()
{
    if (m_sending || !_currentPosition || !_selectedDestination || !_selectedTemplate)
        co_return;
    QPointer<SarUpdateSheet> self(this);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const ValidationService &validation = ValidationService::instance();
    // Notes made of spaces alone become empty and count as none, so they skip the check and do not
    // lengthen the name.
    const QString notes = _notesController->text().trimmed();
    if (!notes.isEmpty()) {
        const ValidationResult checked = validation.validateName(notes);
        if (!checked.isValid) {
            showBar(this, checked.errorMessage.value_or(QString()), BarKind::error);
            co_return;
        }
    }
    // What is sent is what was on screen when the button was pressed, whatever a refresh brings
    // while the warning asks.
    const bw::Position position = *_currentPosition;
    const SarTemplate sarTemplate = *_selectedTemplate;
    const Contact destination = *_selectedDestination;
    const ValidationResult coordinates = validation.validateCoordinates(position.latitude, position.longitude);
    if (!coordinates.isValid) {
        showBar(this, coordinates.errorMessage.value_or(QString()), BarKind::error);
        co_return;
    }
    // An accuracy exactly at the limit passes without a question. The value is a radius in metres,
    // so larger means worse.
    if (position.accuracy > maxAccuracyWithoutWarning) {
        const int metres = int(std::lround(position.accuracy));
        // Arguments of a co_await are built beforehand: g++ 12 destroys some temporaries there twice.
        ConfirmSpec spec{.title = l10n.lowLocationAccuracy(),
                         .text = l10n.lowAccuracyWarning(metres),
                         .confirmText = l10n.continue_(),
                         .cancelText = l10n.cancel(),
                         .destructive = false};
        // The answer may also be empty, and that stops the send just as Cancel does, because only
        // true goes on.
        const std::optional<bool> answer = co_await confirm(this, std::move(spec));
        // The question is modal, so nothing else could have started a send meanwhile.
        if (!self || answer != true || !isStillShown())
            co_return;
    }
    // From here until it is reset below, the button is disabled and busy, and the guard at the top
    // turns away a second start.
    m_sending = true;
    refreshSendButton();

    const bool sendToChannel = destination.type == ContactType::channel;
    // A channel is addressed by the flag alone and gets no key; a room is addressed by its public
    // key.
    const std::optional<QByteArray> roomKey = sendToChannel ? std::nullopt : std::optional(destination.publicKey);
    // The template "Fire" with the notes "north ridge" is sent under the name "Fire - north
    // ridge".
    const QString name = notes.isEmpty() ? sarTemplate.name : sarTemplate.name + QStringLiteral(" - ") + notes;
    // The caller's callback is kept by this frame, so it outlives a sheet dismissed while it runs.
    const OnSend onSend = _onSend;
    std::optional<QString> failure;
    try {
        const int colorIndex = sarTemplate.getColorIndex();
        if (onSend) {
            QCoro::Task<> sent = onSend(sarTemplate.emoji, name, position, roomKey, sendToChannel, colorIndex);
            co_await std::move(sent);
        }
    } catch (const std::exception &error) {
        // Keeps the text, since the exception object is gone after this block and the message may
        // be shown only once the widget is known to exist.
        failure = bw::errorText(error);
    }
    // Tests only that the widget exists, not that it is still shown: a closing sheet can still
    // have its state reset and report a failure.
    if (!self)
        co_return;
    m_sending = false;
    refreshSendButton();
    if (failure) {
        bw::logDebug(QStringLiteral("❌ [SarUpdateSheet] Send failed: ") + *failure);
        showBar(this, *failure, BarKind::error);
        // The sheet stays open with its entries, so the same marker can be sent again.
        co_return;
    }
    // The value true becomes the result of openAndWait. A sheet that the user dismissed during the
    // send is already closing and is not closed a second time.
    if (isStillShown())
        closeSheet(true);
}
