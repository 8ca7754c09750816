// What the code window offers about the code under the pointer or the caret: hover tips
// (asked of the Parse Engine, answered by it, by an open routine or by the server), the
// jump target of an extrinsic call, and the context menus.
#include "frmcode.h"

#include "idoclink.h"
#include "imainwindow.h"
#include "itipwindow.h"
#include "linedata.h"
#include "routine.h"
#include "routines.h"
#include "sourceview.h"
#include "vanngine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// An M string literal: quotes inside are doubled, so a name can never end the literal
// early and change the code the server runs.
QString mString(const QString &text)
{
    // For example, a"b becomes "a""b" once the outer quotes are added.
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

void showItem(IMainWindow *main, const char *item, bool visible)
{
    main->setMenuItemVisible(QLatin1String(item), visible);
}

void enableItem(IMainWindow *main, const char *item, bool enabled)
{
    main->setMenuItemEnabled(QLatin1String(item), enabled);
}

} // namespace

int frmCode::serialOfLine(int line) const
{
    // Lines are zero-based here; a line outside the document gives serial 0 rather than reading
    // line data.
    if (line < 0 || line >= m_doc.NumLines())
        return 0;
    return m_doc.GetLineData(line, LineData::kSerialSlot);
}

// --- hover tips -----------------------------------------------------------------------------

void frmCode::askTip(int x, int y)
{
    // Without a tip window there is nothing to show or ask.
    if (!m_tip)
        return;
    int column = 0, line = 0;
    // A true return from DeviceToDocPos empties the tip and asks nothing; otherwise line and
    // column are one-based, as the line - 1 and the column checks below show.
    if (m_view->DeviceToDocPos(x, y, column, line)) {
        m_tip->SetText(QString(), QString());
        return;
    }
    IMainWindow *main = mainWindow();
    // Column 0 or less is the margin, and a column past the line's end is empty space: both show
    // the line's label-plus-offset in the dialog font instead of asking the engine.
    if (column <= 0 || column > m_doc.GetLineLength(line - 1)) {
        m_tip->setTipFont(main ? main->dialogFont() : font());
        m_tip->SetText(QStringLiteral("Line <b1>") + (m_routine ? m_routine->LabelPlusOffsetOfLine(line) : QString()),
                       QString());
        m_tip->NotifyMove();
        return;
    }

    QString request, key;
    // When the M side is busy or no engine is set, the request stays empty and the tip is cleared
    // below.
    const bool busy = main ? main->MBusy() : (docServices().host && docServices().host->MBusy());
    if (!busy && m_engine) {
        // The engine gets the line's serial and the one-based column; its reply is the request, a
        // NUL, then a key, so "=X" NUL "k7" gives request "=X" and key "k7". A reply without a NUL
        // has an empty key, and an "ERROR:" reply leaves the request empty.
        const QString reply = m_engine->MDo2(QStringLiteral("Pos2Tip^PARSE"), serialOfLine(line - 1), column);
        if (!reply.startsWith(QLatin1String("ERROR:"))) {
            const int nul = reply.indexOf(QChar(0));
            request = nul < 0 ? reply : reply.left(nul);
            key = nul < 0 ? QString() : reply.mid(nul + 1);
        }
        // In main-window state 2, value requests (a leading '=') are dropped, so nothing is sent
        // to the server for them.
        if (main && main->MState() == 2 && request.startsWith(QLatin1Char('=')))
            request.clear();
    }

    if (request.isEmpty()) {
        m_tip->SetText(QString(), QString());
    } else if (m_tip->TipID() != key) {
        m_tip->setTipFont(m_view->Font());
        // Asked of the server of the routine's own session only: a routine kept from a
        // session that has ended asks no other server about its values.
        const LinkSession session = m_routine ? m_routine->session() : LinkSession();
        // The expression shows at once, and the server is sent the key together with it.
        if (request.startsWith(QLatin1Char('='))) {
            if (session.isCurrent()) {
                const QString expression = request.mid(1);
                m_tip->SetText(expression, key);
                session.Send({QStringLiteral("TIP"), key, expression});
            } else {
                // A value no server can be asked for shows nothing: the bare name would
                // read as a tip that never fills in.
                m_tip->SetText(QString(), QString());
            }
        } else if (!request.startsWith(QLatin1String("$$"))) {
            m_tip->SetText(request, key);
        } else {
            // After "$$", the text before '^' is the label and after it the routine: "$$ABC^XYZ"
            // gives label ABC in XYZ, "$$ABC" a label in this routine, and "$$^XYZ" an empty
            // label.
            const QString reference = request.mid(2);
            const int caret = reference.indexOf(QLatin1Char('^'));
            QString label = caret < 0 ? reference : reference.left(caret);
            const QString rtn = caret < 0 ? (m_routine ? m_routine->Rtn() : QString()) : reference.mid(caret + 1);
            const QString env = m_routine ? m_routine->Env() : QString();
            const int typ = m_routine ? m_routine->Typ() : 0;
            // The other routine is looked up under this routine's Env and Typ; only its name comes
            // from the request.
            auto other = Routine::from(routineCollection().Item(Routine::KeyFor(rtn, env, typ)));
            // A copy kept from an ended session may hold another server's text: only one
            // this session's server has confirmed is read.
            if (other && other->session().lapsed())
                other.reset();
            if (other) {
                m_tip->SetText(reference, key);
                const int target = label.isEmpty() ? 1 : other->LineOfLabel(label);
                QString text = target ? other->TextOfLine(target) : QString();
                const int tab = text.indexOf(QLatin1Char('\t'));
                if (tab >= 0)
                    text[tab] = QLatin1Char(' ');
                SetTip(key, text);
            } else if (session.isCurrent()) {
                // A line of a routine that is not open is the server's to tell.
                m_tip->SetText(reference, key);
                // With no label the server is asked for offset +1 of the routine; every part goes
                // through mString, so quotes inside the names stay inside the literals.
                if (label.isEmpty())
                    label = QStringLiteral("+1");
                session.Send({QStringLiteral("TIP$"), key,
                              QStringLiteral("$$GetTEXT^%VantreU(") + mString(label) + QLatin1Char(',')
                                  + mString(rtn) + QLatin1Char(',') + mString(env) + QLatin1Char(')')});
            } else {
                m_tip->SetText(QString(), QString());
            }
        }
    }
    // Every path that got past the margin check reaches this call.
    m_tip->NotifyMove();
}

// --- jump target ----------------------------------------------------------------------------

void frmCode::JumpTarget(QString &target, QString &display, int line, int column)
{
    if (line == 0) {
        line = m_view->CaretLine() + 1;
        column = m_view->CaretColumn() + 1;
    }
    // Without an engine the reply is empty, and the target and display come back cleared.
    const QString reply = m_engine ? m_engine->MDo2(QStringLiteral("Pos2Tip^PARSE"), serialOfLine(line - 1), column)
                                   : QString();
    // Only the part before the first NUL matters; the key after it is not used here.
    target = reply.section(QChar(0), 0, 0);
    if (!target.startsWith(QLatin1String("$$"))) {
        target.clear();
        display.clear();
        return;
    }
    // With routine XYZ in environment E, "$$ABC" gives display ABC and target ABC^XYZ^E, and
    // "$$ABC^R" gives display ABC^R and target ABC^R^E: the environment is always this routine's.
    target = target.mid(2);
    display = target;
    if (!target.contains(QLatin1Char('^')))
        target += QLatin1Char('^') + (m_routine ? m_routine->Rtn() : QString());
    target += QLatin1Char('^') + (m_routine ? m_routine->Env() : QString());
}

// --- context menus --------------------------------------------------------------------------

void frmCode::ShowContextMenu(int x, int y)
{
    IMainWindow *main = mainWindow();
    if (!main)
        return;
    int column = 0, line = 0;
    // The return value is not checked: the column alone picks the menu, 1 or more for code, 0 for
    // the margin, and anything below for no menu.
    m_view->DeviceToDocPos(x, y, column, line);
    // The point is moved in by the view's frame width on both axes before the menu opens over
    // m_view.
    const QPoint at = QPoint(x, y) + QPoint(m_view->frameWidth(), m_view->frameWidth());
    // The hover tip would stay drawn over the menu while the menu holds the mouse.
    ClearTip();
    if (column >= 1) {
        prepareCodeMenu(line, column);
        main->popUpMenu(QStringLiteral("mnuPopCode"), m_view, at, QString());
    } else if (column == 0) {
        prepareMarginMenu(line);
        main->popUpMenu(QStringLiteral("mnuPopCMgn"), m_view, at, QStringLiteral("mnuPopCMgnBP"));
    }
}

void frmCode::prepareCodeMenu(int line, int column)
{
    // main is used unchecked: ShowContextMenu returns before calling here when there is no main
    // window.
    IMainWindow *main = mainWindow();

    QString target, display;
    // The Goto item shows only when the position holds an extrinsic call; its tag keeps the full
    // label^routine^env target.
    JumpTarget(target, display, line, column);
    const bool jump = !target.isEmpty();
    showItem(main, "mnuPopCodeGoto", jump);
    if (jump) {
        main->setMenuItemTag(QStringLiteral("mnuPopCodeGoto"), target);
        // A display without '^' is a label in this routine, hence "Jump to"; one in another
        // routine reads "Show Code at" and also gets the GoEdit item.
        const bool local = !display.contains(QLatin1Char('^'));
        main->setMenuItemCaption(QStringLiteral("mnuPopCodeGoto"),
                                 (local ? QStringLiteral("&Jump to '") : QStringLiteral("&Show Code at '"))
                                     + display + QLatin1Char('\''));
        showItem(main, "mnuPopCodeGoEdit", !local);
    } else {
        showItem(main, "mnuPopCodeGoEdit", false);
    }

    // Back shows the newest history entry without its last '^' part, and without the routine when
    // it is this one: ABC^XYZ^E in routine XYZ reads 'ABC'.
    const QString newest = main->newestHistoryEntry();
    const bool back = !newest.isEmpty();
    if (back) {
        QString place = newest.left(newest.lastIndexOf(QLatin1Char('^')));
        if (m_routine && place.section(QLatin1Char('^'), 1) == m_routine->Rtn())
            place = place.section(QLatin1Char('^'), 0, 0);
        main->setMenuItemCaption(QStringLiteral("mnuPopCodeGoBack"),
                                 QStringLiteral("Back to Code at '") + place + QLatin1Char('\''));
        main->setMenuItemTag(QStringLiteral("mnuPopCodeGoBack"), newest);
    }
    showItem(main, "mnuPopCodeGoBack", back);
    // The separator is needed only when an item above it shows.
    showItem(main, "mnuPopCodeSep1", jump || back);

    // A command number of 0 on a line that has a command falls back to the first command, so a
    // click elsewhere on the line still finds one.
    int command = m_routine ? m_routine->CommandOfPos(line, column) : 0;
    if (command == 0 && LineHasCommand(line))
        command = 1;
    m_menuLine = line;
    m_menuCommand = command;
    // Exactly one of Set and Clear shows; Disable and Enable show only with a breakpoint, one of
    // them according to its Enabled flag.
    const BreakpointPtr bp = m_routine ? m_routine->BPAtCmdOnLine(line, command) : nullptr;
    showItem(main, "mnuPopCodeBPSet", !bp);
    showItem(main, "mnuPopCodeBPClr", bool(bp));
    showItem(main, "mnuPopCodeBPDis", bp && bp->Enabled);
    showItem(main, "mnuPopCodeBPEna", bp && !bp->Enabled);
    if (!bp) {
        IDocLink *link = m_routine ? m_routine->MLink() : nullptr;
        // Setting is disabled for Xecute text (no routine, or a name starting with '@'), for a
        // spot with no command, and for a later command unless the link reports feature 16.
        const bool xecute = !m_routine || m_routine->Rtn().startsWith(QLatin1Char('@'));
        enableItem(main, "mnuPopCodeBPSet",
                   !xecute && command >= 1 && (command == 1 || (link && link->HasFeature(16))));
    }

    // The block items and their separator show only with collapsing on; each is then enabled by
    // the caret line's state.
    const bool blocks = CodeCollapsing();
    for (const char *item : {"mnuPopCodeSep3", "mnuPopCodeBlkCollapse", "mnuPopCodeBlkExpand",
                             "mnuPopCodeBlkCollapseAll", "mnuPopCodeBlkExpandAll"})
        showItem(main, item, blocks);
    if (blocks) {
        enableItem(main, "mnuPopCodeBlkCollapse", blockCommandEnabled(false));
        enableItem(main, "mnuPopCodeBlkExpand", blockCommandEnabled(true));
    }

    // Cut needs a selection in a writable document, Copy a selection alone, and Paste a writable
    // document with text on the clipboard.
    const bool selection = m_view->HasSelection();
    const bool writable = !m_doc.ReadOnly();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    enableItem(main, "mnuPopCodeCut", selection && writable);
    enableItem(main, "mnuPopCodeCopy", selection);
    enableItem(main, "mnuPopCodePaste", writable && clip && clip->hasText());
}

void frmCode::prepareMarginMenu(int line)
{
    IMainWindow *main = mainWindow();
    const int caret = m_view->CaretLine();
    main->setMenuItemChecked(QStringLiteral("mnuPopCMgnBM"),
                             m_doc.GetLineData(caret, LineData::kControlSlot) & LineData::kBookmark);
    // The breakpoint item needs a command on the clicked line and is checked by a breakpoint on
    // its first command; the margin always means command 1.
    enableItem(main, "mnuPopCMgnBP", LineHasCommand(line));
    main->setMenuItemChecked(QStringLiteral("mnuPopCMgnBP"),
                             m_routine && m_routine->BPAtCmdOnLine(line, 1) != nullptr);
    m_menuLine = line;
    m_menuCommand = 1;
}

// Collapse needs the caret in a block that is not collapsed; expand a collapsed header.
bool frmCode::blockCommandEnabled(bool expand) const
{
    if (!CodeCollapsing())
        return false;
    // With collapsing off both commands are disabled; otherwise the caret line's control bits
    // decide, so a collapsed header enables Expand but not Collapse.
    const int bits = m_doc.GetLineData(m_view->CaretLine(), LineData::kControlSlot);
    const bool collapsedHeader = (bits & LineData::kBlockHeader) && (bits & LineData::kBlockCollapsed);
    if (expand)
        return collapsedHeader;
    return (bits & LineData::kBlockBits) && !collapsedHeader;
}
