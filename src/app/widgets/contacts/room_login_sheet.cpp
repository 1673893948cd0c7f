/*
 * Asks for a room's password, stores it protected and logs in to the room over the radio link.
 * _loginToRoom keeps a fixed order: query the radio's clock, make sure the room is among the
 * contacts, save the password, install the result handlers, send the login. The result arrives
 * later through two callbacks of the connection holder. PendingLogin borrows these for the time of
 * the login and gives them back on a result, a timeout, a failed send or the end of the sheet.
 * Results for other rooms are passed on to the callbacks it displaced.
 */
#include "widgets/contacts/room_login_sheet.h"

#include "core/clock.h"
#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "secrets/keychain.h"
#include "secrets/protected_preferences.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/contacts/contact_tile.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// Part of the storage key. A changed prefix would leave the passwords saved so far unfound.
const QString kPasswordKeyPrefix = QStringLiteral("room_password_");

// Hex bytes joined by colons, used in the log lines below.
QString prefixText(const QByteArray &prefix) { return bw::toHex(prefix, u":"); }

} // namespace

// One login waiting for its result. The connection holder keeps the two handlers below in place of
// its login callbacks; they hold this state, so a handler left behind in someone else's kept
// callbacks after the login ended only passes results on.
struct RoomLoginSheet::PendingLogin {
    using Success = std::function<void(const QByteArray &, int, bool, qint64)>;
    using Fail = std::function<void(const QByteArray &)>;

    // Identifies the room in the results, which carry a key prefix and no contact.
    QByteArray roomPrefix;
    // The holder and the sheet can both be destroyed while the login waits, so both are weak
    // pointers that are tested before use.
    QPointer<ConnectionProvider> connection;
    QPointer<RoomLoginSheet> sheet;
    // The callbacks found at installation. They serve twice: as the target for results that are
    // not ours, and as what restore() puts back.
    Success keptSuccess;
    Fail keptFail;
    // Goes from false to true once and is not reset; a new attempt gets a new PendingLogin. From
    // then on a handler that is still installed just passes results on.
    bool finished = false;
    bw::OneShotTimer timeout;

    // A named type instead of a lambda, because ours() has to recognise it inside a std::function
    // through target(). The shared pointer keeps the login's state alive for as long as some
    // callback still holds the handler, even when the sheet is gone.
    struct SuccessHandler {
        std::shared_ptr<PendingLogin> pending;
        void operator()(const QByteArray &prefix, int permissions, bool isAdmin, qint64 tag) const
        {
            pending->onSuccess(prefix, permissions, isAdmin, tag);
        }
    };
    struct FailHandler {
        std::shared_ptr<PendingLogin> pending;
        void operator()(const QByteArray &prefix) const { pending->onFail(prefix); }
    };

    static void install(const std::shared_ptr<PendingLogin> &pending)
    {
        // Dereferenced without a test: the caller has to set the connection, the room prefix and
        // the sheet before installing.
        ConnectionProvider &connection = *pending->connection;
        // Kept before the assignment below, which would otherwise overwrite the callbacks it has
        // to preserve.
        pending->keptSuccess = connection.onLoginSuccess;
        pending->keptFail = connection.onLoginFail;
        connection.onLoginSuccess = SuccessHandler{pending};
        connection.onLoginFail = FailHandler{pending};
        // The timer is a member of the login. A shared pointer in its callback would make the
        // login own itself and keep it from being released.
        std::weak_ptr<PendingLogin> weak = pending;
        pending->timeout.start(loginResultTimeoutMs, [weak] {
            if (auto login = weak.lock(); login && !login->finished) {
                bw::logDebug(QStringLiteral("⚠️ [RoomLogin] No login result within ") +
                             QString::number(loginResultTimeoutMs / 1000) + QStringLiteral(" s - handlers restored"));
                // Just ends the wait. The sheet is not told and no bar is shown; a result that
                // comes after this goes to the restored callbacks.
                login->restore();
            }
        });
    }

    bool ours(const ConnectionProvider &connection) const
    {
        // target() gives null when the callback is of another type. The type alone is not enough,
        // since another login's handler has the same one, so the state behind it is compared too.
        // Both callbacks must be ours before either is replaced.
        const auto *success = connection.onLoginSuccess.target<SuccessHandler>();
        const auto *fail = connection.onLoginFail.target<FailHandler>();
        return success && fail && success->pending.get() == this && fail->pending.get() == this;
    }

    // Puts the kept callbacks back, unless another login has put its own on top of ours since (it
    // keeps ours, which then only pass results on).
    void restore()
    {
        // Makes repeated calls harmless. The result, the timeout, the failed send and the sheet's
        // destructor can each get here for the same login.
        if (finished)
            return;
        finished = true;
        timeout.cancel();
        if (connection && ours(*connection)) {
            // Moved out first: assigning drops the handlers that hold this state.
            Success success = std::move(keptSuccess);
            Fail fail = std::move(keptFail);
            // A local copy of the pointer, because the assignments below can release the last
            // reference to this state, and with it the member.
            ConnectionProvider *holder = connection;
            holder->onLoginSuccess = std::move(success);
            holder->onLoginFail = std::move(fail);
        }
    }

    // Compares six bytes at most, so two prefixes of different length match when their first six
    // bytes are the same. left() returns a shorter array whole, so a prefix of four bytes matches
    // only the same four.
    bool forThisRoom(const QByteArray &prefix) const { return prefix.left(6) == roomPrefix.left(6); }

    void onSuccess(const QByteArray &prefix, int permissions, bool isAdmin, qint64 tag)
    {
        // Say login B was installed on top of login A. A result for room A reaches B first, does
        // not match, and goes to the kept callback, which is A's handler. If A has ended by then,
        // it hands the result on in the same way.
        if (finished || !forThisRoom(prefix)) {
            // Called through a copy, so the function stays alive even if the callee changes the
            // callbacks or releases this state. It may also be empty, when nobody had set one.
            if (const Success kept = keptSuccess)
                kept(prefix, permissions, isAdmin, tag);
            return;
        }
        // Copied before restore(), which can release this state. Restoring comes before the sheet
        // is told, so the sheet already finds the holder's own callbacks in place.
        const QPointer<RoomLoginSheet> shown = sheet;
        restore();
        if (shown)
            shown->_onRoomLoginSucceeded(prefix, permissions, isAdmin, tag);
    }

    void onFail(const QByteArray &prefix)
    {
        // The same rule as for a success: a result after the end, or for another room, belongs to
        // the callback below.
        if (finished || !forThisRoom(prefix)) {
            if (const Fail kept = keptFail)
                kept(prefix);
            return;
        }
        // The order of onSuccess, for the same reason: copy the pointer, give the callbacks back,
        // then tell the sheet.
        const QPointer<RoomLoginSheet> shown = sheet;
        restore();
        if (shown)
            shown->_onRoomLoginFailed(prefix);
    }
};

bw::ui::BottomSheet *RoomLoginSheet::open(QWidget *context, const Contact &roomContact)
{
    // The parent is needed from the start, as the constructor looks up the catalogue from the
    // widget itself.
    auto *content = new RoomLoginSheet(roomContact, Overlay::hostFor(context));
    BottomSheet *sheet = BottomSheet::open(context, content, SheetOptions{.heightFraction = 0.75});
    content->m_field->input()->setFocus();
    return sheet;
}

RoomLoginSheet::RoomLoginSheet(Contact roomContact, QWidget *parent) : QWidget(parent), m_room(std::move(roomContact))
{
    setObjectName(QStringLiteral("roomLoginSheet"));
    // Has to come first, because loading the password writes into the field that build() creates.
    // The loading is not waited for, so the sheet can appear before the saved password does.
    build();
    _loadSavedPassword();
}

RoomLoginSheet::~RoomLoginSheet()
{
    // The sheet's handlers end with it: a later result goes to the callbacks that were there before.
    if (m_pending)
        m_pending->restore();
}

// m_pending is kept after the login has ended, so its presence alone does not mean that a result
// is due.
bool RoomLoginSheet::isAwaitingResult() const { return m_pending && !m_pending->finished; }

// Built on the whole public key rather than the name, so a renamed room still finds its password
// and two rooms of the same name do not share one.
QString RoomLoginSheet::passwordKey(const Contact &room) { return kPasswordKeyPrefix + room.publicKeyHex(); }

void RoomLoginSheet::build()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new IconButton(QStringLiteral("arrow_back"), l10n.close(), this);
    back->setObjectName(QStringLiteral("roomLoginBack"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->closeWith();
    });
    header->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(makeLabel(l10n.loginToRoom(), TextStyle::titleLarge, this, true));
    PlainLabel *name = makeLabel(m_room.displayName(), TextStyle::bodyMedium, this);
    name->setObjectName(QStringLiteral("roomLoginName"));
    name->setElided(true);
    name->setToolTip(plainToolTip(m_room.displayName()));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *infoColumn = new QVBoxLayout;
    infoColumn->setContentsMargins(8, 0, 0, 0);
    auto *info = new Surface(this);
    info->setObjectName(QStringLiteral("roomLoginInfo"));
    info->setFill([] { return scheme().primaryContainer; });
    info->setCornerRadius(12);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 12, 12, 12);
    infoRow->setSpacing(12);
    infoRow->addWidget(new IconView(QStringLiteral("info_outline"), 20, scheme().onPrimaryContainer, info), 0, Qt::AlignTop);
    PlainLabel *infoText = makeLabel(l10n.enterPasswordInfo(), TextStyle::bodyMedium, info, false, true);
    infoText->setTextColor(scheme().onPrimaryContainer);
    infoRow->addWidget(infoText, 1);
    infoColumn->addWidget(info);
    infoColumn->addStretch(1);
    column->addLayout(infoColumn, 1);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(8, 0, 0, 0);
    form->setSpacing(12);
    m_field = new TextField(this);
    m_field->setObjectName(QStringLiteral("roomPasswordField"));
    m_field->setLabel(l10n.password());
    m_field->setPlaceholder(l10n.enterRoomPassword());
    m_field->setMaxGraphemes(maxPasswordLength);
    QLineEdit *edit = m_field->lineEdit();
    // The dots of a hidden password, whatever the style's own character.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    m_eye = edit->addAction(icon(QStringLiteral("visibility")), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("togglePasswordVisibility"));
    connect(m_eye, &QAction::triggered, this, [this] { setObscured(!_obscurePassword); });
    // Sets the first echo mode and icon together. It needs both the field and the eye action, so
    // it has to follow their creation.
    setObscured(true);
    // Enter in the field and the button below lead to the same method, which guards itself against
    // a second start.
    connect(m_field, &TextField::submitted, this, [this] { _loginToRoom(); });
    form->addWidget(m_field);
    m_login = new Button(l10n.login(), Button::Variant::filled, this);
    m_login->setObjectName(QStringLiteral("roomLoginButton"));
    m_login->setIconName(QStringLiteral("login"));
    connect(m_login, &QAbstractButton::clicked, this, [this] { _loginToRoom(); });
    form->addWidget(m_login);
    column->addLayout(form);
}

void RoomLoginSheet::setObscured(bool obscured)
{
    _obscurePassword = obscured;
    QLineEdit *edit = m_field->lineEdit();
    edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // An open eye offers to show the hidden text, a crossed-out one to hide it again.
    m_eye->setIcon(icon(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off")));
}

void RoomLoginSheet::setLoading(bool loading)
{
    // The flag is what stops a second login: disabling the button does not stop Enter in the
    // field.
    _isLoading = loading;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    m_login->setBusy(loading);
    m_login->setText(loading ? l10n.loggingInDots() : l10n.login());
    m_login->setEnabled(!loading);
}

QCoro::Task<void> RoomLoginSheet::_loadSavedPassword()
{
    QPointer<RoomLoginSheet> self(this);
    // Worked out before the wait, while the sheet is certain to exist.
    const QString key = passwordKey(m_room);
    std::optional<QString> saved;
    try {
        QCoro::Task<std::optional<QString>> reading = bw::ProtectedPreferences::read(key);
        saved = co_await reading;
    } catch (const std::exception &error) {
        // The field stays empty; the next login saves what is typed then.
        bw::logDebug(QStringLiteral("⚠️ [RoomLogin] Saved password not readable: ") + bw::errorText(error));
    }
    // The read can take a while. If the user has typed something by then, it is kept and the saved
    // password is not put in.
    if (self && saved && m_field->text().isEmpty())
        m_field->setText(*saved);
}

// Takes both arguments by value, so they live in the coroutine's frame and do not depend on the
// caller during the wait. A failed write is not caught here; it reaches the caller through
// co_await, and _loginToRoom turns it into a message.
QCoro::Task<void> RoomLoginSheet::_savePassword(Contact room, QString password)
{
    QCoro::Task<> writing = bw::ProtectedPreferences::write(passwordKey(room), password);
    co_await writing;
}

bool RoomLoginSheet::roomIsKnown() const
{
    bw::DependencyScope *scope = bw::findScope(this);
    // Without a scope the room counts as unknown.
    if (!scope)
        return false;
    const QString keyHex = m_room.publicKeyHex();
    // Held in a local so that begin() and end() belong to the same list. The whole key is
    // compared, not the short prefix shown in the log.
    const QList<Contact> rooms = scope->read<ContactsProvider>().rooms();
    return std::any_of(rooms.begin(), rooms.end(), [&](const Contact &room) { return room.publicKeyHex() == keyHex; });
}

void RoomLoginSheet::logKnownRooms() const
{
    bw::DependencyScope *scope = bw::findScope(this);
    // An empty list stands in when there is no scope, and the log then shows a count of 0.
    const QList<Contact> rooms = scope ? scope->read<ContactsProvider>().rooms() : QList<Contact>();
    bw::logDebug(QStringLiteral("📋 [RoomLogin] Available rooms on device (") + QString::number(rooms.size()) +
                 QStringLiteral("):"));
    for (const Contact &room : rooms)
        bw::logDebug(QStringLiteral("   - ") + room.advName + QStringLiteral(" (") + prefixText(room.publicKeyPrefix()) +
                     QLatin1Char(')'));
}

QCoro::Task<void> RoomLoginSheet::_loginToRoom()
{
    // Stops a second run while one is waiting, whether it came from the button or from Enter.
    if (_isLoading)
        co_return;
    QPointer<RoomLoginSheet> self(this);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // The trimmed text is what gets saved and sent, so blanks around the password are not part of
    // it, and a password of blanks alone is refused.
    const QString password = m_field->text().trimmed();
    if (password.isEmpty()) {
        showBar(this, l10n.pleaseEnterPassword(), BarKind::error);
        co_return;
    }
    bw::DependencyScope *scope = bw::findScope(this);
    if (!scope)
        co_return;
    QPointer<ConnectionProvider> connection = &scope->read<ConnectionProvider>();
    if (connection->deviceInfo().connectionState != ConnectionState::connected) {
        showBar(this, l10n.deviceNotConnected(), BarKind::error);
        co_return;
    }
    // Set after the checks that can return at once and before the first wait, so no second login
    // can slip in between.
    setLoading(true);
    // A copy in the coroutine's frame, as m_room goes away with the sheet.
    const Contact room = m_room;

    bw::logDebug(QStringLiteral("🕐 [RoomLogin] Checking for clock drift between app and radio..."));
    try {
        QCoro::Task<void> clockQuery = connection->getDeviceTime();
        co_await clockQuery;
        co_await bw::delay(clockCheckPauseMs);
    } catch (const std::exception &error) {
        // A failed clock query does not stop the login; it is logged and the next step follows.
        bw::logDebug(QStringLiteral("⚠️ [RoomLogin] Failed to get device time: ") + bw::errorText(error));
    }
    if (!self || !connection)
        co_return;

    bw::logDebug(QStringLiteral("🔍 [RoomLogin] Checking if room \"") + room.advName +
                 QStringLiteral("\" exists in contacts..."));
    bw::logDebug(QStringLiteral("   Target public key prefix: ") + prefixText(room.publicKeyPrefix()));
    const bool known = roomIsKnown();
    bw::logDebug(QStringLiteral("   Local contact list: ") + (known ? QStringLiteral("✅ Found") : QStringLiteral("❌ Not found")));
    if (known) {
        bw::logDebug(QStringLiteral("✅ [RoomLogin] Room contact found in local contacts - proceeding with login"));
    } else {
        bw::logDebug(QStringLiteral("⚠️ [RoomLogin] Room not in local contacts - syncing with device..."));
        // Two separate results, because they lead to different messages. A failed add is caught by
        // the inner handler and does not reach the outer one, so at most one of them is set by a
        // failing radio call.
        std::optional<QString> syncFailure;
        std::optional<QString> addFailure;
        try {
            QCoro::Task<void> sync = connection->getContacts();
            co_await sync;
            co_await bw::delay(contactSyncPauseMs);
            // roomIsKnown() reads members of the sheet, so the sheet has to be tested after the
            // two waits.
            if (!self)
                co_return;
            const bool foundAfterSync = roomIsKnown();
            bw::logDebug(QStringLiteral("   After sync: ") +
                         (foundAfterSync ? QStringLiteral("✅ Found") : QStringLiteral("❌ Still not found")));
            if (!foundAfterSync) {
                bw::logDebug(QStringLiteral("❌ [RoomLogin] Room still not found after sync"));
                bw::logDebug(QStringLiteral("🔧 [RoomLogin] Attempting to add room contact to companion radio..."));
                try {
                    // Sends the case of a vanished link down the same path as a refused add: the
                    // handler below stores the text in addFailure.
                    if (!connection)
                        throw std::runtime_error("The radio link has gone");
                    QCoro::Task<void> adding = connection->addContactToDevice(room);
                    co_await adding;
                    bw::logDebug(QStringLiteral("✅ [RoomLogin] Room contact added via CMD_ADD_UPDATE_CONTACT"));
                    bw::logDebug(QStringLiteral("   Waiting 500ms for radio to save to flash..."));
                    co_await bw::delay(contactAddPauseMs);
                    bw::logDebug(QStringLiteral("✅ [RoomLogin] Room contact should now be available - proceeding with login"));
                } catch (const std::exception &error) {
                    addFailure = bw::errorText(error);
                }
            }
            if (!addFailure)
                bw::logDebug(QStringLiteral("✅ [RoomLogin] Room contact found after sync - proceeding with login"));
        } catch (const std::exception &error) {
            syncFailure = bw::errorText(error);
        }
        if (addFailure) {
            bw::logDebug(QStringLiteral("❌ [RoomLogin] Failed to add room contact: ") + *addFailure);
            if (!self)
                co_return;
            setLoading(false);
            showBar(this, l10n.failedToAddRoom(*addFailure), BarKind::error, failedToAddRoomBarMs);
            // Lists the rooms the app does know, which helps to tell a missing contact from a
            // mismatched key.
            logKnownRooms();
            co_return;
        }
        if (syncFailure) {
            bw::logDebug(QStringLiteral("❌ [RoomLogin] Contact sync failed: ") + *syncFailure);
            if (!self)
                co_return;
            setLoading(false);
            showBar(this, l10n.failedToSyncContacts(*syncFailure), BarKind::error);
            // Without a completed sync it is unknown whether the radio has the room, so the login
            // ends here and the password is not saved.
            co_return;
        }
    }
    if (!self || !connection)
        co_return;

    // Saved before the login is sent, whatever its outcome. A password that cannot be sealed is not
    // stored at all (never in plain text); the login goes on and the user is told.
    std::optional<QString> notSaved;
    try {
        QCoro::Task<void> saving = _savePassword(room, password);
        co_await saving;
    } catch (const bw::KeychainError &error) {
        // Has to come before the general handler, since this type tells why the storing failed. A
        // keychain that is not available gets a text of its own; other kinds show the error's
        // text.
        bw::logDebug(QStringLiteral("⚠️ [RoomLogin] Password not saved: ") + error.text());
        notSaved = error.kind() == bw::KeychainError::Kind::unavailable ? l10n.passwordNotSavedNoKeychain()
                                                                        : l10n.passwordNotSaved(error.text());
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [RoomLogin] Password not saved: ") + bw::errorText(error));
        notSaved = l10n.passwordNotSaved(bw::errorText(error));
    }
    if (!self || !connection)
        co_return;
    if (notSaved)
        ToastLogger::warning(this, *notSaved);

    // Ends an earlier attempt of this sheet first. Otherwise the new login would keep the old
    // one's handlers as the callbacks to give back.
    if (m_pending)
        m_pending->restore();
    m_pending = std::make_shared<PendingLogin>();
    m_pending->roomPrefix = room.publicKeyPrefix();
    m_pending->connection = connection;
    m_pending->sheet = this;
    // Installed before the login is sent, so a quick answer already finds the handlers. The fields
    // set above have to be complete by now.
    PendingLogin::install(m_pending);
    // A reference of its own: if the sheet is destroyed during the wait, m_pending goes with it,
    // but the handler below still calls restore().
    const std::shared_ptr<PendingLogin> pending = m_pending;
    try {
        QCoro::Task<void> login = connection->sendRoomLogin(room.publicKey, password);
        co_await login;
        // The end of this wait means that the login was handed over, not that the room accepted
        // it. The outcome comes through the installed callbacks.
        if (!self)
            co_return;
        m_field->input()->clearFocus();
        const QString loggingIn = l10n.loggingIn(room.displayName());
        // Fetched while the sheet is still in place: the bar has to appear over the page, which
        // stays after the sheet closes.
        QWidget *host = Overlay::hostFor(this);
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->closeWith();
        // The warning shares one bar with the login text, on a second line, so the user sees both
        // at once.
        if (notSaved)
            showBar(host, loggingIn + QLatin1Char('\n') + *notSaved, BarKind::warning);
        else
            showBar(host, loggingIn, BarKind::info, loggingInBarMs);
    } catch (const std::exception &error) {
        // Gives the callbacks back and cancels the timer straight away instead of waiting for the
        // timeout. It does nothing if the sheet's destructor has already done so.
        pending->restore();
        if (!self)
            co_return;
        showBar(this, l10n.failedToSendLogin(bw::errorText(error)), BarKind::error);
    }
    // Reached after a sent login and after a failed send. In the second case the sheet is still
    // open, and the button works again for another try.
    if (self)
        setLoading(false);
}

// Called from PendingLogin::onSuccess, after the callbacks have been given back. The prefix has no
// name here because the room was matched there. The permissions, the admin flag and the tag are
// just logged.
void RoomLoginSheet::_onRoomLoginSucceeded(const QByteArray &, int permissions, bool isAdmin, qint64 tag)
{
    bw::logDebug(QStringLiteral("✅ [RoomLogin] Login successful! Tag: ") + QString::number(tag) +
                 QStringLiteral(", Permissions: ") + QString::number(permissions) + QStringLiteral(", Admin: ") +
                 (isAdmin ? QStringLiteral("true") : QStringLiteral("false")));
    bw::logDebug(QStringLiteral("📡 [RoomLogin] Room server will now push messages automatically via PUSH_CODE_MSG_WAITING"));
    bw::logDebug(QStringLiteral("   Messages will be fetched when onMessageWaiting callback is triggered"));
    showBar(this, LocalizationScope::catalogueOf(this).loggedInSuccessfully(), BarKind::info, resultBarMs);
}

// Called from PendingLogin::onFail, likewise after the restore. The callback brings a key prefix
// and no reason, so there is nothing more specific to show.
void RoomLoginSheet::_onRoomLoginFailed(const QByteArray &)
{
    bw::logDebug(QStringLiteral("❌ [RoomLogin] Login failed - incorrect password"));
    showBar(this, LocalizationScope::catalogueOf(this).loginFailed(), BarKind::error, resultBarMs);
}
