/*
 * Shows what the radio reports about itself and lets the user edit its public and radio settings.
 * buildPage makes three cards, fills the fields once from the device info and from then on renews
 * just the information rows when the connection reports a change, so typed text is not
 * overwritten. A save first copies the field values, packs its radio commands into one coroutine
 * and hands that to runSave, which awaits it and turns the outcome into a single bar. Exceptions
 * carry a failure from the commands to that bar, and a PageGuard tells whether the page is still
 * there to show it.
 */
#include "screens/device_config_screen.h"
#include "core/logging.h"

#include "core/dependency_scope.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "location/location_service.h"
#include "providers/connection_provider.h"
#include "services/ble/radio_protocol.h"
#include "services/validation_service.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace bw::ui;

// The position in this list is the number exchanged with the radio: "7.8 kHz" is 0 and "250 kHz"
// is 8. fillFields goes from number to label and _bandwidthToValue back, so inserting or
// reordering an entry would change what is sent.
const QStringList DeviceConfigScreen::bandwidthOptions = {
    QStringLiteral("7.8 kHz"),  QStringLiteral("10.4 kHz"), QStringLiteral("15.6 kHz"), QStringLiteral("20.8 kHz"),
    QStringLiteral("31.25 kHz"), QStringLiteral("41.7 kHz"), QStringLiteral("62.5 kHz"), QStringLiteral("125 kHz"),
    QStringLiteral("250 kHz"),  QStringLiteral("500 kHz"),
};

namespace {

// Shared by both kinds of row, so that their values start in the same column.
constexpr int kLabelWidth = 140;
constexpr qint64 kCopiedBarMs = 2000;

PlainLabel *rowLabel(const QString &text, QWidget *parent)
{
    // Wrapped: some languages' labels are longer than the column.
    auto *label = makeLabel(text, TextStyle::bodyMedium, parent, false, true);
    label->setTextColor(greyText());
    label->setFixedWidth(kLabelWidth);
    return label;
}

// A label and its value on one row (the information card).
class InfoRow : public QWidget {
public:
    // Both parts are aligned to the top, so the label stays beside the first line when a long
    // value wraps.
    InfoRow(const QString &label, const QString &value, QWidget *parent = nullptr) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(rowLabel(label, this), 0, Qt::AlignTop);
        auto *text = makeLabel(value, TextStyle::bodyMedium, this, false, true);
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        text->setObjectName(QStringLiteral("infoRowValue"));
        row->addWidget(text, 1, Qt::AlignTop);
    }
};

// A row whose value, in a monospace font and cut with an ellipsis, is copied by a tap.
class CopyableInfoRow : public QAbstractButton {
public:
    CopyableInfoRow(const QString &label, const QString &value, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_value(value)
    {
        setObjectName(QStringLiteral("copyableInfoRow"));
        // A button will not shrink below its hint, which here is the whole key: the card would
        // run past the page's edge instead of cutting the key with an ellipsis.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent needs as
        // its result depends on underMouse().
        setAttribute(Qt::WA_Hover);
        // The button has no text of its own, since the label is a child widget, so a screen reader
        // needs the name from here.
        setAccessibleName(label);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(rowLabel(label, this));
        auto *text = new PlainLabel(value, this);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(13);
        text->setFont(mono);
        text->setElided(true);
        text->setObjectName(QStringLiteral("infoRowValue"));
        row->addWidget(text, 1);
        row->addWidget(new IconView(QStringLiteral("content_copy"), 16, greyText(), this));
        followTheme(this);
    }
    const QString &value() const { return m_value; }

protected:
    // Draws the highlight alone, and nothing at rest; the label, value and icon are child widgets
    // and draw themselves on top.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !isDown())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), stateLayer(scheme().onSurface, true, isDown()));
    }

private:
    QString m_value;
};

// Hands back two things: the card, which the caller puts on the page, and through `column` the
// layout that takes the card's content.
Card *makeCard(QWidget *parent, QVBoxLayout *&column)
{
    auto *card = new Card(parent);
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    return card;
}

PlainLabel *cardTitle(const QString &text, QWidget *parent)
{
    return makeLabel(text, TextStyle::titleLarge, parent, true);
}

// A card title with a filled save button beside it.
QHBoxLayout *titleWithSave(const QString &title, const QString &toolTip, QWidget *parent, IconButton *&button)
{
    // Made without a parent; it gets its owner when the caller adds it to a card's column. The
    // button goes back through the reference so that the caller can connect its own save.
    auto *row = new QHBoxLayout;
    row->addWidget(cardTitle(title, parent), 1);
    button = new IconButton(QStringLiteral("save"), toolTip, parent);
    button->setVariant(IconButton::Variant::filled);
    row->addWidget(button);
    return row;
}

TextField *numberField(const QString &label, QWidget *parent)
{
    auto *field = new TextField(parent);
    field->setLabel(label);
    // This is a hint for on-screen keyboards. Letters can still be typed on a real one, so the
    // text has to be parsed and checked when it is saved.
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

QComboBox *labelledChoice(const QString &label, const QStringList &choices, QWidget *parent, QVBoxLayout *column)
{
    auto *title = makeLabel(label, TextStyle::bodySmall, parent);
    title->setTextColor(scheme().onSurfaceVariant);
    column->addWidget(title);
    auto *box = new QComboBox(parent);
    box->addItems(choices);
    column->addWidget(box);
    return box;
}

QString microDegreesText(const std::optional<int> &value)
{
    // The radio's coordinates are whole millionths of a degree, so 46056900 becomes "46.056900".
    // The divisor is a floating-point number because an integer division would drop the decimals.
    return value ? bw::formatFixed(*value / 1'000'000.0, 6) : QStringLiteral("0.0");
}

QString numberList(int from, int to)
{
    // Both ends are included: 5 to 8 gives "5,6,7,8", which buildPage splits again into the
    // entries of a choice.
    QStringList list;
    for (int n = from; n <= to; ++n)
        list << QString::number(n);
    return list.join(QLatin1Char(','));
}

} // namespace

DeviceConfigScreen::DeviceConfigScreen(QWidget *parent) : ScopedPage(parent)
{
    // buildPage looks up the dependency scope, so the page is built here only when a parent has
    // been given.
    if (parent)
        ensureBuilt();
}

DeviceConfigScreen::~DeviceConfigScreen() = default;

// A key that is missing and one that is empty are shown alike, as "N/A"; anything else is written
// out in hexadecimal.
QString DeviceConfigScreen::_getPublicKeyHex(const std::optional<QByteArray> &publicKey)
{
    if (!publicKey || publicKey->isEmpty())
        return QStringLiteral("N/A");
    return bw::toHex(*publicKey);
}

QString DeviceConfigScreen::_getDeviceTypeString(const std::optional<int> &deviceType, const AppLocalizations &l10n)
{
    // A type that was not reported differs from a reported 0, which has its own text. A number
    // outside 0 to 3 is shown as such, so a radio with a newer type still gets a meaningful row.
    if (!deviceType)
        return l10n.unknown();
    switch (*deviceType) {
    case 0:
        return l10n.noneUnknown();
    case 1:
        return l10n.chatNode();
    case 2:
        return l10n.repeater();
    case 3:
        return l10n.roomChannel();
    default:
        return l10n.typeNumber(*deviceType);
    }
}

// Compares the whole text, so the label must be spelled as in bandwidthOptions; any other gives
// -1.
int DeviceConfigScreen::_bandwidthToValue(const QString &label) { return int(bandwidthOptions.indexOf(label)); }

void DeviceConfigScreen::buildPage()
{
    const AppLocalizations &l10n = localizations();
    // With no scope m_connection is not set here. The page copes with a null connection: it shows
    // an empty DeviceInfo, and the commands of a save end in the "not connected" message.
    if (bw::DependencyScope *found = scope())
        m_connection = &found->read<ConnectionProvider>();

    Scaffold *scaffold = makeScaffold(l10n.settings());

    auto *body = new ScrollBody;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // 1. Device information.
    QVBoxLayout *info = nullptr;
    // The widgets are created with `body` as parent, but Qt moves them under the card once they
    // are added to its layout.
    column->addWidget(makeCard(body, info));
    info->addWidget(cardTitle(l10n.deviceInformation(), body));
    // Kept as a member because refreshInformation empties and refills this layout on every change
    // of the connection.
    m_infoRows = new QVBoxLayout;
    m_infoRows->setSpacing(0);
    info->addLayout(m_infoRows);

    // 2. Public info.
    QVBoxLayout *publicInfo = nullptr;
    column->addWidget(makeCard(body, publicInfo));
    IconButton *savePublic = nullptr;
    publicInfo->addLayout(titleWithSave(l10n.publicInfo(), l10n.save(), body, savePublic));
    // The returned task is not kept. A QCoro task starts at once and runs on after its handle is
    // dropped, so the save needs no owner.
    connect(savePublic, &QAbstractButton::clicked, this, [this] { _savePublicInfo(); });
    _nameController = new TextField(body);
    _nameController->setObjectName(QStringLiteral("nameField"));
    _nameController->setLabel(l10n.meshNetworkName());
    _nameController->setHelperText(l10n.nameBroadcastInMesh());
    publicInfo->addWidget(_nameController);
    auto *sharingRow = new QHBoxLayout;
    sharingRow->addWidget(makeLabel(l10n.telemetryAndLocationSharing(), TextStyle::bodyLarge, body, false, true), 1);
    m_locationSwitch = new Switch(body);
    m_locationSwitch->setObjectName(QStringLiteral("locationSwitch"));
    m_locationSwitch->setCheckable(true);
    // Runs for a click and also when code changes the switch, which setLocationEnabled has to
    // allow for.
    connect(m_locationSwitch, &QAbstractButton::toggled, this, [this](bool on) { setLocationEnabled(on); });
    sharingRow->addWidget(m_locationSwitch);
    publicInfo->addLayout(sharingRow);
    // One container for both coordinates and the location button, so that a single call hides or
    // shows them together.
    m_positionRow = new QWidget(body);
    auto *position = new QHBoxLayout(m_positionRow);
    position->setContentsMargins(0, 0, 0, 0);
    _latController = numberField(l10n.lat(), m_positionRow);
    _latController->setObjectName(QStringLiteral("latitudeField"));
    _lonController = numberField(l10n.lon(), m_positionRow);
    _lonController->setObjectName(QStringLiteral("longitudeField"));
    position->addWidget(_latController, 1);
    position->addWidget(_lonController, 1);
    auto *useLocation = new IconButton(QStringLiteral("my_location"), l10n.useCurrentLocation(), m_positionRow);
    useLocation->setIconSizePx(20);
    connect(useLocation, &QAbstractButton::clicked, this, [this] { _useCurrentLocation(); });
    position->addWidget(useLocation);
    publicInfo->addWidget(m_positionRow);

    // 3. Radio settings.
    QVBoxLayout *radio = nullptr;
    column->addWidget(makeCard(body, radio));
    IconButton *saveRadio = nullptr;
    radio->addLayout(titleWithSave(l10n.radioSettings(), l10n.save(), body, saveRadio));
    connect(saveRadio, &QAbstractButton::clicked, this, [this] { _saveRadioSettings(); });
    _freqController = numberField(l10n.frequencyMHz(), body);
    _freqController->setObjectName(QStringLiteral("frequencyField"));
    _freqController->setHelperText(l10n.frequencyExample());
    radio->addWidget(_freqController);
    m_bandwidthBox = labelledChoice(l10n.bandwidth(), bandwidthOptions, body, radio);
    m_bandwidthBox->setObjectName(QStringLiteral("bandwidthChoice"));
    // The entries 7 to 12 here and 5 to 8 below are the same ranges that fillFields accepts; they
    // have to be changed together.
    m_spreadingFactorBox = labelledChoice(l10n.spreadingFactor(), numberList(7, 12).split(QLatin1Char(',')), body, radio);
    m_spreadingFactorBox->setObjectName(QStringLiteral("spreadingFactorChoice"));
    m_codingRateBox = labelledChoice(l10n.codingRate(), numberList(5, 8).split(QLatin1Char(',')), body, radio);
    m_codingRateBox->setObjectName(QStringLiteral("codingRateChoice"));
    _txPowerController = numberField(l10n.txPowerDbm(), body);
    _txPowerController->setObjectName(QStringLiteral("txPowerField"));
    radio->addWidget(_txPowerController);
    column->addStretch(1);
    scaffold->setBody(makeScrollArea(body, scaffold, QStringLiteral("deviceConfigScroll")));

    // Done before the three choices are connected, so their handlers see just the changes made
    // after the first fill.
    fillFields(m_connection ? m_connection->deviceInfo() : DeviceInfo{});
    connect(m_bandwidthBox, &QComboBox::currentTextChanged, this, [this](const QString &label) {
        // A combo box reports an empty text when it has no current entry; the last real choice is
        // then kept.
        if (!label.isEmpty())
            m_selectedBandwidth = label;
    });
    connect(m_spreadingFactorBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (const auto value = bw::parseInt(text))
            m_selectedSpreadingFactor = int(*value);
    });
    connect(m_codingRateBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (const auto value = bw::parseInt(text))
            m_selectedCodingRate = int(*value);
    });
    // Deliberately not fillFields: a notice can arrive while the user is typing, and refilling
    // would discard the edits.
    if (m_connection)
        connect(m_connection, &bw::ChangeNotifier::changed, this, [this] { refreshInformation(); });
    // The notice comes with a change, so the rows need this first fill of their own.
    refreshInformation();
}

void DeviceConfigScreen::fillFields(const DeviceInfo &info)
{
    _nameController->setText(info.selfName.value_or(QString()));
    _latController->setText(microDegreesText(info.advLat));
    _lonController->setText(microDegreesText(info.advLon));
    // The device counts in kHz and the field in MHz: 869618 is shown as "869.618". The texts at
    // the end of this line and the next stand in when the radio has not reported a value.
    _freqController->setText(info.radioFreq ? bw::formatFixed(*info.radioFreq / 1000.0, 3) : QStringLiteral("869.618"));
    _txPowerController->setText(info.txPower ? QString::number(*info.txPower) : QStringLiteral("20"));
    // Guards the list access: a number below 0 or past the last entry would read outside
    // bandwidthOptions. Here and in the next two checks, a missing or unlisted value leaves the
    // earlier choice in place.
    if (info.radioBw && *info.radioBw >= 0 && *info.radioBw < bandwidthOptions.size())
        m_selectedBandwidth = bandwidthOptions[*info.radioBw];
    if (info.radioSf && *info.radioSf >= 7 && *info.radioSf <= 12)
        m_selectedSpreadingFactor = *info.radioSf;
    if (info.radioCr && *info.radioCr >= 5 && *info.radioCr <= 8)
        m_selectedCodingRate = *info.radioCr;
    m_bandwidthBox->setCurrentText(m_selectedBandwidth);
    m_spreadingFactorBox->setCurrentText(QString::number(m_selectedSpreadingFactor));
    m_codingRateBox->setCurrentText(QString::number(m_selectedCodingRate));
    // Zero for both coordinates means that no position is shared, which is also what
    // _savePublicInfo writes with the switch off. One coordinate other than zero is enough, so a
    // place on the equator still counts as shared.
    const bool sharing = (info.advLat && *info.advLat != 0) || (info.advLon && *info.advLon != 0);
    m_locationSwitch->setChecked(sharing);
    // Needed beside the line above: a switch that already has this state emits no toggled signal,
    // and the position row would then stay visible with sharing off.
    setLocationEnabled(sharing);
}

void DeviceConfigScreen::setLocationEnabled(bool enabled)
{
    // Changing the switch calls this method again through toggled. The inner call finds the switch
    // already at `enabled` and changes nothing further, so the recursion ends after one round.
    m_locationEnabled = enabled;
    if (m_locationSwitch->isChecked() != enabled)
        m_locationSwitch->setChecked(enabled);
    m_positionRow->setVisible(enabled);
}

void DeviceConfigScreen::refreshInformation()
{
    const AppLocalizations &l10n = localizations();
    const DeviceInfo info = m_connection ? m_connection->deviceInfo() : DeviceInfo{};
    // A number the radio has not reported is shown with the "unknown" text, not as 0.
    const auto numberOr = [&](const std::optional<int> &value) {
        return value ? QString::number(*value) : l10n.unknown();
    };
    // Label and value in the order shown. A firmware number of 8 reads "v8", and a missing one
    // "v?".
    const std::pair<QString, QString> rows[] = {
        {l10n.bleName(), l10n.unknown()},
        {l10n.meshName(), info.selfName.value_or(l10n.notSet())},
        {l10n.type(), _getDeviceTypeString(info.deviceType, l10n)},
        {l10n.model(), info.manufacturerModel.value_or(l10n.unknown())},
        {l10n.version(), info.semanticVersion.value_or(l10n.unknown())},
        {l10n.buildDate(), info.firmwareBuildDate.value_or(l10n.unknown())},
        {l10n.firmware(), QStringLiteral("v") +
                              (info.firmwareVersion ? QString::number(*info.firmwareVersion) : QStringLiteral("?"))},
        {l10n.maxContacts(), numberOr(info.maxContacts)},
        {l10n.maxChannels(), numberOr(info.maxChannels)},
    };
    // takeAt only removes the item from the layout, so the widget and the item have to be deleted
    // separately; otherwise the old rows would stay on the card under the new ones.
    while (QLayoutItem *item = m_infoRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Made without a parent; addWidget puts them under the card that holds the layout.
    for (const auto &[label, value] : rows)
        m_infoRows->addWidget(new InfoRow(label, value));
    auto *keyRow = new CopyableInfoRow(l10n.publicKey(), _getPublicKeyHex(info.publicKey));
    // Holding the bare pointer is fine because keyRow is also the sender: when the next refresh
    // deletes the row, Qt removes this connection with it.
    connect(keyRow, &QAbstractButton::clicked, this,
            [this, keyRow] { copyValue(localizations().publicKey(), keyRow->value()); });
    m_infoRows->addWidget(keyRow);
    // Renewed with the rows because the limit comes from the device. _saveRadioSettings passes the
    // same reported maximum to the check of the entered power.
    _txPowerController->setHelperText(l10n.maxPowerDbm(info.maxTxPower.value_or(ValidationService::defaultMaxTxPower)));
}

void DeviceConfigScreen::copyValue(const QString &label, const QString &value)
{
    // The whole value is copied, even where the row shows it cut; the bar names the label and
    // leaves the value out.
    QApplication::clipboard()->setText(value);
    showBar(this, localizations().copiedToClipboardShort(label), BarKind::success, kCopiedBarMs);
}

// Asks just whether the provider still exists. It stands before the first command of a save, which
// may therefore be tried even without a link to the radio.
void DeviceConfigScreen::requireHolder(const QPointer<ConnectionProvider> &connection)
{
    if (!connection)
        throw NotConnected{};
}

void DeviceConfigScreen::requireRadio(const QPointer<ConnectionProvider> &connection)
{
    // Stricter than requireHolder: the link must be up as well. It follows each awaited command,
    // so a connection lost during the wait stops the remaining commands and is reported, instead
    // of ending as a success. The provider itself may also have gone meanwhile, hence the null
    // check.
    if (!connection || !connection->bleService().isConnected())
        throw NotConnected{};
}


QCoro::Task<> DeviceConfigScreen::_saveRadioSettings()
{
    // Taken while the page is surely alive; runSave asks it afterwards whether a bar can still be
    // shown.
    PageGuard guard(this);
    QPointer<ConnectionProvider> connection = m_connection;
    const DeviceInfo info = connection ? connection->deviceInfo() : DeviceInfo{};
    const ValidationService &validation = ValidationService::instance();
    // Both texts are checked before any command is built, so a wrong power value leaves the
    // frequency unsent too. The frequency comes first, and one error is shown at a time.
    const auto frequency = validation.parseFrequency(_freqController->text());
    if (!frequency.isSuccess()) {
        showBar(this, *frequency.error, BarKind::error);
        co_return;
    }
    const auto power = validation.parseTxPower(_txPowerController->text(), info.maxTxPower);
    if (!power.isSuccess()) {
        showBar(this, *power.error, BarKind::error);
        co_return;
    }
    // Rounded, not cut: a product such as 869.618 * 1000 can land just below the whole number, and
    // a plain conversion to int would then lose 1 kHz.
    const int frequencyKhz = int(std::lround(*frequency.value * 1000.0));
    const int bandwidth = _bandwidthToValue(m_selectedBandwidth);
    const int spreadingFactor = m_selectedSpreadingFactor;
    const int codingRate = m_selectedCodingRate;
    const int dbm = *power.value;
    // (Task and steps are named: GCC 12 mishandles temporaries inside a co_await expression.)
    std::function<QCoro::Task<>()> steps = [=]() -> QCoro::Task<> {
        // The commands go out one after the other, and the device info is read again at the end.
        // If a later one fails, the earlier ones are not taken back: the new radio parameters stay
        // even when setting the power fails.
        requireHolder(connection);
        co_await connection->setRadioParams(frequencyKhz, bandwidth, spreadingFactor, codingRate);
        requireRadio(connection);
        co_await connection->setTxPower(dbm);
        requireRadio(connection);
        co_await connection->refreshDeviceInfo();
        requireRadio(connection);
    };
    QCoro::Task<> saving = runSave(guard, std::move(steps));
    co_await saving;
}

QCoro::Task<> DeviceConfigScreen::_savePublicInfo()
{
    PageGuard guard(this);
    QPointer<ConnectionProvider> connection = m_connection;
    // The option has no control on this page. It is read here to be handed back as it was in
    // setDeviceOptions; a value that was not reported goes out as 0.
    const int manualAddContacts = connection && connection->deviceInfo().manualAddContacts.value_or(false) ? 1 : 0;
    // The texts of the press: a save goes on after the page has closed, when its fields are gone.
    const QString name = _nameController->text();
    const bool sharing = m_locationEnabled;
    const QString latitudeText = _latController->text();
    const QString longitudeText = _lonController->text();
    // Captures by value, because the commands may still be running when the page and its fields no
    // longer exist.
    std::function<QCoro::Task<>()> steps = [=]() -> QCoro::Task<> {
        requireHolder(connection);
        // An empty name field means that the name is left as it is on the radio; the rest of the
        // save goes on.
        if (!name.isEmpty()) {
            co_await connection->setAdvertName(name);
            requireRadio(connection);
        }
        // These zeros are sent when sharing is off. They overwrite a position set earlier, and
        // fillFields reads them as "not shared" the next time the page opens.
        double latitude = 0;
        double longitude = 0;
        if (sharing) {
            const ValidationService &validation = ValidationService::instance();
            // The coordinates are parsed only with sharing on, so text left in the hidden fields
            // cannot block a save. A bad one throws here, after the name command and before the
            // position is sent, and runSave shows the text of the exception.
            const auto lat = validation.parseLatitude(latitudeText);
            if (!lat.isSuccess())
                throw InvalidInput{*lat.error};
            const auto lon = validation.parseLongitude(longitudeText);
            if (!lon.isSuccess())
                throw InvalidInput{*lon.error};
            latitude = *lat.value;
            longitude = *lon.value;
        }
        co_await connection->setAdvertLatLon(latitude, longitude);
        requireRadio(connection);
        co_await connection->setDeviceOptions(manualAddContacts);
        requireRadio(connection);
        co_await connection->refreshDeviceInfo();
        requireRadio(connection);
    };
    QCoro::Task<> saving = runSave(guard, std::move(steps));
    co_await saving;
}

// `commands` is taken by value for a reason: a running lambda coroutine reads its captures from
// the closure object, so that object has to live until the last command is done. As a parameter it
// is kept in this coroutine's frame.
QCoro::Task<> DeviceConfigScreen::runSave(PageGuard guard, std::function<QCoro::Task<>()> commands)
{
    const AppLocalizations &l10n = localizations();
    // Stays empty on success. The handlers just note the text, so the test whether the page is
    // still shown is made once, below, for every outcome.
    std::optional<QString> error;
    try {
        co_await commands();
    } catch (const NotConnected &) {
        error = l10n.deviceNotConnected();
    } catch (const InvalidInput &invalid) {
        error = invalid.text;
    } catch (const std::exception &failure) {
        error = l10n.failedToSave(bw::errorText(failure));
    }
    // Closing the page does not cancel a save. The commands have run to their end by now, and only
    // the message is dropped.
    if (!guard.shown())
        co_return;
    if (error)
        showBar(this, *error, BarKind::error);
    else
        showBar(this, l10n.save(), BarKind::success);
}

// Goes through three gates in order: location service on, permission granted, position received.
// The first that fails leaves its text in `bar`, which is shown at the end; success shows its own
// bar and returns early. Nothing is sent to the radio here: the position goes out with the next
// _savePublicInfo.
QCoro::Task<> DeviceConfigScreen::_useCurrentLocation()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    bw::LocationService &location = bw::LocationService::instance();
    std::optional<QString> bar;
    try {
        if (!co_await location.isLocationServiceEnabled()) {
            bar = l10n.locationServicesDisabled();
        } else {
            // The user is asked just when the answer so far is a plain "denied". A permanent
            // refusal is not asked again, only explained.
            bw::LocationPermission permission = co_await location.checkPermission();
            if (permission == bw::LocationPermission::denied) {
                permission = co_await location.requestPermission();
                if (permission == bw::LocationPermission::denied)
                    bar = l10n.locationPermissionDenied();
            }
            // Tested after the request as well, since the user's answer to it may itself be the
            // permanent refusal.
            if (permission == bw::LocationPermission::deniedForever)
                bar = l10n.locationPermissionPermanentlyDenied();
            if (!bar) {
                // The one fix has no time limit of its own.
                const bw::Position fix = co_await location.getCurrentPosition(std::numeric_limits<int>::max());
                // With the time limit that large the wait can be long, and the fields below are
                // gone if the page was closed meanwhile.
                if (!guard.shown())
                    co_return;
                // Six decimals, the same form in which fillFields writes the coordinates.
                const QString latitude = bw::formatFixed(fix.latitude, 6);
                const QString longitude = bw::formatFixed(fix.longitude, 6);
                _latController->setText(latitude);
                _lonController->setText(longitude);
                // Turns the switch on and reveals the position row, so the user sees the new
                // values and the next save sends them instead of zeros.
                setLocationEnabled(true);
                showBar(this, l10n.locationBroadcast(latitude, longitude), BarKind::success);
                co_return;
            }
        }
    } catch (const std::exception &error) {
        // A failure in any of the awaited calls ends here, whether it came from the service check,
        // the permission or the fix.
        bar = l10n.failedToGetLocation(bw::errorText(error));
    }
    if (bar && guard.shown())
        showBar(this, *bar);
}
