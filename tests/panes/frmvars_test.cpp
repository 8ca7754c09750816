// The variables pane on the real link against the scripted M server: the requests it
// sends, the session state it holds during a fetch, the user's expand and format keys,
// its tabs and settings, offscreen.

#include "frmvars.h"
#include "headerdrag.h"
#include "sessionwindow.h"
#include "memento.h"
#include "helpkeys.h"
#include "mlink.h"
#include "mserver.h"
#include "varlistmodel.h"
#include "vartreeview.h"

#include <QDeadlineTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace mserver;

// Failures show texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The session state and the link, as the pane reaches them.
class VarsPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fetch tests start from state 1 and expect it back once a fetch ends; states records
        // every value the pane sets, so it starts empty.
        window.state = 1;
        window.states.clear();
        beeps = 0;
        link = std::make_unique<MLink>();
        window.session = link.get();
        // The window is registered before the pane is built, and TearDown removes it only after
        // the pane is gone.
        setMainWindow(&window);
        pane = std::make_unique<frmVars>();
        // Beeps are counted, not sounded, so a test can compare beeps with the count it expects.
        pane->setBeeper([this] { ++beeps; });
        pane->resize(500, 300);
        // The pane must be shown for layout, visual rectangles, focus and mouse clicks to work.
        pane->show();
    }
    // The pane goes first because it reaches the link through window.session. The server, started
    // on the link, goes before the link.
    void TearDown() override
    {
        pane.reset();
        server.reset();
        link.reset();
        setMainWindow(nullptr);
    }

    // A connected server that reads `frames` frames and then must hear nothing more.
    void serve(int frames, qint32 features = 4)
    {
        // The script has one expect step per frame and then a silence step, so any extra frame
        // fails the server. For example, serve(2) gives expect, expect, silence.
        QList<Step> script;
        for (int i = 0; i < frames; ++i)
            script << expect({"**"});
        script << expectSilence(150);
        server = std::make_unique<MServer>(script);
        // ASSERT_TRUE in a void helper returns from serve only. The fatal failure is still
        // recorded for the test.
        ASSERT_TRUE(server->startAccepted(*link));
        // Features default to 4. The caption cases in the first test show that with 0 the title
        // carries no stack level.
        link->setFeatures(features);
    }
    // Waits for the server to run out its script, prints the server's failure text if it did not,
    // and returns every frame it received, split into fields.
    QList<QStringList> heard()
    {
        EXPECT_TRUE(server->wait()) << server->failure().toStdString();
        return server->received();
    }

    // A row after `follows`, defined, with the value as raw value and text.
    void add(const QString &root, int level = 0, const QString &follows = QString(), bool mark = false,
             int propCount = -1, const QString &value = QStringLiteral("1"))
    {
        // The root is used for the key and both displayed names, and the value is passed both as
        // raw value and as text. A propCount of -1 is the default; C gets 2, which marks it as a
        // node whose descendants the server still holds.
        pane->AddVar(root, root, root, follows, level, false, true, false, true, mark, value, 0, value, propCount);
    }
    // Level `level` fetched with rows A, B and C and finished.
    void showLevel(int level)
    {
        // The root fetch sends VAR*, the level, the current row count and an empty node. On an
        // empty pane the count is 0.
        pane->Update(level, QString());
        add("A");
        // B is marked, so its name cell carries the changed colour.
        add("B", 0, "A", true);
        add("C", 0, "B", false, 2);
        pane->UpdateFinished();
        // Lays the rows out now, so indexes and rectangles are valid before any key or click.
        pane->SelectedList()->doItemsLayout();
    }
    // List 1 is the public list and list 2 the private one; the private tab's data is 2.
    VarListModel &model(int list = 1) { return *pane->listModel(list); }
    VarTreeView &view(int list = 1) { return *pane->list(list); }
    QString currentKey() { return model().keyOf(pane->SelectedList()->currentIndex()); }
    void select(const QString &key) { pane->SelectedList()->setCurrentIndex(model().indexOfKey(key)); }

    SessionWindow window;
    std::unique_ptr<MLink> link;
    std::unique_ptr<MServer> server;
    std::unique_ptr<frmVars> pane;
    int beeps = 0;
};

} // namespace

// Each case rebuilds the fixture, so the spy, the states and the server start fresh.
TEST_F(VarsPane, AStackLevelIsFetchedWithTheSessionHeldAtFetching)
{
    struct Case { qint32 features; const char *caption; };
    // With features 4 the caption names the stack level; with 0 it is the bare title.
    const Case cases[] = {{4, "Variables - Stack level 3"}, {0, "Variables"}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        // Two frames: the fetch of level 2 and the fetch of level 3.
        serve(2, c.features);
        QSignalSpy stack(pane.get(), &frmVars::stackListEnabled);
        showLevel(2);
        // Clears what showLevel left, so only the second fetch is checked.
        window.states.clear();
        stack.clear();

        pane->Update(3, QString());
        EXPECT_EQ(pane->windowTitle(), c.caption);
        // During a fetch the session shows -6, and it is set exactly once.
        EXPECT_EQ(window.state, -6);
        EXPECT_EQ(window.states, QList<int>{-6});
        EXPECT_FALSE(pane->SelectedList()->isEnabled());
        EXPECT_FALSE(pane->TabStrip()->isEnabled());
        EXPECT_FALSE(pane->SelectedList()->updatesEnabled()) << "no redraw while rows arrive";
        ASSERT_EQ(stack.size(), 1);
        EXPECT_FALSE(stack.at(0).at(0).toBool());

        // The end of the fetch restores the state found before it (1) and re-enables the controls.
        pane->UpdateFinished();
        EXPECT_EQ(window.state, 1);
        EXPECT_TRUE(pane->SelectedList()->isEnabled());
        EXPECT_TRUE(pane->TabStrip()->isEnabled());
        EXPECT_TRUE(pane->SelectedList()->updatesEnabled());
        ASSERT_EQ(stack.size(), 2);
        EXPECT_TRUE(stack.at(1).at(0).toBool());
        // Every row counts, also those under a collapsed node.
        EXPECT_EQ(heard(), (QList<QStringList>{{"VAR*", "2", "0", ""}, {"VAR*", "3", "3", ""}})) << c.features;
    }
}

// The server waits for the request: it is on the wire before the pane goes on to hold
// the stack and its own controls still, not when the event loop next runs.
TEST_F(VarsPane, TheRequestLeavesBeforeThePaneHoldsItsControls)
{
    // One frame, the root fetch, and nothing after it.
    serve(1);
    bool onTheWire = false;
    QObject::connect(pane.get(), &frmVars::stackListEnabled, [&](bool enabled) {
        // Bounds the busy wait, in case no frame ever arrives.
        QDeadlineTimer patience(20000);   // a wait for the server's thread, ended by the frame
        // The slot runs inside the stackListEnabled(false) emission during Update. It can only see
        // the frame there if the frame was sent before that emission. The true emission does not
        // wait.
        while (!enabled && !onTheWire && !patience.hasExpired()) {
            onTheWire = !server->received().isEmpty();
            QThread::msleep(5);
        }
    });
    pane->Update(2, QString());
    EXPECT_TRUE(onTheWire);
    EXPECT_EQ(heard(), (QList<QStringList>{{"VAR*", "2", "0", ""}}));
}

// Each case removes one condition a request needs; none of them may send a frame or start a fetch.
TEST_F(VarsPane, NoRequestWhileClosedDisconnectedOrWithoutALevel)
{
    struct Case { const char *name; int level; bool hide; bool connected; bool withLink; };
    const Case cases[] = {
        {"closed by the user", 2, true, true, true},
        {"link not connected", 2, false, false, true},
        {"no link", 2, false, true, false},
        {"no level chosen", 0, false, true, true},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        // Unconnected cases get no server, so the link is never accepted.
        if (c.connected)
            serve(0);
        add("A");
        add("B", 0, "A");
        if (c.hide)
            pane->HideMe();
        if (!c.withLink)
            window.session = nullptr;

        // A node fetch under these conditions leaves both rows in place.
        pane->Update(c.level, "A");
        EXPECT_EQ(model().totalRowCount(), 2) << c.name << ": a node fetch clears nothing";
        // A root fetch clears the rows even though no request goes out.
        pane->Update(c.level, QString());
        EXPECT_EQ(model().totalRowCount(), 0) << c.name;
        EXPECT_EQ(pane->windowTitle(), "Variables") << c.name;
        EXPECT_TRUE(window.states.isEmpty()) << c.name;
        EXPECT_EQ(pane->pendingFetches(), 0) << c.name;
        if (c.connected) {
            // serve(0) scripts only silence, so any frame would fail here.
            EXPECT_TRUE(heard().isEmpty()) << c.name;
        }
    }
}

// Three frames: the root fetch, the private fetch when the tab changes, and the public fetch on
// the way back.
TEST_F(VarsPane, ThePrivateTabAsksForPrivateVariables)
{
    serve(3);
    showLevel(2);
    // Switching to the private tab starts a VARp fetch, so the session is at -6.
    pane->TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(pane->currentList(), 2);
    EXPECT_EQ(pane->SelectedList(), &view(2));
    EXPECT_EQ(window.state, -6);
    // P passes true where add passes false, and Q keeps false. Only P lands on the private list.
    pane->AddVar("P", "P", "P", "", 0, true, true, false, true, false, "1", 0, "1", -1);
    pane->AddVar("Q", "Q", "Q", "P", 0, false, false, false, true, false, "1", 0, "1", -1);
    pane->UpdateFinished();
    EXPECT_EQ(model(2).totalRowCount(), 1) << "a public entry is not listed on the private tab";
    EXPECT_EQ(model(1).totalRowCount(), 3) << "the other list is left alone";

    // Switching back fetches the public list again with its count of 3; the selected row is not
    // sent.
    select("A");
    pane->TabStrip()->setCurrentIndex(0);
    EXPECT_EQ(heard(), (QList<QStringList>{
                           {"VAR*", "2", "0", ""}, {"VARp", "2", "0", ""}, {"VAR*", "2", "3", ""}}));
}

// Four frames: showLevel, two root fetches and the node fetch for C.
TEST_F(VarsPane, TheEndOfAFetchSelectsTheRowSelectedBefore)
{
    serve(4);
    showLevel(2);
    select("B");
    pane->Update(2, QString());
    // A is removed and added again after C, so its position changes while B stays selected.
    pane->RemoveVar("A");
    add("A", 0, "C");
    pane->UpdateFinished();
    EXPECT_EQ(currentKey(), "B");

    // Its row gone: the list shows its top.
    pane->Update(2, QString());
    pane->RemoveVar("B");
    pane->UpdateFinished();
    EXPECT_EQ(window.state, 1);
    EXPECT_EQ(view().visualRect(model().index(0, 0)).top(), 0);

    // Rows fetched below a node that was opened appear opened.
    pane->Update(0, "C");
    add("C(p1)", 1, "C");
    EXPECT_FALSE(view().isExpanded(model().indexOfKey("C")));
    pane->UpdateFinished();
    EXPECT_TRUE(view().isExpanded(model().indexOfKey("C")));
    // Checks that the server heard nothing beyond the four frames.
    heard();
}

// Four frames: format A, format B by click, and C's descendants, after the initial fetch.
TEST_F(VarsPane, FormatChangesAskTheServerOnlyWhileSuspended)
{
    serve(4);
    showLevel(2);
    select("A");

    // Space on A asks the server for its next format: VARfmt, 0, A, 1.
    QTest::keyClick(pane->SelectedList(), Qt::Key_Space);
    // The server's answer: the value text and picture 2, which the value cell shows as "#2".
    pane->UpdateVarValue("A", "\"x\"", 2);
    EXPECT_EQ(model().indexOfKey("A", 1).data().toString(), "\"x\"");
    EXPECT_EQ(model().indexOfKey("A", 1).data(VarListModel::PictureRole).toString(), "#2");

    // A click on the format picture.
    const QRect picture = view().formatPictureRect(model().indexOfKey("B", 1));
    ASSERT_FALSE(picture.isEmpty());
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, picture.center());

    // An object's picture opens it instead.
    select("C");
    // C has a property count, so Space fetches its descendants (VAR*, 2, 3, C) instead of a
    // format.
    QTest::keyClick(pane->SelectedList(), Qt::Key_Space);
    pane->UpdateFinished();

    // At -3 a format key only beeps; a frame would break the closing silence.
    window.state = -3;
    select("A");
    QTest::keyClick(pane->SelectedList(), Qt::Key_Space);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(heard(), (QList<QStringList>{{"VAR*", "2", "0", ""},
                                           {"VARfmt", "0", "A", "1"},
                                           {"VARfmt", "0", "B", "1"},
                                           {"VAR*", "2", "3", "C"}}));
}

// Every key the help's key page lists for the pane does what the page says.
TEST_F(VarsPane, TheKeysOfTheHelpPageDoWhatItSays)
{
    // Every row the help page lists for the pane; at least three are expected.
    const QList<HelpKeyRow> rows = helpKeyRows(QStringLiteral("variables"));
    ASSERT_GE(rows.size(), 3);
    for (const HelpKeyRow &row : rows) {
        SCOPED_TRACE(row.keyText.toStdString());
        // A fresh fixture per key: two frames, the root fetch and the one the key causes.
        TearDown();
        SetUp();
        serve(2);
        showLevel(2);
        const QKeyCombination key = helpKeyCombination(row);
        ASSERT_NE(key.key(), Qt::Key(0)) << "not a key";
        QTreeView *list = pane->SelectedList();
        // B has descendants on the server: opening it fetches them.
        auto openB = [&](Qt::Key how) {
            select("B");
            QTest::keyClick(list, how);
            EXPECT_EQ(window.state, -6);
            add("B(1)", 1, "B");
            pane->UpdateFinished();
            EXPECT_TRUE(view().isExpanded(model().indexOfKey("B")));
        };
        if (row.does == "expand") {
            openB(key.key());
        } else if (row.does == "collapse") {
            // Collapse first opens B with Right, then closes it locally, so only one frame follows
            // the root fetch.
            openB(Qt::Key_Right);
            QTest::keyClick(list, key.key(), key.keyboardModifiers());
            EXPECT_FALSE(view().isExpanded(model().indexOfKey("B")));
        } else if (row.does == "format") {
            select("A");
            QTest::keyClick(list, key.key(), key.keyboardModifiers());
        } else {
            ADD_FAILURE() << "unknown action " << row.does.toStdString();
        }
        const QList<QStringList> frames = heard();
        // Exactly one frame per key after the root fetch.
        ASSERT_EQ(frames.size(), 2);
        if (row.does == "format")
            EXPECT_EQ(frames.at(1), (QStringList{"VARfmt", "0", "A", "1"}));
        else
            EXPECT_EQ(frames.at(1).value(0), "VAR*");
    }
}

TEST_F(VarsPane, OpeningANodeFetchesItsDescendantsWithoutResettingHighlights)
{
    serve(2);
    showLevel(2);
    // B starts highlighted because it was added marked.
    ASSERT_EQ(model().indexOfKey("B", 0).data(Qt::BackgroundRole), QVariant(VarListModel::changedColour()));
    select("B");
    QTest::keyClick(pane->SelectedList(), Qt::Key_Right);
    EXPECT_EQ(window.state, -6);
    EXPECT_EQ(model().indexOfKey("B", 0).data(Qt::BackgroundRole), QVariant(VarListModel::changedColour()));
    add("B(1)", 1, "B");
    // Rows that arrive under an opened node come without a highlight.
    EXPECT_EQ(model().indexOfKey("B(1)", 0).data(Qt::BackgroundRole), QVariant());
    pane->UpdateFinished();
    EXPECT_TRUE(view().isExpanded(model().indexOfKey("B")));
    EXPECT_EQ(window.state, 1);

    // Loaded descendants open and close without the server.
    view().doItemsLayout();
    const QRect button = view().expandButtonRect(model().indexOfKey("B"));
    ASSERT_FALSE(button.isEmpty());
    // B is loaded now, so the click, Right and Left change its expansion without any frame.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_FALSE(view().isExpanded(model().indexOfKey("B")));
    QTest::keyClick(pane->SelectedList(), Qt::Key_Right);
    EXPECT_TRUE(view().isExpanded(model().indexOfKey("B")));
    QTest::keyClick(pane->SelectedList(), Qt::Key_Left);
    EXPECT_FALSE(view().isExpanded(model().indexOfKey("B")));

    // Not suspended: a node still to fetch only beeps.
    window.state = -3;
    select("C");
    QTest::keyClick(pane->SelectedList(), Qt::Key_Right);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(heard(), (QList<QStringList>{{"VAR*", "2", "0", ""}, {"VAR*", "2", "3", "B"}}));
}

// No server: the tab strip changes only through setPrivateSupported.
TEST_F(VarsPane, ThePrivateTabComesAndGoesWithTheServersSupport)
{
    QTabBar *tabs = pane->TabStrip();
    tabs->setCurrentIndex(1);
    ASSERT_EQ(pane->currentList(), 2);

    // Removing the private tab while it shows falls back to list 1. A second call changes nothing.
    pane->setPrivateSupported(false);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(pane->currentList(), 1);
    EXPECT_EQ(pane->SelectedList(), &view(1));
    pane->setPrivateSupported(false);
    EXPECT_EQ(tabs->count(), 1);

    // The tab returns with its text, tool tip and list number 2. Repeating the call adds no second
    // tab.
    pane->setPrivateSupported(true);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Private");
    EXPECT_EQ(tabs->tabToolTip(1), "Private variables of the selected stack level");
    EXPECT_EQ(tabs->tabData(1).toInt(), 2);
    pane->setPrivateSupported(true);
    EXPECT_EQ(tabs->count(), 2);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(pane->currentList(), 2);
}

TEST_F(VarsPane, SavesEachListsColumnsAndTheTabShowing)
{
    view(2).header()->resizeSection(0, 123);
    pane->TabStrip()->setCurrentIndex(1);
    MementoPtr saved = pane->saveMemento();
    // Names follow this order: T1 before T2, and within each, column 1 before column 0, width
    // before sequence.
    EXPECT_EQ(saved->names(), (QStringList{"PaneState", "Edge", "T1ColWid1", "T1ColSeq1", "T1ColWid0", "T1ColSeq0",
                                           "T2ColWid1", "T2ColSeq1", "T2ColWid0", "T2ColSeq0", "TabShowing"}));

    // A pane restored from the memento shows the same tab and the saved column width.
    frmVars copy;
    copy.restoreMemento(*saved);
    EXPECT_EQ(copy.currentList(), 2);
    EXPECT_EQ(copy.TabStrip()->currentIndex(), 1);
    EXPECT_EQ(copy.list(2)->header()->sectionSize(0), 123);

    struct Case { QVariant showing; int list; };
    // TabShowing 1 or the string "2" is used as given; 7 and "x" fall back to list 1.
    const Case cases[] = {{1, 1}, {"2", 2}, {7, 1}, {"x", 1}};
    for (const Case &c : cases) {
        frmVars restored;
        Memento memento;
        memento.write("TabShowing", c.showing);
        restored.restoreMemento(memento);
        EXPECT_EQ(restored.currentList(), c.list) << c.showing.toString().toStdString();
    }
}

// The name column moves by its header like the value column; the names keep their
// expand buttons where they now stand, and the order comes back from the settings.
TEST_F(VarsPane, TheNameColumnMovesByItsHeaderAndKeepsItsExpandButtons)
{
    // One frame: only the initial fetch. The child of C is added without a fetch, so the second
    // UpdateFinished is a stray end.
    serve(1);
    showLevel(2);
    add("C(1)", 1, "C");
    pane->UpdateFinished();
    view().expand(model().indexOfKey("C"));
    view().doItemsLayout();
    // The drag needs real header geometry, so the window must be exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));

    QHeaderView *header = view().header();
    // After the drag, logical column 1 stands first and the names second.
    dragHeader(header, 0, 1, false);   // the names onto the right half of the values
    ASSERT_EQ(header->logicalIndex(0), 1);
    ASSERT_EQ(header->logicalIndex(1), 0);

    view().doItemsLayout();
    const QModelIndex node = model().indexOfKey("C");
    const QRect button = view().expandButtonRect(node);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_GE(button.left(), header->sectionViewportPosition(0));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_FALSE(view().isExpanded(node));

    // The moved order is saved and a new pane restores it.
    MementoPtr saved = pane->saveMemento();
    frmVars copy;
    copy.restoreMemento(*saved);
    EXPECT_EQ(copy.list(1)->header()->logicalIndex(0), 1);
    EXPECT_EQ(copy.list(1)->header()->logicalIndex(1), 0);
}

// Requests answered in order: the state found before the first is the one restored
// after the last, and a "VARend" nobody waits for changes no state.
TEST_F(VarsPane, NestedFetchesAndStrayEndsNeverLeaveTheSessionAtFetching)
{
    // Five frames: the root fetch, level 3, node B, and two later level 3 fetches whose count is 4
    // after B(1).
    serve(5);
    showLevel(2);

    pane->Update(3, QString());
    pane->Update(0, "B");
    // The node fetch uses the level set by the previous Update, 3, and counts as a second pending
    // fetch.
    EXPECT_EQ(pane->pendingFetches(), 2);
    // The first end leaves the session at -6 while one fetch is still pending.
    pane->UpdateFinished();
    EXPECT_EQ(window.state, -6) << "the second answer is still coming";
    add("B(1)", 1, "B");
    pane->UpdateFinished();
    EXPECT_EQ(window.state, 1);
    EXPECT_TRUE(view().isExpanded(model().indexOfKey("B")));

    window.states.clear();
    // An end with nothing pending sets no state and leaves the controls enabled.
    pane->UpdateFinished();
    EXPECT_TRUE(window.states.isEmpty()) << "a stray end";
    EXPECT_TRUE(pane->SelectedList()->isEnabled());

    // The process ran on before the late end arrived.
    pane->Update(3, QString());
    // The state changes during the fetch, and the end does not overwrite -3.
    window.state = -3;
    pane->UpdateFinished();
    EXPECT_EQ(window.state, -3);

    // The session ends while a fetch waits.
    window.state = 1;
    pane->Update(3, QString());
    // Clear drops the pending fetch, puts back the state found before it and re-enables the tab
    // strip.
    pane->Clear();
    EXPECT_EQ(window.state, 1);
    EXPECT_EQ(pane->pendingFetches(), 0);
    EXPECT_TRUE(pane->TabStrip()->isEnabled());
    EXPECT_EQ(heard(), (QList<QStringList>{{"VAR*", "2", "0", ""},
                                           {"VAR*", "3", "3", ""},
                                           {"VAR*", "3", "3", "B"},
                                           {"VAR*", "3", "4", ""},
                                           {"VAR*", "3", "4", ""}}));
}

// Disabling the controls for a fetch takes the focus away; it comes back where it was.
TEST(VarsPaneFocus, GoesBackWhereItWasWhenTheFetchEnds)
{
    // Built without the fixture, so the pane sits next to another widget in one window that can
    // hold focus.
    SessionWindow window;
    MLink link;
    window.session = &link;
    setMainWindow(&window);
    // Four frames: the initial fetch and one per focus case.
    MServer server({expect({"**"}), expect({"**"}), expect({"**"}), expect({"**"})});
    ASSERT_TRUE(server.startAccepted(link));

    QWidget mainArea;
    auto *stack = new QTreeView(&mainArea);
    auto *pane = new frmVars(&mainArea);
    stack->setGeometry(0, 0, 200, 300);
    pane->setGeometry(200, 0, 400, 300);
    // The tree view's enabled state follows the pane's signal, so it loses focus during a fetch
    // too.
    QObject::connect(pane, &frmVars::stackListEnabled, stack, &QWidget::setEnabled);
    mainArea.show();
    mainArea.activateWindow();
    // Focus works only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainArea));
    pane->Update(2, QString());
    pane->AddVar("A", "A", "A", "", 0, false, true, false, true, false, "1", 0, "1", -1);
    pane->UpdateFinished();

    struct Case { const char *name; QWidget *before; };
    const Case cases[] = {
        {"the stack grid", stack},
        {"the list", pane->SelectedList()},
        {"the tab strip", pane->TabStrip()},
    };
    for (const Case &c : cases) {
        c.before->setFocus();
        ASSERT_TRUE(c.before->hasFocus()) << c.name;
        // The fetch disables the focused widget, and the end of the fetch gives the focus back to
        // it.
        pane->Update(2, QString());
        EXPECT_FALSE(c.before->hasFocus()) << c.name;
        pane->UpdateFinished();
        EXPECT_TRUE(c.before->hasFocus()) << c.name;
    }
    // The server must have heard all four frames.
    EXPECT_TRUE(server.wait()) << server.failure().toStdString();
    setMainWindow(nullptr);
}
