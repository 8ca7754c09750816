// One session, one server: a box (any nested event loop) lets the world go on, so server
// A may drop the link under it and server B connect before it is answered. Whatever was
// due to A afterwards never reaches B, and A's end never undoes B's session.
#include "mainwindowfixture.h"

#include "eventwait.h"
#include "frmcode.h"
#include "frmfileopen.h"
#include "frmfilesaveas.h"
#include "frmimmediate.h"
#include "frmstack.h"
#include "itemlistview.h"
#include "mainmenus.h"
#include "mlink.h"
#include "mlinkdoclink.h"
#include "mserver.h"
#include "msgbox.h"
#include "programsettings.h"
#include "requestclient.h"
#include "routine.h"
#include "routinenavigator.h"
#include "routines.h"
#include "sourcedocument.h"
#include "sourceview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

namespace {

using namespace mserver;

// How the next server finds the task, and how the last one went: through the Sentry,
// which must offer the task's port again once A's end is over, or straight to the
// task's port; A's link dies with a reset (RST) or an orderly close (FIN).
enum class Route { DirectAfterReset, SentryAfterClose };

const char *routeName(Route route)
{
    return route == Route::DirectAfterReset ? "DirectAfterReset" : "SentryAfterClose";
}

void PrintTo(Route route, std::ostream *os)
{
    *os << routeName(route);
}

// A shown, active main window, booked with the fake booking or with a Sentry of its own,
// and what the tests do in it, as a user does it.
class SessionHandoverTest : public MainWindowTest
{
public:
    frmMDI *window = nullptr;
    std::atomic<bool> boxUp{false};
    std::atomic<bool> stopped{false};   // the window shows A's session suspended
    std::atomic<bool> acted{false};     // the user's part before the server's next frame is done
    std::atomic<bool> aStopped{false};  // A's stop has been answered in full

    // The routine opened for editing, as File > Open or the server's "ED" does.
    void edit(const QString &name = QStringLiteral("DEMO"))
    {
        RoutineDocPtr doc;
        bool wasReadOnly = false;
        window->navigator()->EditRoutine(name, "USER", wasReadOnly, 1, doc);
        QCoreApplication::processEvents();
    }

    // The routine opened for editing and typed into: it holds the user's change.
    void editAndType(const QString &name = QStringLiteral("DEMO"))
    {
        edit(name);
        typeInActive("Z");
    }

    // The active routine's editor takes the keys; they go in at its caret.
    QWidget *focusActive()
    {
        auto routine = Routine::from(Routines::instance().Active());
        auto *code = routine ? dynamic_cast<frmCode *>(routine->Window()) : nullptr;
        EXPECT_NE(code, nullptr);
        if (!code)
            return nullptr;
        code->SourceView1()->setFocus();
        return QApplication::focusWidget();
    }

    void typeInActive(const QString &typed)
    {
        if (QWidget *focus = focusActive())
            QTest::keyClicks(focus, typed);
    }

    void pressInActive(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        if (QWidget *focus = focusActive())
            QTest::keyClick(focus, key, modifiers);
    }

    // The row of the stack pane that shows `level`, clicked where it is drawn.
    void clickStackLevel(int level)
    {
        frmStack *stack = window->stackPane();
        QTreeWidget *tree = stack->Stack();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = tree->topLevelItem(i);
            if (row->text(0).toInt() != level)
                continue;
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
            return;
        }
        ADD_FAILURE() << "no stack row for level " << level;
    }

    // The code window of the routine `name`, closed with its title bar's button.
    void closeWindowOf(const QString &name)
    {
        for (const RoutineDocPtr &doc : Routines::instance().documents()) {
            auto routine = Routine::from(doc);
            if (!routine || routine->Rtn() != name)
                continue;
            QWidget *code = dynamic_cast<frmCode *>(routine->Window());
            QMdiSubWindow *frame = nullptr;
            for (QWidget *w = code; w && !frame; w = w->parentWidget())
                frame = qobject_cast<QMdiSubWindow *>(w);
            if (frame)
                frame->close();
        }
        QCoreApplication::processEvents();
    }

    void openDialog()
    {
        // With no routine open the keys go to the window itself.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_O, Qt::ControlModifier);
    }

    // The routine `name` open for editing twice in the current session, the older copy
    // modified and so frozen behind the newer: a third copy has no room.
    void openTwiceModified(const QString &name)
    {
        for (int i = 0; i < 2; ++i) {
            QString rtn = name, env = "USER", text = DemoLines.join("\r\n"), line = "+1";
            bool readOnly = false;
            RoutineDocPtr doc = Routines::instance().Add(window->docLink(), rtn, env, text, readOnly, line, 1, 0);
            if (i == 0)
                Routine::from(doc)->document()->SetModified(true);
        }
    }

    // The routines A's end preserved (one unless told) still hold the user's edits, unsaved.
    bool preservedStillModified(int count = 1) const
    {
        const auto &preserved = window->preservedDocuments();
        bool modified = preserved.count() == count;
        for (int i = 1; modified && i <= count; ++i)
            modified = preserved.item(i)->Modified();
        return modified;
    }

    // Whether the user was asked anything whose text holds `text`.
    bool asked(const QString &text) const
    {
        for (const auto &q : boxes->asked)
            if (q.text.contains(text))
                return true;
        return false;
    }

    std::shared_ptr<BoxWithLifePrompt> boxes = std::make_shared<BoxWithLifePrompt>();

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        startShown(false);
    }

    void startShown(bool viaSentry)
    {
        if (viaSentry)
            useRealSentry();
        window = start("SQ0");
        ASSERT_NE(window, nullptr) << askedTexts().join('\n').toStdString();
        showActive(window);
        window->link()->setMsPerTimeoutSecond(20);
    }

    // The main window may take the next server: the last one's end is over.
    bool free() const
    {
        return window->MState() == -1 && !window->link()->IsConnected() && !window->link()->EndPending();
    }

    void releasePreserved()
    {
        while (window->preservedDocuments().count() > 0)
            window->releasePreservedDocument(window->preservedDocuments().item(1).get());
    }
};

// The table's fixture: its row, and the way B comes.
class BoxHandoverTest : public SessionHandoverTest, public ::testing::WithParamInterface<std::tuple<int, Route>>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        startShown(std::get<1>(GetParam()) == Route::SentryAfterClose);
    }
};

// A place where the program waits for the user while A's session is live, and acts
// once answered.
struct BoxRow
{
    const char *id;                                   // names the row in the test's name
    QString boxText;                                  // the box under which A ends
    std::function<QList<Step>(BoxHandoverTest &)> a;  // A's part, its link accepted; the death follows
    std::function<void(BoxHandoverTest &)> act;       // what leads to the box, run from the event loop
    bool aEndsUnderBox = true;                        // A's end runs while the box is up (the
                                                      // box is not one of A's own frames' handlers)
    std::function<void(BoxHandoverTest &)> check = {};   // what else must hold once the box is answered
    bool dialog = false;                              // a modal dialog titled boxText, not a box
    bool menu = false;                                // a context menu, not a box
};

const Fields SigDemo = {"SIG", "1", "DEMO", "USER", "0", DemoLines.join("\r\n"), "CACHE"};

// DEMO opened for editing in A's session.
QList<Step> aOpensDemo(BoxHandoverTest &t, QList<Step> more = {})
{
    return QList<Step>{answer({"SIG", "1", "DEMO", "USER", "0"}, SigDemo), expectAck()} + more
           + QList<Step>{waitUntil(t.boxUp, "box")};
}

const Fields StkTopDemo = {"STKtop", "1", "USER", "DEMO", "START", "1", "7"};
const Fields EdDemoReadOnly = {"ED", "1", "DEMO", "USER", "1"};

// A stops in DEMO (once the user's part is done, when there is one): its stack report
// shows the routine.
QList<Step> aShowsDemo(BoxHandoverTest &t, QList<Step> showing, bool afterAct = false)
{
    return QList<Step>{waitUntil(afterAct ? t.acted : t.stopped, afterAct ? "the user's part" : "suspended state"),
                       send(StkTopDemo)}
           + showing + QList<Step>{waitUntil(t.boxUp, "box")};
}

const QList<BoxRow> &boxRows()
{
    const QString text = DemoLines.join("\r\n");
    static const QList<BoxRow> rows = {
        {"AFailedSave", "awaiting reply",
         [](BoxHandoverTest &) { return QList<Step>{answer({"SIG", "1", "DEMO", "USER", "0"}, SigDemo), expectAck(),
                                                    expect({"!SIP", "**"})}; },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.pressInActive(Qt::Key_S, Qt::ControlModifier);
         }},
        // The server's stop shows its top level's routine: boxes of A's own frame's handler.
        {"SimOnAReadOnlyOpen", "Read refused",
         [](BoxHandoverTest &t) { return aShowsDemo(t, {answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIM", "0", "Read refused"})}); },
         nullptr, false},
        // The server has DEMO opened read-only twice: the second time it is refreshed.
        {"SimOnARefresh", "Refresh refused",
         [text](BoxHandoverTest &t) {
             return QList<Step>{waitUntil(t.stopped, "suspended state"), send(EdDemoReadOnly), expectAck(),
                                answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", text, "b1"}),
                                expectAck(), send(EdDemoReadOnly), expectAck(),
                                answer({"SIR", "1", "DEMO", "USER", "b1"}, {"SIM", "0", "Refresh refused"}),
                                waitUntil(t.boxUp, "box")};
         },
         nullptr, false},
        {"TheNavigatorsErrorBox", "still open in the execution stack",
         [text](BoxHandoverTest &t) {
             return aShowsDemo(t, {answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "OTHER", "USER", "0", text, "b1"})},
                               true);
         },
         [](BoxHandoverTest &t) {
             t.openTwiceModified("OTHER");
             t.acted = true;
         },
         false},
        {"EditRoutinesErrorPathAndItsSiu", "still open in the execution stack",
         [text](BoxHandoverTest &t) {
             return QList<Step>{answer({"SIG", "1", "DEMO", "USER", "0"}, {"SIG", "1", "OTHER", "USER", "0", text, "b1"}),
                                waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) {
             t.openTwiceModified("OTHER");
             t.edit();
         }},
        {"TheBrowseDialogsOpening", "Failed to get initial namespace",
         [](BoxHandoverTest &t) { return QList<Step>{expect({"+"}), answer({"NS"}, {"MSG", "No namespace"}), expectAck(),
                                                     waitUntil(t.boxUp, "box")}; },
         [](BoxHandoverTest &t) { t.openDialog(); }},
        {"TheBrowseDialogsClosing", "Failed to restore initial namespace",
         [](BoxHandoverTest &) { return QList<Step>{expect({"+"}), answer({"NS"}, {"NS", "USER"}), expectAck(),
                                                    answer({"NSL"}, {"NSL", "Namespaces", ",USER,SAMPLES"}), expectAck(),
                                                    expect({"NSS", "USER"}), expect({"SIL", "**"}),
                                                    expectAck(), expectAck(), expect({"!NSS", "USER"})}; },
         [](BoxHandoverTest &t) {
             frmFileOpen *dialog = t.window->fileOpenDialog();
             // Esc, once the dialog is up and has the keys.
             whenReady([dialog] {
                 if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
                     return false;
                 dialog->activateWindow();
                 return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget());
             }, [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
             t.openDialog();
         }},
        {"TheStkTopHandler", "awaiting reply for Transact !SIG",
         [](BoxHandoverTest &t) { return QList<Step>{waitUntil(t.stopped, "suspended state"),
                                                     send({"STKtop", "1", "USER", "DEMO", "START", "0", "7"}),
                                                     expect({"!SIG", "1", "DEMO", "USER", "1"})}; },
         nullptr},
        {"TheAbruptEndBox", "To reapply the changes",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.boxUp = true;   // the script goes on once the routine is modified
         },
         false},
        // Ctrl+F8 on a line without a command asks whether to run to the next one.
        {"RunToCursorsQuestionUnedited", "Run to next suitable line?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.edit();
             t.pressInActive(Qt::Key_F8, Qt::ControlModifier);
         }},
        {"RunToCursorsQuestionEdited", "Run to next suitable line?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.pressInActive(Qt::Key_F8, Qt::ControlModifier);
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        {"SaveChangesAtFileClose", "Do you want to save the changes?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             chooseFromMenu(t.window, "mnuFile", "mnuFileClose");
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        {"LoseChangesAtFileCloseWhileRunning", "Close it anyway, and lose changes?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.window->setMState(-3);
             chooseFromMenu(t.window, "mnuFile", "mnuFileClose");
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // The server's own question on a save ("SIP" with a question).
        {"TheServersQuestionOnASave", "Save it anyway?",
         [](BoxHandoverTest &t) {
             return aOpensDemo(t, {answer({"SIP", "**"}, {"SIP", "3076", "Compiled with errors. Save it anyway?", "stored"})});
         },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.pressInActive(Qt::Key_S, Qt::ControlModifier);
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // The server asks to open DEMO read-only while the user has it open for editing.
        {"SwitchToReadOnlyQuestion", "Do you want to switch to read-only mode?",
         [](BoxHandoverTest &t) { return aOpensDemo(t, {waitUntil(t.acted, "opened routine"), send(EdDemoReadOnly)}); },
         [](BoxHandoverTest &t) {
             t.edit();
             t.acted = true;
         },
         false},
        {"OpenAnotherInstanceQuestion", "Do you want to create the read-only copy?",
         [](BoxHandoverTest &t) { return aOpensDemo(t, {waitUntil(t.acted, "edited routine"), send(EdDemoReadOnly)}); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.acted = true;
         },
         false,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // The server lends a routine it will not lock only for reading, and asks first.
        {"ReadOnlyOfferForALockedRoutine", "Do you want to open it read-only?",
         [](BoxHandoverTest &t) {
             return QList<Step>{answer({"SIG", "1", "DEMO", "USER", "0"}, {"SIM", "3076", "@RO:Locked by job 99"}),
                                expectAck(), waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) { t.edit(); }},
        // Two items chosen in the Open dialog, one the server lends only for reading.
        {"TheOpenDialogsReadOnlyItemQuestion", "only available read-only",
         [](BoxHandoverTest &t) {
             return QList<Step>{expect({"+"}), answer({"NS"}, {"NS", "USER"}), expectAck(),
                                answer({"NSL"}, {"NSL", "Namespaces", ",USER"}), expectAck(),
                                expect({"NSS", "USER"}), expect({"SIL", "1", "1", "", "*", "25"}),
                                send({"NS", "USER"}), expectAck(),
                                send({"SIL", "1", "", ",ALPHA,BETA", "\x11\x01", ""}), expectAck(),
                                waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) {
             frmFileOpen *dialog = t.window->fileOpenDialog();
             whenReady([dialog] {
                 return dialog->isVisible() && QApplication::activeModalWidget() == dialog
                        && dialog->lvwSvr()->count() == 2;
             }, [dialog] {
                 ItemListView *list = dialog->lvwSvr();
                 QAbstractItemView *view = list->View() == ItemListView::Report
                                               ? static_cast<QAbstractItemView *>(list->treeView())
                                               : static_cast<QAbstractItemView *>(list->listView());
                 auto rectOf = [view](int row) { return view->visualRect(view->model()->index(row, 0)); };
                 QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rectOf(0).center());
                 QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rectOf(1).center());
                 QTest::mouseClick(dialog->cmdOpenEdit(), Qt::LeftButton);
             });
             t.openDialog();
         }},
        // Save All: the first save's question is up when A goes; the second routine is
        // preserved then, and not saved anywhere, nor refused with a box of its own.
        {"SaveAllsFirstQuestion", "Save it anyway?",
         [](BoxHandoverTest &t) {
             return aOpensDemo(t, {answer({"SIG", "1", "OTHER", "USER", "0"},
                                          {"SIG", "1", "OTHER", "USER", "0", DemoLines.join("\r\n"), "CACHE"}),
                                   expectAck(),
                                   answer({"SIP", "1", "DEMO", "**"},
                                          {"SIP", "3076", "Compiled with errors. Save it anyway?", "stored"})});
         },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.editAndType("OTHER");
             chooseFromMenu(t.window, "mnuFile", "mnuFileSaveAll");
         },
         true,
         [](BoxHandoverTest &t) {
             EXPECT_TRUE(t.preservedStillModified(2));
             EXPECT_FALSE(t.asked("cannot be saved"));
         }},
        // File > Print: the print dialog belongs to the code window, which A's end closes.
        {"ThePrintDialog", "Print",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.edit();
             chooseFromMenu(t.window, "mnuFile", "mnuFilePrint");
         },
         true, {}, true},
        {"DisconnectsSaveQuestion", "Save modified routine(s) before disconnecting?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             chooseFromMenu(t.window, "mnuServer", "mnuServerDisconnect");
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // The server reported two levels of DEMO, served without a brand; its window was
        // closed. A click on the other level fetches the routine again, and the server's
        // refusal is up when A goes: nothing of that click reaches B afterwards, not the
        // variables of A's level either.
        {"TheStackPanesClickThatFetches", "Refresh refused",
         [text](BoxHandoverTest &t) {
             return QList<Step>{waitUntil(t.stopped, "suspended state"),
                                send({"STKtop", "2", "USER", "DEMO", "START", "1", "7"}),
                                answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", text, ""}),
                                expectAck(), expectAck(),
                                send({"STK", "1", "USER", "DEMO", "START", "2", "7"}),
                                expectAck(),
                                send({"STP", "2"}),
                                expectAck(),
                                expect({"VAR*", "2", "**"}),
                                send({"VARend"}),
                                expectAck(),
                                call("the stop answered", [&t](Peer &, QString &) { return t.aStopped = true; }),
                                waitUntil(t.acted, "the click"),
                                answer({"SIR", "**"}, {"SIM", "0", "Refresh refused"}),
                                waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) {
             ASSERT_TRUE(pumpUntil([&] { return t.aStopped && t.window->MState() == 1; }, 10000));
             t.closeWindowOf("DEMO");
             t.acted = true;
             t.clickStackLevel(1);
         }},
        {"TheErrStopsBox", "has encountered the following program error",
         [](BoxHandoverTest &t) {
             return QList<Step>{waitUntil(t.stopped, "suspended state"),
                                send({"ERR", "1", "<UNDEFINED>START+1^DEMO", "ETRAP^DEMO", "0"}),
                                waitUntil(t.boxUp, "box")};
         },
         nullptr, false},
        {"TheServersMsgBox", "A has something to say",
         [](BoxHandoverTest &t) {
             return QList<Step>{waitUntil(t.stopped, "suspended state"), send({"MSG", "A has something to say"}),
                                waitUntil(t.boxUp, "box")};
         },
         nullptr, false},
        // A box raised from inside a transaction's wait: the server speaks before its echo.
        {"ABoxInsideATransactionsWait", "Said while the window waits",
         [](BoxHandoverTest &t) {
             return QList<Step>{expect({"!SIG", "1", "DEMO", "USER", "0"}), send({"MSG", "Said while the window waits"}),
                                waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) { t.edit(); },
         false},
        {"ByesSaveQuestion", "Save modified routine(s) before disconnecting?",
         [](BoxHandoverTest &t) { return aOpensDemo(t, {waitUntil(t.acted, "edited routine"), send({"BYE", "1"})}); },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.acted = true;
         },
         false,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // Disconnect's Save All: the server's question on the save is up when A goes. The
        // end runs, and nothing more is asked about saving.
        {"SaveAllsQuestionInsideDisconnect", "Save it anyway?",
         [](BoxHandoverTest &t) {
             return aOpensDemo(t, {answer({"SIP", "**"}, {"SIP", "3076", "Compiled with errors. Save it anyway?", "stored"})});
         },
         [](BoxHandoverTest &t) {
             t.editAndType();
             t.boxes->answers = {IUserPrompt::Answer::Yes};   // save before disconnecting
             chooseFromMenu(t.window, "mnuServer", "mnuServerDisconnect");
         },
         true,
         [](BoxHandoverTest &t) {
             EXPECT_TRUE(t.preservedStillModified());
             EXPECT_FALSE(t.asked("Not all modified routines were saved")) << "asked about a session that has gone";
         }},
        {"CannotBeEditedInTheExecutionStack", "cannot be edited because it is in the execution stack",
         [text](BoxHandoverTest &t) {
             return QList<Step>{waitUntil(t.stopped, "suspended state"),
                                send({"STKtop", "1", "USER", "DEMO", "START", "1", "7"}),
                                answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", text, "b1"}),
                                expectAck(), expectAck(),
                                waitUntil(t.boxUp, "box")};
         },
         [](BoxHandoverTest &t) {
             ASSERT_TRUE(pumpUntil([&] { return t.window->stackPane()->Stack()->topLevelItemCount() == 1; }, 10000));
             t.edit();
         }},
        // Save As under a name the server holds: its question whether to take it over.
        {"SaveAsLockQuestion", "Overwrite NEWR?",
         [](BoxHandoverTest &t) {
             return aOpensDemo(t, {expect({"+"}), answer({"NS"}, {"NS", "USER"}), expectAck(),
                                   answer({"NSL"}, {"NSL", "Namespaces", "|USER"}), expectAck(),
                                   expect({"NSS", "USER"}), expect({"SIL", "1", "1", "", "*", "25"}),
                                   send({"NS", "USER"}), expectAck(),
                                   send({"SIL", "1", "", "|DEMO|NEWR", "", ""}), expectAck(),
                                   answer({"SIN", "1", "NEWR", "USER"}, {"SIM", "3108", "Overwrite NEWR?"})});
         },
         [](BoxHandoverTest &t) {
             t.editAndType();
             frmFileSaveAs *dialog = t.window->fileSaveAsDialog();
             // Once the listing is in and the name box has the keys.
             whenReady([dialog] {
                 if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog || dialog->lvwSvr()->count() < 2)
                     return false;
                 dialog->activateWindow();
                 return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget());
             }, [] {
                 QWidget *name = QApplication::focusWidget();
                 QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                 QTest::keyClicks(name, "NEWR");
                 QTest::keyClick(name, Qt::Key_Return);
             });
             chooseFromMenu(t.window, "mnuFile", "mnuFileSaveAs");
         },
         true,
         [](BoxHandoverTest &t) { EXPECT_TRUE(t.preservedStillModified()); }},
        // The code window's context menu, opened with a right click into the text.
        {"ACodeWindowsContextMenu", "",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.edit();
             QWidget *view = t.focusActive();
             ASSERT_NE(view, nullptr);
             const QPoint inView(view->width() / 2, view->height() / 4);
             QWidget *under = view->childAt(inView);
             QWidget *target = under ? under : view;
             // The menu opens when the button is released.
             QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(view, inView));
         },
         true, {}, false, true},
        {"DisconnectsLockQuestionWhileRunning", "Continue with this disconnect anyway?",
         [](BoxHandoverTest &t) { return aOpensDemo(t); },
         [](BoxHandoverTest &t) {
             t.edit();
             t.window->setMState(-3);
             chooseFromMenu(t.window, "mnuServer", "mnuServerDisconnect");
         }},
    };
    return rows;
}

// Every place where the program waits for the user while A's session is live, and acts
// once answered. A's link dies while the box is up; B connects under the box: directly,
// or through the Sentry where A's end has run under the box and the task is offered
// again. B is held: it hears nothing while the box is up, a third server is turned away
// meanwhile, and the status bar says a server waits. The box is answered as Enter answers
// it; then B is taken on as an ordinary session and hears exactly its own greeting
// exchange, with its caption, state and booking intact. Where A's end waits for the box
// (its own frames' handlers, a transaction's wait, the abrupt-end box), the Sentry does
// not offer the task under it, and B comes directly.
TEST_P(BoxHandoverTest, NoSessionBeginsInsideABox)
{
    const BoxRow &row = boxRows().at(std::get<0>(GetParam()));
    const bool viaSentry = std::get<1>(GetParam()) == Route::SentryAfterClose;
    const quint16 port = window->booking()->Port();
    std::atomic<bool> bDone{false};
    setUserPrompt(boxes);
    std::unique_ptr<MServer> b;
    const QString bJob = QStringLiteral("101");
    const int bFrames = 2 + greetingAnswer("BNS").size();
    bool heldUnderBox = false;
    const std::function<void()> whileUp = [&] {
        boxUp = true;
        if (row.aEndsUnderBox) {
            EXPECT_TRUE(pumpUntil([&] { return free(); }, 10000)) << "A's session did not end under the box"
                << window->MState() << window->link()->IsConnected() << window->link()->EndPending() << " level " << QThread::currentThread()->loopLevel();
            if (viaSentry) {
                EXPECT_EQ(readyTaskPort(sentryPort), port) << "the Sentry does not offer the task under the box";
            }
        } else {
            EXPECT_TRUE(pumpUntil([&] { return !window->link()->IsConnected(); }, 10000));
            if (viaSentry) {
                EXPECT_NE(readyTaskPort(sentryPort, 500), port) << "the Sentry offers a task still ending its session";
            }
        }
        b = std::make_unique<MServer>(QList<Step>{
            connectTo(port),
            send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
            expectAck(),
            send({"HI2", "", bJob, "BNS"}),
            expectAck(),
        } + greetingAnswer("BNS") + QList<Step>{
            expectSilence(500),
            waitUntil(bDone, "end of the checks"),
            close(),
        });
        b->setStepTimeoutMs(20000);
        b->start();
        heldUnderBox = pumpUntil([&] { return window->holdsServer(); }, 10000);
        EXPECT_TRUE(heldUnderBox) << "B was not held under the box";
        EXPECT_EQ(window->statusText().toStdString(), frmMDI::heldServerText().toStdString());
        if (!viaSentry) {
            ASSERT_FALSE(listening.empty());
            EXPECT_FALSE(listening.back()) << "the Sentry may offer a task that holds a server";
        }
        // A third server is turned away at once, B stays held.
        MServer c({connectTo(port), expectClose()});
        c.setStepTimeoutMs(5000);
        c.start();
        EXPECT_TRUE(pumpUntil([&] { return c.finished(); }, 10000));
        EXPECT_TRUE(c.wait(1000)) << c.failure().toStdString();
        EXPECT_TRUE(window->holdsServer());
        EXPECT_TRUE(b->received().isEmpty()) << b->received().value(0).join('|').toStdString();
        EXPECT_FALSE(window->link()->IsConnected()) << "a session began under the box";
    };
    QString firstBox;   // the text of the first box, or the title of the dialog
    QTimer dialogWatch;
    if (row.dialog || row.menu) {
        // Up once it is the modal window (the menu: the popup); closed with Esc, when it is
        // still there.
        dialogWatch.setInterval(10);
        QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
            const QPointer<QWidget> dialog = row.menu ? qobject_cast<QMenu *>(QApplication::activePopupWidget())
                                                      : QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || !dialog->windowTitle().contains(row.boxText))
                return;
            dialogWatch.stop();
            firstBox = row.menu ? QStringLiteral("menu") : dialog->windowTitle();
            whileUp();
            if (dialog) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog.data(), Qt::Key_Escape);
            }
        });
        dialogWatch.start();
    } else {
        boxes->trigger = row.boxText;
        boxes->whileUp = whileUp;
    }

    MServer a(row.a(*this) + QList<Step>{viaSentry ? close() : reset()});
    a.setStepTimeoutMs(20000);
    ASSERT_TRUE(a.startAccepted(*window->link()));
    window->setMState(1);
    stopped = true;
    if (row.act)
        QTimer::singleShot(0, window, [this, &row] { row.act(*this); });
    ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return b && (!firstBox.isEmpty() || !boxes->asked.empty()); }, 20000))
        << "no box, or B never came";
    for (const auto &q : boxes->asked) {
        if (firstBox.isEmpty() && q.text.contains(row.boxText))
            firstBox = q.text;
    }
    EXPECT_TRUE(firstBox.contains(row.boxText)) << boxes->asked.front().text.toStdString();
    ASSERT_TRUE(heldUnderBox);

    // Whatever A's box, handler or dialog still had to do is done; then B is served.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return b->received().size() >= bFrames; }, 10000)) << b->failure().toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->holdsServer());
    EXPECT_TRUE(window->windowTitle().startsWith("Vantrel - Job " + bJob + " in BNS on Cach"))
        << window->windowTitle().toStdString();
    EXPECT_EQ(window->MState(), -2);
    EXPECT_TRUE(window->link()->IsConnected());
    // B has reported no stack: nothing of A's is shown as B's.
    if (frmStack *stack = window->stackPane()) {
        EXPECT_EQ(stack->Stack()->topLevelItemCount(), 0);
    }
    if (!viaSentry) {
        ASSERT_FALSE(listening.empty());
        EXPECT_FALSE(listening.back()) << "the Sentry was told the task is free while B is served";
    }
    if (row.check)
        row.check(*this);
    bDone = true;
    EXPECT_TRUE(b->wait(20000)) << b->failure().toStdString();
    EXPECT_EQ(b->received().size(), bFrames) << b->received().value(bFrames).join('|').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
    const std::vector<RoutineDocPtr> left = Routines::instance().documents();
    for (const RoutineDocPtr &doc : left)
        Routines::instance().Remove(doc->Key(), false, true);
    releasePreserved();
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxHandoverTest,
    ::testing::Combine(::testing::Range(0, int(boxRows().size())),
                       ::testing::Values(Route::DirectAfterReset, Route::SentryAfterClose)),
    [](const ::testing::TestParamInfo<std::tuple<int, Route>> &info) {
        return std::string(boxRows().at(std::get<0>(info.param)).id) + "_" + routeName(std::get<1>(info.param));
    });

// A server's greeting and the window's answer; then B waits for the test's flag and goes.
QList<Step> greetedSession(quint16 port, const QString &job, const std::atomic<bool> &done)
{
    return QList<Step>{connectTo(port), send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}), expectAck(),
                       send({"HI2", "", job, "BNS"}), expectAck()}
           + greetingAnswer("BNS") + QList<Step>{expectSilence(300), waitUntil(done, "end of the checks"), close()};
}

// Dialogs of the user's own, opened from the menus while no session runs. A server that
// connects under one is held; the About box keeps it waiting until the user closes it,
// the Task Guide (its check box stored) and the Connect dialog give way to it at once.
// Once the dialog's loop has returned the server is taken on as any other.
struct IdleDialogCase
{
    const char *id;
    const char *menu;
    const char *item;
    const char *title;
    bool givesWay;
};

class IdleDialogTest : public SessionHandoverTest, public ::testing::WithParamInterface<IdleDialogCase>
{
};

TEST_P(IdleDialogTest, AServerWaitsForTheDialogOpenedWhileIdle)
{
    const IdleDialogCase &c = GetParam();
    programSettings().ShowGuideAtStartup = false;
    std::atomic<bool> bDone{false};
    std::unique_ptr<MServer> b;
    const int bFrames = 2 + greetingAnswer("BNS").size();
    bool held = false;
    bool dialogSeen = false;
    whenReady([&] {
        QWidget *dialog = QApplication::activeModalWidget();
        return dialog && dialog->windowTitle().contains(c.title);
    }, [&] {
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        dialogSeen = true;
        if (auto *check = dialog->findChild<QCheckBox *>("chkStartup"))
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        b = std::make_unique<MServer>(greetedSession(taskPort, "400", bDone));
        b->setStepTimeoutMs(20000);
        b->start();
        held = pumpUntil([&] { return window->holdsServer(); }, 10000);
        EXPECT_EQ(window->statusText().toStdString(), frmMDI::heldServerText().toStdString());
        ASSERT_FALSE(listening.empty());
        EXPECT_FALSE(listening.back());
        if (c.givesWay) {
            EXPECT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }, 10000)) << "the dialog stays up";
        } else {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && dialog && dialog->isAncestorOf(focus) ? focus : dialog.data(), Qt::Key_Escape);
        }
        EXPECT_TRUE(b->received().isEmpty()) << b->received().value(0).join('|').toStdString();
        EXPECT_FALSE(window->link()->IsConnected()) << "a session began inside the dialog";
    });
    chooseFromMenu(window, c.menu, c.item);
    ASSERT_TRUE(pumpUntil([&] { return dialogSeen && b; }, 10000));
    EXPECT_TRUE(held);
    ASSERT_TRUE(pumpUntil([&] { return b->received().size() >= bFrames; }, 10000)) << b->failure().toStdString();
    EXPECT_TRUE(window->windowTitle().startsWith("Vantrel - Job 400 in BNS")) << window->windowTitle().toStdString();
    EXPECT_EQ(window->MState(), -2);
    if (QString(c.item) == "mnuHelpGuide") {
        EXPECT_TRUE(programSettings().ShowGuideAtStartup) << "the guide's check box was not stored";
    }
    bDone = true;
    EXPECT_TRUE(b->wait(20000)) << b->failure().toStdString();
    EXPECT_EQ(b->received().size(), bFrames);
    EXPECT_TRUE(pumpUntil([&] { return free(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, IdleDialogTest,
                         ::testing::Values(IdleDialogCase{"TheAboutBox", "mnuHelp", "mnuHelpAbout", "About", false},
                                           IdleDialogCase{"TheTaskGuide", "mnuHelp", "mnuHelpGuide", "Task Guide", true},
                                           IdleDialogCase{"TheConnectDialog", "mnuServer", "mnuServerConnect",
                                                          "Connect to Waiting Process", true}),
                         [](const ::testing::TestParamInfo<IdleDialogCase> &info) { return std::string(info.param.id); });

// A held server that goes before the box is answered leaves nothing behind: the task is
// free again at once (the Sentry told so, the status bar says it listens), and the next
// server, after the box, is served.
TEST_F(SessionHandoverTest, AHeldServerThatClosesLeavesTheTaskFree)
{
    std::atomic<bool> cDone{false};
    bool freedUnderBox = false;
    std::atomic<bool> letGo{false};
    setUserPrompt(boxes);
    boxes->trigger = "A box opened while idle";
    boxes->whileUp = [&] {
        MServer b({connectTo(taskPort), send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}), waitUntil(letGo, "held"),
                   close()});
        b.setStepTimeoutMs(10000);
        b.start();
        EXPECT_TRUE(pumpUntil([&] { return window->holdsServer(); }, 10000));
        letGo = true;
        EXPECT_TRUE(b.wait(10000)) << b.failure().toStdString();
        freedUnderBox = pumpUntil([&] { return !window->holdsServer(); }, 10000);
        EXPECT_TRUE(window->statusText().startsWith("Listening on port")) << window->statusText().toStdString();
        ASSERT_FALSE(listening.empty());
        EXPECT_TRUE(listening.back());
        EXPECT_TRUE(b.received().isEmpty());
    };
    MsgBox("A box opened while idle", MsgBoxStyle::OkOnly);
    EXPECT_TRUE(freedUnderBox);
    EXPECT_TRUE(free());
    MServer c(greetedSession(taskPort, "500", cDone));
    c.setStepTimeoutMs(10000);
    c.start();
    const int frames = 2 + greetingAnswer("BNS").size();
    ASSERT_TRUE(pumpUntil([&] { return c.received().size() >= frames; }, 10000)) << c.failure().toStdString();
    cDone = true;
    EXPECT_TRUE(c.wait(10000)) << c.failure().toStdString();
}

// An outbound attempt of the user's own is under way in the Connect dialog when a server
// connects to the listener. It is held; when the attempt fails the dialog goes and that
// server is served, when the attempt succeeds it is turned away as any server is while a
// session runs.
TEST_F(SessionHandoverTest, AServerHeldDuringAnOutboundAttemptWaitsForItsOutcome)
{
    // The request link waits for its redirection longer than a loaded machine takes to hold B.
    window->link()->setConnectTimeoutMs(60000);
    for (const bool succeeds : {false, true}) {
        SCOPED_TRACE(succeeds ? "the attempt succeeds" : "the attempt fails");
        std::atomic<bool> bHeld{false};
        std::atomic<bool> done{false};
        MServer target(succeeds ? QList<Step>{acceptRequest("S1"), waitUntil(bHeld, "B held"), redirect("K1"),
                                              acceptJob("K1"), waitUntil(done, "the checks"), close()}
                                : QList<Step>{acceptRequest("S1"), waitUntil(bHeld, "B held"),
                                              send({"MSG", "No such session"}), expectClose()});
        target.setStepTimeoutMs(20000);
        target.start();
        std::unique_ptr<MServer> b;
        const int bFrames = 2 + greetingAnswer("BNS").size();
        whenReady([&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->windowTitle().contains("Connect to Waiting Process"))
                return false;
            dialog->activateWindow();
            return QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget());
        }, [&] {
            QWidget *field = QApplication::focusWidget();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, "127.0.0.1");
            QTest::keyClick(field, Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), QString::number(target.port()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "S1");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            b = std::make_unique<MServer>(succeeds ? QList<Step>{connectTo(taskPort),
                                                                 send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
                                                                 expectClose()}
                                                   : greetedSession(taskPort, "600", done));
            b->setStepTimeoutMs(20000);
            b->start();
            EXPECT_TRUE(pumpUntil([&] { return window->holdsServer(); }, 10000));
            EXPECT_TRUE(QApplication::activeModalWidget() != nullptr)
                << "the dialog went during the attempt: " << askedTexts().join('|').toStdString();
            bHeld = true;
        });
        chooseFromMenu(window, "mnuServer", "mnuServerConnect");
        ASSERT_TRUE(pumpUntil([&] { return b && bHeld; }, 10000));
        if (succeeds) {
            EXPECT_TRUE(pumpUntil([&] { return b->finished(); }, 10000));
            EXPECT_TRUE(b->wait(1000)) << b->failure().toStdString();
            EXPECT_TRUE(b->received().isEmpty());
            EXPECT_TRUE(window->link()->IsOutbound());
            EXPECT_FALSE(window->holdsServer());
            done = true;
            EXPECT_TRUE(target.wait(10000)) << target.failure().toStdString();
        } else {
            ASSERT_TRUE(pumpUntil([&] { return b->received().size() >= bFrames; }, 10000)) << b->failure().toStdString();
            EXPECT_TRUE(window->windowTitle().startsWith("Vantrel - Job 600")) << window->windowTitle().toStdString();
            EXPECT_TRUE(target.wait(10000)) << target.failure().toStdString();
            done = true;
            EXPECT_TRUE(b->wait(10000)) << b->failure().toStdString();
        }
        ASSERT_TRUE(pumpUntil([&] { return free(); }, 10000));
    }
}

// A routine edited in session A is preserved when A's link drops, and still remembers A's
// edit lock. Closed by the user while server B is served, it releases nothing on B: B's
// user may hold that very lock.
TEST_F(SessionHandoverTest, APreservedRoutineClosedUnderTheNextServerReleasesNoLockThere)
{
    std::atomic<bool> typed{false};
    std::atomic<bool> closed{false};
    MServer a({
        answer({"SIG", "1", "DEMO", "USER", "0"}, {"SIG", "1", "DEMO", "USER", "0", DemoLines.join("\r\n"), "CACHE"}),
        expectAck(),
        waitUntil(typed, "edited routine"),
        reset(),
    });
    a.setStepTimeoutMs(20000);
    ASSERT_TRUE(a.startAccepted(*window->link()));
    window->setMState(1);
    RoutineDocPtr doc;
    bool wasReadOnly = false;
    ASSERT_TRUE(window->navigator()->EditRoutine("DEMO", "USER", wasReadOnly, 1, doc));
    auto *code = dynamic_cast<frmCode *>(Routine::from(doc)->Window());
    ASSERT_NE(code, nullptr);
    code->SourceView1()->setFocus();
    QTest::keyClicks(code->SourceView1(), "Z");
    typed = true;
    ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return free(); }, 10000));
    ASSERT_TRUE(window->isPreservedDocument(doc.get()));
    ASSERT_TRUE(doc->HoldsLock());

    const QList<Step> greeting = QList<Step>{
        connectTo(taskPort),
        send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
        expectAck(),
        send({"HI2", "", "200", "BNS"}),
        expectAck(),
    } + greetingAnswer("BNS");
    MServer b(greeting + QList<Step>{waitUntil(closed, "the close"), expectSilence(1000), close()});
    b.setStepTimeoutMs(10000);
    b.start();
    ASSERT_TRUE(pumpUntil([&] { return b.received().size() >= greeting.size() - 3; }, 10000)) << b.failure().toStdString();

    // The window's own close, as its title bar's button does it; the user confirms.
    prompt->answers = {IUserPrompt::Answer::Yes};
    QMdiSubWindow *frame = nullptr;
    for (QWidget *w = code; w && !frame; w = w->parentWidget())
        frame = qobject_cast<QMdiSubWindow *>(w);
    ASSERT_NE(frame, nullptr);
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isPreservedDocument(doc.get()));
    closed = true;
    EXPECT_TRUE(b.wait(20000)) << b.failure().toStdString();
}

// Debug > Break, chosen from the menu bar while an immediate command's output floods in,
// stops that output: the pane says so below what came, the session is suspended again,
// and the server's process, already suspended, is not sent "BRK".
TEST_F(SessionHandoverTest, BreakFromTheMenuStopsAFloodingImmediateCommand)
{
    MServer a({
        expect({"XEC", "*", "F  W 1"}),
        connectChannel(),
        sendChannel("x"),
        streamChannel("1\r\n", -1),
        expectSilence(1000),
    });
    a.setStepTimeoutMs(20000);
    ASSERT_TRUE(a.startAccepted(*window->link()));
    window->setMState(1);

    SourceView *io = clickIntoImmediateExecute(window);
    ASSERT_EQ(QApplication::focusWidget(), io);
    QTest::keyClicks(QApplication::focusWidget(), "F  W 1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return io->Document()->NumLines() > 200; }, 20000)) << a.failure().toStdString();
    ASSERT_EQ(window->MState(), frmImmediate::ExecutingState);

    // The Debug menu from the bar, then its Break item, clicked where they are drawn.
    QMenuBar *bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->menuItem("mnuDebug")).center());
    QMenu *debug = window->menus()->menu("mnuDebug");
    ASSERT_TRUE(pumpUntil([&] { return debug->isVisible(); }, 5000));
    QAction *breakItem = window->menuItem("mnuDebugBreak");
    ASSERT_TRUE(breakItem->isEnabled());
    QTest::mouseClick(debug, Qt::LeftButton, {}, debug->actionGeometry(breakItem).center());

    ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return window->MState() == 1; }, 10000));
    const QStringList lines = io->Document()->Text().split("\r\n");
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({"[output stopped]", ""}));
    for (const Fields &f : a.received())
        EXPECT_NE(f.value(0), "BRK");
}

// The user exits with a routine preserved from A's session and no server connected; while
// the question about the preserved routine is up, B connects. B is held, never taken on:
// answered Yes, the program ends, and B's connection is closed unanswered.
TEST_F(SessionHandoverTest, ExitingClosesTheServerHeldUnderItsQuestion)
{
    std::atomic<bool> typed{false};
    MServer a({answer({"SIG", "1", "DEMO", "USER", "0"}, SigDemo), expectAck(), waitUntil(typed, "edited routine"),
               reset()});
    a.setStepTimeoutMs(20000);
    ASSERT_TRUE(a.startAccepted(*window->link()));
    window->setMState(1);
    edit();
    typeInActive("Z");
    typed = true;
    ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return free(); }, 10000));
    ASSERT_EQ(window->preservedDocuments().count(), 1);

    std::unique_ptr<MServer> b;
    setUserPrompt(boxes);
    boxes->trigger = frmMDI::preservedCloseQuestion();
    boxes->triggerAnswer = IUserPrompt::Answer::Yes;
    boxes->whileUp = [&] {
        b = std::make_unique<MServer>(QList<Step>{connectTo(taskPort), send({"HI", "CACHE", "Vantrel:1:7", "20", "NT"}),
                                                  expectClose()});
        b->setStepTimeoutMs(10000);
        b->start();
        EXPECT_TRUE(pumpUntil([&] { return window->holdsServer(); }, 10000));
    };
    chooseFromMenu(window, "mnuFile", "mnuFileExit");
    ASSERT_TRUE(pumpUntil([&] { return b && b->finished(); }, 20000));
    EXPECT_TRUE(b->wait(1000)) << b->failure().toStdString();
    EXPECT_TRUE(b->received().isEmpty()) << b->received().value(0).join('|').toStdString();
    EXPECT_FALSE(window->link()->IsConnected());
    EXPECT_FALSE(window->isVisible()) << "the exit was refused";
}

} // namespace
