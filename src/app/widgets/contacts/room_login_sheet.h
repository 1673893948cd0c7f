#pragma once

#include "models/contact.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ConnectionProvider;
class QAction;

namespace bw::ui {
class BottomSheet;
class Button;
class TextField;
} // namespace bw::ui

// Logs in to one room server with a password. The password is kept per room in sealed form
// (bw::ProtectedPreferences; a password stored in plain text by an earlier version is still read
// and is sealed at the next save), and is saved before the login is sent. The sheet makes sure the
// radio knows the room (a contact-list request, then an add), sends the login and closes; the
// result arrives later as a link event.
//
// For one login the sheet puts its own result handlers in place of the connection holder's two
// login callbacks. A result for this room completes the login; one for another room goes to the
// callbacks that were there before, and the login goes on waiting. The kept callbacks are put back
// when the result arrives, when sending fails, when the sheet goes, or after
// loginResultTimeoutMs, whichever comes first; a handler never touches a sheet that has gone.
class RoomLoginSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxPasswordLength = 15;
    static constexpr qint64 clockCheckPauseMs = 300;
    static constexpr qint64 contactSyncPauseMs = 800;
    static constexpr qint64 contactAddPauseMs = 500;
    static constexpr qint64 loginResultTimeoutMs = 30000;
    static constexpr qint64 failedToAddRoomBarMs = 7000;
    static constexpr qint64 loggingInBarMs = 2000;
    static constexpr qint64 resultBarMs = 3000;

    // Opens the sheet (75 % of the height) over the page of `context`.
    static bw::ui::BottomSheet *open(QWidget *context, const Contact &roomContact);

    RoomLoginSheet(Contact roomContact, QWidget *parent);
    ~RoomLoginSheet() override;

    const Contact &roomContact() const { return m_room; }
    bool isLoading() const { return _isLoading; }
    bool obscurePassword() const { return _obscurePassword; }
    bw::ui::TextField *passwordField() const { return m_field; }
    bw::ui::Button *loginButton() const { return m_login; }
    QAction *visibilityAction() const { return m_eye; }
    // Whether this sheet's handlers wait for a login result.
    bool isAwaitingResult() const;

    // "room_password_" + the room's 64 hex digits.
    static QString passwordKey(const Contact &room);

    QCoro::Task<void> _loadSavedPassword();
    // Throws when the password could not be saved (bw::KeychainError where no keychain is usable).
    static QCoro::Task<void> _savePassword(Contact room, QString password);
    QCoro::Task<void> _loginToRoom();
    void _onRoomLoginSucceeded(const QByteArray &keyPrefix, int permissions, bool isAdmin, qint64 tag);
    void _onRoomLoginFailed(const QByteArray &keyPrefix);

    struct PendingLogin;

private:
    void build();
    void setLoading(bool loading);
    void setObscured(bool obscured);
    bool roomIsKnown() const;
    void logKnownRooms() const;

    Contact m_room;
    bool _isLoading = false;
    bool _obscurePassword = true;
    bw::ui::TextField *m_field = nullptr;
    bw::ui::Button *m_login = nullptr;
    QAction *m_eye = nullptr;
    std::shared_ptr<PendingLogin> m_pending;
};
