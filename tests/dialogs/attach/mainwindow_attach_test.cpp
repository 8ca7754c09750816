#include "activation.h"
#include "clientfactory.h"
#include "command.h"
#include "commandmanager.h"
#include "dialoghost.h"
#include "frmattach.h"
#include "frmconnect.h"
#include "inputclock.h"
#include "mainwindowfixture.h"
#include "demonewcomer.h"

#include "demosession.h"
#include "eventwait.h"
#include "mainmenus.h"
#include "mlink.h"
#include "objserver.h"
#include "statusbar.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Calls back at every paint of a widget.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted) : QObject(widget), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

// A main window started after the object client registered its factory, as the
// program starts; or without that registration.
class ServerCommandsTest : public MainWindowTest
{
protected:
    void startWindow(bool withFactory)
    {
        CacheObject::registerClasses();
        if (!withFactory)
            ObjectRegistry::unregister(QStringLiteral("CacheActiveX.Factory"));
        window = start("SQ0");
        ASSERT_NE(window, nullptr) << askedTexts().join('\n').toStdString();
    }

    bool enabled(const char *id)
    {
        Command *cmd = window->cmdMgr()->command(id);
        bool stop = false;
        window->UpdateUI(*cmd, stop);
        return cmd->enabled();
    }

    void TearDown() override
    {
        setModalRunner(nullptr);
        CacheObject::setConnectDlgHook(nullptr);
        MainWindowTest::TearDown();
    }

    ObjectRegistry::Scope registryScope;
    frmMDI *window = nullptr;
};

} // namespace

// Connect and Attach only without a session and while no attach is waited for; Attach
// also needs the factory.
TEST_F(ServerCommandsTest, ConnectAndAttachFollowStateWaitAndFactory)
{
    startWindow(true);
    frmAttach *attach = window->attachDialog();
    ASSERT_TRUE(attach->IsAvailable());
    attach->tmrStatus.setInterval(3600 * 1000);
    const struct { int state; bool waiting; bool connect; bool attachable; } cases[] = {
        {-1, false, true, true},
        {-1, true, false, false},
        {1, false, false, false},
        {-3, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state * 10 + c.waiting);
        window->storeMState(c.state);
        if (c.waiting)
            attach->tmrStatus.start();
        else
            attach->tmrStatus.stop();
        EXPECT_EQ(enabled("DbgConnect"), c.connect);
        EXPECT_EQ(enabled("DbgAttach"), c.attachable);
    }
    attach->tmrStatus.stop();
    window->storeMState(-1);
}

TEST_F(ServerCommandsTest, WithoutTheFactoryOnlyConnectIsOffered)
{
    startWindow(false);
    EXPECT_FALSE(window->attachDialog()->IsAvailable());
    window->storeMState(-1);
    EXPECT_TRUE(enabled("DbgConnect"));
    EXPECT_FALSE(enabled("DbgAttach"));
}

// Each command shows its dialog, pressed while it is up, and sees the Sentry's values.
TEST_F(ServerCommandsTest, CommandsRunTheirDialogs)
{
    startWindow(true);
    CacheObject::setConnectDlgHook([](const QString &) { return QString(); });
    window->storeMState(-1);
    QStringList shown;
    QList<int> pressed;
    QString sentryPort;
    setModalRunner([&](QDialog *d) {
        shown << d->objectName();
        pressed << window->cmdMgr()->command(shown.last() == "frmConnect" ? "DbgConnect" : "DbgAttach")->stateValue();
        if (auto *attach = qobject_cast<frmAttach *>(d))
            sentryPort = attach->txtPort->text();
        return int(QDialog::Rejected);
    });
    window->executeCommand("DbgConnect");
    window->executeCommand("DbgAttach");
    EXPECT_EQ(shown, (QStringList{"frmConnect", "frmAttach"}));
    EXPECT_EQ(pressed, (QList<int>{1, 1}));
    EXPECT_EQ(sentryPort, "4321");
    EXPECT_EQ(window->cmdMgr()->command("DbgConnect")->stateValue(), 0);
    EXPECT_EQ(window->cmdMgr()->command("DbgAttach")->stateValue(), 0);
}

namespace {

// Attach as a user makes it, against objserverplay (a process of its own) whose Attach sends
// the demo's process to this window through a real Sentry. The user opens the dialog from
// the Server menu's command, picks the process in the list with a click, types the Sentry's
// address, port and a time-out, and clicks Attach.
class AttachSessionTest : public SentryBookedMainWindowTest
{
protected:
    void SetUp() override
    {
        CacheObject::registerClasses();
        SentryBookedMainWindowTest::SetUp();
        ASSERT_NE(window, nullptr);
        showActive(window);
        // Ten polls a second: the same count, a tenth of the time.
        window->attachDialog()->tmrStatus.setInterval(100);
    }

    void TearDown() override
    {
        setModalRunner(nullptr);
        CacheObject::setConnectDlgHook(nullptr);
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
        SentryBookedMainWindowTest::TearDown();
    }

    bool enabled(const char *id)
    {
        Command *cmd = window->cmdMgr()->command(id);
        bool stop = false;
        window->UpdateUI(*cmd, stop);
        return cmd->enabled();
    }

    // Starts objserverplay with the flags; the connect string it prints, or "".
    QString startServer(const QStringList &flags)
    {
        server.start(OBJSERVERPLAY_PROGRAM, flags + QStringList{"0"});
        if (!server.waitForStarted(5000))
            return QString();
        QString connect;
        waitUntil([&] {
            while (server.canReadLine()) {
                const QString line = QString::fromUtf8(server.readLine()).trimmed();
                said << line;
                if (line.startsWith("listening; connect string "))
                    connect = line.section(' ', 3);
            }
            return !connect.isEmpty();
        }, 10000);
        return connect;
    }

    bool serverSays(const QString &text, int ms = 20000)
    {
        return waitUntil([&] {
            while (server.canReadLine())
                said << QString::fromUtf8(server.readLine()).trimmed();
            return !said.filter(text).isEmpty();
        }, ms);
    }

    // Replaces a field's text as a user does: a click into it, Ctrl+A, the new text.
    static void typeInto(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }

    // The Attach command, the dialog filled in and Attach clicked; the dialog's result.
    int attachTo(const QString &connect, const QString &pid, quint16 port, const QString &timeout)
    {
        CacheObject::setConnectDlgHook([connect](const QString &) { return connect; });
        int result = -1;
        setModalRunner([&](QDialog *d) {
            auto *dialog = qobject_cast<frmAttach *>(d);
            dialog->show();
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            EXPECT_TRUE(waitUntil([&] {
                return !dialog->isFillingProcessList() && dialog->sftProcesses->topLevelItemCount() > 0;
            }, 20000));
            QTreeWidget *list = dialog->sftProcesses;
            const QList<QTreeWidgetItem *> rows = list->findItems(pid, Qt::MatchExactly, 0);
            EXPECT_EQ(rows.size(), 1);
            if (rows.size() == 1) {
                list->scrollToItem(rows.first());
                const QRect r = list->visualItemRect(rows.first());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            }
            EXPECT_EQ(dialog->txtPID->text(), pid);
            typeInto(dialog->txtAddress, "127.0.0.1");
            typeInto(dialog->txtPort, QString::number(port));
            typeInto(dialog->txtTimeout, timeout);
            QTest::mouseClick(dialog->cmdAttach, Qt::LeftButton, {}, dialog->cmdAttach->rect().center());
            if (dialog->isVisible())
                dialog->hide();
            else
                result = dialog->result();
            return result;
        });
        window->executeCommand("DbgAttach");
        return result;
    }

    void sessionComesAndEndsTheWait(const QStringList &flags)
    {
        const QString connect = startServer(flags);
        ASSERT_FALSE(connect.isEmpty()) << said.join('\n').toStdString();
        frmAttach *attach = window->attachDialog();
        // 100 polls: far longer than the process takes to come.
        ASSERT_EQ(attachTo(connect, "4000", sentryPort, "100"), QDialog::Accepted);
        EXPECT_TRUE(attach->tmrStatus.isActive());
        EXPECT_EQ(window->statusText(), "Waiting for process to attach within 100 seconds");

        ASSERT_TRUE(serverSays("stop 1 of 7 at START+1^DEMO")) << said.join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return window->MState() == 1; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return !attach->tmrStatus.isActive(); }, 20000));
        EXPECT_EQ(window->statusText(), "Application suspended");
        EXPECT_TRUE(prompt->asked.empty()) << askedTexts().join('\n').toStdString();

        // The user goes on to the end of the demo: the window listens again.
        for (int stop = 2; stop <= 8; ++stop) {
            ASSERT_TRUE(waitUntil([&] { return window->MState() == 1; }, 20000));
            EXPECT_EQ(window->statusText(), "Application suspended");
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, Qt::Key_F5);
            ASSERT_TRUE(serverSays(stop <= 7 ? QString("stop %1 of 7").arg(stop) : QString("end of the script")))
                << said.join('\n').toStdString();
        }
        ASSERT_TRUE(waitUntil([&] { return window->MState() == -1; }, 20000));
        EXPECT_TRUE(window->statusText().startsWith("Listening on port")) << window->statusText().toStdString();
        EXPECT_TRUE(prompt->asked.empty()) << askedTexts().join('\n').toStdString();
        EXPECT_TRUE(enabled("DbgAttach"));
    }

    // The same session, played by a newcomer who asks the server things between steps.
    void sessionComesAndANewcomerPlaysIt()
    {
        const QString connect = startServer({});
        ASSERT_FALSE(connect.isEmpty()) << said.join('\n').toStdString();
        ASSERT_EQ(attachTo(connect, "4002", sentryPort, "100"), QDialog::Accepted);
        const demonewcomer::Transcript heard = [this] {
            while (server.canReadLine())
                said << QString::fromUtf8(server.readLine()).trimmed();
            return said;
        };
        ASSERT_NO_FATAL_FAILURE(demonewcomer::playAsNewcomer(window, *prompt, heard));
        EXPECT_TRUE(window->statusText().startsWith("Listening on port")) << window->statusText().toStdString();
        EXPECT_TRUE(enabled("DbgAttach"));
    }

    void waitEndsInABox(const QStringList &flags, quint16 sentry, const QString &text, const QString &title)
    {
        const QString connect = startServer(flags);
        ASSERT_FALSE(connect.isEmpty()) << said.join('\n').toStdString();
        frmAttach *attach = window->attachDialog();
        ASSERT_EQ(attachTo(connect, "4001", sentry, "3"), QDialog::Accepted);
        EXPECT_EQ(window->statusText(), "Waiting for process to attach within 3 seconds");
        ASSERT_TRUE(waitUntil([&] { return !attach->tmrStatus.isActive(); }, 20000));
        ASSERT_EQ(prompt->asked.size(), 1u) << askedTexts().join('\n').toStdString();
        EXPECT_EQ(prompt->asked[0].text, text);
        EXPECT_EQ(prompt->asked[0].title, title);
        EXPECT_EQ(window->MState(), -1);
        EXPECT_TRUE(window->statusText().startsWith("Listening on port")) << window->statusText().toStdString();
        EXPECT_TRUE(enabled("DbgAttach"));
    }

    QProcess server;
    QStringList said;
};

} // namespace

// The process comes through the Sentry and the session starts: the countdown that was
// running stops at once and writes nothing more, whether the server says "1" once the
// process is there or never, and no failure box comes. The session keeps its own status
// ("Application suspended"); Go to its end hands the window back to listening, Attach
// offered again.
TEST_F(AttachSessionTest, ASessionThatComesBeforeTheServerSaysOneEndsTheCountdownSilently)
{
    ASSERT_NO_FATAL_FAILURE(sessionComesAndEndsTheWait({}));
}

TEST_F(AttachSessionTest, ASessionThatComesWithoutTheServerEverSayingOneEndsTheCountdownSilently)
{
    ASSERT_NO_FATAL_FAILURE(sessionComesAndEndsTheWait({"--no-answer"}));
}

// The session the process brings after Attach survives a newcomer who browses, opens,
// types a breakpoint and clicks its row between steps, and runs to a line ahead: it plays
// to its end in the one window.
TEST_F(AttachSessionTest, TheAttachedSessionPlaysToItsEndWhateverTheNewcomerAsksBetweenSteps)
{
    ASSERT_NO_FATAL_FAILURE(sessionComesAndANewcomerPlaysIt());
}

// Without a session the wait ends as the server says: its refusal, or the time-out, each in
// its box, and the window listens again.
TEST_F(AttachSessionTest, ARefusalIsReportedAndTheWindowListensAgain)
{
    ASSERT_NO_FATAL_FAILURE(waitEndsInABox({"--deny"}, sentryPort, "Access denied", "Attach to 4001 failed"));
}

TEST_F(AttachSessionTest, ATimeOutIsReportedAndTheWindowListensAgain)
{
    // The process asks at a port where no Sentry listens, and never comes.
    ASSERT_NO_FATAL_FAILURE(
        waitEndsInABox({}, freeLoopbackPort(), "Attach to 4001 failed to get response within timeout", ""));
}

namespace {

// Stands between the process asked to attach and the Sentry: until it is opened it turns
// the process's requests away unanswered (the process asks again), then it passes them
// on to the Sentry and its answers back. So the user's box is up before the process comes.
class SentryGate
{
public:
    explicit SentryGate(quint16 sentryPort) : m_thread([this, sentryPort] { run(sentryPort); })
    {
        while (m_port == 0)
            QThread::msleep(1);
    }
    ~SentryGate()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }

    std::atomic<bool> open{false};

private:
    void run(quint16 sentryPort)
    {
        QTcpServer server;
        m_port = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : quint16(1);
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> process(server.nextPendingConnection());
            if (!open || (process->bytesAvailable() == 0 && !process->waitForReadyRead(1000)))
                continue;
            QTcpSocket sentry;
            sentry.connectToHost(QHostAddress::LocalHost, sentryPort);
            if (!sentry.waitForConnected(1000))
                continue;
            sentry.write(process->read(1));
            sentry.waitForBytesWritten(1000);
            QByteArray reply;
            while (reply.size() < 2 && sentry.waitForReadyRead(1000))
                reply += sentry.readAll();
            process->write(reply);
            process->waitForBytesWritten(1000);
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<quint16> m_port{0};
    std::thread m_thread;   // last: it runs once the members above are made
};

int callsOf(const objserver::ObjServer &server, const QString &member)
{
    return int(server.log().filter(member).size());
}

// Attach with a short time-out; then Help ▸ About, and while the box is up the process
// comes through the Sentry and is held. Whether the server then says "1" or never answers,
// the wait ends there as it does for a session taken on: no status poll more, no count
// written over the held notice, no failure box. Once About is closed the process's
// session begins.
class HeldAttachTest : public AttachSessionTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HeldAttachTest, AProcessHeldUnderABoxEndsTheWaitAsASessionDoes)
{
    const bool saysOne = GetParam();
    objserver::ObjServer objects;
    objects.playAttachTarget({saysOne ? objserver::AttachAnswer::Attached : objserver::AttachAnswer::Never,
                              {{"4003", "^LOOP", "/dev/null", "127.0.0.1"}},
                              {mserver::playDemoSession()},
                              24 * 3600 * 1000});
    ASSERT_TRUE(objects.start());
    SentryGate gate(sentryPort);
    frmAttach *attach = window->attachDialog();
    ASSERT_EQ(attachTo(objects.connectString(), "4003", gate.port(), "3"), QDialog::Accepted);
    ASSERT_TRUE(attach->tmrStatus.isActive());
    // About runs its own loop, as the program does.
    setModalRunner(nullptr);

    bool aboutSeen = false, held = false, waitEnded = false;
    int pollsWhileHeld = -1;
    QString statusWhileHeld;
    whenReady([] {
        QWidget *dialog = QApplication::activeModalWidget();
        return dialog && dialog->windowTitle().contains("About");
    }, [&] {
        const QPointer<QWidget> about = QApplication::activeModalWidget();
        aboutSeen = true;
        gate.open = true;
        held = waitUntil([&] { return window->holdsServer(); }, 20000);
        const int polls = callsOf(objects, "GetAttachStatus");
        // Left running, the count goes on to its time-out within four more polls.
        waitEnded = waitUntil([&] { return !attach->tmrStatus.isActive(); }, 20000);
        pollsWhileHeld = callsOf(objects, "GetAttachStatus") - polls;
        statusWhileHeld = window->statusText();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && about && about->isAncestorOf(focus) ? focus : about.data(), Qt::Key_Escape);
    });
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(window, "mnuHelp", "mnuHelpAbout"));
    ASSERT_TRUE(waitUntil([&] { return aboutSeen && !QApplication::activeModalWidget(); }, 20000));
    ASSERT_TRUE(held) << objects.sessionFailure().toStdString();
    EXPECT_TRUE(waitEnded);
    EXPECT_EQ(pollsWhileHeld, 0);
    EXPECT_EQ(statusWhileHeld.toStdString(), frmMDI::heldServerText().toStdString());
    EXPECT_TRUE(prompt->asked.empty()) << askedTexts().join('\n').toStdString();

    ASSERT_TRUE(waitUntil([&] { return window->MState() == 1; }, 20000)) << window->statusText().toStdString();
    EXPECT_EQ(window->statusText(), "Application suspended");
    EXPECT_FALSE(attach->tmrStatus.isActive());
    EXPECT_TRUE(prompt->asked.empty()) << askedTexts().join('\n').toStdString();
    window->executeCommand("DbgDisconnect");
    EXPECT_TRUE(waitUntil([&] { return window->MState() == -1 && !window->link()->EndPending(); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Answers, HeldAttachTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "TheServerSaysOne" : "TheServerNeverAnswers");
                         });

// The launch of an attach over an object server that takes its time: the user sees at once
// that it is under way, and what they give meanwhile is dropped when it arrives.
class SlowLaunchTest : public ServerCommandsTest
{
protected:
    void SetUp() override
    {
        ServerCommandsTest::SetUp();
        setInputClock([] { return std::optional<quint32>(playedInputTime()); });
        server.playAttachTarget({objserver::AttachAnswer::Never, {{"1234", "^LOOP", "/dev/null", "127.0.0.1"}}, {}});
    }

    void TearDown() override
    {
        setInputClock({});
        ServerCommandsTest::TearDown();
    }

    // The dialog shown and active, its list read, and its one process row clicked.
    static void pickTheOnlyProcess(QDialog *d, frmAttach *attach)
    {
        d->show();
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        EXPECT_TRUE(waitUntil([&] {
            return !attach->isFillingProcessList() && attach->sftProcesses->topLevelItemCount() == 1;
        }, 20000));
        const QRect r = attach->sftProcesses->visualItemRect(attach->sftProcesses->topLevelItem(0));
        QTest::mouseClick(attach->sftProcesses->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Attach clicked with a LaunchAttach that answers after a while, failing or not; while
    // it waits the user clicks Cancel, types a digit and presses Esc. What the user saw and
    // what became of their input.
    void launchSlowly(bool fails)
    {
        startWindow(true);
        showActive(window);
        frmAttach *attach = window->attachDialog();
        attach->tmrStatus.setInterval(3600 * 1000);
        CacheObject::setConnectDlgHook([this](const QString &) { return server.connectString(); });
        std::atomic<bool> launched{false};
        std::vector<std::unique_ptr<QInputEvent>> input;
        QWindow *target = nullptr;
        server.on("Vantrel.DebugTarget", "LaunchAttach", [&](const objserver::Call &) {
            launched = true;
            for (std::unique_ptr<QInputEvent> &event : input) {
                event->setTimestamp(playedInputTime());
                QCoreApplication::postEvent(target, event.release());
            }
            QThread::msleep(200);
            return fails ? objserver::Reply::error(-2147220990, "Vantrel.DebugTarget", "no such process")
                         : objserver::Reply::value(QJsonValue::Null);
        });
        ASSERT_TRUE(server.start());
        struct Paint { bool enabled; bool launched; bool busyPointer; };
        std::vector<Paint> paints;
        // The main window's status bar: whether it was drawn with the waiting text before
        // the call went out.
        bool waitingShownBeforeLaunch = false;
        PaintWatch statusWatch(window->statusBarPanels(), [&] {
            if (!launched && window->statusText().startsWith("Waiting for process to attach within"))
                waitingShownBeforeLaunch = true;
        });
        int result = -1;
        bool visibleAfter = false;
        setModalRunner([&](QDialog *d) {
            pickTheOnlyProcess(d, attach);
            EXPECT_EQ(attach->txtPID->text(), "1234");

            target = attach->windowHandle();
            const QPoint cancel = attach->cmdCancel->mapTo(attach, attach->cmdCancel->rect().center());
            input.emplace_back(new QMouseEvent(QEvent::MouseButtonPress, cancel, attach->mapToGlobal(cancel),
                                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            input.emplace_back(new QMouseEvent(QEvent::MouseButtonRelease, cancel, attach->mapToGlobal(cancel),
                                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            for (const auto &[key, text] : {std::pair{Qt::Key_9, QString("9")}, std::pair{Qt::Key_Escape, QString()}}) {
                input.emplace_back(new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                input.emplace_back(new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            }
            auto *watch = new PaintWatch(attach->cmdAttach, [&] {
                const QCursor *pointer = QApplication::overrideCursor();
                paints.push_back({attach->cmdAttach->isEnabled(), launched.load(),
                                  pointer && pointer->shape() == Qt::WaitCursor});
            });
            attach->txtPID->setFocus();
            QTest::mouseClick(attach->cmdAttach, Qt::LeftButton, {}, attach->cmdAttach->rect().center());
            delete watch;
            // What was given during the call arrives now.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            visibleAfter = d->isVisible();
            if (visibleAfter)
                d->hide();
            else
                result = d->result();
            return result;
        });
        window->executeCommand("DbgAttach");
        ASSERT_TRUE(launched);
        EXPECT_TRUE(std::any_of(paints.begin(), paints.end(),
                                [](const Paint &p) { return !p.enabled && !p.launched && p.busyPointer; }))
            << "Attach was not drawn disabled under the busy pointer before the call";
        EXPECT_TRUE(waitingShownBeforeLaunch) << "the status bar was not drawn with the waiting text before the call";
        EXPECT_EQ(attach->txtPID->text(), "1234");
        if (fails) {
            EXPECT_TRUE(visibleAfter) << "a click or a key given during the call closed the dialog";
            ASSERT_EQ(prompt->asked.size(), 1u);
            EXPECT_EQ(prompt->asked[0].text, "no such process");
        } else {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_TRUE(attach->tmrStatus.isActive());
            EXPECT_TRUE(prompt->asked.empty()) << askedTexts().join('\n').toStdString();
            attach->tmrStatus.stop();
        }
    }

    objserver::ObjServer server;
};

} // namespace

// The status poll over an object server that hangs: while GetAttachStatus waits for its
// answer the busy pointer shows, and a click on the menu bar given meanwhile reaches
// nothing afterwards, neither the box that reports the poll's failure nor the menu.
TEST_F(SlowLaunchTest, InputGivenDuringAHungStatusPollIsDroppedUnderTheBusyPointer)
{
    startWindow(true);
    showActive(window);
    frmAttach *attach = window->attachDialog();
    attach->tmrStatus.setInterval(10);
    CacheObject::setConnectDlgHook([this](const QString &) { return server.connectString(); });
    QMenuBar *bar = window->menuBar();
    QMenu *help = window->menus()->menu("mnuHelp");
    const QPoint title = bar->mapTo(window, bar->actionGeometry(window->menuItem("mnuHelp")).center());
    std::vector<std::unique_ptr<QInputEvent>> input;
    input.emplace_back(new QMouseEvent(QEvent::MouseButtonPress, title, window->mapToGlobal(title), Qt::LeftButton,
                                       Qt::LeftButton, Qt::NoModifier));
    input.emplace_back(new QMouseEvent(QEvent::MouseButtonRelease, title, window->mapToGlobal(title), Qt::LeftButton,
                                       Qt::NoButton, Qt::NoModifier));
    QWindow *target = window->windowHandle();
    std::atomic<int> polls{0};
    std::atomic<bool> busyPointer{false};
    server.on("Vantrel.DebugTarget", "GetAttachStatus", [&](const objserver::Call &) {
        if (polls++ == 0) {
            // The window's thread waits for this answer meanwhile.
            const QCursor *pointer = QGuiApplication::overrideCursor();
            busyPointer = pointer && pointer->shape() == Qt::WaitCursor;
            for (std::unique_ptr<QInputEvent> &event : input) {
                event->setTimestamp(playedInputTime());
                QCoreApplication::postEvent(target, event.release());
            }
            QThread::msleep(200);
        }
        return objserver::Reply::value("Process 1234 has gone");
    });
    ASSERT_TRUE(server.start());
    setModalRunner([&](QDialog *d) {
        pickTheOnlyProcess(d, attach);
        QTest::mouseClick(attach->cmdAttach, Qt::LeftButton, {}, attach->cmdAttach->rect().center());
        if (d->isVisible())
            d->hide();
        return d->result();
    });
    window->executeCommand("DbgAttach");
    ASSERT_TRUE(waitUntil([&] { return polls > 0 && !attach->tmrStatus.isActive(); }, 20000));
    // What was given during the call has arrived by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(busyPointer) << "no busy pointer while the poll waited";
    EXPECT_FALSE(help->isVisible()) << "a click given during the poll opened the menu afterwards";
    ASSERT_EQ(prompt->asked.size(), 1u) << askedTexts().join('\n').toStdString();
    EXPECT_EQ(prompt->asked[0].text, "Process 1234 has gone");
    EXPECT_EQ(prompt->asked[0].title, "Attach to 1234 failed");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    help->hide();
}

// While LaunchAttach waits for its answer no event is dispatched: Attach and Cancel are
// drawn disabled, with the busy pointer, and the status bar with the waiting text, before
// the call goes out. A click on Cancel, a
// typed digit and Esc given during the call reach nothing after it: the dialog that stays
// after a failed launch is still open with the process unchanged, and the one that hid
// after a launch that went through takes none of it either.
TEST_F(SlowLaunchTest, AFailedLaunchLeavesTheDialogAsItWasWhateverWasGivenDuringIt)
{
    ASSERT_NO_FATAL_FAILURE(launchSlowly(true));
}

TEST_F(SlowLaunchTest, ALaunchThatGoesThroughShowsItselfAndDropsWhatWasGivenDuringIt)
{
    ASSERT_NO_FATAL_FAILURE(launchSlowly(false));
}
