#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace bw::test {

// Runs a task to wherever it gets without an event loop and records how it ended, so that a test
// on virtual time can advance the clock and then look (QCoro::waitFor would hang on a task that
// throws).
template <class T>
struct TaskProbe {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::optional<QString> error;

    bool succeeded() const { return done && !error; }
};

namespace detail {

template <class T>
QCoro::Task<void> runProbe(QCoro::Task<T> task, std::shared_ptr<TaskProbe<T>> probe)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            probe->value = std::monostate{};
        } else {
            probe->value = co_await task;
        }
    } catch (const std::exception &error) {
        probe->error = QString::fromUtf8(error.what());
    } catch (...) {
        probe->error = QStringLiteral("unknown exception");
    }
    probe->done = true;
}

} // namespace detail

template <class T>
std::shared_ptr<TaskProbe<T>> probe(QCoro::Task<T> task)
{
    auto result = std::make_shared<TaskProbe<T>>();
    detail::runProbe<T>(std::move(task), result);
    return result;
}

} // namespace bw::test
