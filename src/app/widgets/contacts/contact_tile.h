#pragma once

#include "core/clock.h"
#include "location/location_service.h"
#include "models/contact.h"
#include "models/room_login_state.h"
#include "ui/card.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppProvider;
class ConnectionProvider;
class QVBoxLayout;

// The round avatar of a contact: its kind colour with the name's role emoji or the kind icon in
// white, a blue dot at the top right while the contact is new, and for a room with a login state a
// badge at the bottom right (admin red shield, logged in green check, logged out grey padlock).
class ContactAvatar : public QWidget {
    Q_OBJECT
public:
    ContactAvatar(const Contact &contact, std::optional<RoomLoginState> roomState, int diameter,
                  QWidget *parent = nullptr);

    QString emoji() const { return m_emoji; }
    QString iconName() const { return m_iconName; }
    bool showsNewDot() const { return m_isNew; }
    // The room badge's icon, empty without a badge.
    QString badgeIconName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_emoji;
    QString m_iconName;
    bool m_isNew = false;
    std::optional<RoomLoginState> m_roomState;
    int m_diameter;
};

// The contacts tab's card for one contact: the avatar, the name with battery and route badges, when
// the node was last heard, its position and its distance from the user. A tap opens what suits the
// contact (simple mode: a direct message for a team member, the map for a repeater, the login for a
// room; otherwise the details sheet); a long press (or a right click) pings the node. The card
// follows the simple-mode flag and, for a room, its login state.
//
// The tab keeps one card per contact across its rebuilds and hands it the current record with
// setContact, so a ping still reports to a card the user sees.
class ContactTile : public bw::ui::Card {
    Q_OBJECT
public:
    using DistanceCalculator = std::function<double(double lat1, double lon1, double lat2, double lon2)>;
    using DistanceFormatter = std::function<QString(double meters)>;

    static constexpr qint64 longPressMs = 500;
    static constexpr int avatarDiameter = 48;

    // Build it with its parent: it reads the holders of the scope above it.
    ContactTile(Contact contact, std::optional<bw::Position> currentPosition, DistanceCalculator calculateDistance,
                DistanceFormatter formatDistance, std::function<void()> onNavigateToMap, QWidget *parent);

    const Contact &contact() const { return m_contact; }
    // Shows another state of the same contact (or a new own position); rebuilds only on a change.
    void setContact(const Contact &contact, const std::optional<bw::Position> &currentPosition);

    // What the card shows (tests).
    const std::optional<QString> &distanceText() const { return m_distanceText; }
    ContactAvatar *avatar() const { return m_avatar; }

    // The tap and the long press, as the pointer gives them.
    void tap();
    QCoro::Task<void> ping();

    // --- Shared with the details sheet ---------------------------------------------------------
    static QColor _getTypeColor(ContactType type);
    static QString _getTypeIcon(ContactType type);
    // The battery badge's icon and colour for a percentage.
    static std::pair<QString, QColor> batteryIcon(double percentage);
    // "GPS: 46.05690, 14.50580".
    static QString gpsText(const LatLng &position);
    // "12s ago", "5m ago", "3h ago", "yesterday", "2d ago".
    static QString _formatTimeAgo(const QDateTime &time);
    // "14:05:09" today, else "2025-03-12 14:05".
    static QString _formatTimestamp(const QDateTime &time);

    // Sheets opened over the page of `context`; none is waited for.
    static void _showContactDetails(QWidget *context, const Contact &contact, std::function<void()> onNavigateToMap);
    static void _showDirectMessageDialog(QWidget *context, const Contact &contact);
    static void _showRoomLoginDialog(QWidget *context, const Contact &contact);
    void _jumpToMapForRepeater();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void refreshRoomState();
    std::optional<RoomLoginState> currentRoomState() const;
    bool isSimpleMode() const;

    Contact m_contact;
    std::optional<bw::Position> m_currentPosition;
    DistanceCalculator m_calculateDistance;
    DistanceFormatter m_formatDistance;
    std::function<void()> m_onNavigateToMap;
    QPointer<AppProvider> m_appProvider;
    QPointer<ConnectionProvider> m_connection;
    bool m_builtSimpleMode = false;
    std::optional<RoomLoginState> m_builtRoomState;
    std::optional<QString> m_distanceText;
    QWidget *m_content = nullptr;
    ContactAvatar *m_avatar = nullptr;
    bw::OneShotTimer m_longPress;
    bool m_pressed = false;
};

// Reports a result as a system entry of the message list (ToastLogger), as the pages do, and in a
// transient bar over the page of `context`, where the user is looking at the time.
void reportError(QWidget *context, const QString &text);
void reportWarning(QWidget *context, const QString &text);

// A tooltip that shows `text` as written (a tooltip that looks like markup is otherwise drawn as
// rich text).
QString plainToolTip(const QString &text);
