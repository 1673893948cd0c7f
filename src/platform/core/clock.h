#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace bw {

// Every "now" and every delay of the application goes through the process-wide clock, so tests
// can run hours of resend timers, ages and tracking intervals on virtual time.
class Clock {
public:
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
    // For times that records keep and storage writes: a UTC time converts to epoch milliseconds
    // without a time-zone lookup. Convert to local time for display.
    QDateTime nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }
    qint64 nowSecs() const { return nowMs() / 1000; }

    // One-shot timer. The callback runs on the event loop after `ms` milliseconds unless the timer
    // is cancelled first or `context` (when given) has been destroyed.
    virtual TimerId startTimer(qint64 ms, QObject *context, std::function<void()> callback) = 0;
    virtual void cancelTimer(TimerId id) = 0;

    static Clock &instance();
    // Installs `clock` as the process-wide clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock *clock);
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    qint64 nowMs() const override;
    TimerId startTimer(qint64 ms, QObject *context, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Virtual time for tests: nothing fires until advance() moves the clock past a timer's due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000);

    qint64 nowMs() const override { return m_now; }
    TimerId startTimer(qint64 ms, QObject *context, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    void setNowMs(qint64 ms) { m_now = ms; }
    // Moves time forward, firing due timers in order of due time (then of start), each with the
    // clock set to its due time. Timers started by a callback fire too when they fall due in range.
    void advance(qint64 ms);
    int pendingTimerCount() const;
    // Due time of the earliest pending timer, or -1.
    qint64 nextDueMs() const;

private:
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> callback;
    };
    qint64 m_now;
    TimerId m_nextId = 1;
    std::map<TimerId, Pending> m_timers;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock &clock) { Clock::setInstance(&clock); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

// A one-shot timer owned by its holder: destroying or cancelling it guarantees the callback never
// runs afterwards.
class OneShotTimer {
public:
    OneShotTimer() = default;
    OneShotTimer(qint64 ms, std::function<void()> callback) { start(ms, std::move(callback)); }
    ~OneShotTimer() { cancel(); }
    OneShotTimer(const OneShotTimer &) = delete;
    OneShotTimer &operator=(const OneShotTimer &) = delete;

    void start(qint64 ms, std::function<void()> callback);
    void cancel();
    bool isActive() const { return m_state && m_state->active; }

private:
    struct State {
        bool active = false;
        Clock *clock = nullptr;
        Clock::TimerId id = 0;
    };
    std::shared_ptr<State> m_state;
};

// co_await bw::delay(ms): resumes on the event loop after `ms` milliseconds of the process clock.
// The coroutine is always resumed; callers check that their owner still exists afterwards.
struct DelayAwaitable {
    qint64 ms;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        Clock::instance().startTimer(ms, nullptr, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

inline DelayAwaitable delay(qint64 ms) { return DelayAwaitable{ms}; }

} // namespace bw
