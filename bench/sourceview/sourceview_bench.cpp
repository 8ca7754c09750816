// Loading a routine and painting its first screen, and typing into the middle
// of a long routine, each timed beside a plain QPlainTextEdit doing the same.
// Target of both: at most 2 times the plain editor.
// Showing one line of half a megabyte and of a megabyte without a blank, wrapped,
// timed beside the same line unwrapped: the cost grows with the line, not with its
// square. Target: at most 3 times unwrapped.
#include "benchratio.h"
#include "sourceview.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <benchmark/benchmark.h>

namespace {

// M source from the GT.M distribution when it is installed, else made-up lines.
QStringList corpusLines()
{
    // Filled once per process and returned from this cache after that; the fallback below makes
    // sure the cache is never left empty.
    static QStringList lines;
    if (!lines.isEmpty())
        return lines;
    QDirIterator it(QStringLiteral("/usr/lib/x86_64-linux-gnu/fis-gtm"), {QStringLiteral("*.m")},
                    QDir::Files, QDirIterator::Subdirectories);
    // The cap is checked only between files, and a file is appended whole, so the list can end
    // somewhat past 60000 lines.
    while (it.hasNext() && lines.size() < 60000) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            lines += QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    }
    // Fewer than 100 read lines (none at all when the folder is missing) are dropped for 1000
    // made-up lines, each carrying its own number in the label and subscript.
    if (lines.size() < 100) {
        lines.clear();
        for (int i = 0; i < 1000; ++i)
            lines << QStringLiteral("LBL%1\tSET X=$PIECE(^GLO(%1),\"^\",2) IF X'=\"\" DO SUB(X) ; c").arg(i);
    }
    return lines;
}

QString routine(int lineCount)
{
    const QStringList corpus = corpusLines();
    QStringList out;
    // The corpus is repeated cyclically: 5000 lines from a 1000-line corpus repeat it five times.
    for (int i = 0; i < lineCount; ++i)
        out << corpus.at(i % corpus.size());
    // Joined with CRLF, which the SourceView document takes as it stands; the plain editor's copy
    // is converted to LF before use.
    return out.join(QLatin1String("\r\n"));
}

template <typename Editor>
void prepare(Editor &editor)
{
    // The same layout for both: no wrapping, as a code window starts.
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.resize(800, 600);
    editor.show();
    // Lets the show and first layout finish before any timer starts, so neither is counted.
    QCoreApplication::processEvents();
}

qint64 loadAndPaintSource(const QString &text)
{
    QElapsedTimer timer;
    SourceView view;
    prepare(view);
    // Started after construction and show, so only the insert and the paint are timed.
    timer.start();
    view.Document()->InsertImpl(0, 0, text);
    // repaint() paints synchronously, so the painting falls inside the timed span.
    view.viewport()->repaint();
    view.repaint();
    return timer.nsecsElapsed();
}

qint64 loadAndPaintPlain(const QString &text)
{
    QElapsedTimer timer;
    QPlainTextEdit edit;
    prepare(edit);
    timer.start();
    // The CRLF-to-LF conversion happens inside the timed span, so its cost is charged to the plain
    // editor.
    edit.setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    edit.viewport()->repaint();
    edit.repaint();
    return timer.nsecsElapsed();
}

void BM_LoadAndFirstPaint(benchmark::State &state)
{
    const QString text = routine(int(state.range(0)));
    BenchRatio ratio("BM_LoadAndFirstPaint/" + std::to_string(state.range(0)), "a plain QPlainTextEdit",
                     BenchRatio::AtMost, 2);
    for (auto _ : state) {
        const qint64 a = loadAndPaintSource(text);
        const qint64 b = loadAndPaintPlain(text);
        // The ratio is given milliseconds, while the iteration time is given in seconds and
        // reports only the SourceView's time, as UseManualTime requires.
        ratio.add(double(a) / 1e6, double(b) / 1e6);
        state.SetIterationTime(double(a) / 1e9);
    }
    ratio.report(state);
}
BENCHMARK(BM_LoadAndFirstPaint)->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(BenchRatio::Passes)
    ->Unit(benchmark::kMillisecond);

template <typename Editor>
qint64 typeInto(Editor &editor, int keys)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keys; ++i) {
        // Key_A to Key_H are consecutive key codes, so each key code matches the character sent
        // with it.
        const QChar ch = QLatin1Char("abcdefgh"[i % 8]);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (i % 8), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (i % 8), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(&editor, &release);
        QCoreApplication::processEvents();   // each keystroke is painted
    }
    return timer.nsecsElapsed();
}

void BM_TypeIntoMiddle(benchmark::State &state)
{
    const QString text = routine(50000);
    const int keys = int(state.range(0));
    SourceView view;
    prepare(view);
    view.Document()->InsertImpl(0, 0, text);
    view.SetCaret(3, 25000);
    view.ensureCursorVisible();
    QPlainTextEdit plain;
    prepare(plain);
    plain.setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // Block numbers count from zero; moving three characters right sets the same spot as the
    // SourceView's SetCaret call above.
    QTextCursor cursor(plain.document()->findBlockByNumber(25000));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    plain.setTextCursor(cursor);
    plain.ensureCursorVisible();
    BenchRatio ratio("BM_TypeIntoMiddle", "a plain QPlainTextEdit", BenchRatio::AtMost, 2);
    double ours = 0;
    // Neither editor is reset between passes, so each pass types into a line lengthened by the
    // passes before it.
    for (auto _ : state) {
        const qint64 a = typeInto(view, keys);
        const qint64 b = typeInto(plain, keys);
        ours += double(a);
        ratio.add(double(a) / 1e6, double(b) / 1e6);
        state.SetIterationTime(double(a) / 1e9);
    }
    ratio.report(state);
    // Nanoseconds are divided by 1000 to get microseconds, then by the keys of one pass and the
    // pass count: 105,000,000 ns over 50 keys and 21 passes gives 100 microseconds a key.
    state.counters["us_per_key"] = ours / 1000.0 / double(keys) / double(state.iterations());
}
// Passes of 50 keys each: 1,050 keys in all.
BENCHMARK(BM_TypeIntoMiddle)->Arg(50)->UseManualTime()->Iterations(BenchRatio::Passes)->Unit(benchmark::kMillisecond);

qint64 showOneLine(const QString &line, bool wrapped)
{
    QElapsedTimer timer;
    SourceView view;
    // The unwrapped run uses the same class without this option, so the ratio isolates the cost of
    // wrapping.
    if (wrapped)
        view.ModifyViewOptions(SourceView::kWrap, 0);
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    timer.start();
    view.Document()->InsertImpl(0, 0, line);
    view.viewport()->repaint();
    view.repaint();
    return timer.nsecsElapsed();
}

void BM_ShowOneLongLineWrapped(benchmark::State &state)
{
    // The total length equals the argument: 524288 is "LONG" plus 524284 'v's.
    const QString line = QStringLiteral("LONG") + QString(int(state.range(0)) - 4, QLatin1Char('v'));
    BenchRatio ratio("BM_ShowOneLongLineWrapped/" + std::to_string(state.range(0)), "the line unwrapped",
                     BenchRatio::AtMost, 3);
    for (auto _ : state) {
        const qint64 a = showOneLine(line, true);
        const qint64 b = showOneLine(line, false);
        ratio.add(double(a) / 1e6, double(b) / 1e6);
        state.SetIterationTime(double(a) / 1e9);
    }
    ratio.report(state);
}
BENCHMARK(BM_ShowOneLongLineWrapped)->Arg(512 * 1024)->Arg(1024 * 1024)->UseManualTime()
    ->Iterations(BenchRatio::Passes)->Unit(benchmark::kMillisecond);

} // namespace
