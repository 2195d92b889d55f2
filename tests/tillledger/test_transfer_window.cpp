// The transfer records window: its statements and conditions on their own,
// then the window driven headless on a small set of transfers (person tree,
// find, records, both statistics, export, print and design), and its
// opening from the income/expense window's summaries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "scripted_seams.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/corpus/corpus_reader.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "tillledger/main_window.h"
#include "tillledger/transfer_queries.h"
#include "tillledger/transfer_window.h"

using namespace canteen;
using namespace canteen::tillledger;

// googletest finds this overload by argument-dependent lookup, and QString lives in the global
// namespace, so the function has to stay outside the unnamed namespace below. Without it a failed
// comparison would print the string as a sequence of character objects instead of readable text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// ---- statements and conditions ------------------------------------------------------------

const QString kHead = QStringLiteral(
    "Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  "
    "b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where ");

// The two state flags restrict the result only when they differ: both set and both clear give no
// hascz term. The dates count only when byDate is set, although every case passes them, so the
// first four rows also show that they are ignored otherwise.
TEST(TransferQueries, DialogCondition)
{
    const QDate from(2026, 12, 1);
    const QDate to(2026, 12, 10);
    // The end day runs to 23:59:59 because djrq carries a time of day. A transfer of 2026-12-10
    // 15:00:00 lies inside a range ending on the 10th, and would be lost if the upper bound were
    // midnight.
    const QString range = QStringLiteral("(djrq between '2026-12-01 00:00:00' and '2026-12-10 23:59:59')");
    const struct {
        bool loaded, notLoaded, byDate;
        QString expected;
    } cases[] = {
        {true, false, false, QStringLiteral("(hascz=1)")},
        {false, true, false, QStringLiteral("(hascz=0)")},
        {true, true, false, QString()},
        {false, false, false, QString()},
        {true, false, true, QStringLiteral("(hascz=1) and ") + range},
        {true, true, true, range},
        {false, true, true, QStringLiteral("(hascz=0) and ") + range},
    };
    // The cases have no names, so the three flags are streamed to tell which row failed; 101, for
    // example, is the row with loaded and byDate set.
    for (const auto& c : cases)
        EXPECT_EQ(TransferDialogCondition(c.loaded, c.notLoaded, c.byDate, from, to), c.expected)
            << c.loaded << c.notLoaded << c.byDate;
}

// The node list starts with the root. A checked root gives an empty condition even when persons
// are checked too, and otherwise only checked captions in the form [number]name contribute.
// Departments, written (number)name, are passed over, so a department checked alone also gives an
// empty condition.
TEST(TransferQueries, PersonConditionAndRecordsStatement)
{
    using Nodes = QVector<TransferPersonNode>;
    // In the last case the staff number is the text between the brackets, 10'1) or (1=1. Its quote
    // is doubled, which keeps the parenthesis and the "or" inside the string literal instead of
    // ending it.
    const struct {
        const char* what;
        Nodes nodes;
        QString person;
    } cases[] = {
        {"nobody checked", {{false, QStringLiteral("公司")}, {false, QStringLiteral("[1001]张三")}}, QString()},
        {"root checked",
         {{true, QStringLiteral("公司")}, {true, QStringLiteral("(01)部")}, {true, QStringLiteral("[1001]张三")}},
         QString()},
        {"a department only", {{false, QStringLiteral("公司")}, {true, QStringLiteral("(01)部")}}, QString()},
        {"persons",
         {{false, QStringLiteral("公司")},
          {true, QStringLiteral("[1001]张三")},
          {false, QStringLiteral("[1002]李四")},
          {true, QStringLiteral("(02)部")},
          {true, QStringLiteral("[2001]王五")}},
         QStringLiteral("B.GH In('1001','2001')")},
        {"a quote in a staff number",
         {{false, QStringLiteral("公司")}, {true, QStringLiteral("[10'1) or (1=1]某")}},
         QStringLiteral("B.GH In('10''1) or (1=1')")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferPersonCondition(c.nodes), c.person) << c.what;

    // The head ends in "where ", so something has to follow it even when both conditions are
    // empty; 1=1 fills that place. With both given, the person condition comes first and the two
    // are joined by "and".
    EXPECT_EQ(TransferRecords(QString(), QString()), kHead + QStringLiteral("1=1 Order by b.djrq"));
    EXPECT_EQ(TransferRecords(QStringLiteral("B.GH In('1001')"), QStringLiteral("(hascz=0)")),
              kHead + QStringLiteral("B.GH In('1001') and (hascz=0) Order by b.djrq"));
    // The condition 1=0 selects no row but still yields the columns, so a grid can be opened empty
    // with its full layout.
    EXPECT_EQ(kNoTransferRecords, kHead + QStringLiteral("1=0 Order by a.gonghao, czrq"));
}

// The dialog's condition is appended after the constant 1=1, so an empty one needs no separate
// form of the statement: (1=1) becomes (1=1 and (hascz=1)). The checks include the closing
// parenthesis and the group by, so a condition put in the wrong place fails.
TEST(TransferQueries, StatisticsTakeTheDialogsConditionAfterOneEqualsOne)
{
    EXPECT_TRUE(DepartmentStatistics(QString()).contains(QStringLiteral("  where (1=1) group by deptnum")));
    EXPECT_TRUE(DepartmentStatistics(QStringLiteral("(hascz=1)"))
                    .contains(QStringLiteral("  where (1=1 and (hascz=1)) group by deptnum")));
    // The second argument chooses the grouping: false groups by the loading terminal czjh, true by
    // the canteen name stored in stName. It may be true only where the table has that column,
    // since the statement names it.
    EXPECT_TRUE(CanteenStatistics(QString(), false).contains(QStringLiteral("  where (1=1) group by czjh")));
    EXPECT_TRUE(CanteenStatistics(QStringLiteral("(hascz=0)"), true)
                    .contains(QStringLiteral("  where (1=1 and (hascz=0)) group by stName")));
    // A condition holding a placeholder is inserted as it stands.
    EXPECT_TRUE(DepartmentStatistics(QStringLiteral("%s")).contains(QStringLiteral("(1=1 and %s) group by deptnum")));
}

// The same text is compared with both the staff number and the name, so the user need not say
// which one was typed. Outer blanks are removed first and quotes doubled afterwards, in both
// places.
TEST(TransferQueries, FindQuotesTheTrimmedText)
{
    EXPECT_EQ(FindTransferPerson(QStringLiteral("  1023 ")),
              QStringLiteral("Select GH From KqUser Where Gh = '1023' OR Name = '1023'"));
    // With its quotes doubled the whole input remains one literal on either side of the OR, and
    // the OR typed by the user is just part of the text compared.
    EXPECT_EQ(FindTransferPerson(QStringLiteral("x' OR '1'='1")),
              QStringLiteral("Select GH From KqUser Where Gh = 'x'' OR ''1''=''1' OR Name = 'x'' OR ''1''=''1'"));
}

// A department number is read as two-digit levels, and each longer prefix is looked up in the
// names: 010101 asks for 01, 0101 and 010101. The names found are joined with underscores to form
// the path.
TEST(TransferQueries, DepartmentPath)
{
    // 0101 is left out on purpose. The level without a name still takes its place in the path,
    // which is why 010101 comes out with two underscores in a row.
    const QHash<QString, QString> names{
        {QStringLiteral("01"), QStringLiteral("生产制造事业部")}, {QStringLiteral("010101"), QStringLiteral("一组")},
        {QStringLiteral("02"), QStringLiteral("IT信息中心")},     {QStringLiteral("0201"), QStringLiteral("运维")},
        {QStringLiteral("020101"), QStringLiteral("机房")},       {QStringLiteral("02010101"), QStringLiteral("夜班")},
        {QStringLiteral("03"), QStringLiteral("食堂")},
    };
    // The 8-byte limit on the first level counts a Chinese character as two bytes and a Latin
    // letter as one. The four characters 生产制造 fill it exactly, and IT信息中 fills it with 2 + 6.
    // Deeper levels such as 信息中心's 机房 and 夜班 fit as they are. Numbers whose first level is unknown
    // give an empty path.
    const struct {
        const char* number;
        const char* path;
    } cases[] = {
        {"01", "生产制造"},                        // the first level cut to 8 bytes
        {"010101", "生产制造__一组"},              // 0101 names no department
        {"0201", "IT信息中_运维"},                 // 2 + 3 × 2 bytes
        {"0201010101", "IT信息中_运维_机房_夜班"}, // four levels at most
        {"020", "IT信息中"},                       // an odd length: the prefixes that fit
        {"03", "食堂"},
        {"04", ""},
        {"0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DepartmentPath(QString::fromUtf8(c.number), names), QString::fromUtf8(c.path)) << c.number;
}

// The path is built from the source directory fixed at compile time, so the test does not depend
// on the directory it is started in.
QStringList corpusStatements(const char* file)
{
    return testsupport::corpusTexts(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus/") + QString::fromLatin1(file));
}

// The statement corpus (run on the embedded backend by its own test) holds
// the texts the window sends.
TEST(TransferQueries, TheCorpusHoldsTheWindowsStatements)
{
    // The texts of both files are put into one list, so a statement may stand in either. The
    // comparison is by whole text: a changed blank or letter case in a statement needs the same
    // change in the corpus.
    QStringList corpus = corpusStatements("transfers.sql") + corpusStatements("tillsummary.sql");
    // With an empty corpus every lookup below would fail, one message for each statement; stopping
    // here reports the real cause once.
    ASSERT_FALSE(corpus.isEmpty());
    // Neither state flag is set, so this is the date range alone, covering the whole of December.
    const QString december = TransferDialogCondition(false, false, true, QDate(2026, 12, 1), QDate(2026, 12, 31));
    const QString three = TransferPersonCondition({{false, QStringLiteral("公司")},
                                                   {true, QStringLiteral("[1023]甲")},
                                                   {true, QStringLiteral("[1024]乙")},
                                                   {true, QStringLiteral("[1101]丙")}});
    // The list mixes fixed statements with ones built from sample arguments. The 1=1 given as a
    // person condition is what the window itself holds when nobody is chosen, so that text differs
    // from the one built from two empty strings.
    const QStringList sent{
        kRefreshTransferStaffNumbers,
        kDepartmentList,
        kNoTransferRecords,
        kTransferTreeRows,
        FindTransferPerson(QStringLiteral("1023")),
        FindTransferPerson(QStringLiteral("王芳")),
        TransferRecords(QString(), QString()),
        TransferRecords(three, TransferDialogCondition(true, false, true, QDate(2026, 12, 1), QDate(2026, 12, 31))),
        TransferRecords(QStringLiteral("1=1"), TransferDialogCondition(false, true, false, {}, {})),
        DepartmentStatistics(TransferDialogCondition(true, false, false, {}, {})),
        DepartmentStatistics(QString()),
        CanteenStatistics(QString(), false),
        CanteenStatistics(december, false),
        CanteenStatistics(QString(), true),
    };
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << "not in the corpus: " << s.toStdString();
}

// ---- the window -----------------------------------------------------------------------------

const char* const kSetup[] = {
    "insert into deptinfo(DeptID, DeptNum, DeptName) values (1, '01', '生产制造事业部')",
    "insert into deptinfo(DeptID, DeptNum, DeptName) values (2, '010101', '一组')",
    "insert into deptinfo(DeptID, DeptNum, DeptName) values (3, '02', '财务部')",
    "insert into deptinfo(DeptID, DeptNum, DeptName) values (4, '0201', '会计科')",
    "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (11, '1001', '张三', 1, 1)",
    "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (12, '1002', '李四', 2, 1)",
    "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (16, '1003', '赵六', 2, 1)",
    "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (13, '2001', '王五', 4, 1)",
    "insert into empinfo(EmpID, Gonghao, Name, DeptID, Status) values (14, '2002', '欧''阳', 3, 1)",
    "insert into cyJG(JGBh, JGName) values ('G001', '第一食堂')",
    "insert into cyJG(JGBh, JGName) values ('G002', '第二食堂')",
    "insert into cyQiYu(QYNO, QyName, JGNO) values ('P001', '一楼', 'G001')",
    "insert into cyQiYu(QYNO, QyName, JGNO) values ('P003', '南区', 'G002')",
    "insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D001', 10002, 'P001', '消费机', '127.0.0.11', 8090)",
    "insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('D003', 5000, 'P003', '消费机', '127.0.0.13', 8090)",
    // Loaded at terminal 10002 (G001) and 5000 (G002); two not loaded, one
    // of them with a loading time left behind.
    "insert into cyZzcz(empid, gh, KH, Czje, HasCZ, Djrq, Czrq, Yxrq, CzJH, OrderID) values (11, '1001', 10001, 100, 1, "
    "'2026-11-03 10:00:00', '2026-11-05 12:00:00', '2027-02-03', 10002, 'ZZ1')",
    "insert into cyZzcz(empid, gh, KH, Czje, HasCZ, Djrq, Czrq, Yxrq, CzJH, OrderID) values (11, '1001', 10001, 50, 0, "
    "'2026-12-02 09:00:00', '2026-12-03 12:00:00', '2027-03-02', 0, 'ZZ2')",
    "insert into cyZzcz(empid, gh, KH, Czje, HasCZ, Djrq, Czrq, Yxrq, CzJH, OrderID) values (12, '1002', 10002, 200, 1, "
    "'2026-10-05 11:00:00', '2026-10-06 12:00:00', '2027-01-05', 5000, 'ZZ3')",
    "insert into cyZzcz(empid, gh, KH, Czje, HasCZ, Djrq, Czrq, Yxrq, CzJH, OrderID) values (13, '2001', 10003, 300, 1, "
    "'2026-12-10 15:00:00', '2026-12-12 12:00:00', '2027-03-10', 10002, 'ZZ4')",
    "insert into cyZzcz(empid, gh, KH, Czje, HasCZ, Djrq, Czrq, Yxrq, CzJH, OrderID) values (14, '2002', 10004, 80, 0, "
    "'2026-12-20 16:00:00', NULL, '2027-03-20', 0, '')",
};

// The records grid's visible columns, as shown.
const QString kRecords[] = {
    QStringLiteral("一组|1002|李四|10002|200.00|2026年10月|2026-10-05 11:00:00|已圈存|2026-10-06 12:00:00|5000|ZZ3"),
    QStringLiteral("生产制造事业部|1001|张三|10001|100.00|2026年11月|2026-11-03 10:00:00|已圈存|2026-11-05 12:00:00|10002|ZZ1"),
    QStringLiteral("生产制造事业部|1001|张三|10001|50.00|2026年12月|2026-12-02 09:00:00|未圈存|||"),
    QStringLiteral("会计科|2001|王五|10003|300.00|2026年12月|2026-12-10 15:00:00|已圈存|2026-12-12 12:00:00|10002|ZZ4"),
    QStringLiteral("财务部|2002|欧'阳|10004|80.00|2026年12月|2026-12-20 16:00:00|未圈存|||"),
};

// The rows of a grid as shown (visible columns, the drawing rules applied),
// then its footer.
QStringList shown(const ui::DataGrid& grid, bool withFooter = false)
{
    // Joining a row into one string lets a whole grid be compared with a string list, and a
    // failure then shows the row as the user would see it.
    QStringList lines;
    // A missing or closed dataset counts as zero rows, so the recordCount of a closed dataset is
    // not relied on. With the footer requested, the result is then the footer line alone.
    const int rows = grid.dataset() && grid.dataset()->isOpen() ? grid.dataset()->recordCount() : 0;
    // The loop runs one step past the last record, and that extra step stands for the footer. With
    // 5 records r goes from 0 to 5, and r = 5 either ends the loop or reads the footer texts.
    for (int r = 0; r <= rows; ++r) {
        if (r == rows && !withFooter)
            break;
        QStringList cells;
        // Hidden columns are skipped in the footer as in the records, so the cells of both line
        // up.
        for (int c = 0; c < grid.columnCount(); ++c)
            if (grid.gridColumn(c).visible)
                cells << (r == rows ? grid.footerText(c) : grid.cellText(r, c));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// A braced list cannot stand directly in an EXPECT_EQ, because the preprocessor would split it at
// its commas. Inside the parentheses of this call the commas are protected.
QStringList lines(std::initializer_list<QString> l)
{
    return QStringList(l);
}

// Handlers of the condition dialog: set what `set` sets, then "查询"; or "取消".
ui::ScriptedModalRunner::Handler confirm(std::function<void(TfrmQuery2&)> set = {})
{
    // The handler runs later, when the dialog is shown, so it keeps its own copy of `set`. The
    // cast to a reference throws if some other window has been opened, which stops a test from
    // going on with the wrong one.
    return [set](QWidget& w) {
        auto& d = dynamic_cast<TfrmQuery2&>(w);
        // The default argument is an empty function, and calling an empty std::function throws,
        // hence the test before the call.
        if (set)
            set(d);
        d.btnOK->click();
    };
}

// Cancelling the dialog does not stop the command that opened it: the tests below expect the query
// or statistics to run all the same, just without a condition from the dialog.
ui::ScriptedModalRunner::Handler cancel()
{
    return [](QWidget& w) { dynamic_cast<TfrmQuery2&>(w).btnCancel->click(); };
}

// Every node below `item`, indented by level.
void dumpTree(const QTreeWidgetItem* item, int level, QStringList& out)
{
    // A node is written before its children, so the list follows the tree from top to bottom, with
    // two blanks for each level.
    out << QString(level * 2, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i)
        dumpTree(item->child(i), level + 1, out);
}

// Joins a test site's database with the scripted runner and prompter that stand in for the user.
// Handlers have to be queued before the click that opens a dialog, because the click returns only
// after the dialog has closed. Windows are local to the tests and so are destroyed before the site
// whose connection they use.
class TransferWindow : public ::testing::Test, protected testsupport::ScriptedSeams {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is created, so this comes before
        // anything else.
        testsupport::app();
        for (const char* sql : kSetup)
            site.db().execute(QString::fromUtf8(sql));
        // The company name becomes the caption of the tree's root and is printed on the report
        // together with the operator's name, so several expectations below depend on these two
        // values.
        domain::Module().companyName = QStringLiteral("示例公司");
        domain::Module().operatorValues.OperatorName = QStringLiteral("系统管理员");
        domain::SetDbKind(1);
    }
    // The database kind is global, not part of the fixture, and one test also sets it to 2.
    // Putting it back to 0 keeps it from reaching tests of other fixtures.
    void TearDown() override { domain::SetDbKind(0); }

    // The connection has to be set before the window is opened, since opening already reads the
    // person tree and the empty record set. The window gets only a pointer to the site's
    // connection and does not own it.
    std::unique_ptr<TfrmCZDJ> openWindow()
    {
        auto w = std::make_unique<TfrmCZDJ>();
        w->setConnection(&site.db());
        w->openWindow();
        return w;
    }

    QTreeWidgetItem* node(const TfrmCZDJ& w, const QString& text) const { return w.TreeView1->findByText(text); }

    // Called at the end of a test. No pending handler means that each scripted dialog really
    // appeared, and no override cursor means that each busy cursor was taken back, including after
    // a failed statement.
    void expectNoProblems()
    {
        EXPECT_TRUE(runner.problems().isEmpty()) << runner.problems().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(runner.pending(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // googletest builds a new fixture object for each test, so a test may drop tables, add columns
    // or change rows without affecting the next one.
    testsupport::TestSite site;
};

TEST_F(TransferWindow, OpeningFillsThePersonTreeAndShowsNoRecords)
{
    auto w = openWindow();
    QStringList tree;
    dumpTree(w->TreeView1->root(), 0, tree);
    // Staff of the company's own department hang below the root; 010101
    // right after 01 first hangs as (0101), its second person opens (010101).
    EXPECT_EQ(tree,
              lines({QStringLiteral("示例公司"), QStringLiteral("  [admin]系统管理员"), QStringLiteral("  (01)生产制造事业部"),
                     QStringLiteral("    [1001]张三"), QStringLiteral("    (0101)一组"), QStringLiteral("      [1002]李四"),
                     QStringLiteral("      (010101)一组"), QStringLiteral("        [1003]赵六"), QStringLiteral("  (02)财务部"),
                     QStringLiteral("    [2002]欧'阳"), QStringLiteral("    (0201)会计科"), QStringLiteral("      [2001]王五")}));
    EXPECT_TRUE(w->TreeView1->root()->isExpanded());
    EXPECT_TRUE(w->TreeView1->isEnabled());
    // The records are open but empty, not closed: the grid has its columns before the first query
    // is made.
    EXPECT_TRUE(w->Rep.isOpen());
    EXPECT_EQ(w->Rep.recordCount(), 0);
    EXPECT_TRUE(w->xhbm.isOpen());
    EXPECT_EQ(w->lblRecCount->text(), QStringLiteral("记录数量 = 0"));
    EXPECT_TRUE(w->DBGridEh_bmtj->isHidden());
    EXPECT_TRUE(w->DBGridEh_sttj->isHidden());
    ASSERT_NE(w->frmQuery2, nullptr);
    // All four dates start at one fixed day, the same one that the proposed export names carry
    // below, so the expectation does not depend on the day the test is run.
    for (QDateEdit* d : {w->frmQuery2->dtpDjrq1, w->frmQuery2->dtpDjrq2, w->frmQuery2->dtpCzrq1, w->frmQuery2->dtpCzrq2})
        EXPECT_EQ(d->date(), QDate(2026, 12, 30));
    // The two transfer dates follow their check box: disabled while it is clear, enabled as soon
    // as it is checked.
    EXPECT_FALSE(w->frmQuery2->dtpDjrq1->isEnabled());
    w->frmQuery2->chkDjrq->setChecked(true);
    EXPECT_TRUE(w->frmQuery2->dtpDjrq1->isEnabled());
    EXPECT_TRUE(w->frmQuery2->dtpDjrq2->isEnabled());
    // These fields stay disabled even now that the transfer date box is checked; they take no part
    // in the condition.
    for (QWidget* off : {static_cast<QWidget*>(w->frmQuery2->edtGh), static_cast<QWidget*>(w->frmQuery2->edtName),
                         static_cast<QWidget*>(w->frmQuery2->chkCzrq), static_cast<QWidget*>(w->frmQuery2->dtpCzrq1)})
        EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(prompter.records().isEmpty());
    expectNoProblems();
}

TEST_F(TransferWindow, FindSelectsThePersonAndTheTextNeverChangesTheStatement)
{
    auto w = openWindow();
    // The last two texts would find someone if their quotes ended the literal: the second of them
    // would then read Gh = '1001' and select that person. The first text also shows that the
    // blanks around a number are dropped.
    const struct {
        const char* text;
        const char* selected; // "" when nothing is selected
    } cases[] = {
        {" 1003 ", "[1003]赵六"},
        {"欧'阳", "[2002]欧'阳"},
        {"x' OR '1'='1", ""},
        {"' OR Gh = '1001", ""},
    };
    for (const auto& c : cases) {
        // The previous result is cleared before each search. Otherwise a search that finds nothing
        // would leave the last person current and look like a hit.
        w->TreeView1->setCurrentItem(nullptr);
        w->TreeView1->clearSelection();
        w->edtFind->setText(QString::fromUtf8(c.text));
        w->find();
        const QTreeWidgetItem* current = w->TreeView1->currentItem();
        EXPECT_EQ(current ? current->text(0) : QString(), QString::fromUtf8(c.selected)) << c.text;
    }
    // A search without a result is silent: neither a message nor a database error is expected for
    // any of the texts.
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(TransferWindow, RecordsOfTheCheckedPersonsAndTheDialogsChoice)
{
    auto w = openWindow();
    // Clears all checks first, because the window is shared by all cases and the checks of one
    // would add to those of the next.
    const auto check = [&](const QStringList& texts) {
        w->TreeView1->setAllChecked(false);
        for (const QString& t : texts)
            ui::CheckTree::setChecked(node(*w, t), true);
    };
    // Both state boxes are checked when the dialog opens, so clearing "not loaded" leaves only the
    // loaded transfers.
    const auto loadedOnly = [](TfrmQuery2& d) { d.chkNoCz->setChecked(false); };
    // The box is checked first because the date fields are disabled without it. The range takes in
    // the transfers of 2 and 10 December, the latter at 15:00, and leaves out the one of the 20th.
    const auto december = [](TfrmQuery2& d) {
        d.chkDjrq->setChecked(true);
        d.dtpDjrq1->setDate(QDate(2026, 12, 1));
        d.dtpDjrq2->setDate(QDate(2026, 12, 10));
    };
    // Checking a department checks the persons below it, including those of its sub-departments:
    // 02 yields 2002 and also 2001 from 0201, in tree order. In the cancelled case the person
    // condition still applies, so one record is shown, not all five.
    const struct {
        const char* what;
        QStringList checked;
        ui::ScriptedModalRunner::Handler dialog;
        QString person;
        QList<int> records; // indexes into kRecords
    } cases[] = {
        {"nobody, both boxes", {}, confirm(), QStringLiteral("1=1"), {0, 1, 2, 3, 4}},
        {"the root", {QStringLiteral("示例公司")}, confirm(), QStringLiteral("1=1"), {0, 1, 2, 3, 4}},
        {"a department", {QStringLiteral("(02)财务部")}, confirm(), QStringLiteral("B.GH In('2002','2001')"), {3, 4}},
        {"two persons, loaded",
         {QStringLiteral("[1001]张三"), QStringLiteral("[2001]王五")},
         confirm(loadedOnly),
         QStringLiteral("B.GH In('1001','2001')"),
         {1, 3}},
        {"not loaded", {}, confirm([](TfrmQuery2& d) { d.chkHasCz->setChecked(false); }), QStringLiteral("1=1"), {2, 4}},
        {"neither box",
         {},
         confirm([](TfrmQuery2& d) {
             d.chkHasCz->setChecked(false);
             d.chkNoCz->setChecked(false);
         }),
         QStringLiteral("1=1"),
         {0, 1, 2, 3, 4}},
        {"transfer dates", {}, confirm(december), QStringLiteral("1=1"), {2, 3}},
        {"dialog cancelled", {QStringLiteral("[1002]李四")}, cancel(), QStringLiteral("B.GH In('1002')"), {0}},
    };
    for (const auto& c : cases) {
        check(c.checked);
        // The dialog object lives as long as the window and keeps its date box from the query
        // before. The two state boxes need no such reset, since each query sets them itself.
        w->frmQuery2->chkDjrq->setChecked(false);
        runner.then(c.dialog);
        w->btnQuery->click();
        // Where the condition function returns an empty string, for nobody or for the root, the
        // window holds 1=1 instead.
        EXPECT_EQ(w->PersonCondition, c.person) << c.what;
        QStringList expected;
        for (int i : c.records)
            expected << kRecords[i];
        EXPECT_EQ(shown(*w->DBGrid), expected) << c.what;
        EXPECT_EQ(w->lblRecCount->text(), QStringLiteral("记录数量 = %1").arg(c.records.size())) << c.what;
    }
    // Every query starts with both boxes checked and free to change.
    EXPECT_TRUE(w->frmQuery2->chkHasCz->isChecked() && w->frmQuery2->chkHasCz->isEnabled());
    EXPECT_TRUE(w->frmQuery2->chkNoCz->isChecked() && w->frmQuery2->chkNoCz->isEnabled());
    expectNoProblems();
}

TEST_F(TransferWindow, RecordsGridFootersFormatsAndButtons)
{
    auto w = openWindow();
    runner.then(confirm());
    w->queryRecords();
    // The third record is stored with a loading time, terminal 0 and order number ZZ2, yet these
    // three cells are shown empty because the transfer is not loaded. The data and the display
    // differ here by intention of the drawing rules.
    QStringList expected(std::begin(kRecords), std::end(kRecords));
    // The footer sums the amount column over loaded and not loaded transfers alike: 200 + 100 + 50
    // + 300 + 80 = 730.
    expected << QStringLiteral("合 计||||730.00||||||");
    EXPECT_EQ(shown(*w->DBGrid, true), expected);
    // The hidden columns are there with their formats.
    const int yxrq = w->DBGrid->columnIndex(QStringLiteral("Yxrq"));
    // The index is used for the next two reads, so a missing column has to end the test here.
    ASSERT_GE(yxrq, 0);
    EXPECT_FALSE(w->DBGrid->gridColumn(yxrq).visible);
    EXPECT_EQ(w->DBGrid->cellText(0, yxrq), QStringLiteral("2027-01-05"));
    for (const char* f : {"Operator", "bak"})
        EXPECT_FALSE(w->DBGrid->gridColumn(w->DBGrid->columnIndex(QString::fromLatin1(f))).visible) << f;
    // A current record disables the editing buttons, which are not available anyway.
    for (QPushButton* b : {w->btnSave, w->btnCancel, w->btnAdd, w->btnEdit, w->btnDelete})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w->btnRefresh->isEnabled());
    w->btnImport->click();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(prompter.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("此功能已取消！"));

    // Refresh reads the same statement again, without the filter.
    w->Rep.setFilter(QStringLiteral("HasCZ = 0"));
    // The changed transfer is now loaded and would be hidden by the filter HasCZ = 0. Seeing it as
    // the last row therefore proves both that the data was read again and that the filter is gone.
    // Its order number is stored empty, so the last cell stays blank.
    site.db().execute(QStringLiteral("update cyZzcz set HasCZ = 1, CzJH = 5000, Czrq = '2026-12-21 08:00:00' where "
                                     "OrderID = ''"));
    w->btnRefresh->click();
    EXPECT_EQ(w->Rep.filter(), QString());
    EXPECT_EQ(shown(*w->DBGrid).last(),
              QStringLiteral("财务部|2002|欧'阳|10004|80.00|2026年12月|2026-12-20 16:00:00|已圈存|2026-12-21 08:00:00|5000|"));
    expectNoProblems();
}

TEST_F(TransferWindow, TheCommandsThatWereWithdrawnSaySo)
{
    // A disabled button ignores click(), and opening the window disables all of these but the
    // import button. Only on an unopened window can the six messages be reached.
    TfrmCZDJ w; // not opened: nothing has disabled them yet
    for (QPushButton* b : {w.btnAdd, w.btnDelete, w.btnEdit, w.btnSave, w.btnCancel, w.btnImport})
        b->click();
    EXPECT_EQ(prompter.texts(), QStringList(6, QStringLiteral("此功能已取消！")));
    for (const auto& r : prompter.records())
        EXPECT_EQ(r.kind, ui::MessageKind::Information);
}

TEST_F(TransferWindow, DepartmentStatisticsCountLoadedTransfersUnlessTheDialogIsCancelled)
{
    auto w = openWindow();
    // Two places are left open for the count and sum of all transfers selected. The loaded part is
    // fixed, because both runs below contain the same three loaded transfers, 100 + 200 + 300 =
    // 600.
    const QString footer = QStringLiteral("合计||%1|%2|3|600.00|");
    // The boxes are locked: clicking "未圈存" changes nothing.
    runner.then(confirm([](TfrmQuery2& d) {
        // The checks run inside the handler because the lock applies to this use of the dialog; a
        // records query sets the boxes free again.
        EXPECT_FALSE(d.chkHasCz->isEnabled());
        EXPECT_FALSE(d.chkNoCz->isEnabled());
        d.chkNoCz->click();
    }));
    w->btnBmtj->click();
    EXPECT_FALSE(w->DBGridEh_bmtj->isHidden());
    EXPECT_TRUE(w->DBGrid->isHidden());
    EXPECT_TRUE(w->DBGridEh_sttj->isHidden());
    // Transfers are grouped by department and by month, with count and sum first for all selected
    // and then for the loaded ones. The condition admits only loaded transfers here, so both pairs
    // are equal.
    EXPECT_EQ(
        shown(*w->DBGridEh_bmtj, true),
        lines({QStringLiteral("生产制造|2026-11|1|100.00|1|100.00|"), QStringLiteral("生产制造__一组|2026-10|1|200.00|1|200.00|"),
               QStringLiteral("财务部_会计科|2026-12|1|300.00|1|300.00|"), footer.arg(3).arg(QStringLiteral("600.00"))}));
    EXPECT_EQ(w->lblRecCount->text(), QStringLiteral("记录数量 = 3"));
    // Refresh belongs to the records grid and is not available while statistics are shown.
    EXPECT_FALSE(w->btnRefresh->isEnabled());

    // A cancelled dialog leaves no condition at all, so the two transfers not loaded come in:
    // groups of 50.00 and 80.00 with a loaded count of 0, five transfers and 730.00 in total.
    runner.then(cancel());
    w->btnBmtj->click();
    EXPECT_EQ(
        shown(*w->DBGridEh_bmtj, true),
        lines({QStringLiteral("生产制造|2026-11|1|100.00|1|100.00|"), QStringLiteral("生产制造|2026-12|1|50.00|0|0.00|"),
               QStringLiteral("生产制造__一组|2026-10|1|200.00|1|200.00|"), QStringLiteral("财务部|2026-12|1|80.00|0|0.00|"),
               QStringLiteral("财务部_会计科|2026-12|1|300.00|1|300.00|"), footer.arg(5).arg(QStringLiteral("730.00"))}));
    expectNoProblems();
}

TEST_F(TransferWindow, CanteenStatisticsByLoadingTerminalOrByStoredName)
{
    // The canteen is found from the terminal through its device and area: 10002 belongs to P001
    // and so to G001, 5000 to P003 and so to G002. The two transfers not loaded have no terminal
    // and share one row, 50 + 80 = 130.
    const QStringList byTerminal{
        QStringLiteral("第二食堂|2026-10|5000|1|200.00|1|200.00|"),
        QStringLiteral("第一食堂|2026-11|10002|1|100.00|1|100.00|"),
        QStringLiteral("第一食堂|2026-12|10002|1|300.00|1|300.00|"),
        QStringLiteral("****|未圈存||2|130.00|0|0.00|"),
        QStringLiteral("合计|||5|730.00|3|600.00|"),
    };
    // With a stored name the terminal column stays empty, and the transfers not loaded form a
    // group with an empty name under their month. The totals are the same as by terminal.
    const QStringList byName{
        QStringLiteral("第二食堂|2026-10||1|200.00|1|200.00|"),
        QStringLiteral("第一食堂|2026-11||1|100.00|1|100.00|"),
        QStringLiteral("|2026-12||2|130.00|0|0.00|"),
        QStringLiteral("第一食堂|2026-12||1|300.00|1|300.00|"),
        QStringLiteral("合计|||5|730.00|3|600.00|"),
    };
    // The case without the column has to come first, since the column added for the second stays
    // in the table until the test ends.
    for (const bool stName : {false, true}) {
        if (stName) {
            // NOT NULL with an empty default gives the existing rows an empty name, and the two
            // updates then fill in only the loaded ones.
            site.db().execute(QStringLiteral("alter table cyZzcz add stName varchar(20) NOT NULL DEFAULT ''"));
            site.db().execute(QStringLiteral("update cyZzcz set stName = '第一食堂' where CzJH = 10002"));
            site.db().execute(QStringLiteral("update cyZzcz set stName = '第二食堂' where CzJH = 5000"));
        }
        // The column is looked for in the table list's way and in the catalogue's.
        for (const int dbKind : {1, 2}) {
            domain::SetDbKind(dbKind);
            // A new window is opened for each kind of database, so no state from the previous
            // round can hide a failed column check.
            auto w = openWindow();
            runner.then(confirm([](TfrmQuery2& d) {
                EXPECT_TRUE(d.chkHasCz->isChecked() && d.chkNoCz->isChecked());
                EXPECT_FALSE(d.chkHasCz->isEnabled() || d.chkNoCz->isEnabled());
            }));
            w->btnSttj->click();
            EXPECT_FALSE(w->DBGridEh_sttj->isHidden());
            EXPECT_TRUE(w->DBGridEh_bmtj->isHidden());
            EXPECT_TRUE(w->DBGrid->isHidden());
            EXPECT_EQ(shown(*w->DBGridEh_sttj, true), stName ? byName : byTerminal) << dbKind << stName;
            EXPECT_EQ(w->lblRecCount->text(), QStringLiteral("记录数量 = 4"));
        }
    }
    expectNoProblems();
}

TEST_F(TransferWindow, ExportWritesTheGridShownUnderItsName)
{
    auto w = openWindow();
    // The cases share one window, and each starts from the grid that the one before left visible.
    // Running the two statistics in both orders shows that the name follows the grid shown last.
    const struct {
        const char* what;
        std::function<void()> steps;
        QString proposed;
    } cases[] = {
        {"records",
         [&] {
             runner.then(confirm());
             w->btnQuery->click();
         },
         QStringLiteral("圈存查询2026-12-30")},
        {"departments, then canteens",
         [&] {
             // Two commands follow each other, and each opens the condition dialog once, so two
             // handlers are queued.
             runner.then(confirm()).then(confirm());
             w->btnBmtj->click();
             w->btnSttj->click();
         },
         QStringLiteral("食堂充值统计2026-12-30")},
        {"canteens, then departments",
         [&] {
             runner.then(confirm()).then(confirm());
             w->btnSttj->click();
             w->btnBmtj->click();
         },
         QStringLiteral("部门充值统计2026-12-30")},
    };
    for (const auto& c : cases) {
        c.steps();
        prompter.clear();
        // The file dialog is cancelled because only the proposed name matters here; nothing is
        // written.
        prompter.cancelFile();
        w->btnExport->click();
        ASSERT_EQ(prompter.records().size(), 1) << c.what;
        EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::SaveFile) << c.what;
        EXPECT_EQ(prompter.records()[0].text, c.proposed) << c.what;
    }

    // The department statistics are written as shown: paths, sums.
    QTemporaryDir dir;
    // The last case above left the department statistics on show, and they are what gets written.
    // The chosen name has no extension, while the file is expected with .xls added.
    prompter.chooseFile(dir.filePath(QStringLiteral("departments")));
    w->btnExport->click();
    const QString written = dir.filePath(QStringLiteral("departments.xls"));
    ASSERT_TRUE(QFile::exists(written));
    const QJsonArray rows =
        readWorkbook(written, true)[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 5); // titles, three rows, the footer
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("部门名称"));
    EXPECT_EQ(rows[2].toArray()[0].toString(), QStringLiteral("生产制造__一组"));
    EXPECT_EQ(rows[4].toArray()[0].toString(), QStringLiteral("合计"));
    EXPECT_DOUBLE_EQ(rows[4].toArray()[5].toDouble(), 600.0);
    expectNoProblems();
}

TEST_F(TransferWindow, PrintAndDesignNameTheMissingReportFile)
{
    auto w = openWindow();
    runner.then(confirm());
    // The records have to be open before printing, as the end of this test shows; otherwise the
    // search for the report file would not be reached.
    w->queryRecords();
    const QString missing = QStringLiteral("报表文件不存在！\n") + site.path(QStringLiteral("cyBZ.frf"));
    w->printReport();
    w->designReport();
    ASSERT_EQ(prompter.records().size(), 2);
    for (const auto& r : prompter.records()) {
        EXPECT_EQ(r.kind, ui::MessageKind::Error);
        EXPECT_EQ(r.text, missing);
    }
    // With the file missing, neither the preview nor the designer may open.
    EXPECT_TRUE(runner.windows().size() == 1); // the condition dialog only

    // The copy is named CYBZ.frf while the message above asks for cyBZ.frf, so the file has to be
    // found without regard to case, also on a file system that tells the two apart.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/cyBZ.frf"), site.path(QStringLiteral("CYBZ.frf"))));
    prompter.clear();
    QStringList found;
    // Each text found is noted in the order of the list. ZZ2 is searched for although it must be
    // absent, so the comparison below fails if it is printed.
    runner.then([&](QWidget& window) {
        auto& preview = dynamic_cast<report::PreviewWindow&>(window);
        for (const char* t : {"示例公司", "制表：系统管理员", "ZZ1", "ZZ2", "已圈存", "未圈存"})
            if (preview.find(QString::fromUtf8(t)))
                found << QString::fromUtf8(t);
    });
    w->printReport();
    // The order number of a transfer not loaded is not printed.
    EXPECT_EQ(found, lines({QStringLiteral("示例公司"), QStringLiteral("制表：系统管理员"), QStringLiteral("ZZ1"),
                            QStringLiteral("已圈存"), QStringLiteral("未圈存")}));
    QString path;
    // The path is copied out inside the handler, while the designer window is sure to exist.
    runner.then([&](QWidget& window) { path = dynamic_cast<report::DesignerWindow&>(window).model().path(); });
    w->designReport();
    EXPECT_EQ(path, site.path(QStringLiteral("CYBZ.frf")));
    EXPECT_TRUE(prompter.records().isEmpty());

    // Printing needs the records open.
    w->Rep.close();
    w->printReport();
    // The three windows are the condition dialog, the preview and the designer. Printing with
    // closed records has added none.
    EXPECT_EQ(runner.windows().size(), 3);
    expectNoProblems();
}

TEST_F(TransferWindow, ConditionDialogRefusesAStartAfterItsEnd)
{
    auto w = openWindow();
    bool stayedOpen = false;
    // One handler plays both attempts, because the refused dialog is still the same modal run.
    // Whether it stayed open has to be noted between the two clicks; after the second one it is
    // closed in any case.
    runner.then([&](QWidget& window) {
        auto& d = dynamic_cast<TfrmQuery2&>(window);
        d.chkDjrq->setChecked(true);
        d.dtpDjrq1->setDate(QDate(2026, 12, 11));
        d.dtpDjrq2->setDate(QDate(2026, 12, 10));
        d.btnOK->click();
        stayedOpen = d.isVisible();
        d.dtpDjrq1->setDate(QDate(2026, 12, 10));
        d.btnOK->click();
    });
    w->queryRecords();
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Error);
    EXPECT_EQ(prompter.records()[0].title, QStringLiteral("系统提示"));
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("开始日期不能大于结束日期！"));
    // Start and end on the same day are accepted and cover that whole day, which is why the
    // transfer of 15:00 is found.
    EXPECT_EQ(w->frmQuery2->DialogCondition, QStringLiteral("(djrq between '2026-12-10 00:00:00' and '2026-12-10 23:59:59')"));
    EXPECT_EQ(shown(*w->DBGrid), lines({kRecords[3]}));
    expectNoProblems();
}

TEST_F(TransferWindow, AFailingStatementIsShownAndLeavesTheGridClosed)
{
    auto w = openWindow();
    // The table is dropped only after the window has opened, so that opening succeeds and the two
    // commands are the ones that fail.
    site.db().execute(QStringLiteral("drop table cyZzcz"));
    runner.then(confirm()).then(confirm());
    w->btnQuery->click();
    w->btnBmtj->click();
    ASSERT_EQ(prompter.records().size(), 2);
    // The text comes from the database backend, so the test asks only that there is one.
    for (const auto& r : prompter.records()) {
        EXPECT_EQ(r.kind, ui::MessageKind::Error);
        EXPECT_FALSE(r.text.isEmpty());
    }
    // The records were open since the window was opened. After the failure they have to be closed,
    // so that no earlier result is taken for the answer to the failed query.
    EXPECT_FALSE(w->Rep.isOpen());
    EXPECT_FALSE(w->ADO_bmtj.isOpen());
    EXPECT_EQ(w->lblRecCount->text(), QStringLiteral("记录数量 = 0"));
    expectNoProblems();
}

// ---- opened from the income/expense window ---------------------------------------------------

TEST_F(TransferWindow, SummaryThreeOpensTheWindowModallyWithStaffNumbersUpToDate)
{
    // Puts an outdated staff number on the transfer of employee 14, whose number in empinfo is
    // 2002. Opening the window from here has to bring it up to date by employee.
    site.db().execute(QStringLiteral("update cyZzcz set gh = 'old' where empid = 14"));
    Tfrm_TillLedger ledger;
    ledger.attachConnection(&site.db());
    ledger.ComboHZ->setCurrentIndex(3);
    QString title;
    int treeNodes = 0;
    runner.then([&](QWidget& window) {
        auto& w = dynamic_cast<TfrmCZDJ&>(window);
        title = w.windowTitle();
        treeNodes = w.TreeView1->nodeCount();
        // The query looks for B.GH In('2002'), so it can find this transfer only if the outdated
        // number was replaced before the window appeared.
        ui::CheckTree::setChecked(w.TreeView1->findByText(QStringLiteral("[2002]欧'阳")), true);
        w.btnQuery->click();
        EXPECT_EQ(shown(*w.DBGrid), lines({kRecords[4]}));
        // The ledger has to take back its busy cursor before the modal window runs, otherwise the
        // user would work in it with the wait cursor.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    });
    // This second handler is for the condition dialog, which opens while the first handler is
    // still running. Both must be queued before the click on btEdit, and they are used in that
    // order.
    runner.then(confirm());
    ledger.btEdit->click();
    EXPECT_EQ(runner.windows(), lines({QStringLiteral("frmCZDJ"), QStringLiteral("frmQuery2")}));
    EXPECT_EQ(title, QStringLiteral("圈存查询"));
    // The same twelve nodes as in the test of the person tree: the root, the administrator, four
    // departments with one of them appearing twice, and five persons.
    EXPECT_EQ(treeNodes, 12);
    EXPECT_EQ(site.db().query(QStringLiteral("select gh from cyZzcz where empid = 14"))->valueAt(0, 0).toString(),
              QStringLiteral("2002"));
    EXPECT_TRUE(prompter.records().isEmpty()) << prompter.texts().join(QLatin1Char('|')).toStdString();

    // Without the transfer table nothing opens.
    site.db().execute(QStringLiteral("drop table cyZzcz"));
    ledger.btEdit->click();
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records()[0].kind, ui::MessageKind::Information);
    EXPECT_EQ(prompter.records()[0].text, QStringLiteral("未检测到圈存数据！"));
    // The count is still that of the first run, so the missing table was noticed before any window
    // was opened.
    EXPECT_EQ(runner.windows().size(), 2);
    expectNoProblems();
}

} // namespace
