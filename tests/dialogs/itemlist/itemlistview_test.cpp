/*
 * Tests an item list widget and its icon lookup. A fixture builds and shows a fresh view before
 * each test, and `fill` loads numbered rows whose returned lParams the tests later use to find
 * items again. The tests cover the fields each item carries, keys that survive clearing and
 * sorting, the view's own sort, and the four display modes sharing one selection. They also cover
 * the signals that clicks and keys raise, how ghosted icons and header arrows are drawn, icon
 * fallback for unknown keys, and whether labels fit without overlapping at two font sizes.
 */
#include "itemicons.h"
#include "itemlistview.h"
#include "lv.h"

#include <QHeaderView>
#include <QListView>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown list of items "n0".."n<count-1>" with column 1 holding the number backwards.
class ItemListViewTest : public testing::Test
{
protected:
    // Row i gets tag i % 3 + 1, a tooltip only on odd rows, and the ghosted flag only on row 1;
    // for count 3 the tags run 1, 2, 3 and column 1 holds "3", "2", "1".
    void fill(int count)
    {
        QList<ListItemData> rows;
        for (int i = 0; i < count; ++i) {
            ListItemData data;
            data.text = QStringLiteral("n%1").arg(i);
            data.iconKey = QStringLiteral("Default.0");
            data.tag = i % 3 + 1;
            data.subItem1 = QString::number(count - i);
            data.toolTip = i % 2 ? QStringLiteral("Registered") : QString();
            data.ghosted = i == 1;
            rows << data;
        }
        // The lParams are stored in insertion order, so lParams[i] belongs to the item named
        // "n<i>" wherever sorting later moves it.
        lParams = view->addItems(rows);
    }

    void SetUp() override
    {
        view = std::make_unique<ItemListView>();
        view->resize(400, 300);
        view->show();
        // Waiting for exposure gives the views real geometry, which visualRect, mouse clicks and
        // grabs depend on; the ASSERT stops the test if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Collects item texts in their current display order, which shows the effect of sorting.
    QStringList texts() const
    {
        QStringList result;
        for (int i = 0; i < view->count(); ++i)
            result << view->itemText(i);
        return result;
    }

    std::unique_ptr<ItemListView> view;
    QList<qint32> lParams;
};

TEST_F(ItemListViewTest, ItemsCarryTheirFieldsAndUniqueKeys)
{
    fill(3);
    ASSERT_EQ(view->count(), 3);
    EXPECT_EQ(view->itemText(1), "n1");
    // Row 2's tag is 2 % 3 + 1 = 3.
    EXPECT_EQ(view->itemTag(2).toInt(), 3);
    EXPECT_TRUE(view->itemGhosted(1));
    EXPECT_FALSE(view->itemGhosted(0));
    EXPECT_EQ(view->itemToolTip(1), "Registered");
    // Row 0 holds 3 - 0 = "3" in column 1.
    EXPECT_EQ(view->subItemText(0, 1), "3");
    // An item's key is "#" followed by its lParam.
    EXPECT_EQ(view->itemKey(0), QStringLiteral("#%1").arg(lParams[0]));

    // lParams never repeat, not even after the list is cleared.
    view->clear();
    EXPECT_EQ(view->count(), 0);
    EXPECT_EQ(view->indexOfLParam(lParams[0]), -1);
    // Adds a default-constructed item only to obtain the next lParam, which must differ from all
    // the ones handed out before the clear.
    const qint32 next = view->addItem({});
    EXPECT_FALSE(lParams.contains(next));
}

TEST_F(ItemListViewTest, LParamSurvivesSortingAndItsKeyFindsTheItem)
{
    fill(12);
    LV::SortColumn = 2;
    LV::SortDescending = 0;
    // An integer sort orders the values 1..12 by number, whereas a text sort would put "10", "11"
    // and "12" before "2"; n11 holds 1 and n0 holds 12, so they end up first and last.
    LV::SortKind = LV::KindInteger;
    view->SortItems();
    // Changing the shared kind after sorting checks that the later insert is still placed by
    // integer value.
    LV::SortKind = LV::KindText;   // the list keeps the state it sorted with
    EXPECT_EQ(view->itemText(0), "n11");
    EXPECT_EQ(view->itemText(11), "n0");
    for (int i = 0; i < lParams.size(); ++i) {
        const int index = view->indexOfKey(QStringLiteral("#%1").arg(lParams[i]));
        ASSERT_GE(index, 0);
        EXPECT_EQ(view->itemText(index), QStringLiteral("n%1").arg(i));
        EXPECT_EQ(LV::FindItemByParam(view.get(), lParams[i]), index);
        EXPECT_EQ(LV::ItemLParam(view.get(), index), lParams[i]);
    }
    // An unknown lParam and a bare item text both fail to match a key.
    EXPECT_EQ(view->indexOfKey("#999"), -1);
    EXPECT_EQ(view->indexOfKey("n1"), -1);

    // A page added after the sort lands in its place.
    ListItemData extra;
    extra.text = "half";
    extra.subItem1 = "6";
    const qint32 halfLParam = view->addItem(extra);
    const int half = view->indexOfKey(QStringLiteral("#%1").arg(halfLParam));
    ASSERT_GE(half, 0);
    EXPECT_EQ(view->itemText(half), "half");
    // With the inserted "6", the values must still rise; EXPECT_LE allows the tie with n6's own 6.
    for (int i = 1; i < view->count(); ++i)
        EXPECT_LE(view->subItemText(i - 1, 1).toInt(), view->subItemText(i, 1).toInt()) << i;
    // The LV sort settings are shared globals, so column and kind are put back for later tests.
    LV::SortColumn = 1;
    LV::SortKind = LV::KindText;
}

TEST_F(ItemListViewTest, OwnTextSortAndSwitchingItOff)
{
    fill(3);
    view->setSortKey(1);
    view->setSortOrder(0);
    // Turning sorting on reorders the items at once; changing the order afterwards flips them
    // without another call.
    view->setSorted(true);
    EXPECT_EQ(texts(), QStringList({"n2", "n1", "n0"}));
    view->setSortOrder(1);
    EXPECT_EQ(texts(), QStringList({"n0", "n1", "n2"}));
    // Switching sorting off keeps the current order instead of restoring insertion order.
    view->setSorted(false);
    EXPECT_EQ(texts(), QStringList({"n0", "n1", "n2"}));
    // Pages added with sorting off keep their order.
    view->addItem({"a", {}, false, {}, {}, {}, {}});
    EXPECT_EQ(view->itemText(3), "a");
}

TEST_F(ItemListViewTest, TheFourViewsShareOneSelection)
{
    fill(5);
    view->setItemSelected(1, true);
    view->setItemSelected(3, true);
    for (int v : {ItemListView::LargeIcons, ItemListView::SmallIcons, ItemListView::ListMode,
                  ItemListView::Report}) {
        // SCOPED_TRACE adds the mode to any failure message, since one loop covers all four modes.
        SCOPED_TRACE(v);
        view->setView(v);
        EXPECT_EQ(view->View(), v);
        EXPECT_EQ(view->selectedIndexes(), QList<int>({1, 3}));
        // Report mode is shown by the tree view; the other three modes share the list view.
        QAbstractItemView *shown = v == ItemListView::Report
                                       ? static_cast<QAbstractItemView *>(view->treeView())
                                       : static_cast<QAbstractItemView *>(view->listView());
        EXPECT_TRUE(shown->isVisible());
        // Both views use the widget's own selection model, which is why rows 1 and 3 stay selected
        // across every switch.
        EXPECT_EQ(shown->selectionModel(), view->selectionModel());
    }

    // A click in the report view selects in the icon views too.
    QTreeView *tree = view->treeView();
    const QRect row4 = tree->visualRect(view->model()->index(4, 0));
    // A plain click replaces the earlier selection {1, 3} with row 4 alone.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row4.center());
    view->setView(ItemListView::SmallIcons);
    EXPECT_EQ(view->selectedIndexes(), QList<int>({4}));
    EXPECT_TRUE(view->listView()->selectionModel()->isSelected(view->model()->index(4, 0)));

    view->clearSelection();
    EXPECT_TRUE(LV::SelectedLParams(view.get()).isEmpty());
    EXPECT_FALSE(view->hasSelection());

    // 9 is not one of the modes, so the view stays in SmallIcons, the mode set at 151.
    view->setView(9);   // not a view: ignored
    EXPECT_EQ(view->View(), ItemListView::SmallIcons);
}

TEST_F(ItemListViewTest, ReportsClicksDoubleClicksColumnsAndKeys)
{
    fill(4);
    view->setView(ItemListView::Report);
    QTreeView *tree = view->treeView();
    // The spies are attached before any input so that no emission is missed.
    QSignalSpy clicked(view.get(), &ItemListView::ItemClick);
    QSignalSpy doubled(view.get(), &ItemListView::DblClick);
    QSignalSpy columns(view.get(), &ItemListView::ColumnClick);
    QSignalSpy keys(view.get(), &ItemListView::KeyDown);
    QSignalSpy ups(view.get(), &ItemListView::MouseUp);
    QSignalSpy selection(view.get(), &ItemListView::SelectionChanged);

    const QPoint row2 = tree->visualRect(view->model()->index(2, 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row2);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    EXPECT_GE(selection.count(), 1);
    ASSERT_GE(ups.count(), 1);
    // The third argument of MouseUp is a point; indexAt must map it back to the clicked row.
    EXPECT_EQ(view->indexAt(ups.at(0).at(2).toPoint()), 2);

    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row2);
    ASSERT_GE(doubled.count(), 1);
    EXPECT_EQ(doubled.last().at(0).toInt(), 2);

    // Offsetting 5 pixels into section 1 puts the click inside that column instead of on its
    // border.
    const int section1 = tree->header()->sectionViewportPosition(1) + 5;
    QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, QPoint(section1, 5));
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 1);

    QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_GE(keys.count(), 1);
    EXPECT_EQ(keys.at(0).at(0).toInt(), int(Qt::Key_Down));
}

TEST_F(ItemListViewTest, GhostedItemsDrawTheirIconDisabled)
{
    fill(4);   // item 1 ghosted, the others plain, all with the same icon
    view->setView(ItemListView::Report);
    QTreeView *tree = view->treeView();
    // The grab is taken before any click, so no row is drawn selected.
    const QImage shot = tree->viewport()->grab().toImage();
    auto iconOf = [&](int row) {
        const QRect rect = tree->visualRect(view->model()->index(row, 0));
        // Only a 22-pixel strip at the left of each row is compared, which isolates the icon from
        // the text, which differs on every row.
        return shot.copy(rect.x(), rect.y(), 22, rect.height());
    };
    // Row 0 may carry the focus frame; rows 2 and 3 are alike.
    EXPECT_EQ(iconOf(2), iconOf(3));
    // Row 1 is the only ghosted row, so its icon strip must differ from the plain row 3.
    EXPECT_NE(iconOf(1), iconOf(3));
}

TEST_F(ItemListViewTest, HeaderShowsTheArrowOfTheLastColumnThatHasOne)
{
    QHeaderView *header = view->treeView()->header();
    // Going by the assertions, arrow state 1 shows ascending, 2 shows descending, and 0 removes
    // the arrow.
    view->setColumnArrow(0, 1);
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    view->setColumnArrow(1, 2);
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    view->setColumnArrow(1, 0);
    view->setColumnArrow(0, 0);
    // With both columns cleared, no column has an arrow, so the indicator is hidden.
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(view->columnTag(1), "D");
    EXPECT_EQ(view->columnHeader(0), "Item");
}

TEST(ItemIcons, KnownKeysDrawTheirOwnIconAndUnknownOnesTheDefault)
{
    auto image = [](const QString &key, int size) {
        return ItemIcons::icon(key).pixmap(QSize(size, size)).toImage();
    };
    for (const char *key : {"Default.0", "Default.3", "CACHE1.0", "CACHE3.3", "Server", "Namespace",
                            "Location", "Locations"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(ItemIcons::isKnown(key));
        const QList<QSize> sizes = ItemIcons::icon(key).availableSizes();
        // Each known key must supply both a 16- and a 32-pixel version.
        EXPECT_TRUE(sizes.contains(QSize(16, 16)));
        EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    }
    // Malformed keys, unknown prefixes and out-of-range numbers must all fall back to the
    // Default.0 image.
    for (const char *key : {"CACHE4.0", "CACHE1.4", "Default.", "Default.10", "Foo", ""}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ItemIcons::isKnown(key));
        // Asked twice: the second answer comes from the cache and must not differ.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(image(key, 16), image("Default.0", 16));
    }
    // These pairs check that distinct keys produce distinct images, at both sizes.
    EXPECT_NE(image("CACHE1.0", 16), image("CACHE2.0", 16));
    EXPECT_NE(image("CACHE1.0", 32), image("CACHE1.2", 32));
    EXPECT_NE(image("Server", 16), image("Namespace", 16));
}

} // namespace

// Every name shows whole in the icon and list views and no two items overlap, whatever
// the names' lengths and order, at the desktop's font and at half as large again.
TEST(ItemListViewLayout, LabelsShowWholeAndApartInEveryView)
{
    // The list is "ZZ", then RTN000..RTN299 padded to three digits, then a long name: 302 names in
    // all.
    QStringList names{QStringLiteral("ZZ")};
    for (int i = 0; i < 300; ++i)
        names << QStringLiteral("RTN%1").arg(i, 3, 10, QLatin1Char('0'));
    names << QStringLiteral("ZZLONGERROUTINENAME7");
    // A 1.5 scale enlarges the font, so the label sizes must grow with it.
    for (double scale : {1.0, 1.5}) {
        for (int mode : {ItemListView::LargeIcons, ItemListView::SmallIcons, ItemListView::ListMode}) {
            SCOPED_TRACE(testing::Message() << "view " << mode << " at " << scale << "x");
            ItemListView view;
            QFont font = view.font();
            font.setPointSizeF(font.pointSizeF() * scale);
            view.setFont(font);
            view.setView(mode);
            view.resize(520, 360);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // Pages as a listing brings them: the widest name comes last.
            for (int first = 0; first < names.size(); first += 25) {
                QList<ListItemData> page;
                for (const QString &name : names.mid(first, 25))
                    page << ListItemData{name, QStringLiteral("Default.0"), false, {}, {}, {}, {}};
                view.addItems(page);
            }
            QListView *list = view.listView();
            QAbstractItemModel *model = list->model();
            const int last = model->rowCount() - 1;
            // Layout may be deferred, so the test waits until the final row has a valid rectangle.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(model->index(last, 0)).isValid(); }));

            QStyleOptionViewItem option;
            option.initFrom(list);
            option.decorationSize = list->iconSize();
            // LargeIcons puts the icon above the label; the other modes put it to the left, as the
            // size hint must assume.
            option.decorationPosition =
                mode == ItemListView::LargeIcons ? QStyleOptionViewItem::Top : QStyleOptionViewItem::Left;
            QStyledItemDelegate natural;
            QList<QRect> rects;
            for (int row = 0; row <= last; ++row) {
                const QModelIndex index = model->index(row, 0);
                const QRect rect = list->visualRect(index);
                // A plain delegate's size hint, using the view's font and icon size, is the
                // minimum each item's rectangle must hold.
                const QSize needed = natural.sizeHint(option, index);
                EXPECT_GE(rect.width(), needed.width()) << index.data().toString().toStdString();
                EXPECT_GE(rect.height(), needed.height()) << index.data().toString().toStdString();
                rects << rect;
            }
            // Every pair of rows is compared (about 45,000 pairs); the ASSERT stops at the first
            // overlap to avoid a flood of failures.
            for (int a = 0; a < rects.size(); ++a) {
                for (int b = a + 1; b < rects.size(); ++b)
                    ASSERT_FALSE(rects[a].intersects(rects[b])) << "rows " << a << " and " << b;
            }
        }
    }
}
