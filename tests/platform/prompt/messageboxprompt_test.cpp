#include "messageboxprompt.h"

#include "shownbound.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QScreen>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using A = IUserPrompt::Answer;
using B = IUserPrompt::Buttons;

// What the box showed while it was up.
struct Shown
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Asks, and deals with the box through act as soon as it is up.
A askAndAct(MessageBoxPrompt &prompt, const IUserPrompt::Question &question,
            const std::function<void(QMessageBox *)> &act, Shown *shown = nullptr)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        if (shown) {
            shown->title = box->windowTitle();
            shown->text = box->text();
            shown->icon = box->icon();
            shown->defaultButton = box->standardButton(box->defaultButton());
        }
        act(box);
    });
    poll.start(5);
    return prompt.ask(question);
}

IUserPrompt::Question question(B buttons)
{
    IUserPrompt::Question q;
    q.text = "Proceed?";
    q.buttons = buttons;
    return q;
}

TEST(MessageBoxPrompt, EscapeAndTheCloseBoxGiveTheCautiousAnswer)
{
    MessageBoxPrompt prompt("Vantrel");
    const struct { B buttons; A answer; } cases[] = {
        {B::Ok, A::Ok},
        {B::OkCancel, A::Cancel},
        {B::AbortRetryIgnore, A::Abort},
        {B::YesNoCancel, A::Cancel},
        {B::YesNo, A::No},
        {B::RetryCancel, A::Cancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.buttons));
        IUserPrompt::Question q = question(c.buttons);
        q.defaultAnswer = offeredAnswers(c.buttons).first();   // Enter would say otherwise
        EXPECT_EQ(askAndAct(prompt, q, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }),
                  c.answer);
        EXPECT_EQ(askAndAct(prompt, q, [](QMessageBox *box) { box->close(); }), c.answer);
    }
}

TEST(MessageBoxPrompt, ShowsTheQuestionAndReturnsThePressedButton)
{
    MessageBoxPrompt prompt("Vantrel Sentry");
    IUserPrompt::Question q = question(B::YesNoCancel);
    q.text = "Sentry in Use\rline two\r\nline three";
    q.icon = IUserPrompt::Icon::Exclamation;
    q.defaultAnswer = A::No;
    Shown shown;
    const A answer = askAndAct(prompt, q, [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }, &shown);
    EXPECT_EQ(answer, A::No);
    EXPECT_EQ(shown.title, "Vantrel Sentry");   // no title of its own: the program's
    EXPECT_EQ(shown.text, "Sentry in Use\nline two\nline three");
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(shown.defaultButton, QMessageBox::No);

    q.title = "Save As";
    q.defaultAnswer = A::Retry;   // not offered: Enter presses the first button
    EXPECT_EQ(askAndAct(prompt, q, [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); }, &shown),
              A::Yes);
    EXPECT_EQ(shown.title, "Save As");
    EXPECT_EQ(shown.defaultButton, QMessageBox::Yes);
}

TEST(MessageBoxPrompt, ABoxStaysOnTheScreenAndItsLongTextScrolls)
{
    MessageBoxPrompt prompt("Vantrel");
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("line %1 of a long report from the server").arg(i);
    const struct { const char *what; QString text; bool scrolls; } cases[] = {
        {"20,000 lines", lines.join('\r'), true},
        {"one line of 200,000 characters", QString(200000, QLatin1Char('x')), true},
        {"a short text", QStringLiteral("Short"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        IUserPrompt::Question q = question(B::Ok);
        q.text = c.text;
        const A answer = askAndAct(prompt, q, [&](QMessageBox *box) {
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->frameGeometry().height(), screen.height());
            EXPECT_LE(box->width(), screen.width());
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
            auto *view = box->findChild<QPlainTextEdit *>();
            EXPECT_EQ(view && view->isVisible() && view->verticalScrollBar()->maximum() > 0, c.scrolls);
            if (view) {
                // The text from its start, as far as a box lays text out.
                const QString display = MessageBoxPrompt::forDisplay(c.text);
                const QString shown = view->toPlainText();
                const qsizetype fits = std::min<qsizetype>(display.size(), ShownBound::BoxChars);
                EXPECT_EQ(shown.left(fits), display.left(fits));
                EXPECT_LE(shown.size(), ShownBound::BoxChars + 100);
            }
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(answer, A::Ok);
    }
}

// A frame cuts a title wider than the room beside its icon and buttons: a box with a short
// text is still wide enough for its whole title, in the bold face frames often use, with
// that room left; however long the title, the box stays on the screen.
TEST(MessageBoxPrompt, ABoxIsWideEnoughForItsTitle)
{
    MessageBoxPrompt prompt("Vantrel");
    using I = IUserPrompt::Icon;
    const struct { const char *what; QString title; QString text; I icon; bool whole; } cases[] = {
        {"a refusal, no icon", QStringLiteral("Attach to 4003 failed"), QStringLiteral("Access denied"), I::None, true},
        {"a one-word text", QStringLiteral("Failed to restore initial namespace USER"), QStringLiteral("No"),
         I::Critical, true},
        {"a text wider than the title", QStringLiteral("Save As"),
         QStringLiteral("The routine could not be saved: the server refused it"), I::Exclamation, true},
        {"a title wider than the screen", QString(4000, QLatin1Char('W')), QStringLiteral("Short"), I::None, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        IUserPrompt::Question q = question(B::Ok);
        q.title = c.title;
        q.text = c.text;
        q.icon = c.icon;
        const A answer = askAndAct(prompt, q, [&](QMessageBox *box) {
            QFont bold = QApplication::font("QMdiSubWindowTitleBar");
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            const QRect screen = box->screen()->availableGeometry();
            if (c.whole) {
                // The frame's icon and three buttons take at least a line's height each.
                EXPECT_GE(box->width(), metrics.horizontalAdvance(box->windowTitle()) + 4 * metrics.height())
                    << box->width();
            }
            EXPECT_LE(box->width(), screen.width());
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        EXPECT_EQ(answer, A::Ok);
    }
}

// However long the text, a box lays out a bounded part of it (its start, and a note of
// how much is left out) and comes up at once; Ctrl+C copies the box with the whole text,
// from the button that has the keys as from the scrolling view without a selection.
TEST(MessageBoxPrompt, ALongTextIsLaidOutCutAndCopiedWhole)
{
    MessageBoxPrompt prompt("Vantrel");
    QStringList lines;
    for (int i = 0; i < 40000; ++i)
        lines << QStringLiteral("line %1 of the report").arg(i);
    const struct
    {
        const char *what;
        QString text;
        bool keysInView;   // the user clicked into the text first
        const char *note;
    } cases[] = {
        {"a short text", QStringLiteral("Short\rtext"), false, nullptr},
        {"4 MiB without a break", QString(4 << 20, QLatin1Char('v')), false, "[... 4,174,304 more characters not shown]"},
        {"4 MiB without a break, keys in the view", QString(4 << 20, QLatin1Char('v')), true,
         "[... 4,174,304 more characters not shown]"},
        {"40,000 lines", lines.join(QStringLiteral("\r\n")), false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::clipboard()->clear();
        IUserPrompt::Question q = question(B::Ok);
        q.title = QStringLiteral("Server");
        q.text = c.text;
        qsizetype laidOut = 0;
        QString shownText;
        const A answer = askAndAct(prompt, q, [&](QMessageBox *box) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            for (const QLabel *label : box->findChildren<QLabel *>())
                laidOut = std::max(laidOut, label->isVisible() ? label->text().size() : 0);
            auto *view = box->findChild<QPlainTextEdit *>();
            if (view && view->isVisible()) {
                laidOut = std::max(laidOut, view->toPlainText().size());
                shownText = view->toPlainText();
            } else {
                shownText = box->text();
            }
            if (c.keysInView) {
                ASSERT_NE(view, nullptr);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                ASSERT_EQ(QApplication::focusWidget(), view);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(answer, A::Ok);
        EXPECT_LE(laidOut, ShownBound::BoxChars + 100);
        const QString display = MessageBoxPrompt::forDisplay(c.text);
        if (c.note) {
            EXPECT_TRUE(shownText.endsWith(QLatin1String(c.note))) << shownText.right(80).toStdString();
        }
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.contains(QStringLiteral("Server\n"))) << copied.left(200).toStdString();
        EXPECT_TRUE(copied.contains(QLatin1Char('\n') + display + QLatin1Char('\n')))
            << copied.size() << " characters copied of " << display.size();
        EXPECT_FALSE(copied.contains(QLatin1String("more characters not shown")));
    }
}

// The box that lists preserved routines and the steps to reapply their changes: each
// step stands beside its number, a step continued on a tabbed line reads as one sentence
// (no word left alone on a line of its own), and every word of the text is shown.
TEST(MessageBoxPrompt, TabbedStepsStandBesideTheirNumbersAndWrapAsOneSentence)
{
    const QString text = QStringLiteral(
        "The following modified routines have been preserved as read-only documents:\r"
        "\r\tDEMO from USER\r\tNEW from USER\r\r"
        "To reapply the changes to a routine:\r\r"
        "1)\tRe-establish the connection.\r"
        "2)\tRe-open the routine if it already exists.\r"
        "3)\tUse Copy and Paste, taking account of any other changes\r"
        "\tthat may have occurred in the intervening period.\r"
        "4)\tSave the results of your editing.\r"
        "5)\tClose the read-only document containing the original preserved changes.");
    MessageBoxPrompt prompt("Vantrel");
    IUserPrompt::Question q = question(B::Ok);
    q.title = "Vantrel Server Disconnected Abruptly";
    q.icon = IUserPrompt::Icon::Exclamation;
    q.text = text;
    const A answer = askAndAct(prompt, q, [&](QMessageBox *box) {
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // The document the label lays its text out in; a plain label draws its text
        // as such a document would at its width.
        QTextDocument plain;
        QTextDocument *doc = label->findChild<QTextDocument *>();
        if (!doc || label->textFormat() != Qt::RichText) {
            plain.setDefaultFont(label->font());
            plain.setPlainText(label->text());
            plain.setTextWidth(label->contentsRect().width());
            doc = &plain;
        }
        doc->documentLayout();
        EXPECT_EQ(doc->toPlainText().simplified(), QString(text).replace('\r', ' ').replace('\t', ' ').simplified());

        const QFontMetrics metrics(label->font());
        bool sawChanges = false;
        QRectF number, step;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QString blockText = block.text();
            QTextLayout *layout = block.layout();
            for (int n = 0; layout && n < layout->lineCount(); ++n) {
                const QTextLine line = layout->lineAt(n);
                const QString shown = blockText.mid(line.textStart(), line.textLength()).trimmed();
                if (blockText.contains("taking account") && shown.split(' ').contains("changes")) {
                    sawChanges = true;
                    EXPECT_NE(shown, "changes");
                    // The continuation follows on, not from a line of its own.
                    EXPECT_TRUE(blockText.contains("changes that may")) << blockText.toStdString();
                }
                const QRectF where = doc->documentLayout()->blockBoundingRect(block);
                if (shown.startsWith("1)"))
                    number = QRectF(where.left() + line.x(), where.top(), metrics.horizontalAdvance("1)"), 1);
                const int at = int(shown.indexOf("Re-establish"));
                if (at >= 0)
                    step = QRectF(where.left() + line.cursorToX(line.textStart() + int(blockText.indexOf("Re-establish"))),
                                  where.top(), 1, 1);
            }
        }
        EXPECT_TRUE(sawChanges);
        ASSERT_FALSE(number.isNull());
        ASSERT_FALSE(step.isNull());
        // A step stands a few characters beside its number, not a tab stop away.
        EXPECT_LE(step.left() - number.right(), 4 * metrics.averageCharWidth());
        EXPECT_GE(step.left() - number.right(), metrics.averageCharWidth() / 2);
        QApplication::setActiveWindow(box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        EXPECT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    });
    EXPECT_EQ(answer, A::Ok);
}

TEST(MessageBoxPrompt, LineEndsBecomeLineBreaksOnlyForDisplay)
{
    EXPECT_EQ(MessageBoxPrompt::forDisplay("a\rb\r\nc\n\r\rd"), "a\nb\nc\n\n\nd");
    EXPECT_EQ(MessageBoxPrompt::forDisplay("plain"), "plain");
}

} // namespace
