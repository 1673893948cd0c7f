/*
 * Gives each pinged node one slot holding a timer and a completion, and ends the ping through
 * whichever comes first: an answer, the timeout, a newer ping or a clear. Each path takes the
 * request out of the table before completing it, because completing can resume waiting code that
 * calls back into the tracker.
 */
#include "providers/helpers/ping_tracker.h"

#include "core/text_format.h"

PingTracker::~PingTracker() { clearAll(); }

QString PingTracker::keyOf(const QByteArray &keyBytes) { return bw::toHex(keyBytes); }

bw::Completion<bool> PingTracker::registerPing(const QByteArray &keyBytes, qint64 timeoutMs)
{
    const QString key = keyOf(keyBytes);
    auto request = std::make_unique<PingRequest>();
    bw::Completion<bool> completion = request->completion;
    // Kept only to compare identities: the timer ends the ping only if the slot still holds this
    // very request, not a newer one under the same key.
    PingRequest *registered = request.get();
    request->timer.start(timeoutMs, [this, key, registered] {
        const auto it = _pendingPings.find(key);
        if (it == _pendingPings.end() || it->second.get() != registered)
            return;
        auto expired = std::move(it->second);
        _pendingPings.erase(it);
        expired->completion.complete(false);
    });
    // The new request is in place before the old one completes, so code resumed by the old ping
    // already finds the new one pending.
    auto previous = std::exchange(_pendingPings[key], std::move(request));
    if (previous) {
        // A newer ping to the same node takes the slot; the older one ends unanswered.
        previous->cancel();
        previous->completion.complete(false);
    }
    return completion;
}

void PingTracker::markPingSuccessful(const QByteArray &keyBytes) { finishPing(keyBytes, true); }

void PingTracker::endPing(const QByteArray &keyBytes) { finishPing(keyBytes, false); }

void PingTracker::finishPing(const QByteArray &keyBytes, bool answered)
{
    const auto it = _pendingPings.find(keyOf(keyBytes));
    if (it == _pendingPings.end())
        return;
    auto request = std::move(it->second);
    _pendingPings.erase(it);
    // Stops the timeout first, so it cannot fire for a ping that has ended.
    request->cancel();
    if (!request->completion.isCompleted())
        request->completion.complete(answered);
}

void PingTracker::clearAll()
{
    auto pending = std::exchange(_pendingPings, {});
    for (auto &[key, request] : pending)
        request->cancel();
    // Only now, with the table empty, do the waiting pings resume.
    for (auto &[key, request] : pending)
        request->completion.complete(false);
}

bool PingTracker::isPending(const QByteArray &keyBytes) const { return _pendingPings.count(keyOf(keyBytes)) > 0; }
