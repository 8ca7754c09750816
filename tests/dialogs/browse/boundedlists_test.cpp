#include "browsefixture.h"
#include "itemlistview.h"
#include "procmemory.h"
#include "sanitized.h"
#include "serverbrowsedialog.h"
#include "shownbound.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>

// The server's lists as the dialog takes them, from a server that sends names of
// megabytes and list fields of nothing but separators: the dialog holds and lays out a
// bounded part of each, drops the empty elements, and still stands for each name whole.

using namespace mserver;
using browse::Steps;

// Failures show texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.left(80).toStdString() << '"';
}

namespace {

// The longest text the dialog's tree and list hand to their views, cells and tips alike.
qsizetype longestShown(const QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    qsizetype longest = 0;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            longest = std::max({longest, index.data(Qt::DisplayRole).toString().size(),
                                index.data(Qt::ToolTipRole).toString().size()});
        }
        longest = std::max(longest, longestShown(model, model->index(r, 0, parent)));
    }
    return longest;
}

// The tip a user gets by resting the pointer on a tree node.
QString treeTip(QTreeWidget *tree, QTreeWidgetItem *node)
{
    const QPoint at = tree->visualItemRect(node).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QTreeWidgetItem *nodeOf(const QTreeWidget *tree, const QString &whole)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        if (ServerBrowseDialog::nodeText(*it) == whole)
            return *it;
    return nullptr;
}

} // namespace

TEST(BrowseBoundedLists, NamesOfMegabytesAndStraySeparatorsCostABoundedPart)
{
    constexpr qsizetype Big = 1024 * 1024;
    const QString heading(Big, QLatin1Char('H'));
    const QString longNamespace(Big, QLatin1Char('N'));
    const QString longDescription(Big, QLatin1Char('D'));
    const QString longLocation(Big, QLatin1Char('L'));
    const QString longRoutine(Big, QLatin1Char('R'));
    const QString separators(Big, QLatin1Char(','));
    constexpr qsizetype ShownLimit = ShownBound::LineChars + 3;

    BrowseSession s;
    Steps script = browse::opening(
        "USER",
        {"NSL", heading, ",USER,," + longNamespace + separators, ",User code,," + longDescription},
        {"VLL", "Tarvik", longLocation, "A location", "/loc"});
    script << browse::firstListing("USER", 1, "1", "*")
           << browse::page(1, "", QStringList{"ALPHA", "", longRoutine + separators}, "\x01\x01\x01")
           << browse::closing("USER");
    ASSERT_TRUE(s.start(script, "CACHE", 5));

    const bool peakReset = resetPeak();
    const qint64 beforeKb = statusKb("VmRSS:");
    ServerBrowseDialog d;
    qint64 peakKb = -1;
    QString longTip;
    s.runModal(
        [&](QDialog *dlg) {
            EXPECT_TRUE(pumpUntil([&] { return d.lvwSvr()->count() >= 2 && d.outstanding() == 0; }, 30000));
            peakKb = peakReset ? statusKb("VmHWM:") : statusKb("VmRSS:");
            if (QTreeWidgetItem *node = nodeOf(d.sftSvr(), longNamespace))
                longTip = treeTip(d.sftSvr(), node);
            dlg->reject();
        },
        60000);
    ASSERT_TRUE(d.openExchange());
    d.runExchangeModal();
    EXPECT_TRUE(s.finish(30000)) << s.failure().toStdString();

    // The empty elements are dropped: one node per namespace and location, one row per
    // item, each holding its name whole.
    QStringList nodes;
    for (QTreeWidgetItemIterator it(d.sftSvr()); *it; ++it)
        nodes << ServerBrowseDialog::nodeText(*it).left(8);
    EXPECT_EQ(nodes, QStringList({"Active C", "HHHHHHHH", "USER", "NNNNNNNN", "Tarvik L", "LLLLLLLL"}));
    QTreeWidgetItem *longNode = nodeOf(d.sftSvr(), longNamespace);
    ASSERT_NE(longNode, nullptr);
    EXPECT_EQ(longNode->data(0, ServerBrowseDialog::NodeTagRole).toString(), longNamespace);
    ASSERT_EQ(d.lvwSvr()->count(), 2);
    QStringList items{d.lvwSvr()->itemText(0), d.lvwSvr()->itemText(1)};
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, QStringList({"ALPHA", longRoutine}));

    // What the views lay out, and the tip a user brings up, is a bounded part.
    EXPECT_LE(longestShown(d.sftSvr()->model()), ShownLimit);
    EXPECT_LE(longestShown(d.lvwSvr()->model()), ShownLimit);
    EXPECT_TRUE(longTip.startsWith(QLatin1String("DDDD")));
    EXPECT_LE(longTip.size(), ShownLimit);

    // The fields cross the link as bytes and are decoded once; the dialog adds a few
    // copies of a name, not a node or a row for every separator.
    if (!sanitized::Sanitized) {
        constexpr qint64 LimitKb = 64 * 1024;
        EXPECT_GT(peakKb, 0);
        std::cout << "grew " << (peakKb - beforeKb) << " KiB" << std::endl;
        EXPECT_LE(peakKb - beforeKb, LimitKb);
    }
}
