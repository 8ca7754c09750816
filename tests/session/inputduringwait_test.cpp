// While the main window waits for the server's reply it reads no input: what the user
// clicks and types meanwhile stays queued in the window system and comes after the wait.
// It must not be carried out then, as the switched-off window would have dropped it;
// input given after the answer works at once.
//
// The test plays the window system: it stamps the user's input with its own input clock
// (installed as the program's) at the moment the server holds its reply, and queues it for
// the main window's platform window, which hands it on as it does real input: the click to
// the widget under it, the keys to the widget with the focus.
#include "mainwindowfixture.h"

#include "eventwait.h"

#include "command.h"
#include "commandmanager.h"
#include "commandui.h"
#include "frmcode.h"
#include "inputclock.h"
#include "mlink.h"
#include "mserver.h"
#include "routine.h"
#include "routines.h"
#include "sourcedocument.h"
#include "sourceview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace mserver;


// Input made ready on the GUI thread and given on the server's thread, while the GUI
// thread waits for the reply: each event is stamped as it is given and queued.
class QueuedInput
{
public:
    explicit QueuedInput(QWindow *target) : m_target(target) {}

    void press(QWidget *widget, QWidget *window) { button(QEvent::MouseButtonPress, widget, window); }
    void release(QWidget *widget, QWidget *window) { button(QEvent::MouseButtonRelease, widget, window); }

    // The pointer moved to `at` of `widget`, no button held.
    void move(QWidget *widget, const QPoint &at, QWidget *window)
    {
        add(new QMouseEvent(QEvent::MouseMove, widget->mapTo(window, at), widget->mapToGlobal(at), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier));
    }

    void click(QWidget *widget, QWidget *window)
    {
        press(widget, window);
        release(widget, window);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        add(new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        add(new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    }

    // Text an input method commits (a dead key, a compose sequence): it has no stamp and
    // goes to the widget with the focus, not through the window.
    void commit(QWidget *focus, const QString &text)
    {
        QInputMethodEvent *event = new QInputMethodEvent;
        event->setCommitString(text);
        m_commits.emplace_back(focus, event);
    }

    // On the server's thread, or on the GUI thread for input given after a wait.
    void give()
    {
        for (std::unique_ptr<QInputEvent> &event : m_events) {
            event->setTimestamp(playedInputTime());
            QCoreApplication::postEvent(m_target, event.release());
        }
        m_events.clear();
        for (auto &[focus, event] : m_commits)
            QCoreApplication::postEvent(focus, event.release());
        m_commits.clear();
    }

private:
    void add(QInputEvent *event) { m_events.emplace_back(event); }

    void button(QEvent::Type type, QWidget *widget, QWidget *window)
    {
        const QPointF at = widget->mapTo(window, widget->rect().center());
        const QPointF global = widget->mapToGlobal(widget->rect().center());
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        add(new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
    }

    QWindow *m_target;
    std::vector<std::unique_ptr<QInputEvent>> m_events;
    std::vector<std::pair<QPointer<QWidget>, std::unique_ptr<QInputMethodEvent>>> m_commits;
};

class InputDuringWaitTest : public StartedMainWindowTest
{
protected:
    void SetUp() override
    {
        StartedMainWindowTest::SetUp();
        setInputClock([] { return std::optional<quint32>(playedInputTime()); });
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        setInputClock({});
        StartedMainWindowTest::TearDown();
    }

    // Go Fast on the Debug tool bar.
    QWidget *goFastButton() const
    {
        QToolBar *debug = window->cmdMgr()->toolBar(QStringLiteral("tlbDebug"));
        if (!debug)
            return nullptr;
        for (QAction *action : debug->actions()) {
            QWidget *button = debug->widgetForAction(action);
            const auto *ui = button ? button->findChild<CommandUI *>() : nullptr;
            if (ui && ui->command() && ui->command()->id() == QLatin1String("DbgGoFast"))
                return button;
        }
        return nullptr;
    }
};

// Input given while a fetch or a save waits for the server: a click on Go Fast, typed keys
// (letters, and Shift+F5, Go Fast's own key), text an input method commits into the go-to
// box, and the release of Go Fast pressed before the wait. After the reply none of it runs
// the application or changes the routine or the box; Go Fast is drawn up again and no
// longer holds the pointer, which reaches the routine's window (its tip is asked). Then
// Go Fast clicked after the answer, stamped by the same clock, sends "GO".
TEST_F(InputDuringWaitTest, NothingGivenDuringAWaitIsCarriedOutAfterIt)
{
    struct Row
    {
        const char *name;
        bool typeAndSave;     // the wait is the save of "Z" typed into the open routine
        bool pressedBefore;   // Go Fast is pressed before the wait and released during it
    };
    const QString text = DemoLines.join("\r\n");
    const Fields sigDemo = {"SIG", "1", "DEMO", "USER", "0", text, "CACHE"};
    const QList<Row> rows = {{"a fetch", false, false}, {"a save", true, false},
                             {"a fetch while Go Fast is held down", false, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto *goFast = qobject_cast<QAbstractButton *>(goFastButton());
        ASSERT_NE(goFast, nullptr);
        QComboBox *goToBox = window->cmdMgr()->command("EdGoto")->uiObjects().first()->combo();
        ASSERT_NE(goToBox, nullptr);
        QueuedInput input(window->windowHandle());
        if (row.pressedBefore)
            input.release(goFast, window);
        else
            input.click(goFast, window);
        input.key(Qt::Key_Q, Qt::NoModifier, "q");
        input.key(Qt::Key_Q, Qt::NoModifier, "q");
        input.key(Qt::Key_F5, Qt::ShiftModifier);

        std::atomic<bool> pressed{!row.pressedBefore};
        std::atomic<bool> clickedAfterAnswer{false};
        const Step givenDuringTheWait = call("input during the wait", [&](Peer &, QString &) {
            input.give();
            return true;
        });
        QList<Step> script = {waitUntil(pressed, "Go Fast held down")};
        if (row.typeAndSave) {
            script << QList<Step>{send({"ED", "1", "DEMO", "USER"}), expectAck(),
                                  answer({"SIG", "1", "DEMO", "USER", "**"}, sigDemo), expectAck(),
                                  expect({"!SIP", "**"}), givenDuringTheWait, send({"!SIP"}), send({"SIP"}),
                                  expectAck()};
        } else {
            script << QList<Step>{send({"ED", "1", "DEMO", "USER"}), expectAck(),
                                  expect({"!SIG", "1", "DEMO", "USER", "**"}), givenDuringTheWait, send({"!SIG"}),
                                  send(sigDemo), expectAck()};
        }
        // The pointer that rests on X after the wait is the user's again: its tip is asked.
        if (row.pressedBefore)
            script << expect({"TIP", "*", "X"});
        script << call("the click after the answer", [&](Peer &peer, QString &why) {
            Fields frame;
            if (!peer.readFrame(frame, why))
                return false;
            why = "\"" + frame.join('|') + "\" before the click after the answer";
            return clickedAfterAnswer && frame == Fields{"GO", "1"};
        });
        script << close();
        MServer server(script);
        server.setStepTimeoutMs(20000);
        ASSERT_TRUE(server.startAccepted(*window->link()));
        window->setMState(1);

        if (row.pressedBefore) {
            ASSERT_TRUE(pumpUntil([&] { return goFast->isEnabled(); }, 20000));
            QueuedInput before(window->windowHandle());
            before.press(goFast, window);
            before.give();
            QCoreApplication::sendPostedEvents();
            ASSERT_TRUE(goFast->isDown());
            pressed = true;
        }
        auto active = [] { return Routine::from(Routines::instance().Active()); };
        ASSERT_TRUE(pumpUntil([&] { return active() && active()->Rtn() == "DEMO"; }, 20000))
            << server.failure().toStdString();
        if (row.typeAndSave) {
            QCoreApplication::processEvents();
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClicks(QApplication::focusWidget(), "Z");
            ASSERT_TRUE(active()->Modified());
            // Into the go-to box, where the input method's text would land.
            QTest::mouseClick(goToBox, Qt::LeftButton);
            ASSERT_TRUE(QApplication::focusWidget() == goToBox || goToBox->isAncestorOf(QApplication::focusWidget()));
            input.commit(QApplication::focusWidget(), "q");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        }
        ASSERT_TRUE(pumpUntil([&] { return !window->link()->InTransact(); }, 20000));
        // Whatever was queued during the wait arrives now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        // As fetched, or as saved: no key has changed it since, nor the box.
        ASSERT_NE(active(), nullptr);
        EXPECT_FALSE(active()->Modified());
        EXPECT_FALSE(active()->document()->Text().contains('q')) << active()->document()->Text().toStdString();
        EXPECT_FALSE(goToBox->currentText().contains('q')) << goToBox->currentText().toStdString();
        EXPECT_FALSE(goFast->isDown());
        EXPECT_EQ(window->MState(), 1);
        if (row.pressedBefore) {
            // Go Fast's press no longer holds the pointer: moved onto X in the routine, it
            // reaches the code window.
            auto *code = dynamic_cast<frmCode *>(active()->Window());
            ASSERT_NE(code, nullptr);
            SourceView *view = code->SourceView1();
            int x = 0, y = 0;
            view->DocToDevice(int(active()->TextOfLine(2).indexOf("X=")), 1, x, y);
            QueuedInput pointer(window->windowHandle());
            pointer.move(view->viewport(),
                         QPoint(x - view->MarginWidth() * view->CharWidth() + view->CharWidth() / 2,
                                y + view->CharHeight() / 2),
                         window);
            pointer.give();
            QCoreApplication::sendPostedEvents();
            ASSERT_TRUE(pumpUntil([&] { return server.received().size() >= 4; }, 20000)) << server.failure().toStdString();
        }

        clickedAfterAnswer = true;
        QueuedInput after(window->windowHandle());
        after.click(goFast, window);
        after.give();
        QCoreApplication::sendPostedEvents();
        // The script goes on only on ["GO","1"] after the answer, then closes at once, so
        // the state may already be past "running" here.
        EXPECT_TRUE(server.wait(20000)) << server.failure().toStdString();

        ASSERT_TRUE(pumpUntil([&] { return window->MState() == -1 && !window->link()->IsConnected(); }, 20000));
        for (const RoutineDocPtr &doc : Routines::instance().documents())
            Routines::instance().Remove(doc->Key(), false, true);
        while (window->preservedDocuments().count() > 0)
            window->releasePreservedDocument(window->preservedDocuments().item(1).get());
        goToBox->clearEditText();
        QCoreApplication::processEvents();
    }
}

} // namespace
