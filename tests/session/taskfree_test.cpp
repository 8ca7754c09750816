// A task that no session keeps busy is offered by the Sentry again, whatever left it
// free and in whatever order: a server held while the user's own Connect attempt runs
// that goes before or after the attempt's outcome, and a held server that fills the
// socket's read-ahead and goes. The status bar says what is true meanwhile.
#include "mainwindowfixture.h"

#include "eventwait.h"
#include "mainmenus.h"
#include "mlink.h"
#include "mserver.h"
#include "requestclient.h"
#include "socketx.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

using namespace mserver;

QList<Step> greetedSession(quint16 port, const QString &job, const std::atomic<bool> &done)
{
    return QList<Step>{connectTo(port)} + serverGreets(job, QStringLiteral("BNS"))
           + QList<Step>{waitUntil(done, "end of the checks"), close()};
}

// The modal dialog in front, when its title holds `title`.
QWidget *dialogTitled(const QString &title)
{
    QWidget *dialog = QApplication::activeModalWidget();
    return dialog && dialog->windowTitle().contains(title) ? dialog : nullptr;
}

// A main window booked with a Sentry process of its own, shown and active.
class TaskFreeTest : public SentryBookedMainWindowTest
{
protected:
    void SetUp() override
    {
        SentryBookedMainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        showActive(window);
        port = quint16(SocketX::unfoldPort(window->mtcpListen()->LocalPort()));
        ASSERT_NE(port, 0);
    }

    bool listensAgain()
    {
        return pumpUntil([&] {
            return !window->holdsServer() && window->statusText().startsWith("Listening on port");
        }, 20000);
    }

    // What a server asking the Sentry for a ready task ("+") is given. The task tells the
    // Sentry on a channel of its own, which may come after the request: a request answered
    // with no task changes nothing there, so it is asked again until the task is offered.
    quint16 sentryOffers()
    {
        quint16 offered = 0;
        pumpUntil([&] {
            // An offer is made once: asked again at once, the Sentry has nothing to give.
            if (offered == 0) {
                RequestClient request(sentryPort);
                offered = request.waitConnected() ? replyPort(request.ask('+')) : 0xFFFF;
            }
            return offered != 0;
        }, 20000);
        return offered;
    }

    // The task is free: it listens, the Sentry offers it (or has offered it already), and
    // the next server that the Sentry sends there is served.
    void nextServerIsServed(quint16 offered = 0)
    {
        ASSERT_TRUE(listensAgain()) << window->statusText().toStdString();
        EXPECT_FALSE(window->link()->IsConnected());
        if (offered == 0)
            offered = sentryOffers();
        ASSERT_EQ(offered, port) << "the Sentry does not offer the task";
        std::atomic<bool> done{false};
        MServer next(greetedSession(offered, "700", done));
        next.setStepTimeoutMs(20000);
        next.start();
        const int frames = 2 + int(greetingAnswer("BNS").size());
        EXPECT_TRUE(pumpUntil([&] { return next.received().size() >= frames; }, 20000)) << next.failure().toStdString();
        EXPECT_TRUE(window->windowTitle().startsWith("Vantrel - Job 700")) << window->windowTitle().toStdString();
        done = true;
        EXPECT_TRUE(next.wait(20000)) << next.failure().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return window->MState() == -1 && !window->link()->EndPending(); }, 20000));
    }

    quint16 port = 0;
};

// Server ▸ Connect's attempt is under way when server B connects to the task and is held;
// B then goes: before the attempt fails, while its failure box is up, or before it
// succeeds (the session that follows then ends).
enum class Outcome { LeavesBeforeTheFailure, LeavesUnderTheFailureBox, LeavesBeforeTheSuccess };

struct OrderCase
{
    const char *id;
    Outcome outcome;
};

class HeldDuringConnectTest : public TaskFreeTest, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(HeldDuringConnectTest, TheTaskListensAgainOnceNothingHoldsIt)
{
    const Outcome outcome = GetParam().outcome;
    const bool succeeds = outcome == Outcome::LeavesBeforeTheSuccess;
    std::shared_ptr<BoxWithLifePrompt> boxes = std::make_shared<BoxWithLifePrompt>();
    setUserPrompt(boxes);
    window->link()->setConnectTimeoutMs(60000);
    std::atomic<bool> bHeld{false}, bGone{false}, letGo{false}, done{false};
    // A redirection to a port where nothing listens: the job link fails.
    const Fields deadRedirect = {"REDIR", QString::number(freeLoopbackPort()), "K1"};
    const std::atomic<bool> &before = outcome == Outcome::LeavesUnderTheFailureBox ? bHeld : bGone;
    MServer target(succeeds ? QList<Step>{acceptRequest("S1"), waitUntil(before, "B gone"), redirect("K1"),
                                          acceptJob("K1"), waitUntil(done, "the checks"), close()}
                            : QList<Step>{acceptRequest("S1"), waitUntil(before, "B held or gone"),
                                          send(deadRedirect), expectClose()});
    target.setStepTimeoutMs(20000);
    target.start();
    MServer b({connectTo(port), send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}), waitUntil(letGo, "held"), close()});
    b.setStepTimeoutMs(20000);
    QString statusWhenGone;
    bool heldSeen = false;
    auto bLeaves = [&] {
        letGo = true;
        EXPECT_TRUE(b.wait(20000)) << b.failure().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return !window->holdsServer(); }, 20000));
        statusWhenGone = window->statusText();
    };
    if (outcome == Outcome::LeavesUnderTheFailureBox) {
        boxes->trigger = "Failed to connect";
        boxes->whileUp = bLeaves;
    }
    whenReady([&] {
        QWidget *dialog = dialogTitled("Connect to Waiting Process");
        if (!dialog)
            return false;
        dialog->activateWindow();
        return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget());
    }, [&] {
        QWidget *field = QApplication::focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, "127.0.0.1");
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::number(target.port()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "S1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        b.start();
        heldSeen = pumpUntil([&] { return window->holdsServer(); }, 20000);
        EXPECT_EQ(window->statusText().toStdString(), frmMDI::heldServerText().toStdString());
        if (outcome != Outcome::LeavesUnderTheFailureBox)
            bLeaves();
        bHeld = true;
        bGone = outcome != Outcome::LeavesUnderTheFailureBox;
        if (!succeeds) {
            // The failure is reported and the dialog stays for another try: the user
            // closes it.
            whenReady([&] { return !boxes->asked.empty() && dialogTitled("Connect to Waiting Process")
                                   && !window->link()->AttemptingOutbound(); },
                      [] {
                          QWidget *dialog = QApplication::activeModalWidget();
                          QWidget *focus = QApplication::focusWidget();
                          QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
                      });
        }
    });
    chooseFromMenu(window, "mnuServer", "mnuServerConnect");
    ASSERT_TRUE(heldSeen);
    // No server waits any more: the status bar does not say one does.
    EXPECT_TRUE(statusWhenGone.startsWith("Listening on port")) << statusWhenGone.toStdString();
    if (succeeds) {
        EXPECT_TRUE(window->link()->IsConnected() && window->link()->IsOutbound());
        done = true;
    } else {
        ASSERT_EQ(boxes->asked.size(), 1u);
        EXPECT_TRUE(boxes->asked[0].text.startsWith("Failed to connect")) << boxes->asked[0].text.toStdString();
    }
    EXPECT_TRUE(target.wait(20000)) << target.failure().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NO_FATAL_FAILURE(nextServerIsServed());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, HeldDuringConnectTest,
    ::testing::Values(OrderCase{"LeavesBeforeTheAttemptFails", Outcome::LeavesBeforeTheFailure},
                      OrderCase{"LeavesWhileTheFailureIsShown", Outcome::LeavesUnderTheFailureBox},
                      OrderCase{"LeavesBeforeTheAttemptSucceeds", Outcome::LeavesBeforeTheSuccess}),
    [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.id); });

// With the About box up, server B connects, sends a long first message and goes, by an
// orderly close (FIN) or a reset (RST). A held socket reads ahead only so far; whatever the
// size, B is let go while the box is still up and the task is offered again.
struct FloodCase
{
    const char *id;
    qint64 bytes;
    bool reset;
};

class HeldFloodTest : public TaskFreeTest, public ::testing::WithParamInterface<FloodCase>
{
};

TEST_P(HeldFloodTest, AHeldServerThatSendsAndGoesIsLetGoUnderTheBox)
{
    const FloodCase &c = GetParam();
    programSettings().ShowGuideAtStartup = false;
    MServer b({connectTo(port), sendRaw(QByteArray(c.bytes, 'x')), c.reset ? reset() : close()});
    b.setStepTimeoutMs(20000);
    int accepted = 0;
    const QObject scope;
    QObject::connect(window->mtcpListen(), &SocketX::OnAccept, &scope, [&] { ++accepted; });
    bool freedUnderBox = false;
    quint16 offeredUnderBox = 0;
    bool aboutSeen = false;
    whenReady([] { return dialogTitled("About") != nullptr; }, [&] {
        const QPointer<QWidget> about = QApplication::activeModalWidget();
        aboutSeen = true;
        b.start();
        // What B managed to send before it went is its own affair; that it went is ours.
        EXPECT_TRUE(pumpUntil([&] { return accepted == 1 && b.finished(); }, 20000));
        freedUnderBox = listensAgain();
        offeredUnderBox = sentryOffers();
        EXPECT_TRUE(about && about->isVisible());
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && about && about->isAncestorOf(focus) ? focus : about.data(), Qt::Key_Escape);
    });
    chooseFromMenu(window, "mnuHelp", "mnuHelpAbout");
    ASSERT_TRUE(pumpUntil([&] { return aboutSeen && QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_TRUE(freedUnderBox) << window->statusText().toStdString();
    EXPECT_EQ(offeredUnderBox, port) << "the Sentry does not offer the task";
    EXPECT_FALSE(window->link()->IsConnected());
    ASSERT_NO_FATAL_FAILURE(nextServerIsServed(offeredUnderBox));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HeldFloodTest,
    ::testing::Values(FloodCase{"JustUnderTheBoundThenFin", SocketX::ReadAheadBytes - 1, false},
                      FloodCase{"JustUnderTheBoundThenRst", SocketX::ReadAheadBytes - 1, true},
                      FloodCase{"JustOverTheBoundThenFin", SocketX::ReadAheadBytes + 1, false},
                      FloodCase{"JustOverTheBoundThenRst", SocketX::ReadAheadBytes + 1, true},
                      FloodCase{"ThreeTimesTheBoundThenFin", 3 * SocketX::ReadAheadBytes, false},
                      FloodCase{"ThreeTimesTheBoundThenRst", 3 * SocketX::ReadAheadBytes, true}),
    [](const ::testing::TestParamInfo<FloodCase> &info) { return std::string(info.param.id); });

} // namespace
