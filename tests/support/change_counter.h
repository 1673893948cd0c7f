#pragma once

#include "core/change_notifier.h"

#include <QObject>

namespace bw::test {

// Counts the change notifications of a state holder while it lives.
class ChangeCounter {
public:
    explicit ChangeCounter(ChangeNotifier &notifier)
    {
        QObject::connect(&notifier, &ChangeNotifier::changed, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }
    // The count so far, starting again from 0.
    int take()
    {
        const int count = m_count;
        m_count = 0;
        return count;
    }

private:
    QObject m_context;
    int m_count = 0;
};

} // namespace bw::test
