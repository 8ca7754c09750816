#pragma once

// The main window a session benchmark measures, up to the point where its own server
// takes over: a "SQ0" start with the settings of a first start, boxes recorded, its
// connection taken and greeted by a server at protocol 5.
#include "addin.h"
#include "benchtaskside.h"
#include "benchwire.h"
#include "frmmdi.h"
#include "isentrybooking.h"
#include "mlink.h"
#include "recordingprompt.h"
#include "userprompt.h"

#include <QString>

#include <memory>

namespace benchtask {

struct GreetedWindow
{
    std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
    frmMDI *window = nullptr;
    std::unique_ptr<Wire> server;   // the server's end of the connection
    Worker serverThread;
    QString error;   // why the window is not ready; empty when it is

    // ioTimeoutMs: how long the server's end waits for the window in one read.
    explicit GreetedWindow(int ioTimeoutMs = IoTimeoutMs)
    {
        const quint16 port = freePort();
        setUserPrompt(prompt);
        AddIn::setExitHook([](int) {});
        setSentryBookingFactory([port] { return std::unique_ptr<ISentryBooking>(new BenchBooking(port)); });
        AddIn::setCommandLine(QStringLiteral("SQ0"));
        AddIn::Main();
        window = AddIn::gfrmMDI();
        if (!window) {
            error = QStringLiteral("the main window did not start");
            return;
        }
        const int fd = connectLoopback(port);
        if (fd < 0 || !pumpUntil([this] { return window->link()->IsConnected(); })) {
            error = QStringLiteral("the main window did not take the connection");
            return;
        }
        server = std::make_unique<Wire>(fd, ioTimeoutMs);
        if (!runJobs({{&serverThread, [this] { return greet(*server); }}}))
            error = QStringLiteral("the greeting failed");
    }

    ~GreetedWindow()
    {
        server.reset();
        pumpUntil([this] { return !window || !window->link()->IsConnected(); }, 5000);
        AddIn::reset();
        AddIn::setExitHook({});
        setSentryBookingFactory({});
        setUserPrompt(nullptr);
    }

    GreetedWindow(const GreetedWindow &) = delete;
    GreetedWindow &operator=(const GreetedWindow &) = delete;

    static bool greet(Wire &s)
    {
        // Feature 4 names the level in the caption, 16 offers linewise stepping; no
        // Unicode (1) and no private variables (2).
        return s.write(frame({"HI", "CACHE", "x:1:5", "20", "NT"})) && s.expect(QString())
            && s.write(frame({"HI2", "", "4711", "USER"})) && s.expect(QString())
            && s.expect("IAM") && s.expect("BonE") && s.expect("CC") && s.expect("STPin")
            && s.expect("!NS") && s.write(frame({"!NS"})) && s.write(frame({"NS", "USER"}))
            && s.expect(QString()) && s.expect(QString());
    }

    bool suspended() const
    {
        return window->MState() == 1 && window->statusText() == QLatin1String("Application suspended");
    }
};

} // namespace benchtask
