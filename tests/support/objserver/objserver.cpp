/*
 * Serves a scripted object protocol of one JSON object per line from a loopback TCP server that
 * runs its own thread and event loop. start() creates that thread, whose readyRead handler splits
 * incoming bytes at newlines and passes each line to Impl::serve. serve builds a Call and asks
 * answer() for a Reply, which comes from a registered handler, else the factory defaults, else the
 * built-in result-set members, else MemberNotFound; it then logs the call and writes, withholds or
 * replaces the reply according to its kind. Handlers, classes, result sets, the object table,
 * cursors, the log and the session lists are shared between the test thread and the server thread
 * under one mutex. playDebugTarget and playAttachTarget register handlers that start further
 * threads, which ask a Sentry for a task and run an mserver::MServer session there; the destructor
 * quits the server loop before joining those threads.
 */
#include "objserver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace objserver {

namespace {

// Factory member names by position: a request with "call": n takes entry n-1, so 1 is Connect, 2
// Disconnect and 11 ResultSet; a number outside the list is named "#n".
const QStringList FactoryMembers{
    "Connect", "Disconnect", "SetLogMask", "New", "Open", "OpenEx", "OpenId", "Static", "ConnectDlg",
    "IsConnected", "ResultSet", "GetClassName", "GetID", "GetErrorText", "SetOutput", "GetLastErrorCount",
    "GetLastErrorNumber", "GetLastErrorParamCount", "GetLastErrorParam", "DynamicSQL", "TransactionStart",
    "TransactionRollBack", "TransactionCommit", "TransactionLevel", "SetCacheLog", "GetConnectionList",
    "IsMultibyte"};

// Object calls on this class fall through to resultSetMember, and the factory's ResultSet call
// hands out objects of it.
const QString ResultSetClass = QStringLiteral("%ResultSet");

// Wrapping the value in a one-element array lets strings and scalars serialize too, and mid strips
// the brackets: "Ann" becomes ["Ann"] and then "Ann" with its quotes. An object flagged missing
// shows as <missing>.
QString argText(const QJsonValue &value)
{
    if (value.isObject() && value.toObject().value("missing").toBool())
        return QStringLiteral("<missing>");
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString argsText(const QJsonArray &args)
{
    QStringList parts;
    for (const QJsonValue &arg : args)
        parts.append(argText(arg));
    return parts.join(QLatin1Char(','));
}

// Takes the IPv4 form when the peer has one, so an IPv4-mapped IPv6 peer reads as 127.0.0.1.
QString peerText(const QTcpSocket &socket)
{
    bool ok = false;
    const quint32 v4 = socket.peerAddress().toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : socket.peerAddress().toString();
}

// Before the first Next current is -1; once Next has run past the last row it equals rows.size().
struct Cursor
{
    QList<QStringList> rows;
    int current = -1;
};

} // namespace

// Strings come back unquoted and other values as compact JSON, so an argument 5 gives "5"; an
// index at or past the end gives an empty string.
QString Call::text(int i) const
{
    if (i >= args.size())
        return QString();
    const QJsonValue v = args.at(i);
    return v.isString() ? v.toString() : argText(v);
}

Reply Reply::value(const QJsonValue &value)
{
    Reply r;
    r.kind = Kind::Value;
    r.data = value;
    return r;
}

Reply Reply::object(const QString &className)
{
    Reply r;
    r.kind = Kind::Object;
    r.text = className;
    return r;
}

Reply Reply::existing(qint64 objectId)
{
    Reply r;
    r.kind = Kind::Existing;
    // The id travels as a double, and serve copies it into {"obj": id} as it is.
    r.data = double(objectId);
    return r;
}

Reply Reply::error(qint32 number, const QString &source, const QString &description)
{
    Reply r;
    r.kind = Kind::Error;
    r.data = number;
    r.text = source;
    r.description = description;
    return r;
}

Reply Reply::silence()
{
    Reply r;
    r.kind = Kind::Silence;
    return r;
}

Reply Reply::close()
{
    Reply r;
    r.kind = Kind::Close;
    return r;
}

Reply Reply::raw(const QByteArray &bytes)
{
    Reply r;
    r.kind = Kind::Raw;
    r.bytes = bytes;
    return r;
}

Reply Reply::flood(qint64 bytes, int sliceBytes, int msPerSlice)
{
    Reply r;
    r.kind = Kind::Flood;
    r.count = bytes;
    r.sliceBytes = sliceBytes;
    r.msPerSlice = msPerSlice;
    return r;
}

Reply Reply::floodAfter(const QByteArray &first, qint64 bytes, int sliceBytes)
{
    // Built on flood() with its default pacing of 0, so the flood follows the client's reads;
    // serve writes these bytes before the first slice.
    Reply r = flood(bytes, sliceBytes);
    r.bytes = first;
    return r;
}

struct ObjServer::Impl
{
    // Guards every container, the log, the counters and the session vectors; the atomics below are
    // read without it.
    mutable QMutex mutex;
    // key() lowercases the member, so lookup ignores the member's case but not the class's.
    QHash<QString, Handler> handlers;   // "class\nmember"
    QSet<QString> classes;
    // Rows per (class, query) as given to addResultSet; a ResultSet reply copies them into a new
    // Cursor.
    QHash<QPair<QString, QString>, QList<QStringList>> resultSets;
    QHash<qint64, QString> objects;     // id -> class
    QHash<qint64, Cursor> cursors;      // result-set objects
    // Ids start at 1 because object 0 means the factory in a Call.
    qint64 nextId = 1;
    QStringList log;
    int connections = 0;
    // Set by startFlood and lowered by each slice sent; floodLeft() reads it from the test thread.
    std::atomic<qint64> floodLeft{0};
    std::atomic<int> replyDelayMs{0};

    QThread *thread = nullptr;
    QEventLoop *loop = nullptr;
    quint16 port = 0;

    DebugTargetOptions target;
    // Lets Enable start the played process once only, however often it is called.
    bool targetPlayed = false;
    AttachTargetOptions attachTarget;
    QSet<QString> attachedProcesses;   // the PIDs whose played process has connected
    std::vector<std::thread> sessionThreads;
    std::vector<std::unique_ptr<mserver::MServer>> sessions;   // the last is session()
    QString sessionFailure;
    // Set by playServerProcess once it has started a session or given up; waitForSession polls it,
    // and launchAttach clears it before each launch.
    std::atomic<bool> sessionSettled{false};
    // Set by the destructor so a playServerProcess still asking the Sentry stops retrying.
    std::atomic<bool> stopping{false};

    static QString key(const QString &className, const QString &member)
    {
        return className + QLatin1Char('\n') + member.toLower();
    }

    void run(QTcpServer &server)
    {
        // Runs on the server thread; each accepted socket gets its own buffer, shared by its
        // readyRead lambda, so a partial line is kept until its newline arrives.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                {
                    QMutexLocker lock(&mutex);
                    ++connections;
                }
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // The loop ends when no whole line is left or a reply has closed the socket,
                    // so lines after a Close or Disconnect are not served.
                    for (int end = buffer->indexOf('\n'); end >= 0 && socket->isOpen(); end = buffer->indexOf('\n')) {
                        const QByteArray line = buffer->left(end);
                        buffer->remove(0, end + 1);
                        serve(*socket, line);
                    }
                });
            }
        });
    }

    void serve(QTcpSocket &socket, const QByteArray &line)
    {
        // A line that is not a JSON object gives an empty request: object 0 with dispId 0, which
        // factoryDefault answers as not scripted.
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        Call call;
        call.args = request.value("args").toArray();
        call.peerAddress = peerText(socket);
        call.id = request.value("id");
        if (request.contains("call")) {
            call.dispId = request.value("call").toInt();
            // A request with "call" is a factory call by number; otherwise obj and member address
            // an object, whose class comes from the table filled when it was handed out ("?" for
            // an unknown id).
            call.member = FactoryMembers.value(call.dispId - 1, QStringLiteral("#%1").arg(call.dispId));
        } else {
            call.object = qint64(request.value("obj").toDouble());
            call.member = request.value("member").toString();
            QMutexLocker lock(&mutex);
            call.className = objects.value(call.object, QStringLiteral("?"));
        }
        // The entry is built before answering so that Silence, Close, Raw and Flood still log the
        // call; an Object reply appends the new id later.
        QString entry = call.object == 0
                            ? QStringLiteral("%1(%2)").arg(call.member, argsText(call.args))
                            : QStringLiteral("%1#%2.%3(%4)").arg(call.className).arg(call.object).arg(call.member,
                                                                                                  argsText(call.args));
        // The sleep blocks the server thread, so it also holds back every later line from any
        // client.
        if (const int delay = replyDelayMs)
            QThread::msleep(delay);
        const Reply reply = answer(call);
        QJsonObject out;
        switch (reply.kind) {
        // These four kinds return without writing a JSON reply, so the request's id is never
        // echoed for them.
        case Reply::Kind::Silence:
            appendLog(entry);
            return;
        case Reply::Kind::Close:
            appendLog(entry);
            socket.disconnectFromHost();
            return;
        case Reply::Kind::Raw:
            appendLog(entry);
            socket.write(reply.bytes);
            socket.flush();
            return;
        case Reply::Kind::Flood:
            appendLog(entry);
            if (!reply.bytes.isEmpty())
                socket.write(reply.bytes);
            startFlood(socket, reply);
            return;
        case Reply::Kind::Error:
            out.insert("err", QJsonObject{{"number", reply.data.toInteger()},
                                          {"source", reply.text},
                                          {"description", reply.description}});
            break;
        case Reply::Kind::Object: {
            qint64 id = 0;
            {
                QMutexLocker lock(&mutex);
                id = nextId++;
                objects.insert(id, reply.text);
                // Only the factory's ResultSet call (dispId 11) seeds a cursor, with the rows for
                // its (class, query) arguments; a %ResultSet handed out any other way finds an
                // empty cursor and answers Next with 0.
                if (reply.text == ResultSetClass && call.dispId == 11)
                    cursors.insert(id, Cursor{resultSets.value({call.text(0), call.text(1)}), -1});
            }
            entry += QStringLiteral(" -> %1#%2").arg(reply.text).arg(id);
            out.insert("ret", QJsonObject{{"obj", double(id)}});
            break;
        }
        case Reply::Kind::Existing:
            out.insert("ret", QJsonObject{{"obj", reply.data}});
            break;
        case Reply::Kind::Value:
            // An undefined value goes out as null, so "ret" is present in every value reply.
            out.insert("ret", reply.data.isUndefined() ? QJsonValue(QJsonValue::Null) : reply.data);
            break;
        }
        if (!call.id.isUndefined())
            out.insert("id", call.id);
        appendLog(entry);
        socket.write(QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n');
        socket.flush();
        // After answering Disconnect (dispId 2) the server closes the connection itself.
        if (call.object == 0 && call.dispId == 2)
            socket.disconnectFromHost();
    }

    // Writes 'x' a slice at a time: when the socket has sent the last one, or paced.
    void startFlood(QTcpSocket &socket, const Reply &reply)
    {
        // more() sends only when the previous slice has left the socket's buffer, so at most one
        // slice is queued: 600 KiB with the default 256 KiB slices goes out as 256, 256 and 88
        // KiB.
        floodLeft = reply.count;
        const qint64 slice = reply.sliceBytes;
        auto more = [this, socket = &socket, slice] {
            if (floodLeft <= 0 || socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            const qint64 n = std::min<qint64>(slice, floodLeft);
            floodLeft -= n;
            socket->write(QByteArray(int(n), 'x'));
        };
        // A paced flood uses a timer parented to the socket, so it goes with the socket; an
        // unpaced one refills on each bytesWritten. The direct call below sends the first slice.
        if (reply.msPerSlice > 0) {
            auto *timer = new QTimer(&socket);
            QObject::connect(timer, &QTimer::timeout, &socket, more);
            timer->start(reply.msPerSlice);
        } else {
            QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
        }
        more();
    }

    void appendLog(const QString &entry)
    {
        QMutexLocker lock(&mutex);
        log.append(entry);
    }

    // The handler is copied under the lock and called without it, because handlers such as enable
    // take the mutex themselves.
    Reply answer(const Call &call)
    {
        Handler handler;
        {
            QMutexLocker lock(&mutex);
            handler = handlers.value(key(call.className, call.member));
        }
        if (handler)
            return handler(call);
        if (call.object == 0)
            return factoryDefault(call);
        if (call.className == ResultSetClass)
            return resultSetMember(call);
        return Reply::error(MemberNotFound, call.className, QStringLiteral("Unknown member %1").arg(call.member));
    }

    // Numbers follow FactoryMembers: 1, 2 and 10 are Connect, Disconnect and IsConnected; 4 to 8
    // are New, Open, OpenEx, OpenId and Static, which hand out an object of the class in argument
    // 0 only if it was registered; 11 is ResultSet, which needs a (class, query) pair from
    // addResultSet.
    Reply factoryDefault(const Call &call)
    {
        switch (call.dispId) {
        case 1: case 2: case 10:
            return Reply::value(true);
        case 4: case 5: case 6: case 7: case 8: {
            QMutexLocker lock(&mutex);
            if (classes.contains(call.text(0)))
                return Reply::object(call.text(0));
            return Reply::error(ClassMissing, QStringLiteral("ObjServer"),
                                QStringLiteral("Class does not exist: %1").arg(call.text(0)));
        }
        case 11: {
            QMutexLocker lock(&mutex);
            if (resultSets.contains({call.text(0), call.text(1)}))
                return Reply::object(ResultSetClass);
            return Reply::error(ClassMissing, QStringLiteral("ObjServer"),
                                QStringLiteral("Query does not exist: %1:%2").arg(call.text(0), call.text(1)));
        }
        default:
            return Reply::error(MemberNotFound, QStringLiteral("ObjServer"),
                                QStringLiteral("Not scripted: %1").arg(call.member));
        }
    }

    Reply resultSetMember(const Call &call)
    {
        QMutexLocker lock(&mutex);
        // operator[] creates an empty cursor for an id without one; the whole call runs under the
        // lock.
        Cursor &cursor = cursors[call.object];
        const QString member = call.member.toLower();
        if (member == QLatin1String("execute") || member == QLatin1String("close"))
            return Reply::value(1);
        if (member == QLatin1String("next")) {
            // With 2 rows, Next moves current from -1 to 0 to 1, answering 1 each time; the third
            // call sets current to 2 and answers 0, as do all later ones.
            if (cursor.current + 1 < cursor.rows.size()) {
                ++cursor.current;
                return Reply::value(1);
            }
            cursor.current = cursor.rows.size();
            return Reply::value(0);
        }
        if (member == QLatin1String("getdata")) {
            // Columns are 1-based; column 0 or one past the row's end gives an empty string
            // through QStringList::value.
            const int column = call.text(0).toInt();
            if (cursor.current < 0 || cursor.current >= cursor.rows.size())
                return Reply::value(QString());
            return Reply::value(cursor.rows.at(cursor.current).value(column - 1));
        }
        return Reply::error(MemberNotFound, ResultSetClass, QStringLiteral("Unknown member %1").arg(call.member));
    }

    // The server process the debugger would see: asks the Sentry at address and port for
    // a ready task with the request byte, then connects to it and runs the steps.
    void playServerProcess(const QString &address, quint16 sentryPort, char request, QList<mserver::Step> steps,
                           int stepTimeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        quint16 taskPort = 0;
        // Each attempt connects, sends the one request byte and reads a two-byte big-endian port,
        // e.g. bytes 0x1F 0x90 give 8080; 0 and 0xFFFF count as no task, and the next try follows
        // 100 ms later, for 15 s at most.
        while (!stopping && taskPort == 0 && clock.elapsed() < 15000) {
            QTcpSocket socket;
            socket.connectToHost(address, sentryPort);
            if (socket.waitForConnected(1000)) {
                socket.write(&request, 1);
                socket.waitForBytesWritten(1000);
                QByteArray reply;
                while (reply.size() < 2 && socket.waitForReadyRead(1000))
                    reply += socket.readAll();
                if (reply.size() >= 2) {
                    const quint16 port = quint16((quint8(reply[0]) << 8) | quint8(reply[1]));
                    if (port != 0 && port != 0xFFFF)
                        taskPort = port;
                }
            }
            if (taskPort == 0)
                QThread::msleep(100);
        }
        // A new MServer gets a first step that connects to the task port ahead of the given steps;
        // sessionSettled is set last, so a waiter sees session() or sessionFailure already filled.
        QMutexLocker lock(&mutex);
        if (taskPort == 0) {
            sessionFailure = QStringLiteral("the Sentry on %1:%2 offered no task").arg(address).arg(sentryPort);
        } else {
            sessions.push_back(std::make_unique<mserver::MServer>(QList<mserver::Step>{mserver::connectTo(taskPort)}
                                                                  + steps));
            sessions.back()->setStepTimeoutMs(stepTimeoutMs);
            sessions.back()->start();
        }
        sessionSettled = true;
    }

    Reply enable(const Call &call)
    {
        bool startSession = false;
        {
            QMutexLocker lock(&mutex);
            // Claimed under the lock so only the first Enable with a Sentry port starts a thread;
            // argument 0 is the Sentry address and '+' the request byte.
            if (target.sentryPort != 0 && !targetPlayed) {
                targetPlayed = true;
                startSession = true;
            }
        }
        if (startSession) {
            QMutexLocker lock(&mutex);
            sessionThreads.emplace_back([this, address = call.text(0)] {
                playServerProcess(address, target.sentryPort, '+', target.session);
            });
        }
        return Reply::value(target.enableResult);
    }

    // LaunchAttach(pid, sentry address, sentry port, time-out).
    Reply launchAttach(const Call &call)
    {
        if (attachTarget.answer == AttachAnswer::Denied)
            return Reply::value(QJsonValue::Null);
        const QString pid = call.text(0);
        // The prepended "attached" step records the pid once the played process reaches it, which
        // attachStatus then answers with "1"; every launch adds a thread and clears
        // sessionSettled.
        const QList<mserver::Step> steps =
            QList<mserver::Step>{mserver::call(QStringLiteral("attached"), [this, pid](mserver::Peer &, QString &) {
                QMutexLocker lock(&mutex);
                attachedProcesses.insert(pid);
                return true;
            })}
            + attachTarget.session;
        QMutexLocker lock(&mutex);
        sessionSettled = false;
        sessionThreads.emplace_back([this, address = call.text(1), port = quint16(call.text(2).toUInt()), steps] {
            playServerProcess(address, port, '?', steps, attachTarget.stepTimeoutMs);
        });
        return Reply::value(QJsonValue::Null);
    }

    Reply attachStatus(const Call &call)
    {
        // Denied and Never answer without looking at any state; Attached answers "1" only after
        // the pid's "attached" step has run.
        switch (attachTarget.answer) {
        case AttachAnswer::Denied:
            return Reply::value(QStringLiteral("Access denied"));
        case AttachAnswer::Never:
            return Reply::value(QString());
        case AttachAnswer::Attached:
            break;
        }
        QMutexLocker lock(&mutex);
        return Reply::value(attachedProcesses.contains(call.text(0)) ? QStringLiteral("1") : QString());
    }
};

ObjServer::ObjServer() : d(std::make_unique<Impl>()) {}

ObjServer::~ObjServer()
{
    d->stopping = true;
    if (d->thread) {
        // The quit is queued onto the server thread's own loop, and waiting on the thread destroys
        // the QTcpServer before the session threads are joined.
        QMetaObject::invokeMethod(d->loop, "quit", Qt::QueuedConnection);
        d->thread->wait();
        delete d->thread;
    }
    // The threads are joined outside the lock: a launch in flight takes it to finish.
    std::vector<std::thread> threads;
    {
        QMutexLocker lock(&d->mutex);
        threads.swap(d->sessionThreads);
    }
    for (std::thread &thread : threads)
        thread.join();
}

void ObjServer::on(const QString &className, const QString &member, Handler handler)
{
    QMutexLocker lock(&d->mutex);
    // A handler for a non-empty class also declares that class, so New or Open of it hand out
    // objects.
    d->handlers.insert(Impl::key(className, member), std::move(handler));
    if (!className.isEmpty())
        d->classes.insert(className);
}

void ObjServer::addClass(const QString &className)
{
    QMutexLocker lock(&d->mutex);
    d->classes.insert(className);
}

void ObjServer::addResultSet(const QString &className, const QString &queryName, const QList<QStringList> &rows)
{
    QMutexLocker lock(&d->mutex);
    d->resultSets.insert({className, queryName}, rows);
}

void ObjServer::playDebugTarget(const DebugTargetOptions &options)
{
    // The options are stored first because enable reads the Sentry port and steps from them;
    // ClientIP falls back to the calling peer's address.
    d->target = options;
    const QString cls = QStringLiteral("VantrelDebug");
    on(cls, "ClientIP", [this](const Call &call) {
        return Reply::value(d->target.clientIP.value_or(call.peerAddress));
    });
    on(cls, "Enable", [this](const Call &call) { return d->enable(call); });
    on(cls, "Disable", [](const Call &) { return Reply::value(QJsonValue::Null); });
    on(cls, "sys_Close", [](const Call &) { return Reply::value(1); });
    if (options.withEnable2) {
        on(cls, "Enable2", [this](const Call &call) {
            // Starts the same launch as Enable but answers an empty string.
            d->enable(call);
            return Reply::value(QString());
        });
        on(cls, "Disable2", [](const Call &) { return Reply::value(QString()); });
    }
}

void ObjServer::playAttachTarget(const AttachTargetOptions &options)
{
    d->attachTarget = options;
    const QString cls = QStringLiteral("Vantrel.DebugTarget");
    // ProcessList is served by the built-in result set, so the Attach dialog's query needs no
    // handler.
    addResultSet(cls, QStringLiteral("ProcessList"), options.processes);
    on(cls, "LaunchAttach", [this](const Call &call) { return d->launchAttach(call); });
    on(cls, "GetAttachStatus", [this](const Call &call) { return d->attachStatus(call); });
}

bool ObjServer::start(quint16 port)
{
    std::atomic<bool> ready{false};
    std::atomic<bool> listening{false};
    // The server and loop live on the new thread's stack; listening and ready are written there
    // and read here.
    d->thread = QThread::create([this, &ready, &listening, port] {
        QTcpServer server;
        QEventLoop loop;
        d->loop = &loop;
        listening = server.listen(QHostAddress::LocalHost, port);
        d->port = server.serverPort();
        d->run(server);
        ready = true;
        loop.exec();
        // Sockets are children of the server and close with it.
    });
    d->thread->start();
    // Spins until the thread reports ready or ends, so port() and d->loop are set once start
    // returns.
    while (!ready && !d->thread->isFinished())
        QThread::msleep(1);
    return listening;
}

quint16 ObjServer::port() const { return d->port; }

QString ObjServer::connectString(const QString &nameSpace) const
{
    return QStringLiteral("127.0.0.1:%1:%2").arg(d->port).arg(nameSpace);
}

QStringList ObjServer::log() const
{
    QMutexLocker lock(&d->mutex);
    return d->log;
}

bool ObjServer::waitForLog(int lines, int ms) const
{
    QElapsedTimer clock;
    clock.start();
    // Polls log() every 2 ms, taking the lock each time; this works without the caller's event
    // loop because the server thread answers on its own.
    while (log().size() < lines) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

void ObjServer::setReplyDelayMs(int ms) { d->replyDelayMs = ms; }

qint64 ObjServer::floodLeft() const { return d->floodLeft; }

int ObjServer::connectionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

mserver::MServer *ObjServer::session() const
{
    QMutexLocker lock(&d->mutex);
    return d->sessions.empty() ? nullptr : d->sessions.back().get();
}

QString ObjServer::sessionFailure() const
{
    QMutexLocker lock(&d->mutex);
    return d->sessionFailure;
}

bool ObjServer::waitForSession(int ms) const
{
    // A failed launch settles too but leaves session() null, so the result is true only when a
    // session started.
    return mserver::pumpUntil([this] { return bool(d->sessionSettled); }, ms) && session() != nullptr;
}

} // namespace objserver
