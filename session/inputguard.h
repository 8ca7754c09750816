#pragma once

#include <QList>
#include <QObject>

#include <optional>

class QMouseEvent;
class QWidget;
class QWindow;

// Switches a window off for a wait on the server, and drops what the user gave it then.
//
// Switched off, the window takes no input, as a window system's disabled window takes
// none, but nothing in it is greyed or drawn again: the wait is short and frequent (a stop
// in a deep stack asks for a routine per level), and greying every widget would repaint the
// whole window and visit every widget of every code window twice per request. Input that
// is dispatched during the wait (under a box a handler raised) and is addressed to the
// window or to anything it owns is dropped, whatever its stamp.
//
// The wait dispatches nothing, so the clicks and keys of that time stay queued in the
// window system and reach the window only once it is switched on again: a click on Go
// Fast would run the application after a save, typed keys would land in the routine.
// Each wait is kept as a span of the window system's input clock (inputClockNow()); input
// stamped within a span and addressed to the window or to anything it owns (its panes,
// its dialogs) is dropped when it arrives, as the switched-off window would have dropped
// it. Input stamped after the last span goes through at once and tells that nothing of the
// waits is queued any more.
//
// Only presses, releases, the wheel, keys and touches are dropped: moves and hovering do
// nothing a user would have to undo. A release dropped so is given to the window again
// as one far outside it: a button pressed before the wait is drawn up without a click,
// and the press no longer holds the pointer, whose moves would all go to that button.
// Text an input method commits carries no stamp: it is dropped until the event loop has
// turned twice after the wait's end, by when everything the window system queued during
// the wait has been delivered. Without a clock nothing is dropped once the wait is over.
class InputGuard : public QObject
{
    Q_OBJECT
public:
    // Owned by, and guarding, window.
    explicit InputGuard(QWidget *window);

    void waitStarts();
    void waitEnds();
    bool waiting() const { return m_waiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    struct Span
    {
        quint32 from;
        quint32 to;
    };

    bool withinAWait(quint32 stamp) const;
    bool afterTheLastWait(quint32 stamp) const;
    bool addressedToWindow(QObject *receiver) const;
    static QWidget *widgetOf(QWindow *window);
    // Lets a button or a drag that a dropped release would have ended end, away from
    // anything a click there would do.
    static void releaseOutside(QObject *receiver, const QMouseEvent &release);

    QWidget *m_window;                     // the guarded window, this object's parent
    bool m_waiting = false;                // between waitStarts() and waitEnds()
    std::optional<quint32> m_waitStarted;  // the running wait's start, when the clock said
    QList<Span> m_spans;                   // waits whose input may still be queued
    int m_turnsAfterWait = 0;              // loop turns still to pass before committed text counts again
};
