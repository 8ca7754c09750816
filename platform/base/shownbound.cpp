/*
 * Cuts texts from outside to bounded lengths before they reach a widget, and reshapes them for
 * one-line or wrapped display. The two helpers move a cut point off the middle of a surrogate
 * pair, so every cut keeps a character outside the basic plane whole, sometimes at one character
 * less than asked. brokenIntoLines works one source line at a time, and visibleControls maps each
 * character through visibleChar.
 */
#include "shownbound.h"

#include <QLocale>

namespace ShownBound {

namespace {

const QString Ellipsis = QStringLiteral("...");

// A cut never parts the two halves of a character outside the basic plane.
qsizetype headLength(const QString &text, qsizetype length)
{
    // A high surrogate just before the cut means its low half would be left behind, so the head
    // ends one earlier: length 5 with a high surrogate at index 4 gives 4.
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        return length - 1;
    return length;
}

qsizetype tailStart(const QString &text, qsizetype start)
{
    // A low surrogate at the start belongs to the character before it, so the tail starts one
    // later.
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate())
        return start + 1;
    return start;
}

} // namespace

QString cutEnd(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    return text.left(headLength(text, max)) + Ellipsis;
}

QString cutMiddle(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // The head gets the odd character: a max of 7 keeps 4 at the front and 3 at the end.
    const int head = (max + 1) / 2;
    const int tail = max - head;
    return text.left(headLength(text, head)) + Ellipsis + text.mid(tailStart(text, text.size() - tail));
}

QString brokenIntoLines(const QString &text, int lineChars)
{
    if (lineChars < 1 || text.size() <= lineChars)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / lineChars + 1);
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = end < 0 ? text.size() : end;
        qsizetype at = lineStart;
        while (lineEnd - at > lineChars) {
            qsizetype cut = at + lineChars;
            qsizetype blank = cut;
            // The scan starts at the character just past the allowed width, so a blank there still
            // breaks the line exactly at lineChars.
            while (blank > at && text.at(blank) != QLatin1Char(' '))
                --blank;
            if (blank > at) {
                out += QStringView(text).mid(at, blank - at);
                at = blank + 1;   // the blank becomes the break
            } else {
                cut = headLength(text, cut);
                // Only a width of one with a high surrogate first gets here; the whole pair is
                // taken so the loop moves on.
                if (cut == at)
                    cut = at + 2;   // a pair outside the basic plane at a width of one
                out += QStringView(text).mid(at, cut - at);
                at = cut;
            }
            out += QLatin1Char('\n');
        }
        out += QStringView(text).mid(at, lineEnd - at);
        if (end < 0)
            break;
        out += QLatin1Char('\n');
        lineStart = end + 1;
    }
    return out;
}

QString leftOutNote(qsizetype leftOut)
{
    // Grouped digits: a count of millions is read at a glance.
    QLocale english(QLocale::English);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("[... %1 more characters not shown]").arg(english.toString(qlonglong(leftOut)));
}

QString cutCounted(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    const qsizetype shown = headLength(text, max);
    // The note counts from what was actually shown, which can be max - 1 when a pair was kept
    // whole.
    return text.left(shown) + QStringLiteral("\n\n") + leftOutNote(text.size() - shown);
}

QChar visibleChar(QChar c)
{
    const char16_t u = c.unicode();
    // A line feed, 0x0A, becomes U+240A.
    if (u < 0x20)
        return QChar(char16_t(0x2400 + u));   // the Control Pictures block
    if (u == 0x7F)
        return QChar(char16_t(0x2421));
    const QChar::Category category = c.category();
    // A null character tells visibleControls to leave the character out.
    if (category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph)
        return QChar();
    return c;
}

QString visibleControls(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const QChar visible = visibleChar(c);
        if (!visible.isNull())
            shown += visible;
    }
    return shown;
}

} // namespace ShownBound
