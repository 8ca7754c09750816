/*
 * A pane of two tabbed grids, breakpoints (line, routine, command, delay, condition) and
 * watchpoints (expression, value, previous value), whose rows are the records themselves; each
 * grid's last row is the entry row where the user types a new one. WriteBPRow and WriteWPRow put a
 * record into its row, set the marker in the routine's open document and tell the server through a
 * LinkSession taken on the main window's link for each message. Server reports arrive through
 * OnReport and change only condition errors, delays and watchpoint values. Rows without a
 * namespace follow the session's, so setSessionNamespace moves their markers and re-sorts the
 * list.
 */
#include "frmbreakpoints.h"

#include "fieldconversion.h"

#include "columnlayout.h"
#include "gridcontrol.h"
#include "imainwindow.h"
#include "mlink.h"
#include "routine.h"
#include "routines.h"
#include "shownbound.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>


namespace {

// Picture names kept on cells and tabs: Checked and Unchecked mark the enable column, Error marks
// a condition or value the server reported as an error.
const QString Checked = QStringLiteral("Checked");
const QString Unchecked = QStringLiteral("Unchecked");
const QString Error = QStringLiteral("Error");

// Null without a main window, in which case send drops the message.
MLink *sessionLink()
{
    return mainWindow() ? mainWindow()->link() : nullptr;
}

// The last row of a grid is where the user types a new entry: the server has never been
// told of it, so no report is about it, whatever identifier the report names.
bool namesEntryRow(const GridControl *grid, int id)
{
    return grid->rowOfId(id) == grid->rowCount() - 1;
}

} // namespace

bool frmBreakpoints::isBlank(const Breakpoint &bp)
{
    return bp.Line.isEmpty() && bp.Rtn.isEmpty();
}

frmBreakpoints::frmBreakpoints(QWidget *parent)
    : PaneForm(parent)
{
    // Made here, not in the initialiser list: the key preview already sees the children
    // being added, and must find the grids null until they exist.
    m_tabs = new QTabWidget(this);
    // The untitled first column of each grid is the check column.
    m_bpList = new GridControl({QString(), QStringLiteral("Line"), QStringLiteral("Routine"),
                                QStringLiteral("Cmd"), QStringLiteral("Delay"), QStringLiteral("Condition")});
    m_wpList = new GridControl({QString(), QStringLiteral("Expression"), QStringLiteral("Value"),
                                QStringLiteral("Previous")});
    setObjectName(QStringLiteral("frmBreakpoints"));
    setWindowTitle(QStringLiteral("Breakpoints"));
    m_tabs->setObjectName(QStringLiteral("TabStrip"));
    m_bpList->setObjectName(QStringLiteral("BPList"));
    m_wpList->setObjectName(QStringLiteral("WPList"));
    m_tabs->addTab(m_bpList, QStringLiteral("&Code"));
    m_tabs->addTab(m_wpList, QStringLiteral("D&ata"));
    if (mainWindow()) {
        m_bpList->setFont(mainWindow()->dialogFont());
        m_wpList->setFont(mainWindow()->dialogFont());
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    setDefaultColumnWidths();
    m_bpList->setEntryHint(QStringLiteral("Double-click here to add a breakpoint"));
    m_wpList->setEntryHint(QStringLiteral("Double-click here to add a watchpoint"));

    // The check is changed only through checkClicked, and the watchpoint values come from the
    // server, so these columns take no typing.
    m_bpList->setColumnEditable(BPCheck, false);
    m_wpList->setColumnEditable(WPCheck, false);
    m_wpList->setColumnEditable(WPValue, false);
    m_wpList->setColumnEditable(WPPrevious, false);
    // Filtering through validators also holds for pasted text, which a key filter misses.
    const QString nameChars = QStringLiteral("A-Za-z0-9%\\x{80}-\\x{FFFF}");
    m_bpList->setColumnValidator(BPLine, new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1+]*").arg(nameChars))));
    m_bpList->setColumnValidator(BPRoutine, new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[%1.]*").arg(nameChars))));
    m_bpList->setColumnValidator(BPCmd, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}"))));
    m_bpList->setColumnValidator(BPDelay, new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}"))));

    // These hooks are cleared again in the destructor, so the grids never call back into a pane
    // being destroyed.
    m_bpList->validateCell = [this](int row, int col, QString &text) { return validateBPCell(row, col, text); };
    m_bpList->editKeyDown = [this](int key, Qt::KeyboardModifiers mods) { return bpEditKeyDown(key, mods); };
    m_wpList->editKeyDown = [this](int key, Qt::KeyboardModifiers mods) { return wpEditKeyDown(key, mods); };
    for (GridControl *grid : {m_bpList, m_wpList}) {
        const bool watchpoints = grid == m_wpList;
        connect(grid, &GridControl::editStarted, this, [this] { m_edited = true; });
        connect(grid, &GridControl::checkClicked, this,
                [this, watchpoints](int row) { toggleRow(watchpoints, row); });
        connect(grid, &GridControl::cellDoubleClicked, this, [this, grid, watchpoints](int row, int col) {
            // Column 0 is the check column; a double-click there or on a read-only column opens no
            // editor.
            if (col <= 0 || !grid->columnEditable(col))
                return;
            if (watchpoints)
                EditWPCell(row, col, false);
            else
                EditBPCell(row, col, false);
        });
        connect(grid->header(), &QHeaderView::sectionDoubleClicked, this, [this, grid, watchpoints](int col) {
            // A double-click on the check column's heading toggles every row, but only when the
            // grid has a row.
            if (col == 0 && grid->rowCount() >= 1)
                toggleAll(watchpoints);
        });
        // The grid, its viewport and its header's viewport are all filtered, so this pane's
        // eventFilter sees their key and mouse events.
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        grid->header()->viewport()->installEventFilter(this);
    }
    connect(m_bpList, &GridControl::postEdit, this, &frmBreakpoints::bpPostEdit);
    connect(m_wpList, &GridControl::postEdit, this, &frmBreakpoints::wpPostEdit);
    connect(m_bpList, &QTreeWidget::itemSelectionChanged, this, &frmBreakpoints::showSelectedBreakpoint);

    // Each grid starts with its entry row alone.
    AddBlankBPRow();
    AddBlankWPRow();
}

frmBreakpoints::~frmBreakpoints()
{
    // Closing the window takes the focus from an open cell editor, which would commit the
    // cell into a pane that is half gone.
    for (GridControl *grid : {m_bpList, m_wpList}) {
        // Cutting every connection from the grid to this pane keeps a late commit or check click
        // from reaching it.
        grid->disconnect(this);
        grid->validateCell = nullptr;
        grid->editKeyDown = nullptr;
    }
    m_bpList->selectionModel()->disconnect(this);
}

// Wide enough for typical contents and no wider, so that the condition, the reason most
// breakpoints are edited, is in view at the pane's usual width; a saved layout replaces
// these. The last column takes what is left.
void frmBreakpoints::setDefaultColumnWidths()
{
    // Width is the wider of heading and sample plus two average characters and 4 pixels: a
    // 40-pixel heading, a 60-pixel sample and 7-pixel characters give 78.
    const auto fit = [](GridControl *grid, int col, const QString &sample) {
        const QFontMetrics fm(grid->font());
        const int heading = fm.horizontalAdvance(grid->headerItem()->text(col));
        grid->header()->resizeSection(col, std::max(heading, fm.horizontalAdvance(sample)) + 2 * fm.averageCharWidth() + 4);
    };
    // The check column holds only the 16-pixel check picture.
    for (GridControl *grid : {m_bpList, m_wpList})
        grid->header()->resizeSection(0, 16 + 12);
    fit(m_bpList, BPLine, QStringLiteral("LABEL+99"));
    fit(m_bpList, BPRoutine, QStringLiteral("ROUTINE8"));
    fit(m_bpList, BPCmd, QStringLiteral("99"));
    fit(m_bpList, BPDelay, QStringLiteral("999"));
    fit(m_wpList, WPExpression, QStringLiteral("^GLOBAL(\"SUB\")"));
    fit(m_wpList, WPValue, QStringLiteral("VALUE OF IT"));
}

QTreeWidget *frmBreakpoints::BPList() const
{
    return m_bpList;
}

QTreeWidget *frmBreakpoints::WPList() const
{
    return m_wpList;
}

QHeaderView *frmBreakpoints::columnHeader() const
{
    return m_bpList->header();
}

void frmBreakpoints::saveOwnSettings(Memento &memento) const
{
    // Only the watchpoint grid's header is saved and restored here, under the "W" prefix; the
    // breakpoint grid's header is the one columnHeader reports.
    ColumnLayout::save(*m_wpList->header(), memento, QStringLiteral("W"));
}

void frmBreakpoints::restoreOwnSettings(const Memento &memento)
{
    ColumnLayout::restore(*m_wpList->header(), memento, QStringLiteral("W"));
}

// --- rows and records -----------------------------------------------------------------

Routine *frmBreakpoints::routineOf(const Breakpoint &bp) const
{
    // A routine collection set on the pane takes the place of the shared instance; the lookup is
    // by the namespace-qualified key, with an empty namespace replaced by the session's, and gives
    // null for an item that is not a Routine.
    Routines &routines = m_routines ? *m_routines : Routines::instance();
    Breakpoint placed = bp;
    placed.Env = namespaceOf(bp.Env);
    return dynamic_cast<Routine *>(routines.Item(placed.EnvRtn()).get());
}

QString frmBreakpoints::namespaceOf(const QString &env) const
{
    return env.isEmpty() ? m_sessionEnv : env;
}

void frmBreakpoints::send(const QStringList &fields)
{
    // The token is taken at the moment of sending, so the message goes out only while the link's
    // session is current and is dropped otherwise.
    if (MLink *link = sessionLink())
        LinkSession(*link).Send(fields);
}

Breakpoint frmBreakpoints::BPOfRow(int row) const
{
    Breakpoint bp;
    bp.ID = m_bpList->rowId(row);
    bp.Rtn = m_bpList->text(row, BPRoutine);
    bp.Env = m_bpList->hidden(row, BPRoutine);
    bp.Line = m_bpList->text(row, BPLine);
    const QString cmd = m_bpList->text(row, BPCmd);
    // A negative command is shown as an empty cell but kept in the cell's number, so an empty cell
    // reads the number back.
    bp.Cmd = cmd.isEmpty() ? int(m_bpList->number(row, BPCmd)) : FieldConversion::toInteger(cmd);
    bp.Delay = FieldConversion::toInteger(m_bpList->text(row, BPDelay));
    // The cell may show "???" for an error on an empty condition; that is no condition.
    bp.Condition = m_bpList->editText(row, BPCondition);
    // The condition cell's hidden text holds the server's last error for it; empty means none.
    bp.ConditionError = m_bpList->hidden(row, BPCondition);
    // The check column's number is -1 for enabled and 0 for disabled.
    bp.Enabled = m_bpList->number(row, BPCheck) != 0;
    return bp;
}

Watchpoint frmBreakpoints::WPOfRow(int row) const
{
    Watchpoint wp;
    wp.ID = m_wpList->rowId(row);
    wp.Enabled = m_wpList->number(row, WPCheck) != 0;
    wp.Expression = m_wpList->text(row, WPExpression);
    wp.Value = m_wpList->editText(row, WPValue);
    // The error flags are kept only as the Error picture on the value cells.
    wp.ValueIsError = m_wpList->picture(row, WPValue) == Error;
    wp.OldValue = m_wpList->editText(row, WPPrevious);
    wp.OldValueIsError = m_wpList->picture(row, WPPrevious) == Error;
    return wp;
}

static QStringList bpFields(const Breakpoint &bp, bool enabled)
{
    // Field order: code, "+" or "-", line, routine, command, identifier, delay, condition; the
    // namespace is not sent.
    return {QStringLiteral("BP"), enabled ? QStringLiteral("+") : QStringLiteral("-"), bp.Line, bp.Rtn,
            QString::number(bp.Cmd), QString::number(bp.ID), QString::number(bp.Delay), bp.Condition};
}

void frmBreakpoints::WriteBPRow(Breakpoint &bp, int row, const BreakpointPtr &record, bool quiet)
{
    const bool blank = isBlank(bp);
    if (row < 0)
        row = m_bpList->appendRow();
    // The record takes the row's identifier, replacing whatever it carried, since the server knows
    // a breakpoint by its row.
    bp.ID = m_bpList->rowId(row);
    m_bpList->setNumber(row, BPCheck, bp.Enabled ? -1 : 0);
    m_bpList->setText(row, BPLine, bp.Line);
    m_bpList->setText(row, BPRoutine, bp.Rtn);
    m_bpList->setHidden(row, BPRoutine, bp.Env);
    m_bpList->setNumber(row, BPCmd, bp.Cmd);
    m_bpList->setText(row, BPCmd, bp.Cmd >= 0 ? QString::number(bp.Cmd) : QString());
    m_bpList->setText(row, BPCondition, bp.Condition);
    m_bpList->setEditText(row, BPCondition, bp.Condition);
    // Puts the condition error and the delay into the row's cells the same way a server report
    // does.
    UpdateBP(bp.ID, bp.ConditionError, bp.Delay);
    // A blank row gets no check picture and order 0, which sorts it after every filled row, and
    // nothing is marked or sent.
    if (blank) {
        m_bpList->setPicture(row, BPCheck, QString());
        m_bpList->setNumber(row, BPRoutine, 0);
        return;
    }
    m_bpList->setPicture(row, BPCheck, bp.Enabled ? Checked : Unchecked);
    Routine *routine = routineOf(bp);
    const int line = routine ? routine->LineOfLabel(bp.Line) : 0;
    m_bpList->setNumber(row, BPRoutine, qint64(line) * 256 + bp.Cmd);
    // Quiet writes change only cells: no marker, no server message and no tab icon.
    if (quiet)
        return;
    // The marker is the caller's record when one is given, else a fresh copy of this one.
    if (line > 0)
        routine->BPSet(record ? record : std::make_shared<Breakpoint>(bp), line);
    // A disabled row is sent with "-", so the server holds it without stopping there.
    send(bpFields(bp, bp.Enabled));
    updateTabImage(false);
}

void frmBreakpoints::WriteWPRow(Watchpoint &wp, int row, bool quiet)
{
    const bool blank = wp.Expression.isEmpty();
    if (row < 0)
        row = m_wpList->appendRow();
    wp.ID = m_wpList->rowId(row);
    m_wpList->setNumber(row, WPCheck, wp.Enabled ? -1 : 0);
    m_wpList->setText(row, WPExpression, wp.Expression);
    // The values are the server's, of any length: the grid fits and paints what its
    // cells show, so they show a bounded part, and the row keeps each value whole.
    m_wpList->setText(row, WPValue, ShownBound::cutEnd(wp.Value));
    m_wpList->setEditText(row, WPValue, wp.Value);
    m_wpList->setPicture(row, WPValue, wp.ValueIsError ? Error : QString());
    m_wpList->setText(row, WPPrevious, ShownBound::cutEnd(wp.OldValue));
    m_wpList->setEditText(row, WPPrevious, wp.OldValue);
    m_wpList->setPicture(row, WPPrevious, wp.OldValueIsError ? Error : QString());
    if (blank) {
        m_wpList->setPicture(row, WPCheck, QString());
        return;
    }
    // A quiet write, as UpdateWP makes, returns before the check picture, leaving the one already
    // shown.
    if (quiet)
        return;
    m_wpList->setPicture(row, WPCheck, wp.Enabled ? Checked : Unchecked);
    // "WP+" carries identifier and expression, "WP-" only the identifier.
    if (wp.Enabled)
        send({QStringLiteral("WP+"), QString::number(wp.ID), wp.Expression});
    else
        send({QStringLiteral("WP-"), QString::number(wp.ID)});
    updateTabImage(true);
}

int frmBreakpoints::FindBPRow(Breakpoint &bp, int start) const
{
    for (int row = start; row < m_bpList->rowCount(); ++row) {
        // findRow jumps to the next row whose line text matches, or gives -1; a rejected row is
        // stepped past by the loop.
        row = m_bpList->findRow(row, BPLine, bp.Line);
        if (row < 0)
            return -1;
        // Empty namespaces on either side are compared as the session's; command 0 in the request
        // matches any command.
        if (namespaceOf(m_bpList->hidden(row, BPRoutine)) == namespaceOf(bp.Env)
            && m_bpList->text(row, BPRoutine) == bp.Rtn
            && (bp.Cmd == 0 || m_bpList->number(row, BPCmd) == bp.Cmd)) {
            // The request learns the row's command, so a search made with command 0 ends with the
            // real one.
            bp.Cmd = int(m_bpList->number(row, BPCmd));
            return row;
        }
    }
    return -1;
}

int frmBreakpoints::compareRows(const QString &text1, const QString &text2, qint64 value1, qint64 value2)
{
    // A row is blank when its routine text is empty and its order key is below 2.
    const bool blank1 = text1.isEmpty() && value1 < 2;
    const bool blank2 = text2.isEmpty() && value2 < 2;
    // Two blank rows are equal: anything else is no ordering, and sorting with it is undefined.
    if (blank1 || blank2)
        return blank1 == blank2 ? 0 : (blank1 ? 1 : -1);
    if (text1 != text2)
        return text1 < text2 ? -1 : 1;
    return value1 < value2 ? -1 : (value1 > value2 ? 1 : 0);
}

void frmBreakpoints::sortBPList()
{
    m_bpList->sortRows(BPRoutine, &frmBreakpoints::compareRows);
}

void frmBreakpoints::updateTabImage(bool watchpoints)
{
    GridControl *grid = watchpoints ? m_wpList : m_bpList;
    const int tab = watchpoints ? 1 : 0;
    QString name;
    // With only the entry row the tab gets no picture; otherwise Checked when any row is enabled
    // and has text in column 1 or 2, else Unchecked.
    if (grid->rowCount() >= 2) {
        name = Unchecked;
        // Blank rows are enabled from birth but set nothing; the entry row is not always
        // last while a new row is being sorted in.
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->number(row, 0) != 0 && (!grid->text(row, 1).isEmpty() || !grid->text(row, 2).isEmpty()))
                name = Checked;
    }
    // The tab also keeps the picture name as its data.
    m_tabs->tabBar()->setTabData(tab, name);
    m_tabs->setTabIcon(tab, GridControl::pictureIcon(name));
}

void frmBreakpoints::removeBPRow(int row)
{
    m_bpList->removeRow(row);
    updateTabImage(false);
}

void frmBreakpoints::removeWPRow(int row)
{
    m_wpList->removeRow(row);
    updateTabImage(true);
}

// --- public members -------------------------------------------------------------------

std::vector<BreakpointPtr> frmBreakpoints::BPs(const QString &rtn)
{
    std::vector<BreakpointPtr> copies;
    // Starting at rowCount() - 2 leaves the entry row out; the records are copies, so changing
    // them does not touch the grid.
    for (int row = m_bpList->rowCount() - 2; row >= 0; --row) {
        Breakpoint bp = BPOfRow(row);
        if (rtn.isEmpty() || bp.Rtn == rtn)
            copies.push_back(std::make_shared<Breakpoint>(bp));
    }
    return copies;
}

std::vector<WatchpointPtr> frmBreakpoints::WPs()
{
    std::vector<WatchpointPtr> copies;
    for (int row = m_wpList->rowCount() - 2; row >= 0; --row)
        copies.push_back(std::make_shared<Watchpoint>(WPOfRow(row)));
    return copies;
}

void frmBreakpoints::UpdateBP(int id, const QString &conditionError, int delay)
{
    // A report may come for a row deleted since; identifiers are never reused, so it
    // finds nothing and is dropped.
    const int row = m_bpList->rowOfId(id);
    if (row < 0)
        return;
    if (conditionError.isEmpty()) {
        m_bpList->setHidden(row, BPCondition, QString());
        m_bpList->setPicture(row, BPCondition, QString());
    } else {
        m_bpList->setHidden(row, BPCondition, conditionError);
        if (m_bpList->text(row, BPCondition).isEmpty())
            m_bpList->setText(row, BPCondition, QStringLiteral("???"));
        m_bpList->setPicture(row, BPCondition, Error);
    }
    // A delay of -1 leaves the cell as it is, and 0 empties it.
    if (delay > -1)
        m_bpList->setText(row, BPDelay, delay > 0 ? QString::number(delay) : QString());
}

void frmBreakpoints::UpdateWP(int id, const QString &value, bool valueIsError)
{
    const int row = m_wpList->rowOfId(id);
    if (row < 0)
        return;
    Watchpoint wp = WPOfRow(row);
    // Previous shifts only on a change of value or error flag: value "5" then "6" leaves Previous
    // "5", and a second "6" changes nothing.
    if (value != wp.Value || valueIsError != wp.ValueIsError) {
        wp.OldValue = wp.Value;
        wp.OldValueIsError = wp.ValueIsError;
        wp.Value = value;
        wp.ValueIsError = valueIsError;
    }
    // A quiet write, so a report of a new value never sends anything back to the server.
    WriteWPRow(wp, row, true);
}

void frmBreakpoints::SetBP(const BreakpointPtr &bp)
{
    if (!bp || isBlank(*bp))
        return;
    // No matching row gives -1, and WriteBPRow then appends a new row for the record.
    const int row = FindBPRow(*bp, 0);
    WriteBPRow(*bp, row, bp);
    // The new or changed row's key may have moved it, so the list is sorted again.
    sortBPList();
}

void frmBreakpoints::ShowBP(const QString &env, const QString &rtn, const QString &label, int offset)
{
    Breakpoint request;
    request.Env = env;
    request.Rtn = rtn;
    // Label "TAG" with offset 3 becomes "TAG+3"; offset 0 leaves the bare label.
    request.Line = offset > 0 ? label + QLatin1Char('+') + QString::number(offset) : label;
    const int row = FindBPRow(request, 0);
    if (row < 0)
        return;
    // The focus is put back afterwards, so showing a breakpoint does not take it from the window
    // that asked.
    QWidget *focus = QApplication::focusWidget();
    if (m_tabs->currentIndex() != 0)
        m_tabs->setCurrentIndex(0);
    if (!m_bpList->topLevelItem(row)->isSelected()) {
        // The flag is true only while this selection is made and is restored afterwards, so
        // showSelectedBreakpoint can tell the selection came from here.
        const QScopedValueRollback<bool> quiet(m_selectingInCode, true);
        m_bpList->selectOnly(row);
    }
    m_bpList->scrollToItem(m_bpList->topLevelItem(row));
    if (focus)
        focus->setFocus();
}

void frmBreakpoints::DeleteBP(const BreakpointPtr &bp, bool lookup)
{
    if (!bp)
        return;
    if (lookup) {
        const int row = FindBPRow(*bp, 0);
        // The entry row is never removed; a record found nowhere keeps the identifier it came
        // with.
        if (row >= 0 && row < m_bpList->rowCount() - 1) {
            // The server knows the breakpoint under its row's identifier.
            bp->ID = m_bpList->rowId(row);
            m_bpList->removeRow(row);
        }
    }
    // The server is told with the "-" flag, and only when both line and routine are set.
    if (!bp->Line.isEmpty() && !bp->Rtn.isEmpty()) {
        send(bpFields(*bp, false));
        if (Routine *routine = routineOf(*bp))
            routine->BPDelete(bp);
    }
    updateTabImage(false);
}

void frmBreakpoints::DeleteWP(const WatchpointPtr &wp, bool lookup)
{
    if (!wp)
        return;
    if (lookup) {
        const int row = m_wpList->rowOfId(wp->ID);
        if (row >= 0 && row < m_wpList->rowCount() - 1)
            m_wpList->removeRow(row);
    }
    // The removal is sent whether or not a row was found.
    send({QStringLiteral("WP-"), QString::number(wp->ID)});
    updateTabImage(true);
}

void frmBreakpoints::SetBPsOnServer()
{
    // A row inserted and not filled yet is no breakpoint; sent, it would be one with an
    // empty line and routine.
    for (const BreakpointPtr &bp : BPs(QString()))
        if (bp->Enabled && !isBlank(*bp))
            send(bpFields(*bp, true));
    // Only enabled watchpoints with an expression are sent.
    for (const WatchpointPtr &wp : WPs())
        if (wp->Enabled && !wp->Expression.isEmpty())
            send({QStringLiteral("WP+"), QString::number(wp->ID), wp->Expression});
}

void frmBreakpoints::setSessionNamespace(const QString &env)
{
    // The old namespace is passed on so markers set under it can be taken off.
    const QString from = std::exchange(m_sessionEnv, env);
    remarkRowsWithoutNamespace(from);
}

void frmBreakpoints::remarkRowsWithoutNamespace(const QString &from)
{
    bool moved = false;
    // Only filled rows without their own namespace, which follow the session's, are remarked; the
    // entry row is left out.
    for (int row = 0; row < m_bpList->rowCount() - 1; ++row) {
        if (!m_bpList->hidden(row, BPRoutine).isEmpty())
            continue;
        Breakpoint bp = BPOfRow(row);
        if (isBlank(bp))
            continue;
        if (!from.isEmpty() && from != m_sessionEnv) {
            // Another row may carry a breakpoint at the same place in that namespace; its
            // marker stays.
            Breakpoint old = bp;
            old.Env = from;
            // FindBPRow writes the found command into its argument, so the search uses a copy.
            Breakpoint probe = old;
            if (FindBPRow(probe, 0) < 0) {
                if (Routine *routine = routineOf(old))
                    routine->BPDelete(std::make_shared<Breakpoint>(old));
            }
        }
        Routine *routine = routineOf(bp);
        const int line = routine ? routine->LineOfLabel(bp.Line) : 0;
        // The key is recomputed because the line may differ, or be 0, in the new namespace's
        // routine.
        const qint64 order = qint64(line) * 256 + bp.Cmd;
        if (m_bpList->number(row, BPRoutine) != order) {
            m_bpList->setNumber(row, BPRoutine, order);
            moved = true;
        }
        if (line > 0)
            routine->BPSet(std::make_shared<Breakpoint>(bp), line);
    }
    // The list is ordered by line within a routine, which only an open document tells.
    if (moved)
        sortBPList();
}

QTreeWidget *frmBreakpoints::SelectedList() const
{
    // The grid of whichever tab is showing: Code is tab 0, Data tab 1.
    return m_tabs->currentIndex() == 0 ? static_cast<QTreeWidget *>(m_bpList) : m_wpList;
}

void frmBreakpoints::OnReport(const QStringList &message)
{
    const QString code = message.value(0);
    // Missing fields read as empty strings, so a short message cannot index past its end.
    const int id = FieldConversion::toLong(message.value(1));
    if (code == QLatin1String("BPU") && !namesEntryRow(m_bpList, id)) {
        // A three-field report carries only a condition error and leaves the delay; four fields
        // add the delay; other sizes are ignored.
        if (message.size() == 3)
            UpdateBP(id, message[2], -1);
        else if (message.size() == 4)
            UpdateBP(id, message[2], FieldConversion::toInteger(message[3]));
    } else if (code == QLatin1String("WPU") && message.size() == 4 && !namesEntryRow(m_wpList, id)) {
        UpdateWP(id, message[2], FieldConversion::toFlag(message[3]));
    }
}
