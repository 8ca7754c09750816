#include "sourceview.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// M words of 14 characters with their blank: a line of them can always be broken at a blank.
QString words(int chars)
{
    QString text;
    while (text.size() < chars)
        text += QStringLiteral("S ABCDEFGHI=1 ");
    return text.left(chars);
}

// Rows of a line as the view lays it out, the line's text as it is laid out.
struct Rows
{
    int count = 0;
    bool atBlanks = true;    // every row after the first begins right after a blank
    bool fitWidth = true;    // no row is wider than the view's text area
};

// The rows of a line of a document, shown in `view` or shown there before.
Rows rowsOf(const QTextDocument *document, const SourceView &view, int line)
{
    const QTextBlock block = document->findBlockByNumber(line);
    // What a paint of the line would lay out, laid out now.
    document->documentLayout()->blockBoundingRect(block);
    Rows rows;
    const QTextLayout *layout = block.layout();
    if (!layout)
        return rows;
    const QString text = block.text();
    rows.count = layout->lineCount();
    for (int i = 0; i < rows.count; ++i) {
        const QTextLine row = layout->lineAt(i);
        if (i > 0 && text.at(row.textStart() - 1) != QLatin1Char(' '))
            rows.atBlanks = false;
        if (row.naturalTextWidth() > view.viewport()->width())
            rows.fitWidth = false;
    }
    return rows;
}

Rows rowsOf(SourceView &view, int line)
{
    view.prepareVisibleLines();
    return rowsOf(view.document(), view, line);
}

void pressKey(QWidget *widget, Qt::Key key)
{
    QTest::keyClick(widget, key);
}

} // namespace

// A line longer than the view wraps at its edge; ordinary lines break at blanks. A line
// so long that breaking it at blanks would stall the window (its rows found by scanning
// ahead to each word's end) breaks at any character instead, however it came into the
// view; and once no such line is left, lines break at blanks again.
TEST(SourceViewWrap, ALongLineBreaksAnywhereAndOrdinaryLinesAtBlanksWhicheverWayItCame)
{
    const QString shortLine = words(200);
    const QString longLine = words(SourceView::kLongLineChars + 100);
    const QString half = words(SourceView::kLongLineChars / 2 + 7);

    struct Case
    {
        const char *name;
        QString text;       // in the view before `arrive`
        bool wrapFirst;     // wrapping is on before the text comes
        std::function<void(SourceView &)> arrive;
        qsizetype longLength;
    };
    const std::vector<Case> cases = {
        {"inserted into the shown view", shortLine, true,
         [&](SourceView &v) { v.Document()->InsertImpl(int(shortLine.size()), 0, "\r" + longLine); },
         longLine.size()},
        {"in a document the view is given", shortLine, true,
         [&](SourceView &v) {
             auto *doc = new SourceDocument(&v);
             doc->InsertImpl(0, 0, shortLine + "\r" + longLine);
             v.SetDocument(doc);
         },
         longLine.size()},
        {"two halves joined by Delete at the end of the first", shortLine + "\r" + half + "\r" + half, true,
         [&](SourceView &v) {
             v.SetCaret(v.Document()->GetLineLength(1), 1);
             v.SetFocus();
             pressKey(&v, Qt::Key_Delete);
         },
         2 * half.size()},
        {"there before wrapping is switched on", shortLine + "\r" + longLine, false,
         [&](SourceView &v) { v.ModifyViewOptions(SourceView::kWrap, 0); }, longLine.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceView v;
        v.resize(400, 300);
        if (c.wrapFirst)
            v.ModifyViewOptions(SourceView::kWrap, 0);
        v.Document()->InsertImpl(0, 0, c.text);
        v.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));

        const Rows before = rowsOf(v, 0);
        if (c.wrapFirst) {
            EXPECT_GT(before.count, 1);
            EXPECT_TRUE(before.atBlanks);
        }

        c.arrive(v);
        ASSERT_EQ(v.Document()->NumLines(), 2);
        ASSERT_EQ(v.Document()->GetLine(1).size(), c.longLength);
        const Rows longRows = rowsOf(v, 1);
        EXPECT_GT(longRows.count, 1);
        EXPECT_TRUE(longRows.fitWidth);
        EXPECT_FALSE(longRows.atBlanks);
        EXPECT_TRUE(rowsOf(v, 0).fitWidth);

        // The long line goes: the text left breaks at blanks again.
        v.SetSelection(v.Document()->GetLineLength(0), 0, v.Document()->GetLineLength(1), 1);
        v.SetFocus();
        pressKey(&v, Qt::Key_Delete);
        ASSERT_EQ(v.Document()->NumLines(), 1);
        const Rows after = rowsOf(v, 0);
        EXPECT_GT(after.count, 1);
        EXPECT_TRUE(after.atBlanks);
        EXPECT_TRUE(after.fitWidth);
    }
}

// A view that lets go of a text with a long line for one without never lays the long
// line out again at blanks, in the document it leaves (a megabyte line would stall the
// window there); taken back, the long line still breaks anywhere.
TEST(SourceViewWrap, ADocumentWithALongLineKeepsBreakingAnywhereWhenTheViewSwitchesAway)
{
    SourceView v;
    v.resize(400, 300);
    v.ModifyViewOptions(SourceView::kWrap, 0);
    v.Document()->InsertImpl(0, 0, words(SourceView::kLongLineChars + 100));
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    SourceDocument *withLongLine = v.Document();
    EXPECT_FALSE(rowsOf(v, 0).atBlanks);

    SourceDocument ordinary;
    ordinary.InsertImpl(0, 0, words(200));
    v.SetDocument(&ordinary);
    EXPECT_TRUE(rowsOf(v, 0).atBlanks);
    const Rows left = rowsOf(withLongLine->textDocument(), v, 0);
    EXPECT_GT(left.count, 1);
    EXPECT_FALSE(left.atBlanks);

    v.SetDocument(withLongLine);
    const Rows back = rowsOf(v, 0);
    EXPECT_GT(back.count, 1);
    EXPECT_FALSE(back.atBlanks);
    EXPECT_TRUE(back.fitWidth);
}
