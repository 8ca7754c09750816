#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <functional>

class SocketX;

// A session begins only at the top of the event loop. A server that connects while any
// box, dialog or menu of this process runs its event loop, or while the last session's
// end is still being handled, is held here instead of being taken on inside that loop;
// once every such loop has returned and the code that opened it has finished, takeOn
// runs from the event loop itself, between two events.
//
// What this guarantees: code that resumes after a box finds the session it had before
// the box, or no session, never another one. Its own session may have ended meanwhile,
// so it still asks its session token before it acts on the server.
//
// One connection is held at a time. It stays connected and unread (what the server sends
// waits for the session); when the server closes it first, or sends more than the socket
// reads ahead (no session's greeting is that long, and its close could no longer be
// seen), it is dropped and heldClosed is raised.
class HeldServer : public QObject
{
    Q_OBJECT
public:
    // The event-loop level at which the program waits for its next event: 1 under
    // QApplication::exec() (main() declares it before it runs it), 0 where the caller
    // pumps the events itself. Every box's exec() adds a level; processEvents() does not.
    static void setTopLoopLevel(int level);
    static int topLoopLevel();
    // No box, dialog or menu of this process is running its event loop.
    static bool atTopOfEventLoop();

    // mayBegin: nothing but the event loop's level keeps a session from beginning (the
    // last one's end is over). takeOn gets the handle of the held connection, which is no
    // longer held then.
    HeldServer(SocketX &listener, std::function<bool()> mayBegin, std::function<void(int handle)> takeOn,
               QObject *parent = nullptr);
    ~HeldServer() override;

    bool isHolding() const { return m_handle != 0; }
    // Holds the connection the listener announced; false when it is gone already.
    bool hold(int handle);
    // Closes the held connection without taking it on; nothing is reported.
    void refuse();

signals:
    void heldClosed();

private:
    void watchEventLoop(bool on);
    // Called at every turn of any event loop while a connection is held; cheap until the
    // turn is one of the top loop's.
    void onTurn();
    void takeOnIfStillFree();

    SocketX &m_listener;
    std::function<bool()> m_mayBegin;
    std::function<void(int)> m_takeOn;
    int m_handle = 0;                            // the held connection, 0 when none
    bool m_takeOnQueued = false;                 // a take-on waits for its turn
    QList<QMetaObject::Connection> m_loopWatch;  // the dispatcher's turns, while holding
};
