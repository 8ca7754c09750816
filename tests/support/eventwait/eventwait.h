#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QRandomGenerator>
#include <QTimer>

#include <functional>

// Runs the event loop until pred holds or ms have passed. Unlike QTest::qWaitFor
// it never sleeps between rounds, so a busy exchange runs at full speed.
template<typename Pred>
bool waitUntil(Pred pred, int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;   // wakes the loop so the time limit is noticed
    tick.start(10);
    while (!pred()) {
        if (elapsed.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs `action` from the event loop as soon as `ready` holds: a user who acts while a
// modal dialog (with its own event loop) is up. The timer outlives this call and deletes
// itself once it has acted, so nothing of the caller's has to keep it.
inline void whenReady(std::function<bool()> ready, std::function<void()> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), action = std::move(action)] {
        if (!ready())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// Turns the event loop this many times without waiting for anything. A test that shows
// nothing more happens after an act counts turns, not time: work that was still due (a
// zero-interval timer, a posted event) runs within a turn or two on any machine.
inline void turnEventLoop(int turns)
{
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop until done holds, for as long as the work left keeps reaching new
// lows: it fails only once remaining() has not fallen below its least value for stallMs.
// A wait for a volume of work to finish is a check that the work goes on, however long a
// loaded machine takes for all of it.
template<typename Done, typename Remaining>
bool waitWhileShrinking(Done done, Remaining remaining, int stallMs)
{
    auto least = remaining();
    QElapsedTimer sinceLeast;
    sinceLeast.start();
    QTimer tick;   // wakes the loop so the stall is noticed
    tick.start(10);
    while (!done()) {
        if (const auto left = remaining(); left < least) {
            least = left;
            sinceLeast.restart();
        } else if (sinceLeast.elapsed() > stallMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The window system's clock as a test plays it, for the time stamps of the input it gives
// and for the clock a wait notes: milliseconds, never 0, and far above the small stamps
// QTest gives the events it sends itself.
inline quint32 playedInputTime()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return 0x40000000u + quint32(clock.elapsed());
}

// A port nothing listens on right now (for a server started in another process).
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A port for a Sentry of a test, and its task ports above it (port + 1, + 3 … one per
// slot), all free right now. Taken below the range the system hands out for outgoing
// connections, so that no connection of a test running beside it lands on a task port
// between this check and the task's listening.
inline quint16 freeSentryPort(int slotCount)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        bool allFree = true;
        for (int i = 0; allFree && i <= 2 * slotCount; ++i) {
            QTcpServer probe;
            allFree = probe.listen(QHostAddress::AnyIPv4, quint16(port + i));
        }
        if (allFree)
            return port;
    }
    return freeLoopbackPort();
}
