/*
 * Table-driven tests for ShownBound's text helpers. Three cut functions (at the end, in the
 * middle, or with a count of what was dropped) keep a text within a length, one function breaks
 * long lines, and one shows control characters as visible symbols. Every table row carries a name
 * that SCOPED_TRACE attaches to failures, so a failing row can be identified. The two-unit Smile
 * character sits where a limit falls inside it, which checks that no cut or break splits a
 * surrogate pair.
 */
#include "shownbound.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// gtest prints a QString through a PrintTo overload for its type when an expectation fails; this
// one writes the text quoted, as UTF-8.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Placed so that a limit counted in UTF-16 units falls between its two halves.
const QString Smile = QString::fromUtf16(u"\U0001F600");   // two UTF-16 units

TEST(ShownBound, CutsLongTextsAndLeavesOthersAlone)
{
    // cut points at one of the three ShownBound cut functions, so a single table checks all of
    // them with the same text, max and expected form.
    struct Case
    {
        const char *what;
        QString (*cut)(const QString &, int);
        QString text;
        int max;
        QString shown;
    };
    // Worked rows: with max 6 the middle cut keeps 3 units from each end, giving "ABC...xyz", and
    // with max 7 it keeps 4 from the start and 3 from the end. "ab" plus Smile is 4 units, and a
    // limit of 3 would fall inside Smile, so only "ab" is kept and the note counts 2 units left
    // out. The counts are UTF-16 units, shown with thousands separators.
    const Case cases[] = {
        {"end, fits", ShownBound::cutEnd, "abcdef", 6, "abcdef"},
        {"end, one over", ShownBound::cutEnd, "abcdefg", 6, "abcdef..."},
        {"end, never halves a character", ShownBound::cutEnd, "abcde" + Smile + "x", 6, "abcde..."},
        {"middle, fits", ShownBound::cutMiddle, "abcdef", 6, "abcdef"},
        {"middle, both ends stay", ShownBound::cutMiddle, "ABC^0123456789^xyz", 6, "ABC...xyz"},
        {"middle, odd room", ShownBound::cutMiddle, "ABCD0123456789wxyz", 7, "ABCD...xyz"},
        {"middle, never halves a character", ShownBound::cutMiddle, "AB" + Smile + "0123456" + Smile + "yz", 6,
         "AB...yz"},
        {"counted, fits", ShownBound::cutCounted, "abc", 3, "abc"},
        {"counted, says how much is left out", ShownBound::cutCounted, QString(1234567 + 3, 'v'), 3,
         "vvv\n\n[... 1,234,567 more characters not shown]"},
        {"counted, a halved character is left out whole", ShownBound::cutCounted, "ab" + Smile, 3,
         "ab\n\n[... 2 more characters not shown]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cut(c.text, c.max), c.shown);
    }
}

// A one-line widget given the result is never wider than the line length it was made
// for; every character is kept, in order, and a blank a line is broken at is dropped.
TEST(ShownBound, BreaksLongLinesAtBlanksOrWhereThereAreNone)
{
    // lineChars is the widest line allowed in UTF-16 units; the expected text has its breaks as
    // '\n'.
    const struct
    {
        const char *what;
        QString text;
        int lineChars;
        QString broken;
    } cases[] = {
        {"fits", "abc def", 7, "abc def"},
        {"at the last blank within the line", "abc def ghi", 8, "abc def\nghi"},
        {"a run without a blank, at the length", "abcdefghij", 4, "abcd\nefgh\nij"},
        {"short lines stay, a long one is broken", "ab\nabcdefghi\ncd", 4, "ab\nabcd\nefgh\ni\ncd"},
        {"a line break at the end stays", "abcdef\n", 3, "abc\ndef\n"},
        {"never halves a character", "abc" + Smile + "def", 4, "abc\n" + Smile + "de\nf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownBound::brokenIntoLines(c.text, c.lineChars), c.broken);
    }
    // Megabytes without a blank: lines of the length, nothing lost.
    const QString big(3000005, QLatin1Char('v'));
    // 3,000,005 characters at 100 per line give 30,000 full lines and one line of 5, so there are
    // 30,001 pieces.
    const QStringList lines = ShownBound::brokenIntoLines(big, 100).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), big.size() / 100 + 1);
    EXPECT_EQ(lines.first().size(), 100);
    EXPECT_EQ(lines.last().size(), 5);
}

TEST(ShownBound, ControlsShowAsTheirSymbolsOnOneLine)
{
    // Controls become their Unicode control pictures: NUL goes to U+2400, BEL to U+2407, ESC to
    // U+241B and DEL to U+2421. CR and LF each become their own symbol, so the text stays on one
    // line. U+2028, U+2029 and U+0085 are dropped.
    const struct
    {
        const char *what;
        QString text;
        QString shown;
    } cases[] = {
        {"plain text stays", "DEMO^ABC " + Smile, "DEMO^ABC " + Smile},
        {"line breaks and a tab", "A\r\nB\tC", QString::fromUtf16(u"A\u240D\u240AB\u2409C")},
        {"controls alone are not nothing", QString(QChar(0)) + QChar(7) + QChar(0x1B),
         QString::fromUtf16(u"\u2400\u2407\u241B")},
        {"delete", QString::fromUtf16(u"x\u007Fy"), QString::fromUtf16(u"x\u2421y")},
        {"line, paragraph and C1 controls are left out", QString::fromUtf16(u"a\u2028b\u2029c\u0085d"), "abcd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownBound::visibleControls(c.text), c.shown);
    }
}

} // namespace
