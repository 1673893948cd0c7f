#pragma once

#include "core/clock.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Saves a whole stored list at most once per flush interval of the preference store, with the list
// as it stands when the save runs: a sync that delivers a thousand messages one by one encodes the
// list a few times instead of a thousand times, and the list of the save started last is still the
// one that stays stored. The first change of a quiet spell starts the interval and later changes
// join it, so steady traffic is saved every interval and never waits longer. This is the only delay
// between a change and the file: the save writes the preference file at once. Owners call flush()
// when they are disposed or destroyed, so nothing waiting is lost.
class CoalescedSave {
public:
    // Told after each save: nothing when the file was written, else why not (the store keeps the
    // changes and writes them with the next one).
    using Outcome = std::function<void(const std::optional<QString> &failure)>;

    explicit CoalescedSave(std::function<void()> save, Outcome outcome = {});
    ~CoalescedSave();
    CoalescedSave(const CoalescedSave &) = delete;
    CoalescedSave &operator=(const CoalescedSave &) = delete;

    void request();
    // Runs a requested save now; nothing when none is pending.
    void flush();
    bool isPending() const { return m_pending; }

private:
    void run();

    std::function<void()> m_save;
    Outcome m_outcome;
    bool m_pending = false;
    // Interval 0 means "after this event-loop turn", which is no time at all and so not the clock's.
    std::unique_ptr<QObject> m_turnContext;
    bw::OneShotTimer m_timer;
};
