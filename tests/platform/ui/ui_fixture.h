#pragma once

#include "ui/motion.h"
#include "ui/navigator.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace bw::ui::test {

// Runs queued calls and deferred deletes until nothing is left.
inline void flush()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Spins the event loop in real time until `condition` holds (animations) or the time is up.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Stores what a task completes with.
template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> &outcome)
{
    outcome.value = co_await task;
    outcome.done = true;
}

// A shown window holding a navigator with one root page; animations off.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAnimationsEnabled(false);
        window = new QWidget;
        window->resize(400, 700);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window);
        layout->addWidget(navigator);
        root = new QWidget;
        navigator->push(root);
        window->show();
        flush();
    }
    void TearDown() override
    {
        delete window;
        flush();
        setAnimationsEnabled(true);
    }

    QWidget *window = nullptr;
    Navigator *navigator = nullptr;
    QWidget *root = nullptr;
};

} // namespace bw::ui::test
