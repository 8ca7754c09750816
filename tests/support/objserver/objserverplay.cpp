// The scripted object server as a program of its own, for trying a client by hand:
//
//   objserverplay [--deny | --no-answer] [port [reply-delay-ms]]
//
// Plays the debug target (the class "VantrelDebug"), a class "Sample.Person" whose
// objects answer %ClassName, and the Attach dialog's "Vantrel.DebugTarget" with a process
// list of 300 rows (PIDs 4000 to 4299). Attach plays the process it asks for: it asks the
// Sentry at the address and port given in the dialog for a Vantrel task, as a server
// process does, connects to it and plays mserverplay's sample session there (greets, stops
// in DEMO; steps and Go move on, Go at the last stop ends it). The status poll answers ""
// until the process has connected and "1" after; --deny answers "Access denied" instead
// (nothing is launched), --no-answer never answers (the process still comes).
// Prints the connect string, then every call as it comes, until it is stopped (Ctrl+C).
// A reply delay plays a slow link.
#include "demosession.h"
#include "objserver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    objserver::AttachTargetOptions attach;
    QStringList numbers;
    bool ok = true;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QLatin1String("--deny"))
            attach.answer = objserver::AttachAnswer::Denied;
        else if (argument == QLatin1String("--no-answer"))
            attach.answer = objserver::AttachAnswer::Never;
        else
            numbers << argument;
    }
    const uint port = numbers.size() > 0 ? numbers.at(0).toUInt(&ok) : 0;
    bool delayOk = true;
    const uint delayMs = numbers.size() > 1 ? numbers.at(1).toUInt(&delayOk) : 0;
    if (!ok || port > 65535 || !delayOk || delayMs > 60000 || numbers.size() > 2) {
        std::fprintf(stderr, "usage: objserverplay [--deny | --no-answer] [port [reply-delay-ms]]\n");
        return 2;
    }
    objserver::ObjServer server;
    server.playDebugTarget();
    server.on("Sample.Person", "%ClassName", [](const objserver::Call &) {
        return objserver::Reply::value("Sample.Person");
    });
    for (int n = 0; n < 300; ++n)
        attach.processes << QStringList{QString::number(4000 + n), QStringLiteral("^LOOP"), QStringLiteral("/dev/null"),
                                        QStringLiteral("127.0.0.1")};
    attach.session = {mserver::playDemoSession()};
    // The user takes their time between two commands.
    attach.stepTimeoutMs = 24 * 3600 * 1000;
    server.playAttachTarget(attach);
    server.setReplyDelayMs(int(delayMs));
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "objserverplay: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("listening; connect string %s\n", qPrintable(server.connectString()));
    std::fflush(stdout);

    int shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList log = server.log();
        for (; shown < log.size(); ++shown)
            std::printf("%s\n", qPrintable(log.at(shown)));
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}
