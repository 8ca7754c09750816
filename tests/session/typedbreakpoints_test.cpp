// Breakpoints the user types into the Breakpoints pane, met by the session they are sent
// in: the main window booked with a real VantrelSentry process, shown and active, driven
// by keys and clicks; the test plays the server, which asks the Sentry for the task, and
// asserts on the frames it got and on what the window shows.
#include "mainwindowfixture.h"

#include "frmbreakpoints.h"
#include "frmcode.h"
#include "gridcontrol.h"
#include "linedata.h"
#include "mlink.h"
#include "mserver.h"
#include "requestclient.h"
#include "routine.h"
#include "routines.h"
#include "sourceview.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTest>

namespace {

using namespace mserver;

// The server at the task's port, greeted: the task sends the breakpoints it holds (the
// steps `breakpoints` expect) between its settings and its first step.
QList<Step> greetedWith(quint16 port, const QList<Step> &breakpoints)
{
    return QList<Step>{connectTo(port)} + serverGreetsAnyWindow(breakpoints);
}

class TypedBreakpointsTest : public SentryBookedMainWindowTest
{
protected:
    void SetUp() override
    {
        SentryBookedMainWindowTest::SetUp();
        if (!window)
            return;
        showActive(window);
        pane = window->breakpointsPane();
        grid = pane->bpGrid();
        pane->ShowMe();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        for (const RoutineDocPtr &doc : Routines::instance().documents())
            Routines::instance().Remove(doc->Key(), false, true);
        SentryBookedMainWindowTest::TearDown();
    }

    void clickCell(int row, int col)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, col)).center());
        QCoreApplication::processEvents();
    }

    // On the entry row: Enter opens its Line cell, Tab goes on to the Routine, Enter commits.
    void typeBreakpoint(const char *line, const char *routine)
    {
        clickCell(grid->rowCount() - 1, 1);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), line);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), routine);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // A click into the code window on that 1-based line, at its command.
    static void clickIntoLine(SourceView *view, int line)
    {
        int x = 0, y = 0;
        view->DocToDevice(7, line - 1, x, y);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(x - view->MarginWidth() * view->CharWidth() + 1, y + view->CharHeight() / 2));
        QCoreApplication::processEvents();
    }

    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < grid->rowCount(); ++row)
            shown << grid->text(row, 1) + "^" + grid->text(row, 2);
        return shown;
    }

    frmBreakpoints *pane = nullptr;
    GridControl *grid = nullptr;
};

// Typed at a first start, the breakpoint has no namespace (no session could name one). In
// the session it is sent in it is that session's: the stop shows its row, a click on the
// row shows the open routine without asking the server for it, and F9 on its line takes it
// off the server and out of the pane, then sets one again.
TEST_F(TypedBreakpointsTest, OneTypedBeforeTheFirstSessionBelongsToTheSessionsNamespace)
{
    typeBreakpoint("START", "DEMO");
    ASSERT_EQ(rows(), (QStringList{"START^DEMO", "^"}));
    const QString id = QString::number(grid->rowId(0));
    clickCell(1, 1);
    ASSERT_EQ(grid->selectedRows(), QList<int>{1});

    const quint16 port = readyTaskPort(sentryPort);
    ASSERT_NE(port, 0);
    std::atomic<bool> checked{false};
    MServer server(greetedWith(port, {expect({"BP", "+", "START", "DEMO", "1", id, "0", ""})}) + stopInDemo()
                   + QList<Step>{
        // The row clicked asks nothing of the server; F9 twice on the line.
        expect({"BP", "-", "START", "DEMO", "1", id, "0", ""}),
        expect({"BP", "+", "START", "DEMO", "1", "*", "0", ""}),
        waitUntil(checked, "the window was looked at"),
        send({"BYE", "0"}),
        expectClose(),
    });
    server.setStepTimeoutMs(20000);
    server.start();
    ASSERT_TRUE(waitUntil([&] { return window->MState() == 1 && server.received().size() >= 14; }, 20000))
        << server.failure().toStdString();

    auto doc = Routine::from(Routines::instance().Item("USER^DEMO^1"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    // The stop at the breakpoint selects its row.
    EXPECT_EQ(grid->selectedRows(), QList<int>{0});

    // The entry row, then the breakpoint's row: the routine is the open one.
    clickCell(1, 2);
    clickCell(0, 2);
    EXPECT_EQ(Routines::instance().documents().size(), 1u);

    auto *code = dynamic_cast<frmCode *>(doc->Window());
    ASSERT_NE(code, nullptr);
    SourceView *view = code->SourceView1();
    clickIntoLine(view, 2);
    ASSERT_EQ(view->CaretLine(), 1);
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    EXPECT_EQ(rows(), QStringList{"^"});

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    EXPECT_EQ(rows(), (QStringList{"START^DEMO", "^"}));
    checked = true;

    EXPECT_TRUE(server.wait(20000)) << server.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return window->MState() == -1; }, 10000));
}

// The window's own first session shows DEMO and ends; the routine is kept. A connect
// attempt that reaches nobody leaves the link without a namespace, and the breakpoint typed
// then has none. It belongs to the namespace the last session ran in: the kept routine
// marks it at once, and the next session, whose server finds the kept copy current and
// sends no text, stops at its row and lets F9 take it out of the pane.
TEST_F(TypedBreakpointsTest, OneTypedAfterAConnectAttemptIsMarkedInTheKeptRoutine)
{
    quint16 port = readyTaskPort(sentryPort);
    ASSERT_NE(port, 0);
    MServer first(greetedWith(port, {}) + stopInDemo() + QList<Step>{
        send({"BYE", "0"}),
        expectClose(),
    });
    first.setStepTimeoutMs(20000);
    first.start();
    ASSERT_TRUE(first.wait(20000)) << first.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return window->MState() == -1 && !window->link()->IsConnected(); }, 10000));
    auto doc = Routine::from(Routines::instance().Item("USER^DEMO^1"));
    ASSERT_NE(doc, nullptr);

    window->link()->ConnectServer("127.0.0.1", QString::number(freeLoopbackPort()), "S1");
    ASSERT_TRUE(waitUntil([&] { return !window->link()->IsConnected() && window->link()->Env().isEmpty(); }, 10000));

    typeBreakpoint("START", "DEMO");
    ASSERT_EQ(rows(), (QStringList{"START^DEMO", "^"}));
    EXPECT_TRUE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    const QString id = QString::number(grid->rowId(0));
    clickCell(1, 1);

    port = readyTaskPort(sentryPort);
    ASSERT_NE(port, 0);
    std::atomic<bool> checked{false};
    MServer second(greetedWith(port, {expect({"BP", "+", "START", "DEMO", "1", id, "0", ""})}) + QList<Step>{
        send({"STKtop", "1", "USER", "DEMO", "START", "0", "7"}),
        answer({"SIR", "1", "DEMO", "USER", "*"}, {"SIR", "1", "DEMO", "USER"}),
        expectAck(),
        expectAck(),
        send({"STP", "1"}),
        expectAck(),
        expect({"VAR*", "1", "*", ""}),
        send({"VARend"}),
        expectAck(),
        expect({"BP", "-", "START", "DEMO", "1", id, "0", ""}),
        waitUntil(checked, "the window was looked at"),
        send({"BYE", "0"}),
        expectClose(),
    });
    second.setStepTimeoutMs(20000);
    second.start();
    ASSERT_TRUE(waitUntil([&] { return window->MState() == 1 && second.received().size() >= 14; }, 20000))
        << second.failure().toStdString();
    EXPECT_TRUE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    EXPECT_EQ(grid->selectedRows(), QList<int>{0});

    auto *code = dynamic_cast<frmCode *>(doc->Window());
    ASSERT_NE(code, nullptr);
    SourceView *view = code->SourceView1();
    clickIntoLine(view, 2);
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(doc->GetLineFlags(2) & LineData::kBreakpoint);
    EXPECT_EQ(rows(), QStringList{"^"});
    checked = true;

    EXPECT_TRUE(second.wait(20000)) << second.failure().toStdString();
    ASSERT_TRUE(waitUntil([&] { return window->MState() == -1; }, 10000));
}

} // namespace
