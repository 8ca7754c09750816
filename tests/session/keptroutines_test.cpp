// Routines a session leaves behind, met again in the next session of the same window: a
// read-only copy kept for the stack display, and an edited routine preserved read-only
// after its server dropped the link. Server A opens them, goes, and server B connects to
// the listening task; the test is the user, and asserts on the frames B got.
#include "mainwindowfixture.h"

#include "frmcode.h"
#include "frmfilesaveas.h"
#include "frmstack.h"
#include "mlink.h"
#include "mserver.h"
#include "routine.h"
#include "routines.h"
#include "sourcedocument.h"
#include "sourceview.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <memory>

namespace {

using namespace mserver;

// A routine with a variable to rest the pointer on and a command on line 3.
const QStringList KeptLines = {
    "DEMO ; a routine kept from one session to the next",
    "START S TOTAL=1",
    " W TOTAL",
    " Q",
};

// Server B of the test: it connects to the task, greets, and then plays `session`.
QList<Step> greetedBy(quint16 port, const QList<Step> &session)
{
    return QList<Step>{connectTo(port)} + serverGreets(QStringLiteral("4712")) + session;
}

class KeptRoutinesTest : public ActiveMainWindowTest
{
protected:
    void TearDown() override
    {
        for (const RoutineDocPtr &doc : Routines::instance().documents())
            Routines::instance().Remove(doc->Key(), false, true);
        while (window && window->preservedDocuments().count() > 0)
            window->releasePreservedDocument(window->preservedDocuments().item(1).get());
        ActiveMainWindowTest::TearDown();
    }

    // The task is free again once A's end has run to its end.
    bool free() const
    {
        return window->MState() == -1 && !window->link()->IsConnected() && !window->link()->EndPending();
    }

    static std::shared_ptr<Routine> demo()
    {
        return Routine::from(Routines::instance().Item(QStringLiteral("USER^DEMO^1")));
    }
};

// A stack level of A shows DEMO read-only, and A goes: DEMO is kept, hidden, with its marks.
// B stops in DEMO too and confirms the kept text with "SIR", with or without a new text.
// From then on DEMO is B's: the pointer resting on TOTAL asks B for its value, and Run to
// Cursor (Ctrl+F8) runs B's process to line 3.
TEST_F(KeptRoutinesTest, ARoutineKeptFromTheLastSessionServesTheNextOnceItsServerConfirmedIt)
{
    struct Row
    {
        const char *name;
        Fields sirReply;
        QList<Step> afterReply;   // what loading a new text asks of the server
    };
    const QString text = KeptLines.join("\r\n");
    const QList<Row> rows = {
        {"the kept text is current", {"SIR"}, {}},
        {"a new text comes", {"SIR", "1", "DEMO", "USER", text + "\r\n ; changed on B", "B2"},
         {answer({"PPG"}, {"PPG"}), expectAck()}},
    };
    const Fields stopInDemo = {"STKtop", "1", "USER", "DEMO", "START", "1", "1"};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MServer a({
            send(stopInDemo),
            answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", text, "A1"}),
            expectAck(),
            expectAck(),
            close(),
        });
        a.setStepTimeoutMs(20000);
        ASSERT_TRUE(a.startAccepted(*window->link()));
        ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
        ASSERT_NE(demo(), nullptr);
        ASSERT_FALSE(demo()->Visible());

        std::atomic<bool> checked{false};
        MServer b(greetedBy(taskPort, QList<Step>{send(stopInDemo), answer({"SIR", "1", "DEMO", "USER", "A1"}, row.sirReply)}
                                          + row.afterReply
                                          + QList<Step>{expectAck(), expectAck(), expect({"TIP", "*", "TOTAL"}),
                                                        expect({"GO", "+3", "DEMO"}), waitUntil(checked, "the checks"),
                                                        close()}));
        b.setStepTimeoutMs(20000);
        b.start();
        // The greeting, "!SIR", what loading asked, the acknowledgements of the reply and the level.
        const int framesToTheStop = 2 + int(greetingAnswer().size()) + 1 + int(row.afterReply.size()) + 2;
        ASSERT_TRUE(pumpUntil([&] { return b.received().size() >= framesToTheStop && !window->link()->InTransact(); },
                              20000))
            << b.failure().toStdString();
        auto doc = demo();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(doc->Visible());
        // The stop's state; the stop itself would also ask for the level's variables.
        window->setMState(1);
        auto *code = dynamic_cast<frmCode *>(doc->Window());
        ASSERT_NE(code, nullptr);
        SourceView *view = code->SourceView1();
        QCoreApplication::processEvents();

        // The pointer comes to rest on TOTAL in line 2.
        QTest::mouseMove(view->viewport(), QPoint(1, 1));
        int x = 0, y = 0;
        view->DocToDevice(int(doc->TextOfLine(2).indexOf("TOTAL")) + 1, 1, x, y);
        const int viewportX = x - view->MarginWidth() * view->CharWidth();
        QTest::mouseMove(view->viewport(), QPoint(viewportX + view->CharWidth() / 2, y + view->CharHeight() / 2));
        ASSERT_TRUE(pumpUntil([&] { return b.received().size() > framesToTheStop; }, 20000))
            << b.failure().toStdString();

        // A click into line 3, then Run to Cursor from the keys.
        view->DocToDevice(3, 2, x, y);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(x - view->MarginWidth() * view->CharWidth() + 1, y + view->CharHeight() / 2));
        ASSERT_EQ(view->CaretLine(), 2);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8, Qt::ControlModifier);
        ASSERT_TRUE(pumpUntil([&] { return b.received().size() > framesToTheStop + 1; }, 20000))
            << b.failure().toStdString();
        checked = true;
        EXPECT_TRUE(b.wait(20000)) << b.failure().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
        Routines::instance().Remove(QStringLiteral("USER^DEMO^1"), false, true);
    }
}

// B stops in MAIN with DEMO one level down: the deeper level leaves the kept DEMO behind,
// unconfirmed. A click on its row in the Stack pane shows it: B is asked to confirm it
// first ("SIR"), and from then on the pointer resting on TOTAL asks B for its value.
TEST_F(KeptRoutinesTest, AStackRowClickConfirmsAKeptRoutineBeforeItIsShown)
{
    const QString text = KeptLines.join("\r\n");
    MServer a({
        send({"STKtop", "1", "USER", "DEMO", "START", "1", "1"}),
        answer({"SIG", "1", "DEMO", "USER", "1"}, {"SIG", "1", "DEMO", "USER", "0", text, "A1"}),
        expectAck(),
        expectAck(),
        close(),
    });
    a.setStepTimeoutMs(20000);
    ASSERT_TRUE(a.startAccepted(*window->link()));
    ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
    ASSERT_NE(demo(), nullptr);

    std::atomic<bool> checked{false};
    MServer b(greetedBy(taskPort, {
        send({"STKtop", "2", "USER", "MAIN", "GO", "0", "1"}),
        answer({"SIG", "1", "MAIN", "USER", "1"}, {"SIG", "1", "MAIN", "USER", "0", "MAIN ;\r\nGO D START^DEMO\r\n Q", "B1"}),
        answer({"PPG"}, {"PPG"}),
        expectAck(),
        expectAck(),
        expectAck(),
        send({"STK", "1", "USER", "DEMO", "START", "1", "1"}),
        expectAck(),
        send({"STP", "2"}),
        expectAck(),
        expect({"VAR*", "2", "*", ""}),
        send({"VARend"}),
        expectAck(),
        answer({"SIR", "1", "DEMO", "USER", "A1"}, {"SIR"}),
        expectAck(),
        expect({"VAR*", "1", "*", ""}),
        send({"VARend"}),
        expectAck(),
        expect({"TIP", "*", "TOTAL"}),
        waitUntil(checked, "the checks"),
        close(),
    }));
    b.setStepTimeoutMs(20000);
    b.start();
    QTreeWidget *stack = window->stackPane()->Stack();
    ASSERT_TRUE(pumpUntil([&] { return window->MState() == 1 && stack->topLevelItemCount() == 2; }, 20000))
        << b.failure().toStdString();
    EXPECT_FALSE(demo()->session().isCurrent());

    // The click on level 1's row, where the row is drawn.
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < stack->topLevelItemCount(); ++i) {
        if (stack->topLevelItem(i)->text(0) == "1")
            row = stack->topLevelItem(i);
    }
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(stack->viewport(), Qt::LeftButton, {}, stack->visualItemRect(row).center());
    ASSERT_TRUE(pumpUntil([&] { return demo()->session().isCurrent() && demo()->Visible(); }, 20000))
        << b.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return window->MState() == 1; }, 20000)) << b.failure().toStdString();

    auto *code = dynamic_cast<frmCode *>(demo()->Window());
    ASSERT_NE(code, nullptr);
    SourceView *view = code->SourceView1();
    QCoreApplication::processEvents();
    const qsizetype before = b.received().size();
    QTest::mouseMove(view->viewport(), QPoint(1, 1));
    int x = 0, y = 0;
    view->DocToDevice(int(demo()->TextOfLine(2).indexOf("TOTAL")) + 1, 1, x, y);
    const int viewportX = x - view->MarginWidth() * view->CharWidth();
    QTest::mouseMove(view->viewport(), QPoint(viewportX + view->CharWidth() / 2, y + view->CharHeight() / 2));
    ASSERT_TRUE(pumpUntil([&] { return b.received().size() > before; }, 20000)) << b.failure().toStdString();
    checked = true;
    EXPECT_TRUE(b.wait(20000)) << b.failure().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
}

// The File menu's Save As, from the keys, on the routine that is active.
void chooseSaveAs(frmMDI *window)
{
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
    QTest::keyClick(menu, Qt::Key_A);
}

// What the Save As dialog says to B around a save: "+", the namespace, the lists, the
// listing of the proposed name (the label of line 1, ZDEMO once the user's Z went before
// it) in USER; after the save the namespace restored and "-".
QList<Step> saveAsExchange(const QList<Step> &save)
{
    return QList<Step>{expect({"+"}), answer({"NS"}, {"NS", "USER"}), expectAck(),
                       answer({"NSL"}, {"NSL", "Namespaces", "|USER"}), expectAck(),
                       expect({"NSS", "USER"}), expect({"SIL", "1", "1", "", "ZDEMO", "25"}),
                       send({"NS", "USER"}), expectAck(), send({"SIL", "1", "", "", "", ""}), expectAck()}
           + save + QList<Step>{answer({"NSS", "USER"}, {"NS", "USER"}), expectAck(), expect({"-"})};
}

// A drops the link while DEMO holds the user's edit: DEMO is preserved read-only. B
// connects; Ctrl+S refuses and points to Save As, which stores the preserved text on B,
// under a new name and under its own: each time B is asked first ("SIN"), then the text
// goes ("SIP"). The routine is then an ordinary document of B's, writable, and no longer
// preserved. Over DEMO open on B too, Save As refuses with the box and asks B nothing;
// the preserved routine stays as it was.
TEST_F(KeptRoutinesTest, SaveAsStoresAPreservedRoutineOnTheNextServer)
{
    struct Row
    {
        const char *name;
        QString savedAs;
        bool openOnB;   // B has opened DEMO for editing before the user saves
    };
    const QList<Row> rows = {{"under a new name", "DEMO2", false},
                             {"under its own name", "DEMO", false},
                             {"over the same routine open on B", "DEMO", true}};
    const QString openText = "This routine is already open. You cannot overwrite it.";
    const QString text = KeptLines.join("\r\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> typed{false};
        MServer a({
            send({"ED", "1", "DEMO", "USER"}),
            expectAck(),
            answer({"SIG", "1", "DEMO", "USER", "0"}, {"SIG", "1", "DEMO", "USER", "0", text, "A1"}),
            expectAck(),
            waitUntil(typed, "the user's edit"),
            reset(),
        });
        a.setStepTimeoutMs(20000);
        ASSERT_TRUE(a.startAccepted(*window->link()));
        ASSERT_TRUE(pumpUntil([&] { return demo() && demo()->Visible() && !window->link()->InTransact(); }, 20000))
            << a.failure().toStdString();
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), "Z");
        const std::shared_ptr<Routine> kept = demo();
        ASSERT_TRUE(kept->Modified());
        typed = true;
        ASSERT_TRUE(a.wait(20000)) << a.failure().toStdString();
        // The abrupt-end box is answered (the recording prompt) before B connects.
        ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
        ASSERT_TRUE(window->isPreservedDocument(kept.get()));
        const QString keptText = kept->saveText();
        prompt->asked.clear();

        std::atomic<bool> checked{false};
        QList<Step> onB;
        if (row.openOnB)
            onB << send({"ED", "1", "DEMO", "USER"}) << expectAck()
                << answer({"SIG", "1", "DEMO", "USER", "0"}, {"SIG", "1", "DEMO", "USER", "0", text, "B1"})
                << answer({"PPG"}, {"PPG"}) << expectAck() << expectAck();
        const QList<Step> save =
            row.openOnB ? QList<Step>{}
                        : QList<Step>{answer({"SIN", "1", row.savedAs, "USER"}, {"SIM"}), expectAck(),
                                      answer({"SIP", "1", row.savedAs, "USER", keptText}, {"SIP"}), expectAck()};
        onB << saveAsExchange(save) << waitUntil(checked, "the checks") << close();
        MServer b(greetedBy(taskPort, onB));
        b.setStepTimeoutMs(20000);
        b.start();
        const int beforeSaveAs = 2 + int(greetingAnswer().size()) + (row.openOnB ? 5 : 0);
        ASSERT_TRUE(pumpUntil([&] { return b.received().size() >= beforeSaveAs && !window->link()->InTransact(); },
                              20000))
            << b.failure().toStdString();
        window->setMState(1);
        kept->Activate(true);
        QCoreApplication::processEvents();

        // Ctrl+S cannot save it under the ended session's lock; its box names the way that can.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(prompt->asked.size(), 1u);
        EXPECT_TRUE(prompt->asked[0].text.contains("use Save As")) << prompt->asked[0].text.toStdString();
        prompt->asked.clear();

        // The user while the dialog is up: once its listing is in, the name, then Save.
        frmFileSaveAs *dialog = window->fileSaveAsDialog();
        bool saved = false;
        int ticksSinceSave = 0;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // A dialog that stays up after Save refused the save: Cancel, as the user would.
            if (saved && dialog->isVisible() && (!prompt->asked.empty() || ++ticksSinceSave > 500))
                dialog->cmdCancel()->click();
            if (saved || !dialog->isVisible() || dialog->outstanding() != 0)
                return;
            QApplication::setActiveWindow(dialog);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || (focus != dialog->cboSvrItems() && !dialog->cboSvrItems()->isAncestorOf(focus)))
                return;
            saved = true;
            QTest::keyClicks(QApplication::focusWidget(), row.savedAs);
            QTest::mouseClick(dialog->cmdSave(), Qt::LeftButton);
        });
        user.start();
        chooseSaveAs(window);
        user.stop();
        ASSERT_TRUE(saved) << b.failure().toStdString();
        // The dialog's last word to B.
        ASSERT_TRUE(pumpUntil([&] { return !b.received().isEmpty() && b.received().last() == Fields{"-"}; }, 20000))
            << b.failure().toStdString();

        if (row.openOnB) {
            ASSERT_EQ(prompt->asked.size(), 1u);
            EXPECT_EQ(prompt->asked[0].text, openText);
            EXPECT_TRUE(window->isPreservedDocument(kept.get()));
            EXPECT_NE(Routines::instance().Item("USER^DEMO^1"), kept);
            EXPECT_TRUE(kept->ReadOnly());
            EXPECT_TRUE(kept->Modified());
            EXPECT_EQ(kept->saveText(), keptText);
        } else {
            EXPECT_TRUE(prompt->asked.empty()) << prompt->asked.front().text.toStdString();
            EXPECT_FALSE(window->isPreservedDocument(kept.get()));
            EXPECT_EQ(Routines::instance().Item("USER^" + row.savedAs + "^1"), kept);
            EXPECT_EQ(kept->Rtn(), row.savedAs);
            EXPECT_FALSE(kept->ReadOnly());
            EXPECT_FALSE(kept->Modified());
            EXPECT_TRUE(kept->session().isCurrent());
        }
        checked = true;
        EXPECT_TRUE(b.wait(20000)) << b.failure().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return free(); }, 20000));
        prompt->asked.clear();
    }
}

} // namespace
