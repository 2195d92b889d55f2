/*
 * Exercises a tree of checkable nodes: filling it in a batch, finding nodes by the key in their
 * text, and reading back the numbers of checked leaves. The fixture fills one tree of eight nodes
 * through a batch before its tests run, while the batch tests build their own trees to watch the
 * states before, during and after a fill. A widget needs an application object, so test::app()
 * runs before a tree is constructed.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <stdexcept>

#include "platform/ui/check_tree.h"
#include "tests/platform/ui/ui_support.h"

using namespace canteen::ui;

namespace {

struct TreeFixture : ::testing::Test {
    // Members are constructed in order of declaration, so this has to stay above the tree.
    QApplication& application = test::app();
    CheckTree tree;
    // The tree owns these nodes. The tests use the pointers after commit, so a batch must hand
    // over the very items addNode returned, not copies.
    QTreeWidgetItem* root = nullptr;
    QTreeWidgetItem* finance = nullptr;
    QTreeWidgetItem* office = nullptr;
    QTreeWidgetItem* services = nullptr;

    void SetUp() override
    {
        CheckTree::Batch batch(tree);
        root = batch.addNode(nullptr, QString::fromUtf8("示例公司"), 0);
        finance = batch.addNode(root, QString::fromUtf8("(01)财务部"), 1);
        batch.addNode(finance, QString::fromUtf8("[001]张三"), 101);
        batch.addNode(finance, QString::fromUtf8("[002]李四"), 102);
        // Hangs under finance and not under root, so that checks have to travel two levels to
        // reach number 103. Departments are numbered 1 to 3 and persons 101 to 104, which tells
        // them apart in the results.
        office = batch.addNode(finance, QString::fromUtf8("(0101)出纳室"), 2);
        batch.addNode(office, QString::fromUtf8("[0021]王五"), 103);
        services = batch.addNode(root, QString::fromUtf8("(02)后勤部"), 3);
        batch.addNode(services, QString::fromUtf8("[003]赵六"), 104);
        // Nodes enter the tree here. A batch that ends without commit leaves the tree empty.
        batch.commit();
    }
};

} // namespace

TEST(CheckTreeKey, TextBetweenFirstCharacterAndFirstBracket)
{
    // The first character is dropped whatever it is, and the key runs to the first "]": "x12]y]"
    // gives "12". Without a "]", or with one as the first character, the key is empty.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"[001]名称", "001"}, {"[0021]王五", "0021"}, {"(01)财务部", ""}, {"x12]y]", "12"},
        {"]abc", ""},         {"[]空", ""},           {"", ""},           {"[001", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckTree::bracketKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
}

TEST_F(TreeFixture, BatchFillBuildsTheTreeInOrder)
{
    EXPECT_EQ(tree.nodeCount(), 8);
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_TRUE(root->isExpanded());
    QStringList texts;
    // nodes() lists a parent before its children and a whole branch before the next one, so 出纳室
    // and its person come before 后勤部.
    for (auto* n : tree.nodes())
        texts << n->text(0);
    EXPECT_EQ(texts.join('|'),
              QString::fromUtf8("示例公司|(01)财务部|[001]张三|[002]李四|(0101)出纳室|[0021]王五|(02)后勤部|[003]赵六"));
    // Levels count from 0 at the root: company 0, finance 1, office 2. The 2 on the next line is
    // the number given to addNode.
    EXPECT_EQ(CheckTree::level(office), 2);
    EXPECT_EQ(CheckTree::number(office), 2);
    EXPECT_TRUE(tree.checkedLeafNumbers().isEmpty());
}

TEST_F(TreeFixture, CheckingANodeChecksEverythingBelow)
{
    CheckTree::setChecked(finance, true);
    // Office has number 2 but is missing here, because it has a child and is no leaf.
    EXPECT_EQ(tree.checkedLeafNumbers(), (QList<qint64>{101, 102, 103}));
    EXPECT_TRUE(CheckTree::isChecked(office));
    EXPECT_EQ(root->checkState(0), Qt::PartiallyChecked);
    EXPECT_FALSE(CheckTree::isChecked(root));

    CheckTree::setChecked(services, true);
    EXPECT_TRUE(CheckTree::isChecked(root)); // all below are checked

    // The change goes down to 103 and also up: finance still has 101 and 102 checked, so it
    // becomes partial.
    CheckTree::setChecked(office, false);
    EXPECT_EQ(tree.checkedLeafNumbers(), (QList<qint64>{101, 102, 104}));
    EXPECT_EQ(finance->checkState(0), Qt::PartiallyChecked);

    CheckTree::setChecked(root, false);
    EXPECT_TRUE(tree.checkedLeafNumbers().isEmpty());
    CheckTree::setChecked(root, true);
    EXPECT_EQ(tree.checkedLeafNumbers().size(), 4);

    // The persons the report windows take: checked nodes whose text begins with "[".
    CheckTree::setChecked(services, false);
    // Finance, office and three persons are checked at this point; the predicate drops the two
    // departments.
    const auto persons = tree.checkedNodes([](const QTreeWidgetItem* n) { return n->text(0).startsWith('['); });
    ASSERT_EQ(persons.size(), 3);
    EXPECT_EQ(persons[2]->text(0), QString::fromUtf8("[0021]王五"));
}

TEST_F(TreeFixture, AUserClickOnTheBoxChecksTheSubtree)
{
    int changes = 0;
    QObject::connect(&tree, &CheckTree::checkStateChanged, [&](QTreeWidgetItem*) { ++changes; });
    finance->setCheckState(0, Qt::Checked); // what the view does on a click
    EXPECT_GT(changes, 0);
    EXPECT_EQ(tree.checkedLeafNumbers(), (QList<qint64>{101, 102, 103}));
}

TEST_F(TreeFixture, FindByBracketKey)
{
    EXPECT_EQ(tree.findByKey("002"), finance->child(1));
    EXPECT_EQ(tree.findByKey("0021")->text(0), QString::fromUtf8("[0021]王五"));
    EXPECT_EQ(tree.findByKey("00"), nullptr); // the whole key, not a prefix
    // bracketKey gives "" for a department, so comparing keys alone would wrongly match one here.
    EXPECT_EQ(tree.findByKey(""), nullptr);
    EXPECT_EQ(tree.findByKey("01"), nullptr); // departments have no "]"

    tree.show();
    EXPECT_TRUE(tree.selectByKey("003"));
    EXPECT_EQ(tree.currentItem()->text(0), QString::fromUtf8("[003]赵六"));
    EXPECT_TRUE(tree.currentItem()->isSelected());
    EXPECT_FALSE(tree.selectByKey("999"));
    EXPECT_EQ(tree.currentItem()->text(0), QString::fromUtf8("[003]赵六"));
}

TEST(CheckTreeBatch, DisablesTheTreeAndShowsTheWaitCursorWhileFilling)
{
    test::app();
    CheckTree tree;
    tree.addNode(nullptr, "old");
    {
        // Opening the batch already removes the "old" node, before anything new is committed.
        CheckTree::Batch batch(tree);
        EXPECT_FALSE(tree.isEnabled());
        EXPECT_EQ(tree.topLevelItemCount(), 0);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        batch.addNode(nullptr, "new");
        EXPECT_EQ(tree.topLevelItemCount(), 0); // nodes arrive in one step
        batch.commit();
        EXPECT_EQ(tree.topLevelItemCount(), 1);
    }
    // Read after the inner scope has closed, since the end of the batch's life is what must
    // restore the cursor.
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CheckTreeBatch, AFailedFillLeavesAnEmptyEnabledTree)
{
    test::app();
    CheckTree tree;
    tree.addNode(nullptr, "old");
    try {
        CheckTree::Batch batch(tree);
        auto* r = batch.addNode(nullptr, "root");
        batch.addNode(r, "[1]a", 1);
        // Leaves the block before commit, so unwinding destroys the batch with two nodes pending.
        // The old content went when the batch began, hence no nodes at all below.
        throw std::runtime_error("statement failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.isEnabled());
    EXPECT_TRUE(tree.updatesEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(CheckTreeBatch, LargeTree)
{
    test::app();
    CheckTree tree;
    {
        CheckTree::Batch batch(tree);
        auto* root = batch.addNode(nullptr, "root");
        for (int d = 0; d < 100; ++d) {
            auto* dept = batch.addNode(root, QStringLiteral("(%1)部门").arg(d, 2, 10, QLatin1Char('0')), d);
            for (int p = 0; p < 200; ++p) {
                // Runs from 0 to 99 * 200 + 199 = 19999 without repeats, and serves both as number
                // and, padded to five digits, as key.
                const int n = d * 200 + p;
                batch.addNode(dept, QStringLiteral("[%1]人员").arg(n, 5, 10, QLatin1Char('0')), n);
            }
        }
        batch.commit();
    }
    EXPECT_EQ(tree.nodeCount(), 1 + 100 + 20000);
    EXPECT_EQ(CheckTree::number(tree.findByKey("19999")), 19999);
    CheckTree::setChecked(tree.root(), true);
    EXPECT_EQ(tree.checkedLeafNumbers().size(), 20000);
    CheckTree::setChecked(tree.root()->child(50), false);
    // One department of 200 persons is off: 20000 - 200 = 19800.
    EXPECT_EQ(tree.checkedLeafNumbers().size(), 19800);
    EXPECT_EQ(tree.root()->checkState(0), Qt::PartiallyChecked);
}
