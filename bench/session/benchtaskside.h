#pragma once

// What the session benchmarks share on the task's side: a booking without a Sentry, a
// free port, a server's loopback connection and the GUI thread's event loop run until a
// condition holds.
#include "isentrybooking.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace benchtask {

// The window listens on a port of ours.
class BenchBooking : public ISentryBooking
{
public:
    explicit BenchBooking(quint16 port) : m_port(port) {}
    void Listening(bool) override {}
    quint16 Port() const override { return m_port; }
    QString LocalAddress() const override { return QStringLiteral("127.0.0.1"); }
    quint16 SentryPort() const override { return 0; }

private:
    quint16 m_port;
};

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// A server's end of a connection to the task; -1 when it could not connect.
inline int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // A server answers each message as one write; it need not wait for anything.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Runs the GUI thread's event loop, sleeping between events as the program does, until
// pred holds; false after timeoutMs.
inline bool pumpUntil(const std::function<bool()> &pred, int timeoutMs, int tickMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;   // lets the time limit be noticed when nothing else happens
    tick.start(tickMs);
    while (!pred()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace benchtask
