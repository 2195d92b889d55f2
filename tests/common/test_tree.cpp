// The department and person tree: levels from department numbers, the
// host-table filler with its scope and exclusions, the caller's rows, and
// AddTreePath.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "common/tree.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "schema/schema.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;
using canteen::ui::CheckTree;

namespace {

// The tree as an outline: one line per node, two blanks per level, the
// text and the stored number.
QString outline(const CheckTree& tree)
{
    // One comparison covers level, text and number: "    [001]张三#101" stands for a node at level 2
    // with the text [001]张三 and the number 101. The root is level 0 and gets no blanks.
    QStringList lines;
    for (QTreeWidgetItem* node : tree.nodes())
        lines << QString(CheckTree::level(node) * 2, QLatin1Char(' ')) + node->text(0) + QLatin1Char('#') +
                     QString::number(CheckTree::number(node));
    return lines.join(QLatin1Char('\n'));
}

// Builds the expected text in the form outline() returns, joined by newlines with none after the
// last line, so the two compare directly.
QString lines(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out.join(QLatin1Char('\n'));
}

// Keeps the module's operator values and company name as a test found them.
class ModuleGuard {
public:
    // The copies are taken here, so a guard must exist before the test assigns to
    // domain::Module(), which outlives the single test.
    ModuleGuard() : values_(domain::Module().operatorValues), company_(domain::Module().companyName) {}
    // Runs on an early return from a failed ASSERT too, so changed values do not reach the next
    // test.
    ~ModuleGuard()
    {
        domain::Module().operatorValues = values_;
        domain::Module().companyName = company_;
    }

private:
    domain::OperatorValues values_;
    QString company_;
};

// Fixture for the filler that reads from the database. The members are built before SetUp runs, so
// the guard has saved the module's values by the time SetUp overwrites them.
class StaffTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FillStaffTree shows this name as the text of the root node, the first line of the
        // expected outlines.
        domain::Module().companyName = QStringLiteral("本单位");
        // Starts from default operator values; a test then sets the fields it is about, such as
        // DeptScope or OperatorId.
        domain::Module().operatorValues = domain::OperatorValues{};
        // Departments: a nested branch under 01, an empty 02, 0301 without
        // its parent 03, a deleted 04. The seed holds the root (DeptID 0)
        // with the person "admin".
        site.db().execute(QStringLiteral(
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(1, '01', '财务部', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(2, '0101', '出纳室', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(3, '0102', '会计室', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(4, '010101', '一组', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(5, '0301', '无上级', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(6, '02', '后勤部', 0);"
            "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(7, '04', '已撤销', 1);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(101, '001', '001', '张三', 1, 1);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(102, '002', '002', '李四', 4, 1);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(103, '003', '003', '王五', 5, 0);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(104, '004', '004', '离职', 1, 2);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(105, '005', '005', '撤销部门', 7, 1);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(106, '000', '000', '总经理', 0, 1);"
            "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(107, 'admin', 'admin', '第二管理员', 1, "
            "1)"));
    }

    // Must stay the first member: members are built in the order of declaration, and a widget such
    // as the tree needs an existing QApplication.
    QApplication& application = testsupport::app();
    ModuleGuard guard;
    testsupport::TestSite site;
    // Declared last and so destroyed first, while the site and the application are still there.
    CheckTree tree;
};

} // namespace

// Compares the whole text, double blanks included. The status and admin conditions belong to the
// join, not to the where clause: a department without a matching person keeps its row, with null
// person columns. The deleted flag is tested in the where clause and drops the department itself.
TEST(StaffTreeStatement, IsTheHostQueryForIdScopeAndStatuses)
{
    // The id becomes part of the view name, here v_kq1201rs, and scope "0" means no limit: the
    // condition turns into (1=1).
    EXPECT_EQ(common::StaffTreeStatement(QStringLiteral("1201"), QStringLiteral("0"), QStringLiteral("0,1")),
              QStringLiteral("select EmpID, Kaoqinhao, Gonghao, Name, a.DeptNum ,a.DeptID , a.DeptName, Status from "
                             "DeptInfo a left join v_kq1201rs b on a.DeptID = b.DeptID  and (status in (0,1))  and "
                             "isnull(b.gonghao,'')<>'admin'   where (1=1)  and a.deleted<>1  order by a.DeptNum, Gonghao"));
    // Any other scope is a prefix: "02" becomes like '02%', which takes in department 02 and the
    // numbers that begin with it.
    EXPECT_EQ(common::StaffTreeStatement(QStringLiteral("77"), QStringLiteral("02"), QStringLiteral("1")),
              QStringLiteral("select EmpID, Kaoqinhao, Gonghao, Name, a.DeptNum ,a.DeptID , a.DeptName, Status from "
                             "DeptInfo a left join v_kq77rs b on a.DeptID = b.DeptID  and (status in (1))  and "
                             "isnull(b.gonghao,'')<>'admin'   where (deptnum like '02%')  and a.deleted<>1  order by "
                             "a.DeptNum, Gonghao"));
}

// The three arguments are pasted into the SQL text, so their form is checked first. Besides quotes
// and brackets, the scope may not hold % or _, which LIKE would read as wildcards and so match
// more departments. Empty ids, empty status lists and empty list entries are refused as well.
TEST(StaffTreeStatement, RefusesTextThatWouldChangeTheStatement)
{
    struct Case {
        const char* id;
        const char* scope;
        const char* statuses;
    } cases[] = {
        {"", "0", "0,1"},
        {"12a", "0", "0,1"},
        {"1201rs b on 1=1 --", "0", "0,1"},
        {"1201", "01'", "0,1"},
        {"1201", "0%", "0,1"},
        {"1201", "0_1", "0,1"},
        {"1201", "01') or ('1'='1", "0,1"},
        {"1201", "0", ""},
        {"1201", "0", "0,1) or (1=1"},
        {"1201", "0", "0,,1"},
    };
    // The streamed text tells which row of the table failed, since the loop shares one
    // EXPECT_THROW.
    for (const auto& c : cases)
        EXPECT_THROW(
            common::StaffTreeStatement(QString::fromUtf8(c.id), QString::fromUtf8(c.scope), QString::fromUtf8(c.statuses)),
            db::DbError)
            << c.id << " / " << c.scope << " / " << c.statuses;
    // The check must not be too strict: letters in a department number, blanks around a status and
    // a negative status are valid.
    EXPECT_NO_THROW(common::StaffTreeStatement(QStringLiteral("1201"), QStringLiteral("01A"), QStringLiteral(" 0 , -1 ")));
}

// Shows which rows become nodes and where they hang. Person 105 is missing because department 04
// is deleted, person 107 because its Gonghao is admin. 0301 hangs below the root since 03 does not
// exist. With scope 0101 that department moves up to level 1, because its parent 01 is outside the
// scope.
TEST_F(StaffTreeTest, FillsDepartmentsByNumberWithTheirPersons)
{
    struct Case {
        const char* scope;
        const char* statuses;
        QString expected;
    } cases[] = {
        {"0", "0,1",
         lines({"本单位#0", "  [000]总经理#106", "  (01)财务部#1", "    [001]张三#101", "    (0101)出纳室#2",
                "      (010101)一组#4", "        [002]李四#102", "    (0102)会计室#3", "  (02)后勤部#6", "  (0301)无上级#5",
                "    [003]王五#103"})},
        // Status 2 adds the person who left; status 0 alone keeps only 王五.
        {"0", "0,1,2",
         lines({"本单位#0", "  [000]总经理#106", "  (01)财务部#1", "    [001]张三#101", "    [004]离职#104", "    (0101)出纳室#2",
                "      (010101)一组#4", "        [002]李四#102", "    (0102)会计室#3", "  (02)后勤部#6", "  (0301)无上级#5",
                "    [003]王五#103"})},
        {"0", "0",
         lines({"本单位#0", "  (01)财务部#1", "    (0101)出纳室#2", "      (010101)一组#4", "    (0102)会计室#3",
                "  (02)后勤部#6", "  (0301)无上级#5", "    [003]王五#103"})},
        // The scope limits the departments (the root department's persons go too).
        {"01", "0,1",
         lines({"本单位#0", "  (01)财务部#1", "    [001]张三#101", "    (0101)出纳室#2", "      (010101)一组#4",
                "        [002]李四#102", "    (0102)会计室#3"})},
        {"0101", "0,1", lines({"本单位#0", "  (0101)出纳室#2", "    (010101)一组#4", "      [002]李四#102"})},
        {"09", "0,1", lines({"本单位#0"})},
    };
    // The same tree is filled again for each case, so nodes left from the case before would show
    // up in the outline.
    for (const auto& c : cases) {
        // The scope is not an argument of FillStaffTree; it is taken from the operator values of
        // the module.
        domain::Module().operatorValues.DeptScope = QString::fromUtf8(c.scope);
        common::FillStaffTree(tree, site.db(), QString::fromUtf8(c.statuses));
        EXPECT_EQ(outline(tree), c.expected) << "scope " << c.scope << ", statuses " << c.statuses;
        EXPECT_TRUE(tree.isEnabled());
        // ASSERT and not EXPECT, because the next line dereferences the root.
        ASSERT_NE(tree.root(), nullptr);
        EXPECT_TRUE(tree.root()->isExpanded());
    }
}

// If admin were excluded in the where clause, department 05 would lose its one row and 0501 would
// move up to the root. As a join condition it leaves 05 with null person columns, so the node is
// still made and 0501 finds its parent.
TEST_F(StaffTreeTest, DepartmentWhoseOnlyPersonIsAdminKeepsItsPlaceAndItsChildren)
{
    site.db().execute(QStringLiteral(
        "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(8, '05', '信息部', 0);"
        "insert into deptinfo(DeptID, DeptNum, DeptName, deleted) values(9, '0501', '网络组', 0);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(108, 'admin', 'admin', '系统管理员', 8, 1);"
        "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) values(109, '009', '009', '赵六', 9, 1)"));
    // Keeps the fixture's own departments out, so the expected outline holds just the two inserted
    // here and the person 赵六.
    domain::Module().operatorValues.DeptScope = QStringLiteral("05");
    common::FillStaffTree(tree, site.db(), QStringLiteral("0,1"));
    EXPECT_EQ(outline(tree), lines({"本单位#0", "  (05)信息部#8", "    (0501)网络组#9", "      [009]赵六#109"}));
}

TEST_F(StaffTreeTest, UsesTheOperatorsPersonView)
{
    // The view has to exist before the tree is filled, as the statement for operator 77 reads from
    // v_kq77rs.
    schema::createOperatorView(site.db(), QStringLiteral("77"));
    domain::Module().operatorValues.OperatorId = QStringLiteral("77");
    domain::Module().operatorValues.DeptScope = QStringLiteral("0301");
    common::FillStaffTree(tree, site.db(), QStringLiteral("0,1"));
    EXPECT_EQ(outline(tree), lines({"本单位#0", "  (0301)无上级#5", "    [003]王五#103"}));
}

// Both ways to fail are covered: an error while the statement runs, and a scope refused while the
// statement is built. Either way the exception reaches the caller and the tree can be used again.
TEST_F(StaffTreeTest, FailureLeavesTheTreeEmptyAndEnabled)
{
    common::FillStaffTree(tree, site.db(), QStringLiteral("0,1"));
    // Without this check the zero count after the failure would prove nothing: the tree must have
    // held nodes beyond the root.
    ASSERT_GT(tree.nodeCount(), 1);

    // No person view for this operator: the server's error reaches the caller.
    domain::Module().operatorValues.OperatorId = QStringLiteral("4321");
    EXPECT_THROW(common::FillStaffTree(tree, site.db(), QStringLiteral("0,1")), db::DbError);
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_TRUE(tree.isEnabled());

    // A plain operator number again, so that what gets refused now is the quote in the scope.
    domain::Module().operatorValues.OperatorId = QStringLiteral("1201");
    domain::Module().operatorValues.DeptScope = QStringLiteral("01' or '1'='1");
    EXPECT_THROW(common::FillStaffTree(tree, site.db(), QStringLiteral("0,1")), db::DbError);
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_TRUE(tree.isEnabled());
}

namespace {

// Makes a dataset with the five columns FillTreeFromRows reads. A row needs five texts in column
// order, since they are taken by index. An empty ID becomes a null value, while an empty gh or
// Name stays an empty text.
std::unique_ptr<db::Dataset> callerRows(const QList<QStringList>& rows)
{
    using db::Field;
    using db::FieldType;
    auto ds = std::make_unique<db::Dataset>(QVector<Field>{{QStringLiteral("bm_bh"), FieldType::Text},
                                                           {QStringLiteral("bm_name"), FieldType::Text},
                                                           {QStringLiteral("gh"), FieldType::Text},
                                                           {QStringLiteral("ID"), FieldType::Integer},
                                                           {QStringLiteral("Name"), FieldType::Text}});
    for (const QStringList& r : rows)
        ds->appendRow({db::Value(r[0]), db::Value(r[1]), db::Value(r[2]), r[3].isEmpty() ? db::Value() : db::Value(r[3].toInt()),
                       db::Value(r[4])});
    return ds;
}

} // namespace

// The table fits one rule: the parent is the number without its last two characters if such a
// department exists, otherwise the root. 010101 goes below 0101, but 011 would need "0" and 01011
// would need "010", so both go to level 1 although they begin with 01.
TEST(TreeFromRows, DepartmentLevelsFollowTheirNumbers)
{
    QApplication& application = testsupport::app();
    (void)application;
    // Must come before the assignment below, or it would save the test's company name instead of
    // the earlier one.
    ModuleGuard guard;
    domain::Module().companyName = QStringLiteral("公司");
    struct Case {
        const char* number;
        int level;
        const char* parent;
    } cases[] = {
        {"01", 1, "公司"},    {"0101", 2, "(01)D"}, {"0102", 2, "(01)D"},     {"010101", 3, "(0101)D"}, {"011", 1, "公司"},
        {"01011", 1, "公司"}, {"0301", 1, "公司"},  {"030101", 2, "(0301)D"}, {"1", 1, "公司"},
    };
    QList<QStringList> rows;
    for (const auto& c : cases)
        rows << QStringList{QString::fromUtf8(c.number), QStringLiteral("D"), QString(), QString(), QString()};
    // Text order puts a parent before its children, as the order by DeptNum does in the host
    // query. It also puts 01011, a level 1 node, between 010101 and 0102, so 0102 must still find
    // its way back to 01.
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    auto ds = callerRows(rows);

    CheckTree tree;
    common::FillTreeFromRows(tree, *ds);
    // One node per number plus the root, so no department was made twice or lost.
    EXPECT_EQ(tree.nodeCount(), 1 + static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        QTreeWidgetItem* node = tree.findByText(QStringLiteral("(") + QString::fromUtf8(c.number) + QStringLiteral(")D"));
        ASSERT_NE(node, nullptr) << c.number;
        EXPECT_EQ(CheckTree::level(node), c.level) << c.number;
        EXPECT_EQ(node->parent()->text(0), QString::fromUtf8(c.parent)) << c.number;
        // These rows carry no department ID; the department nodes get the number 1, unlike the
        // DeptID in the host-table tree.
        EXPECT_EQ(CheckTree::number(node), 1) << c.number;
    }
}

// Two rows with the same department number make one department node with two persons. A row whose
// person fields are empty makes the department alone. Person nodes take their number from the ID
// column.
TEST(TreeFromRows, PersonsHangBelowTheirDepartment)
{
    QApplication& application = testsupport::app();
    (void)application;
    ModuleGuard guard;
    domain::Module().companyName = QStringLiteral("公司");
    auto ds = callerRows({
        {"01", "财务部", "001", "11", "张三"},
        {"01", "财务部", "002", "12", "李四"},
        {"0101", "出纳室", "", "", ""},
        {"0102", "会计室", "003", "13", "王五"},
        {"02", "后勤部", "", "", ""},
    });
    CheckTree tree;
    common::FillTreeFromRows(tree, *ds);
    EXPECT_EQ(outline(tree), lines({"公司#0", "  (01)财务部#1", "    [001]张三#11", "    [002]李四#12", "    (0101)出纳室#1",
                                    "    (0102)会计室#1", "      [003]王五#13", "  (02)后勤部#1"}));
    EXPECT_EQ(tree.findByText(QStringLiteral("(02)后勤部"))->childCount(), 0);
    EXPECT_EQ(tree.findByText(QStringLiteral("(0101)出纳室"))->childCount(), 0);
    // The key of a person node is its gh value, without the brackets shown in the text.
    EXPECT_EQ(tree.findByKey(QStringLiteral("003"))->text(0), QStringLiteral("[003]王五"));

    // Rows without one of the columns: an error naming it, and an empty tree.
    db::Dataset wrong(QVector<db::Field>{{QStringLiteral("bm_bh"), db::FieldType::Text}});
    wrong.appendRow({db::Value(QStringLiteral("01"))});
    // The tree is still filled from the rows above, so the zero count that follows shows that the
    // old nodes were removed.
    EXPECT_THROW(common::FillTreeFromRows(tree, wrong), db::DbError);
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_TRUE(tree.isEnabled());
}

// The path is walked from the top by text, and the last node is returned. Number and picture
// depend on the place in the path: B, the last part, gets the number 5 and picture 2, while A,
// made on the way, gets 0 and picture 1.
TEST(AddTreePath, CreatesOnlyTheMissingNodes)
{
    QApplication& application = testsupport::app();
    (void)application;
    CheckTree tree;
    // An empty path creates nothing and has no last node to return.
    EXPECT_EQ(common::AddTreePath(tree, {}, 1, false), nullptr);

    QTreeWidgetItem* b = common::AddTreePath(tree, {QStringLiteral("A"), QStringLiteral("B")}, 5, false);
    ASSERT_NE(b, nullptr);
    QTreeWidgetItem* a = b->parent();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(0), QStringLiteral("A"));
    EXPECT_EQ(CheckTree::number(a), 0);
    EXPECT_EQ(CheckTree::number(b), 5);
    EXPECT_EQ(CheckTree::stateImage(a), 1);
    EXPECT_EQ(CheckTree::stateImage(b), 2);

    // The first part exists: only C is created, below the same A.
    QTreeWidgetItem* c = common::AddTreePath(tree, {QStringLiteral("A"), QStringLiteral("C")}, 6, false);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(tree.nodeCount(), 3);
    EXPECT_EQ(CheckTree::stateImage(c), 2);

    // The whole path exists: nothing is created and the node keeps its number.
    EXPECT_EQ(common::AddTreePath(tree, {QStringLiteral("A"), QStringLiteral("B")}, 9, false), b);
    EXPECT_EQ(tree.nodeCount(), 3);
    // The 9 passed with the existing path is ignored; a number is set when the node is created.
    EXPECT_EQ(CheckTree::number(b), 5);

    // Texts are compared exactly.
    QTreeWidgetItem* lower = common::AddTreePath(tree, {QStringLiteral("a")}, 7, false);
    EXPECT_NE(lower, a);
    // "A" and "a" differ in case and so stand side by side at the top.
    EXPECT_EQ(tree.topLevelItemCount(), 2);
}

TEST(AddTreePath, SortsTheSiblingsOfNewNodesWhenAsked)
{
    QApplication& application = testsupport::app();
    (void)application;
    CheckTree tree;
    const char* unsorted[] = {"3类", "1类", "2类"};
    // Sorting is off here, so the nodes keep the order of creation and the later call has
    // something to sort.
    for (int i = 0; i < 3; ++i)
        common::AddTreePath(tree, {QString::fromUtf8(unsorted[i])}, i + 1, false);
    auto topTexts = [&] {
        QStringList out;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            out << tree.topLevelItem(i)->text(0);
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(topTexts(), QStringLiteral("3类,1类,2类"));

    // One new node sorts its whole level, including the three siblings that were added unsorted.
    common::AddTreePath(tree, {QStringLiteral("0类")}, 4, true);
    EXPECT_EQ(topTexts(), QStringLiteral("0类,1类,2类,3类"));

    // 1类 exists already, so this creates 乙 below it. The returned node is 乙, and its parent gives
    // the list of children to check.
    QTreeWidgetItem* second = common::AddTreePath(tree, {QStringLiteral("1类"), QStringLiteral("乙")}, 5, true);
    common::AddTreePath(tree, {QStringLiteral("1类"), QStringLiteral("甲")}, 6, true);
    common::AddTreePath(tree, {QStringLiteral("1类"), QStringLiteral("丙")}, 7, true);
    QStringList children;
    for (int i = 0; i < second->parent()->childCount(); ++i)
        children << second->parent()->child(i)->text(0);
    QStringList expected{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")};
    // QString compares by code units, not by pinyin or stroke count: 丙 (4E19), 乙 (4E59), 甲 (7532).
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(children, expected);
}

TEST(TreeMessages, LoadedFromTheLanguageFile)
{
    testsupport::TestSite site(false);
    EXPECT_EQ(common::LoadTreeMessages(QStringLiteral("Chinese")), 4);
    EXPECT_EQ(common::TreeMessage(1), QStringLiteral("所有部门"));
    // The second load replaces the messages of the first, so message 2 is now the English one.
    // Both files must give the same count.
    EXPECT_EQ(common::LoadTreeMessages(QStringLiteral("English")), 4);
    EXPECT_EQ(common::TreeMessage(2), QStringLiteral("No such person."));
}
