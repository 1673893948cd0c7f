#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace bw {

// A one-time result that coroutines can await: the first complete() sets the value and resumes
// every waiter, in the order in which they started waiting, right inside complete(); later calls
// are ignored. Copies share one state, so the side that completes and the side that waits may
// each hold their own copy. Waiters are only ever resumed by complete(): whoever creates one
// makes sure that it completes (time-outs, the end of a link), or its waiters wait for ever.
template <class T>
class Completion {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    static Completion completed(T value)
    {
        Completion completion;
        completion.complete(std::move(value));
        return completion;
    }

    bool isCompleted() const { return m_state->value.has_value(); }
    const std::optional<T> &value() const { return m_state->value; }

    // False when the completion had been completed before (the value stays the first one).
    bool complete(T value)
    {
        auto state = m_state; // a resumed waiter may drop the last other copy
        if (state->value)
            return false;
        state->value = std::move(value);
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
        return true;
    }

    // A function that completes this completion, for callback-style interfaces.
    std::function<void(const T &)> resolver() const
    {
        return [completion = *this](const T &value) mutable { completion.complete(value); };
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace bw
