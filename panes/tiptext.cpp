#include "tiptext.h"

#include "shownbound.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace TipText {

QString fitted(const QString &text, const QPoint &globalPos)
{
    const QString shown = ShownBound::cutEnd(text);
    const QScreen *screen = globalPos.isNull() ? nullptr : QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return shown;
    // Counted in the widest letter, so that a line of that many fits in three quarters of
    // the screen, with room for the tip's frame.
    const int widest = QFontMetrics(QToolTip::font()).horizontalAdvance(QLatin1Char('W'));
    const int lineChars = std::max(20, screen->availableGeometry().width() * 3 / 4 / std::max(widest, 1));
    return ShownBound::brokenIntoLines(shown, lineChars);
}

} // namespace TipText
