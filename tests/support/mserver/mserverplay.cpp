// The scripted M server as a program of its own, to watch Vantrel debug without an M
// server:
//
//   mserverplay [-v] [sentry-port]   (default port 4321, the Sentry's own default)
//
// Asks the Sentry on this PC for a Vantrel task as a server process does (the Sentry starts
// one when none is ready), connects to it, greets it and stops in a sample routine. Every
// step and every Go moves to the next stop of the script; Go at the last stop ends the
// session. Variables (one with subscripts), hover tips and the output of immediate commands
// come from the script too: it plays, it runs no M. It tells what happens in the session as
// the user sees it (each stop, the variables asked for, the tips answered); -v adds every
// message frame sent and received. The program ends when the session has ended.
#include "demosession.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

namespace {

void say(const QString &line)
{
    mserver::demoSay(line);
}

// The port of a ready task, as the Sentry hands it to a server: "?" asks for one and has
// the Sentry start a task when none is ready; the answer is 0 until it has booked in.
quint16 askSentryForTask(quint16 sentryPort)
{
    QTcpSocket sentry;
    sentry.connectToHost(QHostAddress::LocalHost, sentryPort);
    if (!sentry.waitForConnected(5000)) {
        say(QStringLiteral("mserverplay: no Sentry on port %1: %2").arg(sentryPort).arg(sentry.errorString()));
        say(QStringLiteral("  Start Vantrel first (make run): it starts the Sentry. Close its start-up Task Guide,\n"
                           "  then run mserverplay again."));
        return 0;
    }
    for (int attempt = 0; attempt < 120; ++attempt) {
        sentry.write("?");
        sentry.flush();
        QByteArray reply;
        while (reply.size() < 2 && sentry.waitForReadyRead(5000))
            reply += sentry.read(2 - reply.size());
        if (reply.size() < 2) {
            say(QStringLiteral("mserverplay: the Sentry did not answer"));
            return 0;
        }
        const quint16 port = quint16((quint8(reply[0]) << 8) | quint8(reply[1]));
        if (port != 0)
            return port;
        if (attempt == 0) {
            say(QStringLiteral("no task ready yet; the Sentry starts one"));
            say(QStringLiteral("  Either no Vantrel is running, or its start-up Task Guide is still open (a Vantrel\n"
                               "  listens only once the guide is closed), or the Vantrel that runs is busy with a\n"
                               "  session (another mserverplay's, or one Attach brought): a Vantrel plays one session\n"
                               "  at a time. So the Sentry starts another Vantrel for the session. Start Vantrel and\n"
                               "  close the guide, or end the session it plays, before you run mserverplay,\n"
                               "  and the session plays in that window."));
        }
        QThread::msleep(500);
    }
    say(QStringLiteral("mserverplay: no task became ready within a minute"));
    return 0;
}

} // namespace

const char Usage[] =
    "usage: mserverplay [-v] [sentry-port]\n"
    "  Plays a scripted debug session in a Vantrel window, as an M server would.\n"
    "  sentry-port  the port the Sentry listens on (default 4321)\n"
    "  -v           also print every message frame sent and received\n";

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    uint sentryPort = 4321;
    bool portGiven = false;
    for (const QString &argument : app.arguments().mid(1)) {
        bool ok = false;
        if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose")) {
            mserver::setDemoVerbose(true);
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!portGiven && (sentryPort = argument.toUInt(&ok), ok) && sentryPort > 0 && sentryPort <= 65535) {
            portGiven = true;
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    const quint16 taskPort = askSentryForTask(quint16(sentryPort));
    if (taskPort == 0)
        return 1;
    say(QStringLiteral("the Sentry offers the task on port %1").arg(taskPort));

    using namespace mserver;
    MServer server({
        connectTo(taskPort),
        playDemoSession(),
    });
    // The user takes their time between two commands.
    server.setStepTimeoutMs(24 * 3600 * 1000);
    server.start();
    while (!server.finished())
        QThread::msleep(50);
    if (!server.failure().isEmpty()) {
        say(QStringLiteral("mserverplay: the session broke off: ") + server.failure());
        return 1;
    }
    return 0;
}
