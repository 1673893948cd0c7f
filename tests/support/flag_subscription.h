#pragma once

#include <memory>

namespace bw::test {

// The subscription the fake streams hand out: it shares the stream's active flag and clears it
// when cancelled or destroyed; a stream that has gone first is left alone.
template <class Subscription>
class FlagSubscription final : public Subscription {
public:
    explicit FlagSubscription(std::weak_ptr<bool> active) : m_active(std::move(active)) {}
    ~FlagSubscription() override { cancel(); }
    void cancel() override
    {
        if (auto active = m_active.lock())
            *active = false;
    }
    // Overrides where the subscription interface tells whether its stream still runs.
    bool isActive() const
    {
        const auto active = m_active.lock();
        return active && *active;
    }

private:
    std::weak_ptr<bool> m_active;
};

} // namespace bw::test
