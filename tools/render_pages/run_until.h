#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Turns the event loop until `condition` holds or `timeoutMs` of real time have passed (pages
// that wait for tiles, files or a worker thread before they are drawn).
template <typename Condition>
void runUntil(Condition condition, int timeoutMs = 8000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
