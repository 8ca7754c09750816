// The main window's settings, timers, keys and command routing.
#include "frmmdi.h"

#include "commandmanager.h"
#include "frmattach.h"
#include "frmconnect.h"
#include "frmfileopen.h"
#include "frmstack.h"
#include "panedock.h"
#include "paneform.h"
#include "serverlocation.h"
#include "shownbound.h"
#include "frmimmediate.h"
#include "frmvars.h"
#include "frmbreakpoints.h"
#include "command.h"
#include "commandcategory.h"
#include "iforeground.h"
#include "mainmenus.h"
#include "mdihost.h"
#include "memento.h"
#include "mlink.h"
#include "mlinkdoclink.h"
#include "modfileopen.h"
#include "module1.h"
#include "programsettings.h"
#include "routine.h"
#include "routinenavigator.h"
#include "userprompt.h"
#include "vantrelerror.h"
#include "sources.h"
#include "vbtimer.h"
#include "vbkeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>

namespace {

// Key of the nested memento that holds the window geometry and dock state, read in restoreMemento
// and written in saveMemento.
const QString LayoutKey = QStringLiteral("@Layout");

// CodeFont.Charset of the OEM character set: the dialog font then takes the code
// font's name rather than its character set.
constexpr int OemCharset = 255;

// One row of the key-down table: a virtual key code plus a shift state, mapped to a command id.
// PreviewKeyDown, commandForKey and commandKeys all read the same rows.
struct KeyCommand
{
    int keyCode;
    // commandKeys reads bit 1 as Shift and bit 2 as Ctrl, so 3 yields both modifiers.
    int shift;           // 0 none, 1 Shift, 2 Ctrl, 3 Ctrl+Shift
    const char *id;
    // Passed to runKeyCommand, which sets the command's state value to 1 before executing it.
    bool run;            // pressed (state value 1) before it is executed
};

// Each pair of keyCode and shift appears only once, and the lookups stop at the first match.
// Traced through commandKeys, 113 gives Key_F1 + 113 - 112, which is F2.
const KeyCommand KeyDownTable[] = {
    {113, 0, "BmkNext", false},     {113, 1, "BmkPrevious", false},
    {113, 2, "BmkToggle", false},   {113, 3, "BmkClearAll", false},
    {114, 0, "EdFindNext", false},
    {116, 0, "DbgGo", true},        {116, 1, "DbgGoFast", true},
    {118, 0, "DbgLinewise", false}, {118, 1, "DbgBonE", false},
    {119, 0, "DbgStepIn", true},    {119, 1, "DbgStepOver", true},
    {119, 2, "DbgRunTo", true},     {119, 3, "DbgStepOut", true},
    {120, 0, "DbgToggle", false},
};

// One row of the key-press table: a control character as PreviewKeyPress receives it, mapped to a
// command id that runs without being pressed first.
struct CharCommand
{
    int keyAscii;
    const char *id;
};

// commandKeys turns each code into Ctrl plus a letter: 3 gives Key_A + 2, which is Ctrl+C.
const CharCommand KeyPressTable[] = {
    {3, "EdCopy"},  {6, "EdFind"},  {7, "EdGoto"},   {8, "EdReplace"},
    {14, "FlNew"},  {15, "FlOpen"}, {16, "FlPrint"}, {19, "FlSave"},
    {22, "EdPaste"}, {24, "EdCut"}, {26, "EdUndo"},
};

} // namespace

// --- settings ------------------------------------------------------------------------------------

void frmMDI::restoreMemento(const Memento &m)
{
    // Settings are written straight into the shared programSettings, and the flag records that a
    // memento was applied.
    ProgramSettings &s = programSettings();
    m_settingsRestored = true;
    // The default true is set first, so it stands when the memento holds no ChildMaxed; Routine
    // gets the final value either way.
    s.ChildMaxed = true;
    m.readBool(QStringLiteral("ChildMaxed"), s.ChildMaxed);
    Routine::setChildMaxed(s.ChildMaxed);
    m.readBool(QStringLiteral("BreakOnError"), s.BreakOnError);
    m.readBool(QStringLiteral("StepLinewise"), s.StepLinewise);
    m.readBool(QStringLiteral("CommandCounter"), s.CommandCounter);
    m.readBool(QStringLiteral("ShowGuideAtStartup"), s.ShowGuideAtStartup);

    qint32 interval = 0;
    // The switch interval changes only when the memento has a value; applyStateChange treats an
    // interval of 0 as switching turned off.
    if (m.readInt(QStringLiteral("AutoSwitchInterval"), interval))
        m_tmrWindowSwitch->setInterval(interval);

    m.readBool(QStringLiteral("CodeWrap"), m_codeWrap);
    m.readBool(QStringLiteral("ViewRich"), m_viewRich);
    m.readBool(QStringLiteral("ViewBlocks"), m_viewBlocks);
    // Each view menu item is ticked from the flag that viewTick returns for its name, so the menu
    // matches the three flags just read.
    for (const char *name : {"mnuViewWrap", "mnuViewRich", "mnuViewBlocks"}) {
        if (QAction *item = menuItem(QLatin1String(name)))
            item->setChecked(*viewTick(QLatin1String(name)));
    }

    // Defaults to true before the read, like ChildMaxed above.
    s.SwitchToReportOnSaveError = true;
    m.readBool(QStringLiteral("SwitchToReportOnSaveError"), s.SwitchToReportOnSaveError);

    // Reuses interval; a failed read or a negative value leaves the timer unchanged. Values from 1
    // to 4999 are raised to 5000, so 3000 becomes 5000, while 0 and 6000 stay as stored.
    if (m.readInt(QStringLiteral("KeepAliveInterval"), interval) && interval >= 0)
        m_tmrKeepAlive->setInterval(interval >= 1 && interval <= 4999 ? 5000 : interval);

    bool tabsVisible = true;
    // Only a stored false hides the tabs; a stored true or a missing key leaves the area as it is.
    if (m.readBool(QStringLiteral("DocumentTabs.Visible"), tabsVisible) && !tabsVisible)
        m_mdi->setTabsVisible(false);
    qint32 edge = 0;
    if (m.readInt(QStringLiteral("DocumentTabs.Edge"), edge))
        m_mdi->setTabsEdge(edge);

    QByteArray nameBytes;
    // The name is stored as raw UTF-16 code units (see saveMemento), so the length in characters
    // is half the byte count; an odd trailing byte is dropped.
    if (m.readBytes(QStringLiteral("CodeFont.Name"), nameBytes) && !nameBytes.isEmpty()) {
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t *>(nameBytes.constData()),
                                                nameBytes.size() / 2);
        if (!name.isEmpty()) {
            s.codeFont.setFamily(name);
            double size = 0;
            // Size and charset are read only when a non-empty font name was found, and a size of 0
            // or less is ignored.
            if (m.readDouble(QStringLiteral("CodeFont.Size"), size) && size > 0)
                s.codeFont.setPointSizeF(size);
            qint32 charset = 0;
            if (m.readInt(QStringLiteral("CodeFont.Charset"), charset))
                m_codeFontCharset = charset;
            // The comparison uses m_codeFontCharset even when no charset was read, so the value
            // already held decides. With 255 only the dialog font's family changes; any other
            // charset is copied to the dialog font's charset.
            if (m_codeFontCharset == OemCharset)
                s.dialogFont.setFamily(s.codeFont.family());
            else
                m_dialogFontCharset = m_codeFontCharset;
        }
    }

    // Layout is restored last, after the settings that affect the document area.
    if (MementoPtr layout = m.readMemento(LayoutKey)) {
        QByteArray bytes;
        if (layout->readBytes(QStringLiteral("Geometry"), bytes))
            restoreGeometry(bytes);
        if (layout->readBytes(QStringLiteral("State"), bytes))
            restoreState(bytes);
    }
}

// Builds a fresh memento with the same keys that restoreMemento reads, with geometry and dock
// state nested under LayoutKey.
MementoPtr frmMDI::saveMemento()
{
    const ProgramSettings &s = programSettings();
    auto m = std::make_shared<Memento>();
    // The documents keep the state the last code window was hidden in.
    programSettings().ChildMaxed = Routine::ChildMaxed();
    // s refers to the same programSettings that was just updated, so the refreshed ChildMaxed is
    // the value written here.
    m->write(QStringLiteral("ChildMaxed"), s.ChildMaxed);
    m->write(QStringLiteral("BreakOnError"), s.BreakOnError);
    m->write(QStringLiteral("StepLinewise"), s.StepLinewise);
    m->write(QStringLiteral("CommandCounter"), s.CommandCounter);
    m->write(QStringLiteral("ShowGuideAtStartup"), s.ShowGuideAtStartup);
    // Intervals are written as they stand, so a keep-alive interval raised to 5000 on restore is
    // saved as 5000.
    m->write(QStringLiteral("AutoSwitchInterval"), qint32(m_tmrWindowSwitch->interval()));
    m->write(QStringLiteral("KeepAliveInterval"), qint32(m_tmrKeepAlive->interval()));
    m->write(QStringLiteral("CodeWrap"), m_codeWrap);
    m->write(QStringLiteral("ViewRich"), m_viewRich);
    m->write(QStringLiteral("ViewBlocks"), m_viewBlocks);
    m->write(QStringLiteral("DocumentTabs.Visible"), m_mdi->tabsVisible());
    m->write(QStringLiteral("DocumentTabs.Edge"), qint32(m_mdi->tabsEdge()));
    m->write(QStringLiteral("SwitchToReportOnSaveError"), s.SwitchToReportOnSaveError);
    const QString family = s.codeFont.family();
    // Written as UTF-16 bytes, two per character, matching the size / 2 decoding on restore.
    m->write(QStringLiteral("CodeFont.Name"),
             QByteArray(reinterpret_cast<const char *>(family.utf16()), family.size() * 2));
    m->write(QStringLiteral("CodeFont.Size"), s.codeFont.pointSizeF());
    // The charset is narrowed to 16 bits before being widened back, so only its low 16 bits,
    // sign-extended, are kept.
    m->write(QStringLiteral("CodeFont.Charset"), qint32(qint16(m_codeFontCharset)));

    auto layout = std::make_shared<Memento>();
    layout->write(QStringLiteral("Geometry"), saveGeometry());
    layout->write(QStringLiteral("State"), saveState());
    m->writeMemento(LayoutKey, layout);
    return m;
}

// --- timers ----------------------------------------------------------------------------------------

void frmMDI::tmrJiggle_Timer()
{
    // One-shot: the timer turns itself off first, and startRelayoutTimer turns it on again. While
    // the window is minimised the relayout is dropped rather than postponed.
    m_tmrJiggle->setEnabled(false);
    if (isMinimized())
        return;
    m_mdi->relayout();
}

void frmMDI::tmrKeepAlive_Timer()
{
    // The PING is skipped while a negative state or a link transaction makes the session busy; the
    // token is taken from the link as it is now.
    if (!MBusy())
        sessionTokenNow().Send({QStringLiteral("PING")});
}

void frmMDI::tmrWindowSwitch_Timer()
{
    // One-shot as well; applyStateChange restarts it while the session is busy. The window
    // remembered by BringToFore is brought back only if this application still holds the
    // foreground and such a window was recorded.
    m_tmrWindowSwitch->setEnabled(false);
    quint64 window = 0;
    if (Module1::ForegroundIsOurs(window) && m_switchBackWindow != 0)
        foreground().activateForeign(m_switchBackWindow);
}

// --- keys --------------------------------------------------------------------------------------------

// Each physical key press reaches here once (the child windows forward it once), so a
// key acts on its first call.
void frmMDI::PreviewKeyDown(int &KeyCode, int &Shift)
{
    // Shift states outside 0 to 3 match no row, so the key passes through untouched.
    if (Shift < 0 || Shift > 3)
        return;
    for (const KeyCommand &k : KeyDownTable) {
        if (k.keyCode == KeyCode && k.shift == Shift) {
            // The caller's key code is cleared before the command runs, so the key counts as taken
            // even when the command proves disabled or unknown.
            KeyCode = 0;
            runKeyCommand(QString::fromLatin1(k.id), k.run);
            return;
        }
    }
}

void frmMDI::PreviewKeyPress(int &KeyAscii)
{
    for (const CharCommand &k : KeyPressTable) {
        if (k.keyAscii == KeyAscii) {
            // Cleared in the same way as KeyCode in PreviewKeyDown, before the command runs.
            KeyAscii = 0;
            runKeyCommand(QString::fromLatin1(k.id), false);
            return;
        }
    }
}

// True exactly when commandForKey finds a command for the event.
bool frmMDI::isCommandKey(const QKeyEvent *event)
{
    return !commandForKey(event).isEmpty();
}

// Translates a Qt key event into the codes that the two tables hold, so it agrees with the Preview
// handlers. The key-down table is searched first, and a key that yields no control character
// (ascii 0) never matches the second table.
QString frmMDI::commandForKey(const QKeyEvent *event)
{
    const int keyCode = VbKeys::virtualKey(event);
    const int shift = VbKeys::shiftState(event->modifiers());
    for (const KeyCommand &k : KeyDownTable) {
        if (k.keyCode == keyCode && k.shift == shift)
            return QString::fromLatin1(k.id);
    }
    const int ascii = VbKeys::controlKeyAscii(event);
    for (const CharCommand &k : KeyPressTable) {
        if (ascii != 0 && k.keyAscii == ascii)
            return QString::fromLatin1(k.id);
    }
    return QString();
}

QList<QPair<QKeySequence, QString>> frmMDI::commandKeys()
{
    // The tables hold the codes the key handlers compare: function keys as virtual key
    // codes (F1 is 112), control characters as Ctrl and the letter they come from.
    constexpr int VkF1 = 112;
    QList<QPair<QKeySequence, QString>> keys;
    for (const KeyCommand &k : KeyDownTable) {
        Qt::KeyboardModifiers modifiers;
        if (k.shift & 1)
            modifiers |= Qt::ShiftModifier;
        if (k.shift & 2)
            modifiers |= Qt::ControlModifier;
        // The offset from VkF1 picks the Qt function key: 119 with shift 3 gives Ctrl+Shift+F8.
        keys.append({QKeySequence(QKeyCombination(modifiers, Qt::Key(Qt::Key_F1 + k.keyCode - VkF1))),
                     QString::fromLatin1(k.id)});
    }
    for (const CharCommand &k : KeyPressTable)
        keys.append({QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_A + k.keyAscii - 1))),
                     QString::fromLatin1(k.id)});
    return keys;
}

// Shared by both key handlers: unknown ids are ignored, and a disabled command beeps instead of
// running.
void frmMDI::runKeyCommand(const QString &id, bool runCommand)
{
    Command *cmd = m_cmdMgr->command(id);
    if (!cmd)
        return;
    // The state is refreshed before enabled is read, so the check reflects the session as it is
    // now rather than the last update.
    m_cmdMgr->refresh(*cmd);
    if (!cmd->enabled()) {
        QApplication::beep();
        return;
    }
    // Marks the command pressed before it runs. UpdateUI later resets the value to 0 once the
    // state no longer matches, as with DbgGo outside -3.
    if (runCommand)
        cmd->setStateValue(1);
    m_cmdMgr->execute(*cmd);
}

void frmMDI::executeCommand(const QString &id)
{
    // Unlike runKeyCommand, no enabled check or beep happens here; an unknown id does nothing.
    if (Command *cmd = m_cmdMgr->command(id)) {
        m_cmdMgr->refresh(*cmd);
        m_cmdMgr->execute(*cmd);
    }
}

// Code windows and docked panes never block the menus; only a floating tool form of
// the window (the tool-bar customisation, for one) does while it is shown.
bool frmMDI::CommandsBlocked() const
{
    // Only direct children that are top-level windows, visible and marked with the vantrelToolForm
    // property count.
    const auto tools = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : tools) {
        if (w->isWindow() && w->isVisible() && w->property("vantrelToolForm").toBool())
            return true;
    }
    return false;
}

void frmMDI::UpdateRecent()
{
    // Recent items belong to this server when their path begins with the location built from the
    // host address and an empty namespace.
    const QString prefix = MakeLocation(m_link->HostIP(), QString());
    Sources recent;
    if (m_fileOpen)
        m_fileOpen->GetRecent(0, recent);
    int filled = 0;
    int position = 0;
    // position counts every recent item, including skipped ones, so it is the item's index in the
    // full list. With items from another server, this one and this one, the menu shows entries 1
    // and 2 carrying positions 2 and 3.
    for (const SourcePtr &item : recent) {
        ++position;
        // At most nine entries are filled; the check comes after position is counted, but the loop
        // ends at that point.
        if (filled == 9)
            break;
        if (!item || !item->Path.startsWith(prefix))
            continue;
        ++filled;
        // Entry 0 is not an item slot; it is shown only once at least one item is placed, and
        // hidden when none is.
        QAction *entry = m_recentItems.value(filled);
        // Fewer menu actions than matching items simply end the list.
        if (!entry)
            break;
        // The name and the place are the server's, of any length; the item is opened by
        // its position, so what it shows may be cut.
        QString caption = QStringLiteral("&%1 %2 from %3")
                              .arg(filled)
                              .arg(ShownBound::cutMiddle(item->DisplayName(), ShownBound::MenuChars),
                                   ShownBound::cutMiddle(item->Path.mid(prefix.size()), ShownBound::MenuChars));
        if (item->ReadOnly)
            caption += QStringLiteral(" (Read)");
        entry->setText(caption);
        entry->setData(QString::number(position));
        MainMenus::setTag(entry, QString::number(position));
        entry->setVisible(true);
        if (filled == 1)
            m_recentItems.value(0)->setVisible(true);
    }
    if (filled == 0 && !m_recentItems.isEmpty())
        m_recentItems.value(0)->setVisible(false);
    // Slots left over from a longer earlier list are hidden.
    for (int i = filled + 1; i < m_recentItems.size(); ++i)
        m_recentItems.value(i)->setVisible(false);
}

// --- command routing --------------------------------------------------------------------------------

void frmMDI::Handle(Command &cmd, CommandUI *, bool &stopRouting)
{
    // Every id handled here stops routing; only the final else lets the command pass on to other
    // handlers.
    stopRouting = true;
    if (!cmd.enabled()) {
        // A disabled button the tool bar has just pressed pops up again.
        if (cmd.id() != QLatin1String("EdGoto") && (cmd.style() & 3) == 2)
            cmd.setStateValue(0);
        return;
    }
    const QString id = cmd.id();
    ProgramSettings &s = programSettings();
    if (id == QLatin1String("DbgDisconnect")) {
        Disconnect(true);
    } else if (id == QLatin1String("DbgConnect")) {
        ClearAllTips();
        // The command shows as pressed while DoIt runs and is released when it returns.
        cmd.setStateValue(1);
        m_connect->DoIt();
        cmd.setStateValue(0);
    } else if (id == QLatin1String("DbgAttach")) {
        cmd.setStateValue(1);
        m_attach->DoIt();
        cmd.setStateValue(0);
    } else if (id == QLatin1String("DbgGo")) {
        // Go applies only in state 1; the state moves to -3 before GO is sent.
        if (m_state == 1) {
            setMState(-3);
            sessionTokenNow().Send({QStringLiteral("GO"), QStringLiteral("0")});
        }
    } else if (id == QLatin1String("DbgGoFast")) {
        if (m_state == 1 || m_state == -3) {
            // From state 1 it sends "1" and from -3 it sends "2"; unlike DbgGo, the message goes
            // out before the state becomes -4.
            sessionTokenNow().Send({QStringLiteral("GO"), m_state == 1 ? QStringLiteral("1") : QStringLiteral("2")});
            setMState(-4);
        }
    } else if (id == QLatin1String("DbgBreak")) {
        // While an immediate command's output streams in, Break ends that output; the
        // server's process is suspended and has nothing else to break.
        if (m_state == frmImmediate::ExecutingState) {
            if (frmImmediate *immediate = immediatePane())
                immediate->StopOutput();
            cmd.setStateValue(0);
            return;
        }
        sessionTokenNow().Send({QStringLiteral("BRK")});
        StatusText(QStringLiteral("Break requested"));
    } else if (id == QLatin1String("DbgStepIn") || id == QLatin1String("DbgStepOver")) {
        if (m_state == 1) {
            const bool in = id == QLatin1String("DbgStepIn");
            setMState(-3);
            // The command text gains an "L" when stepping linewise, so a linewise step in becomes
            // "STPinL".
            sessionTokenNow().Send({QString(in ? "STPin" : "STPover") + (s.Linewise ? "L" : "")});
            StatusText(QString(in ? "Stepping in" : "Stepping over") + (s.Linewise ? " (linewise)" : ""));
        }
    } else if (id == QLatin1String("DbgStepOut")) {
        if (m_state == 1) {
            setMState(-3);
            sessionTokenNow().Send({QStringLiteral("STPout")});
            StatusText(QStringLiteral("Stepping out"));
        }
    } else if (id == QLatin1String("DbgBonE")) {
        s.BreakOnError = !s.BreakOnError;
        // On is sent as "-1" and off as "0".
        sessionTokenNow().Send({QStringLiteral("BonE"), s.BreakOnError ? QStringLiteral("-1") : QStringLiteral("0")});
    } else if (id == QLatin1String("DbgLinewise")) {
        s.StepLinewise = !s.StepLinewise;
        // Linewise follows StepLinewise, and the marker is cleared and set again so it is redrawn
        // for the new mode.
        s.Linewise = s.StepLinewise;
        if (frmStack *stack = stackPane()) {
            stack->ClearCurrentLineMarker();
            stack->SetCurrentLineMarker();
        }
    } else if (id == QLatin1String("VwImmediate") || id == QLatin1String("VwStack")
               || id == QLatin1String("VwVars") || id == QLatin1String("VwBPs")) {
        showPane(id);
    } else if (id == QLatin1String("FlNew")) {
        // A new routine starts with no name, namespace or text; an error from Add is shown to the
        // user, and a null document is ignored.
        QString rtn, env, text, initialLine = QStringLiteral("+1");
        bool readOnly = false;
        try {
            if (RoutineDocPtr doc = Routines::instance().Add(m_docLink.get(), rtn, env, text, readOnly,
                                                             initialLine, 1, 0)) {
                if (auto *routine = dynamic_cast<Routine *>(doc.get()))
                    routine->Activate(true);
            }
        } catch (const VantrelError &e) {
            tellUser(e.text(), QString(), IUserPrompt::Icon::Critical);
        }
    } else if (id == QLatin1String("FlOpen")) {
        // Pressed while the dialog is up; it is modal, so this call returns after it closes.
        cmd.setStateValue(1);
        modFileOpen::FileOpen();
        cmd.setStateValue(0);
    } else if (id == QLatin1String("FlSaveAll")) {
        cmd.setStateValue(1);
        m_navigator->SaveAll();
        cmd.setStateValue(0);
    } else {
        stopRouting = false;
    }
}

// Vars, Stack and BPs each get shown and focused, with focus then moving to their list when there
// is one. Any other id handled here reaches the else branch, which is VwImmediate when called from
// Handle.
void frmMDI::showPane(const QString &id)
{
    if (id == QLatin1String("VwVars")) {
        frmVars *vars = varsPane();
        if (!vars)
            return;
        // A pane that was closed missed the stops meanwhile: it fetches its level afresh.
        if (vars->dock()->isHidden()) {
            vars->ShowMe();
            vars->setFocus();
            if (QWidget *list = vars->SelectedList())
                list->setFocus();
            // The fetch happens only when the pane was hidden; a pane already shown just takes
            // focus.
            vars->Update(0, QString());
        } else {
            vars->setFocus();
        }
        return;
    }
    PaneForm *pane = nullptr;
    QWidget *list = nullptr;
    if (id == QLatin1String("VwStack")) {
        pane = stackPane();
        // A missing pane leaves both pane and list null, and the method returns below.
        list = stackPane() ? stackPane()->Stack() : nullptr;
    } else if (id == QLatin1String("VwBPs")) {
        pane = breakpointsPane();
        list = breakpointsPane() ? breakpointsPane()->SelectedList() : nullptr;
    } else {
        if (frmImmediate *immediate = immediatePane())
            immediate->ShowExecute();
        return;
    }
    if (!pane)
        return;
    if (pane->dock()->isHidden())
        pane->ShowMe();
    pane->setFocus();
    if (list)
        list->setFocus();
}

// Decides enabled and state values by category. File and Debug depend on the session state, View
// is always enabled, and every other category is disabled. Routing always stops here.
void frmMDI::UpdateUI(Command &cmd, bool &stopRouting)
{
    stopRouting = true;
    const ProgramSettings &s = programSettings();
    const QString id = cmd.id();
    const QString category = cmd.category() ? cmd.category()->name() : QString();
    bool enabled = true;
    if (category == QLatin1String("File")) {
        // In state -1 (no session) every File command is off. Only FlNew, FlOpen and FlSaveAll can
        // be enabled; any other File command is always disabled.
        enabled = m_state != -1;
        if (id == QLatin1String("FlOpen"))
            enabled = enabled && !MBusy();
        else if (id == QLatin1String("FlSaveAll"))
            enabled = enabled && !MBusy() && Routines::instance().AnyModified(false);
        else if (id != QLatin1String("FlNew"))
            enabled = false;
    } else if (category == QLatin1String("Debug")) {
        // Step and Go commands keep this base rule, while BonE, Linewise, Connect and Attach
        // overwrite it below.
        enabled = m_state != -1;
        const bool connected = m_link->IsConnected();
        if (id == QLatin1String("DbgStepIn") || id == QLatin1String("DbgStepOver")
            || id == QLatin1String("DbgStepOut") || id == QLatin1String("DbgRunTo")) {
            // isWine lets these enable outside state 1, but never in state -1.
            enabled = enabled && (m_state == 1 || s.isWine);
            // The pressed state is kept only while the session runs (-3 or -4), so a pressed step
            // button pops up once the run ends.
            if (m_state != -3 && m_state != -4)
                cmd.setStateValue(0);
        } else if (id == QLatin1String("DbgGo")) {
            enabled = enabled && (m_state == 1 || s.isWine);
            if (m_state != -3)
                cmd.setStateValue(0);
        } else if (id == QLatin1String("DbgGoFast")) {
            enabled = enabled && (m_state == 1 || m_state == -3 || s.isWine);
            if (m_state != -4)
                cmd.setStateValue(0);
        } else if (id == QLatin1String("DbgBreak")) {
            // In state -3, Break is offered only while not already pressed; it is also offered
            // while an immediate command executes.
            enabled = enabled && ((m_state == -3 && cmd.stateValue() != 1)
                                  || m_state == frmImmediate::ExecutingState || s.isWine);
        } else if (id == QLatin1String("DbgToggle")) {
            enabled = false;
        } else if (id == QLatin1String("DbgBonE")) {
            // Disabled only when connected to a server lacking feature 8. When disconnected it
            // stays enabled, and it shows pressed only if enabled and BreakOnError is set.
            enabled = !(connected && !m_link->HasFeature(8));
            cmd.setStateValue(enabled && s.BreakOnError ? 1 : 0);
        } else if (id == QLatin1String("DbgLinewise")) {
            // A connected server without feature 16 shows linewise as on and locked; one with a
            // protocol version below 1 shows it as off and locked. Otherwise the button follows
            // StepLinewise.
            if (connected && !m_link->HasFeature(16)) {
                enabled = false;
                cmd.setStateValue(1);
            } else if (connected && m_link->ProtocolVersion() < 1) {
                enabled = false;
                cmd.setStateValue(0);
            } else {
                enabled = true;
                cmd.setStateValue(s.StepLinewise ? 1 : 0);
            }
        } else if (id == QLatin1String("DbgConnect")) {
            // Not while an attach waits: its session may arrive any moment.
            enabled = m_state == -1 && !(m_attach && m_attach->tmrStatus.isActive());
        } else if (id == QLatin1String("DbgAttach")) {
            enabled = m_attach && m_attach->IsAvailable() && m_state == -1 && !m_attach->tmrStatus.isActive();
        }
    } else if (category == QLatin1String("View")) {
        enabled = true;
    } else {
        enabled = false;
    }
    cmd.setEnabled(enabled);
}

// --- the code font -----------------------------------------------------------------------------------

void frmMDI::applyCodeFont(const QFont &font, int charset)
{
    // The font goes into the shared settings first, so windows created later pick it up too.
    programSettings().codeFont = font;
    m_codeFontCharset = charset;
    // setIOFont is a callable held by the menus, and it is called only when it has been set.
    if (m_menus && m_menus->immediatePane().setIOFont)
        m_menus->immediatePane().setIOFont(font);
    // Frozen copies are still shown while their stack levels last, and preserved ones
    // until they are saved or closed: they take the font too.
    Routines &routines = Routines::instance();
    // A copy of the collection is made, so appending frozen and preserved documents does not alter
    // Routines itself.
    std::vector<RoutineDocPtr> documents = routines.documents();
    for (const RoutineDocPtr &doc : routines.documents()) {
        if (RoutineDocPtr frozen = routines.frozenItem(doc->Key()))
            documents.push_back(frozen);
    }
    for (const RoutineDocPtr &kept : m_preserved)
        documents.push_back(kept);
    for (const RoutineDocPtr &doc : documents) {
        if (auto routine = Routine::from(doc))
            routine->setFont(font);
    }
}
