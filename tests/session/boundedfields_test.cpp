#include "mainwindowfixture.h"

#include "breakpoint.h"
#include "clientfactory.h"
#include "framecodec.h"
#include "heaptuning.h"
#include "frmattach.h"
#include "frmbreakpoints.h"
#include "frmcode.h"
#include "frmstack.h"
#include "frmvars.h"
#include "gridcontrol.h"
#include "lumopanel.h"
#include "mainmenus.h"
#include "messageboxprompt.h"
#include "mlink.h"
#include "objserver.h"
#include "procmemory.h"
#include "routine.h"
#include "routines.h"
#include "sanitized.h"
#include "shownbound.h"
#include "sourceview.h"
#include "statusbar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <atomic>
#include <iostream>

// A server's text of megabytes in any field the window shows: the window lays out a
// bounded part of it, stays responsive while it shows it (a box's event loop turns), and
// handles the frame after it. Each row runs in a process of its own, so that the peak of
// what the task held is that row's.

namespace {

using namespace mserver;

// More than any bounded display shows (a box's text with its note), far less than a field.
constexpr qsizetype LaidOutLimit = ShownBound::BoxChars + 1000;

// Turns of the event loop a box, an open menu or a dialog must see, after the frame sent
// while it is up was answered, before the user answers it.
constexpr int TurnsWhileUp = 20;

const char *const RowVariable = "VANTREL_BOUNDED_ROW";
const char *const MiBVariable = "VANTREL_BOUNDED_MIB";

enum class Kind {
    Msg, Err, Sim, VarName, VarNameTip, Bpu, StackTopLabel, StackRoutine, Ed, Hi2, Rep, Cc, Tip,
    WpuValue, WpuPrevious, FileMenu, WindowMenu, AttachProcess
};

// Where the field's text is up while a frame sent then must be answered.
enum class Up { Widget, Box, Menu, Dialog };

struct Row
{
    const char *name;
    Kind kind;
    Up up;
    // What the process may grow by, in fields' bytes (besides a fixed slack): the frame's
    // bytes and its text (three), and what the row's work adds. A routine's name travels
    // both ways (the task asks for the routine by it and the reply names it again, which
    // the scripted server in this process reads and decodes too) and becomes the
    // document's key; a label makes the place a document opens at and the stack marks.
    int copies;
};

const Row Rows[] = {
    {"MSG text", Kind::Msg, Up::Box, 4},
    {"ERR text", Kind::Err, Up::Box, 6},
    {"SIM text", Kind::Sim, Up::Box, 4},
    {"VAR+ name", Kind::VarName, Up::Widget, 4},
    {"VAR+ name tip", Kind::VarNameTip, Up::Widget, 4},
    {"BPU error", Kind::Bpu, Up::Widget, 4},
    {"STKtop label", Kind::StackTopLabel, Up::Widget, 12},
    {"STK routine", Kind::StackRoutine, Up::Widget, 13},
    {"ED routine name", Kind::Ed, Up::Widget, 13},
    {"HI2 field 4", Kind::Hi2, Up::Widget, 4},
    {"REP", Kind::Rep, Up::Widget, 6},
    {"CC", Kind::Cc, Up::Widget, 4},
    {"TIP with a tip shown", Kind::Tip, Up::Widget, 4},
    {"WPU value", Kind::WpuValue, Up::Widget, 4},
    {"WPU previous value", Kind::WpuPrevious, Up::Widget, 4},
    // The routine's name of the "ED" row, in the recent item and in the window's title.
    {"File menu's recent item", Kind::FileMenu, Up::Menu, 13},
    {"Window menu's item", Kind::WindowMenu, Up::Menu, 13},
    // A row of the object server's process list: its reply is built and read as text in
    // this process, and the dialog's row keeps the process ID whole.
    {"Attach process row", Kind::AttachProcess, Up::Dialog, 8},
};

const Row *rowNamed(const QString &name)
{
    for (const Row &row : Rows)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

QByteArray frame(const QStringList &fields)
{
    return FrameCodec::encode(fields, false);
}

// The longest text any shown widget lays out, and where.
struct LaidOut
{
    qsizetype length = 0;
    QString where;

    void note(qsizetype n, const QWidget *w, const char *what)
    {
        if (n <= length)
            return;
        length = n;
        where = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
            + QLatin1String(": ") + QLatin1String(what);
    }
};

void noteModel(LaidOut &out, const QAbstractItemView *view, const QAbstractItemModel *model,
               const QModelIndex &parent, int &budget)
{
    for (int r = 0; r < model->rowCount(parent) && budget > 0; ++r, --budget) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            out.note(index.data(Qt::DisplayRole).toString().size(), view, "item text");
            out.note(index.data(Qt::ToolTipRole).toString().size(), view, "item tip");
        }
        noteModel(out, view, model, model->index(r, 0, parent), budget);
    }
}

LaidOut longestLaidOut()
{
    LaidOut out;
    for (QWidget *w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        out.note(w->windowTitle().size(), w, "title");
        out.note(w->toolTip().size(), w, "tip");
        if (auto *label = qobject_cast<QLabel *>(w))
            out.note(label->text().size(), w, "label");
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            out.note(button->text().size(), w, "button");
        if (auto *line = qobject_cast<QLineEdit *>(w))
            out.note(line->text().size(), w, "line edit");
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            for (int i = 0; i < plain->document()->blockCount(); ++i)
                out.note(plain->document()->findBlockByNumber(i).length(), w, "text line");
        if (auto *rich = qobject_cast<QTextEdit *>(w))
            out.note(rich->document()->characterCount(), w, "text");
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            int budget = 2000;
            if (view->model())
                noteModel(out, view, view->model(), QModelIndex(), budget);
        }
        if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                out.note(tabs->tabText(i).size(), w, "tab");
                out.note(tabs->tabToolTip(i).size(), w, "tab tip");
            }
        }
        if (auto *menu = qobject_cast<QMenu *>(w))
            for (const QAction *action : menu->actions())
                out.note(action->text().size(), w, "menu item");
        if (auto *panel = qobject_cast<LumoPanel *>(w))
            out.note(panel->Caption().size(), w, "panel caption");
    }
    return out;
}

// Asks for the tip a user gets by resting the pointer at `point` of the view.
void hover(QAbstractItemView *view, const QPoint &point)
{
    QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &help);
    QCoreApplication::processEvents();
}

bool tipUp()
{
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<LumoPanel *>(w) && w->isVisible() && w->window()->isVisible()
            && w->window() != w && !qobject_cast<LumoPanel *>(w->window()))
            return true;
    return false;
}

// Prepared bytes, described by their code alone: a description of megabytes of bytes
// would cost the row more than the task does.
Step sendFrame(const char *code, const QByteArray &bytes)
{
    return call(QStringLiteral("send ") + QLatin1String(code), [bytes](Peer &peer, QString &) {
        return peer.sendBytes(bytes);
    });
}

// --- one row, in a process of its own ---------------------------------------------------------

class BoundedFieldChild : public ActiveMainWindowTest
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(RowVariable))
            GTEST_SKIP() << "run by BoundedFields for one row";
        // The heap behaves as the program's does, so that its peak is the program's.
        keepHeapForFrames();
        // The object client's factory, which the main window looks for when it starts,
        // for the Attach dialog.
        CacheObject::registerClasses();
        ActiveMainWindowTest::SetUp();
        setUserPrompt(std::make_shared<MessageBoxPrompt>(QStringLiteral("Vantrel")));
    }
};

// The greeting up to the server's first frame of the row; with a breakpoint its "BP",
// with a watchpoint its "WP+".
QList<Step> greeting(const QByteArray &secondPart, bool withBreakpoint, bool withWatchpoint)
{
    QList<Step> steps{
        send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
        expectAck(),
        sendFrame("HI2", secondPart),
        expectAck(),
        expect({"IAM", "**"}),
        expect({"BonE", "*"}),
        expect({"CC", "*"}),
    };
    if (withBreakpoint)
        steps << expect({"BP", "+", "**"});
    if (withWatchpoint)
        steps << expect({"WP+", "**"});
    steps << expect({"STPin"}) << answer({"NS"}, {"NS", "USER"}) << expectAck() << expectAck();
    return steps;
}

// A frame sent while the field's text is up, and its answer. Where the text is up in the
// window (a grid, an open menu, a tip) the window answers while it shows the text, and
// the user leaves the text up until the answer has come, so a window that stopped
// answering fails the row instead of being waited for. A box shown by a frame's handler
// keeps what arrives meanwhile until it is answered (frames are handled in the order of
// the stream): its loop must go on turning with the frame waiting, and the frame is
// answered once the box is.
struct Probe
{
    std::atomic<bool> up{false};               // the row's text is up (set by the window's thread)
    std::atomic<bool> sent{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> upWhenAnswered{false};
    std::atomic<bool> dismissed{false};        // the user answered the box, closed the menu

    Step send()
    {
        return call("the probe is sent", [this](Peer &peer, QString &) {
            sent = true;
            return peer.sendBytes(frame({"SLO", "probe"}));
        });
    }
    Step answer()
    {
        return call("the probe was answered", [this](Peer &, QString &) {
            upWhenAnswered = up.load();
            return answered = true;
        });
    }
    // While the text is up: sent, answered.
    QList<Step> steps() { return {send(), expectAck(), answer()}; }
    // A box: sent once it is up; answered after the acknowledgements that come first.
    QList<Step> whileBoxUp() { return {waitUntil(up, "the box is up", 120000), send()}; }
};

// The menu a user opens by clicking its title on the menu bar.
QMenu *openMenu(frmMDI *window, const char *name)
{
    QMenu *menu = window->menus()->menu(QString::fromLatin1(name));
    if (!menu)
        return nullptr;
    const QRect title = window->menuBar()->actionGeometry(menu->menuAction());
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, title.center());
    return menu;
}

TEST_F(BoundedFieldChild, DISABLED_PlayOneRow)
{
    const Row *row = rowNamed(qEnvironmentVariable(RowVariable));
    ASSERT_NE(row, nullptr) << qPrintable(qEnvironmentVariable(RowVariable));
    const qsizetype fieldChars = qEnvironmentVariableIntValue(MiBVariable) * qsizetype(1024 * 1024);
    ASSERT_GT(fieldChars, 0);
    const QString demo = DemoLines.join("\r\n");
    const bool watchpoint = row->kind == Kind::WpuValue || row->kind == Kind::WpuPrevious;

    // The breakpoint the "BPU" row reports on, sent to the server with the greeting.
    int breakpointId = 0;
    if (row->kind == Kind::Bpu) {
        auto bp = std::make_shared<Breakpoint>();
        bp->Env = "USER";
        bp->Rtn = "DEMO";
        bp->Line = "START";
        bp->Enabled = true;
        bp->Condition = "X>1";
        window->breakpointsPane()->SetBP(bp);
        window->breakpointsPane()->ShowMe();
        ASSERT_EQ(window->breakpointsPane()->BPs("DEMO").size(), 1u);
        breakpointId = window->breakpointsPane()->BPs("DEMO").front()->ID;
    }
    // The watchpoint the "WPU" rows report on, typed into the pane's entry row.
    int watchpointId = 0;
    if (watchpoint) {
        frmBreakpoints *pane = window->breakpointsPane();
        pane->ShowMe();
        pane->TabStrip()->setCurrentIndex(1);
        GridControl *grid = pane->wpGrid();
        // Clicked into the entry row; Enter opens its editor.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        grid->setCurrentRowIndex(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_TRUE(grid->editor());
        QTest::keyClicks(QApplication::focusWidget(), "^X");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        ASSERT_EQ(pane->WPs().size(), 1u);
        watchpointId = pane->WPs().front()->ID;
    }

    // The frames are made before the measure starts: what the server end holds is not
    // what the task grows by.
    Probe probe;
    std::atomic<bool> routineOpen{false};
    QList<Step> rowSteps;
    QString tipKey;
    QString tipText;
    std::atomic<bool> tipShown{false};
    bool tipAsked = false;
    QByteArray hi2 = frame({"HI2", "", "4711", "USER"});
    std::unique_ptr<objserver::ObjServer> objects;
    {
        const QString big(fieldChars, QLatin1Char('v'));
        const QList<Step> whileBoxUp = probe.whileBoxUp();
        switch (row->kind) {
        case Kind::Msg:
            rowSteps = QList<Step>{sendFrame("MSG", frame({"MSG", big}))} + whileBoxUp
                + QList<Step>{expectAck(), expectAck(), probe.answer()};
            break;
        case Kind::Err:
            rowSteps = QList<Step>{sendFrame("ERR", frame({"ERR", "1", big, "X", "L1^ABC"}))} + whileBoxUp
                + QList<Step>{expectAck(), expect({"VAR*", "1", "*", ""}), expectAck(), probe.answer(),
                              send({"VARend"}), expectAck()};
            break;
        case Kind::Sim:
            rowSteps = QList<Step>{send({"STKtop", "1", "USER", "ZZ", "START", "0", "1"}),
                                   expect({"!SIG", "1", "ZZ", "USER", "1"}),
                                   sendFrame("!SIG", frame({"!SIG"}) + frame({"SIM", "0", big}))}
                + whileBoxUp + QList<Step>{expectAck(), expectAck(), expectAck(), probe.answer()};
            break;
        case Kind::VarName:
            rowSteps = {sendFrame("VAR+", frame({"VAR+", "X", "1", "0", "1", "0", big, "1", "", "X"}))};
            break;
        case Kind::VarNameTip:
            rowSteps = {sendFrame("VAR+", frame({"VAR+", "X", "1", "0", "1", "0", "X", "1", "", big}))};
            break;
        case Kind::Bpu:
            rowSteps = {sendFrame("BPU", frame({"BPU", QString::number(breakpointId), big})), expectAck()};
            break;
        case Kind::WpuValue:
            rowSteps = {sendFrame("WPU", frame({"WPU", QString::number(watchpointId), big, "0"})), expectAck()};
            break;
        case Kind::WpuPrevious:
            rowSteps = {sendFrame("WPU", frame({"WPU", QString::number(watchpointId), big, "0"})), expectAck(),
                        send({"WPU", QString::number(watchpointId), "1", "0"}), expectAck()};
            break;
        case Kind::StackTopLabel:
            rowSteps = {sendFrame("STKtop", frame({"STKtop", "1", "USER", "DEMO", big, "0", "1"})),
                        answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", demo, "CACHE"}),
                        answer({"PPG"}, {"PPG", "lenLABEL", "31"}), expectAck(), expectAck(), expectAck()};
            break;
        case Kind::StackRoutine:
            rowSteps = {sendFrame("STK", frame({"STK", "1", "USER", big, "TOP", "0", "1"})),
                        expect({"!SIG", "1", "*", "USER", "1"}),
                        sendFrame("!SIG", frame({"!SIG"}) + frame({"SIG", "1", big, "USER", "0", demo, "CACHE"})),
                        answer({"PPG"}, {"PPG", "lenLABEL", "31"}), expectAck(), expectAck(), expectAck()};
            break;
        case Kind::Ed:
        case Kind::FileMenu:
        case Kind::WindowMenu:
            rowSteps = {sendFrame("ED", frame({"ED", "1", big, "USER"})), expectAck(),
                        expect({"!SIG", "1", "*", "USER", "0"}),
                        sendFrame("!SIG", frame({"!SIG"}) + frame({"SIG", "1", big, "USER", "0", demo, "CACHE"})),
                        answer({"PPG"}, {"PPG", "lenLABEL", "31"}), expectAck(), expectAck(),
                        call("the routine is open", [&](Peer &, QString &) { return routineOpen = true; })};
            if (row->up == Up::Menu)
                rowSteps << waitUntil(probe.up, "the menu is open", 120000) << probe.steps()
                         << waitUntil(probe.dismissed, "the menu is closed", 120000);
            break;
        case Kind::Hi2:
            hi2 = frame({"HI2", "", "4711", "USER", big});
            break;
        case Kind::Rep:
            rowSteps = {sendFrame("REP", frame({"REP", big})), expectAck()};
            break;
        case Kind::Cc:
            rowSteps = {sendFrame("CC", frame({"CC", big})), expectAck()};
            break;
        case Kind::Tip:
            // Stopped in DEMO; the user rests the pointer on X, the task asks for its value
            // and shows the tip, and the answer comes while the tip is up.
            rowSteps = stopInDemo(demo) + QList<Step>{
                        call("the tip is asked for", [&](Peer &peer, QString &why) {
                            Fields asked;
                            if (!peer.readFrame(asked, why))
                                return false;
                            if (asked.value(0) != QLatin1String("TIP")) {
                                why = QStringLiteral("not a tip request: ") + asked.join(QLatin1Char('|')).left(80);
                                return false;
                            }
                            tipKey = asked.value(1);
                            return true;
                        }),
                        waitUntil(tipShown, "the tip is up"),
                        call("the tip's answer", [&](Peer &peer, QString &) {
                            return peer.sendBytes(frame({"TIP", tipKey, tipText}));
                        }),
                        expectAck()};
            tipText = big;
            break;
        case Kind::AttachProcess:
            // The object server lists the process with the field, then one more: that
            // one is read while the dialog is up.
            objects = std::make_unique<objserver::ObjServer>();
            objects->addResultSet(QStringLiteral("Vantrel.DebugTarget"), QStringLiteral("ProcessList"),
                                  {{"4711", big, "/dev/null", ""}, {"77", "^XYZ", "|TCP|1972", ""}});
            objects->on(QStringLiteral("Vantrel.DebugTarget"), QStringLiteral("GetAttachStatus"),
                        [](const objserver::Call &) { return objserver::Reply::value(QString()); });
            break;
        }
        if (row->up == Up::Widget)
            rowSteps << probe.steps();
    }

    // Turns of the event loop; the row's box, menu or dialog, and what was laid out while
    // it was up.
    std::atomic<bool> handled{false};
    int turns = 0;
    int ups = 0;
    int turnsAtUp = -1;
    int turnsAtProbe = -1;   // the probe was sent to a box, or answered elsewhere
    int turnsUp = 0;
    int attachRowsWhileUp = -1;
    QMenu *menu = nullptr;
    int menuWidth = -1;
    QStringList menuItems;
    LaidOut whileUp;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    // Whether the row's text is up now.
    auto isUp = [&]() -> QWidget * {
        switch (row->up) {
        case Up::Box: {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return box && box->isVisible() && QApplication::activeWindow() == box && QApplication::focusWidget()
                ? box
                : nullptr;
        }
        case Up::Menu:
            return menu && menu->isVisible() && QApplication::activePopupWidget() == menu ? menu : nullptr;
        case Up::Dialog: {
            frmAttach *dialog = window->attachDialog();
            return dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog ? dialog : nullptr;
        }
        case Up::Widget:
            return row->kind == Kind::Tip ? (tipUp() ? window : nullptr) : window;
        }
        return nullptr;
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (row->kind == Kind::Tip) {
            frmCode *code = codeWindowOf(QStringLiteral("DEMO"));
            if (!tipAsked && code && code->isVisible() && window->MState() == 1 && !window->MBusy()) {
                // The pointer comes to rest on the X of "START S X=1".
                SourceView *view = code->SourceView1();
                int x = 0, y = 0;
                view->DocToDevice(8, 1, x, y);
                const QPoint onX(x + view->CharWidth() / 2 - view->MarginWidth() * view->CharWidth(),
                                 y + view->CharHeight() / 2);
                QTest::mouseMove(view->viewport(), onX - QPoint(view->CharWidth(), 0));
                QTest::mouseMove(view->viewport(), onX);
                tipAsked = true;
            }
            if (tipAsked && tipUp())
                tipShown = true;
        }
        // The user opens the menu once the routine's window is up (its items are
        // disabled while the server is busy, but shown).
        if (row->up == Up::Menu && routineOpen && !menu)
            menu = openMenu(window, row->kind == Kind::FileMenu ? "mnuFile" : "mnuWindow");
        QWidget *shown = isUp();
        if (row->up == Up::Widget) {
            probe.up = shown != nullptr;
            return;
        }
        if (!shown) {
            // Gone without the user: whatever is answered now is not answered while up.
            probe.up = false;
            turnsAtUp = -1;
            return;
        }
        if (turnsAtUp < 0) {
            ++ups;
            turnsAtUp = turns;
            probe.up = true;
        }
        if (row->up == Up::Dialog) {
            // The rows after the field's are read while the dialog is up.
            if (window->attachDialog()->isFillingProcessList())
                return;
            attachRowsWhileUp = window->attachDialog()->sftProcesses->topLevelItemCount();
        } else if (row->up == Up::Box ? !probe.sent : !probe.answered) {
            return;
        } else if (turnsAtProbe < 0) {
            turnsAtProbe = turns;
        }
        if (turns - std::max(turnsAtUp, turnsAtProbe) < TurnsWhileUp)
            return;
        const LaidOut now = longestLaidOut();
        if (now.length > whileUp.length)
            whileUp = now;
        turnsUp = turns - turnsAtUp;
        turnsAtUp = -1;
        probe.up = false;
        probe.dismissed = true;
        switch (row->up) {
        case Up::Box:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Up::Menu:
            menuWidth = menu->sizeHint().width();
            for (const QAction *action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    menuItems << action->text();
            QTest::keyClick(menu, Qt::Key_Escape);
            break;
        case Up::Dialog:
            QTest::mouseClick(window->attachDialog()->cmdCancel, Qt::LeftButton);
            break;
        case Up::Widget:
            break;
        }
    });
    watch.start(5);

    const bool peakReset = resetPeak();
    const qint64 beforeKb = statusKb("VmRSS:");
    if (row->kind == Kind::AttachProcess) {
        ASSERT_TRUE(objects->start());
        const QString connection = objects->connectString();
        CacheObject::setConnectDlgHook([connection](const QString &) { return connection; });
        window->storeMState(-1);
        // Debug > Attach; the dialog reads the list when it comes up and is answered
        // from within its own loop.
        window->executeCommand(QStringLiteral("DbgAttach"));
        CacheObject::setConnectDlgHook(nullptr);
        handled = attachRowsWhileUp >= 0;
    } else {
        QList<Step> script = greeting(hi2, row->kind == Kind::Bpu, watchpoint) + rowSteps;
        // The frame after the field's: handled, and answered, once the field's is done with.
        script << send({"SLO", "next"}) << expectAck() << call("the next frame was answered", [&](Peer &, QString &) {
            handled = true;
            return true;
        });
        MServer server(script);
        server.setStepTimeoutMs(120000);
        ASSERT_TRUE(server.startAccepted(*window->link()));
        EXPECT_TRUE(server.wait(180000)) << server.failure().toStdString();
    }
    EXPECT_TRUE(handled.load());
    const qint64 peakKb = peakReset ? statusKb("VmHWM:") : statusKb("VmRSS:");

    // The text came up once, a frame sent then was answered while it was still up, and
    // the loop went on turning after it; it laid out a bounded part of the field.
    if (row->up != Up::Widget) {
        EXPECT_EQ(ups, 1);
        EXPECT_GE(turnsUp, TurnsWhileUp);
        EXPECT_LE(whileUp.length, LaidOutLimit) << whileUp.where.toStdString();
        EXPECT_GT(whileUp.length, 0);
    }
    if (row->up == Up::Dialog) {
        // The object server's reply after the field's was read with the dialog up.
        EXPECT_EQ(attachRowsWhileUp, 2);
    } else {
        EXPECT_TRUE(probe.answered.load());
        if (row->up != Up::Box) {
            EXPECT_TRUE(probe.upWhenAnswered.load());
        }
    }
    if (row->up == Up::Menu) {
        // The menu fits on the screen, and the item's own words stand at its end.
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_LE(menuWidth, screen.width());
        bool found = false;
        for (const QString &text : menuItems) {
            if (!text.startsWith(QLatin1String("&1 ")) || !text.contains(QLatin1String("vvv")))
                continue;
            found = true;
            EXPECT_TRUE(text.contains(QLatin1String("vvv...vvv"))) << text.toStdString();
            if (row->kind == Kind::FileMenu) {
                EXPECT_TRUE(text.endsWith(QLatin1String(" from USER"))) << text.toStdString();
            }
        }
        EXPECT_TRUE(found) << menuItems.join(QLatin1Char('|')).left(400).toStdString();
    }
    // What a user brings up by resting the pointer on the field.
    if (row->kind == Kind::VarNameTip) {
        QAbstractItemView *list = window->varsPane()->SelectedList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        hover(list, list->visualRect(list->model()->index(0, 0)).center());
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_LE(QToolTip::text().size(), LaidOutLimit);
    }
    if (row->kind == Kind::Bpu) {
        QTreeWidget *grid = window->breakpointsPane()->BPList();
        int condition = 0;
        while (condition < grid->columnCount() && grid->headerItem()->text(condition) != QLatin1String("Condition"))
            ++condition;
        const QModelIndex cell = grid->model()->index(0, condition);
        hover(grid, grid->visualRect(cell).center());
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_LE(QToolTip::text().size(), LaidOutLimit);
    }
    if (watchpoint) {
        // The watchpoint read back from its row has the server's value whole.
        const std::vector<WatchpointPtr> read = window->breakpointsPane()->WPs();
        ASSERT_EQ(read.size(), 1u);
        const QString &whole = row->kind == Kind::WpuValue ? read.front()->Value : read.front()->OldValue;
        EXPECT_EQ(whole.size(), fieldChars);
    }
    if (row->kind == Kind::Tip) {
        EXPECT_TRUE(tipUp());
    }
    if (row->kind == Kind::Cc) {
        // The counter's text came to the "State" panel, which draws it beside its picture
        // into one pixmap: as wide as a bounded part of the text, no wider.
        const StatusPanel *state = window->statusBarPanels()->statePanel();
        EXPECT_TRUE(state->isVisible());
        EXPECT_TRUE(state->panelText().startsWith(QLatin1String("vvv")));
        if (!state->pictureKey().isEmpty()) {
            const QFontMetrics metrics(state->font());
            const int widest = metrics.horizontalAdvance(QString(ShownBound::LineChars + 3, QLatin1Char('v'))) + 64;
            const QPixmap drawn = state->pixmap();
            EXPECT_FALSE(drawn.isNull());
            EXPECT_LE(drawn.deviceIndependentSize().width(), widest);
        }
    }
    const LaidOut shown = longestLaidOut();
    EXPECT_LE(shown.length, LaidOutLimit) << shown.where.toStdString();
    std::cout << "BOUNDED_RESULT turns=" << turns << " peak_kb="
              << (peakKb - beforeKb) << std::endl;
}

// --- the table -------------------------------------------------------------------------------

struct ChildResult
{
    bool passed = false;
    qint64 peakKb = -1;
    QString output;
};

ChildResult playInChild(const Row &row, int mib)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(RowVariable), QString::fromLatin1(row.name));
    env.insert(QString::fromLatin1(MiBVariable), QString::number(mib));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=BoundedFieldChild.DISABLED_PlayOneRow")});
    ChildResult result;
    if (!child.waitForStarted(20000))
        return result;
    child.waitForFinished(300000 * sanitized::SlowFactor);
    result.output = QString::fromLocal8Bit(child.readAll());
    result.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && result.output.contains(QLatin1String("[  PASSED  ] 1 test"));
    const qsizetype at = result.output.indexOf(QLatin1String("peak_kb="));
    if (at >= 0)
        result.peakKb = QStringView(result.output).mid(at + 8).split(QLatin1Char('\n')).first().trimmed().toLongLong();
    return result;
}

TEST(BoundedFields, NoServerTextStallsTheWindowOrHoldsMoreThanAFewTimesItsSize)
{
    // Besides the row's copies of the field: the documents and windows a row opens, the
    // heap's slack.
    constexpr qint64 SlackKb = 64 * 1024;
    const QList<int> sizes = sanitized::Sanitized ? QList<int>{1, 8} : QList<int>{1, 8, 30};
    for (const Row &row : Rows) {
        for (int mib : sizes) {
            // The object link takes minutes to carry a reply of 30 MiB, before the
            // dialog sees any of it: what the dialog shows is proven at 8.
            if (row.kind == Kind::AttachProcess && mib > 8)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(mib) + " MiB");
            const ChildResult result = playInChild(row, mib);
            EXPECT_TRUE(result.passed) << result.output.right(4000).toStdString();
            std::cout << row.name << ", " << mib << " MiB: grew " << result.peakKb << " KiB" << std::endl;
            // Under the sanitizer the resident size counts shadows and quarantine, not the heap.
            if (!sanitized::Sanitized && result.passed) {
                const qint64 fieldKb = qint64(mib) * 1024;
                EXPECT_LE(result.peakKb, row.copies * fieldKb + SlackKb);
            }
        }
    }
}

} // namespace
