#pragma once

// The server's side of a session benchmark: one end of a loopback connection read and
// written blocking on a thread of its own, the jobs that thread runs for the GUI thread,
// and the GUI thread's event loop run until they are done.
#include "benchtaskside.h"
#include "frameassembler.h"
#include "framecodec.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QStringList>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>

namespace benchtask {

// The event loop run until pred holds, with the time limit of a benchmark's exchange.
inline bool pumpUntil(const std::function<bool()> &pred, int timeoutMs = 20000)
{
    return pumpUntil(pred, timeoutMs, 200);
}

using Clock = std::chrono::steady_clock;

constexpr int IoTimeoutMs = 5000;

inline double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

inline QByteArray frame(const QStringList &fields)
{
    return FrameCodec::encode(fields, false);
}

// One end of a loopback connection, read and written blocking on the thread that owns
// it. Frames are ANSI: the greeting offers no Unicode.
class Wire
{
public:
    // ioTimeoutMs: how long one read may wait for the other end.
    explicit Wire(int fd, int ioTimeoutMs = IoTimeoutMs) : m_fd(fd), m_ioTimeoutMs(ioTimeoutMs) {}
    ~Wire()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;

    bool write(const QByteArray &bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    // The next message, decoded; the task's keep-alive "PING" is passed over.
    bool readFrame(QStringList &out)
    {
        for (;;) {
            const FrameAssembler::TakeResult r = m_rx.take(out, false);
            if (r == FrameAssembler::Malformed)
                return false;
            if (r == FrameAssembler::Complete) {
                if (out.value(0) == QLatin1String("PING"))
                    continue;
                return true;
            }
            if (!receive([this](const char *data, qint64 size) { m_rx.append(data, size); }))
                return false;
        }
    }

    // The next frame's bytes, cut by its length and not decoded: what the blocking
    // floor's task side does with what it is sent.
    bool skipFrame()
    {
        for (;;) {
            const qint64 have = m_raw.size() - m_rawPos;
            if (have >= 4) {
                const auto *p = reinterpret_cast<const uchar *>(m_raw.constData() + m_rawPos);
                const qint64 length = (qint64(p[0]) << 24) | (qint64(p[1]) << 16) | (qint64(p[2]) << 8) | p[3];
                if (length < 6)
                    return false;
                if (have >= length) {
                    m_rawPos += length;
                    if (m_rawPos == m_raw.size()) {
                        m_raw.resize(0);
                        m_rawPos = 0;
                    }
                    return true;
                }
            }
            if (!receive([this](const char *data, qint64 size) { m_raw.append(data, size); }))
                return false;
        }
    }

    // Expects a message with this code (empty: the acknowledgement).
    bool expect(const QString &code)
    {
        QStringList message;
        return readFrame(message) && message.value(0) == code && (!code.isEmpty() || message.isEmpty());
    }

private:
    template<typename Sink>
    bool receive(Sink sink)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, m_ioTimeoutMs) <= 0)
            return false;
        char buffer[65536];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        sink(buffer, n);
        return true;
    }

    int m_fd;
    int m_ioTimeoutMs;
    FrameAssembler m_rx;
    QByteArray m_raw;
    qint64 m_rawPos = 0;
};

// A thread that runs one job at a time for the GUI thread, and wakes the GUI thread's
// event loop when the job is done.
class Worker
{
public:
    Worker() { m_thread = std::thread([this] { loop(); }); }
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void post(std::function<bool()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = std::move(job);
            m_done = false;
        }
        m_wake.notify_one();
    }
    bool done() const { return m_done; }
    bool succeeded() const { return m_succeeded; }

private:
    void loop()
    {
        for (;;) {
            std::function<bool()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || m_job; });
                if (m_quit)
                    return;
                job = std::move(m_job);
                m_job = nullptr;
            }
            m_succeeded = job();
            m_done = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<bool()> m_job;
    bool m_quit = false;
    std::atomic<bool> m_done{true};
    std::atomic<bool> m_succeeded{true};
    std::thread m_thread;
};

// Lets the GUI thread finish what the last exchange left it (layouts, a repaint), so that
// the next exchange, ours or the raw pair's, starts at an idle event loop, as a stop that
// follows the user's step does; neither side then waits behind the other's work.
inline void settle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100 && dispatcher->processEvents(QEventLoop::AllEvents); ++turn) {
    }
}

// Runs the jobs, each on its worker, and the GUI thread's event loop until all are done.
inline bool runJobs(std::initializer_list<std::pair<Worker *, std::function<bool()>>> jobs,
             const std::function<void()> &afterEvents = {})
{
    for (const auto &[worker, job] : jobs)
        worker->post(job);
    const bool finished = pumpUntil([&] {
        if (afterEvents)
            afterEvents();
        for (const auto &job : jobs) {
            if (!job.first->done())
                return false;
        }
        return true;
    });
    if (!finished)
        return false;
    for (const auto &job : jobs) {
        if (!job.first->succeeded())
            return false;
    }
    return true;
}

} // namespace benchtask
