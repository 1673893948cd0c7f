#pragma once

#include <QObject>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bw::ui {

// The outcome of a page, sheet, dialog or menu. An invalid QVariant means "no result": the thing
// was dismissed, popped without a value, or destroyed (a shell reset, its owner going).
using ResultCallback = std::function<void(const QVariant &)>;

// A one-shot value that one coroutine can co_await: `co_await completer` resumes with the value
// that `complete` (or the function from `resolver`) was given. Completing twice keeps the first.
template <typename T>
class Completer {
public:
    void complete(T value) const { resolve(m_state, std::move(value)); }
    std::function<void(const T &)> resolver() const
    {
        return [state = m_state](const T &value) { resolve(state, value); };
    }
    bool isCompleted() const { return m_state->value.has_value(); }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const { m_state->waiter = handle; }
    T await_resume() const { return *m_state->value; }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    static void resolve(const std::shared_ptr<State> &state, T value)
    {
        if (state->value)
            return;
        state->value = std::move(value);
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Delivers the outcome of whatever it is attached to (as a child QObject) exactly once. The
// callbacks run on the event loop after the call that delivers returns, never inside the handler
// that closed the page or sheet; when the sink is destroyed undelivered (its owner went without a
// result), it delivers "no result", so nothing that waits on it can hang.
class ResultSink : public QObject {
    Q_OBJECT
public:
    explicit ResultSink(QObject *owner);
    ~ResultSink() override;

    void addCallback(ResultCallback callback);
    void deliver(const QVariant &result);
    bool isDelivered() const { return m_delivered; }

    // The sink attached to `owner`, created on first use.
    static ResultSink *of(QObject *owner);

private:
    std::vector<ResultCallback> m_callbacks;
    QVariant m_result;
    bool m_delivered = false;
};

} // namespace bw::ui
