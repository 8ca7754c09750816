// What the code windows ask of the main window: their place in the document area, the
// menu items they tick and fill, the preserved documents and the way back.
#include "frmmdi.h"

#include "command.h"
#include "commandmanager.h"
#include "commandui.h"
#include "mainmenus.h"
#include "mdihost.h"
#include "navigationhistory.h"
#include "programsettings.h"
#include "routinenavigator.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>


QMdiSubWindow *frmMDI::addDocumentWindow(QWidget *content)
{
    // A document window that takes commands is offered them first while it is active.
    if (auto *router = dynamic_cast<ICommandRouter *>(content))
        m_cmdMgr->registerChildForm(content, router);
    return m_mdi->addWindow(content);
}

// Cycling between document windows is left to the menus object, which the load creates; unlike
// menuItem, neither this nor PreviousChild checks for it being null.
void frmMDI::NextChild()
{
    m_menus->nextChild();
}

void frmMDI::PreviousChild()
{
    m_menus->previousChild();
}

// Null before the menus exist or for an unknown name; the item setters below then do nothing, and
// the enabled and visible getters report true.
QAction *frmMDI::menuItem(const QString &name) const
{
    return m_menus ? m_menus->item(name) : nullptr;
}

// The View menu's ticks are the settings the main window saves; the items show them.
bool *frmMDI::viewTick(const QString &name)
{
    // For example, "mnuViewWrap" yields &m_codeWrap, so setMenuItemChecked stores the setting even
    // when no such item exists; any other name yields null.
    if (name == QLatin1String("mnuViewWrap"))
        return &m_codeWrap;
    if (name == QLatin1String("mnuViewRich"))
        return &m_viewRich;
    if (name == QLatin1String("mnuViewBlocks"))
        return &m_viewBlocks;
    return nullptr;
}

bool frmMDI::menuItemChecked(const QString &name) const
{
    // A View setting wins over its item; the const_cast only reaches the lookup, nothing is
    // written. A missing item that is not a View tick reads as unchecked.
    if (const bool *tick = const_cast<frmMDI *>(this)->viewTick(name))
        return *tick;
    const QAction *item = menuItem(name);
    return item && item->isChecked();
}

void frmMDI::setMenuItemChecked(const QString &name, bool checked)
{
    // Both the setting and the item are updated, so a View tick is kept even while the menus are
    // missing.
    if (bool *tick = viewTick(name))
        *tick = checked;
    if (QAction *item = menuItem(name)) {
        // Checking makes the item checkable first, since setChecked has no effect on a QAction
        // that is not checkable; unchecking leaves checkability as it is.
        if (checked)
            item->setCheckable(true);
        item->setChecked(checked);
    }
}

bool frmMDI::menuItemEnabled(const QString &name) const
{
    const QAction *item = menuItem(name);
    // A missing item counts as enabled, whereas menuItemChecked reports a missing item as
    // unchecked.
    return !item || item->isEnabled();
}

void frmMDI::setMenuItemEnabled(const QString &name, bool enabled)
{
    if (QAction *item = menuItem(name))
        item->setEnabled(enabled);
}

bool frmMDI::menuItemVisible(const QString &name) const
{
    const QAction *item = menuItem(name);
    return !item || item->isVisible();
}

void frmMDI::setMenuItemVisible(const QString &name, bool visible)
{
    if (QAction *item = menuItem(name))
        item->setVisible(visible);
}

void frmMDI::setMenuItemCaption(const QString &name, const QString &caption)
{
    if (QAction *item = menuItem(name))
        item->setText(caption);
}

void frmMDI::setMenuItemTag(const QString &name, const QString &tag)
{
    MainMenus::setTag(menuItem(name), tag);
}

void frmMDI::popUpMenu(const QString &menu, QWidget *owner, const QPoint &point, const QString &defaultItem)
{
    m_menus->popUp(menu, owner, point, defaultItem);
}

// While a helper object is set by name on the window, the go-to box takes the code
// windows' keys (the window's own code never sets it).
bool frmMDI::goToBoxActive() const
{
    // The helper is held in a QPointer, which becomes null once that object is destroyed, so the
    // box stops taking keys when it goes.
    return m_otxCBHelper != nullptr;
}

namespace {

// Returns the line edit of the first "EdGoto" UI object whose combo box has one, which a QComboBox
// gives only when editable; null when there is no manager, command or such combo.
QLineEdit *goToEdit(CommandManager *manager)
{
    Command *cmd = manager ? manager->command(QStringLiteral("EdGoto")) : nullptr;
    if (!cmd)
        return nullptr;
    for (CommandUI *ui : cmd->uiObjects()) {
        if (ui && ui->combo() && ui->combo()->lineEdit())
            return ui->combo()->lineEdit();
    }
    return nullptr;
}

} // namespace

void frmMDI::goToBoxKeyDown(int keyCode)
{
    if (QLineEdit *edit = goToEdit(m_cmdMgr)) {
        // Virtual-key codes of letters and digits are Qt's key codes; the rest are the
        // keys a text box acts on.
        int key = keyCode;
        // A code not listed is sent unchanged.
        switch (keyCode) {
        case 8: key = Qt::Key_Backspace; break;
        case 13: key = Qt::Key_Return; break;
        case 27: key = Qt::Key_Escape; break;
        case 35: key = Qt::Key_End; break;
        case 36: key = Qt::Key_Home; break;
        case 37: key = Qt::Key_Left; break;
        case 39: key = Qt::Key_Right; break;
        case 46: key = Qt::Key_Delete; break;
        default: break;
        }
        // The synthetic press carries no modifiers and no text, so the line edit treats it as a
        // navigation or editing key; characters arrive through goToBoxKeyPress.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
    }
}

void frmMDI::goToBoxKeyPress(int keyAscii)
{
    // Codes below 32 are dropped here; backspace, Enter and Escape reach the box through
    // goToBoxKeyDown.
    if (keyAscii < 32)
        return;
    if (QLineEdit *edit = goToEdit(m_cmdMgr))
        edit->insert(QString(QChar(keyAscii)));
}

void frmMDI::clearGoToLists()
{
    // Every "EdGoto" combo box is emptied, not only the first one that goToEdit picks.
    Command *cmd = m_cmdMgr ? m_cmdMgr->command(QStringLiteral("EdGoto")) : nullptr;
    if (!cmd)
        return;
    for (CommandUI *ui : cmd->uiObjects()) {
        if (ui && ui->combo())
            ui->combo()->clear();
    }
}

bool frmMDI::isPreservedDocument(const IRoutineDoc *doc) const
{
    // Matches by object identity, not by key: only the very document held in the collection
    // counts.
    for (const RoutineDocPtr &kept : m_preserved) {
        if (kept.get() == doc)
            return true;
    }
    return false;
}

void frmMDI::releasePreservedDocument(const IRoutineDoc *doc)
{
    // The returned pointer is dropped, releasing the collection's reference; the document lives on
    // only while another owner holds it.
    takePreservedDocument(doc);
}

std::shared_ptr<IRoutineDoc> frmMDI::takePreservedDocument(const IRoutineDoc *doc)
{
    // The collection is indexed from 1 to count; the first entry holding doc is removed and
    // returned, and an empty pointer when none does.
    for (int i = 1; i <= m_preserved.count(); ++i) {
        if (m_preserved.item(i).get() == doc) {
            RoutineDocPtr taken = m_preserved.item(i);
            m_preserved.remove(i);
            return taken;
        }
    }
    return {};
}

void frmMDI::ShowAtTag(const QString &target, bool recordIt, bool editable)
{
    m_navigator->ShowAtTag(target, recordIt, editable);
}

bool frmMDI::ShowRoutine(const QString &rtn, const QString &env, int level, const QString &target,
                         bool activate, int type)
{
    // The navigator's output document is discarded; callers learn only whether the routine was
    // shown.
    RoutineDocPtr doc;
    return m_navigator->ShowRoutine(rtn, env, level, target, activate, type, doc);
}

QString frmMDI::newestHistoryEntry() const
{
    return m_navigator->history().newest().text;
}

void frmMDI::ClearAllTips()
{
    m_navigator->ClearAllTips();
}

QFont frmMDI::dialogFont() const
{
    // Both fonts are read from the program settings, not from this window's members.
    return programSettings().dialogFont;
}

QFont frmMDI::codeFont() const
{
    return programSettings().codeFont;
}
