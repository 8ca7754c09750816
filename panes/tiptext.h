#pragma once

#include <QPoint>
#include <QString>

// The text of a pane's tip that shows a server's text (a variable's name, an error): a
// bounded part of it, in lines that fit on the screen the tip shows on. A tip lays plain
// text out as one line per line break and never breaks a long run itself, so without
// this a long name runs past the screen's edge.
namespace TipText {

// `globalPos` picks the screen; a null point means the primary screen.
QString fitted(const QString &text, const QPoint &globalPos = QPoint());

} // namespace TipText
