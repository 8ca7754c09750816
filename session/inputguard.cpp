#include "inputguard.h"

#include "inputclock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Waits whose input is still queued are only the last few; the bound keeps a window
// system that never sends later input from growing the list.
constexpr int MaxSpans = 32;

// The event the guard posts to itself to count the turns of the event loop after a wait.
const QEvent::Type LoopTurned = QEvent::Type(QEvent::registerEventType());

// Far outside any window: a release there hits nothing.
const QPointF Nowhere(-1.0e6, -1.0e6);

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

// A move does nothing a user would have to undo; a press would.
bool actsOnTheWindow(QEvent::Type type)
{
    return type != QEvent::MouseMove && type != QEvent::TabletMove;
}

} // namespace

InputGuard::InputGuard(QWidget *window) : QObject(window), m_window(window)
{
}

void InputGuard::waitStarts()
{
    m_waiting = true;
    m_waitStarted = inputClockNow();
    qApp->installEventFilter(this);
}

void InputGuard::waitEnds()
{
    m_waiting = false;
    const std::optional<quint32> started = std::exchange(m_waitStarted, std::nullopt);
    const std::optional<quint32> ended = inputClockNow();
    if (!started || !ended) {
        if (m_spans.isEmpty() && m_turnsAfterWait == 0)
            qApp->removeEventFilter(this);
        return;
    }
    m_spans.append({*started, *ended});
    if (m_spans.size() > MaxSpans)
        m_spans.removeFirst();
    // A turn delivers the events posted before it and then what the window system queued;
    // the second turn's marker comes after all of the wait's input.
    if (m_turnsAfterWait == 0)
        QCoreApplication::postEvent(this, new QEvent(LoopTurned), Qt::LowEventPriority);
    m_turnsAfterWait = 2;
    // Installed anew each time: the filter installed last is asked first, before one that
    // might act on a key itself.
    qApp->installEventFilter(this);
}

void InputGuard::customEvent(QEvent *event)
{
    if (event->type() != LoopTurned || m_turnsAfterWait == 0)
        return;
    if (--m_turnsAfterWait > 0)
        QCoreApplication::postEvent(this, new QEvent(LoopTurned), Qt::LowEventPriority);
}

bool InputGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Committed text has no stamp to tell when it was given; while the wait's input may
    // still be queued it counts as given during the wait, as the keys it came from did.
    if (event->type() == QEvent::InputMethod)
        return (m_waiting || m_turnsAfterWait > 0) && addressedToWindow(watched);
    if (!isInput(event->type()))
        return false;
    const quint32 stamp = quint32(static_cast<QInputEvent *>(event)->timestamp());
    // Stamp 0: made up by the program itself, not given through the window system.
    if (stamp == 0)
        return false;
    if (m_waiting || withinAWait(stamp)) {
        if (!actsOnTheWindow(event->type()) || !addressedToWindow(watched))
            return false;
        // Claimed, so that no menu shortcut runs for the key either; the key itself then
        // comes, with the same stamp, and is dropped too.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        if (event->type() == QEvent::MouseButtonRelease)
            releaseOutside(watched, *static_cast<QMouseEvent *>(event));
        return true;
    }
    if (afterTheLastWait(stamp)) {
        m_spans.clear();
        m_turnsAfterWait = 0;
        qApp->removeEventFilter(this);
    }
    return false;
}

void InputGuard::releaseOutside(QObject *receiver, const QMouseEvent &release)
{
    // Stamp 0: the guard lets it through. The widget that took the press gets it, as the
    // implicit grab of a press wants, at a point where no button is hit.
    QMouseEvent outside(QEvent::MouseButtonRelease, Nowhere, Nowhere, Nowhere, release.button(),
                        release.buttons(), release.modifiers(), release.pointingDevice());
    outside.setTimestamp(0);
    QCoreApplication::sendEvent(receiver, &outside);
}

bool InputGuard::withinAWait(quint32 stamp) const
{
    for (const Span &span : m_spans) {
        if (quint32(stamp - span.from) <= quint32(span.to - span.from))
            return true;
    }
    return false;
}

bool InputGuard::afterTheLastWait(quint32 stamp) const
{
    return !m_spans.isEmpty() && qint32(stamp - m_spans.last().to) > 0;
}

bool InputGuard::addressedToWindow(QObject *receiver) const
{
    QWidget *widget = qobject_cast<QWidget *>(receiver);
    if (!widget) {
        if (auto *window = qobject_cast<QWindow *>(receiver))
            widget = widgetOf(window);
    }
    for (; widget; widget = widget->parentWidget()) {
        if (widget == m_window)
            return true;
    }
    return false;
}

// Input comes to the platform window of a top-level widget first, which hands it to the
// widget under the pointer or with the focus; dropped there, it moves no focus either.
QWidget *InputGuard::widgetOf(QWindow *window)
{
    while (window->parent())
        window = window->parent();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}
