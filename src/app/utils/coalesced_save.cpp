/*
 * Collapses a burst of save requests into one call of the save callback, started by a timer or by
 * flush(). Both routes end in run(), and m_pending decides whether there is anything left to do.
 */
#include "utils/coalesced_save.h"

#include "core/logging.h"
#include "prefs/preference_store.h"

#include <QTimer>

CoalescedSave::CoalescedSave(std::function<void()> save, Outcome outcome)
    : m_save(std::move(save)), m_outcome(std::move(outcome))
{
}

CoalescedSave::~CoalescedSave() = default;

void CoalescedSave::request()
{
    if (m_pending)
        return;
    m_pending = true;
    int interval = 0;
    try {
        interval = bw::PreferenceStore::instance().flushIntervalMs();
    } catch (const bw::PreferenceError &) {
        // The save itself reports the unusable store.
    }
    if (interval > 0) {
        m_timer.start(interval, [this] { run(); });
        return;
    }
    if (!m_turnContext)
        m_turnContext = std::make_unique<QObject>();
    // The context object drops the queued call if this object is destroyed first. The pending
    // check covers a flush() that already ran, since m_timer.cancel() does not reach this call.
    QTimer::singleShot(0, m_turnContext.get(), [this] {
        if (m_pending)
            run();
    });
}

void CoalescedSave::flush()
{
    if (m_pending)
        run();
}

void CoalescedSave::run()
{
    // Reset before m_save() so that a request() made inside the callback schedules a new save.
    m_pending = false;
    m_timer.cancel();
    m_save();
    // The save wrote the file (stored_list::writeLast) or failed; the store knows which.
    std::optional<QString> failure;
    try {
        failure = bw::PreferenceStore::instance().writeError();
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (m_outcome)
        m_outcome(failure);
}
