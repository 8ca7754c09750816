#include "mainwindowfixture.h"

#include "frmcode.h"
#include "routine.h"
#include "routines.h"
#include "sanitized.h"
#include "sourcedocument.h"
#include "sourceview.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <atomic>

// A routine whose text the server sends as one line of a megabyte without a blank,
// shown in a code window that wraps its lines: the window's event loop keeps turning
// while the line is laid out and shown, and the server's next frame is answered; what
// the window holds, and what a copy carries, is the whole line.

namespace {

using namespace mserver;

// Turns of the event loop the window must see with the routine shown before the
// server's next frame is sent: enough for its first paints and its colour scans.
constexpr int TurnsWhileShown = 50;

// Only a guard against a window that never lets its loop turn again: on a free loop the
// turns are counted within a small fraction of it, on a busy machine too. A window that
// laid out the line with word wrapping (the cost growing with the square of the line)
// held its loop for minutes.
constexpr int ShownAndTurningMs = 60000;

using LongRoutineLine = ActiveMainWindowTest;

TEST_F(LongRoutineLine, IsShownWrappedWhileTheLoopTurnsAndAnswersTheNextFrame)
{
    // The View menu's Wrap Lines tick, as a user left it: the routine opens wrapped.
    window->setMenuItemChecked(QStringLiteral("mnuViewWrap"), true);
    const QString line = QStringLiteral("LONG") + QString(1024 * 1024 - 4, QLatin1Char('v'));

    int turns = 0;
    int turnsAtShown = -1;
    std::atomic<bool> shownAndTurning{false};
    std::atomic<bool> answered{false};
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        ++turns;
        if (turnsAtShown < 0) {
            const frmCode *code = codeWindowOf(QStringLiteral("LONG"));
            if (code && code->isVisible())
                turnsAtShown = turns;
        } else if (turns - turnsAtShown >= TurnsWhileShown) {
            shownAndTurning = true;
        }
    });
    turn.start(0);

    MServer server(serverGreets() + QList<Step>{
        send({"STKtop", "1", "USER", "LONG", "LONG", "0", "1"}),
        answer({"SIG", "1", "LONG", "USER", "1"}, {"SIG", "1", "LONG", "USER", "0", line, "CACHE"}),
        answer({"PPG"}, {"PPG", "lenLABEL", "31"}),
        expectAck(),
        expectAck(),
        expectAck(),
        waitUntil(shownAndTurning, QStringLiteral("the loop turns with the routine shown"),
                  ShownAndTurningMs * sanitized::SlowFactor),
        // The stop asks for the variables: a frame the window must answer.
        send({"STP", "1"}),
        expectAck(),
        expect({"VAR*", "1", "*", ""}),
        send({"VARend"}),
        expectAck(),
        call(QStringLiteral("the stop was answered"), [&](Peer &, QString &) {
            answered = true;
            return true;
        }),
    });
    server.setStepTimeoutMs(ShownAndTurningMs * sanitized::SlowFactor);
    ASSERT_TRUE(server.startAccepted(*window->link()));
    EXPECT_TRUE(server.wait(3 * ShownAndTurningMs * sanitized::SlowFactor)) << server.failure().toStdString();
    EXPECT_TRUE(answered.load());

    frmCode *code = codeWindowOf(QStringLiteral("LONG"));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->LineWrap());
    SourceView *view = code->SourceView1();

    // Wrapped: the line runs in rows no wider than the view, none of them empty.
    const QTextBlock block = view->document()->firstBlock();
    const QTextLayout *layout = block.layout();
    ASSERT_NE(layout, nullptr);
    ASSERT_GT(layout->lineCount(), 1);
    int rowChars = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine row = layout->lineAt(i);
        EXPECT_GT(row.textLength(), 0) << "row " << i;
        EXPECT_LE(row.naturalTextWidth(), view->viewport()->width()) << "row " << i;
        rowChars += row.textLength();
        if (HasFailure())
            break;
    }
    EXPECT_EQ(rowChars, line.size());

    // The text is the server's, and a copy of it carries the whole line.
    EXPECT_EQ(view->Document()->NumLines(), 1);
    EXPECT_EQ(view->Document()->Text(), line);
    view->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
}

} // namespace
