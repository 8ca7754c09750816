#include "windowarrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>

namespace WindowArrangement {

QList<QMdiSubWindow *> placeable(const QList<QMdiSubWindow *> &stacking)
{
    QList<QMdiSubWindow *> windows = stacking;
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](QMdiSubWindow *w) { return w->isMinimized(); }),
                  windows.end());
    return windows;
}

void tile(QMdiArea *area, const QList<QMdiSubWindow *> &windows, bool horizontally)
{
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *w = windows[i];
        if (w->isMaximized())
            w->showNormal();
        if (horizontally) {
            const int top = space.height() * i / n, bottom = space.height() * (i + 1) / n;
            w->setGeometry(0, top, space.width(), bottom - top);
        } else {
            const int left = space.width() * i / n, right = space.width() * (i + 1) / n;
            w->setGeometry(left, 0, right - left, space.height());
        }
    }
}

namespace {

int titleBarHeight(QMdiSubWindow *window)
{
    QStyleOptionTitleBar option;
    option.initFrom(window);
    return std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window), 1);
}

} // namespace

void cascade(QMdiArea *area, const QList<QMdiSubWindow *> &windows)
{
    if (windows.isEmpty())
        return;
    for (QMdiSubWindow *w : windows) {
        if (w->isMaximized())
            w->showNormal();
    }
    const QSize space = area->viewport()->size();
    const int step = titleBarHeight(windows.first());
    // As the desktop cascades: the windows leave a third of the area's height for the
    // steps, but never shrink below what their contents need, nor grow past the area.
    const int steps = space.height() / (3 * step);
    QSize least(1, 1);
    for (QMdiSubWindow *w : windows)
        least = least.expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize());
    least = least.boundedTo(space);
    QSize size = QSize(space.width() - steps * step, space.height() - steps * step).expandedTo(least).boundedTo(space);

    // The windows of one run step down to the last offset at which they still lie wholly
    // inside; then the next run starts again at the top, a step further right than the run
    // before, the windows narrowed to leave that room (down to what they need).
    const int count = int(windows.size());
    int perRun = std::max((space.height() - size.height()) / step, 0) + 1;
    int runs = (count + perRun - 1) / perRun;
    size.setWidth(std::max(std::min(size.width(), space.width() - (perRun - 1 + runs - 1) * step), least.width()));
    perRun = std::min(perRun, std::max((space.width() - size.width()) / step, 0) + 1);
    runs = (count + perRun - 1) / perRun;
    const int roomToShift = space.width() - size.width() - (perRun - 1) * step;
    const int shift = runs > 1 ? std::clamp(roomToShift / (runs - 1), 0, step) : 0;
    for (int i = 0; i < count; ++i) {
        const int offset = i % perRun, run = i / perRun;
        windows[i]->setGeometry(offset * step + run * shift, offset * step, size.width(), size.height());
    }
}

void arrangeIcons(QMdiArea *area)
{
    const QRect space = area->viewport()->rect();
    int x = 0, y = space.height();
    int rowHeight = 0;
    for (QMdiSubWindow *w : area->subWindowList(QMdiArea::CreationOrder)) {
        if (w->isHidden() || !w->isMinimized())
            continue;
        const QSize size = w->size();
        if (x > 0 && x + size.width() > space.width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        if (rowHeight == 0)
            rowHeight = size.height();
        w->move(x, y - rowHeight);
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

} // namespace WindowArrangement
