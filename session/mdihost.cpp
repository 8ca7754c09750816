#include "mdihost.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include <QKeyEvent>

#include <algorithm>

namespace {

// Qt's own window switcher watches every key of the application and takes Ctrl+Tab
// before the focus widget sees it, then toggles between the two most recent windows.
// Inside a document window the key is the window's: it walks all windows in order, as
// Ctrl+F6 does.
class DocumentArea : public QMdiArea
{
public:
    using QMdiArea::QMdiArea;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            && inDocumentWindow(object)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Control)
                return QAbstractScrollArea::eventFilter(object, event);
        }
        return QMdiArea::eventFilter(object, event);
    }

private:
    bool inDocumentWindow(QObject *object) const
    {
        for (QObject *o = object; o; o = o->parent()) {
            if (auto *child = qobject_cast<QMdiSubWindow *>(o))
                return child->mdiArea() == this;
        }
        return false;
    }
};

} // namespace

MdiHost::MdiHost(QWidget *parent)
    : QWidget(parent), m_area(new DocumentArea(this)), m_tabs(new QTabBar(this))
{
    m_area->setObjectName(QStringLiteral("MDIClient"));
    m_tabs->setObjectName(QStringLiteral("DocumentTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    // The strip never squeezes its tabs (which cuts every name, short ones to a letter):
    // each tab keeps the size of its text, a long name is cut in the middle to a bounded
    // width by tabText, and a strip too short for all its tabs scrolls.
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(true);
    connect(m_area, &QMdiArea::subWindowActivated, this, &MdiHost::syncCurrentTab);
    connect(m_tabs, &QTabBar::currentChanged, this, &MdiHost::onTabChosen);
    placeTabs();
    syncStripVisible();
}

void MdiHost::setTabsVisible(bool visible)
{
    m_tabsVisible = visible;
    syncStripVisible();
}

void MdiHost::setTabsEdge(int edge)
{
    if (edge < Top || edge > Right)
        return;
    m_edge = edge;
    placeTabs();
}

QMdiSubWindow *MdiHost::addWindow(QWidget *content)
{
    QMdiSubWindow *sub = m_area->addSubWindow(content);
    // The frame shows the picture its content chose (a routine's type and status), and
    // follows it when it changes; without this the frame carries the toolkit's logo.
    if (content->testAttribute(Qt::WA_SetWindowIcon))
        sub->setWindowIcon(content->windowIcon());
    content->installEventFilter(this);
    // Titles and closing change the strip too.
    sub->installEventFilter(this);
    // At once: a window made later may take the address of this one.
    connect(sub, &QObject::destroyed, this, &MdiHost::forgetWindow);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this, sub] { syncTab(sub); });
    syncTab(sub);
    return sub;
}

int MdiHost::windowCount() const
{
    return m_area->subWindowList().size();
}

bool MdiHost::anyWindowVisible() const
{
    const auto windows = m_area->subWindowList();
    return std::any_of(windows.begin(), windows.end(), [](QMdiSubWindow *w) { return !w->isHidden(); });
}

void MdiHost::relayout()
{
    if (QMdiSubWindow *active = m_area->activeSubWindow()) {
        if (active->isMaximized()) {
            active->showNormal();
            active->showMaximized();
        }
    }
    m_area->updateGeometry();
    if (layout())
        layout()->activate();
}

bool MdiHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowIconChange && !qobject_cast<QMdiSubWindow *>(watched)) {
        auto *content = static_cast<QWidget *>(watched);
        auto *sub = qobject_cast<QMdiSubWindow *>(content->parentWidget());
        // Only a picture of the content's own: one it inherits from the frame would
        // come straight back to it.
        if (sub && sub->widget() == content && content->testAttribute(Qt::WA_SetWindowIcon)
            && sub->windowIcon().cacheKey() != content->windowIcon().cacheKey()) {
            sub->setWindowIcon(content->windowIcon());
            syncTab(sub);
        }
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (auto *sub = qobject_cast<QMdiSubWindow *>(watched))
            syncTab(sub);
        else if (auto *frame = qobject_cast<QMdiSubWindow *>(static_cast<QWidget *>(watched)->parentWidget()))
            syncTab(frame);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MdiHost::syncTab(QMdiSubWindow *sub)
{
    m_syncing = true;
    const int index = int(m_tabWindows.indexOf(sub));
    // A window taken out of the area loses its tab as a hidden one does.
    if (sub->isHidden() || sub->mdiArea() != m_area) {
        if (index >= 0) {
            m_tabWindows.removeAt(index);
            m_tabs->removeTab(index);
        }
    } else if (index < 0) {
        const int at = tabPosition(sub);
        m_tabWindows.insert(at, sub);
        // Each change of a tab lays out the whole strip again: a new tab comes whole.
        const QString title = sub->windowTitle();
        m_tabs->insertTab(at, sub->windowIcon(), tabText(title));
        m_tabs->setTabToolTip(at, title);
    } else {
        writeTab(index, sub);
    }
    m_syncing = false;
    syncCurrentTab();
}

void MdiHost::forgetWindow(QObject *sub)
{
    const int index = int(m_tabWindows.indexOf(sub));
    if (index < 0)
        return;
    m_syncing = true;
    m_tabWindows.removeAt(index);
    m_tabs->removeTab(index);
    m_syncing = false;
    syncCurrentTab();
}

// Tabs keep the order of the area's windows: a window shown again goes back between its
// neighbours, not to the end.
int MdiHost::tabPosition(QMdiSubWindow *sub) const
{
    int at = 0;
    for (QMdiSubWindow *w : m_area->subWindowList()) {
        if (w == sub)
            break;
        if (at < m_tabWindows.size() && m_tabWindows.at(at) == w)
            ++at;
    }
    return at;
}

void MdiHost::writeTab(int index, QMdiSubWindow *sub)
{
    const QString title = sub->windowTitle();
    if (m_tabs->tabToolTip(index) != title) {
        m_tabs->setTabText(index, tabText(title));
        m_tabs->setTabToolTip(index, title);
    }
    if (m_tabs->tabIcon(index).cacheKey() != sub->windowIcon().cacheKey())
        m_tabs->setTabIcon(index, sub->windowIcon());
}

void MdiHost::syncCurrentTab()
{
    const int current = int(m_tabWindows.indexOf(m_area->activeSubWindow()));
    if (current >= 0 && current != m_tabs->currentIndex()) {
        m_syncing = true;
        m_tabs->setCurrentIndex(current);
        m_syncing = false;
    }
    syncStripVisible();
}

void MdiHost::syncStripVisible()
{
    const bool visible = m_tabsVisible && m_tabs->count() > 0;
    if (m_tabs->isVisibleTo(this) != visible)
        m_tabs->setVisible(visible);
}

QString MdiHost::tabText(const QString &title) const
{
    // Names of one routine's windows, or of generated classes, differ at their ends (a
    // number, "from" a namespace): both ends stay.
    const QFontMetrics metrics = m_tabs->fontMetrics();
    return metrics.elidedText(title, Qt::ElideMiddle, metrics.averageCharWidth() * MaxTabChars);
}

void MdiHost::onTabChosen(int index)
{
    if (m_syncing || index < 0)
        return;
    if (index < m_tabWindows.size())
        m_area->setActiveSubWindow(static_cast<QMdiSubWindow *>(m_tabWindows.at(index)));
}

void MdiHost::placeTabs()
{
    delete layout();
    const bool vertical = m_edge == Left || m_edge == Right;
    m_tabs->setShape(m_edge == Top ? QTabBar::RoundedNorth
                     : m_edge == Bottom ? QTabBar::RoundedSouth
                     : m_edge == Left ? QTabBar::RoundedWest
                                      : QTabBar::RoundedEast);
    auto *box = new QBoxLayout(vertical ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (m_edge == Top || m_edge == Left) {
        box->addWidget(m_tabs);
        box->addWidget(m_area, 1);
    } else {
        box->addWidget(m_area, 1);
        box->addWidget(m_tabs);
    }
}

// The area and its windows go with this host's children, after this object has stopped
// being an MdiHost; what they signal on the way must not reach its slots.
MdiHost::~MdiHost()
{
    for (QMdiSubWindow *sub : m_area->subWindowList())
        sub->disconnect(this);
    m_area->disconnect(this);
    m_tabs->disconnect(this);
}
