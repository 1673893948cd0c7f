#pragma once

#include "core/clock.h"
#include "core/completion.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

// The result of a ping: whether the node answered.
struct PingResult {
    bool success = false;
};

// Pings that wait for an answer from a node, keyed by the node's key bytes as hex without
// separators (a 6-byte prefix gives 12 digits). Any telemetry or binary answer from the node ends
// its ping with success. Every registered ping ends: answered, timed out, replaced by a newer ping
// to the same node, or cleared (each of the last three as not answered).
class PingTracker {
public:
    PingTracker() = default;
    ~PingTracker();
    PingTracker(const PingTracker &) = delete;
    PingTracker &operator=(const PingTracker &) = delete;

    // The completion gives true when the node answers within `timeoutMs`, false otherwise.
    bw::Completion<bool> registerPing(const QByteArray &keyBytes, qint64 timeoutMs);
    void markPingSuccessful(const QByteArray &keyBytes);
    // Ends the node's ping as not answered (its request could not be sent).
    void endPing(const QByteArray &keyBytes);
    void clearAll();
    bool isPending(const QByteArray &keyBytes) const;
    int pendingCount() const { return static_cast<int>(_pendingPings.size()); }

private:
    class PingRequest {
    public:
        bw::OneShotTimer timer;
        bw::Completion<bool> completion;
        void cancel() { timer.cancel(); }
    };

    static QString keyOf(const QByteArray &keyBytes);
    void finishPing(const QByteArray &keyBytes, bool answered);

    std::map<QString, std::unique_ptr<PingRequest>> _pendingPings;
};
