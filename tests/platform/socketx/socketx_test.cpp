/*
 * Tests the SocketX wrapper over loopback TCP with GoogleTest, driving Qt's event loop by hand
 * through pumpUntil instead of running an application loop. Pair builds the usual setup: a
 * listener, a client that connects to it, and a server end accepted from the listener's OnAccept
 * handle. The tests cover port folding, state numbers, byte transport, text encoding,
 * receive-notification flags, a blocking wait, a refused connect, close signalling, unaccepted
 * connections and a busy port.
 */
#include "socketx.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Checks done before the deadline, so a condition that is already true returns true even with ms
// at 0. Each pass handles events for up to 10 ms. Called as pumpUntil([]{ return false; }, 50), it
// is simply a 50 ms pause with events flowing.
bool pumpUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A listener plus one link accepted from it and one connected to it.
struct Pair
{
    SocketX listener;
    SocketX client;
    SocketX server;   // the accepted end
    // Holds the number from the last OnAccept, so it stays 0 until a connection is announced.
    int handle = 0;

    // Listen must come first so that LocalPort holds the port for the client. The OnAccept handler
    // is hooked up before Connect, and the signal can only arrive while events are pumped. The
    // lambda captures this, so a Pair must not be moved once it is open. The result is true only
    // when both ends report Connected within 10 s.
    bool open()
    {
        listener.setLocalAddress(QStringLiteral("127.0.0.1"));
        if (listener.Listen() != 0)
            return false;
        QObject::connect(&listener, &SocketX::OnAccept, &listener,
                         [this](int h, qint16) { handle = h; server.Accept(h); });
        client.setRemoteAddress(QStringLiteral("127.0.0.1"));
        client.setRemotePort(listener.LocalPort());
        client.Connect();
        return pumpUntil([this] {
            return client.State() == SocketX::Connected && server.State() == SocketX::Connected;
        });
    }
};

// Releases the ephemeral port before returning, so a connect to that port is expected to be
// refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST(SocketX, FoldsPortsIntoSigned16Bits)
{
    struct Case { int port; qint16 folded; };
    // Ports above 32767 wrap into negative numbers: 40000 − 65536 = −25536 and 65535 → −1.
    // Unfolding adds the 65536 back, so each case must survive the round trip.
    const Case cases[] = {{4321, 4321}, {40000, -25536}, {65535, -1}, {32767, 32767}, {32768, -32768}, {0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(SocketX::foldPort(c.port), c.folded) << c.port;
        EXPECT_EQ(SocketX::unfoldPort(c.folded), c.port) << c.port;
    }
}

TEST(SocketX, ReportsStateNumbersThroughALinkLifetime)
{
    Pair p;
    EXPECT_EQ(p.client.State(), SocketX::Closed);
    EXPECT_EQ(p.client.StateText(), "Closed");
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.listener.State(), SocketX::Listening);
    EXPECT_EQ(p.client.State(), SocketX::Connected);
    EXPECT_EQ(p.server.State(), SocketX::Connected);
    EXPECT_EQ(p.server.PeerAddress(), "127.0.0.1");
    // Folding LocalPort through unfold and fold puts both sides into the same signed form before
    // they are compared.
    EXPECT_EQ(p.server.PeerPort(), SocketX::foldPort(SocketX::unfoldPort(p.client.LocalPort())));
    EXPECT_EQ(p.server.LocalPort(), p.listener.LocalPort());
    // No events are pumped here, so Close must set Closed synchronously.
    p.client.Close();
    EXPECT_EQ(p.client.State(), SocketX::Closed);
    p.listener.Close();
    EXPECT_EQ(p.listener.State(), SocketX::Closed);
}

TEST(SocketX, AcceptedLinkCarriesEveryByteValueBothWays)
{
    Pair p;
    ASSERT_TRUE(p.open());
    QByteArray all;
    // Covers 0 and every value above 127, where a signed char or a text conversion could alter
    // bytes.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));

    struct Direction { SocketX *from; SocketX *to; };
    for (Direction d : {Direction{&p.client, &p.server}, Direction{&p.server, &p.client}}) {
        QSignalSpy received(d.to, &SocketX::OnReceive);
        ASSERT_EQ(d.from->Write(all), 0);
        // Checked straight after Write, before any event processing, so SentCount counts queued
        // bytes.
        EXPECT_EQ(d.from->SentCount(), 256);
        QByteArray got;
        // Read can return the data in several chunks, so the chunks are gathered until all 256
        // bytes are in.
        ASSERT_TRUE(pumpUntil([&] { got += d.to->Read(); return got.size() >= 256; }));
        EXPECT_EQ(got, all);
        EXPECT_GE(received.count(), 1);
    }
}

TEST(SocketX, WritesTextAsWindows1252Bytes)
{
    Pair p;
    ASSERT_TRUE(p.open());
    // Each of the four characters must become one byte. The last one has no single-byte form in
    // that encoding and arrives as '?'.
    ASSERT_EQ(p.client.Write(QString::fromUtf8("\u20AC\u00E9>\u03A9")), 0);
    QByteArray got;
    ASSERT_TRUE(pumpUntil([&] { got += p.server.Read(); return got.size() >= 4; }));
    EXPECT_EQ(got, QByteArray("\x80\xE9>?", 4));
}

TEST(SocketX, HoldsReceiveNotificationsWhileBitZeroIsClearAndLosesNoBytes)
{
    Pair p;
    ASSERT_TRUE(p.open());
    QSignalSpy received(&p.server, &SocketX::OnReceive);
    // 32 sets only bit 5 and leaves bit 0 clear. The bytes are still counted by BytesWaiting, but
    // OnReceive stays held, which the 50 ms pause confirms.
    p.server.setNotifyFlags(32);
    p.client.Write(QByteArray("abc"));
    ASSERT_TRUE(pumpUntil([&] { return p.server.BytesWaiting() == 3; }));
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(received.count(), 0);

    // 63 sets bits 0 to 5, so the held notification must now be released for the three bytes that
    // are already waiting.
    p.server.setNotifyFlags(63);
    ASSERT_TRUE(pumpUntil([&] { return received.count() > 0; }));
    EXPECT_EQ(p.server.Read(), QByteArray("abc"));
}

TEST(SocketX, WaitForBytesReadsWithoutAnEventLoop)
{
    Pair p;
    ASSERT_TRUE(p.open());
    p.server.setNotifyFlags(32);
    // With nothing pending, the wait gives up after 50 ms and returns false.
    EXPECT_FALSE(p.server.WaitForBytes(50));
    p.client.Write(QByteArray("x"));
    // No events run between Write and the blocking wait, so Flush pushes the byte out.
    p.client.Flush();
    ASSERT_TRUE(p.server.WaitForBytes(2000));
    EXPECT_EQ(p.server.Read(), QByteArray("x"));
    EXPECT_EQ(p.server.State(), SocketX::Connected);   // the time-out above left the link up
}

TEST(SocketX, ReportsRefusedConnectWithWinsockNumber)
{
    SocketX s;
    QSignalSpy connected(&s, &SocketX::OnConnect);
    s.setRemoteAddress(QStringLiteral("127.0.0.1"));
    s.setRemotePort(SocketX::foldPort(closedPort()));
    s.Connect();
    ASSERT_TRUE(pumpUntil([&] { return connected.count() > 0; }));
    EXPECT_EQ(connected.count(), 1);
    // The error number arrives as the first argument of the single OnConnect emission.
    EXPECT_EQ(connected.at(0).at(0).value<qint16>(), SocketX::ConnectionRefused);
    EXPECT_FALSE(s.ErrorText().isEmpty());
    EXPECT_EQ(s.State(), SocketX::Closed);
}

TEST(SocketX, PeerCloseRaisesCloseButOwnCloseDoesNot)
{
    Pair p;
    ASSERT_TRUE(p.open());
    QSignalSpy serverClosed(&p.server, &SocketX::OnClose);
    QSignalSpy clientClosed(&p.client, &SocketX::OnClose);
    p.client.Write(QByteArray("last words"));
    p.client.Close();   // written bytes still leave
    ASSERT_TRUE(pumpUntil([&] { return serverClosed.count() > 0; }));
    EXPECT_EQ(p.server.Read(), QByteArray("last words"));
    EXPECT_EQ(p.server.State(), SocketX::Closed);
    pumpUntil([] { return false; }, 50);
    // Only the peer's close raises OnClose. The pause gives any stray signal on the client time to
    // show up.
    EXPECT_EQ(clientClosed.count(), 0);
    EXPECT_EQ(serverClosed.count(), 1);
}

TEST(SocketX, DropsAnnouncedConnectionNobodyAccepts)
{
    SocketX listener;
    listener.setLocalAddress(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(listener.Listen(), 0);
    int announced = 0;
    // This handler only records the handle and never accepts it. The peer then drops to
    // unconnected, and a later Accept of that handle fails.
    QObject::connect(&listener, &SocketX::OnAccept, [&](int h, qint16) { announced = h; });
    QTcpSocket peer;
    // QTcpSocket needs the unsigned port, so the folded value is unfolded first.
    peer.connectToHost(QHostAddress::LocalHost, quint16(SocketX::unfoldPort(listener.LocalPort())));
    ASSERT_TRUE(pumpUntil([&] { return announced != 0; }));
    ASSERT_TRUE(pumpUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
    SocketX late;
    EXPECT_FALSE(late.Accept(announced));
}

TEST(SocketX, ListenOnBusyPortReportsAddressInUse)
{
    QTcpServer holder;
    // The holder binds every address, so Listen on the same port with no local address set must
    // clash.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    SocketX s;
    s.setLocalPort(SocketX::foldPort(holder.serverPort()));
    EXPECT_EQ(s.Listen(), SocketX::AddressInUse);
    EXPECT_NE(s.State(), SocketX::Listening);
}
