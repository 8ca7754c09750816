#include "mainwindowfixture.h"

#include "breakpoint.h"
#include "framecodec.h"
#include "heaptuning.h"
#include "frmbreakpoints.h"
#include "frmcode.h"
#include "frmstack.h"
#include "frmvars.h"
#include "lumopanel.h"
#include "messageboxprompt.h"
#include "mlink.h"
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
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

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

// Turns of the event loop a box must see before it is answered.
constexpr int TurnsWhileUp = 20;

const char *const RowVariable = "VANTREL_BOUNDED_ROW";
const char *const MiBVariable = "VANTREL_BOUNDED_MIB";

enum class Kind { Msg, Err, Sim, VarName, VarNameTip, Bpu, StackTopLabel, StackRoutine, Ed, Hi2, Rep, Cc, Tip };

struct Row
{
    const char *name;
    Kind kind;
    bool box;     // the field is shown in a message box
    // What the process may grow by, in fields' bytes (besides a fixed slack): the frame's
    // bytes and its text (three), and what the row's work adds. A routine's name travels
    // both ways (the task asks for the routine by it and the reply names it again, which
    // the scripted server in this process reads and decodes too) and becomes the
    // document's key; a label makes the place a document opens at and the stack marks.
    int copies;
};

const Row Rows[] = {
    {"MSG text", Kind::Msg, true, 4},
    {"ERR text", Kind::Err, true, 6},
    {"SIM text", Kind::Sim, true, 4},
    {"VAR+ name", Kind::VarName, false, 4},
    {"VAR+ name tip", Kind::VarNameTip, false, 4},
    {"BPU error", Kind::Bpu, false, 4},
    {"STKtop label", Kind::StackTopLabel, false, 12},
    {"STK routine", Kind::StackRoutine, false, 13},
    {"ED routine name", Kind::Ed, false, 13},
    {"HI2 field 4", Kind::Hi2, false, 4},
    {"REP", Kind::Rep, false, 6},
    {"CC", Kind::Cc, false, 4},
    {"TIP with a tip shown", Kind::Tip, false, 4},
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

// The code window of an open routine, or null.
frmCode *codeWindowOf(const QString &rtn)
{
    for (const RoutineDocPtr &doc : Routines::instance().documents())
        if (doc->Rtn() == rtn)
            if (auto routine = Routine::from(doc))
                return dynamic_cast<frmCode *>(routine->Window());
    return nullptr;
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
        ActiveMainWindowTest::SetUp();
        setUserPrompt(std::make_shared<MessageBoxPrompt>(QStringLiteral("Vantrel")));
    }
};

// The greeting up to the server's first frame of the row; with a breakpoint, its "BP".
QList<Step> greeting(const QByteArray &secondPart, bool withBreakpoint)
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
    steps << expect({"STPin"}) << answer({"NS"}, {"NS", "USER"}) << expectAck() << expectAck();
    return steps;
}

TEST_F(BoundedFieldChild, DISABLED_PlayOneRow)
{
    const Row *row = rowNamed(qEnvironmentVariable(RowVariable));
    ASSERT_NE(row, nullptr) << qPrintable(qEnvironmentVariable(RowVariable));
    const qsizetype fieldChars = qEnvironmentVariableIntValue(MiBVariable) * qsizetype(1024 * 1024);
    ASSERT_GT(fieldChars, 0);
    const QString demo = DemoLines.join("\r\n");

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

    // The frames are made before the measure starts: what the server end holds is not
    // what the task grows by.
    QList<Step> rowSteps;
    QString tipKey;
    QString tipText;
    std::atomic<bool> tipShown{false};
    bool tipAsked = false;
    QByteArray hi2 = frame({"HI2", "", "4711", "USER"});
    {
        const QString big(fieldChars, QLatin1Char('v'));
        switch (row->kind) {
        case Kind::Msg:
            rowSteps = {sendFrame("MSG", frame({"MSG", big})), expectAck()};
            break;
        case Kind::Err:
            rowSteps = {sendFrame("ERR", frame({"ERR", "1", big, "X", "L1^ABC"})), expectAck(),
                        expect({"VAR*", "1", "*", ""}), send({"VARend"}), expectAck()};
            break;
        case Kind::Sim:
            rowSteps = {send({"STKtop", "1", "USER", "ZZ", "START", "0", "1"}),
                        expect({"!SIG", "1", "ZZ", "USER", "1"}),
                        sendFrame("!SIG", frame({"!SIG"}) + frame({"SIM", "0", big})), expectAck(), expectAck()};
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
            rowSteps = {sendFrame("ED", frame({"ED", "1", big, "USER"})), expectAck(),
                        expect({"!SIG", "1", "*", "USER", "0"}),
                        sendFrame("!SIG", frame({"!SIG"}) + frame({"SIG", "1", big, "USER", "0", demo, "CACHE"})),
                        answer({"PPG"}, {"PPG", "lenLABEL", "31"}), expectAck(), expectAck()};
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
            rowSteps = {send({"STKtop", "1", "USER", "DEMO", "START", "0", "7"}),
                        answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", demo, "CACHE"}),
                        answer({"PPG"}, {"PPG", "lenLABEL", "31"}), expectAck(), expectAck(), expectAck(),
                        send({"STP", "1"}), expectAck(), expect({"VAR*", "1", "*", ""}), send({"VARend"}),
                        expectAck(), call("the tip is asked for", [&](Peer &peer, QString &why) {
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
        }
    }

    // Turns of the event loop, and the boxes that came up and what they laid out.
    std::atomic<bool> handled{false};
    int turns = 0;
    int boxes = 0;
    int turnsAtBox = -1;
    LaidOut inBox;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (row->kind == Kind::Tip) {
            frmCode *code = codeWindowOf(QStringLiteral("DEMO"));
            if (!tipAsked && code && code->isVisible() && window->MState() == 1 && !window->MBusy()) {
                // The pointer comes to rest on the X of "START S X=1".
                SourceView *view = code->SourceView1();
                int x = 0, y = 0;
                view->DocToDevice(8, 1, x, y);
                int button = 0, shift = 0;
                x += view->CharWidth() / 2;
                y += view->CharHeight() / 2;
                emit view->MouseMove(button, shift, x, y);
                tipAsked = true;
            }
            if (tipAsked && tipUp())
                tipShown = true;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || QApplication::activeWindow() != box || !QApplication::focusWidget())
            return;
        if (turnsAtBox < 0) {
            ++boxes;
            turnsAtBox = turns;
        }
        if (turns - turnsAtBox < TurnsWhileUp)
            return;
        const LaidOut now = longestLaidOut();
        if (now.length > inBox.length)
            inBox = now;
        turnsAtBox = -1;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    watch.start(5);

    QList<Step> script = greeting(hi2, row->kind == Kind::Bpu) + rowSteps;
    // The frame after the field's: handled, and answered, once the field's is done with.
    script << send({"SLO", "next"}) << expectAck() << call("the next frame was answered", [&](Peer &, QString &) {
        handled = true;
        return true;
    });
    MServer server(script);
    server.setStepTimeoutMs(120000);

    const bool peakReset = resetPeak();
    const qint64 beforeKb = statusKb("VmRSS:");
    ASSERT_TRUE(server.startAccepted(*window->link()));
    EXPECT_TRUE(server.wait(180000)) << server.failure().toStdString();
    EXPECT_TRUE(handled.load());
    const qint64 peakKb = peakReset ? statusKb("VmHWM:") : statusKb("VmRSS:");

    if (row->box) {
        EXPECT_EQ(boxes, 1);
        EXPECT_LE(inBox.length, LaidOutLimit) << inBox.where.toStdString();
    }
    // What a user brings up by resting the pointer on the field.
    if (row->kind == Kind::VarNameTip) {
        QAbstractItemView *list = window->varsPane()->SelectedList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 1);
        hover(list, list->visualRect(list->model()->index(0, 0)).center());
        EXPECT_TRUE(QToolTip::isVisible());
    }
    if (row->kind == Kind::Bpu) {
        QTreeWidget *grid = window->breakpointsPane()->BPList();
        int condition = 0;
        while (condition < grid->columnCount() && grid->headerItem()->text(condition) != QLatin1String("Condition"))
            ++condition;
        const QModelIndex cell = grid->model()->index(0, condition);
        hover(grid, grid->visualRect(cell).center());
        EXPECT_TRUE(QToolTip::isVisible());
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
    std::cout << "BOUNDED_RESULT turns=" << turns << " peak_kb=" << (peakKb - beforeKb) << std::endl;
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
