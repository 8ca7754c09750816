#include "mserver.h"

#include "frameassembler.h"
#include "framecodec.h"
#include "mlink.h"
#include "socketx.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

#include <sys/socket.h>
#include <thread>

namespace mserver {

namespace {

// Renders fields as a bracketed, quoted list for step descriptions and failure texts, e.g. {"SIG",
// "DEMO"} gives ["SIG", "DEMO"].
QString show(const Fields &fields)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted.append(QLatin1Char('"') + f + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A lone "*" accepts anything, a pattern without "*" or "?" must equal the field, and otherwise
// the pattern becomes a regex with "*" as ".*", "?" as "." and every other character escaped. For
// example "S?R*" becomes S.R.*, which matches "SIR" and "SIRX" but not "SIGR".
bool fieldMatches(const QString &pattern, const QString &actual)
{
    if (pattern == QLatin1String("*"))
        return true;
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return pattern == actual;
    QString re;
    for (QChar c : pattern) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the whole field match, not a substring, and DotMatchesEverything lets
    // wildcards span line breaks inside a field.
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::DotMatchesEverythingOption)
        .match(actual)
        .hasMatch();
}

// Listens on a free loopback port and holds the port after it in `next`, so that no
// other test takes the output channel's port meanwhile. False when no such pair came up.
bool listenWithNextPort(QTcpServer &server, QTcpServer &next)
{
    // Each attempt binds an ephemeral port P and then tries P+1. If P+1 is taken, P is released
    // and another P is drawn, up to 100 times. A failure to bind P at all ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        const quint16 port = server.serverPort();
        // The guard keeps port + 1 from wrapping to 0, which would bind any free port instead of
        // the neighbour.
        if (port < 65535 && next.listen(QHostAddress::LocalHost, quint16(port + 1)))
            return true;
        server.close();
    }
    return false;
}

// A loopback port P whose next port is free on every address too (a client's output
// channel listens on 0.0.0.0:P+1); 0 when none came up.
quint16 freePortWithNextPort()
{
    // Both probes are closed when each iteration ends, including on success, so the returned port
    // is only known to have been free at probe time and the caller binds it again. P+1 is tested
    // on AnyIPv4 because that is where the client's channel listens.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer probe;
        QTcpServer next;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = probe.serverPort();
        if (port < 65535 && next.listen(QHostAddress::AnyIPv4, quint16(port + 1)))
            return port;
    }
    return 0;
}

} // namespace

// A trailing "**" in the pattern allows any number of further fields, zero included; otherwise the
// field counts must be equal. For example {"SIG","**"} matches {"SIG"} and {"SIG","DEMO","1"},
// while {"SIG"} rejects {"SIG","DEMO"}. An empty pattern matches only a frame with no fields.
bool matches(const Fields &pattern, const Fields &actual)
{
    const bool rest = !pattern.isEmpty() && pattern.last() == QLatin1String("**");
    const int fixed = rest ? int(pattern.size()) - 1 : int(pattern.size());
    if (rest ? actual.size() < fixed : actual.size() != fixed)
        return false;
    for (int i = 0; i < fixed; ++i) {
        if (!fieldMatches(pattern.at(i), actual.at(i)))
            return false;
    }
    return true;
}

// The whole state of one server. The fields above the mutex are set up before the thread starts or
// are atomic, the ones under it are shared and locked, and the rest belong to the server thread
// alone.
struct MServer::Impl : Peer
{
    QList<Step> script;
    // A limit applied separately to each wait inside a step (read, accept, connect, write). The
    // server thread reads it without a lock, so it has to be set before start().
    int stepTimeoutMs = 10000;
    std::thread thread;
    // stop is set by the destructor and polled by every waiting loop, so a blocked step ends
    // within one wait slice. done marks the end of the script, whether it passed or failed. ready
    // marks that both ports are known.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<bool> ready{false};
    // Written before ready is stored, so the atomic store of ready publishes both ports to start()
    // and to port()/jobPort().
    quint16 mainPort = 0;
    quint16 redirPort = 0;

    mutable QMutex mutex;   // guards what both threads read
    // Stays empty until a step fails; then it reads "step N (description): reason".
    QString failureText;
    // Every frame read, in arrival order, including those logged after the script by the linger
    // loop and by expectClose.
    QList<Fields> log;

    // Server thread only.
    std::unique_ptr<QTcpServer> listener;
    std::unique_ptr<QTcpServer> jobListener;
    std::unique_ptr<QTcpServer> channelListener;      // on port() + 1
    std::unique_ptr<QTcpServer> jobChannelListener;   // on jobPort() + 1
    std::unique_ptr<QTcpSocket> socket;
    std::unique_ptr<QTcpSocket> channel;               // the output channel, unframed
    // Bytes received on the link but not yet taken by a frame or raw read; cleared whenever a new
    // link is accepted or connected.
    QByteArray in;
    QByteArray channelIn;
    // Selects the frame encoding for both reading and writing. It resets to false on every new
    // link and changes only through the unicode() step.
    bool unicodeMode = false;

    void record(const Fields &f)
    {
        QMutexLocker lock(&mutex);
        log.append(f);
    }

    // Fails only when there is no socket, or the socket is closed with nothing left to read. A
    // wait that times out is not a failure, since the caller checks its own deadline. Bytes Qt
    // still holds after a close are drained first.
    bool fill(QDeadlineTimer deadline, QString &why)
    {
        if (!socket) {
            why = QStringLiteral("no link");
            return false;
        }
        if (socket->bytesAvailable() == 0) {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                why = QStringLiteral("the link closed");
                return false;
            }
            // Clamps each wait to 1–50 ms, so callers notice stop and their deadline quickly and
            // never pass -1, which Qt treats as waiting forever.
            const int ms = int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 50)));
            socket->waitForReadyRead(ms);
        }
        in += socket->readAll();
        return true;
    }

    // Parses the whole buffer again with a fresh FrameAssembler on each pass, and fills it and
    // retries while the frame is incomplete. The deadline is per call, so each read gets the full
    // step timeout.
    bool readFrame(Fields &out, QString &why) override
    {
        QDeadlineTimer deadline(stepTimeoutMs);
        for (;;) {
            FrameAssembler rx;
            rx.append(in);
            const qint64 before = rx.size();
            const auto r = rx.take(out, unicodeMode);
            if (r == FrameAssembler::Complete) {
                // Removes only the bytes the frame used. For example, with 30 bytes buffered and
                // an 18-byte frame, rx keeps 12 and 18 are removed, leaving the next frame's start
                // in place.
                in.remove(0, qsizetype(before - rx.size()));
                record(out);
                return true;
            }
            if (r == FrameAssembler::Malformed) {
                why = QStringLiteral("malformed frame: ") + rx.errorText();
                return false;
            }
            // Checked only after an incomplete parse, so a frame that is already buffered is still
            // returned after stop or timeout.
            if (stop || deadline.hasExpired()) {
                why = QStringLiteral("no frame within %1 ms").arg(stepTimeoutMs);
                return false;
            }
            if (!fill(deadline, why))
                return false;
        }
    }

    // Never reads from the socket. It succeeds only if a whole frame is already buffered; an
    // incomplete or malformed buffer both give false.
    bool takeBufferedFrame(Fields &out) override
    {
        FrameAssembler rx;
        rx.append(in);
        const qint64 before = rx.size();
        if (rx.take(out, unicodeMode) != FrameAssembler::Complete)
            return false;
        in.remove(0, qsizetype(before - rx.size()));
        record(out);
        return true;
    }

    // Takes exactly count unframed bytes, such as the ">" or key+"*" handshakes. On timeout the
    // reason shows in hex what did arrive.
    bool readRaw(int count, QByteArray &out, QString &why)
    {
        QDeadlineTimer deadline(stepTimeoutMs);
        while (in.size() < count) {
            if (stop || deadline.hasExpired()) {
                why = QStringLiteral("only %1 of %2 bytes within %3 ms: %4")
                          .arg(in.size()).arg(count).arg(stepTimeoutMs).arg(QString::fromLatin1(in.toHex(' ')));
                return false;
            }
            if (!fill(deadline, why))
                return false;
        }
        out = in.left(count);
        in.remove(0, count);
        return true;
    }

    // Blocks until all bytes have left Qt's buffer. It returns false if there is no connected link
    // or a write wait fails.
    bool sendBytes(const QByteArray &bytes) override
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return false;
        socket->write(bytes);
        while (socket->bytesToWrite() > 0) {
            if (!socket->waitForBytesWritten(stepTimeoutMs))
                return false;
        }
        return true;
    }

    bool sendFrame(const Fields &fields) override
    {
        return sendBytes(FrameCodec::encode(fields, unicodeMode));
    }

    bool isUnicode() const override { return unicodeMode; }

    // Waits in 50 ms slices for a connection. It replaces any previous link and starts the new one
    // with an empty buffer in byte mode.
    bool acceptOn(QTcpServer *server, QString &why)
    {
        QDeadlineTimer deadline(stepTimeoutMs);
        while (!server->hasPendingConnections()) {
            if (stop || deadline.hasExpired()) {
                why = QStringLiteral("no connection within %1 ms").arg(stepTimeoutMs);
                return false;
            }
            server->waitForNewConnection(50);
        }
        QTcpSocket *s = server->nextPendingConnection();
        // The server parents the sockets it hands out; detaching this one leaves the unique_ptr as
        // its only owner.
        s->setParent(nullptr);
        socket.reset(s);
        // Disables Nagle batching, so each small frame goes out at once, which sendSlowly's
        // byte-by-byte writes and expectTogether's checks depend on.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        in.clear();
        unicodeMode = false;
        return true;
    }

    // Runs on the server thread, which creates and destroys every socket and listener so they stay
    // in that thread.
    void run()
    {
        listener = std::make_unique<QTcpServer>();
        jobListener = std::make_unique<QTcpServer>();
        channelListener = std::make_unique<QTcpServer>();
        jobChannelListener = std::make_unique<QTcpServer>();
        // If no adjacent pair could be bound, a lone port is used; its channel listener is then
        // not listening, and acceptChannel reports that.
        if (!listenWithNextPort(*listener, *channelListener))
            listener->listen(QHostAddress::LocalHost, 0);
        if (!listenWithNextPort(*jobListener, *jobChannelListener))
            jobListener->listen(QHostAddress::LocalHost, 0);
        mainPort = listener->serverPort();
        redirPort = jobListener->serverPort();
        // start() spins on this flag, so port() and jobPort() are valid once start() returns.
        ready = true;

        for (int i = 0; i < script.size() && !stop; ++i) {
            QString why;
            if (!script[i].run(*this, why)) {
                QMutexLocker lock(&mutex);
                // Step numbers are 1-based, e.g. "step 3 (expect ["SIG"]): received ["GO"]".
                failureText = QStringLiteral("step %1 (%2): %3").arg(i + 1).arg(script[i].description, why);
                break;
            }
        }
        // Aborting after a failure drops the link, so the client sees it end instead of waiting
        // for a reply that will not come.
        const bool failed = !failure().isEmpty();
        if (failed && socket)
            socket->abort();
        // Set before the linger loop, so wait() can return while the link is still open.
        done = true;
        // Keep the link open and keep listening to it until the test is over, so
        // the client's late messages are logged and its close is not premature.
        while (!stop) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                // Logs each complete frame that comes in; incomplete bytes stay in the buffer for
                // the next pass.
                socket->waitForReadyRead(20);
                in += socket->readAll();
                Fields f;
                QString ignored;
                FrameAssembler rx;
                rx.append(in);
                const qint64 before = rx.size();
                while (rx.take(f, unicodeMode) == FrameAssembler::Complete)
                    record(f);
                in.remove(0, qsizetype(before - rx.size()));
            } else {
                QThread::msleep(10);
            }
        }
        // Everything is torn down here on the server thread, after stop, before join() returns in
        // the destructor.
        if (socket)
            socket->abort();
        socket.reset();
        if (channel)
            channel->abort();
        channel.reset();
        listener.reset();
        jobListener.reset();
        channelListener.reset();
        jobChannelListener.reset();
    }

    QString failure() const
    {
        QMutexLocker lock(&mutex);
        return failureText;
    }
};

// --- steps ----------------------------------------------------------------

namespace {

// Reads the next frame and holds it to `pattern`; on a mismatch why shows what came.
bool readMatching(Peer &p, const Fields &pattern, QString &why)
{
    // A read failure keeps readFrame's reason; a mismatch replaces it with the frame that arrived.
    Fields got;
    if (!p.readFrame(got, why))
        return false;
    if (!matches(pattern, got)) {
        why = QStringLiteral("received ") + show(got);
        return false;
    }
    return true;
}

// The failure of a send: the client's end is gone.
bool linkNotOpen(QString &why)
{
    // Always returns false, so it can end an expression like sendFrame(...) || linkNotOpen(why).
    why = QStringLiteral("link not open");
    return false;
}

} // namespace

// Waits for the first frame as usual, but each later frame must already be buffered when asked
// for, with no further socket read. This checks that the client sent them together in one burst.
Step expectTogether(const QList<Fields> &patterns)
{
    QStringList shown;
    for (const Fields &pattern : patterns)
        shown << show(pattern);
    return {QStringLiteral("expect together ") + shown.join(QLatin1Char(' ')),
            [patterns](Peer &p, QString &why) {
                for (int i = 0; i < patterns.size(); ++i) {
                    Fields got;
                    // Only the first frame may wait on the socket; later ones come from the buffer
                    // alone.
                    if (i == 0 ? !p.readFrame(got, why) : !p.takeBufferedFrame(got)) {
                        if (i > 0)
                            why = QStringLiteral("frame %1 did not come in the same write").arg(i + 1);
                        return false;
                    }
                    if (!matches(patterns.at(i), got)) {
                        why = QStringLiteral("received ") + show(got);
                        return false;
                    }
                }
                return true;
            }};
}

Step expect(const Fields &pattern)
{
    return {QStringLiteral("expect ") + show(pattern),
            [pattern](Peer &p, QString &why) { return readMatching(p, pattern, why); }};
}

// The empty pattern matches only a frame with zero fields.
Step expectAck() { return expect({}); }

Step send(const Fields &fields)
{
    return {QStringLiteral("send ") + show(fields),
            [fields](Peer &p, QString &why) { return p.sendFrame(fields) || linkNotOpen(why); }};
}

// Sleeps msPerByte before each single-byte write, so the client must rebuild a frame from many
// small reads. For example, a 20-byte frame at 10 ms per byte takes at least 200 ms. The frame is
// encoded in the link's current mode.
Step sendSlowly(const Fields &fields, int msPerByte)
{
    return {QStringLiteral("send slowly ") + show(fields), [fields, msPerByte](Peer &p, QString &why) {
                const QByteArray bytes = FrameCodec::encode(fields, p.isUnicode());
                for (char b : bytes) {
                    QThread::msleep(ulong(msPerByte));
                    if (!p.sendBytes(QByteArray(1, b)))
                        return linkNotOpen(why);
                }
                return true;
            }};
}

// Builds a frame's head without its text. It holds the frame's whole length in units (its own four
// included), a 2 in two units, the code block's length (4 + code units), the code itself, and the
// text block's length (4 + textUnits). For example, code "GO" with textUnits 3 gives total 4+2+6+7
// = 19, and in byte mode the 16 bytes 00 00 00 13, 00 02, 00 00 00 06, 'G' 'O', 00 00 00 07.
QByteArray frameHead(const QString &code, quint32 textUnits, bool unicode)
{
    // A number of `count` units, most significant first; a Unicode unit's high byte is 0.
    const auto number = [unicode](quint32 n, int count) {
        QByteArray out;
        for (int i = count - 1; i >= 0; --i) {
            // Writes the value bytes from the high byte down; in Unicode mode each is followed by
            // a zero byte, making a two-byte unit.
            out.append(char((n >> (8 * i)) & 0xFF));
            if (unicode)
                out.append('\0');
        }
        return out;
    };
    const quint32 codeUnits = quint32(code.size());
    const quint32 total = 4 + 2 + (4 + codeUnits) + (4 + textUnits);
    QByteArray head = number(total, 4) + number(2, 2) + number(4 + codeUnits, 4);
    head += unicode ? QByteArray(reinterpret_cast<const char *>(code.utf16()), qsizetype(codeUnits) * 2)
                    : code.toLatin1();
    return head + number(4 + textUnits, 4);
}

Step sendRaw(const QByteArray &bytes)
{
    return {QStringLiteral("send raw ") + QString::fromLatin1(bytes.toHex(' ')),
            [bytes](Peer &p, QString &why) { return p.sendBytes(bytes) || linkNotOpen(why); }};
}

// Compares exact bytes read outside the frame layer; the failure text is the hex of the bytes that
// did arrive.
Step expectRaw(const QByteArray &bytes)
{
    return {QStringLiteral("expect raw ") + QString::fromLatin1(bytes.toHex(' ')), [bytes](Peer &p, QString &why) {
                QByteArray got;
                if (!static_cast<MServer::Impl &>(p).readRaw(int(bytes.size()), got, why))
                    return false;
                if (got != bytes) {
                    why = QStringLiteral("received ") + QString::fromLatin1(got.toHex(' '));
                    return false;
                }
                return true;
            }};
}

// The expected request gets "!" put before its first field, and the step answers with a lone echo
// frame followed by reply. For example, answer({"SIG","**"}, {"x"}) waits for ["!SIG", "**"], then
// sends ["!SIG"] and ["x"]. An empty request becomes the pattern ["!"].
Step answer(const Fields &request, const Fields &reply)
{
    Fields pattern = request;
    const QString echo = QLatin1Char('!') + request.value(0);
    if (pattern.isEmpty())
        pattern.append(echo);
    else
        pattern[0] = echo;
    return {QStringLiteral("answer ") + show(pattern) + QStringLiteral(" with ") + show(reply),
            [pattern, echo, reply](Peer &p, QString &why) {
                if (!readMatching(p, pattern, why))
                    return false;
                return (p.sendFrame({echo}) && p.sendFrame(reply)) || linkNotOpen(why);
            }};
}

// Applies to every later read and write on the current link, until a new link resets it to byte
// mode.
Step unicode(bool on)
{
    return {on ? QStringLiteral("unicode on") : QStringLiteral("unicode off"), [on](Peer &p, QString &) {
                static_cast<MServer::Impl &>(p).unicodeMode = on;
                return true;
            }};
}

Step pause(int ms)
{
    return {QStringLiteral("pause %1 ms").arg(ms), [ms](Peer &, QString &) {
                QThread::msleep(ulong(ms));
                return true;
            }};
}

// Any byte fails the step, including leftovers already in the buffer from earlier steps. When the
// link is closed it polls every 5 ms until the time runs out.
Step expectSilence(int ms)
{
    return {QStringLiteral("silence for %1 ms").arg(ms), [ms](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                QDeadlineTimer deadline(ms);
                while (!deadline.hasExpired()) {
                    if (impl.socket && impl.socket->state() == QAbstractSocket::ConnectedState)
                        impl.socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                    else
                        QThread::msleep(5);
                    if (impl.socket)
                        impl.in += impl.socket->readAll();
                    if (!impl.in.isEmpty()) {
                        why = QStringLiteral("received ") + QString::fromLatin1(impl.in.toHex(' '));
                        return false;
                    }
                }
                return true;
            }};
}

// flag is held by reference, so it must outlive the server's run. The step polls in 5 ms slices
// and succeeds as soon as the flag is set. It fails if bytes show up while the flag is still
// unset, or if ms passes first.
Step expectSilenceUntil(const std::atomic<bool> &flag, const QString &what, int ms)
{
    return {QStringLiteral("silence until ") + what, [&flag, what, ms](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                QDeadlineTimer deadline(ms);
                for (;;) {
                    if (impl.socket && impl.socket->state() == QAbstractSocket::ConnectedState)
                        impl.socket->waitForReadyRead(5);
                    else
                        QThread::msleep(5);
                    if (impl.socket)
                        impl.in += impl.socket->readAll();
                    // Read after the bytes: bytes already here while the flag is still unset
                    // were sent before it; once it is set they may be the client's next frame,
                    // left for the next step.
                    const bool set = flag;
                    if (!impl.in.isEmpty() && !set) {
                        why = QStringLiteral("received ") + QString::fromLatin1(impl.in.toHex(' '));
                        return false;
                    }
                    if (set)
                        return true;
                    if (deadline.hasExpired()) {
                        why = QStringLiteral("no ") + what;
                        return false;
                    }
                }
            }};
}

// Here the server dials out to a client that is listening, rather than accepting; the new link
// starts with an empty buffer in byte mode.
Step connectTo(quint16 port)
{
    return {QStringLiteral("connect to %1").arg(port), [port](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                impl.socket = std::make_unique<QTcpSocket>();
                impl.socket->connectToHost(QHostAddress::LocalHost, port);
                if (!impl.socket->waitForConnected(impl.stepTimeoutMs)) {
                    why = impl.socket->errorString();
                    return false;
                }
                impl.socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                impl.in.clear();
                impl.unicodeMode = false;
                return true;
            }};
}

Step acceptLink()
{
    return {QStringLiteral("accept"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                return impl.acceptOn(impl.listener.get(), why);
            }};
}

// Chains three sub-steps that share one reason string: accept on the main port, a raw ">", then a
// frame holding only sessionId. A failure carries this step's description with the sub-step's
// reason.
Step acceptRequest(const QString &sessionId)
{
    const Step accept = acceptLink();
    const Step marker = expectRaw(QByteArray(">"));
    const Step id = expect({sessionId});
    return {QStringLiteral("accept request link for ") + sessionId, [=](Peer &p, QString &why) {
                return accept.run(p, why) && marker.run(p, why) && id.run(p, why);
            }};
}

// The job port sent is jobPort(), which acceptJob then listens on.
Step redirect(const QString &key)
{
    return {QStringLiteral("redirect with key ") + key, [key](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                return impl.sendFrame({QStringLiteral("REDIR"), QString::number(impl.redirPort), key})
                       || linkNotOpen(why);
            }};
}

// Aborts the request link first, then accepts on the job port. It expects the key's Latin-1 bytes
// plus "*" raw, and then a CONNECT frame. For example, key "K1" must arrive as 4B 31 2A.
Step acceptJob(const QString &key)
{
    const Step keyBytes = expectRaw(key.toLatin1() + '*');
    const Step connectMsg = expect({QStringLiteral("CONNECT")});
    return {QStringLiteral("accept job link with key ") + key, [=](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (impl.socket)
                    impl.socket->abort();   // the request link has served its purpose
                return impl.acceptOn(impl.jobListener.get(), why) && keyBytes.run(p, why)
                       && connectMsg.run(p, why);
            }};
}

// A graceful close that never fails; it waits up to the step timeout for the disconnect to finish.
Step close()
{
    return {QStringLiteral("close"), [](Peer &p, QString &) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (impl.socket) {
                    impl.socket->flush();
                    impl.socket->disconnectFromHost();
                    if (impl.socket->state() != QAbstractSocket::UnconnectedState)
                        impl.socket->waitForDisconnected(impl.stepTimeoutMs);
                }
                return true;
            }};
}

Step reset()
{
    return {QStringLiteral("reset"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.socket || impl.socket->socketDescriptor() < 0)
                    return linkNotOpen(why);
                // A zero linger time makes the close a reset.
                const ::linger zero{1, 0};
                ::setsockopt(int(impl.socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &zero, sizeof zero);
                impl.socket->abort();
                return true;
            }};
}

// Succeeds once the client has closed the link. Frames that arrived before the close are logged,
// and trailing incomplete bytes are dropped with the buffer.
Step expectClose()
{
    return {QStringLiteral("expect close"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                QDeadlineTimer deadline(impl.stepTimeoutMs);
                while (impl.socket && impl.socket->state() == QAbstractSocket::ConnectedState) {
                    if (impl.stop || deadline.hasExpired()) {
                        why = QStringLiteral("still open after %1 ms").arg(impl.stepTimeoutMs);
                        return false;
                    }
                    impl.socket->waitForReadyRead(20);
                    impl.in += impl.socket->readAll();
                }
                // Log what the client said on its way out.
                FrameAssembler rx;
                rx.append(impl.in);
                Fields f;
                while (rx.take(f, impl.unicodeMode) == FrameAssembler::Complete)
                    impl.record(f);
                impl.in.clear();
                return true;
            }};
}

// --- the output channel -------------------------------------------------------

namespace {

bool noChannel(QString &why)
{
    why = QStringLiteral("no output channel");
    return false;
}

} // namespace

// Picks the channel listener that pairs with the port the current link came in on (job link to job
// channel, main link to main channel). For example, a link on 40000 expects the channel on 40001.
// A link made by connectTo matches neither. A single deadline covers both the accept and the first
// byte, which must be "*". Any bytes after it stay in channelIn.
Step acceptChannel()
{
    return {QStringLiteral("accept the output channel"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.socket) {
                    why = QStringLiteral("no link");
                    return false;
                }
                const quint16 linkPort = impl.socket->localPort();
                QTcpServer *server = linkPort == impl.jobListener->serverPort() ? impl.jobChannelListener.get()
                                   : linkPort == impl.listener->serverPort()    ? impl.channelListener.get()
                                                                                : nullptr;
                if (!server || !server->isListening()) {
                    why = QStringLiteral("no listener on port %1").arg(linkPort + 1);
                    return false;
                }
                QDeadlineTimer deadline(impl.stepTimeoutMs);
                while (!server->hasPendingConnections()) {
                    if (impl.stop || deadline.hasExpired()) {
                        why = QStringLiteral("no channel connection on port %1 within %2 ms")
                                  .arg(server->serverPort()).arg(impl.stepTimeoutMs);
                        return false;
                    }
                    server->waitForNewConnection(50);
                }
                QTcpSocket *s = server->nextPendingConnection();
                s->setParent(nullptr);
                impl.channel.reset(s);
                impl.channelIn.clear();
                while (impl.channelIn.isEmpty()) {
                    if (impl.stop || deadline.hasExpired()) {
                        why = QStringLiteral("no \"*\" on the channel within %1 ms").arg(impl.stepTimeoutMs);
                        return false;
                    }
                    impl.channel->waitForReadyRead(20);
                    impl.channelIn += impl.channel->readAll();
                }
                const QByteArray first = impl.channelIn.left(1);
                impl.channelIn.remove(0, 1);
                if (first != "*") {
                    why = QStringLiteral("received ") + QString::fromLatin1(first.toHex(' '));
                    return false;
                }
                return true;
            }};
}

// For links made by connectTo: the client's channel is expected on its own port + 1, e.g. peer
// 50000 gives 50001.
Step connectChannel()
{
    return {QStringLiteral("connect the output channel"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.socket) {
                    why = QStringLiteral("no link");
                    return false;
                }
                const int port = impl.socket->peerPort() + 1;
                impl.channel = std::make_unique<QTcpSocket>();
                impl.channel->connectToHost(QHostAddress::LocalHost, quint16(port));
                if (!impl.channel->waitForConnected(impl.stepTimeoutMs)) {
                    why = QStringLiteral("port %1: ").arg(port) + impl.channel->errorString();
                    return false;
                }
                impl.channelIn.clear();
                return true;
            }};
}

Step sendChannel(const QByteArray &bytes)
{
    return {QStringLiteral("send on the channel ") + QString::fromLatin1(bytes.toHex(' ')),
            [bytes](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.channel || impl.channel->state() != QAbstractSocket::ConnectedState)
                    return noChannel(why);
                impl.channel->write(bytes);
                while (impl.channel->bytesToWrite() > 0) {
                    if (!impl.channel->waitForBytesWritten(impl.stepTimeoutMs)) {
                        why = impl.channel->errorString();
                        return false;
                    }
                }
                return true;
            }};
}

// Repeats piece until bytes have been sent, with the last piece cut short. A negative count
// streams until the channel closes. For example, piece 1000 and bytes 2500 send 1000, 1000 and
// 500. The client closing the channel mid-stream counts as success.
Step streamChannel(const QByteArray &piece, qint64 bytes)
{
    return {QStringLiteral("stream %1 bytes on the channel").arg(bytes), [piece, bytes](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.channel || impl.channel->state() != QAbstractSocket::ConnectedState)
                    return noChannel(why);
                QTcpSocket &channel = *impl.channel;
                for (qint64 sent = 0; bytes < 0 || sent < bytes;) {
                    const QByteArray next = bytes < 0 || bytes - sent >= piece.size() ? piece : piece.left(bytes - sent);
                    channel.write(next);
                    sent += next.size();
                    // Keeps at most four pieces queued in Qt, so memory stays bounded and a client
                    // that stops reading holds the loop here.
                    while (channel.bytesToWrite() > 4 * piece.size()) {
                        if (!channel.waitForBytesWritten(impl.stepTimeoutMs)) {
                            if (channel.state() != QAbstractSocket::ConnectedState)
                                return true;
                            why = channel.errorString();
                            return false;
                        }
                    }
                    if (channel.state() != QAbstractSocket::ConnectedState)
                        return true;
                }
                while (channel.bytesToWrite() > 0) {
                    if (!channel.waitForBytesWritten(impl.stepTimeoutMs)) {
                        why = channel.errorString();
                        return false;
                    }
                }
                return true;
            }};
}

// Bytes still buffered in channelIn, such as those that followed the "*" in acceptChannel, fail
// this step as well.
Step expectChannelSilence(int ms)
{
    return {QStringLiteral("channel silent for %1 ms").arg(ms), [ms](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.channel)
                    return noChannel(why);
                QDeadlineTimer deadline(ms);
                while (!deadline.hasExpired()) {
                    if (impl.channel->state() == QAbstractSocket::ConnectedState)
                        impl.channel->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
                    else
                        QThread::msleep(5);
                    impl.channelIn += impl.channel->readAll();
                    if (!impl.channelIn.isEmpty()) {
                        why = QStringLiteral("received ") + QString::fromLatin1(impl.channelIn.toHex(' '));
                        return false;
                    }
                }
                return true;
            }};
}

Step closeChannel()
{
    return {QStringLiteral("close the output channel"), [](Peer &p, QString &why) {
                auto &impl = static_cast<MServer::Impl &>(p);
                if (!impl.channel)
                    return noChannel(why);
                impl.channel->flush();
                impl.channel->disconnectFromHost();
                if (impl.channel->state() != QAbstractSocket::UnconnectedState)
                    impl.channel->waitForDisconnected(impl.stepTimeoutMs);
                // Dropping the socket makes later channel steps report that there is no output
                // channel.
                impl.channel.reset();
                return true;
            }};
}

// fn runs on the server thread with the live Peer, in order with the other steps.
Step call(const QString &description, std::function<bool(Peer &, QString &)> fn)
{
    return {description, std::move(fn)};
}

// flag is held by reference and polled every 5 ms. why is filled even on success, but it is read
// only when the step fails.
Step waitUntil(const std::atomic<bool> &flag, const QString &what, int ms)
{
    return {what, [&flag, what, ms](Peer &, QString &why) {
                QDeadlineTimer deadline(ms);
                while (!flag && !deadline.hasExpired())
                    QThread::msleep(5);
                why = QStringLiteral("no ") + what;
                return bool(flag);
            }};
}

// --- MServer --------------------------------------------------------------

MServer::MServer(QList<Step> script) : d(std::make_unique<Impl>())
{
    // Only stores the script; nothing listens or runs until start() or startAccepted().
    d->script = std::move(script);
}

MServer::~MServer()
{
    // stop ends any waiting step and the linger loop; join waits for the thread's teardown. A
    // server that was never started has no thread to join.
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
}

void MServer::setStepTimeoutMs(int ms) { d->stepTimeoutMs = ms; }

void MServer::start()
{
    // Spins in 1 ms sleeps until run() has published both ports.
    d->thread = std::thread([impl = d.get()] { impl->run(); });
    while (!d->ready)
        QThread::msleep(1);
}

// For a link under test that accepts rather than dials. It listens through SocketX on listenPort
// (a fresh free port when 0), puts connectTo that port at the front of the script, and pumps
// events so OnAccept hands the handle to link on this thread. It returns false when listening
// fails, or when the script fails before any accept.
bool MServer::startAccepted(MLink &link, quint16 listenPort)
{
    if (listenPort == 0)
        listenPort = freePortWithNextPort();
    SocketX listener;
    listener.setLocalAddress(QStringLiteral("127.0.0.1"));
    listener.setLocalPort(SocketX::foldPort(listenPort));
    if (listener.Listen() != 0)
        return false;
    const quint16 port = quint16(SocketX::unfoldPort(listener.LocalPort()));
    bool accepted = false;
    // listener and accepted are locals captured by reference, used while pumpUntil runs below.
    QObject::connect(&listener, &SocketX::OnAccept, &listener, [&](int handle, qint16) {
        link.Accept(handle, SocketX::unfoldPort(listener.LocalPort()));
        accepted = true;
    });
    d->script.prepend(connectTo(port));
    start();
    // The script may already be done (or the link closed again) by the time the
    // link has accepted; only a failed connect step means no link.
    pumpUntil([&] { return accepted || !d->failure().isEmpty(); });
    return accepted;
}

quint16 MServer::port() const { return d->mainPort; }
quint16 MServer::jobPort() const { return d->redirPort; }

// Keeps this thread's events running until the script ends or ms passes. It is true only when the
// script finished with no failure.
bool MServer::wait(int ms)
{
    pumpUntil([this] { return bool(d->done); }, ms);
    return d->done && d->failure().isEmpty();
}

bool MServer::finished() const { return d->done; }

// Reports "script not finished" while the script is still running with no failure; an empty string
// means every step passed.
QString MServer::failure() const
{
    if (!d->done && d->failure().isEmpty())
        return QStringLiteral("script not finished");
    return d->failure();
}

QList<Fields> MServer::received() const
{
    // Returns a copy taken under the lock, while the server thread may still be appending.
    QMutexLocker lock(&d->mutex);
    return d->log;
}

// Runs Qt events in batches of up to 5 ms, with a 200 µs sleep between checks. It is true as soon
// as done() holds, even with the deadline already past, and false once the deadline expires first.
bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

} // namespace mserver
