// The rows of a variables list without a view: where entries land, what a refresh
// highlights, how values are shown, and that the derived tree stays a sound model.

#include "varlistmodel.h"

#include <QAbstractItemModelTester>
#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

// Failures show texts, not their bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The model tester reports a broken model as warnings; a test fails on any of them.
class ModelWarnings
{
public:
    // The handler is a plain function, so it reaches this instance's list through the static
    // pointer. Two instances must therefore never be alive at once, because the second one would
    // take over the pointer.
    ModelWarnings() { s_seen = &m_seen; m_previous = qInstallMessageHandler(&ModelWarnings::handle); }
    // The previous handler is put back before the pointer is cleared. A message logged after this
    // point goes to that handler and is never appended to a list that no longer exists.
    ~ModelWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_seen = nullptr;
    }
    QStringList seen() const { return m_seen; }

private:
    // Debug and info output is ignored, and every other message type is recorded. The model tester
    // in Warning mode reports each broken rule this way.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && s_seen)
            s_seen->append(text);
    }
    // This pointer is shared by every instance. It is null whenever no ModelWarnings is alive, and
    // then messages are dropped.
    static inline QStringList *s_seen = nullptr;
    QStringList m_seen;
    QtMessageHandler m_previous;
};

// Builds a private, defined entry whose key and short name are both root. Its tip is root followed
// by " tip", which a later test checks as "F tip". RawValue and Value get the same text, so the
// value the row shows matches the hidden raw value.
VarEntry entry(const QString &root, int level = 0, const QString &follows = QString(),
               const QString &value = QStringLiteral("1"))
{
    VarEntry e;
    e.Root = root;
    e.NameTip = root + QStringLiteral(" tip");
    e.ShortName = root;
    e.Follows = follows;
    e.SubscriptLevel = level;
    e.IsPrivate = true;
    e.IsDefined = true;
    e.RawValue = value;
    e.Value = value;
    return e;
}

// Every row in display order, one space of indent per tree depth: walks the model's
// own index()/rowCount(), so a wrong parent shows up as a wrong indent.
QStringList shape(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex(), int depth = 0)
{
    // Depth-first, pre-order walk. Each row is followed at once by its whole subtree, so the list
    // matches what an expanded view shows from top to bottom.
    QStringList out;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        out << QString(depth, QLatin1Char(' ')) + index.data().toString();
        out << shape(model, index, depth + 1);
    }
    return out;
}

// A null QVariant means the model sets no background for that cell.
QVariant background(const VarListModel &model, const QString &key, int column)
{
    return model.indexOfKey(key, column).data(Qt::BackgroundRole);
}

// The expected colours come from the model itself, so these tests do not depend on the exact
// colour values.
const QVariant Pink = VarListModel::changedColour();
const QVariant Grey = VarListModel::undefinedColour();
// Normal is an empty QVariant, meaning no background role is set at all.
const QVariant Normal;

// A list of entries in the order given, each after the one before when it has the
// same or a greater level (the way the server reports a tree).
void fill(VarListModel &model, const QList<VarEntry> &entries)
{
    // Every entry goes through addVar. Its place comes from its Follows key and level, not from
    // its position in this list.
    for (const VarEntry &e : entries)
        model.addVar(e);
}

} // namespace

// Each case builds a fresh list and checks the tree against the expected indents. Entries with no
// Follows row, or a Follows key that is not listed, go to the top. A row at a deeper level hangs
// under the nearest row above with a smaller level, even when levels are skipped. A key already
// present is not added a second time.
TEST(VarListModel, PlacesEntriesAfterTheirFollowsRow)
{
    using Build = std::function<void(VarListModel &)>;
    // shape holds the expected rows with one leading space per depth, as produced by shape().
    struct Case { const char *name; Build build; QStringList shape; };
    const Case cases[] = {
        {"first entry of an empty list", [](VarListModel &m) { m.addVar(entry("X")); }, {"X"}},
        {"after the Follows row",
         [](VarListModel &m) { fill(m, {entry("A"), entry("B", 0, "A"), entry("C", 0, "A")}); },
         {"A", "C", "B"}},
        {"Follows absent goes to the top",
         [](VarListModel &m) { fill(m, {entry("A"), entry("B", 0, "A"), entry("C", 0, "nowhere")}); },
         {"C", "A", "B"}},
        {"empty Follows goes to the top",
         [](VarListModel &m) { fill(m, {entry("A"), entry("B")}); }, {"B", "A"}},
        {"a child after its parent",
         [](VarListModel &m) { fill(m, {entry("A"), entry("B", 0, "A"), entry("A(1)", 1, "A")}); },
         {"A", " A(1)", "B"}},
        {"grandchildren and a second child",
         [](VarListModel &m) {
             // A(2) follows A(1,1) at level 1. It therefore closes the grandchild's branch and
             // becomes A(1)'s sibling under A.
             fill(m, {entry("A"), entry("A(1)", 1, "A"), entry("A(1,1)", 2, "A(1)"), entry("A(2)", 1, "A(1,1)"),
                      entry("B", 0, "A(2)")});
         },
         {"A", " A(1)", "  A(1,1)", " A(2)", "B"}},
        {"a level skipped still hangs under the row above",
         [](VarListModel &m) { fill(m, {entry("A"), entry("A(1,1)", 2, "A")}); }, {"A", " A(1,1)"}},
        {"a parent put above rows that were top rows adopts them",
         [](VarListModel &m) { fill(m, {entry("A(1)", 1), entry("A(2)", 1, "A(1)"), entry("A")}); },
         {"A", " A(1)", " A(2)"}},
        {"a row put between a parent and its children takes them",
         [](VarListModel &m) { fill(m, {entry("A"), entry("A(1)", 1, "A"), entry("B", 0, "A")}); },
         {"A", "B", " A(1)"}},
        {"an entry listed again stays where it is",
         [](VarListModel &m) { fill(m, {entry("A"), entry("B", 0, "A"), entry("A", 0, "B")}); },
         {"A", "B"}},
    };
    // The warnings and the tester are attached before build runs, so every insertion is checked as
    // it happens. The tester is destroyed first and the warning collector last.
    for (const Case &c : cases) {
        ModelWarnings warnings;
        VarListModel model(false);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        c.build(model);
        EXPECT_EQ(warnings.seen(), QStringList()) << c.name;
        EXPECT_EQ(shape(model), c.shape) << c.name;
        // totalRowCount counts rows at every depth, so it must equal the number of lines in the
        // flattened shape.
        EXPECT_EQ(model.totalRowCount(), c.shape.size()) << c.name;
    }
}

// The same starting pair A, B is given one updateVar per case.
TEST(VarListModel, UpdateVarChangesInPlaceOrAppendsAndTheFilterOfThePrivateList)
{
    struct Case
    {
        const char *name;
        bool privateList;
        VarEntry update;
        QStringList shape;
        // An index that is not found is invalid, so its data() converts to an empty string.
        QString valueOfUpdated;   // "" when the row must not be there
    };
    VarEntry publicB = entry("B", 0, QString(), "changed");
    publicB.IsPrivate = false;
    // There is no Follows key, so the entry goes at the end at level 1. That makes it a child of
    // B, the last row.
    VarEntry newChild = entry("Z(1)", 1, QString(), "new");
    const Case cases[] = {
        {"present: changed in place", false, entry("A", 0, QString(), "changed"), {"A", "B"}, "changed"},
        {"absent: appended at the end with its full name", false, newChild, {"A", "B", " Z(1)"}, "new"},
        {"private list: a public entry is ignored", true, publicB, {"A", "B"}, "1"},
        {"private list: a private entry is taken", true, entry("B", 0, QString(), "changed"), {"A", "B"}, "changed"},
    };
    for (const Case &c : cases) {
        VarListModel model(c.privateList);
        fill(model, {entry("A"), entry("B", 0, "A")});
        // A private list leaves the row untouched when the update is public, so B keeps the value
        // "1".
        model.updateVar(c.update);
        EXPECT_EQ(shape(model), c.shape) << c.name;
        EXPECT_EQ(model.indexOfKey(c.update.Root, VarListModel::ValueColumn).data().toString(), c.valueOfUpdated)
            << c.name;
    }

    // addVar applies the same private-only filter as updateVar.
    VarListModel privateList(true);
    VarEntry notPrivate = entry("P");
    notPrivate.IsPrivate = false;
    privateList.addVar(notPrivate);
    EXPECT_EQ(privateList.totalRowCount(), 0);
}

TEST(VarListModel, RemoveVarTakesTheRowAndItsDescendantsOnly)
{
    struct Case { const char *name; QString root; QStringList shape; };
    const Case cases[] = {
        {"a node with descendants", "A(1)", {"A", " A(2)", "B"}},
        {"a top row", "A", {"B"}},
        {"a leaf", "A(1,1)", {"A", " A(1)", " A(2)", "B"}},
        {"the last row", "B", {"A", " A(1)", "  A(1,1)", " A(2)"}},
        {"an unknown key", "Q", {"A", " A(1)", "  A(1,1)", " A(2)", "B"}},
    };
    for (const Case &c : cases) {
        ModelWarnings warnings;
        VarListModel model(false);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        // The tree is A with children A(1) and A(2), a grandchild A(1,1) under A(1), then the top
        // row B.
        fill(model, {entry("A"), entry("A(1)", 1, "A"), entry("A(1,1)", 2, "A(1)"), entry("A(2)", 1, "A(1,1)"),
                     entry("B", 0, "A(2)")});
        // Removing A(1) also takes A(1,1), which is its descendant, but A(2) is only a sibling and
        // stays.
        model.removeVar(c.root);
        EXPECT_EQ(warnings.seen(), QStringList()) << c.name;
        EXPECT_EQ(shape(model), c.shape) << c.name;
        EXPECT_FALSE(model.indexOfKey(c.root).isValid()) << c.name;
        // The rows that stay can still be found and removed.
        for (const QString &row : c.shape)
            EXPECT_TRUE(model.indexOfKey(row.trimmed()).isValid()) << c.name;
    }
    // Removing a key from an empty list does nothing.
    VarListModel empty(false);
    empty.removeVar(QStringLiteral("A"));
    EXPECT_EQ(empty.totalRowCount(), 0);
}

// Each case gives one entry of a given length. Text of 2047 characters is shown whole. From 2048
// characters on, the first 2047 are shown followed by "...", for 2050 in all. The picture is "#"
// plus the format when the text is whole and "T" plus the format when it is cut. An undefined
// entry gets a grey background and no picture.
TEST(VarListModel, ShowsLongValuesCutAndUndefinedOnesGreyWithoutPicture)
{
    struct Case
    {
        int length;
        bool defined;
        int shownLength;
        const char *picture;
        QVariant valueBackground;
    };
    const Case cases[] = {
        {2047, true, 2047, "#3", Normal},
        {2048, true, 2047 + 3, "T3", Normal},
        {3000, true, 2047 + 3, "T3", Normal},
        {5, false, 5, "", Grey},
    };
    for (const Case &c : cases) {
        VarListModel model(false);
        // The value is made of repeated 'v' characters so that only its length matters.
        VarEntry e = entry("X", 0, QString(), QString(c.length, QLatin1Char('v')));
        e.Format = 3;
        e.IsDefined = c.defined;
        model.addVar(e);
        const QModelIndex value = model.indexOfKey("X", VarListModel::ValueColumn);
        const QString shown = value.data().toString();
        EXPECT_EQ(shown.size(), c.shownLength) << c.length;
        EXPECT_EQ(shown.endsWith("..."), c.length >= 2048) << c.length;
        EXPECT_EQ(value.data(VarListModel::PictureRole).toString(), c.picture) << c.length;
        // An empty picture name means the cell has no decoration.
        EXPECT_EQ(value.data(Qt::DecorationRole).isNull(), !*c.picture) << c.length;
        // The hidden role always keeps the whole text, whatever is shown.
        EXPECT_EQ(value.data(VarListModel::HiddenRole).toString().size(), c.length) << c.length;
        EXPECT_EQ(value.data(Qt::BackgroundRole), c.valueBackground) << c.length;
    }
}

TEST(VarListModel, ObjectsWithPropertiesGetTheNodePictureAndCanExpand)
{
    // mark sets HasDescendants. Per the cases, a PropCount above zero gives the "#4" picture and
    // makes the row expandable. PropCount 0 or -1 gives neither, unless mark is set, which makes
    // the row expandable without a picture.
    struct Case { int propCount; bool mark; const char *nodePicture; bool hasChildren; };
    const Case cases[] = {
        {2, false, "#4", true},
        {0, false, "", false},
        {-1, false, "", false},
        {-1, true, "", true},
    };
    for (const Case &c : cases) {
        VarListModel model(false);
        VarEntry e = entry("O");
        e.PropCount = c.propCount;
        e.HasDescendants = c.mark;
        model.addVar(e);
        const QModelIndex name = model.indexOfKey("O");
        EXPECT_EQ(name.data(VarListModel::PictureRole).toString(), c.nodePicture) << c.propCount;
        EXPECT_EQ(model.hasChildren(name), c.hasChildren) << c.propCount;
        EXPECT_EQ(model.canFetchDescendants(name), c.hasChildren) << c.propCount;
        // Nothing has been fetched below the row yet, even when it can expand.
        EXPECT_FALSE(model.hasLoadedChildren(name)) << c.propCount;
    }
    // picture() accepts names like "#4" and "T12", and returns a null icon for a name it does not
    // know.
    EXPECT_FALSE(VarListModel::picture("#4").isNull());
    EXPECT_FALSE(VarListModel::picture("T12").isNull());
    EXPECT_TRUE(VarListModel::picture("x").isNull());
}

TEST(VarListModel, ARefreshHighlightsNewAndChangedRowsUntilTheNextOne)
{
    VarListModel model(false);
    // Refresh mode is on before the rows arrive, so each new row counts as new and is highlighted.
    model.setRefreshing(true);
    VarEntry y = entry("Y", 0, "X");
    y.IsDefined = false;
    fill(model, {entry("X", 0, QString(), "1"), y});
    EXPECT_EQ(background(model, "X", 0), Pink);
    EXPECT_EQ(background(model, "X", 1), Pink);
    EXPECT_EQ(background(model, "Y", 0), Pink);
    // For Y, the name cell is pink, but the value cell keeps the grey that its undefined state
    // calls for.
    EXPECT_EQ(background(model, "Y", 1), Grey) << "an undefined new value is not highlighted";
    // Two rows are highlighted, X and Y; a row counts once whatever the number of pink cells.
    EXPECT_EQ(model.highlightedIds().size(), 2);

    // The next refresh starts from the colours the rows call for: grey stays grey.
    model.resetHighlights();
    // resetHighlights removes only the pink. Colours that come from the row's own state stay.
    EXPECT_EQ(background(model, "X", 0), Normal);
    EXPECT_EQ(background(model, "X", 1), Normal);
    EXPECT_EQ(background(model, "Y", 1), Grey);
    EXPECT_TRUE(model.highlightedIds().isEmpty());

    // name0 and value1 are the expected backgrounds of column 0 and column 1.
    struct Case { const char *name; VarEntry update; QVariant name0; QVariant value1; };
    VarEntry marked = entry("X", 0, QString(), "1");
    marked.HasDescendants = true;
    // The two values differ only at index 2900, which is past the 2047-character cut.
    QString longValue(3000, QLatin1Char('a'));
    VarEntry longX = entry("X", 0, QString(), longValue);
    VarEntry longTailChanged = longX;
    longTailChanged.Value[2900] = QLatin1Char('b');
    longTailChanged.RawValue = longTailChanged.Value;
    const Case cases[] = {
        {"same value", entry("X", 0, QString(), "1"), Normal, Normal},
        {"changed value", entry("X", 0, QString(), "2"), Normal, Pink},
        {"descendants mark set", marked, Pink, Normal},
    };
    for (const Case &c : cases) {
        // Each case starts with no highlights and with X set to "1". Updating to the same "1" must
        // not colour anything.
        model.resetHighlights();
        model.updateVar(entry("X", 0, QString(), "1"));
        model.updateVar(c.update);
        EXPECT_EQ(background(model, "X", 0), c.name0) << c.name;
        EXPECT_EQ(background(model, "X", 1), c.value1) << c.name;
        EXPECT_EQ(background(model, "Y", 1), Grey) << c.name;
        // A row that has either cell pink counts once as highlighted.
        EXPECT_EQ(model.highlightedIds().size(), c.name0 == Pink || c.value1 == Pink ? 1 : 0) << c.name;
        model.setRefreshing(false);
        model.updateVar(entry("X", 0, QString(), "1"));
        model.setRefreshing(true);
    }

    // What is compared is the text shown: a change past the cut is not seen.
    model.updateVar(longX);
    model.resetHighlights();
    // Both values show the same first 2047 characters plus "...", so the shown text is unchanged
    // and nothing is highlighted.
    model.updateVar(longTailChanged);
    EXPECT_EQ(background(model, "X", 1), Normal);

    // Rows fetched below a node are not a refresh: nothing is coloured.
    model.setRefreshing(false);
    model.resetHighlights();
    model.addVar(entry("X(1)", 1, "X"));
    // With refresh mode off, neither a new child nor a changed value is coloured.
    model.updateVar(entry("X", 0, QString(), "9"));
    EXPECT_EQ(background(model, "X(1)", 0), Normal);
    EXPECT_EQ(background(model, "X", 1), Normal);
}

TEST(VarListModel, AFormatReplyRedrawsTheValueByTheRowsDefinedState)
{
    VarListModel model(false);
    model.setRefreshing(true);
    VarEntry undefinedEntry = entry("U", 0, QString(), "");
    undefinedEntry.IsDefined = false;
    fill(model, {entry("X", 0, QString(), "65"), undefinedEntry});

    // The call gives a key, a new shown text and a format number. Only the displayed text and the
    // "#" picture change. The raw value stays, and nothing is highlighted even in refresh mode.
    model.updateVarValue("X", "\"A\"", 2);
    const QModelIndex x = model.indexOfKey("X", VarListModel::ValueColumn);
    EXPECT_EQ(x.data().toString(), "\"A\"");
    EXPECT_EQ(x.data(VarListModel::PictureRole).toString(), "#2");
    EXPECT_EQ(x.data(VarListModel::HiddenRole).toString(), "65") << "the raw value stays";
    EXPECT_EQ(x.data(Qt::BackgroundRole), Normal) << "no highlight";

    // An undefined row keeps its grey background and gets no picture, even after a format reply.
    model.updateVarValue("U", "x", 1);
    const QModelIndex u = model.indexOfKey("U", VarListModel::ValueColumn);
    EXPECT_EQ(u.data(Qt::BackgroundRole), Grey);
    EXPECT_EQ(u.data(VarListModel::PictureRole).toString(), "");

    // A reply for a key that is not listed adds no row.
    model.updateVarValue("missing", "x", 1);
    EXPECT_EQ(model.totalRowCount(), 2);
}

// A name and its tip are the server's texts, of any length: the name column and its tip
// show them cut as values are, while the row's key (what goes back to the server) and the
// hidden tip stay whole. A row added under a new key, a row updated in place and a row
// "VAR=" appends show the same.
TEST(VarListModel, ShowsLongNamesAndTipsCutAndKeepsTheKeyWhole)
{
    struct Case
    {
        const char *what;
        int length;
        int shownLength;
    };
    // The cases sit just below the cut, just at it, and far above it, and each expects a shown
    // length of at most 2050.
    const Case cases[] = {
        {"a name that fits", 2047, 2047},
        {"one character too long", 2048, 2047 + 3},
        {"a megabyte", 1 << 20, 2047 + 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString longText(c.length, QLatin1Char('n'));
        // A new key added once, the same key added twice (the second add must not make another
        // row), and updateVar appending a key that is not present.
        for (const char *road : {"VAR+", "VAR+ again", "VAR= appends"}) {
            SCOPED_TRACE(road);
            VarListModel model(false);
            VarEntry e = entry(QStringLiteral("K") + longText);
            e.ShortName = longText;
            e.NameTip = longText;
            // On this road the short name is set to the key, so the name shown is the key. That is
            // one character longer than longText.
            if (QLatin1String(road) == QLatin1String("VAR= appends")) {
                e.ShortName = e.Root;
                model.updateVar(e);
            } else {
                model.addVar(e);
                if (QLatin1String(road) == QLatin1String("VAR+ again"))
                    model.addVar(e);
            }
            ASSERT_EQ(model.totalRowCount(), 1);
            const QModelIndex name = model.index(0, VarListModel::NameColumn);
            // For the appending road the shown text is the key, c.length + 1 characters long, and
            // it is cut when that exceeds 2047. For example, 2047 gives 2048, which shows as 2047
            // + 3 = 2050, while 2046 would show 2047 whole.
            const int expected = QLatin1String(road) == QLatin1String("VAR= appends")
                ? std::min(c.length + 1, 2047) + (c.length + 1 > 2047 ? 3 : 0)
                : c.shownLength;
            EXPECT_EQ(name.data().toString().size(), expected);
            // The key is not cut, and looking it up gives back the same index.
            EXPECT_EQ(model.keyOf(name), e.Root);
            EXPECT_EQ(model.indexOfKey(e.Root), name);
            if (QLatin1String(road) != QLatin1String("VAR= appends")) {
                // The tip is broken into lines that fit on the screen; the name has no
                // line breaks of its own.
                const QString tip = name.data(Qt::ToolTipRole).toString();
                // Newlines are not counted, so what remains equals the cut length of the tip.
                EXPECT_EQ(tip.size() - tip.count(QLatin1Char('\n')), c.shownLength);
                EXPECT_EQ(name.data(VarListModel::HiddenRole).toString(), longText);
            }
        }
    }
}

TEST(VarListModel, TipsFontsAndTheHeaderTip)
{
    VarListModel model(true);
    // The value column's header tip is checked before and after a row is added.
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    VarEntry formal = entry("F", 0, QString(), "v");
    formal.IsFormal = true;
    formal.IsTruePrivate = true;
    model.addVar(formal);
    // The name tip comes from NameTip, and the value tip is the value text.
    EXPECT_EQ(model.indexOfKey("F", 0).data(Qt::ToolTipRole).toString(), "F tip");
    EXPECT_EQ(model.indexOfKey("F", 1).data(Qt::ToolTipRole).toString(), "v");
    EXPECT_TRUE(model.indexOfKey("F", 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model.indexOfKey("F", 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "Click symbol alongside a value to alter its display format");

    VarListModel publicList(false);
    publicList.addVar(formal);
    // The same formal entry on a public list gets no bold font.
    EXPECT_FALSE(publicList.indexOfKey("F", 0).data(Qt::FontRole).isValid()) << "bold only on the private list";
}

// Many rows arriving in the order a server sends them, with removals between, keep
// the model sound and every key reachable.
TEST(VarListModel, StaysSoundThroughManyInsertionsAndRemovals)
{
    ModelWarnings warnings;
    VarListModel model(false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QString previous;
    // There are 300 groups, each a top row, a child and a grandchild. Each top row follows the
    // previous group's grandchild, so the groups stay in key order.
    for (int i = 0; i < 300; ++i) {
        const QString key = QStringLiteral("V%1").arg(i, 3, 10, QLatin1Char('0'));
        model.addVar(entry(key, 0, previous));
        model.addVar(entry(key + "(1)", 1, key));
        model.addVar(entry(key + "(1,1)", 2, key + "(1)"));
        previous = key + "(1,1)";
    }
    // Every third child is removed, 100 in all, and each takes its grandchild with it. That leaves
    // 900 - 200 = 700 rows, and all 300 top rows remain.
    for (int i = 0; i < 300; i += 3)
        model.removeVar(QStringLiteral("V%1(1)").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(warnings.seen(), QStringList());
    EXPECT_EQ(model.totalRowCount(), 900 - 200);
    EXPECT_EQ(model.rowCount(), 300);
    // 1 is not a multiple of 3, so V001's child was kept and its grandchild is still two levels
    // below V001.
    const QModelIndex v001 = model.indexOfKey("V001(1,1)");
    ASSERT_TRUE(v001.isValid());
    EXPECT_EQ(model.keyOf(v001.parent().parent()), "V001");
    // The last top row is V299, which shows that the Follows chain kept the order.
    EXPECT_EQ(model.keyOf(model.index(299, 0)), "V299");
    // After clear, no row remains and no key can be found.
    model.clear();
    EXPECT_EQ(model.totalRowCount(), 0);
    EXPECT_FALSE(model.indexOfKey("V001").isValid());
}

// Rows in any order the server may send them: after a row anywhere in the list, at the
// top, after rows that are gone, deeper or shallower than their neighbours, with
// removals and appended updates between. After every step the tree is the one the
// levels give over the display order, kept here as a plain list.
TEST(VarListModel, AnyOrderOfRowsGivesTheTreeTheLevelsCallFor)
{
    struct Flat { QString key; int level; };
    // The display order's tree: each row under the nearest row above with a smaller level.
    const auto expectedShape = [](const std::vector<Flat> &rows) {
        QStringList out;
        std::vector<int> chain;
        for (const Flat &row : rows) {
            while (!chain.empty() && chain.back() >= row.level)
                chain.pop_back();
            out << QString(int(chain.size()), QLatin1Char(' ')) + row.key;
            chain.push_back(row.level);
        }
        return out;
    };
    // Returns -1 for an absent key, so the insert at at + 1 puts the row first. This matches the
    // model's rule for an empty or unknown Follows key.
    const auto positionOf = [](const std::vector<Flat> &rows, const QString &key) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == key)
                return int(i);
        return -1;
    };

    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        ModelWarnings warnings;
        VarListModel model(false);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        std::vector<Flat> rows;
        // The seed is multiplied by an odd constant, so seeds 1 to 4 give a non-zero start. A
        // xorshift state of zero would stay zero.
        quint32 state = seed * 2654435761u;
        // This is a xorshift32 step followed by a modulo. bound must be positive, which is why
        // callers check that rows is not empty.
        const auto next = [&state](int bound) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return int(state % quint32(bound));
        };
        for (int step = 0; step < 400; ++step) {
            // Out of the ten values, 0 to 5 add a row, 6 and 7 remove one, and 8 and 9 append
            // through updateVar. A removal with no rows falls through to the append.
            const int what = next(10);
            const QString key = QStringLiteral("K%1").arg(step);
            const int level = next(4);
            if (what < 6) {
                // After a listed row, at the top, or after a key nobody listed.
                QString follows;
                // Keys are always "K" plus a step number, so "gone" never names a row. Value 5, or
                // an empty list, leaves Follows empty and puts the row at the top.
                if (what < 4 && !rows.empty())
                    follows = rows[size_t(next(int(rows.size())))].key;
                else if (what == 4)
                    follows = QStringLiteral("gone");
                model.addVar(entry(key, level, follows));
                const int at = positionOf(rows, follows);
                rows.insert(rows.begin() + (at + 1), Flat{key, level});
            } else if (what < 8 && !rows.empty()) {
                // Removing a row also removes the rows that follow it with a greater level, which
                // are its descendants in the expected tree.
                const int at = next(int(rows.size()));
                model.removeVar(rows[size_t(at)].key);
                size_t end = size_t(at) + 1;
                while (end < rows.size() && rows[end].level > rows[size_t(at)].level)
                    ++end;
                rows.erase(rows.begin() + at, rows.begin() + long(end));
            } else {
                // The key K plus the step number is new at every step, so updateVar appends it at
                // the end.
                model.updateVar(entry(key, level));
                rows.push_back(Flat{key, level});
            }
            // ASSERT stops this seed at the first step whose shape differs, so later steps do not
            // pile up failures from one fault.
            ASSERT_EQ(shape(model), expectedShape(rows)) << "seed " << seed << ", step " << step;
        }
        EXPECT_EQ(warnings.seen(), QStringList()) << "seed " << seed;
        EXPECT_EQ(model.totalRowCount(), int(rows.size()));
        // Every listed key must still lead to a row whose key is itself.
        for (const Flat &row : rows)
            EXPECT_EQ(model.keyOf(model.indexOfKey(row.key)), row.key);
    }
}
