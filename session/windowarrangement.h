#pragma once

#include <QList>

class QMdiArea;
class QMdiSubWindow;

// The Window menu's arrangements of the document area's windows. Each takes the windows
// in the order it places them and keeps them inside the area's visible part.
namespace WindowArrangement {

// The windows a tiling or a cascade places, from the stacking order (bottom first): the
// ones that are not minimised, which keep their place.
QList<QMdiSubWindow *> placeable(const QList<QMdiSubWindow *> &stacking);

// Horizontally: one above another, each the full width; vertically: side by side, each
// the full height. The first window takes the top or the left.
void tile(QMdiArea *area, const QList<QMdiSubWindow *> &windows, bool horizontally);

// One window behind another, each a title bar's height right of and below the one before
// and all of one size, the last in front, every one wholly inside the area. Where the next
// step would take a window past the area's bottom edge, the next run starts again at the
// top, a title bar's height right of the run before (less when the area is too narrow for
// that), so that no window lies exactly under a later one while the area has a pixel to
// spare; the windows of a later run still cover most of those of the runs before.
// Windows are never made narrower than their contents need, though: where that leaves
// too little width for each run to start a pixel right of the one before (windows nearly
// as wide as the area), a run holds only the windows that fit a step apart and every run
// starts where the first did, its windows exactly over those of the runs before; with no
// room for a single step every window lies at the top left, the last in front.
void cascade(QMdiArea *area, const QList<QMdiSubWindow *> &windows);

// The minimised windows in rows along the bottom, in the order they were made.
void arrangeIcons(QMdiArea *area);

} // namespace WindowArrangement
