#pragma once

#include "models/contact.h"
#include "models/device_info.h"
#include "models/map_drawing.h"
#include "models/message.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionProvider;

// Sends drawings to the mesh, one "D:" message per drawing, to the public channel or to one room:
// each message joins the message list as sent, goes to the radio, and the drawing is flagged as
// shared once the radio took it; 200 ms pass before the next drawing. A send the radio refuses
// leaves its drawing unshared, marks its message failed and lets the next drawing go at once; a
// lost link ends the pass. A drawing already on its way to the same destination (a second tap) is
// not sent again. Failures are reported as one error system message per pass.
class DrawingSharing {
public:
    static constexpr qint64 pauseMs = 200;
    static const QString channelIdSuffix; // "_channel_drawing_sent"
    static const QString roomIdSuffix;    // "_contact_drawing_sent"

    struct Outcome {
        int sent = 0;
        int alreadyShared = 0;
        int failed = 0;
        // The pass found no radio before a drawing and stopped there.
        bool linkLost = false;
        // Nothing was tried: the place that started the pass has gone.
        bool aborted = false;

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    // `context` is the place on the page that started the pass (the sheet or the toolbar); the
    // holders are found in the scope above it. `room` none: the public channel.
    static QCoro::Task<Outcome> share(QPointer<QObject> context, QList<MapDrawing> drawings,
                                      QPointer<ConnectionProvider> connection, QString senderName,
                                      std::optional<Contact> room);

    // The outgoing message of one drawing, made at `epochMs`.
    static Message buildMessage(const MapDrawing &drawing, const DeviceInfo &device, const std::optional<Contact> &room,
                                qint64 epochMs);
    // The radio's own name, "Unknown" without one (only logged).
    static QString senderName(const DeviceInfo &device);
    static bool isConnected(const ConnectionProvider &connection);
};
