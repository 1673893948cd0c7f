/*
 * Builds a contact's details as a bottom sheet and runs the actions offered there. open creates
 * the content under the overlay host, and the constructor reads the connection and room state
 * before build lays out the blocks, leaving out those without data. The sheet works on its own
 * copy of the contact, so it does not follow later changes. Actions may outlive the sheet:
 * handlers copy what they need before closing it, and coroutines hold guarded pointers that they
 * check after waiting. A failure is reported on the host, or through ToastLogger when the host is
 * gone.
 */
#include "widgets/contacts/contact_details_sheet.h"

#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/map_provider.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/divider.h"
#include "ui/scroll_body.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "utils/coordinate_formats.h"
#include "utils/toast_logger.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/contacts/contact_tile.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

constexpr qint64 kCopiedBarMs = 2000;

PlainLabel *blockTitle(const QString &text, QWidget *parent)
{
    return makeLabel(text, TextStyle::titleMedium, parent, true);
}

// The row of a block title with a text button at its other end.
QWidget *titleWithAction(const QString &title, Button *action, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(blockTitle(title, row), 1);
    layout->addWidget(action);
    return row;
}

// The arguments are taken by value so that they live in the coroutine while it waits. An exception
// from the radio command is not caught here but passes to whoever awaits the task.
QCoro::Task<> removeFromRadio(QPointer<ConnectionProvider> connection, QByteArray publicKey)
{
    // Without a radio the contact goes from the application only.
    if (connection && connection->deviceInfo().connectionState == ConnectionState::connected)
        co_await connection->removeContactFromDevice(publicKey);
}

// A request the sheet starts and does not wait for: a radio that refuses it is still said, with
// the action's name, however late the answer comes.
QCoro::Task<> reportFailure(QPointer<QWidget> host, QString action, QCoro::Task<> request)
{
    try {
        co_await request;
    } catch (const std::exception &error) {
        const QString text = action + QStringLiteral(": ") + bw::errorText(error);
        // Checked only after the wait, because the host may have been destroyed in the meantime;
        // the QPointer is then null.
        if (host)
            reportError(host, text);
        else
            ToastLogger::error(nullptr, text);
    }
}

} // namespace

// The plain counterpart of DetailRowWithCopy: the same label column and margins, but no button.
// The value can be selected with the mouse.
DetailRow::DetailRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value)
{
    setObjectName(QStringLiteral("detailRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(makeDetailLabel(label, this), 0, Qt::AlignTop);
    PlainLabel *text = makeLabel(value, TextStyle::bodyMedium, this, false, true);
    text->setObjectName(QStringLiteral("detailValue"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1, Qt::AlignTop);
}

bw::ui::BottomSheet *ContactDetailsSheet::open(QWidget *context, const Contact &contact,
                                               std::function<void()> onNavigateToMap)
{
    // The host has to be the parent from the start: the constructor already looks up the
    // dependency scope and the text catalogue through its parents.
    auto *content = new ContactDetailsSheet(contact, std::move(onNavigateToMap), Overlay::hostFor(context));
    // The sheet opens at 0.6 of the height; the kit's sheets keep their height (no resizing drag).
    return BottomSheet::open(context, content, SheetOptions{.heightFraction = 0.6});
}

ContactDetailsSheet::ContactDetailsSheet(Contact contact, std::function<void()> onNavigateToMap, QWidget *parent)
    : QWidget(parent), m_contact(std::move(contact)), m_onNavigateToMap(std::move(onNavigateToMap))
{
    setObjectName(QStringLiteral("contactDetailsSheet"));
    // Without a scope there is no connection holder. The sheet is still built, without a room
    // block, and a tap on the path reset does nothing.
    if (bw::DependencyScope *scope = bw::findScope(this))
        m_connection = &scope->read<ConnectionProvider>();
    // Has to be read before build, which decides on the room block and the wording of the login
    // button from it. It is a snapshot, so a login made while the sheet is open does not alter the
    // rows.
    if (m_contact.type == ContactType::room && m_connection)
        m_roomState = m_connection->getRoomLoginState(m_contact.publicKeyPrefix());
    build();
}

// The header stays above the scroll area, so name and close button remain in reach however long
// the list is. The blocks go into the scrolling body in a fixed order: identity, room, location,
// telemetry, actions.
void ContactDetailsSheet::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 8, 8);
    header->setSpacing(12);
    header->addWidget(new ContactAvatar(m_contact, std::nullopt, 40, this));
    PlainLabel *name = makeLabel(m_contact.displayName(), TextStyle::titleLarge, this, true);
    name->setObjectName(QStringLiteral("detailsName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(20);
    name->setFont(nameFont);
    // A long name is cut with an ellipsis; the tooltip holds it in full.
    name->setElided(true);
    name->setToolTip(plainToolTip(m_contact.displayName()));
    header->addWidget(name, 1);
    auto *closeButton = new IconButton(QStringLiteral("close"), LocalizationScope::catalogueOf(this).close(), this);
    closeButton->setObjectName(QStringLiteral("detailsClose"));
    connect(closeButton, &QAbstractButton::clicked, this, &ContactDetailsSheet::close);
    header->addWidget(closeButton);
    column->addLayout(header);
    column->addWidget(new Divider(this));

    auto *body = new ScrollBody;
    // Installing the layout on the body is what lets the add methods find their parent through
    // list->parentWidget(), so it must happen before they are called.
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);
    addIdentityBlock(list);
    if (m_roomState)
        addRoomBlock(list);
    if (const std::optional<LatLng> position = m_contact.displayLocation())
        addLocationBlock(list, *position);
    if (m_contact.telemetry)
        addTelemetryBlock(list, *m_contact.telemetry);
    addActions(list);
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // out.
    list->addStretch(1);
    column->addWidget(makeScrollArea(body, this, QStringLiteral("detailsList")), 1);
}

// The key row is put together by hand because it shows one text and copies another: the short form
// is on screen, the full hex goes to the clipboard. DetailRowWithCopy would use one value for
// both.
void ContactDetailsSheet::addIdentityBlock(QLayout *list)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    QWidget *body = list->parentWidget();
    list->addWidget(new DetailRow(l10n.type(), m_contact.type.label(), body));

    auto *keyRow = new QWidget(body);
    keyRow->setObjectName(QStringLiteral("publicKeyRow"));
    auto *row = new QHBoxLayout(keyRow);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(makeDetailLabel(l10n.publicKey(), keyRow), 0, Qt::AlignTop);
    PlainLabel *value = makeLabel(m_contact.publicKeyShort(), TextStyle::bodyMedium, keyRow);
    value->setFont(coordinateFont(TextStyle::bodyMedium, 400));
    row->addWidget(value, 1, Qt::AlignTop);
    auto *copy = new IconButton(QStringLiteral("content_copy"), l10n.publicKey(), keyRow);
    copy->setObjectName(QStringLiteral("copyPublicKey"));
    copy->setIconSizePx(16);
    copy->setIconColor(scheme().primary);
    row->addWidget(copy, 0, Qt::AlignTop);
    // Captured by value, so the handler does not have to form the hex text again at each tap.
    const QString fullKey = m_contact.publicKeyHex();
    connect(copy, &QAbstractButton::clicked, this, [this, fullKey] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(fullKey);
        // Reads the clipboard back, as the platform can refuse a text without an error. Success is
        // announced only when the full key is really there.
        if (clipboard->text() != fullKey) {
            showBar(this, QStringLiteral("Could not copy the public key to the clipboard"), BarKind::error, kCopiedBarMs);
            return;
        }
        showBar(this, LocalizationScope::catalogueOf(this).publicKeyCopied(), BarKind::neutral, kCopiedBarMs);
    });
    list->addWidget(keyRow);

    list->addWidget(new DetailRow(l10n.lastSeen(), m_contact.timeSinceLastSeen(), body));
}

// Precondition: m_roomState holds a value, which build checks before the call. Admin access,
// permissions and login duration appear only while logged in; the login status and whether a
// password is saved are shown in both cases.
void ContactDetailsSheet::addRoomBlock(QLayout *list)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    QWidget *body = list->parentWidget();
    PlainLabel *title = blockTitle(l10n.roomStatus() + QLatin1Char(':'), body);
    title->setContentsMargins(0, 12, 0, 4);
    title->setObjectName(QStringLiteral("roomStatusTitle"));
    list->addWidget(title);
    const RoomLoginState &state = *m_roomState;
    list->addWidget(new DetailRow(l10n.loginStatus(), state.isLoggedIn ? l10n.loggedIn() : l10n.notLoggedIn(), body));
    if (state.isLoggedIn) {
        list->addWidget(new DetailRow(l10n.adminAccess(), state.isAdmin ? l10n.yes() : l10n.no(), body));
        list->addWidget(new DetailRow(l10n.permissions(), QString::number(state.permissions), body));
        if (const std::optional<QString> duration = state.loginDurationFormatted())
            list->addWidget(new DetailRow(l10n.loggedIn(), *duration, body));
    }
    list->addWidget(new DetailRow(l10n.passwordSaved(), state.hasPassword ? l10n.yes() : l10n.no(), body));
}

// Shows one position in five notations, each row with its own copy button. The position comes from
// displayLocation, which build has already found to be present.
void ContactDetailsSheet::addLocationBlock(QLayout *list, const LatLng &position)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    QWidget *body = list->parentWidget();
    auto *viewOnMap = new Button(l10n.viewOnMap(), Button::Variant::text, body);
    viewOnMap->setObjectName(QStringLiteral("viewOnMap"));
    viewOnMap->setIconName(QStringLiteral("map"));
    // The order matters: the map target is set while the sheet can still find its scope, then the
    // sheet closes, and only then does the callback run, so it does not act beneath an open sheet.
    connect(viewOnMap, &QAbstractButton::clicked, this, [this, position] {
        if (bw::DependencyScope *scope = bw::findScope(this))
            scope->read<MapProvider>().navigateToLocation(position);
        // A local copy, because the member may no longer exist once close() has run.
        const std::function<void()> onNavigateToMap = m_onNavigateToMap;
        close();
        if (onNavigateToMap)
            onNavigateToMap();
    });
    list->addWidget(titleWithAction(l10n.locationColon(), viewOnMap, body));
    const double lat = position.latitude;
    const double lon = position.longitude;
    list->addWidget(new DetailRowWithCopy(QStringLiteral("DD"), CoordinateFormats::decimalDegrees(lat, lon), body));
    list->addWidget(new DetailRowWithCopy(QStringLiteral("DMS"), CoordinateFormats::convertToDMS(lat, lon), body));
    list->addWidget(new DetailRowWithCopy(QStringLiteral("DDM"), CoordinateFormats::convertToDDM(lat, lon), body));
    list->addWidget(new DetailRowWithCopy(QStringLiteral("MGRS"), CoordinateFormats::convertToMGRS(lat, lon), body));
    list->addWidget(new DetailRowWithCopy(QStringLiteral("Plus Code"), CoordinateFormats::convertToPlusCode(lat, lon), body));
}

// Collects label and value pairs for the readings that are present, without creating widgets. With
// a voltage, the percentage joins the same row: 3987 mV and 87.5 give "3.987V (87.5%)". With the
// percentage alone there is a battery row reading "87.5%". The time of the last update is added in
// every case, so the list is never empty.
QList<std::pair<QString, QString>> ContactDetailsSheet::telemetryRows(const ContactTelemetry &telemetry,
                                                                      const AppLocalizations &l10n)
{
    QList<std::pair<QString, QString>> rows;
    // The test is for presence, not for size: a reading of zero still gets its row.
    if (telemetry.batteryMilliVolts) {
        QString text = bw::formatFixed(*telemetry.batteryMilliVolts / 1000.0, 3) + QLatin1Char('V');
        if (telemetry.batteryPercentage)
            text += QStringLiteral(" (") + bw::formatFixed(*telemetry.batteryPercentage, 1) + QStringLiteral("%)");
        rows.append({l10n.voltage(), text});
    } else if (telemetry.batteryPercentage) {
        rows.append({l10n.battery(), bw::formatFixed(*telemetry.batteryPercentage, 1) + QLatin1Char('%')});
    }
    if (telemetry.temperature)
        rows.append({l10n.temperature(), bw::formatFixed(*telemetry.temperature, 1) + QStringLiteral("°C")});
    if (telemetry.humidity)
        rows.append({l10n.humidity(), bw::formatFixed(*telemetry.humidity, 1) + QLatin1Char('%')});
    if (telemetry.pressure)
        rows.append({l10n.pressure(), bw::formatFixed(*telemetry.pressure, 1) + QStringLiteral(" hPa")});
    if (telemetry.gpsLocation)
        rows.append({l10n.gpsTelemetry(), CoordinateFormats::decimalDegrees(telemetry.gpsLocation->latitude,
                                                                           telemetry.gpsLocation->longitude)});
    rows.append({l10n.updated(), ContactTile::_formatTimestamp(telemetry.timestamp) + QStringLiteral(" (") +
                                     ContactTile::_formatTimeAgo(telemetry.timestamp) + QLatin1Char(')')});
    return rows;
}

// The rows show the telemetry the sheet was opened with. A refresh starts a request but does not
// change them.
void ContactDetailsSheet::addTelemetryBlock(QLayout *list, const ContactTelemetry &telemetry)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    QWidget *body = list->parentWidget();
    auto *refresh = new Button(l10n.refreshTelemetry(), Button::Variant::text, body);
    refresh->setObjectName(QStringLiteral("refreshTelemetry"));
    refresh->setIconName(QStringLiteral("refresh"));
    const QByteArray publicKey = m_contact.publicKey;
    // The key and the action's name are copied into the handler, as the references of this method
    // are gone by the time of a tap.
    connect(refresh, &QAbstractButton::clicked, this, [this, publicKey, action = l10n.telemetry()] {
        // Read at the tap; the answer arrives as telemetry for the holders, not for this sheet.
        if (bw::DependencyScope *scope = bw::findScope(this)) {
            // The request already runs when it is created. Moving it into reportFailure gives it
            // an owner that does not depend on the sheet, and an error is shown on the overlay
            // host.
            QCoro::Task<> request = scope->read<ConnectionProvider>().requestTelemetry(publicKey);
            reportFailure(Overlay::hostFor(this), action, std::move(request));
        }
    });
    list->addWidget(titleWithAction(l10n.telemetry() + QLatin1Char(':'), refresh, body));
    for (const auto &[label, value] : telemetryRows(telemetry, l10n))
        list->addWidget(new DetailRow(label, value, body));
}

// Chooses the buttons by contact type. A chat contact gets the direct message and the path reset,
// a room gets the login, and deletion is offered for any type. Login and deletion are withheld
// when isPublicChannel() is true; the two chat buttons do not depend on it.
void ContactDetailsSheet::addActions(QLayout *list)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    QWidget *body = list->parentWidget();
    const QColor kindColor = ContactTile::_getTypeColor(m_contact.type);
    auto *actions = new QWidget(body);
    actions->setObjectName(QStringLiteral("detailsActions"));
    auto *column = new QVBoxLayout(actions);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    // Captures by reference, which is fine because it is used only within this method. Buttons
    // appear in the order of the calls.
    const auto addButton = [&](const QString &name, const QString &text, const char *iconName, Button::Variant variant,
                               const QColor &color) {
        auto *button = new Button(text, variant, actions);
        button->setObjectName(name);
        button->setIconName(QString::fromLatin1(iconName));
        button->setColor(color);
        column->addWidget(button);
        return button;
    };
    const bool allZeroKey = m_contact.isPublicChannel();
    if (m_contact.type == ContactType::chat) {
        Button *message = addButton(QStringLiteral("sendDirectMessage"), l10n.sendDirectMessage(), "message",
                                    Button::Variant::filled, kindColor);
        connect(message, &QAbstractButton::clicked, this, [this] {
            // Host and contact are taken before close(), since the dialog opens afterwards and
            // must not depend on the sheet or its members.
            QWidget *host = Overlay::hostFor(this);
            const Contact contact = m_contact;
            close();
            ContactTile::_showDirectMessageDialog(host, contact);
        });
        Button *reset = addButton(QStringLiteral("resetPath"), l10n.resetPath(), "route", Button::Variant::outlined, kindColor);
        // Unlike the message and login buttons, this one leaves the sheet open and reports only a
        // failure.
        connect(reset, &QAbstractButton::clicked, this, [this, action = l10n.resetPath()] {
            if (m_connection) {
                QCoro::Task<> request = m_connection->resetContactPath(m_contact.publicKey);
                reportFailure(Overlay::hostFor(this), action, std::move(request));
            }
        });
    }
    if (m_contact.type == ContactType::room && !allZeroKey) {
        // Affects only the wording; both variants open the same login dialog.
        const bool loggedIn = m_roomState && m_roomState->isLoggedIn;
        Button *login = addButton(QStringLiteral("loginToRoom"), loggedIn ? l10n.reLoginToRoom() : l10n.loginToRoom(),
                                  "login", Button::Variant::filled, kindColor);
        connect(login, &QAbstractButton::clicked, this, [this] {
            QWidget *host = Overlay::hostFor(this);
            const Contact contact = m_contact;
            close();
            ContactTile::_showRoomLoginDialog(host, contact);
        });
    }
    if (!allZeroKey) {
        Button *remove = addButton(QStringLiteral("deleteContact"), l10n.deleteContact(), "delete",
                                   Button::Variant::outlined, material::red());
        // The returned task is dropped on purpose: the coroutine keeps running by itself until the
        // dialog is answered and the deletion is done.
        connect(remove, &QAbstractButton::clicked, this, [this] { _showDeleteConfirmation(); });
    }
    // A room for which isPublicChannel() is true gets no button at all. The empty container is
    // then deleted, as it already belongs to the body and would otherwise remain there outside the
    // layout.
    if (column->count() > 0)
        list->addWidget(actions);
    else
        delete actions;
}

// Does nothing when the widget is not inside a bottom sheet, so it can be called without a check.
void ContactDetailsSheet::close()
{
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith();
}

// Asks first, then closes the sheet and deletes, in that order, so that the sheet does not stay
// open on a contact being removed. The deletion itself is left to _deleteContact.
QCoro::Task<void> ContactDetailsSheet::_showDeleteConfirmation()
{
    // Tells after the wait whether the sheet still exists; `this` must not be used from then on
    // without that check.
    QPointer<ContactDetailsSheet> self(this);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // Everything the deletion needs is taken now: after the dialog the sheet is gone.
    QPointer<QWidget> host = Overlay::hostFor(this);
    QPointer<ContactsProvider> contacts;
    if (bw::DependencyScope *scope = bw::findScope(this))
        contacts = &scope->read<ContactsProvider>();
    QPointer<ConnectionProvider> connection = m_connection;
    // A full copy, because m_contact goes away with the sheet while the deletion still needs the
    // key.
    const Contact contact = m_contact;
    ConfirmSpec spec{.title = l10n.deleteContact(),
                     .text = l10n.deleteContactConfirmation(contact.displayName()),
                     .confirmText = l10n.delete_(),
                     .cancelText = l10n.cancel(),
                     .destructive = true};
    QCoro::Task<std::optional<bool>> asking = confirm(this, std::move(spec));
    const std::optional<bool> answer = co_await asking;
    // Covers both a refusal and a dialog closed without an answer, where the optional is empty.
    // Only an explicit yes goes on.
    if (answer != true)
        co_return;
    if (self)
        self->close();
    // Runs even if the sheet is gone, which works because _deleteContact gets everything as
    // arguments and touches no member.
    co_await _deleteContact(host, connection, contacts, contact);
}

// Removes the contact through the contacts holder and reports only a failure; success is silent.
// The parameters are values and guarded pointers, as each of the objects may vanish while the
// coroutine waits.
QCoro::Task<void> ContactDetailsSheet::_deleteContact(QPointer<QWidget> host, QPointer<ConnectionProvider> connection,
                                                      QPointer<ContactsProvider> contacts, Contact contact)
{
    // If the holder has gone while the dialog was open, the method ends without removing or
    // reporting anything.
    if (!contacts)
        co_return;
    // Carries the error text out of the handler, since the exception object does not outlive it.
    // An empty optional means success.
    std::optional<QString> failure;
    try {
        // The radio part is handed over as a callback that captures its own guarded connection
        // pointer, so the contacts holder needs no knowledge of the connection. removeFromRadio
        // checks that pointer when it is called.
        ContactsProvider::RemoveFromDevice onRemoveFromDevice = [connection](QByteArray publicKey) {
            return removeFromRadio(connection, std::move(publicKey));
        };
        QCoro::Task<> removing = contacts->removeContact(contact.publicKeyHex(), std::move(onRemoveFromDevice));
        co_await removing;
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (!failure)
        co_return;
    // Shown however late it comes: the dialog and the sheet have gone by then, the navigator has not.
    const QString text = host ? LocalizationScope::catalogueOf(host).failedToRemoveContact(*failure)
                              : QStringLiteral("Failed to remove contact: ") + *failure;
    if (host)
        reportError(host, text);
    else
        ToastLogger::error(nullptr, text);
}
