#include "mainwindowfixture.h"

#include "frmcode.h"
#include "frmstack.h"
#include "mdihost.h"
#include "mlink.h"
#include "routine.h"
#include "routines.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTabBar>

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

// The window the user reads when the deeper level comes: maximised, as the first stop
// opened it, or put back to its normal size by the Window menu's Cascade.
struct ReadWindow
{
    const char *name;
    bool maximised;
};

class StackLevelFront : public ActiveMainWindowTest, public ::testing::WithParamInterface<ReadWindow>
{
};

// The server reports a stop two levels deep: the top level in a routine the user already
// looks at, the level below it in one the task has not fetched yet. Fetching the deeper
// level's routine leaves the user where they are: the window that was active stays active,
// keeps the keys and stays as it was, never restored or deactivated on the way, so that
// the window, its tab and the main window's caption do not flicker; the deeper level's
// window lies just beneath it, and the stop brings the top level's routine to the front.
// Activated later by a click on its tab, the deeper level's window takes the place of
// the one the user read, maximised if that one was.
TEST_P(StackLevelFront, ADeeperLevelIsFetchedBehindTheWindowThatWasActive)
{
    using namespace mserver;
    const QString other = QStringList{"OTHER ; the caller", "TOP D START^DEMO", " Q"}.join("\r\n");
    std::atomic<bool> readyForDeeper{false};
    std::atomic<bool> deeperShown{false};
    std::atomic<bool> looked{false};
    MServer server(serverGreets()
      // The first stop, one level deep: DEMO comes to the front with the keys.
      + stopInDemo() + QList<Step>{
        waitUntil(readyForDeeper, "the test has set DEMO's window up"),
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
    QTabBar *tabs = window->MeX()->tabBar();

    ASSERT_TRUE(waitUntil([&] { return window->MState() == 1 && frameOf("DEMO") && !window->MBusy(); }, 20000))
        << server.failure().toStdString();
    // The stop gave DEMO the keys.
    ASSERT_TRUE(waitUntil([&] {
        return QApplication::focusWidget() && frameOf("DEMO")->isAncestorOf(QApplication::focusWidget());
    }, 5000));
    auto *const demoFrame = qobject_cast<QMdiSubWindow *>(frameOf("DEMO"));
    ASSERT_NE(demoFrame, nullptr);
    if (!GetParam().maximised) {
        chooseFromMenu(window, QStringLiteral("mnuWindow"), QStringLiteral("mnuWindowCascade"));
        ASSERT_TRUE(waitUntil([&] { return !demoFrame->isMaximized(); }, 5000));
    }
    ASSERT_EQ(demoFrame->isMaximized(), GetParam().maximised);
    QCoreApplication::processEvents();
    QWidget *const keysBefore = QApplication::focusWidget();
    const QString captionBefore = window->windowTitle();
    ASSERT_EQ(area->activeSubWindow(), demoFrame);

    QSignalSpy activations(area, &QMdiArea::subWindowActivated);
    QSignalSpy demoStates(demoFrame, &QMdiSubWindow::windowStateChanged);
    QSignalSpy currentTabMoves(tabs, &QTabBar::currentChanged);
    // The keys stay where they are all the while, also while the task waits for the
    // server: not even for a moment do they go elsewhere, or nowhere.
    QStringList keysElsewhere;
    const QMetaObject::Connection keysWatch =
        QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            keysElsewhere << (now ? QString::fromLatin1(now->metaObject()->className()) : QStringLiteral("nothing"));
        });
    QSignalSpy captions(window, &QWidget::windowTitleChanged);
    readyForDeeper = true;
    ASSERT_TRUE(waitUntil([&] { return deeperShown.load(); }, 20000)) << server.failure().toStdString();
    auto *const otherFrame = qobject_cast<QMdiSubWindow *>(frameOf("OTHER"));
    ASSERT_NE(otherFrame, nullptr);
    EXPECT_TRUE(otherFrame->isVisible());
    EXPECT_EQ(area->activeSubWindow(), demoFrame);
    EXPECT_EQ(QApplication::focusWidget(), keysBefore);
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(demoFrame->isMaximized(), GetParam().maximised);
    EXPECT_EQ(window->windowTitle(), captionBefore);
    const QList<QMdiSubWindow *> stacked = area->subWindowList(QMdiArea::StackingOrder);
    EXPECT_EQ(stacked.mid(stacked.size() - 2), (QList<QMdiSubWindow *>{otherFrame, demoFrame}));
    EXPECT_EQ(activations.count(), 0);
    EXPECT_EQ(demoStates.count(), 0);
    EXPECT_EQ(currentTabMoves.count(), 0);
    EXPECT_EQ(keysElsewhere.join(QLatin1Char(' ')).toStdString(), "");
    EXPECT_EQ(captions.count(), 0);
    QObject::disconnect(keysWatch);
    looked = true;

    EXPECT_TRUE(server.wait(20000)) << server.failure().toStdString();
    EXPECT_EQ(area->activeSubWindow(), demoFrame);
    EXPECT_TRUE(demoFrame->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(window->stackPane()->Stack()->topLevelItemCount(), 2);

    // The user turns to the caller's window by its tab.
    int otherTab = -1;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabToolTip(i) == otherFrame->windowTitle())
            otherTab = i;
    }
    ASSERT_GE(otherTab, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(otherTab).center());
    EXPECT_EQ(area->activeSubWindow(), otherFrame);
    EXPECT_EQ(otherFrame->isMaximized(), GetParam().maximised);
    EXPECT_FALSE(demoFrame->isMaximized());
}

INSTANTIATE_TEST_SUITE_P(ReadWindows, StackLevelFront,
                         ::testing::Values(ReadWindow{"Maximised", true}, ReadWindow{"Cascaded", false}),
                         [](const ::testing::TestParamInfo<ReadWindow> &info) { return std::string(info.param.name); });

} // namespace
