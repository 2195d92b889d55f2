// The shared database routines: parameters, probes, codes, log, password,
// emptying the canteen tables, filter texts and grid layouts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "common/localise.h"
#include "domain/common/dbhelpers.h"
#include "domain/common/errors.h"
#include "domain/site/config.h"
#include "domain/site/messages.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;
using namespace canteen::common;
using namespace canteen::domain;

namespace {

class DbHelpers : public ::testing::Test {
protected:
    void SetUp() override { SetDbKind(1); }
    QString scalar(const QString& sql) { return site.db().query(sql)->valueAt(0, 0).toString(); }
    int count(const QString& table)
    {
        return static_cast<int>(site.db().query(QStringLiteral("select count(*) from ") + table)->valueAt(0, 0).toInt());
    }
    testsupport::TestSite site;
};

TEST_F(DbHelpers, ParametersAndThePauseRequest)
{
    auto& db = site.db();
    db.execute(QStringLiteral("insert into cyParam(ParaName, ParaValue) values('Blank', '  ')"));
    QString v = QStringLiteral("Blank");
    EXPECT_FALSE(ReadParam(db, v));
    EXPECT_EQ(v, QString());
    v = QStringLiteral("NoSuchParam");
    EXPECT_FALSE(ReadParam(db, v));
    EXPECT_EQ(v, QStringLiteral("NoSuchParam"));
    EXPECT_TRUE(WriteParam(db, QStringLiteral("NoSuchParam"), QStringLiteral("1")));
    EXPECT_EQ(count(QStringLiteral("cyParam where ParaName = 'NoSuchParam'")), 0);

    FixedClock clock(QDateTime(QDate(2023, 6, 1), QTime(8, 0)));
    ScopedClock use(clock);
    // "0" is a value: pausing raises it to 300 and waits half a second.
    PauseGathering(db);
    EXPECT_EQ(scalar(QStringLiteral("select ParaValue from cyParam where ParaName = 'PauseSvr'")), QStringLiteral("300"));
    EXPECT_EQ(clock.sleptMilliseconds(), 500);
    ReleaseGathering(db);
    EXPECT_EQ(scalar(QStringLiteral("select ParaValue from cyParam where ParaName = 'PauseSvr'")), QStringLiteral("299"));
    WriteParam(db, QStringLiteral("PauseSvr"), QStringLiteral("0"));
    ReleaseGathering(db);
    EXPECT_EQ(scalar(QStringLiteral("select ParaValue from cyParam where ParaName = 'PauseSvr'")), QStringLiteral("0"));
    WriteParam(db, QStringLiteral("PauseSvr"), QStringLiteral("x"));
    EXPECT_THROW(ReleaseGathering(db), db::DbError);
    // Without a value nothing is written and nothing waits.
    WriteParam(db, QStringLiteral("PauseSvr"), QString());
    PauseGathering(db);
    EXPECT_EQ(clock.sleepCount(), 1);
}

TEST_F(DbHelpers, ProbesByDatabaseKindAndRefuseBadNames)
{
    auto& db = site.db();
    for (int kind : {1, 2}) {
        SetDbKind(kind);
        EXPECT_TRUE(TableExists(db, QStringLiteral("cybill"))) << kind;
        EXPECT_FALSE(TableExists(db, QStringLiteral("cyNothing"))) << kind;
        EXPECT_TRUE(ColumnExists(db, QStringLiteral("cyDevice"), QStringLiteral("xh2"))) << kind;
        EXPECT_FALSE(ColumnExists(db, QStringLiteral("cyDevice"), QStringLiteral("nope"))) << kind;
        EXPECT_THROW(TableExists(db, QStringLiteral("cyBill' or '1'='1")), db::DbError) << kind;
    }
    SetDbKind(0);
    EXPECT_THROW(TableExists(db, QStringLiteral("cyBill")), SilentAbort);
    SetDbKind(1);
    EXPECT_TRUE(TableInList(db, QStringLiteral("CYPARAM")));
    EXPECT_TRUE(ValueExists(db, QStringLiteral("cyParam"), QStringLiteral("ParaName"), QStringLiteral(" SYSMM ")));
    EXPECT_FALSE(RowExists(db, QStringLiteral("cyParam"), QStringLiteral("ParaName"), QStringLiteral("x' or 'a'='a")));

    db.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, xh, Port) values('0001', 12, 'RK730', 8090);"
                              "insert into cyDevice(DeviceNO, JH, xh, Port) values('0002', 13, 'K256', 0);"
                              "insert into cyDevice(DeviceNO, JH, xh, Port) values('0003', 65021, 'RK730', 8090)"));
    EXPECT_TRUE(IsLinkedTerminal(db, 12));
    EXPECT_TRUE(IsLinkedTerminal(db, 13));
    EXPECT_FALSE(IsLinkedTerminal(db, 65021));
}

TEST_F(DbHelpers, CodesAndNumbers)
{
    auto& db = site.db();
    db.execute(QStringLiteral("create table codes(code varchar(10))"));
    const auto next = [&](const QStringList& codes) {
        db.execute(QStringLiteral("delete from codes"));
        for (const QString& c : codes)
            db.execute(QStringLiteral("insert into codes(code) values(?)"), {db::Value(c)});
        return NextCode(db, QStringLiteral("codes"), QStringLiteral("code"), QStringLiteral("C"));
    };
    EXPECT_EQ(next({}), QStringLiteral("C001"));
    EXPECT_EQ(next({"C001", "C002", "C004"}), QStringLiteral("C003"));
    EXPECT_EQ(next({"C002", "C003"}), QStringLiteral("C001"));
    EXPECT_EQ(next({"C001", "C002", "C003"}), QStringLiteral("C004"));
    QStringList all;
    for (int i = 1; i <= 999; ++i)
        all << QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(next(all), QStringLiteral("C1000"));
    // Past 999 the numbers count, not the text order ("C1000" sorts before "C101").
    all << QStringLiteral("C1000") << QStringLiteral("C1001");
    EXPECT_EQ(next(all), QStringLiteral("C1002"));
    all.removeAll(QStringLiteral("C500"));
    EXPECT_EQ(next(all), QStringLiteral("C500"));
    EXPECT_EQ(next({"C001", "C002", "C1000"}), QStringLiteral("C003"));
    EXPECT_EQ(next({"C10", "C9", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"}), QStringLiteral("C011"));
    EXPECT_EQ(next({"C001", "Cx"}), QString());

    struct Pad {
        long long n;
        int w;
        const char* out;
    };
    for (const Pad& p : {Pad{7, 3, "007"}, Pad{1234, 3, "1234"}, Pad{-1, 3, ""}, Pad{5, 0, ""}})
        EXPECT_EQ(PadNumber(p.n, p.w), QString::fromLatin1(p.out)) << p.n;

    EXPECT_EQ(NextCardNumber(db, true), QStringLiteral("1"));
    EXPECT_EQ(NextCardNumber(db, false), QStringLiteral("10001"));

    db.execute(QStringLiteral("update cyCardClass set ClassName = '教师' where ClassNO = 8;"
                              "update cyCardClass set ClassName = '学生' where ClassNO = 3"));
    struct Cls {
        int code;
        const char* name;
    };
    for (const Cls& c : {Cls{128, "教师"}, Cls{85, "管理卡"}, Cls{0, "特权卡"}, Cls{255, "特权卡"}, Cls{3, "学生"},
                         Cls{4, "学生"}, Cls{300, "?"}})
        EXPECT_EQ(CardClassName(db, c.code), QString::fromUtf8(c.name)) << c.code;

    FixedClock clock(QDateTime(QDate(2023, 6, 2), QTime(0, 0, 1)));
    ScopedClock use(clock);
    EXPECT_TRUE(CardExpired(QStringLiteral("2023-06-01")));
    EXPECT_FALSE(CardExpired(QStringLiteral("2023-06-02")));
    EXPECT_FALSE(CardExpired(QString()));
    EXPECT_FALSE(CardExpired(QStringLiteral("soon")));
    EXPECT_EQ(MonthEnd(2024, 2), QDate(2024, 2, 29));
    EXPECT_EQ(MonthEnd(2023, 12), QDate(2023, 12, 31));
}

TEST_F(DbHelpers, SecurityPasswordBytesAndEmptyingTheCanteenTables)
{
    auto& db = site.db();
    const QByteArray mask = QByteArray::fromHex("0102030405FF");
    QByteArray bytes;
    WriteParam(db, QStringLiteral("SYSMM"), QString::fromLatin1(QByteArray("123456").toBase64()));
    ASSERT_TRUE(TerminalPasswordBytes(db, mask, bytes));
    // "123456" combined byte by byte with the mask.
    EXPECT_EQ(bytes.toHex(), QByteArray("3030303030c9"));
    WriteParam(db, QStringLiteral("SYSMM"), QString::fromLatin1(QByteArray("12345").toBase64()));
    try {
        TerminalPasswordBytes(db, mask, bytes);
        ADD_FAILURE() << "a five-character password was accepted";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("PSW Length is Error!")));
    }

    WriteParam(db, QStringLiteral("SYSMM"), QStringLiteral("MTIzNDU2"));
    db.execute(QStringLiteral("insert into cyBlackCard(kh, jh, state) values(10001, 1, 1);"
                              "insert into cyBZ(kh) values(10001);"
                              "insert into cyCard(kh, empid) values(10001, 1)"));
    WriteLog(db, QStringLiteral("旧记录"), QStringLiteral("王"), QStringLiteral("1"));
    // Emptying stops at the first failing table: with cyHK (eighth) missing,
    // cyBlackCard and cyBZ before it are emptied and cyCard after it is not.
    db.execute(QStringLiteral("drop table cyHK"));
    EXPECT_THROW(ClearCanteenData(db, QStringLiteral("王")), db::DbError);
    EXPECT_EQ(count(QStringLiteral("cyBlackCard")), 0);
    EXPECT_EQ(count(QStringLiteral("cyBZ")), 0);
    EXPECT_EQ(count(QStringLiteral("cyCard")), 1);
    EXPECT_TRUE(SecurityPasswordSet(db));
    db.execute(QStringLiteral("create table cyHK(id int)"));
    ClearCanteenData(db, QStringLiteral("王"));
    EXPECT_EQ(count(QStringLiteral("cyCard")), 0);
    EXPECT_FALSE(SecurityPasswordSet(db));
    auto log = db.query(QStringLiteral("select Even, Operator, Type from cyLog"));
    ASSERT_EQ(log->recordCount(), 1);
    EXPECT_EQ(log->valueAt(0, 0).toString(), QStringLiteral("初始化操作完成！"));
    EXPECT_EQ(log->valueAt(0, 1).toString(), QStringLiteral("王"));
    EXPECT_EQ(log->valueAt(0, 2).toString().trimmed(), QStringLiteral("0"));
}

TEST(FilterTexts, ConditionsValuesAndCodes)
{
    struct Cond {
        const char* op;
        const char* value;
        const char* out;
    };
    const Cond cases[] = {
        {"等于", "5", "je='5'"},
        {"在两个值之间", "1,5", "je>='1' and je<='5'"},
        {"在两个值之间", "1**5", "je>='1' and je<='5'"},
        {"在两个值之间", "1", ""},
        {"为空", "", "je=null"},
        {"不为空", "", "je<>null"},
        {"大于等于", "3", "je>='3'"},
        {"小于等于", "3", "je<='3'"},
        {"模糊", "3", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildCondition(QStringLiteral("je"), QString::fromUtf8(c.op), QString::fromUtf8(c.value), false),
                  QString::fromUtf8(c.out))
            << c.op << " " << c.value;
    EXPECT_EQ(BuildCondition(QStringLiteral("bak"), QStringLiteral("为空"), QString(), true), QStringLiteral("bak=''"));
    EXPECT_EQ(SplitValues(QStringLiteral(",a,,b*c,")), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(BracketCode(QStringLiteral("[0003]消费机(一楼)")), QStringLiteral("一楼"));
    EXPECT_EQ(BracketCode(QStringLiteral("[0003]消费机")), QStringLiteral("0003"));
    EXPECT_EQ(BracketCode(QStringLiteral("消费机")), QString());
}

// A grid as the layout routines see it.
class FakeGrid : public GridLayoutTarget {
public:
    QVector<GridColumnInfo> columns;
    QVector<GridColumnInfo> layoutColumns() const override { return columns; }
    void setColumnLayout(int column, int width, bool visible) override
    {
        columns[column].width = width;
        columns[column].visible = visible;
    }
};

TEST_F(DbHelpers, GridLayoutRoundTrip)
{
    auto& db = site.db();
    FakeGrid grid;
    grid.columns = {{"kh", "卡号", 80, true}, {"xm", "姓名", 60, true}, {"je", "金额", 70, true}};
    const QString table = QStringLiteral("cyRepSZ_admin");
    ApplyGridLayout(db, grid, table); // no table yet: the present layout is saved
    EXPECT_EQ(count(table), 3);
    EXPECT_EQ(scalar(QStringLiteral("select cap from cyRepSZ_admin where xh = 10")), QStringLiteral("姓名"));

    // The user's layout: narrower card number, no name column.
    grid.columns[0].width = 40;
    grid.columns[1].visible = false;
    SaveGridLayout(db, grid, table);
    db.execute(QStringLiteral("insert into cyRepSZ_admin(xh, zd, cap, width, sorh) values(90, 'gone', 'x', 5, 0)"));
    db.execute(QStringLiteral("delete from cyRepSZ_admin where zd = 'je'"));

    FakeGrid fresh;
    fresh.columns = {{"kh", "卡号", 80, true}, {"xm", "姓名", 60, true}, {"je", "金额", 70, true}};
    ApplyGridLayout(db, fresh, table);
    EXPECT_EQ(fresh.columns[0].width, 40);
    EXPECT_FALSE(fresh.columns[1].visible);
    EXPECT_EQ(fresh.columns[2].width, 70); // no row: as designed
    EXPECT_TRUE(fresh.columns[2].visible);
    EXPECT_THROW(SaveGridLayout(db, grid, QStringLiteral("t; drop table cyBill")), db::DbError);
}

TEST(LocaliseForm, ReplacesTextsAndFillsTheMessageTable)
{
    testsupport::app();
    testsupport::TestSite site(false);
    QFile lang(site.path(QStringLiteral("Language/Chinese.ini")));
    ASSERT_TRUE(lang.open(QIODevice::Append));
    lang.write("\r\n[frmSample]\r\nCaption=样例\r\nlblName.Caption=姓名：\r\nbtnOk.Caption=确定\r\nbtnOk.Hint=保存并关闭\r\n"
               "grpBox.Caption= 条件 \r\ncboKind.items=甲|乙|丙\r\ntabOne.Caption=第一页\r\nMSG1=第一条\r\nMSG2= 第二条 "
               "\r\nMSG4=第四条\r\n");
    lang.close();

    QDialog w;
    w.setObjectName(QStringLiteral("frmSample"));
    auto* name = new QLabel(QStringLiteral("Name"), &w);
    name->setObjectName(QStringLiteral("lblName"));
    auto* ok = new QPushButton(QStringLiteral("OK"), &w);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* untouched = new QPushButton(QStringLiteral("Keep"), &w);
    untouched->setObjectName(QStringLiteral("btnKeep"));
    auto* group = new QGroupBox(QStringLiteral("G"), &w);
    group->setObjectName(QStringLiteral("grpBox"));
    auto* combo = new QComboBox(&w);
    combo->setObjectName(QStringLiteral("cboKind"));
    combo->addItem(QStringLiteral("x"));
    auto* tabs = new QTabWidget(&w);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabOne"));
    tabs->addTab(page, QStringLiteral("One"));

    MessageTable messages(3);
    LocaliseForm(w, messages, QStringLiteral("Chinese"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("样例"));
    EXPECT_EQ(name->text(), QStringLiteral("姓名："));
    EXPECT_EQ(ok->text(), QStringLiteral("确定"));
    EXPECT_EQ(ok->toolTip(), QStringLiteral("保存并关闭"));
    EXPECT_EQ(untouched->text(), QStringLiteral("Keep"));
    EXPECT_EQ(group->title(), QStringLiteral("条件")); // values are trimmed, as Windows reads them
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("丙"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("第一页"));
    EXPECT_EQ(messages.count(), 2); // MSG3 missing: reading stops
    EXPECT_EQ(messages.at(2), QStringLiteral("第二条"));
}

} // namespace
