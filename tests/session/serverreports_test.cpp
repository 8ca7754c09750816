#include "mainwindowfixture.h"

#include "framecodec.h"
#include "frmbreakpoints.h"
#include "frmcode.h"
#include "frmvars.h"
#include "gridcontrol.h"
#include "messageboxprompt.h"
#include "mlink.h"
#include "programsettings.h"
#include "routine.h"
#include "routines.h"
#include "sanitized.h"
#include "statusbar.h"

#include <QAbstractItemModel>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <ostream>

// What the main window makes of reports a server may send in an unusual order or with
// texts no server should send, played over a real link by the scripted server: reports
// naming the grids' entry rows, control characters in titles and the State panel, and
// variables rows that do not follow one another.

// Failures show texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace mserver;

// Every cell of a grid row: text, hidden string and picture.
QStringList rowCells(const GridControl *grid, int row)
{
    QStringList cells;
    for (int column = 0; column < grid->columnCount(); ++column)
        cells << grid->text(row, column) + QLatin1Char('|') + grid->hidden(row, column) + QLatin1Char('|')
                + grid->picture(row, column);
    return cells;
}

bool holdsControl(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

class ServerReportsTest : public ActiveMainWindowTest
{
};

} // namespace

// The last row of each grid is where the user types a new entry; it has an identifier
// like every row, but the server was never told of it.
TEST_F(ServerReportsTest, ReportsNamingTheEntryRowsChangeNothing)
{
    frmBreakpoints *pane = window->breakpointsPane();
    auto *bpList = dynamic_cast<GridControl *>(pane->BPList());
    auto *wpList = dynamic_cast<GridControl *>(pane->WPList());
    ASSERT_TRUE(bpList && wpList);
    ASSERT_EQ(bpList->rowCount(), 1);
    ASSERT_EQ(wpList->rowCount(), 1);
    const QString bpEntry = QString::number(bpList->rowId(0));
    const QString wpEntry = QString::number(wpList->rowId(0));
    const QStringList bpBefore = rowCells(bpList, 0);
    const QStringList wpBefore = rowCells(wpList, 0);

    QList<Step> script = serverGreetsAnyWindow();
    script << send({"BPU", bpEntry, "<UNDEFINED>X"}) << expectAck() << send({"BPU", bpEntry, "", "7"})
           << expectAck() << send({"WPU", wpEntry, "42", "0"}) << expectAck()
           << send({"WPU", wpEntry, "<UNDEFINED>", "1"}) << expectAck();
    MServer server(script);
    ASSERT_TRUE(server.startAccepted(*window->link()));
    ASSERT_TRUE(server.wait(20000)) << server.failure().toStdString();

    EXPECT_EQ(bpList->rowCount(), 1);
    EXPECT_EQ(wpList->rowCount(), 1);
    EXPECT_EQ(rowCells(bpList, 0), bpBefore);
    EXPECT_EQ(rowCells(wpList, 0), wpBefore);
}

// A title and the State panel are one line each: a server's control characters show as
// their symbols, so neither is cut short at a line break nor left empty.
TEST_F(ServerReportsTest, ControlCharactersInTitlesAndTheStatePanelShowAsSymbols)
{
    setUserPrompt(std::make_shared<MessageBoxPrompt>(QStringLiteral("Vantrel")));
    ProgramSettings &settings = programSettings();
    const bool counterWas = settings.CommandCounter;
    settings.CommandCounter = true;

    // Each box is read as it is shown and answered.
    QStringList boxTitles;
    const QMessageBox *answered = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !QApplication::focusWidget())
            return;
        // A key may come before the box takes it; it is pressed again, the box read once.
        if (box != answered)
            boxTitles << box->windowTitle();
        answered = box;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    watch.start(20);

    const QString rtn = QStringLiteral("DE\r\nMO");
    const QString demo = DemoLines.join("\r\n");
    QList<Step> script = serverGreetsAnyWindow();
    script << send({"MSG", "Read this", "0", "\r\n\a"}) << expectAck() << send({"CC", "12\r\n34\x7f"})
           << expectAck() << send({"STKtop", "1", "USER", rtn, "START", "0", "1"})
           << answer({"SIG", "1", rtn, "USER", "1"}, {"SIG", "1", rtn, "USER", "0", demo, "CACHE"})
           << answer({"PPG"}, {"PPG", "lenLABEL", "31"}) << expectAck() << expectAck() << expectAck();
    MServer server(script);
    ASSERT_TRUE(server.startAccepted(*window->link()));
    const bool played = server.wait(20000);
    settings.CommandCounter = counterWas;
    ASSERT_TRUE(played) << server.failure().toStdString();

    EXPECT_EQ(boxTitles, QStringList({QStringLiteral("\u240D\u240A\u2407")}));
    EXPECT_EQ(window->statusBarPanels()->statePanel()->shownText(), QStringLiteral("12\u240D\u240A34\u2421"));

    frmCode *code = codeWindowOf(rtn);
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return code->isVisible(); }));
    EXPECT_TRUE(code->windowTitle().contains(QStringLiteral("DE\u240D\u240AMO")))
        << code->windowTitle().toStdString();
    // Maximised, the code window's title joins the main window's.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(code->parentWidget()))
        frame->showMaximized();
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->isVisible()) {
            EXPECT_FALSE(holdsControl(w->windowTitle())) << w->metaObject()->className();
        }
    }
}

// Rows each put at the top, or each right after one fixed row, are all listed in the order
// their Follows give. What such rows cost as they grow in number is the benchmark's
// (varrows_bench); here a verdict must not hang on the machine's speed.
TEST_F(ServerReportsTest, VariablesRowsThatDoNotFollowOneAnotherAreListedInOrder)
{
    constexpr int Rows = 20000;
    constexpr int AtTop = Rows / 2;   // V0 … V(AtTop - 1) each at the top; the rest after V0
    QByteArray rows;
    rows.reserve(Rows * 48);
    for (int i = 0; i < Rows; ++i) {
        const QString key = QStringLiteral("V%1").arg(i);
        const QString follows = i < AtTop ? QString() : QStringLiteral("V0");
        rows += FrameCodec::encode({"VAR+", key, "1", "0", "1", "0", key, "1", follows, key}, false);
    }

    QList<Step> script = serverGreetsAnyWindow();
    script << sendRaw(rows) << send({"SLO", "next"}) << expectAck();
    MServer server(script);
    server.setStepTimeoutMs(60000 * sanitized::SlowFactor);
    ASSERT_TRUE(server.startAccepted(*window->link()));
    ASSERT_TRUE(server.wait(120000 * sanitized::SlowFactor)) << server.failure().toStdString();

    QTreeView *list = window->varsPane()->SelectedList();
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel *model = list->model();
    ASSERT_EQ(model->rowCount(), Rows);
    const auto keyAt = [model](int row) { return model->index(row, 0).data().toString(); };
    EXPECT_EQ(keyAt(0), QStringLiteral("V%1").arg(AtTop - 1));
    EXPECT_EQ(keyAt(AtTop - 1), QStringLiteral("V0"));
    EXPECT_EQ(keyAt(AtTop), QStringLiteral("V%1").arg(Rows - 1));
    EXPECT_EQ(keyAt(Rows - 1), QStringLiteral("V%1").arg(AtTop));
}
