#include "shownbound.h"

#include <QLocale>

namespace ShownBound {

namespace {

const QString Ellipsis = QStringLiteral("...");

// A cut never parts the two halves of a character outside the basic plane.
qsizetype headLength(const QString &text, qsizetype length)
{
    if (length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate())
        return length - 1;
    return length;
}

qsizetype tailStart(const QString &text, qsizetype start)
{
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
    const int head = (max + 1) / 2;
    const int tail = max - head;
    return text.left(headLength(text, head)) + Ellipsis + text.mid(tailStart(text, text.size() - tail));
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
    return text.left(shown) + QStringLiteral("\n\n") + leftOutNote(text.size() - shown);
}

} // namespace ShownBound
