#include "utils/coalesced_save.h"

#include "prefs/preference_store.h"

CoalescedSave::CoalescedSave(std::function<void()> save) : m_save(std::move(save))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_save(); });
}

void CoalescedSave::request()
{
    if (m_timer.isActive())
        return;
    int interval = 0;
    try {
        interval = bw::PreferenceStore::instance().flushIntervalMs();
    } catch (const bw::PreferenceError &) {
        // The save itself reports the unusable store.
    }
    m_timer.start(interval);
}

void CoalescedSave::flush()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_save();
}
