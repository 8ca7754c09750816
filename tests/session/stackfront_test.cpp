#include "mainwindowfixture.h"

#include "frmcode.h"
#include "frmstack.h"
#include "mdihost.h"
#include "mlink.h"
#include "routine.h"
#include "routines.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <atomic>

namespace {

// The code window frame of an open routine, or null.
QWidget *frameOf(const QString &rtn)
{
    for (const RoutineDocPtr &doc : Routines::instance().documents()) {
        if (doc->Rtn() == rtn)
            if (auto routine = Routine::from(doc))
                if (auto *code = dynamic_cast<frmCode *>(routine->Window()))
                    return code->MeX();
    }
    return nullptr;
}

using StackLevelFront = ActiveMainWindowTest;

// The server reports a stop two levels deep: the top level in a routine the user already
// looks at, the level below it in one the task has not fetched yet. Fetching the deeper
// level's routine leaves the user where they are: the window that was active stays active
// and keeps the keys, and the stop brings the top level's routine to the front.
TEST_F(StackLevelFront, ADeeperLevelIsFetchedBehindTheWindowThatWasActive)
{
    using namespace mserver;
    const QString other = QStringList{"OTHER ; the caller", "TOP D START^DEMO", " Q"}.join("\r\n");
    std::atomic<bool> deeperShown{false};
    std::atomic<bool> looked{false};
    MServer server(QList<Step>{
        send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
        expectAck(),
        send({"HI2", "", "4711", "USER"}),
        expectAck(),
    } + greetingAnswer()
      // The first stop, one level deep: DEMO comes to the front with the keys.
      + stopInDemo() + QList<Step>{
        // The next stop, two levels deep: DEMO on top, OTHER below it, not open yet.
        send({"STKtop", "2", "USER", "DEMO", "START", "1", "1"}),
        expectAck(),
        send({"STK", "1", "USER", "OTHER", "TOP", "0", "1"}),
        answer({"SIG", "1", "OTHER", "USER", "1"}, {"SIG", "1", "OTHER", "USER", "0", other, "CACHE"}),
        answer({"PPG"}, {"PPG", "lenLABEL", "31"}),
        expectAck(),
        expectAck(),
        expectAck(),
        call("the deeper level is in", [&](Peer &, QString &) {
            deeperShown = true;
            return true;
        }),
        waitUntil(looked, "the test has looked at the windows"),
        send({"STP", "2"}),
        expectAck(),
        expect({"VAR*", "2", "*", ""}),
        send({"VARend"}),
        expectAck(),
    });
    server.setStepTimeoutMs(20000);
    ASSERT_TRUE(server.startAccepted(*window->link()));
    QMdiArea *area = window->MeX()->area();

    ASSERT_TRUE(waitUntil([&] { return window->MState() == 1 && frameOf("DEMO") && !window->MBusy(); }, 20000))
        << server.failure().toStdString();
    // The stop gave DEMO the keys.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() && frameOf("DEMO")->isAncestorOf(QApplication::focusWidget());
    }, 5000));
    QWidget *const demoFrame = frameOf("DEMO");
    QWidget *const keysBefore = QApplication::focusWidget();
    ASSERT_EQ(area->activeSubWindow(), demoFrame);

    ASSERT_TRUE(waitUntil([&] { return deeperShown.load(); }, 20000)) << server.failure().toStdString();
    ASSERT_NE(frameOf("OTHER"), nullptr);
    EXPECT_EQ(area->activeSubWindow(), demoFrame);
    EXPECT_EQ(QApplication::focusWidget(), keysBefore);
    EXPECT_EQ(QApplication::activeWindow(), window);
    looked = true;

    EXPECT_TRUE(server.wait(20000)) << server.failure().toStdString();
    EXPECT_EQ(area->activeSubWindow(), demoFrame);
    EXPECT_TRUE(demoFrame->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(window->stackPane()->Stack()->topLevelItemCount(), 2);
}

} // namespace
