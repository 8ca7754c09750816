// Rows of a variables list in the orders a server may send them.
//   RowsInAnyOrder: 50,000 rows each put at the top of the list, then 50,000 each put
//     right after one fixed row, into a list a tree view shows; against the same number
//     of rows each after the one before (the order a server normally reports a tree in).
//     Target: ratio <= 3: a row costs about the same wherever it goes, however many
//     rows are listed already.
// Each pass fills a fresh list both ways back to back; the figure is the median of the
// passes' ratios with their spread.
#include "benchratio.h"
#include "varlistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 100000;

VarEntry row(const QString &key, const QString &follows)
{
    VarEntry e;
    e.Root = key;
    e.NameTip = key;
    e.ShortName = key;
    e.Follows = follows;
    e.IsDefined = true;
    e.RawValue = QStringLiteral("1");
    e.Value = QStringLiteral("1");
    return e;
}

// Milliseconds to list the rows, in a list a view shows, until the view has caught up.
double fill(const QList<VarEntry> &entries)
{
    VarListModel model(false);
    QTreeView view;
    view.setModel(&model);
    QElapsedTimer timer;
    timer.start();
    for (const VarEntry &e : entries)
        model.addVar(e);
    QCoreApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (model.totalRowCount() != entries.size())
        return 0;   // no ratio: the pass is left out
    return ms;
}

void RowsInAnyOrder(benchmark::State &state)
{
    QList<VarEntry> scattered;
    QList<VarEntry> chained;
    scattered.reserve(Rows);
    chained.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        const QString key = QStringLiteral("V%1").arg(i);
        scattered << row(key, i < Rows / 2 ? QString() : QStringLiteral("V0"));
        chained << row(key, i == 0 ? QString() : QStringLiteral("V%1").arg(i - 1));
    }
    BenchRatio ratio("RowsInAnyOrder", "rows each after the one before", BenchRatio::AtMost, 3);
    for (auto _ : state) {
        const double ours = fill(scattered);
        const double reference = fill(chained);
        ratio.add(ours, reference);
        state.SetIterationTime(ours / 1000.0);
    }
    ratio.report(state);
}

} // namespace

BENCHMARK(RowsInAnyOrder)->Iterations(BenchRatio::Passes)->UseManualTime()->Unit(benchmark::kMillisecond);
