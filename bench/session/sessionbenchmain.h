#pragma once

// The main() of a session benchmark: offscreen unless the caller picks a platform, and the
// settings of a first start in a folder of its own. `run` makes what the benchmarks
// measure, runs them and reports; it returns before the application goes.
//
//   int main(int argc, char **argv)
//   {
//       return runSessionBenchmarks(argc, argv, [] {
//           {
//               TaskSide task;   // the window and its server, gone before the report
//               g_task = &task;
//               benchmark::RunSpecifiedBenchmarks();
//               g_task = nullptr;
//           }
//           BenchRatio::printReports();
//       });
//   }
#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

inline int runSessionBenchmarks(int argc, char **argv, const std::function<void()> &run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    benchmark::Initialize(&argc, argv);
    run();
    benchmark::Shutdown();
    return 0;
}
