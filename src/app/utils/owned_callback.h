#pragma once

#include <QtGlobal>

#include <functional>

// A callback slot shared by several pages, each of which sets its own function and later goes. Setting
// gives an owner token; clearing with a token that is no longer the current one does nothing, so a
// page that goes cannot remove the function of a page that set it afterwards.
template <typename... Args>
class OwnedCallback {
public:
    using Function = std::function<void(Args...)>;
    using Token = quint64;
    static constexpr Token noOwner = 0;

    // Replaces the function; the token names this setting.
    Token set(Function function)
    {
        m_function = std::move(function);
        m_owner = ++m_lastToken;
        return m_owner;
    }
    // Clears the function when `owner` is the token of the current setting; true when it did.
    bool clear(Token owner)
    {
        if (owner == noOwner || owner != m_owner)
            return false;
        m_function = nullptr;
        m_owner = noOwner;
        return true;
    }

    // The current function (empty when none), for a page that wraps it.
    const Function &get() const { return m_function; }
    explicit operator bool() const { return static_cast<bool>(m_function); }

    // Calls the current function, if any. A copy runs, so a function that replaces itself is safe.
    void operator()(Args... args) const
    {
        const Function function = m_function;
        if (function)
            function(args...);
    }

private:
    Function m_function;
    Token m_owner = noOwner;
    Token m_lastToken = noOwner;
};
