/*
 * The Open dialog: it picks items to open, either from the server browsing page it inherits
 * (namespace tree, item list, name box) or from a recent list it keeps itself. DoIt resets the
 * outcome, runs the dialog modally and returns what ValidateChosen gathered, or nothing when the
 * run ended cancelled; readOnly goes in as a restriction and comes back as the mode chosen. The
 * handlers for the tree, the name box, the list and the recent selection each recompute which open
 * buttons are enabled and which one Enter presses, always through setDefaultButton. Recent rows
 * keep their whole texts in item data, and the memento methods save patterns, the list view and a
 * bounded set of recent rows.
 */
#include "frmfileopen.h"

#include "columnfit.h"
#include "dialoghost.h"
#include "itemicons.h"
#include "itemlistview.h"
#include "memento.h"
#include "mlink.h"
#include "msgbox.h"
#include "routinerequest.h"
#include "serverlocation.h"
#include "shownbound.h"
#include "splitter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pages are told apart by these keys, stored as tab data; selectTab and DoIt still map RecentTab
// to index 1 and anything else to 0, so the two pages must stay in that order.
const QString ServerTab = QStringLiteral("Server");
const QString RecentTab = QStringLiteral("Recent");

// Where a recent row keeps what its cells show and what they stand for.
enum RecentColumns : int { NameColumn = 0, PathColumn = 1, ModeColumn = 2 };
// All roles sit above Qt::UserRole, so they never clash with the text and tip roles. The name
// column's cell data is the display name, the path column's is the platform, and the mode column's
// is 1 for read-only and 0 for edit.
constexpr int CellDataRole = Qt::UserRole;           // per cell: display name / platform / read-only
constexpr int RowDataRole = Qt::UserRole + 1;        // column 0: the item type
constexpr int RowPictureRole = Qt::UserRole + 2;     // column 0: the icon key shown
constexpr int WholeTextRole = Qt::UserRole + 3;      // name and path: the text whole, the cell shows it cut

// A name or a location comes from a server, of any length: the list fits its columns to
// their texts, so a cell and its tip hold a bounded part, and the row keeps it whole.
void setRecentText(QTreeWidgetItem *row, int column, const QString &text)
{
    // The cell and its tip get the shortened text; matching, opening and saving read the
    // WholeTextRole copy through recentText.
    const QString shown = ShownBound::cutMiddle(text, ShownBound::LineChars);
    row->setText(column, shown);
    row->setToolTip(column, shown);
    row->setData(column, WholeTextRole, text);
}

QString recentText(const QTreeWidgetItem *row, int column)
{
    // Rows built by setRecentText always carry the whole text; the fallback to the shown text
    // covers a cell filled without it.
    const QVariant whole = row->data(column, WholeTextRole);
    return whole.isValid() ? whole.toString() : row->text(column);
}

// The recent list; it tells its column fit what its texts need.
class RecentGrid : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

    // For each column, the larger of the content's width hint and the header's, so a header label
    // wider than every cell still fits.
    QList<int> columnNeeds() const
    {
        QList<int> needs;
        for (int column = 0; column < columnCount(); ++column)
            needs << std::max(sizeHintForColumn(column), header()->sectionSizeHint(column));
        return needs;
    }
};

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // The name lets the button be found by object name.
    button->setObjectName(name);
    // Which button Enter presses is set by the rules below alone; Qt must not promote
    // one because it took the focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

frmFileOpen::frmFileOpen(QWidget *parent) : ServerBrowseDialog(parent)
{
    // Controls come before menus: buildMenus connects to slots only, but the run needs both in
    // place. The server page is the default for the first DoIt.
    setObjectName(QStringLiteral("frmFileOpen"));
    setWindowTitle(tr("Open"));
    buildControls();
    buildMenus();
    m_tabKey = ServerTab;
    resize(640, 420);
}

frmFileOpen::~frmFileOpen() = default;

void frmFileOpen::buildControls()
{
    m_tabMain = new QTabWidget(this);
    m_tabMain->setObjectName(QStringLiteral("tabMain"));
    // The page from the base class becomes tab 0, keyed ServerTab.
    m_tabMain->addTab(picTabSvr(), tr("From &Server"));
    m_tabMain->tabBar()->setTabData(0, ServerTab);

    m_picTabRecent = new QWidget;
    m_picTabRecent->setObjectName(QStringLiteral("picTabRecent"));
    // The grid is kept as a RecentGrid pointer so the fit's callback can call columnNeeds, which
    // the QTreeWidget member does not offer.
    auto *recentGrid = new RecentGrid(m_picTabRecent);
    m_sftRecent = recentGrid;
    m_sftRecent->setObjectName(QStringLiteral("sftRecent"));
    m_sftRecent->setColumnCount(3);
    m_sftRecent->setHeaderLabels({tr("Name"), tr("Path"), tr("Mode")});
    m_sftRecent->setRootIsDecorated(false);
    // A generated name and a location differ at their ends (a class's number, the
    // namespace): a text cut for room keeps both ends, and its tip holds it whole.
    m_sftRecent->setTextElideMode(Qt::ElideMiddle);
    // The fit gets the name column and a callback that asks the grid for each column's needed
    // width whenever it refits.
    m_recentFit = new ColumnFit(m_sftRecent, NameColumn, [recentGrid] { return recentGrid->columnNeeds(); });
    // Several recent rows may be selected; ValidateChosen opens every selected one.
    m_sftRecent->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *recentLayout = new QVBoxLayout(m_picTabRecent);
    recentLayout->setContentsMargins(0, 0, 0, 0);
    recentLayout->addWidget(m_sftRecent);
    m_tabMain->addTab(m_picTabRecent, tr("R&ecent"));
    m_tabMain->tabBar()->setTabData(1, RecentTab);

    m_cmdOpenEdit = makeButton(tr("&Open for Editing"), QStringLiteral("cmdOpenEdit"), this);
    m_cmdOpenReadonly = makeButton(tr("Open &Read-only"), QStringLiteral("cmdOpenReadonly"), this);
    m_cmdCancel = makeButton(tr("Cancel"), QStringLiteral("cmdCancel"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdOpenEdit);
    buttons->addWidget(m_cmdOpenReadonly);
    buttons->addWidget(m_cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabMain, 1);
    layout->addLayout(buttons);

    connect(m_cmdOpenEdit, &QPushButton::clicked, this, &frmFileOpen::cmdOpenEdit_Click);
    connect(m_cmdOpenReadonly, &QPushButton::clicked, this, &frmFileOpen::cmdOpenReadonly_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmFileOpen::cmdCancel_Click);
    connect(m_tabMain, &QTabWidget::currentChanged, this, &frmFileOpen::tabMain_Click);
    connect(m_sftRecent, &QTreeWidget::itemSelectionChanged, this, &frmFileOpen::sftRecent_SelectionChange);
    // itemDoubleClicked passes an item and a column, which the handler does not take; it works
    // from the current row instead.
    connect(m_sftRecent, &QTreeWidget::itemDoubleClicked, this, [this] { sftRecent_DblClick(); });
    connect(lvwSvr(), &ItemListView::ItemClick, this, &frmFileOpen::lvwSvr_ItemClick);
    connect(lvwSvr(), &ItemListView::DblClick, this, &frmFileOpen::lvwSvr_DblClick);
    // The menu is prepared before it pops up, so the item under the pointer is selected and the
    // entries match it.
    connect(lvwSvr(), &ItemListView::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
                if (button != Qt::RightButton)
                    return;
                prepareSvrListMenu(pos);
                m_mnuPopSvrL->popup(lvwSvr()->mapToGlobal(pos));
            });
    // The name box already reports to this dialog (the browsing page filters the box).
    m_sftRecent->viewport()->installEventFilter(this);
}

void frmFileOpen::buildMenus()
{
    m_mnuPopSvrL = new QMenu(this);
    m_mnuPopSvrL->setObjectName(QStringLiteral("mnuPopSvrL"));
    // The menu entries run the same slots as the buttons, so they pass the same validation.
    m_mnuPopSvrLEdit = m_mnuPopSvrL->addAction(tr("Open for Editing"), this, &frmFileOpen::cmdOpenEdit_Click);
    m_mnuPopSvrLReadonly = m_mnuPopSvrL->addAction(tr("Open Read-only"), this, &frmFileOpen::cmdOpenReadonly_Click);
    m_mnuPopSvrLSep1 = m_mnuPopSvrL->addSeparator();
    m_mnuPopSvrLView = m_mnuPopSvrL->addMenu(tr("View"));
    const QStringList views{tr("Large Icons"), tr("Small Icons"), tr("List"), tr("Details")};
    for (int view = 0; view < views.size(); ++view) {
        // The view's position in this list is the number given to setView; restoreMemento accepts
        // 0 to 3 and prepareSvrListMenu checks the entry whose position equals View().
        QAction *action = m_mnuPopSvrLView->addAction(views.at(view), this, [this, view] { lvwSvr()->setView(view); });
        action->setCheckable(true);
        m_viewActions << action;
    }

    m_mnuPopRecent = new QMenu(this);
    m_mnuPopRecent->setObjectName(QStringLiteral("mnuPopRecent"));
    m_mnuPopRecentEdit = m_mnuPopRecent->addAction(tr("Open for Editing"), this, &frmFileOpen::cmdOpenEdit_Click);
    m_mnuPopRecentReadonly =
        m_mnuPopRecent->addAction(tr("Open Read-only"), this, &frmFileOpen::cmdOpenReadonly_Click);
}

// --- the run ---------------------------------------------------------------------------

Sources frmFileOpen::DoIt(bool &readOnly)
{
    // Cancelled is assumed up front, so every way out except choose (Cancel, Esc, the close box)
    // hands back nothing.
    m_cancelled = true;
    // While m_readOnly is true, every handler keeps the edit button and entries disabled.
    m_readOnly = readOnly;
    m_chosen = Sources();
    // When openExchange fails the dialog is not shown and nothing is returned.
    if (!openExchange())
        return Sources();
    // The first recent row is selected before showing, so that page opens with a choice ready.
    if (m_sftRecent->topLevelItemCount() > 0) {
        m_sftRecent->clearSelection();
        m_sftRecent->setCurrentItem(m_sftRecent->topLevelItem(0));
        m_sftRecent->topLevelItem(0)->setSelected(true);
    }
    // setCurrentIndex emits currentChanged only when the index changes; when the wanted page is
    // already current, tabMain_Click is called directly so the buttons still get refreshed.
    if (m_tabMain->currentIndex() != (m_tabKey == RecentTab ? 1 : 0))
        selectTab(m_tabKey);
    else
        tabMain_Click();
    runExchangeModal();
    // On a cancelled run m_readOnly still holds the value passed in, so the caller's flag comes
    // back unchanged.
    readOnly = m_readOnly;
    // A run that ended cancelled hands back nothing, whatever had been chosen before.
    return m_cancelled ? Sources() : m_chosen;
}

void frmFileOpen::choose(bool readOnly)
{
    // Only this path clears the cancelled flag; the mode recorded here is what DoIt hands back.
    m_cancelled = false;
    m_readOnly = readOnly;
    done(QDialog::Accepted);
}

void frmFileOpen::cmdOpenEdit_Click()
{
    // When validation refuses, the dialog stays open so the user can change the choice.
    if (ValidateChosen(false))
        choose(false);
}

void frmFileOpen::cmdOpenReadonly_Click()
{
    if (ValidateChosen(true))
        choose(true);
}

void frmFileOpen::cmdCancel_Click()
{
    m_cancelled = true;
    done(QDialog::Rejected);
}

// Esc takes the same path as Cancel.
void frmFileOpen::reject()
{
    cmdCancel_Click();
}

void frmFileOpen::closeEvent(QCloseEvent *event)
{
    // The form is kept for the next run: closing is cancelling.
    event->ignore();
    cmdCancel_Click();
}

bool frmFileOpen::ValidateChosen(bool readOnlyRequest)
{
    // m_chosen is rebuilt from the page on view on every attempt; a false return keeps the dialog
    // open.
    m_chosen = Sources();
    if (currentTabKey() == RecentTab) {
        // Each selected row is opened with its whole name and path, its type and platform; its
        // mode follows the button pressed, not the row's stored mode.
        for (int row = 0; row < m_sftRecent->topLevelItemCount(); ++row) {
            QTreeWidgetItem *item = m_sftRecent->topLevelItem(row);
            if (!item->isSelected())
                continue;
            SourcePtr chosen = m_chosen.Add(item->data(NameColumn, RowDataRole).toInt(), recentText(item, NameColumn),
                                            recentText(item, PathColumn), QString(),
                                            item->data(PathColumn, CellDataRole).toString());
            // Add may hand back null; such a row is skipped.
            if (chosen)
                chosen->ReadOnly = readOnlyRequest;
        }
        return true;
    }

    MLink *session = link();
    const QString ns = selectedNamespace();
    // Every item opened from the server page gets the same location, built from the session's host
    // address and the chosen namespace; without a session the host part is empty.
    const QString location = MakeLocation(session ? session->HostIP() : QString(), ns);
    const QString brand = session ? session->Brand() : QString();
    bool ghostChosen = false;

    // With a pattern in the box, or the box empty, the list's selection is opened; a plain name in
    // the box is opened on its own instead.
    if (!currentPattern().isEmpty() || cboSvrItems()->currentText().isEmpty()) {
        ItemListView *list = lvwSvr();
        for (int index : list->selectedIndexes()) {
            SourcePtr chosen = m_chosen.Add(list->itemTag(index).toInt(), list->itemText(index), location, QString(),
                                            brand);
            if (!chosen)
                continue;
            // A ghosted item asked for editing is opened read-only, and the user is asked about it
            // once at the end.
            if (list->itemGhosted(index) && !readOnlyRequest) {
                chosen->ReadOnly = true;
                ghostChosen = true;
            } else {
                chosen->ReadOnly = readOnlyRequest;
            }
        }
    } else {
        // The typed name and the list's type pass through SplitItemType before being opened.
        int type = selectedItemType();
        QString name = cboSvrItems()->currentText();
        SplitItemType(brand, type, name);
        // A typed name can be checked and opened only through a session.
        if (!session)
            return false;
        // Servers with protocol version 0 skip the existence check; the typed name is opened
        // unchecked.
        if (session->ProtocolVersion() >= 1) {
            const LinkSession asked(*session);
            const QStringList reply = session->Transact(0, RoutineRequest::existence(type, ns, name));
            asked.acknowledge();
            const QString code = reply.value(0);
            // The reply's first field must be the existence-reply code; anything else is reported
            // and refused.
            if (code != QLatin1String("SIE")) {
                MsgBox(tr("FileOpen SIE-check received unexpected reply type [") + code + QLatin1Char(']'),
                       MsgBoxStyle::Critical);
                return false;
            }
            // A second field of "0" means the item is absent; the name is selected in the box so
            // typing replaces it.
            if (reply.value(1) == QLatin1String("0")) {
                MsgBox(name + tr(" not found in ") + ns);
                cboSvrItems()->lineEdit()->selectAll();
                cboSvrItems()->setFocus();
                return false;
            }
        }
        if (SourcePtr chosen = m_chosen.Add(type, name, location, QString(), brand))
            chosen->ReadOnly = readOnlyRequest;
    }

    // One question covers every ghosted item chosen; answering No keeps the dialog open.
    if (ghostChosen) {
        return MsgBox(tr("At least one of the selected items is only available read-only. Do you want to "
                         "proceed, opening it in that mode?"),
                      MsgBoxStyle::YesNo + MsgBoxStyle::Question, tr("Read-only Item Selected"))
            == MsgBoxStyle::AnswerYes;
    }
    return true;
}

// --- buttons and their defaults --------------------------------------------------------

void frmFileOpen::setDefaultButton(QPushButton *button)
{
    // At most one open button is the default; nullptr leaves none, so Enter is left to the focused
    // control. Cancel is never the default.
    m_cmdOpenEdit->setDefault(button == m_cmdOpenEdit);
    m_cmdOpenReadonly->setDefault(button == m_cmdOpenReadonly);
    m_cmdCancel->setDefault(false);
}

void frmFileOpen::nodeChosen(bool namespaceNode)
{
    // The base class handles the tree's choice first; only the buttons are decided here.
    ServerBrowseDialog::nodeChosen(namespaceNode);
    if (currentTabKey() == RecentTab) {
        // The recent rows need no namespace: their page keeps its own buttons.
        sftRecent_SelectionChange();
        return;
    }
    // Read-only needs a namespace node; edit also needs the dialog not to be limited to read-only.
    m_cmdOpenReadonly->setEnabled(namespaceNode);
    if (!namespaceNode || m_readOnly) {
        m_cmdOpenEdit->setEnabled(false);
        setDefaultButton(m_cmdOpenReadonly->isEnabled() ? m_cmdOpenReadonly : nullptr);
    } else {
        m_cmdOpenEdit->setEnabled(true);
        setDefaultButton(m_cmdOpenEdit);
    }
}

void frmFileOpen::nameTextReleased(bool wasPattern, bool nowPattern)
{
    // Only a change of kind acts: a pattern appearing clears the default, a pattern going restores
    // edit, else read-only. Typing that keeps the kind leaves the buttons as they are.
    if (nowPattern && !wasPattern) {
        // Enter must only list while a pattern is in the box.
        setDefaultButton(nullptr);
    } else if (!nowPattern && wasPattern) {
        if (m_cmdOpenEdit->isEnabled())
            setDefaultButton(m_cmdOpenEdit);
        else if (m_cmdOpenReadonly->isEnabled())
            setDefaultButton(m_cmdOpenReadonly);
    }
}

void frmFileOpen::cboSvrItems_GotFocus()
{
    // A click on a ghosted item may have disabled edit; focusing the box enables it again unless
    // the dialog is read-only.
    m_cmdOpenEdit->setEnabled(!m_readOnly);
    // Enter lists while a pattern is in the box, so no button may take it then; a plain
    // name in the box is opened by Enter, as when it was typed.
    if (!currentPattern().isEmpty())
        setDefaultButton(nullptr);
    else if (m_cmdOpenEdit->isEnabled())
        setDefaultButton(m_cmdOpenEdit);
    else
        setDefaultButton(m_cmdOpenReadonly->isEnabled() ? m_cmdOpenReadonly : nullptr);
}

void frmFileOpen::lvwSvr_ItemClick(int index)
{
    ItemListView *list = lvwSvr();
    // Clearing a typed plain name makes ValidateChosen take the list's selection, since the box is
    // then empty.
    if (currentPattern().isEmpty() && !cboSvrItems()->currentText().isEmpty())
        cboSvrItems()->setEditText(QString());   // the selection governs from now on
    // An index out of range or a click that deselected leaves the buttons as they are.
    if (index < 0 || index >= list->count() || !list->itemSelected(index))
        return;
    m_cmdOpenEdit->setEnabled(!list->itemGhosted(index) && !m_readOnly);
    if (m_cmdOpenEdit->isEnabled())
        setDefaultButton(m_cmdOpenEdit);
    else if (m_cmdOpenReadonly->isEnabled())
        setDefaultButton(m_cmdOpenReadonly);
}

void frmFileOpen::lvwSvr_DblClick(int index)
{
    // A double click on empty space does nothing; on an item it presses edit if enabled, else
    // read-only, else nothing.
    if (index < 0)
        return;
    if (m_cmdOpenEdit->isEnabled())
        cmdOpenEdit_Click();
    else if (m_cmdOpenReadonly->isEnabled())
        cmdOpenReadonly_Click();
}

void frmFileOpen::prepareSvrListMenu(const QPoint &pos)
{
    ItemListView *list = lvwSvr();
    const int index = list->indexAt(pos);
    const bool onItem = index >= 0;
    if (onItem) {
        // A right click on an unselected item makes it the only selection; on a selected one the
        // whole selection stays, and the menu opens all of it.
        if (!list->itemSelected(index)) {
            list->clearSelection();
            list->setItemSelected(index, true);
        }
        list->setCurrentIndex(index);
        m_mnuPopSvrLEdit->setEnabled(!list->itemGhosted(index) && !m_readOnly);
    }
    // On empty space only the View submenu shows.
    m_mnuPopSvrLEdit->setVisible(onItem);
    m_mnuPopSvrLReadonly->setVisible(onItem);
    m_mnuPopSvrLSep1->setVisible(onItem);
    for (int view = 0; view < m_viewActions.size(); ++view)
        m_viewActions.at(view)->setChecked(list->View() == view);
}

void frmFileOpen::prepareRecentMenu(const QPoint &pos)
{
    QTreeWidgetItem *row = m_sftRecent->itemAt(pos);
    // The row under the pointer is selected only when nothing is selected yet. The edit entry
    // follows that row's mode, or the current row's when the pointer is over empty space; with no
    // row at all only the dialog's restriction counts.
    if (m_sftRecent->selectedItems().isEmpty() && row) {
        m_sftRecent->setCurrentItem(row);
        row->setSelected(true);
    }
    if (!row)
        row = m_sftRecent->currentItem();
    const bool rowReadOnly = row && row->data(ModeColumn, CellDataRole).toInt() != 0;
    m_mnuPopRecentEdit->setEnabled(!rowReadOnly && !m_readOnly);
}

void frmFileOpen::sftRecent_SelectionChange()
{
    // Selection changes while the server page is shown must not touch that page's buttons.
    if (currentTabKey() != RecentTab)
        return;
    const bool anySelected = !m_sftRecent->selectedItems().isEmpty();
    m_cmdOpenEdit->setEnabled(anySelected && !m_readOnly);
    m_cmdOpenReadonly->setEnabled(anySelected);
    QTreeWidgetItem *current = m_sftRecent->currentItem();
    // With rows selected but the current row not among them, the default stays as it was; with
    // nothing selected it is cleared.
    if (!current || !current->isSelected()) {
        if (!anySelected)
            setDefaultButton(nullptr);
        return;
    }
    const bool rowReadOnly = current->data(ModeColumn, CellDataRole).toInt() != 0;
    // The default follows the current row: a read-only row, or a read-only dialog, makes read-only
    // the default.
    setDefaultButton(rowReadOnly || m_readOnly ? m_cmdOpenReadonly : m_cmdOpenEdit);
}

void frmFileOpen::sftRecent_DblClick()
{
    QTreeWidgetItem *current = m_sftRecent->currentItem();
    // A read-only current row is opened read-only even while edit is enabled for other selected
    // rows.
    const bool rowReadOnly = current && current->data(ModeColumn, CellDataRole).toInt() != 0;
    if (m_cmdOpenEdit->isEnabled() && !rowReadOnly)
        cmdOpenEdit_Click();
    else if (m_cmdOpenReadonly->isEnabled())
        cmdOpenReadonly_Click();
}

// --- tabs and focus --------------------------------------------------------------------

QString frmFileOpen::currentTabKey() const
{
    // With no current tab the index is -1 and the key is empty, which every caller treats as the
    // server page.
    return m_tabMain->tabBar()->tabData(m_tabMain->currentIndex()).toString();
}

void frmFileOpen::selectTab(const QString &key)
{
    m_tabMain->setCurrentIndex(key == RecentTab ? 1 : 0);
}

void frmFileOpen::tabMain_Click()
{
    // The page is remembered so the next DoIt reopens it.
    m_tabKey = currentTabKey();
    if (m_tabKey == RecentTab) {
        if (m_sftRecent->topLevelItemCount() > 0 && m_sftRecent->selectedItems().isEmpty()) {
            // Blocked so the selection does not run the handler here; it is called once just
            // after.
            QSignalBlocker quiet(m_sftRecent);
            m_sftRecent->setCurrentItem(m_sftRecent->topLevelItem(0));
            m_sftRecent->topLevelItem(0)->setSelected(true);
        }
        sftRecent_SelectionChange();
        m_sftRecent->setFocus();
    } else {
        // Back on the server page its buttons follow the tree's choice again; only the
        // enabling runs, nothing is sent.
        nodeChosen(isNamespaceNode(selectedNode()));
        sftSvr()->setFocus();
    }
}

void frmFileOpen::focusActivePage()
{
    // This runs one event-loop turn after the show; a dialog hidden again by then is left alone.
    if (!isVisible())
        return;
    if (currentTabKey() == RecentTab)
        m_sftRecent->setFocus();
    else if (cboSvrItems()->isEnabled()) {
        cboSvrItems()->setFocus();
        // What is typed replaces the pattern shown, as in any file dialog's name box.
        cboSvrItems()->lineEdit()->selectAll();
    } else
        sftSvr()->setFocus();
}

void frmFileOpen::showEvent(QShowEvent *event)
{
    ServerBrowseDialog::showEvent(event);
    // A bar that was never placed or restored starts at a third of the width.
    if (SplitterSvr()->barPosition() <= 0)
        SplitterSvr()->setBarPosition(SplitterSvr()->width() / 3);
    // The focus is set once the dialog has been shown and the event loop has run.
    QTimer::singleShot(0, this, &frmFileOpen::focusActivePage);
}

bool frmFileOpen::eventFilter(QObject *watched, QEvent *event)
{
    // Filters run already while the constructor builds the controls.
    if (!m_sftRecent || !m_cmdOpenEdit)
        return ServerBrowseDialog::eventFilter(watched, event);
    // Neither branch consumes the event; the base class still sees it.
    if (watched == cboSvrItems() && event->type() == QEvent::FocusIn) {
        cboSvrItems_GotFocus();
    } else if (watched == m_sftRecent->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            prepareRecentMenu(mouse->position().toPoint());
            m_mnuPopRecent->popup(m_sftRecent->viewport()->mapToGlobal(mouse->position().toPoint()));
        }
    }
    return ServerBrowseDialog::eventFilter(watched, event);
}

// --- the recent list -------------------------------------------------------------------

QString frmFileOpen::recentPicture(int type, const QString &platform)
{
    // Only the platform tested here gets an icon per type: the key is that text followed by the
    // type number, so type 5 ends in 5. Every other platform shares the default key.
    return platform == QLatin1String("CACHE") ? QStringLiteral("CACHE") + QString::number(type)
                                              : QStringLiteral("Default");
}

void frmFileOpen::addRecentRow(const Source &item, int at)
{
    // Row layout: the name column holds the type, icon key, whole name and display name; the path
    // column the whole path and the platform; the mode column the text and the 0 or 1 flag.
    auto *row = new QTreeWidgetItem;
    const QString picture = recentPicture(item.TypeOfSource, item.MType);
    row->setData(NameColumn, RowDataRole, item.TypeOfSource);
    row->setData(NameColumn, RowPictureRole, picture);
    row->setIcon(NameColumn, ItemIcons::icon(picture + QStringLiteral(".0")));
    setRecentText(row, NameColumn, item.Name);
    row->setData(NameColumn, CellDataRole, item.DisplayName());
    setRecentText(row, PathColumn, item.Path);
    row->setData(PathColumn, CellDataRole, item.MType);
    row->setText(ModeColumn, item.ReadOnly ? tr("Read") : tr("Edit"));
    row->setData(ModeColumn, CellDataRole, item.ReadOnly ? 1 : 0);
    m_sftRecent->insertTopLevelItem(at, row);
    // Every column stays in view: a location must be seen to tell two servers apart.
    m_recentFit->refit();
}

QTreeWidgetItem *frmFileOpen::recentRowItem(int row) const
{
    return m_sftRecent->topLevelItem(row);
}

int frmFileOpen::recentCount() const
{
    return m_sftRecent->topLevelItemCount();
}

void frmFileOpen::AddToRecent(const Sources &items)
{
    {
        // Signals stay blocked while rows are taken and inserted; the selection refresh runs once,
        // after the block ends.
        QSignalBlocker quiet(m_sftRecent);
        for (const SourcePtr &item : items) {
            if (!item)
                continue;
            // A row with the same whole name, path and type is removed first, so a reopened item
            // appears once and moves to the top.
            for (int row = 0; row < recentCount(); ++row) {
                QTreeWidgetItem *existing = recentRowItem(row);
                if (recentText(existing, NameColumn) == item->Name && recentText(existing, PathColumn) == item->Path
                    && existing->data(NameColumn, RowDataRole).toInt() == item->TypeOfSource) {
                    delete m_sftRecent->takeTopLevelItem(row);
                    break;
                }
            }
            // Each item goes to the top, so the last item of items ends up first. Nothing is
            // trimmed here; only saving bounds the count.
            addRecentRow(*item, 0);
        }
    }
    sftRecent_SelectionChange();
    // The host is told after the list has changed, if a host is set.
    if (IDialogHost *host = dialogHost())
        host->UpdateRecent();
}

void frmFileOpen::GetRecent(int index, Sources &sources) const
{
    // An index of 0 or less copies every row; a positive index is 1-based, so 2 copies the second
    // row, and one past the end gives none.
    sources = Sources();
    for (int row = 0; row < recentCount(); ++row) {
        if (index > 0 && row + 1 != index)
            continue;
        const QTreeWidgetItem *item = recentRowItem(row);
        // The platform goes along: an item reopened from here comes back through
        // AddToRecent and must keep its picture.
        SourcePtr copy = sources.Add(item->data(NameColumn, RowDataRole).toInt(), recentText(item, NameColumn),
                                     recentText(item, PathColumn), QString(),
                                     item->data(PathColumn, CellDataRole).toString());
        // Rows that Add refuses are left out.
        if (!copy)
            continue;
        const QString displayName = item->data(NameColumn, CellDataRole).toString();
        // The display name is set only where it differs from the name.
        if (displayName != copy->Name)
            copy->setDisplayName(displayName);
        copy->ReadOnly = item->data(ModeColumn, CellDataRole).toInt() != 0;
    }
}

void frmFileOpen::setRecent(std::vector<SourcePtr> items)
{
    // The list is replaced in the given order, each item appended; null entries are skipped.
    // Neither the host nor the buttons are told.
    QSignalBlocker quiet(m_sftRecent);
    m_sftRecent->clear();
    for (const SourcePtr &item : items) {
        if (item)
            addRecentRow(*item, recentCount());
    }
}

// --- settings --------------------------------------------------------------------------

MementoPtr frmFileOpen::saveMemento()
{
    auto memento = std::make_shared<Memento>();
    // Patterns are stored as a count under "#" and the texts under "1" to the count.
    const QStringList patterns = patternHistory();
    if (!patterns.isEmpty()) {
        auto bag = std::make_shared<Memento>();
        bag->write(QStringLiteral("#"), int(patterns.size()));
        for (int k = 1; k <= patterns.size(); ++k)
            bag->write(QString::number(k), patterns.at(k - 1));
        memento->writeMemento(QStringLiteral("ServerItemPatterns"), bag);
    }
    memento->write(QStringLiteral("ServerItemView"), lvwSvr()->View());
    QList<const QTreeWidgetItem *> kept;
    // The first SavedRecentRows rows whose four texts all fit SavedRecentChars are kept; a longer
    // row is skipped, not cut, and a later row takes its place.
    for (int at = 0; at < recentCount() && kept.size() < SavedRecentRows; ++at) {
        const QTreeWidgetItem *row = recentRowItem(at);
        const qsizetype longest = std::max({recentText(row, NameColumn).size(),
                                            row->data(NameColumn, CellDataRole).toString().size(),
                                            recentText(row, PathColumn).size(),
                                            row->data(PathColumn, CellDataRole).toString().size()});
        if (longest <= SavedRecentChars)
            kept << row;
    }
    if (!kept.isEmpty()) {
        auto bag = std::make_shared<Memento>();
        bag->write(QStringLiteral("#"), int(kept.size()));
        // Each kept row k is written as N, D, P, M, T and R followed by k: name, display name,
        // path, platform, type and the read-only flag.
        for (int k = 1; k <= kept.size(); ++k) {
            const QTreeWidgetItem *row = kept.at(k - 1);
            const QString n = QString::number(k);
            bag->write(QStringLiteral("N") + n, recentText(row, NameColumn));
            bag->write(QStringLiteral("D") + n, row->data(NameColumn, CellDataRole).toString());
            bag->write(QStringLiteral("P") + n, recentText(row, PathColumn));
            bag->write(QStringLiteral("M") + n, row->data(PathColumn, CellDataRole).toString());
            bag->write(QStringLiteral("T") + n, row->data(NameColumn, RowDataRole).toInt());
            bag->write(QStringLiteral("R") + n, row->data(ModeColumn, CellDataRole).toInt());
        }
        memento->writeMemento(QStringLiteral("Recent"), bag);
    }
    return memento;
}

void frmFileOpen::restoreMemento(const Memento &memento)
{
    if (MementoPtr bag = memento.readMemento(QStringLiteral("ServerItemPatterns"))) {
        qint32 n = 0;
        // Without a count the stored pattern history is left as it is; patterns missing inside the
        // count are skipped.
        if (bag->readInt(QStringLiteral("#"), n)) {
            QStringList patterns;
            for (int k = 1; k <= n; ++k) {
                QString pattern;
                if (bag->readString(QString::number(k), pattern))
                    patterns << pattern;
            }
            setPatternHistory(patterns);
        }
    }
    qint32 view = 0;
    // A view outside 0 to 3 is ignored and the list keeps its view.
    if (memento.readInt(QStringLiteral("ServerItemView"), view) && view >= 0 && view <= 3)
        lvwSvr()->setView(view);
    if (MementoPtr bag = memento.readMemento(QStringLiteral("Recent"))) {
        qint32 rows = 0;
        if (bag->readInt(QStringLiteral("#"), rows) && rows > 0) {
            // Read from the last row to the first: AddToRecent puts each at the top.
            Sources restored;
            // More rows than SavedRecentRows are never read back, whatever the count says.
            for (int k = qMin(rows, SavedRecentRows); k >= 1; --k) {
                const QString n = QString::number(k);
                QString name, displayName, path, platform;
                qint32 type = 0;
                qint32 readOnly = 0;
                // A row without a name is skipped; its other keys are optional and default to
                // empty or 0.
                if (!bag->readString(QStringLiteral("N") + n, name) || name.isEmpty())
                    continue;
                bag->readString(QStringLiteral("D") + n, displayName);
                bag->readString(QStringLiteral("P") + n, path);
                bag->readString(QStringLiteral("M") + n, platform);
                // Settings written before rows were bounded may hold one of megabytes.
                if (std::max({name.size(), displayName.size(), path.size(), platform.size()}) > SavedRecentChars)
                    continue;
                bag->readInt(QStringLiteral("T") + n, type);
                bag->readInt(QStringLiteral("R") + n, readOnly);
                // Rows are not marked as opened; only the stored flag decides the mode.
                SourcePtr item = restored.Add(type, name, path, QString(), platform);
                if (!item)
                    continue;
                if (!displayName.isEmpty() && displayName != name)
                    item->setDisplayName(displayName);
                item->ReadOnly = readOnly != 0;
            }
            // Going through AddToRecent drops stored rows that match rows already present and
            // tells the host.
            if (restored.Count() > 0)
                AddToRecent(restored);
        }
    }
}
