#include "messageboxprompt.h"

#include "shownbound.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

QMessageBox::Icon boxIcon(IUserPrompt::Icon icon)
{
    switch (icon) {
    case IUserPrompt::Icon::Critical: return QMessageBox::Critical;
    case IUserPrompt::Icon::Question: return QMessageBox::Question;
    case IUserPrompt::Icon::Exclamation: return QMessageBox::Warning;
    case IUserPrompt::Icon::Information: return QMessageBox::Information;
    case IUserPrompt::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons boxButtons(IUserPrompt::Buttons buttons)
{
    using B = IUserPrompt::Buttons;
    switch (buttons) {
    case B::Ok: return QMessageBox::Ok;
    case B::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case B::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case B::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case B::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case B::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton boxButton(IUserPrompt::Answer answer)
{
    using A = IUserPrompt::Answer;
    switch (answer) {
    case A::Ok: return QMessageBox::Ok;
    case A::Cancel: return QMessageBox::Cancel;
    case A::Abort: return QMessageBox::Abort;
    case A::Retry: return QMessageBox::Retry;
    case A::Ignore: return QMessageBox::Ignore;
    case A::Yes: return QMessageBox::Yes;
    case A::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// A box that shows a cut text (ShownBound) and still copies the whole of it: Ctrl+C on a
// message box puts its title, text and buttons on the clipboard, and a user who copies a
// server's long message wants all of it, not the part that fitted.
class WholeTextBox : public QMessageBox
{
public:
    WholeTextBox(Icon icon, const QString &title, const QString &shownText, StandardButtons buttons,
                 const QString &wholeText, const QString &wholeTitle)
        : QMessageBox(icon, title, shownText, buttons), m_wholeText(wholeText), m_wholeTitle(wholeTitle)
    {
    }

    // The scrolling view of a long text takes Ctrl+C for its selection; without one the
    // keys copy the box as they do everywhere else in it.
    void watchView(QPlainTextEdit *view)
    {
        m_view = view;
        view->installEventFilter(this);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event == QKeySequence::Copy) {
            copyWhole();
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key == QKeySequence::Copy && !m_view->textCursor().hasSelection()) {
                if (event->type() == QEvent::KeyPress)
                    copyWhole();
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    // The layout the toolkit's own box copies in, with the whole title and text.
    void copyWhole()
    {
        const QString rule = QStringLiteral("---------------------------\n");
        QString copied = rule + m_wholeTitle + QLatin1Char('\n') + rule + MessageBoxPrompt::forDisplay(m_wholeText)
            + QLatin1Char('\n') + rule;
        for (const QAbstractButton *button : buttons())
            copied += button->text() + QStringLiteral("   ");
        copied += QLatin1Char('\n') + rule;
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(copied);
    }

    QString m_wholeText;    // as the question has it, line ends and all
    QString m_wholeTitle;
    QPlainTextEdit *m_view = nullptr;
};

// A box sizes itself to its whole text, however tall: a server's message of thousands of
// lines would put the buttons far below the screen. Such a text is shown in a read-only
// view that scrolls, as wide as the text needs and no taller than half the screen, which
// leaves room for the title, the icon and the buttons.
QPlainTextEdit *scrollLongText(QMessageBox &box, const QString &text)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const QScreen *screen = box.screen();
    if (!label || !grid || !screen)
        return nullptr;
    const QRect available = screen->availableGeometry();
    const int maxHeight = available.height() / 2;
    const int maxWidth = qMin(available.width() / 2, 640);
    const QFontMetrics metrics(label->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, maxWidth, INT_MAX / 2),
                                              Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextExpandTabs, text);
    if (needed.height() <= maxHeight)
        return nullptr;

    auto *view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("longText"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    view->setPalette(palette);
    view->setFont(label->font());
    view->setPlainText(text);
    delete grid->replaceWidget(label, view);
    label->hide();
    // The box fixes its own size from its parts' minimum sizes, so the view states its own.
    view->setFixedSize(needed.width() + view->verticalScrollBar()->sizeHint().width()
                           + 2 * int(view->document()->documentMargin()),
                       maxHeight);
    return view;
}

// The window manager draws the title in the frame, beside the window's icon and its
// buttons, and cuts a title wider than the room left ("Atta...ailed"): the box the
// toolkit sizes to its text alone is often that narrow. The row of buttons spans the
// box, so its minimum width makes the box wide enough for the whole title, in the bold
// face many frames use, with room for the frame's icon and buttons; never wider than the
// screen.
void leaveRoomForTitle(QMessageBox &box, const QString &title)
{
    auto *buttons = box.findChild<QDialogButtonBox *>();
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const QScreen *screen = box.screen();
    const int at = grid && buttons ? grid->indexOf(buttons) : -1;
    if (at < 0 || !screen || title.isEmpty())
        return;
    // What the box holds beside the row of buttons: its margins, and the icon's column
    // when the row starts after it.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    const QMargins margins = grid->contentsMargins();
    int beside = margins.left() + margins.right();
    if (column > 0 && box.icon() != QMessageBox::NoIcon) {
        if (auto *icon = box.findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label")))
            beside += icon->sizeHint().width() + std::max(0, grid->horizontalSpacing());
    }
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int frameParts = 8 * metrics.height();   // the icon, three buttons, the gaps
    const int needed = metrics.horizontalAdvance(title) + frameParts;
    const int widest = screen->availableGeometry().width() * 9 / 10;
    buttons->setMinimumWidth(std::max(buttons->minimumWidth(), std::min(needed, widest) - beside));
}

} // namespace

QString MessageBoxPrompt::withTabsLaidOut(const QString &display, const QFontMetrics &metrics)
{
    if (!display.contains(QLatin1Char('\t')))
        return QString();
    struct Row
    {
        QString lead;   // before the tab: a step's number, or nothing for an indented line
        QString text;
    };
    // A run of tabbed lines becomes one table; a line that only continues the step above
    // (a tab and nothing before it) joins that step, so the box wraps it as one sentence.
    QList<QList<Row>> tables;
    QStringList html;
    auto closeTable = [&] {
        if (tables.isEmpty() || tables.last().isEmpty())
            return;
        int leadWidth = 0;
        for (const Row &row : tables.last())
            leadWidth = std::max(leadWidth, metrics.horizontalAdvance(row.lead));
        const int indent = std::max(leadWidth + 2 * metrics.averageCharWidth(), 4 * metrics.averageCharWidth());
        QString table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
        for (const Row &row : tables.last()) {
            table += QStringLiteral("<tr><td width=\"%1\">%2</td><td>%3</td></tr>")
                         .arg(indent)
                         .arg(row.lead.toHtmlEscaped(), row.text.toHtmlEscaped());
        }
        html << table + QStringLiteral("</table>");
        tables.last().clear();
    };
    tables.append(QList<Row>());
    for (const QString &line : display.split(QLatin1Char('\n'))) {
        const int tab = int(line.indexOf(QLatin1Char('\t')));
        if (tab < 0) {
            closeTable();
            html << QStringLiteral("<p style=\"margin:0\">%1</p>")
                        .arg(line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped());
            continue;
        }
        const QString lead = line.left(tab).trimmed();
        const QString text = line.mid(tab + 1).split(QLatin1Char('\t')).join(QLatin1Char(' ')).trimmed();
        QList<Row> &rows = tables.last();
        if (lead.isEmpty() && !rows.isEmpty() && !rows.last().lead.isEmpty())
            rows.last().text += QLatin1Char(' ') + text;
        else
            rows.append({lead, text});
    }
    closeTable();
    return html.join(QString());
}

MessageBoxPrompt::MessageBoxPrompt(const QString &defaultTitle)
    : m_defaultTitle(defaultTitle)
{
}

QString MessageBoxPrompt::forDisplay(const QString &text)
{
    QString display = text;
    display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return display;
}

IUserPrompt::Answer MessageBoxPrompt::ask(const Question &question)
{
    // Only a bounded part of the text is laid out, whatever its length; the rest is
    // counted at its end and is still copied with the box.
    const QString title = question.title.isEmpty() ? m_defaultTitle : question.title;
    const QString shown =
        forDisplay(ShownBound::cutCounted(question.shownText.isEmpty() ? question.text : question.shownText));
    // A title is one line: a server's line breaks or controls in it show as symbols.
    QString shownTitle = ShownBound::visibleControls(ShownBound::cutMiddle(title));
    if (shownTitle.isEmpty())
        shownTitle = m_defaultTitle;
    WholeTextBox box(boxIcon(question.icon), shownTitle, shown, boxButtons(question.buttons), question.text, title);
    // Named always: left alone, Qt would pick a default by button role, not the first.
    box.setDefaultButton(boxButton(defaultAnswerOf(question)));
    // Set rather than left to Qt's guess, so that Escape and the close box answer
    // alike in every program and for every set of buttons.
    const Answer cautious = cautiousAnswer(question.buttons);
    box.setEscapeButton(box.button(boxButton(cautious)));
    // Tabs line steps up under their numbers; a label shows them as gaps of whatever
    // width the next tab stop gives, and wraps the lines between them anywhere.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        const QString laidOut = withTabsLaidOut(shown, QFontMetrics(label->font()));
        if (!laidOut.isEmpty()) {
            box.setTextFormat(Qt::RichText);
            box.setText(laidOut);
        }
    }
    if (QPlainTextEdit *view = scrollLongText(box, shown))
        box.watchView(view);
    leaveRoomForTitle(box, shownTitle);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return cautious;   // the box went without any button being pressed
    }
}
