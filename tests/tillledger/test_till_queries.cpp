// The widget-free pieces of the income/expense window and the early-lunch
// list: conditions from tree nodes, the category and date conditions, the
// statements, and the same texts as the statement corpus holds.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "domain/ledger/early_lunch.h"
#include "domain/ledger/meal_slots.h"
#include "domain/ledger/report_steps.h"
#include "platform/db/error.h"
#include "test_app.h"
#include "test_site.h"
#include "tests/corpus/corpus_reader.h"
#include "tillledger/till_queries.h"
#include "tillledger/till_summaries.h"

using namespace canteen;
using namespace canteen::tillledger;

namespace {

// Pins the texts that the builder functions produce, first against literal strings and then
// against the statement corpus, and finally runs the terminal summary on a real site database.
// Selections flow from tree nodes through CheckedCodes into SelectionCondition, and from there
// into the detail or summary statement, so a change in an early step shows up in the later tests
// too. The corpus tests look up each whole statement, which means that changed SQL needs a changed
// corpus text; they do not notice corpus texts that nothing here builds. In node(), leaving out
// the code marks a node that has none, which is different from an empty code.
TreeNodeCode node(bool checked, const char* code = nullptr)
{
    return {checked, code != nullptr, code ? QString::fromUtf8(code) : QString()};
}

// The first node of each list is the root. An empty result means no restriction, which is why a
// checked root in a tree of more than two nodes yields nothing even though its leaves are checked
// as well.
TEST(CheckedCodes, QuotesTheCodesOfCheckedLeavesUnlessTheRootIsChecked)
{
    struct Case {
        const char* what;
        QVector<TreeNodeCode> nodes;
        const char* expected;
    };
    // In the second case C001 and C003 are checked and C002 is not, giving 'C001','C003'. Inner
    // nodes are skipped because they carry no code, and a quote inside a code is doubled so that
    // it stays within its SQL literal.
    const Case cases[] = {
        {"nothing checked", {node(false), node(false, "C001"), node(false, "C002")}, ""},
        {"two leaves", {node(false), node(true, "C001"), node(false, "C002"), node(true, "C003")}, "'C001','C003'"},
        {"root of a larger tree", {node(true), node(true, "C001"), node(true, "C002")}, ""},
        // A root with one leaf is not "more than two nodes": the leaf counts.
        {"root of a two-node tree", {node(true), node(true, "C001")}, "'C001'"},
        {"checked inner node without a code", {node(false), node(true), node(true, "10002"), node(false, "0")}, "'10002'"},
        {"card issuer", {node(false), node(false), node(false, "10002"), node(true, "0")}, "'0'"},
        {"quote inside a code", {node(false), node(true, "O'1"), node(false, "2")}, "'O''1'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckedCodes(c.nodes).toStdString(), c.expected) << c.what;
}

TEST(TreeTexts, CodesComeFromRowsNotFromParenthesesInNames)
{
    // A meal period or operator named with parentheses: the text shows the
    // name, the code stays the row's.
    EXPECT_EQ(
        MealPeriodText(QStringLiteral("C002"), QStringLiteral("午餐(员工)"), QStringLiteral("10:00"), QStringLiteral("15:59")),
        QStringLiteral("[C002]午餐(员工)10:00 - 15:59"));
    EXPECT_EQ(OperatorText(QStringLiteral("2"), QStringLiteral("赵(收银)")), QStringLiteral("[2]赵(收银)"));
    // The device type decides the code here: a 发卡机 numbered 65021 becomes 0, while a 消费机 keeps its
    // number 10002. That 0 is what later appears in conditions such as jh in ('0').
    EXPECT_EQ(TerminalCode(QStringLiteral("65021"), QStringLiteral("发卡机")), QStringLiteral("0"));
    EXPECT_EQ(TerminalCode(QStringLiteral("10002"), QStringLiteral("消费机")), QStringLiteral("10002"));
    EXPECT_EQ(TerminalText(QStringLiteral("0"), QStringLiteral("发卡机"), QStringLiteral("D008")),
              QStringLiteral("[0]发卡机<D008>"));
    EXPECT_EQ(OrganisationText(QStringLiteral("G001"), QStringLiteral("第一食堂")), QStringLiteral("(G001)第一食堂"));
}

// Operators restrict czy, meal periods cc and terminals jh, always in that order and joined by
// "and". An empty list adds no part, so three empty lists give an empty condition and no dangling
// "and".
TEST(SelectionCondition, JoinsTheTreesInOrder)
{
    struct Case {
        const char* o;
        const char* m;
        const char* t;
        int category;
        const char* expected;
    };
    // For the meal order category the period is worked out from the slot in bc instead of read
    // from cc. Slot 6 gives (6-1) % 4 + 1 = 2, which matches C002. The codes are reduced to their
    // digit for this, in either letter case: 'C001','c003' becomes '1','3'.
    const Case cases[] = {
        {"", "", "", 0, ""},
        {"'1','2'", "", "", 0, "czy in ('1','2')"},
        {"'1','2'", "'C001','C003'", "", 0, "czy in ('1','2') and cc in ('C001','C003')"},
        {"", "'C001','c003'", "", kMealOrderCategory, "((bc-1) % 4 + 1) in ('1','3')"},
        {"'1'", "'C002'", "", kMealOrderCategory, "czy in ('1') and ((bc-1) % 4 + 1) in ('2')"},
        {"", "'C002'", "'10002','0'", 7, "cc in ('C002') and jh in ('10002','0')"},
        {"", "", "'0'", -1, "jh in ('0')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            SelectionCondition(QString::fromUtf8(c.o), QString::fromUtf8(c.m), QString::fromUtf8(c.t), c.category).toStdString(),
            c.expected);
}

TEST(DetailStatement, CategoriesAndTheMealDay)
{
    EXPECT_EQ(CategoryNames().size(), 9);
    // Index -1 is a combo box without a choice. It adds no condition, just like entry 0 and an
    // index past the last of the nine names.
    EXPECT_EQ(CategoryCondition(-1), QString());
    EXPECT_EQ(CategoryCondition(0), QString());
    // Categories 4 and 8 read the same bill type and are told apart only by lsh being 99999, so
    // the two conditions must stay exact opposites or rows would be listed twice or not at all.
    EXPECT_EQ(CategoryCondition(4), QStringLiteral(" B.Type = 4 and (b.lsh<>99999) "));
    EXPECT_EQ(CategoryCondition(8), QStringLiteral(" B.Type=4 and b.lsh=99999 "));
    EXPECT_EQ(CategoryCondition(9), QString());
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    // The last day is included up to 23:59:59, so bills made during the day given as the end still
    // count.
    EXPECT_EQ(DateCondition(from, to, 0), QStringLiteral(" (rq Between '2026-03-01 00:00:00' and '2026-03-31 23:59:59') "));
    // Meal orders are dated by the day of the meal, not the day of ordering. Slots come four to a
    // day, so slot 6 ordered on 1 March adds (6-1) / 4 = 1 day and falls on 2 March.
    EXPECT_EQ(DateCondition(from, to, kMealOrderCategory),
              QStringLiteral(" ((rq + (bc - 1) / 4) Between '2026-03-01 00:00:00' and '2026-03-31 23:59:59') "));
    // Checks how the parts are put together: the selection comes before the dates, the category
    // last, then the sort order. The double blanks are real, because the date and category
    // conditions bring their own blanks; removing them would change the text compared with the
    // corpus.
    const QString sql = DetailStatement(from, to, 3, QStringLiteral("jh in ('0')"));
    EXPECT_TRUE(sql.contains(QStringLiteral(" Where b.KH > 10000 And jh in ('0') And  (rq Between")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("23:59:59')  And  B.Type In (3,9) \r\norder by b.jg, b.JH, b.rq")));
}

// The operator's name becomes part of a table name, which cannot be bound as a parameter. A name
// holding other characters is therefore refused with an error before any statement is built, while
// one of digits only, such as 0020, is accepted.
TEST(LayoutTable, OnlyPlainNames)
{
    EXPECT_EQ(LayoutTable(QStringLiteral("admin")), QStringLiteral("cyRepSZ_admin"));
    EXPECT_EQ(LayoutRows(QStringLiteral("0020")), QStringLiteral("select * from cyRepSZ_0020"));
    EXPECT_THROW(LayoutTable(QStringLiteral("a; drop table cyBill")), db::DbError);
}

// Slots run from 1 to 28, four meals a day over seven days. Slot 12 has day offset (12-1) / 4 = 2
// and meal (12-1) % 4 + 1 = 4, hence 后日夜宵. Only the first three days have words; from slot 13 on
// the name carries the day's number, 4 to 7. Numbers outside the range give an empty name.
TEST(MealSlots, NamesDaysAndRemarks)
{
    EXPECT_EQ(domain::MealSlotName(1), QStringLiteral("当日早餐"));
    EXPECT_EQ(domain::MealSlotName(6), QStringLiteral("次日午餐"));
    EXPECT_EQ(domain::MealSlotName(12), QStringLiteral("后日夜宵"));
    EXPECT_EQ(domain::MealSlotName(13), QStringLiteral("早餐（4）"));
    EXPECT_EQ(domain::MealSlotName(28), QStringLiteral("夜宵（7）"));
    EXPECT_EQ(domain::MealSlotName(0), QString());
    EXPECT_EQ(domain::MealSlotName(29), QString());
    const QDateTime first(QDate(2026, 3, 1), QTime(10, 0));
    // The remark holds the date of the meal, counted from the day of the bill: slot 6 is one day
    // after 1 March.
    EXPECT_EQ(domain::MealOrderRemark(11, 6, first), QStringLiteral("2026-03-02午餐"));
    EXPECT_EQ(domain::MealOrderRemark(12, 4, first), QStringLiteral("2026-03-01夜宵"));
    // Slot 28 lies (28-1) / 4 = 6 days ahead, so 27 February 2026 leads across the month's end to
    // 5 March.
    EXPECT_EQ(domain::MealOrderRemark(11, 28, QDateTime(QDate(2026, 2, 27), QTime(8, 0))), QStringLiteral("2026-03-05夜宵"));
    // A bill type other than the meal order ones gets no remark even with a valid slot, and
    // neither does a meal order whose slot is out of range.
    EXPECT_EQ(domain::MealOrderRemark(6, 2, first), QString());
    EXPECT_EQ(domain::MealOrderRemark(11, 0, first), QString());
}

TEST(EarlyLunch, ListCondition)
{
    namespace el = domain::early_lunch;
    // No ids and no "everyone" flag give an empty condition with count 0, which differs from the
    // Empid>0 used for everyone.
    EXPECT_EQ(el::ListCondition(false, {}).condition, QString());
    EXPECT_EQ(el::ListCondition(false, {}).count, 0);
    EXPECT_EQ(el::ListCondition(false, {5}).condition, QStringLiteral("Empid In('5')"));
    EXPECT_EQ(el::ListCondition(false, {12, 15, 23}).condition, QStringLiteral("Empid In('12','15','23')"));
    EXPECT_EQ(el::ListCondition(false, {12, 15, 23}).count, 3);
    // The flag for everyone overrides the ids in the condition, but the count still comes from the
    // list: two ids give 2.
    EXPECT_EQ(el::ListCondition(true, {12, 15}).condition, QStringLiteral("Empid>0"));
    EXPECT_EQ(el::ListCondition(true, {12, 15}).count, 2);
    EXPECT_EQ(el::AddQuestion(3, QDate(2026, 12, 1), QDate(2026, 12, 31)),
              QStringLiteral("确认要添加可提前就餐人员吗？\n\n添加人数: 3 人\n有效日期: 2026-12-01 至 2026-12-31"));
}

// ---- the statement corpus holds the texts the window sends -----------------------------

QStringList corpusStatements(const char* file)
{
    return testsupport::corpusTexts(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus/") + QString::fromLatin1(file));
}

TEST(Corpus, HoldsTheDetailWindowsStatements)
{
    const QStringList corpus = corpusStatements("tilldetail.sql");
    // An absent or empty corpus ends the test with one plain failure instead of one for each
    // statement.
    ASSERT_FALSE(corpus.isEmpty());
    // Dates, codes and names used below are written into the statements as literals, so they have
    // to be the ones the corpus was made with. Changing a value here means changing the corpus as
    // well.
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    QStringList sent = kWidenSummaryColumns;
    sent << kOperatorLookup << LayoutRows(QStringLiteral("admin")) << kOperatorRows << kMealPeriodRows << kOrganisationRows
         << kOrganisationTerminals << LocationRows(QStringLiteral("G001")) << TerminalRows(QStringLiteral("P001"));
    struct Query {
        int category;
        const char* o;
        const char* m;
        const char* t;
    };
    // The selections cover no list, one list and all three together. They pass through
    // SelectionCondition with the same category as the statement, since the category decides how
    // meal periods are expressed.
    const Query queries[] = {
        {0, "", "", ""},
        {1, "", "", ""},
        {2, "'1','2'", "", ""},
        {3, "", "", ""},
        {4, "", "", ""},
        {5, "", "", ""},
        {6, "", "'C001','C003'", ""},
        {6, "'1','2'", "'C002'", ""},
        {7, "'1','2'", "'C001','C003'", "'10002','0'"},
        {7, "", "'C002'", ""},
        {8, "", "", ""},
        {-1, "", "", "'10002','10003','0'"},
    };
    for (const Query& q : queries) {
        QString sql = DetailStatement(
            from, to, q.category,
            SelectionCondition(QString::fromUtf8(q.o), QString::fromUtf8(q.m), QString::fromUtf8(q.t), q.category));
        // DetailStatement breaks its lines with carriage return and line feed, the corpus texts
        // with a line feed alone; without the replacement no detail statement would be found.
        sent << sql.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << "not in the corpus: " << s.toStdString();
}

TEST(Corpus, HoldsTheEarlyLunchListsStatements)
{
    namespace el = domain::early_lunch;
    const QStringList corpus = corpusStatements("earlylunch.sql");
    ASSERT_FALSE(corpus.isEmpty());
    // Both forms of the condition, a list of ids and everyone, go through EntriesOf and AddEntries
    // below, so each statement is looked up in both shapes.
    const QString three = el::ListCondition(false, {12, 15, 23}).condition;
    const QString all = el::ListCondition(true, {}).condition;
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    const QStringList sent{el::kLockOldEntries,
                           el::kPersonRows,
                           el::kAllEntries,
                           domain::report_sql::FindPerson(QStringLiteral("1023")),
                           el::EntriesOf(three),
                           el::EntriesOf(all),
                           el::AddEntries(three, from, to),
                           el::AddEntries(all, from, to),
                           el::DeleteEntry(1)};
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << "not in the corpus: " << s.toStdString();
}

TEST(Corpus, HoldsTheSummaryByTerminalsStatements)
{
    const QStringList corpus = corpusStatements("tillsummary.sql");
    ASSERT_FALSE(corpus.isEmpty());
    const QDate from(2026, 12, 1), to(2026, 12, 31);
    // The summary is looked up once with dates alone and once with all three selections. The
    // latter passes -1 for the category, so the meal periods are compared with cc directly.
    QStringList sent = kFixedMealPrices;
    sent << kFixedPriceParam << kUnregisteredTerminals << kSummaryShape
         << TerminalSummaryStatement(TerminalSummaryCondition(QString(), from, to))
         << TerminalSummaryStatement(
                TerminalSummaryCondition(SelectionCondition(QStringLiteral("'1','2'"), QStringLiteral("'C001','C002'"),
                                                            QStringLiteral("'10002','10003'"), -1),
                                         from, to));
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << "not in the corpus: " << s.toStdString();
}

TEST(Corpus, HoldsTheSummaryByDaysAndEarlyLunchesStatements)
{
    const QStringList corpus = corpusStatements("tillsummary.sql");
    ASSERT_FALSE(corpus.isEmpty());
    const QDate day(2026, 12, 1);
    // The card lists include " 3" with a leading blank, so the corpus also fixes how an untidy
    // list is written into the statement.
    const QStringList sent{kAddCardsColumn,
                           kAllCanteens,
                           kCanteensWithoutCards,
                           kSubsidyLocations,
                           kCanteenCards,
                           kCardOperators,
                           AssignOperatorCanteen(1),
                           AssignOperatorCanteen(3),
                           DropTempTable(QStringLiteral("#cy_rq_hzb")),
                           kCreateByDay,
                           kCanteenRows,
                           DayOfCanteen(day, QStringLiteral("G001"), QStringLiteral("1,2")),
                           DayOfCanteen(day, QStringLiteral("G002"), QStringLiteral(" 3")),
                           kByDayShown,
                           DropTempTable(QStringLiteral("#cy_rq_tq")),
                           kCreateEarlyLunches,
                           kCreateEarlyLunchList,
                           kCutOffTime,
                           kCreateCutOffTime,
                           EarlyLunchesPerPerson(QStringLiteral("12:00"), day, QDate(2026, 12, 31)),
                           kEarlyLunchesShown};
    for (const QString& s : sent)
        EXPECT_TRUE(corpus.contains(s)) << "not in the corpus: " << s.toStdString();
    // Only whole numbers of a canteen's card list enter the cash condition.
    EXPECT_TRUE(DayOfCanteen(day, QStringLiteral("G001"), QStringLiteral("1,x; drop table cybill,7"))
                    .contains(QStringLiteral("czy in(1,7)")));
    // A canteen without cards yields in(null), which is valid SQL and matches no row; an empty
    // pair of brackets would be a syntax error on SQL Server.
    EXPECT_TRUE(DayOfCanteen(day, QStringLiteral("G001"), QString()).contains(QStringLiteral("czy in(null)")));
    // The table name is placed in the statement's text, so one that could end the name early is
    // refused with an error.
    EXPECT_THROW(DropTempTable(QStringLiteral("#a]; drop table cybill")), db::DbError);
}

// A refund whose row has no meal period (an empty code, not the rollup's
// null) counts in its terminal's subtotal and in no meal column; the
// terminal keeps one row.
TEST(TerminalSummary, AnEmptyMealPeriodIsNoSubtotal)
{
    testsupport::app();
    testsupport::TestSite site;
    db::Connection& c = site.db();
    // The registry links the terminal to location P001 and that to canteen G001, whose name is
    // what the summary shows in place of its code.
    c.execute(QStringLiteral("insert into cyJG(JGBh, JGName) values ('G001', '第一食堂')"));
    c.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P001', '大厅', 'G001')"));
    c.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, Port, xh) "
                             "values ('D001', 10002, 'P001', '餐饮机', 8090, 'RK730')"));
    // Purchases are stored as negative amounts and the refund as a positive one. The terminal's
    // total is therefore 5 + 10 - 3 = 12.00, while the refund leaves the number of purchases at 2.
    const char* rows[] = {"(1, 10001, 6, '2026-03-02 07:30', -5, 'C001')", "(1, 10001, 6, '2026-03-02 12:00', -10, 'C002')",
                          "(1, 10001, 7, '2026-03-02 12:30', 3, '')"};
    for (const char* r : rows)
        c.execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, cc) values ") + QString::fromLatin1(r));
    // The inserts leave out terminal, location and canteen; this gives all three rows the same
    // ones, so they belong in a single terminal row.
    c.execute(QStringLiteral("update cyBill set jh = 10002, wz = 'P001', jg = 'G001'"));
    const auto result =
        c.query(TerminalSummaryStatement(TerminalSummaryCondition(QString(), QDate(2026, 3, 1), QDate(2026, 3, 31))));
    db::Dataset hz;
    hz.setBatchMode(true);
    hz.open(c, kSummaryShape);
    FillTerminalSummary(*result, hz);
    QStringList shown;
    for (int r = 0; r < hz.recordCount(); ++r) {
        QStringList cells;
        for (const char* f : {"jg_bm", "jh_kh", "zcje", "wcje", "hzje", "hzcs"})
            cells << hz.valueAt(r, hz.requireField(QString::fromLatin1(f))).toString();
        shown << cells.join(QLatin1Char('|'));
    }
    // The meal columns hold only 5.00 and 10.00, so they add up to 3 more than the total: the
    // refund has no meal to be taken from. If its empty code were taken for the rollup's null, the
    // terminal would appear a second time.
    EXPECT_EQ(shown, QStringList({QStringLiteral("第一食堂|10002|5.00|10.00|12.00|2"), QStringLiteral("合计：||||12.00|2")}))
        << shown.join(QLatin1Char('\n')).toStdString();
    // The dataset has two rows, but the closing 合计 row is not a terminal and is left out of the
    // count.
    EXPECT_EQ(TerminalSummaryCount(hz), 1);
}

} // namespace
