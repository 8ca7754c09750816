#pragma once

#include <QString>

// How much of a text from outside (a server's message, a variable's name, a routine's
// name) is handed to a widget. Laying a text out costs more than its length, far more for
// a long run without a break opportunity, and a server may send tens of megabytes in one
// field: a widget that is given the whole of it stops the event loop for minutes. What
// is shown is cut to these lengths; the whole text stays where it is used (sent back to
// the server, copied).
namespace ShownBound {

// A text on one line of a list or grid: a name, a cell, a tip.
constexpr int LineChars = 2047;
// A window's title, cut in the middle: names that differ keep both their ends.
constexpr int TitleChars = 160;
// A name in a menu item, cut in the middle: a menu is as wide as its widest item, and
// the item's own words around the name must stay on the screen.
constexpr int MenuChars = 64;
// The text of a box.
constexpr int BoxChars = 20000;

// The first `max` characters and "..." when the text is longer.
QString cutEnd(const QString &text, int max = LineChars);

// The text's first and last characters around "...", `max` of them in all, when longer.
QString cutMiddle(const QString &text, int max = TitleChars);

// The first `max` characters and a closing line that says how many were left out.
QString cutCounted(const QString &text, int max = BoxChars);

// The text with every line longer than `lineChars` broken into lines of at most that
// many: after its last blank within them, or at the length where there is none. For a
// one-line widget (a tip) that never breaks a run of characters by itself.
QString brokenIntoLines(const QString &text, int lineChars);

// The closing line cutCounted adds for `leftOut` characters.
QString leftOutNote(qsizetype leftOut);

// How a line of its own (a title, a status panel) shows a character of a server's text:
// a control character as its visible symbol (a line feed as U+240A, DEL as U+2421); a
// null character for one left out (line and paragraph separators and the other
// invisible controls); any other character as it is. A line break would end the title
// there, and a text of controls alone would show as nothing at all.
QChar visibleChar(QChar c);

// The text with each character as visibleChar shows it: never longer than the text.
QString visibleControls(const QString &text);

} // namespace ShownBound
