/*
 * Hands one result to any number of callbacks by queueing them on the application object, so they
 * run from the event loop. Early callbacks wait in a list, late ones get the stored result, and
 * destruction without a result sends an invalid QVariant.
 */
#include "ui/completion.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace bw::ui {

namespace {

void post(std::vector<ResultCallback> callbacks, const QVariant &result)
{
    if (callbacks.empty())
        return;
    QObject *context = QCoreApplication::instance();
    if (!context) {
        for (auto &callback : callbacks)
            callback(result);
        return;
    }
    // The lambda owns the callbacks and the result, and its context is the application, so the
    // call still runs after the sink is gone.
    QMetaObject::invokeMethod(
        context,
        [callbacks = std::move(callbacks), result] {
            for (const auto &callback : callbacks)
                callback(result);
        },
        Qt::QueuedConnection);
}

} // namespace

ResultSink::ResultSink(QObject *owner) : QObject(owner) {}

ResultSink::~ResultSink()
{
    if (!m_delivered)
        post(std::move(m_callbacks), QVariant());
}

void ResultSink::addCallback(ResultCallback callback)
{
    if (!callback)
        return;
    if (m_delivered) {
        post({std::move(callback)}, m_result);
        return;
    }
    m_callbacks.push_back(std::move(callback));
}

void ResultSink::deliver(const QVariant &result)
{
    if (m_delivered)
        return;
    // Set before posting: without an application object the callbacks run inside this call, and
    // one that calls deliver again must return at the check above.
    m_delivered = true;
    m_result = result;
    post(std::exchange(m_callbacks, {}), result);
}

ResultSink *ResultSink::of(QObject *owner)
{
    if (auto *sink = owner->findChild<ResultSink *>(QString(), Qt::FindDirectChildrenOnly))
        return sink;
    return new ResultSink(owner);
}

} // namespace bw::ui
