#pragma once

#include "models/contact.h"
#include "models/room_login_state.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConnectionProvider;
class ContactsProvider;

namespace bw::ui {
class BottomSheet;
}

// Everything known about one contact, as it was when the sheet opened: kind, key, last contact,
// room login, the position in the five coordinate formats, telemetry; and the contact's actions
// (direct message, route reset, room login, delete). It does not follow later changes: reopening
// it shows the current state.
class ContactDetailsSheet : public QWidget {
    Q_OBJECT
public:
    // The sheet over the page of `context` (0.6 of the height, its list scrolling inside).
    static bw::ui::BottomSheet *open(QWidget *context, const Contact &contact, std::function<void()> onNavigateToMap);

    ContactDetailsSheet(Contact contact, std::function<void()> onNavigateToMap, QWidget *parent);

    const Contact &contact() const { return m_contact; }
    const std::optional<RoomLoginState> &roomState() const { return m_roomState; }

    // The telemetry rows as label and value, in the order shown.
    static QList<std::pair<QString, QString>> telemetryRows(const ContactTelemetry &telemetry,
                                                            const AppLocalizations &l10n);

    // The delete confirmation; a confirmed delete closes the sheet and removes the contact.
    QCoro::Task<void> _showDeleteConfirmation();
    // Removes the contact through the contacts holder, from the radio too while one is connected.
    // Errors are reported on `host` (the navigator), which outlives the dialog and the sheet.
    static QCoro::Task<void> _deleteContact(QPointer<QWidget> host, QPointer<ConnectionProvider> connection,
                                            QPointer<ContactsProvider> contacts, Contact contact);

private:
    void build();
    void addIdentityBlock(QLayout *list);
    void addRoomBlock(QLayout *list);
    void addLocationBlock(QLayout *list, const LatLng &position);
    void addTelemetryBlock(QLayout *list, const ContactTelemetry &telemetry);
    void addActions(QLayout *list);
    void close();

    Contact m_contact;
    std::function<void()> m_onNavigateToMap;
    QPointer<ConnectionProvider> m_connection;
    std::optional<RoomLoginState> m_roomState;
};

// "Label:" in a column 100 wide beside its value, both aligned to the top.
class DetailRow : public QWidget {
    Q_OBJECT
public:
    DetailRow(const QString &label, const QString &value, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QString value() const { return m_value; }

private:
    QString m_label;
    QString m_value;
};
