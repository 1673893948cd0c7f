#pragma once

#include <QObject>
#include <QVariant>

#include "core/completion.h"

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
