// A server's text of megabytes, shown by the main window, until the window answers.
//   BigFieldToAcknowledgement/box/<MiB>: an "MSG" of one unbroken text, from its first
//     byte written until the server has the acknowledgement of the frame after it (the
//     box is answered as soon as it is up).
//   BigFieldToAcknowledgement/name/<MiB>: a "VAR+" row (protocol 5: acknowledged) whose
//     name is the text, until the acknowledgement of the frame after it, sent once the
//     row's own came back, so that the variables list has laid the row out.
// Target: at most 1 s at 30 MiB, and no more time per MiB at 30 MiB than twice that at
// 8 MiB (the time grows with the field, not faster; at 1 MiB the fixed cost of a box and
// the caches blur the figure). The figures include moving the frame over loopback and
// decoding it.
#include "addin.h"
#include "benchtaskside.h"
#include "frameassembler.h"
#include "framecodec.h"
#include "frmmdi.h"
#include "frmvars.h"
#include "heaptuning.h"
#include "isentrybooking.h"
#include "messageboxprompt.h"
#include "mlink.h"
#include "sessionbenchmain.h"
#include "varlistmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTcpServer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

using benchtask::BenchBooking;
using benchtask::connectLoopback;
using benchtask::freePort;

bool pumpUntil(const std::function<bool()> &pred, int timeoutMs = 120000)
{
    return benchtask::pumpUntil(pred, timeoutMs, 50);
}

using Clock = std::chrono::steady_clock;

constexpr double TargetMsAt30MiB = 1000;
constexpr double TargetGrowth = 2;   // ms per MiB at 30 MiB over ms per MiB at 8 MiB

QByteArray frame(const QStringList &fields)
{
    return FrameCodec::encode(fields, false);
}

// The server's end, read and written blocking on the thread that runs it.
class ServerEnd
{
public:
    explicit ServerEnd(int fd) : m_fd(fd) {}
    ~ServerEnd() { ::close(m_fd); }

    bool write(const QByteArray &bytes)
    {
        for (qint64 sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // Expects a message with this code (empty: the acknowledgement); "PING" is passed over.
    bool expect(const QString &code)
    {
        for (;;) {
            QStringList message;
            const FrameAssembler::TakeResult r = m_rx.take(message, false);
            if (r == FrameAssembler::Malformed)
                return false;
            if (r == FrameAssembler::Complete) {
                if (message.value(0) == QLatin1String("PING"))
                    continue;
                return message.value(0) == code && (!code.isEmpty() || message.isEmpty());
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 120000) <= 0)
                return false;
            char buffer[65536];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            m_rx.append(buffer, n);
        }
    }

private:
    int m_fd;
    FrameAssembler m_rx;
};

// Runs job on a thread of its own while the GUI thread's event loop runs.
bool runServer(const std::function<bool()> &job)
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread thread([&] {
        ok = job();
        done = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    const bool finished = pumpUntil([&] { return done.load(); });
    thread.join();
    return finished && ok;
}

// The main window of a "SQ0" start with real message boxes, greeted at protocol 5.
struct Task
{
    frmMDI *window = nullptr;
    std::unique_ptr<ServerEnd> server;
    QTimer answerBoxes;   // presses Enter in a box as soon as it is up and active
    QString error;

    Task()
    {
        const quint16 port = freePort();
        setUserPrompt(std::make_shared<MessageBoxPrompt>(QStringLiteral("Vantrel")));
        AddIn::setExitHook([](int) {});
        setSentryBookingFactory([port] { return std::unique_ptr<ISentryBooking>(new BenchBooking(port)); });
        AddIn::setCommandLine(QStringLiteral("SQ0"));
        AddIn::Main();
        window = AddIn::gfrmMDI();
        if (!window) {
            error = QStringLiteral("the main window did not start");
            return;
        }
        window->show();
        const int fd = connectLoopback(port);
        if (fd < 0 || !pumpUntil([this] { return window->link()->IsConnected(); })) {
            error = QStringLiteral("the main window did not take the connection");
            return;
        }
        server = std::make_unique<ServerEnd>(fd);
        QObject::connect(&answerBoxes, &QTimer::timeout, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible())
                box->accept();
        });
        answerBoxes.start(0);
        ServerEnd &s = *server;
        if (!runServer([&s] {
                return s.write(frame({"HI", "CACHE", "x:1:5", "20", "NT"})) && s.expect(QString())
                    && s.write(frame({"HI2", "", "4711", "USER"})) && s.expect(QString()) && s.expect("IAM")
                    && s.expect("BonE") && s.expect("CC") && s.expect("STPin") && s.expect("!NS")
                    && s.write(frame({"!NS"})) && s.write(frame({"NS", "USER"})) && s.expect(QString())
                    && s.expect(QString());
            })) {
            error = QStringLiteral("the greeting failed");
        }
    }

    ~Task()
    {
        answerBoxes.stop();
        server.reset();
        pumpUntil([this] { return !window || !window->link()->IsConnected(); }, 5000);
        AddIn::reset();
        AddIn::setExitHook({});
        setSentryBookingFactory({});
        setUserPrompt(nullptr);
    }
};

Task *g_task = nullptr;

// Median milliseconds per case, for the summary.
std::map<std::string, double> g_medianMs;

void BigFieldToAcknowledgement(benchmark::State &state)
{
    if (!g_task || !g_task->error.isEmpty()) {
        state.SkipWithError(g_task ? qPrintable(g_task->error) : "no task");
        return;
    }
    const bool box = state.range(0) == 0;
    const int mib = int(state.range(1));
    const QString big(qsizetype(mib) * 1024 * 1024, QLatin1Char('v'));
    const QByteArray bytes = box ? frame({"MSG", big}) : frame({"VAR+", "X", "1", "0", "1", "0", big, "1", "", "X"});
    const QByteArray next = frame({"SLO", "next"});
    std::vector<double> times;
    for (auto _ : state) {
        ServerEnd &s = *g_task->server;
        Clock::time_point t0, t1;
        const bool ok = runServer([&] {
            t0 = Clock::now();
            // The next frame's answer: a view lays out what it was given once the event
            // loop runs again, after the field's own acknowledgement has gone.
            const bool answered = s.write(bytes) && s.expect(QString()) && s.write(next) && s.expect(QString());
            t1 = Clock::now();
            return answered;
        });
        if (!ok) {
            state.SkipWithError("the frame was not acknowledged");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["ms_per_MiB"] = median / mib;
    g_medianMs[std::string(box ? "box" : "name") + "/" + std::to_string(mib)] = median;
}
BENCHMARK(BigFieldToAcknowledgement)
    ->ArgNames({"name", "MiB"})
    ->ArgsProduct({{0, 1}, {1, 8, 30}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void printSummary()
{
    for (const char *kind : {"box", "name"}) {
        const auto at8 = g_medianMs.find(std::string(kind) + "/8");
        const auto at30 = g_medianMs.find(std::string(kind) + "/30");
        if (at8 == g_medianMs.end() || at30 == g_medianMs.end())
            continue;
        for (int mib : {1, 8, 30}) {
            const auto it = g_medianMs.find(std::string(kind) + "/" + std::to_string(mib));
            if (it != g_medianMs.end())
                std::printf("BigFieldToAcknowledgement, %s, %d MiB: %.1f ms (%.1f ms per MiB)\n", kind, mib,
                            it->second, it->second / mib);
        }
        const double growth = (at30->second / 30) / (at8->second / 8);
        std::printf("  target at most %.0f ms at 30 MiB: %s; per MiB at 30 MiB %.2fx that at 8 MiB, "
                    "target at most %.0fx: %s\n",
                    TargetMsAt30MiB, at30->second <= TargetMsAt30MiB ? "met" : "NOT met", growth, TargetGrowth,
                    growth <= TargetGrowth ? "met" : "NOT met");
    }
}

} // namespace

int main(int argc, char **argv)
{
    keepHeapForFrames();   // as the program does at its start
    return runSessionBenchmarks(argc, argv, [] {
        {
            Task task;
            g_task = &task;
            benchmark::RunSpecifiedBenchmarks();
            g_task = nullptr;
        }
        printSummary();
    });
}
