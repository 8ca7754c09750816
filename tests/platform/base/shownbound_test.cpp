#include "shownbound.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString Smile = QString::fromUtf16(u"\U0001F600");   // two UTF-16 units

TEST(ShownBound, CutsLongTextsAndLeavesOthersAlone)
{
    struct Case
    {
        const char *what;
        QString (*cut)(const QString &, int);
        QString text;
        int max;
        QString shown;
    };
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

} // namespace
