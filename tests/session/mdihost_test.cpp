// The document tab strip as a user meets it: tabs read at a glance, the pointer resting on
// a tab gives its window's whole title, and a click on a tab brings its window up.

#include "mdihost.h"

#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The size a tab asks for to draw its icon and text uncut.
QSize tabNeed(QTabBar *tabs, int index)
{
    // The hint is protected; a pointer to it taken through a subclass calls it on the bar
    // itself, with no downcast to a type the bar is not.
    struct Measured : QTabBar
    {
        static auto hint() { return &Measured::tabSizeHint; }
    };
    return (tabs->*Measured::hint())(index);
}

QString tipOfTab(QTabBar *tabs, int index)
{
    QToolTip::hideText();
    const QPoint at = tabs->tabRect(index).center();
    QTest::mouseMove(tabs, at);
    QHelpEvent rest(QEvent::ToolTip, at, tabs->mapToGlobal(at));
    QCoreApplication::sendEvent(tabs, &rest);
    return QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000) ? QToolTip::text() : QString();
}

// What the strip must show, taken from the area itself: a tab for each window not hidden,
// in the area's order, each with its window's whole title as its tip, and the active
// window's tab current.
void expectStripFollowsArea(MdiHost &host)
{
    QTabBar *tabs = host.tabBar();
    QStringList want;
    int wantCurrent = -1;
    for (QMdiSubWindow *w : host.area()->subWindowList()) {
        if (w->isHidden())
            continue;
        if (w == host.area()->activeSubWindow())
            wantCurrent = int(want.size());
        want << w->windowTitle();
    }
    QStringList tips;
    for (int i = 0; i < tabs->count(); ++i) {
        tips << tabs->tabToolTip(i);
        EXPECT_EQ(tabs->tabText(i), tips.last()) << "short titles are shown whole";
    }
    EXPECT_EQ(tips, want);
    if (wantCurrent >= 0) {
        EXPECT_EQ(tabs->currentIndex(), wantCurrent);
    }
    EXPECT_EQ(tabs->isVisible(), !want.isEmpty());
}

// A click where the tab of the window with this title is drawn.
void clickTabOf(MdiHost &host, const QString &title)
{
    QTabBar *tabs = host.tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabToolTip(i) == title) {
            ASSERT_TRUE(tabs->rect().contains(tabs->tabRect(i).center()));
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            return;
        }
    }
    FAIL() << "no tab for " << title.toStdString();
}

} // namespace

// The strip follows every change to the windows, each as the user makes it or the program
// does: tabs in the area's order, titles current, the active window's tab current, a
// click on a tab bringing its window up; on a top and on a side edge.
TEST(DocumentTabs, FollowAddsRemovesRenamesActivationsAndStateChanges)
{
    for (int edge : {MdiHost::Top, MdiHost::Right}) {
        SCOPED_TRACE(edge);
        MdiHost host;
        host.setTabsEdge(edge);
        host.resize(900, 700);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        QList<QMdiSubWindow *> windows;
        const auto add = [&](const QString &title) {
            auto *content = new QWidget;
            content->setWindowTitle(title);
            windows << host.addWindow(content);
            windows.last()->show();
        };
        const auto byTitle = [&](const QString &title) -> QMdiSubWindow * {
            for (QMdiSubWindow *w : host.area()->subWindowList()) {
                if (w->windowTitle() == title)
                    return w;
            }
            return nullptr;
        };
        EXPECT_FALSE(host.tabBar()->isVisible()) << "no windows, no strip";

        const std::vector<std::pair<const char *, std::function<void()>>> steps{
            {"four windows", [&] { for (const char *t : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) add(t); }},
            {"a click on a tab", [&] { clickTabOf(host, "BRAVO"); }},
            {"a click on another tab", [&] { clickTabOf(host, "DELTA"); }},
            {"a window hidden", [&] { byTitle("BRAVO")->hide(); }},
            {"the active window renamed", [&] { byTitle("DELTA")->widget()->setWindowTitle("DELTA 2"); }},
            {"a window behind renamed", [&] { byTitle("ALPHA")->widget()->setWindowTitle("ALPHA 2"); }},
            {"a hidden window shown again", [&] { byTitle("BRAVO")->show(); }},
            {"a click after the show", [&] { clickTabOf(host, "CHARLIE"); }},
            {"maximised", [&] { byTitle("CHARLIE")->showMaximized(); }},
            {"a click while maximised", [&] { clickTabOf(host, "ALPHA 2"); }},
            {"back to normal", [&] { byTitle("ALPHA 2")->showNormal(); }},
            {"minimised", [&] { byTitle("BRAVO")->showMinimized(); }},
            {"the active window closed", [&] {
                 QMdiSubWindow *gone = byTitle("ALPHA 2");
                 host.area()->setActiveSubWindow(gone);
                 gone->close();
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             }},
            {"a window added after a close", [&] { add("ECHO"); }},
            {"a click on the first tab", [&] { clickTabOf(host, "BRAVO"); }},
            {"a window deleted from behind", [&] {
                 delete byTitle("CHARLIE");
                 QCoreApplication::processEvents();
             }},
        };
        for (const auto &[name, step] : steps) {
            SCOPED_TRACE(name);
            step();
            QCoreApplication::processEvents();
            expectStripFollowsArea(host);
        }
        // Clicks activate what they name.
        clickTabOf(host, "ECHO");
        EXPECT_EQ(host.area()->activeSubWindow(), byTitle("ECHO"));

        // A new picture of a window reaches its tab.
        QPixmap red(16, 16);
        red.fill(Qt::red);
        byTitle("DELTA 2")->widget()->setWindowIcon(QIcon(red));
        const int delta = int(host.tabBar()->count()) - 2;   // BRAVO, DELTA 2, ECHO
        ASSERT_EQ(host.tabBar()->tabToolTip(delta), QStringLiteral("DELTA 2"));
        EXPECT_EQ(host.tabBar()->tabIcon(delta).cacheKey(), byTitle("DELTA 2")->windowIcon().cacheKey());

        // With every window hidden the strip goes, and comes back with the first shown.
        for (QMdiSubWindow *w : host.area()->subWindowList())
            w->hide();
        QCoreApplication::processEvents();
        expectStripFollowsArea(host);
        byTitle("ECHO")->show();
        QCoreApplication::processEvents();
        expectStripFollowsArea(host);
    }
}

// A window shown behind the one the user reads (as a deeper stack level's routine is)
// leaves the other tabs alone: the strip's current tab moves no more often for the
// fortieth such window than for the fifth.
TEST(DocumentTabs, AWindowShownBehindLeavesTheOtherTabsAlone)
{
    MdiHost host;
    host.resize(900, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto showBehind = [&](int n) {
        QMdiSubWindow *wasActive = host.area()->activeSubWindow();
        auto *content = new QWidget;
        content->setWindowTitle(QStringLiteral("R%1").arg(n));
        QMdiSubWindow *sub = host.addWindow(content);
        sub->show();
        if (wasActive)
            host.area()->setActiveSubWindow(wasActive);
    };
    QSignalSpy moves(host.tabBar(), &QTabBar::currentChanged);
    QList<qsizetype> movesPerWindow;
    for (int n = 1; n <= 40; ++n) {
        const qsizetype before = moves.count();
        showBehind(n);
        movesPerWindow << moves.count() - before;
    }
    QCoreApplication::processEvents();
    expectStripFollowsArea(host);
    EXPECT_EQ(host.tabBar()->currentIndex(), 0);
    EXPECT_EQ(movesPerWindow.at(39), movesPerWindow.at(4));
    EXPECT_LE(movesPerWindow.at(39), 2);
}

// Beside two long-named windows the short names stay whole (DEMO and DEF must not both read
// "DE..."); a long name is cut in the middle, keeping the number that tells it from its
// twin; on every edge of the area.
TEST(DocumentTabs, ShortNamesStayWholeBesideLongOnesCutInTheMiddle)
{
    const QString longA = QStringLiteral("Demo.Sample.Generated.Person.Class.Routine.Name.That.Goes.On.1");
    const QString longB = QStringLiteral("Demo.Sample.Generated.Person.Class.Routine.Name.That.Goes.On.2");
    const QStringList titles{QStringLiteral("A"), longA, QStringLiteral("DEMO"), longB, QStringLiteral("DEF"),
                             QStringLiteral("B from SAMPLES")};
    for (int edge : {MdiHost::Top, MdiHost::Left}) {
        SCOPED_TRACE(edge);
        MdiHost host;
        host.setTabsEdge(edge);
        host.resize(edge == MdiHost::Top ? 700 : 400, edge == MdiHost::Top ? 400 : 500);
        QList<QMdiSubWindow *> windows;
        for (const QString &title : titles) {
            auto *content = new QWidget;
            content->setWindowTitle(title);
            windows << host.addWindow(content);
            windows.last()->show();
        }
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTabBar *tabs = host.tabBar();
        ASSERT_EQ(tabs->count(), titles.size());
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(titles.at(i).toStdString());
            const QString text = tabs->tabText(i);
            if (titles.at(i).size() < 20) {
                EXPECT_EQ(text, titles.at(i));
            } else {
                EXPECT_LT(text.size(), titles.at(i).size());
                EXPECT_TRUE(text.startsWith(titles.at(i).left(4)));
                EXPECT_TRUE(text.endsWith(titles.at(i).right(2)));
            }
            // Drawn as wide as its text needs: nothing of what it says is cut again.
            const QRect r = tabs->tabRect(i);
            const QSize need = tabNeed(tabs, i);
            EXPECT_GE(edge == MdiHost::Top ? r.width() : r.height(), edge == MdiHost::Top ? need.width() : need.height());
        }
        EXPECT_NE(tabs->tabText(1), tabs->tabText(3));

        // The pointer resting on a tab gives the whole title; a click brings the window up.
        for (int i : {1, 2}) {
            tabs->setCurrentIndex(0);
            ASSERT_TRUE(tabs->rect().contains(tabs->tabRect(i).center()));
            EXPECT_EQ(tipOfTab(tabs, i), titles.at(i));
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            EXPECT_EQ(host.area()->activeSubWindow(), windows.at(i));
        }
        QToolTip::hideText();
    }
}
