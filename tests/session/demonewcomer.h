#pragma once

// The demo session (mserverplay's, and the process objserverplay sends on Attach) played
// to its end as a newcomer plays it: between two steps they browse with File > Open, open
// DEMO and cancel, type a breakpoint, click its row, and Run to Cursor to a line ahead.
// Each of these asks the server something between two steps; the next step must still
// come. The test is the user: keys go where the focus is, clicks where things are drawn,
// and the player's transcript tells what reached the server.

#include "dialoghost.h"
#include "eventwait.h"
#include "frmbreakpoints.h"
#include "frmcode.h"
#include "frmfileopen.h"
#include "frmmdi.h"
#include "frmvars.h"
#include "gridcontrol.h"
#include "itemlistview.h"
#include "recordingprompt.h"
#include "routine.h"
#include "routines.h"
#include "sourceview.h"
#include "vartreeview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace demonewcomer {

// Everything the player has said so far, one line each.
using Transcript = std::function<QStringList()>;

inline int timesSaid(const Transcript &transcript, const QString &text)
{
    int times = 0;
    for (const QString &line : transcript())
        times += line.contains(text) ? 1 : 0;
    return times;
}

// Waits until the player has said a line holding text `times` times in all.
inline bool says(const Transcript &transcript, const QString &text, int times = 1)
{
    return waitUntil([&] { return timesSaid(transcript, text) >= times; }, 20000);
}

inline std::string told(const Transcript &transcript)
{
    return transcript().join('\n').toStdString();
}

// Stopped with the variables in: the window takes keys again.
inline bool stopped(frmMDI *window)
{
    return waitUntil([&] {
        return window->MState() == 1 && window->varsPane()->SelectedList()
               && window->varsPane()->SelectedList()->model()->rowCount() > 0;
    }, 20000);
}

inline SourceView *activeCodeView()
{
    auto doc = Routine::from(Routines::instance().Active());
    auto *code = doc ? dynamic_cast<frmCode *>(doc->Window()) : nullptr;
    return code && code->isVisible() ? code->SourceView1() : nullptr;
}

// A click on a line of the routine's window (0-based), at its first command: the caret
// goes there and the keys after it go to the window.
inline void clickOnLine(SourceView *view, int line)
{
    int x = 0, y = 0;
    view->DocToDevice(2, line, x, y);
    // Device coordinates start at the margin's left edge, the viewport's after the margin.
    const int viewportX = x - view->MarginWidth() * view->CharWidth();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(viewportX + 1, y + view->CharHeight() / 2));
}

inline void pressAtFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the keyboard";
    QTest::keyClick(focus, key, modifiers);
}

// File > Open by its keys in the routine's window; `user` deals with the dialog once it is
// up and its first listing is in. The dialog has closed when this returns.
inline void withOpenDialog(frmMDI *window, const std::function<void(frmFileOpen &)> &user)
{
    SourceView *view = activeCodeView();
    ASSERT_NE(view, nullptr);
    clickOnLine(view, 0);
    bool shown = false;
    setModalRunner([&](QDialog *d) {
        shown = true;
        d->show();
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        auto *dialog = qobject_cast<frmFileOpen *>(d);
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(waitUntil([&] { return dialog->lvwSvr()->count() == 1 && dialog->outstanding() == 0; }, 20000))
                << dialog->lvwSvr()->count() << " items listed";
            EXPECT_TRUE(waitUntil([&] { return d->isAncestorOf(QApplication::focusWidget()); }, 20000));
            user(*dialog);
        }
        if (!waitUntil([&] { return !d->isVisible(); }, 20000)) {
            ADD_FAILURE() << "the Open dialog stayed up";
            d->hide();
            return int(QDialog::Rejected);
        }
        return d->result();
    });
    pressAtFocus(Qt::Key_O, Qt::ControlModifier);
    setModalRunner(nullptr);
    EXPECT_TRUE(shown) << "Ctrl+O showed no Open dialog";
    // The window manager gives the keys back to the main window once the dialog is gone.
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(waitUntil([&] { return window->MState() == 1; }, 20000));
}

// The view the list draws its items in, in its current view mode.
inline QAbstractItemView *shownView(ItemListView *list)
{
    return list->View() == ItemListView::Report ? static_cast<QAbstractItemView *>(list->treeView())
                                                : static_cast<QAbstractItemView *>(list->listView());
}

inline void clickListItem(ItemListView *list, int row)
{
    QAbstractItemView *view = shownView(list);
    const QModelIndex index = view->model()->index(row, 0);
    QRect rect;
    ASSERT_TRUE(waitUntil([&] {
        rect = view->visualRect(index);
        return rect.isValid() && view->viewport()->rect().contains(rect.center());
    }, 20000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// Browsing: the heading of the namespaces clicked in the tree, then USER under it, which
// lists DEMO again; Escape closes the dialog.
inline void browseAndCancel(frmMDI *window, const Transcript &transcript)
{
    const int listings = timesSaid(transcript, "the Open dialog lists * of type 1: DEMO");
    ASSERT_NO_FATAL_FAILURE(withOpenDialog(window, [&](frmFileOpen &dialog) {
        QTreeWidget *tree = dialog.sftSvr();
        for (const char *node : {"Namespaces", "USER"}) {
            const QList<QTreeWidgetItem *> nodes = tree->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(nodes.size(), 1) << node;
            tree->scrollToItem(nodes.first());
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(nodes.first()).center());
        }
        EXPECT_TRUE(says(transcript, "the Open dialog lists * of type 1: DEMO", listings + 2)) << told(transcript);
        EXPECT_TRUE(waitUntil([&] { return dialog.lvwSvr()->count() == 1 && dialog.outstanding() == 0; }, 20000));
        EXPECT_EQ(dialog.lvwSvr()->itemText(0), "DEMO");
        pressAtFocus(Qt::Key_Escape);
    }));
}

// DEMO chosen with a click in each of the list's views and opened read-only: its window,
// the one of the stop, comes to the front.
inline void openDemoReadOnly(frmMDI *window, const Transcript &)
{
    for (const int mode : {ItemListView::LargeIcons, ItemListView::SmallIcons, ItemListView::ListMode,
                           ItemListView::Report}) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(withOpenDialog(window, [&](frmFileOpen &dialog) {
            dialog.lvwSvr()->setView(mode);   // as the saved setting restores it
            ASSERT_NO_FATAL_FAILURE(clickListItem(dialog.lvwSvr(), 0));
            EXPECT_EQ(dialog.lvwSvr()->selectedIndexes(), QList<int>{0});
            QTest::mouseClick(dialog.cmdOpenReadonly(), Qt::LeftButton);
        }));
        auto doc = Routine::from(Routines::instance().Active());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->Rtn(), "DEMO");
        EXPECT_TRUE(doc->ReadOnly());
        EXPECT_NE(activeCodeView(), nullptr);
    }
}

// DEMO opened for editing while it runs: the program says why it cannot be.
inline void openDemoForEditing(frmMDI *window, const Transcript &)
{
    ASSERT_NO_FATAL_FAILURE(withOpenDialog(window, [&](frmFileOpen &dialog) {
        ASSERT_NO_FATAL_FAILURE(clickListItem(dialog.lvwSvr(), 0));
        QTest::mouseClick(dialog.cmdOpenEdit(), Qt::LeftButton);
    }));
}

// The Breakpoints pane's list, docked in the main window from its start.
inline GridControl &breakpointGrid(frmMDI *window)
{
    return *window->breakpointsPane()->bpGrid();
}

// SHOW+1 of DEMO typed into the Breakpoints pane's entry row, after a double-click on it.
inline void typeABreakpoint(frmMDI *window, const Transcript &)
{
    GridControl &grid = breakpointGrid(window);
    ASSERT_TRUE(waitUntil([&] { return grid.isVisible() && grid.showsEntryHint(); }, 20000));
    const QRect row = grid.visualItemRect(grid.topLevelItem(grid.rowCount() - 1));
    const QPoint line(grid.columnViewportPosition(1) + grid.columnWidth(1) / 2, row.center().y());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, line);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, line);
    ASSERT_TRUE(waitUntil([&] { return grid.editor() && QApplication::focusWidget() == grid.editor(); }, 20000));
    QTest::keyClicks(QApplication::focusWidget(), "SHOW+1");
    pressAtFocus(Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return grid.editor() && QApplication::focusWidget() == grid.editor(); }, 20000));
    QTest::keyClicks(QApplication::focusWidget(), "DEMO");
    pressAtFocus(Qt::Key_Return);
}

// The routine's window closed, then a click on the breakpoint's row: the routine is shown
// again, at the breakpoint's line.
inline void closeTheRoutineAndClickTheBreakpoint(frmMDI *window, const Transcript &t)
{
    // What File > Close does; the menu itself is not what this is about.
    auto doc = Routine::from(Routines::instance().Active());
    ASSERT_NE(doc, nullptr);
    auto *code = dynamic_cast<frmCode *>(doc->Window());
    ASSERT_NE(code, nullptr);
    code->CloseButton();
    ASSERT_TRUE(waitUntil([&] { return activeCodeView() == nullptr; }, 20000));
    GridControl &grid = breakpointGrid(window);
    ASSERT_TRUE(waitUntil([&] { return grid.isVisible() && grid.rowCount() == 2; }, 20000));
    ASSERT_EQ(grid.text(0, 1), "SHOW+1");
    grid.clearSelection();
    const QRect row = grid.visualItemRect(grid.topLevelItem(0));
    const QPoint line(grid.columnViewportPosition(1) + grid.columnWidth(1) / 2, row.center().y());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, line);
    ASSERT_TRUE(waitUntil([&] { return activeCodeView() != nullptr; }, 20000)) << told(t);
    EXPECT_EQ(activeCodeView()->CaretLine(), 11);   // SHOW+1
}

// What the newcomer does at a stop, and what the player then says.
struct Interlude
{
    const char *what;
    int atStop;
    void (*act)(frmMDI *, const Transcript &);
    const char *playerSays;   // nullptr: nothing reaches the server's story
    const char *boxSays;      // the one box it brings, nullptr: none
};

// From the first stop to the end, with every interlude at its stop. From the second stop
// Run to Cursor goes to line 9 (START+6), three scripted stops ahead; every other stop goes
// on with F8, the last with F5.
inline void playAsNewcomer(frmMDI *window, RecordingPrompt &prompt, const Transcript &transcript)
{
    const Interlude interludes[] = {
        {"File > Open, the namespace browsed, Escape", 1, browseAndCancel, "the Open dialog has closed", nullptr},
        {"File > Open, DEMO opened read-only in each view", 2, openDemoReadOnly, "the Open dialog has closed",
         nullptr},
        {"File > Open, DEMO opened for editing while it runs", 2, openDemoForEditing, "the Open dialog has closed",
         "DEMO from USER cannot be edited because it is in the execution stack of the current debugging session."},
        {"a breakpoint typed into the Breakpoints pane", 6, typeABreakpoint, "breakpoint at SHOW+1^DEMO: on",
         nullptr},
        {"the routine's window closed and the breakpoint's row clicked", 7, closeTheRoutineAndClickTheBreakpoint,
         nullptr, nullptr},
    };
    ASSERT_TRUE(says(transcript, "stop 1 of 7 at START+1^DEMO")) << told(transcript);
    ASSERT_TRUE(stopped(window)) << told(transcript);
    int stop = 1;
    while (stop <= 7) {
        for (const Interlude &interlude : interludes) {
            if (interlude.atStop != stop)
                continue;
            SCOPED_TRACE(interlude.what);
            const size_t boxes = prompt.asked.size();
            const int said = interlude.playerSays ? timesSaid(transcript, interlude.playerSays) : 0;
            ASSERT_NO_FATAL_FAILURE(interlude.act(window, transcript));
            if (interlude.playerSays) {
                EXPECT_TRUE(says(transcript, interlude.playerSays, said + 1)) << told(transcript);
            }
            ASSERT_TRUE(waitUntil([&] { return window->MState() == 1; }, 20000));
            std::vector<QString> asked;
            for (size_t i = boxes; i < prompt.asked.size(); ++i)
                asked.push_back(prompt.asked[i].text);
            EXPECT_EQ(asked, interlude.boxSays ? std::vector<QString>{interlude.boxSays} : std::vector<QString>{});
        }
        SourceView *view = activeCodeView();
        ASSERT_NE(view, nullptr);
        int next = stop + 1;
        if (stop == 2) {
            SCOPED_TRACE("Run to Cursor ahead");
            clickOnLine(view, 8);   // " D SHOW(TOTAL)"
            ASSERT_EQ(view->CaretLine(), 8);
            pressAtFocus(Qt::Key_F8, Qt::ControlModifier);
            ASSERT_TRUE(says(transcript, "Run to Cursor (line 9 of DEMO): stop 6 of 7 at START+6^DEMO"))
                << told(transcript);
            next = 6;
        } else {
            clickOnLine(view, view->CaretLine());
            pressAtFocus(stop == 7 ? Qt::Key_F5 : Qt::Key_F8);
        }
        if (next > 7) {
            ASSERT_TRUE(says(transcript, "end of the script")) << told(transcript);
        } else {
            ASSERT_TRUE(says(transcript, QStringLiteral("stop %1 of 7").arg(next))) << told(transcript);
            ASSERT_TRUE(stopped(window)) << told(transcript);
        }
        stop = next;
    }
    ASSERT_TRUE(waitUntil([&] { return window->MState() == -1; }, 20000));
}

} // namespace demonewcomer
