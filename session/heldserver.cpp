#include "heldserver.h"

#include "socketx.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace {
int g_topLoopLevel = 0;
} // namespace

void HeldServer::setTopLoopLevel(int level)
{
    g_topLoopLevel = level;
}

int HeldServer::topLoopLevel()
{
    return g_topLoopLevel;
}

bool HeldServer::atTopOfEventLoop()
{
    return QThread::currentThread()->loopLevel() <= g_topLoopLevel;
}

HeldServer::HeldServer(SocketX &listener, std::function<bool()> mayBegin, std::function<void(int)> takeOn,
                       QObject *parent)
    : QObject(parent), m_listener(listener), m_mayBegin(std::move(mayBegin)), m_takeOn(std::move(takeOn))
{
    connect(&m_listener, &SocketX::OnHeldClose, this, [this](int handle) {
        if (handle != m_handle)
            return;
        m_handle = 0;
        watchEventLoop(false);
        emit heldClosed();
    });
}

HeldServer::~HeldServer()
{
    refuse();
}

bool HeldServer::hold(int handle)
{
    if (isHolding() || !m_listener.Hold(handle))
        return false;
    m_handle = handle;
    watchEventLoop(true);
    return true;
}

void HeldServer::refuse()
{
    if (!isHolding())
        return;
    SocketX::Refuse(m_handle);
    m_handle = 0;
    watchEventLoop(false);
}

// The dispatcher says "awake" at the start of every pass of every event loop and
// "aboutToBlock" before it waits: nothing is posted again and again while a box is up.
void HeldServer::watchEventLoop(bool on)
{
    for (const QMetaObject::Connection &c : std::as_const(m_loopWatch))
        disconnect(c);
    m_loopWatch.clear();
    if (!on)
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return;
    m_loopWatch << connect(dispatcher, &QAbstractEventDispatcher::awake, this, &HeldServer::onTurn)
                << connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &HeldServer::onTurn);
    onTurn();
}

void HeldServer::onTurn()
{
    if (m_takeOnQueued || !isHolding() || !atTopOfEventLoop() || !m_mayBegin())
        return;
    // Taken on from an event of its own, so that whatever this pass of the loop was
    // about to deliver is not handled half before and half after the new session began.
    m_takeOnQueued = true;
    QMetaObject::invokeMethod(this, &HeldServer::takeOnIfStillFree, Qt::QueuedConnection);
}

void HeldServer::takeOnIfStillFree()
{
    m_takeOnQueued = false;
    // A box may have opened, or a session begun, between the turn and this event: then
    // the next turn at the top decides again.
    if (!isHolding() || !atTopOfEventLoop() || !m_mayBegin())
        return;
    const int handle = m_handle;
    m_handle = 0;
    watchEventLoop(false);
    m_takeOn(handle);
}
