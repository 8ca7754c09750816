// A stop in a deep call stack, as the main window handles it, against a stop as deep in
// one routine.
//   StopThroughRoutines/levels:N: from the server's "STKtop" until "VARend" of the stop
//     is acknowledged, for a stack of N levels each in a routine of its own ("STKtop 1",
//     then "STK 2" to "STK N"), the same stop as the one before, as after a step. The
//     reference: the same exchange with every level in one routine. Target: ratio <= 3
//     (the cost of a level must not grow with the windows already open).
// The passes alternate the two stops, so each stop through the N routines finds their
// windows released by the one before (at most five kept hidden) and fetches the others
// again, as a step out of a deep stack and back into it does.
//
// The server is played by a thread of its own over a blocking loopback socket that answers
// whatever the task asks ("SIG", "SIR", "PPG", "VAR*") and counts the acknowledgements it
// is owed; the main window works on the GUI thread, in its event loop.
#include "benchratio.h"
#include "benchwire.h"
#include "frmmdi.h"
#include "greetedwindow.h"
#include "recordingprompt.h"
#include "sessionbenchmain.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace benchtask;

QString routineName(int index)
{
    return QStringLiteral("R%1").arg(index, 3, 10, QLatin1Char('0'));
}

// The server's end: sends the stop's frames and answers the task's requests.
class StackServer
{
public:
    explicit StackServer(Wire &wire) : m_wire(wire) {}

    // "STKtop 1" and "STK 2" to "STK levels", level i in routineOf(i), then "STP 1" and
    // the variables; true when the task acknowledged all of it.
    // With topFirst the server reports its stop top first instead: "STKtop levels", then
    // "STK levels-1" down to "STK 1".
    bool stop(int levels, const std::function<QString(int)> &routineOf, bool topFirst = false)
    {
        for (int i = 1; i <= levels; ++i) {
            const int level = topFirst ? levels + 1 - i : i;
            const QString code = i == 1 ? QStringLiteral("STKtop") : QStringLiteral("STK");
            if (!send({code, QString::number(level), QStringLiteral("USER"), routineOf(level),
                       QStringLiteral("START"), QStringLiteral("1"), QStringLiteral("1")})
                || !answerUntilSettled(false))
                return false;
        }
        return send({QStringLiteral("STP"), QStringLiteral("1")}) && answerUntilSettled(true);
    }

private:
    bool send(const QStringList &fields)
    {
        ++m_owed;
        return m_wire.write(frame(fields));
    }

    // Answers until every message sent has its acknowledgement (and, with forVariables,
    // the variables were asked for).
    bool answerUntilSettled(bool forVariables)
    {
        bool variablesAsked = !forVariables;
        while (m_owed > 0 || !variablesAsked) {
            QStringList m;
            if (!m_wire.readFrame(m))
                return false;
            if (m.isEmpty()) {
                --m_owed;
                continue;
            }
            // A transaction's request ("!" and its code) is echoed, unacknowledged, before
            // its reply.
            QString code = m.value(0);
            if (code.startsWith(QLatin1Char('!'))) {
                if (!m_wire.write(frame({code})))
                    return false;
                code.remove(0, 1);
            }
            bool sent = true;
            if (code == QLatin1String("SIG")) {
                const QString rtn = m.value(2);
                const QString text = QStringList{rtn + QStringLiteral(" ; a level of a deep stack"),
                                                 QStringLiteral("START ; entry"), QStringLiteral(" Q")}
                                         .join(QStringLiteral("\r\n"));
                sent = send({QStringLiteral("SIG"), m.value(1), rtn, m.value(3), QStringLiteral("0"), text,
                             QStringLiteral("CACHE")});
            } else if (code == QLatin1String("SIR")) {
                sent = send({QStringLiteral("SIR")});
            } else if (code == QLatin1String("PPG")) {
                sent = send({QStringLiteral("PPG"), QStringLiteral("lenLABEL"), QStringLiteral("31")});
            } else if (code == QLatin1String("VAR*")) {
                variablesAsked = true;
                sent = send({QStringLiteral("VARend")});
            }
            if (!sent)
                return false;
        }
        return true;
    }

    Wire &m_wire;
    int m_owed = 0;   // messages sent whose acknowledgement has not come
};

// The main window greeted, and the server that stops it.
struct TaskSide : GreetedWindow
{
    std::unique_ptr<StackServer> stack;

    // A level of a slow build may take seconds; its figure is what is wanted, not a
    // broken exchange.
    TaskSide() : GreetedWindow(120000)
    {
        if (server)
            stack = std::make_unique<StackServer>(*server);
    }

    // One stop, timed from its first frame to the window saying it is suspended; -1 when
    // the exchange failed or a box came up.
    double stopMs(int levels, const std::function<QString(int)> &routineOf, bool topFirst = false)
    {
        settle();
        const Clock::time_point t0 = Clock::now();
        serverThread.post([&] { return stack->stop(levels, routineOf, topFirst); });
        // As long as a slow stop takes, so that the server's thread never outlives the
        // stop it plays.
        if (!pumpUntil([this] { return serverThread.done(); }, 600000) || !serverThread.succeeded()
            || !pumpUntil([this] { return suspended(); }) || !prompt->asked.empty())
            return -1;
        return microseconds(Clock::now() - t0) / 1000;
    }
};

TaskSide *g_task = nullptr;

using RoutineOf = std::function<QString(int)>;

QString distinctRoutine(int level)
{
    return routineName(level);
}

QString oneRoutine(int)
{
    return QStringLiteral("ONE");
}

// False, and the benchmark skipped, when the window is not ready.
bool ready(benchmark::State &state)
{
    if (!g_task->error.isEmpty())
        state.SkipWithError(g_task->error.toUtf8().constData());
    return g_task->error.isEmpty();
}

// Pass after pass, `pass` through the N routines against `pass` with every level in one
// routine; a pass gives the milliseconds of the stop it times, -1 when it failed.
void compareWithOneRoutine(benchmark::State &state, const char *name, const std::function<double(const RoutineOf &)> &pass)
{
    BenchRatio ratio(std::string(name) + "/levels:" + std::to_string(state.range(0)), "one routine as deep",
                     BenchRatio::AtMost, 3);
    for (auto _ : state) {
        const double ours = pass(distinctRoutine);
        const double reference = pass(oneRoutine);
        if (ours < 0 || reference < 0) {
            state.SkipWithError(g_task->prompt->asked.empty() ? "the exchange failed" : "a box came up");
            return;
        }
        ratio.add(ours, reference);
        state.SetIterationTime(ours / 1000);
    }
    ratio.report(state);
}

void StopThroughRoutines(benchmark::State &state)
{
    if (!ready(state))
        return;
    const int levels = int(state.range(0));
    const auto stop = [levels](const RoutineOf &routineOf) { return g_task->stopMs(levels, routineOf); };
    // The first stop through the routines opens them all; the figure is of the stops after.
    if (stop(distinctRoutine) < 0 || stop(oneRoutine) < 0) {
        state.SkipWithError("the first stops failed");
        return;
    }
    compareWithOneRoutine(state, "StopThroughRoutines", stop);
}
BENCHMARK(StopThroughRoutines)->ArgName("levels")->Arg(25)->Arg(100)
    ->UseManualTime()->Iterations(BenchRatio::Passes)->Unit(benchmark::kMillisecond);

// The same stop twice in a row, as a step that stays in the deepest routine sends it, the
// server reporting it top first ("STKtop N", then "STK N-1" down to "STK 1"): the second
// finds every level's window already open and needs no routine from the server. Each pass
// times the second stop of a pair, through the N routines and, for the reference, in one
// routine. (In the order of StopThroughRoutines, "STKtop 1" ends the deeper levels of the
// stop before and frees their documents, so every stop fetches all but the five kept.)
void SameStopThroughRoutines(benchmark::State &state)
{
    if (!ready(state))
        return;
    const int levels = int(state.range(0));
    compareWithOneRoutine(state, "SameStopThroughRoutines", [levels](const RoutineOf &routineOf) {
        // The first of the pair opens what the second finds.
        return g_task->stopMs(levels, routineOf, true) < 0 ? -1.0 : g_task->stopMs(levels, routineOf, true);
    });
}
BENCHMARK(SameStopThroughRoutines)->ArgName("levels")->Arg(25)->Arg(100)
    ->UseManualTime()->Iterations(BenchRatio::Passes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runSessionBenchmarks(argc, argv, [] {
        {
            TaskSide task;
            g_task = &task;
            benchmark::RunSpecifiedBenchmarks();
            g_task = nullptr;
        }
        BenchRatio::printReports();
    });
}
