// The plug-in entry: who may open a module, and what opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "common/entry.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/site/messages.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_site.h"

using namespace canteen;
using canteen::common::CheckModuleRight;

namespace {

// CheckModuleRight combines two sources: the encoded operator record in the configuration, written
// here by logIn, and the roles and staff in the database. Employee 0020 has role 5, with one
// enabled and one disabled permission row; employee 0021 has role 6 of kind 3, with no rows at
// all. Tests write a record, ask for a module and then compare the answer, the messages shown and
// the operator values left in domain::Module().
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed by plain pointer, not through a guard, so TearDown has to take it out again.
        ui::Prompter::install(&prompter);
        // The settings must be loaded before logIn, which takes the key for encoding the record
        // from them.
        domain::LoadSettings(true);
        // A clerk (role 5, right to 732 only) and a person with role kind 3.
        site.db().execute(QStringLiteral("insert into sys_js(sys_jsbh, sys_jsmc, sys_jslx) values(5, '出纳', 0);"
                                         "insert into sys_js(sys_jsbh, sys_jsmc, sys_jslx) values(6, '主管', 3);"
                                         "insert into sys_js_gn(sys_jsbh, sys_gnbh, enable) values(5, '732', 1);"
                                         "insert into sys_js_gn(sys_jsbh, sys_gnbh, enable) values(5, '733', 0);"
                                         "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(20, "
                                         "'0020', '0020', '张三', 0, 1, 5);"
                                         "insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) values(21, "
                                         "'0021', '0021', '李四', 0, 1, 6)"));
    }
    // Removes the global pointer before the prompter member is destroyed; otherwise it would
    // dangle into the next test.
    void TearDown() override { ui::Prompter::install(nullptr); }

    // Stores an operator record as the host would leave it. The values are written exactly as
    // given, even when they contradict the database, which is what several tests rely on.
    void logIn(const QString& id, const QString& number, const QString& name, int roleKind)
    {
        const auto record =
            domain::EncodeOperatorRecord({id, number, name, QStringLiteral("0"), QString::number(roleKind), QString()},
                                         domain::siteSettings().operatorRecordKey);
        // Encoding can fail and give no value, so this is checked before the dereference. The
        // ASSERT returns from this helper only, and the test itself goes on.
        ASSERT_TRUE(record.has_value());
        site.setConfig(QStringLiteral("Config"), QStringLiteral("czyxx"), *record);
    }

    // Puts title and text into one string per message, so a single list comparison checks the
    // number, order and content of what was shown.
    QStringList messages() const
    {
        QStringList out;
        for (const auto& r : prompter.records())
            out << r.title + QStringLiteral(": ") + r.text;
        return out;
    }

    testsupport::TestSite site;
    ui::ScriptedPrompter prompter;
};

TEST_F(EntryTest, PermissionRowOrRoleKindGrantsAccess)
{
    // Here roleKind is what the record claims, which need not match the kind of the employee's
    // role in the database.
    struct Case {
        const char* number;
        int roleKind;
        const char* module;
        bool granted;
    };
    const Case cases[] = {
        {"0020", 0, "732", true},  // enable=1 row for the clerk's role
        {"0020", 0, "733", false}, // the row is disabled
        {"0020", 0, "702", false}, // no row
        {"0021", 3, "702", true},  // role kind 3 (of the role in sys_js) needs no row
        {"0021", 0, "702", true},  // whatever the record says
        {"0020", 2, "702", false}, // a record re-encoded with kind 2 grants nothing
        {"0020", 3, "733", false}, // nor with kind 3
    };
    for (const auto& c : cases) {
        const QString number = QString::fromLatin1(c.number);
        // The id is 20 and the name the same in every case, also for employee 0021. Access is
        // still granted there, so the employee number is what finds the person.
        logIn(QStringLiteral("20"), number, QStringLiteral("张三"), c.roleKind);
        prompter.clear();
        EXPECT_EQ(CheckModuleRight(site.db(), QString::fromLatin1(c.module), true, number), c.granted)
            << c.number << " " << c.module;
        // A grant is silent, while a refusal shows exactly one message, whose title and text both
        // come from the numbered message table.
        if (c.granted)
            EXPECT_TRUE(messages().isEmpty());
        else
            EXPECT_EQ(messages(), QStringList{domain::DisplayMessage(2) + QStringLiteral(": ") + domain::DisplayMessage(13)});
    }
    EXPECT_EQ(domain::Module().companyName, QStringLiteral("本单位"));
}

TEST_F(EntryTest, OperatorIdAndNameComeFromTheDatabase)
{
    // A clerk who edited the record: another operator's id, a made-up name.
    logIn(QStringLiteral("21"), QStringLiteral("0020"), QStringLiteral("王五"), 3);
    // The number 0020 leads to role 5, whose row for 732 is enabled. An ASSERT, since the values
    // below say nothing if the check was refused.
    ASSERT_TRUE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("0020")));
    // Read after the call, because the check fills in these shared values.
    const auto& op = domain::Module().operatorValues;
    EXPECT_EQ(op.OperatorId, QStringLiteral("20"));
    EXPECT_EQ(op.OperatorName, QStringLiteral("张三"));
    // The record claimed kind 3; the role of employee 0020 in sys_js has kind 0, and that is what
    // counts.
    EXPECT_EQ(op.RoleKind, 0);
    EXPECT_EQ(op.OperatorNumber, QStringLiteral("0020"));
}

TEST_F(EntryTest, RecordMustDecodeAndMatchTheLoggedInOperator)
{
    // No record at all: the defaults ("admin", who has every right) must not open anything.
    EXPECT_FALSE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("admin")));
    // An undecodable record.
    site.setConfig(QStringLiteral("Config"), QStringLiteral("czyxx"), QStringLiteral("XYZ1"));
    // The record text is present now but cannot be decoded, and the result is the same as with no
    // record.
    EXPECT_FALSE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("admin")));
    // A valid record of someone else than the host's operator.
    logIn(QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("系统管理员"), 1);
    // Both operators exist in the database, so the difference between record and host is enough to
    // refuse.
    EXPECT_FALSE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("0020")));
    // A record naming a person the host does not know.
    logIn(QStringLiteral("99"), QStringLiteral("9999"), QStringLiteral("王五"), 3);
    // Record and host agree on the number this time; the refusal comes from there being no such
    // person in empinfo.
    EXPECT_FALSE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("9999")));
    // Four refusals with one message each; the prompter is not cleared in between.
    EXPECT_EQ(prompter.records().size(), 4);
    // The matching, known operator passes.
    logIn(QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("系统管理员"), 1);
    // The same record was refused above when the host named someone else, so the matching number
    // makes the difference.
    EXPECT_TRUE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("admin")));
    EXPECT_EQ(domain::Module().operatorValues.OperatorName, QStringLiteral("系统管理员"));
}

TEST_F(EntryTest, ConfigReadErrorForMissingOrNonNumericDebug)
{
    // A valid login with full rights, so the debug setting is the only thing left that can stop
    // the check.
    logIn(QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("系统管理员"), 1);
    // An empty string stands for removing the key altogether; the other value is present but does
    // not read as a number.
    for (const QString& debug : {QStringLiteral("x1"), QString()}) {
        if (debug.isEmpty())
            site.removeConfig(QStringLiteral("Config"), QStringLiteral("debug"));
        else
            site.setConfig(QStringLiteral("Config"), QStringLiteral("debug"), debug);
        prompter.clear();
        EXPECT_FALSE(CheckModuleRight(site.db(), QStringLiteral("732"), true, QStringLiteral("admin")));
        // The list has a single entry, so the configuration error is not followed by a second
        // message about missing rights.
        EXPECT_EQ(messages(), QStringList{QStringLiteral("Error: Config.ini File Read Error!")});
    }
}

TEST_F(EntryTest, AccessControlParameterCreatedOnceAndCompanyNameFallsBack)
{
    logIn(QStringLiteral("1"), QStringLiteral("admin"), QStringLiteral("系统管理员"), 1);
    const QString count = QStringLiteral("select count(*) from wmmjparam where paraname = 'MjTYpe'");
    // The starting point matters: with no row beforehand, the one found later must come from the
    // checks.
    EXPECT_EQ(site.db().query(count)->valueAt(0, 0).toInt(), 0);
    EXPECT_TRUE(CheckModuleRight(site.db(), QStringLiteral("702"), true, QStringLiteral("admin")));
    // Changing the value between two checks tells the two possible mistakes apart: a second insert
    // would give two rows, a reset would lose the 4.
    site.db().execute(QStringLiteral("update wmmjparam set ParaValue = '4' where paraname = 'MjTYpe'"));
    EXPECT_TRUE(CheckModuleRight(site.db(), QStringLiteral("702"), true, QStringLiteral("admin")));
    auto row = site.db().query(QStringLiteral("select ParaValue from wmmjparam where paraname = 'MjTYpe'"));
    ASSERT_EQ(row->recordCount(), 1);
    EXPECT_EQ(row->valueAt(0, 0).toString(), QStringLiteral("4"));

    EXPECT_EQ(common::CompanyName(site.db()), QStringLiteral("本单位"));
    // Department 0 supplies the company name, so deleting its row forces the fallback text.
    site.db().execute(QStringLiteral("delete from deptinfo where deptid = 0"));
    EXPECT_EQ(common::CompanyName(site.db()), domain::Message(1));
    // Without this the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(domain::Message(1).isEmpty());
}

} // namespace
