/*
 * Builds the immediate pane from two source views, an editable execute view and a read-only report
 * view, stacked above a tab strip at the bottom. It connects their key, mouse and command signals,
 * the output channel and the flush timer to the pane's handlers. Selecting a tab, or moving focus
 * into the pane, makes the shown view's document the active editor document; for the execute view
 * it also recolours the background by session state. Report text is appended without undo, and
 * m_reportWhole keeps each over-long report line whole so a copy returns the full text. Command
 * routing asks commandRule for the enabled state, then carryOut acts on the view that
 * commandTarget picks.
 */
#include "frmimmediate.h"

#include "activeeditordocument.h"
#include "imainwindow.h"
#include "immediatechannel.h"
#include "immediatedraw.h"
#include "linedata.h"
#include "memento.h"
#include "shownbound.h"
#include "sourceview.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString ExecuteTab = QStringLiteral("X");
const QString ReportTab = QStringLiteral("R");
const QString WrapIOAttribute = QStringLiteral("WrapIO");
const QString WrapReportAttribute = QStringLiteral("WrapReport");

// The control's option bits the execute view is loaded with: 32 keeps a line-selection
// strip in the margin (the drawing reads it back), 4 is taken as given.
constexpr int SelectionMarginOption = SourceView::kSelectionMargin;
constexpr int LoadOption = 0x4;

// Every command id check goes through this; the name is read as Latin-1.
bool is(const QString &id, const char *name)
{
    return id == QLatin1String(name);
}

} // namespace

// Both views are created without a parent and become children of m_views when they are added to
// the stack below.
frmImmediate::frmImmediate(QWidget *parent)
    : PaneForm(parent)
    , m_tabs(new QTabBar(this))
    , m_views(new QStackedWidget(this))
    , m_io(new SourceView)
    , m_report(new SourceView)
    , m_channel(new ImmediateChannel(this))
    , m_flushTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmImmediate"));
    setWindowTitle(QStringLiteral("Immediate"));
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_io->setObjectName(QStringLiteral("IO"));
    m_report->setObjectName(QStringLiteral("Report"));

    m_ioDraw = std::make_unique<ImmediateDraw>(m_io);
    // Slot 1 of the execute view's lines tells typed command lines from output.
    m_io->Document()->SetExtraData(2);
    m_io->Document()->SetPathName(QStringLiteral("Vantrel Immediate Execute Pane"));
    m_io->EnableOptions(SelectionMarginOption);
    m_io->EnableOptions(LoadOption);

    m_reportDraw = std::make_unique<ImmediateDraw>(m_report);
    // Nothing marks report lines: one slot, so no line ever reads as a command line.
    m_report->Document()->SetExtraData(1);
    m_report->Document()->SetPathName(QStringLiteral("Vantrel Report Pane"));
    m_report->Document()->SetReadOnly(true);
    // A copy from the report goes through copiedReport, so it yields the whole text of cut lines
    // rather than the shown cut and note.
    m_report->setCopiedText([this](int c1, int l1, int c2, int l2) { return copiedReport(c1, l1, c2, l2); });

    if (IMainWindow *main = mainWindow()) {
        const QFont font = main->codeFont();
        // A main window that has no code font of its own leaves the views' fixed font.
        if (font != QFont()) {
            m_io->SetFont(font);
            m_report->SetFont(font);
        }
    }

    m_views->addWidget(m_io);
    m_views->addWidget(m_report);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // Tab data "X" and "R" is what selectedTab and SelectTab match, so changing the visible tab
    // text or its shortcut letter does not affect routing.
    int tab = m_tabs->addTab(QStringLiteral("E&xecute"));
    m_tabs->setTabData(tab, ExecuteTab);
    m_tabs->setTabToolTip(tab, QStringLiteral("Xecute commands in the server process and view "
                                              "output. READs are not supported"));
    tab = m_tabs->addTab(QStringLiteral("&Report"));
    m_tabs->setTabData(tab, ReportTab);
    m_tabs->setTabToolTip(tab, QStringLiteral("View report text from server process, e.g. "
                                              "compilation errors"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The views take all spare height; the tab strip sits below them.
    layout->addWidget(m_views, 1);
    layout->addWidget(m_tabs);

    // Direct connections: a handler's change of the key code must reach the view.
    connect(m_io, &SourceView::KeyDown, this, &frmImmediate::onIOKeyDown, Qt::DirectConnection);
    connect(m_io, &SourceView::KeyPress, this, &frmImmediate::onIOKeyPress, Qt::DirectConnection);
    connect(m_io, &SourceView::KeyUp, this, &frmImmediate::onIOKeyUp, Qt::DirectConnection);
    connect(m_io, &SourceView::BeforeCommand, this, &frmImmediate::onIOBeforeCommand, Qt::DirectConnection);
    // The lambda passes the reference arguments on by value, so onIOMouseDown cannot change them
    // for the view.
    connect(m_io, &SourceView::MouseDown, this,
            [this](int &button, int &shift, int &x, int &y) { onIOMouseDown(button, shift, x, y); });
    // Releasing the right button (2) opens the popup at the release point; the shift state is
    // ignored.
    connect(m_io, &SourceView::MouseUp, this, [this](int &button, int &, int &x, int &y) {
        if (button == 2)
            ShowExecuteMenu(x, y);
    });
    connect(m_io, &SourceView::Click, this, &frmImmediate::onIOClick);
    connect(m_report, &SourceView::KeyDown, this, &frmImmediate::onReportKeyDown, Qt::DirectConnection);
    connect(m_report, &SourceView::KeyUp, this, &frmImmediate::onReportKeyUp, Qt::DirectConnection);
    connect(m_report, &SourceView::MouseUp, this, [this](int &button, int &, int &x, int &y) {
        if (button == 2)
            ShowReportMenu(x, y);
    });

    connect(m_tabs, &QTabBar::currentChanged, this, &frmImmediate::onTabChanged);
    // focusChanged is application-wide, so every focus move anywhere reaches onFocusChanged; the
    // destructor cuts this connection first.
    connect(qApp, &QApplication::focusChanged, this, &frmImmediate::onFocusChanged);
    connect(m_channel, &ImmediateChannel::opened, this, &frmImmediate::onChannelOpened);
    connect(m_channel, &ImmediateChannel::arrived, this, &frmImmediate::onOutputArrived);
    connect(m_channel, &ImmediateChannel::closed, this, &frmImmediate::onChannelClosed);
    // Single-shot: flushOutput runs once for each start of the timer.
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &frmImmediate::flushOutput);
    // The tab connection was made after addTab had already selected the first tab, so that first
    // selection never reached the handler; this call sets the initial view, active document and
    // colour.
    onTabChanged();
}

frmImmediate::~frmImmediate()
{
    // This is cut before the members are torn down, so a focus change while child widgets are
    // destroyed cannot call onFocusChanged on a half-destroyed pane.
    disconnect(qApp, nullptr, this, nullptr);
    releaseActiveEditorDocument(m_io->Document());
    releaseActiveEditorDocument(m_report->Document());
}

int frmImmediate::sessionState() const
{
    IMainWindow *main = mainWindow();
    // -1 never equals SuspendedState, so without a main window the pane counts as not suspended.
    return main ? main->MState() : -1;
}

void frmImmediate::beep()
{
    if (m_beeper)
        m_beeper();
    else
        QApplication::beep();
}

// --- tabs and appearance -------------------------------------------------------------------

void frmImmediate::setIOBackground(const QColor &colour)
{
    m_io->SetBackColor(colour);
}

QColor frmImmediate::ioBackground() const
{
    return m_io->BackColor();
}

void frmImmediate::NoteSessionState()
{
    // Suspended gives the window base colour, which shows that typing is possible; any other
    // state, or no main window, gives the button face.
    const QPalette::ColorRole role = sessionState() == SuspendedState ? QPalette::Base : QPalette::Button;
    const QColor colour = QApplication::palette().color(role);
    if (m_io->BackColor() != colour)
        m_io->SetBackColor(colour);
}

void frmImmediate::setIOFont(const QFont &font)
{
    m_io->SetFont(font);
}

QString frmImmediate::selectedTab() const
{
    // With no current tab, tabData(-1) is empty, and onTabChanged then treats the pane as on the
    // execute tab.
    return m_tabs->tabData(m_tabs->currentIndex()).toString();
}

void frmImmediate::SelectTab(const QString &key)
{
    // A key that matches no tab changes nothing.
    for (int tab = 0; tab < m_tabs->count(); ++tab) {
        if (m_tabs->tabData(tab).toString() != key)
            continue;
        // setCurrentIndex on the tab already current emits no currentChanged, so the handler is
        // called directly to reapply the document and the colour.
        if (tab == m_tabs->currentIndex())
            onTabChanged();
        else
            m_tabs->setCurrentIndex(tab);
        return;
    }
}

// The tab shown, the document the edit commands and the undo list act on, and the
// execute view's colour, which tells whether commands can be typed now.
void frmImmediate::onTabChanged()
{
    // Anything but "R", including an empty key, shows the execute view.
    if (selectedTab() == ReportTab) {
        m_views->setCurrentWidget(m_report);
        setActiveEditorDocument(m_report->Document());
        return;
    }
    m_views->setCurrentWidget(m_io);
    setActiveEditorDocument(m_io->Document());
    NoteSessionState();
}

// The pane becoming the active window of the docks, as the focus enters it.
void frmImmediate::onFocusChanged(QWidget *old, QWidget *now)
{
    // The tab is reapplied only when focus enters from outside. For example, moving focus from IO
    // to the tab strip has both widgets inside, so nothing runs.
    const bool inside = now && (now == this || isAncestorOf(now));
    const bool wasInside = old && (old == this || isAncestorOf(old));
    if (inside && !wasInside)
        onTabChanged();
}

void frmImmediate::ShowExecute()
{
    if (!paneVisible())
        ShowMe();
    // Focus goes to the pane first and ends on IO after the tab switch, so IO is the one that
    // keeps it.
    setFocus();
    SelectTab(ExecuteTab);
    m_io->setFocus();
}

// --- report ------------------------------------------------------------------------------------

void frmImmediate::ClearReport()
{
    SourceDocument *doc = m_report->Document();
    doc->Initialize();
    doc->SetReadOnly(true);
    // The keys of m_reportWhole are line numbers of the old text, so they are emptied with it.
    m_reportWhole.clear();
}

void frmImmediate::AppendReport(const QString &text)
{
    // Loaded the way a document loads text: no undo step and no modified mark, which a
    // read-only report has no use for, and the document may stay read-only meanwhile.
    SourceDocument *doc = m_report->Document();
    // The new text starts at the end of the last line.
    const int lastLine = doc->NumLines() - 1;
    // N line ends give N+1 pieces. For example, "abc\nxyz" on a last line of 10 characters gives
    // ["abc","xyz"]: "abc" runs on at column 10 and "xyz" becomes a new line.
    const QStringList pieces = SourceDocument::normalizeLineEnds(text).split(QLatin1Char('\n'));
    // The first piece goes on with the last line; a line that grows past the bound is
    // shown again, cut, in place of what it showed.
    const QString lastWhole = reportLine(lastLine) + pieces.first();
    // For an already cut line this is the end of its note, which is why the grown line is deleted
    // from column 0 and written again.
    int column = doc->GetLineLength(lastLine);
    QString shown = pieces.first();
    // For example, a last line of 4090 characters plus a 10-character piece makes 4100 characters,
    // which exceeds 4096, so the line is replaced by its first 4096 characters and a note. An
    // empty first piece leaves a cut line as it is.
    if (lastWhole.size() > ReportLineChars && !pieces.first().isEmpty()) {
        doc->DeleteImpl(0, lastLine, column, lastLine);
        column = 0;
        shown = shownReportLine(lastWhole);
        m_reportWhole[lastLine] = lastWhole;
    }
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        shown += QLatin1Char('\n');
        const QString &piece = pieces.at(i);
        if (piece.size() > ReportLineChars) {
            shown += shownReportLine(piece);
            // The i-th piece after the first lands i lines below lastLine.
            m_reportWhole[lastLine + int(i)] = piece;
        } else {
            shown += piece;
        }
    }
    doc->InsertImpl(column, lastLine, shown);
}

QString frmImmediate::reportLine(int line) const
{
    const auto whole = m_reportWhole.find(line);
    // An uncut line is shown in full, so the document's line is already whole.
    return whole != m_reportWhole.end() ? whole->second : m_report->Document()->GetLine(line);
}

QString frmImmediate::shownReportLine(const QString &whole) const
{
    // For example, a 5000-character line shows its first 4096 characters, a space, and the note
    // for the 904 left out.
    return whole.left(ReportLineChars) + QLatin1Char(' ') + ShownBound::leftOutNote(whole.size() - ReportLineChars);
}

// A selection that reaches into a cut line's note takes the rest of the line with it.
QString frmImmediate::copiedReport(int c1, int l1, int c2, int l2) const
{
    QStringList lines;
    for (int line = l1; line <= l2; ++line) {
        const QString whole = reportLine(line);
        const bool cut = m_reportWhole.count(line) > 0;
        // Only the first and last lines of the range are cut at the selection's columns; lines
        // between are taken whole.
        qsizetype from = line == l1 ? c1 : 0;
        qsizetype to = line == l2 ? c2 : whole.size();
        if (cut) {
            // For example, on a 5000-character cut line, a selection from column 4100 to 4105
            // inside the note becomes 4096 to 5000, which is the 904 hidden characters.
            from = std::min<qsizetype>(from, ReportLineChars);
            to = to > ReportLineChars ? whole.size() : to;
        }
        // Clamping can put from past to; the length is held at 0 then.
        lines << whole.mid(from, std::max<qsizetype>(to - from, 0));
    }
    return lines.join(QLatin1Char('\n'));
}

void frmImmediate::ShowReport()
{
    ShowMe();
    IMainWindow *main = mainWindow();
    // Without a main window the report always takes the focus.
    const bool takeFocus = !main || main->SwitchToReportOnSaveError();
    if (takeFocus)
        setFocus();
    SelectTab(ReportTab);
    m_report->SetScrollPosition(0, 0);
    m_report->SetCaret(0, 0);
    if (takeFocus)
        m_report->setFocus();
}

// --- wrap and clear ------------------------------------------------------------------------------

void frmImmediate::SetLineWrap(SourceView *view, bool wrap)
{
    // Any view other than the pane's two is ignored and records no wrap state.
    if (view != m_io && view != m_report)
        return;
    // Wrapping changes the view's layout, so the selection and caret are taken first and put back
    // after RefreshLines. The selection is set last so that it is the one that remains.
    int c1 = 0, l1 = 0, c2 = 0, l2 = 0;
    view->GetSel(c1, l1, c2, l2);
    const int caretColumn = view->CaretX();
    const int caretLine = view->CaretY();
    if (wrap) {
        // With wrap on the horizontal scroll bar is dropped; with wrap off it comes back.
        view->EnableOptions(SourceView::kWrap, 0);
        view->SetScrollStyle(SourceView::kVerticalScrollBar);
    } else {
        view->EnableOptions(0, SourceView::kWrap);
        view->SetScrollStyle(SourceView::kVerticalScrollBar | SourceView::kHorizontalScrollBar);
    }
    view->MoveCaret(caretColumn, caretLine);
    view->RefreshLines();
    view->SetSel(c1, l1, c2, l2);
    (view == m_io ? m_wrapIO : m_wrapReport) = wrap;
}

bool frmImmediate::LineWrap(const SourceView *view) const
{
    // Any view other than the pane's two reads as not wrapped.
    return view == m_io ? m_wrapIO : view == m_report && m_wrapReport;
}

void frmImmediate::ClearAll()
{
    // Forgets the lines' flags, bookmarks and undo steps with the text: nothing of the
    // old text is left to bring back.
    m_io->Document()->Initialize();
    // The output bookkeeping is reset with the text: the dropped count starts from zero, and no
    // recall series or open output line points into the gone lines.
    m_droppedChars = 0;
    m_droppedForLines = false;
    m_openLine = false;
    m_recallLine = -1;
    m_recallText.clear();
}

// --- settings --------------------------------------------------------------------------------------

void frmImmediate::saveOwnSettings(Memento &memento) const
{
    memento.write(WrapIOAttribute, m_wrapIO);
    memento.write(WrapReportAttribute, m_wrapReport);
}

void frmImmediate::restoreOwnSettings(const Memento &memento)
{
    IMainWindow *main = mainWindow();
    bool wrap = false;
    // Only a stored true changes anything; false or a missing value leaves wrap off, as built, and
    // the menu check is left unset.
    if (memento.readBool(WrapIOAttribute, wrap) && wrap) {
        SetLineWrap(m_io, true);
        if (main)
            main->setMenuItemChecked(QStringLiteral("mnuPopImmedWrap"), true);
    }
    wrap = false;
    if (memento.readBool(WrapReportAttribute, wrap) && wrap) {
        SetLineWrap(m_report, true);
        if (main)
            main->setMenuItemChecked(QStringLiteral("mnuPopReportWrap"), true);
    }
}

// --- command routing ---------------------------------------------------------------------------------

SourceView *frmImmediate::commandTarget() const
{
    return m_views->currentWidget() == m_io ? m_io : m_report;
}

frmImmediate::CommandRule frmImmediate::commandRule(const QString &category, const QString &id,
                                                    bool clipboardHasText) const
{
    CommandRule rule;
    // A default rule has applies false, so categories not handled here are left to other routers.
    const bool onIO = commandTarget() == m_io;
    const SourceDocument *doc = commandTarget()->Document();
    const bool suspended = sessionState() == SuspendedState;
    if (category == QLatin1String("File")) {
        if (is(id, "FlPrint"))
            rule.applies = rule.enabled = rule.stopRouting = true;
    } else if (category == QLatin1String("Bookmarks")) {
        // Bookmarks stop routing even on the report, where they are disabled, so no later router
        // can enable them there.
        rule.applies = rule.stopRouting = true;
        if (!onIO) {
            rule.enabled = false;
        } else if (is(id, "BmkToggle")) {
            rule.enabled = true;
            const int caret = m_io->CaretLine();
            // The toggle shows pressed when the caret line's control slot carries the bookmark
            // bit.
            rule.state = (doc->GetLineData(caret, LineData::kControlSlot) & LineData::kBookmark) ? 1 : 0;
        } else {
            // The other bookmark commands need at least one bookmark in IO.
            rule.enabled = doc->NumBookmarks() > 0;
        }
    } else if (category == QLatin1String("Edit")) {
        rule.applies = rule.stopRouting = true;
        const bool selection = commandTarget()->HasSelection();
        if (onIO) {
            // Paste and Replace change IO only while suspended; Goto is always off; any Edit id
            // not listed is enabled.
            if (is(id, "EdUndo"))
                rule.enabled = doc->CanUndo();
            else if (is(id, "EdRedo"))
                rule.enabled = doc->CanRedo();
            else if (is(id, "EdCut") || is(id, "EdDelete") || is(id, "EdCopy"))
                rule.enabled = selection;
            else if (is(id, "EdPaste"))
                rule.enabled = clipboardHasText && suspended;
            else if (is(id, "EdGoto"))
                rule.enabled = false;
            else if (is(id, "EdReplace"))
                rule.enabled = suspended;
            else
                rule.enabled = true;
        } else {
            // The report is read-only: only Copy with a selection, Find and Find Next are enabled.
            if (is(id, "EdCopy"))
                rule.enabled = selection;
            else
                rule.enabled = is(id, "EdFind") || is(id, "EdFindNext");
        }
    } else if (category == QLatin1String("View")) {
        // Enabled here; the main window goes on to carry them out.
        rule.applies = rule.enabled = true;
    }
    return rule;
}

bool frmImmediate::carriesOut(const QString &id)
{
    // View commands are absent here: commandRule enables them and leaves carrying them out to the
    // main window.
    static const char *const ids[] = {
        "BmkToggle", "BmkFirst", "BmkNext",    "BmkPrevious", "BmkLast",    "BmkClearAll",
        "EdUndo",    "EdRedo",   "EdCut",      "EdCopy",      "EdPaste",    "EdDelete",
        "EdFind",    "EdFindNext", "EdReplace", "FlPrint",
    };
    for (const char *name : ids) {
        if (is(id, name))
            return true;
    }
    return false;
}

bool frmImmediate::carryOut(const QString &id)
{
    SourceView *view = commandTarget();
    if (is(id, "FlPrint")) {
        // Printing covers whichever view is shown.
        print(view);
        return true;
    }
    // On the report only Copy, Find and Find Next are carried out; anything else returns false for
    // the next router.
    if (view == m_report) {
        if (is(id, "EdCopy"))
            view->ExecuteCommand(SourceView::CmdCopy);
        else if (is(id, "EdFind"))
            view->Find();
        else if (is(id, "EdFindNext"))
            view->FindNext();
        else
            return false;
        return true;
    }

    SourceDocument *doc = m_io->Document();
    const int caret = m_io->CaretLine();
    // A negative line means no bookmark was found, so the caret stays where it is.
    auto caretToLine = [this](int line) {
        if (line >= 0)
            m_io->SetCaret(0, line);
    };
    if (is(id, "BmkToggle"))
        doc->ToggleBookmark(caret);
    else if (is(id, "BmkFirst"))
        caretToLine(doc->NextBookmark(doc->NumLines() - 1));   // on from the last line: the first
    else if (is(id, "BmkNext"))
        caretToLine(doc->NextBookmark(caret));
    else if (is(id, "BmkPrevious"))
        caretToLine(doc->PrevBookmark(caret));
    else if (is(id, "BmkLast"))
        caretToLine(doc->PrevBookmark(0));                     // back from line 0: the last
    else if (is(id, "BmkClearAll"))
        doc->ClearAllBookmarks();
    else if (is(id, "EdUndo"))
        doc->Undo();
    else if (is(id, "EdRedo"))
        doc->Redo();
    else if (is(id, "EdCut"))
        m_io->ExecuteCommand(SourceView::CmdCut);
    else if (is(id, "EdCopy"))
        m_io->ExecuteCommand(SourceView::CmdCopy);
    else if (is(id, "EdPaste"))
        m_io->ExecuteCommand(SourceView::CmdPaste);
    else if (is(id, "EdDelete")) {
        // Delete goes through the document directly and does nothing without a selection; it still
        // counts as carried out.
        if (m_io->HasSelection()) {
            int c1 = 0, l1 = 0, c2 = 0, l2 = 0;
            m_io->GetSel(c1, l1, c2, l2);
            doc->Delete(c1, l1, c2, l2);
        }
    } else if (is(id, "EdFind"))
        m_io->Find();
    else if (is(id, "EdFindNext"))
        m_io->FindNext();
    else if (is(id, "EdReplace"))
        m_io->Replace();
    else
        return false;
    return true;
}
