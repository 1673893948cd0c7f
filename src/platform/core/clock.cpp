/*
 * Supplies time and single-shot timers from either the event loop or a clock advanced by hand.
 * Callers reach the current one through Clock::instance(), which setInstance can redirect. Both
 * clocks take a timer out of their table before running its callback, so the callback may start or
 * cancel timers freely. OneShotTimer sits on top and holds at most one pending callback, which
 * ends with it.
 */
#include "core/clock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

#include <unordered_map>

namespace bw {

namespace {
// Not owned: whoever sets it must keep the clock alive until it is replaced or set back to null.
Clock *g_override = nullptr;
} // namespace

Clock &Clock::instance()
{
    if (g_override)
        return *g_override;
    static SystemClock systemClock;
    return systemClock;
}

void Clock::setInstance(Clock *clock) { g_override = clock; }

struct SystemClock::Impl {
    TimerId nextId = 1;
    std::unordered_map<TimerId, QTimer *> timers;
};

SystemClock::SystemClock() : d(std::make_unique<Impl>()) {}

SystemClock::~SystemClock()
{
    // Timers still pending are deleted without running their callbacks.
    for (auto &[id, timer] : d->timers)
        delete timer;
}

qint64 SystemClock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::TimerId SystemClock::startTimer(qint64 ms, QObject *context, std::function<void()> callback)
{
    const TimerId id = d->nextId++;
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> guard(context);
    // Remembered separately, because a null guard alone cannot tell a context that was destroyed,
    // whose callback is skipped, from one that was never given.
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, guard, hasContext, cb = std::move(callback)] {
        auto it = d->timers.find(id);
        if (it == d->timers.end())
            return;
        // Deleted later, not here, since this code runs inside the timer's own signal.
        it->second->deleteLater();
        d->timers.erase(it);
        if (hasContext && !guard)
            return;
        cb();
    });
    d->timers.emplace(id, timer);
    // QTimer takes an int, so longer waits are cut to about 24.8 days and negative ones fire on
    // the next turn of the event loop.
    timer->start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    auto it = d->timers.find(id);
    if (it == d->timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    d->timers.erase(it);
}

ManualClock::ManualClock(qint64 startMs) : m_now(startMs) {}

Clock::TimerId ManualClock::startTimer(qint64 ms, QObject *context, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Pending{m_now + std::max<qint64>(ms, 0), QPointer<QObject>(context), context != nullptr,
                                 std::move(callback)});
    return id;
}

void ManualClock::cancelTimer(TimerId id) { m_timers.erase(id); }

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison keeps the first one found when two are due at the same time.
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        Pending pending = std::move(next->second);
        m_timers.erase(next);
        // Time moves to each timer's due moment before its callback, so timers started there count
        // from it. From 0, advance(100) with a timer of 30 that restarts itself fires at 30, 60
        // and 90, then ends at 100.
        m_now = std::max(m_now, pending.due);
        if (pending.hasContext && !pending.context)
            continue;
        pending.callback();
    }
    m_now = target;
}

int ManualClock::pendingTimerCount() const { return static_cast<int>(m_timers.size()); }

qint64 ManualClock::nextDueMs() const
{
    // -1 means that no timer is pending.
    qint64 best = -1;
    for (const auto &[id, pending] : m_timers) {
        if (best < 0 || pending.due < best)
            best = pending.due;
    }
    return best;
}

void OneShotTimer::start(qint64 ms, std::function<void()> callback)
{
    cancel();
    auto state = std::make_shared<State>();
    state->active = true;
    // The clock is stored so that cancel reaches the one that holds the timer, even if the
    // instance has been replaced since.
    state->clock = &Clock::instance();
    // The callback holds a weak pointer, so once the state is released it finds nothing and does
    // not run.
    std::weak_ptr<State> weak = state;
    state->id = state->clock->startTimer(ms, nullptr, [weak, cb = std::move(callback)] {
        auto locked = weak.lock();
        if (!locked || !locked->active)
            return;
        // Cleared before the callback, which may call start again; cancel then has no timer to
        // cancel.
        locked->active = false;
        cb();
    });
    m_state = std::move(state);
}

void OneShotTimer::cancel()
{
    if (!m_state)
        return;
    if (m_state->active)
        m_state->clock->cancelTimer(m_state->id);
    m_state->active = false;
    m_state.reset();
}

} // namespace bw
