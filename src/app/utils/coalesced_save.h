#pragma once

#include <QTimer>

#include <functional>

// Saves a whole stored list at most once per flush interval of the preference store, with the list
// as it stands when the save runs: a sync that delivers a thousand messages one by one encodes the
// list a few times instead of a thousand times, and the list of the save started last is still the
// one that stays stored. Owners call flush() when they are disposed or destroyed, so nothing waiting
// is lost.
class CoalescedSave {
public:
    explicit CoalescedSave(std::function<void()> save);
    CoalescedSave(const CoalescedSave &) = delete;
    CoalescedSave &operator=(const CoalescedSave &) = delete;

    void request();
    // Runs a requested save now; nothing when none is pending.
    void flush();
    bool isPending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_save;
    QTimer m_timer;
};
