// The income/expense summaries' whole-table statements as the embedded
// database sends them (a seek per distinct terminal number or operator text
// instead of a pass over every row of cyBill) give what the system's
// statements give, over seeded random ledgers.
#include <gtest/gtest.h>

#include "domain/common/dbhelpers.h"
#include "domain/ledger/consolidation.h"
#include "platform/db/dataset.h"
#include "support/random_ledger.h"
#include "support/test_site.h"
#include "tillledger/till_summaries.h"

using namespace canteen;
using namespace canteen::tillledger;

namespace {

std::string text(const QStringList& rows)
{
    return rows.join(QLatin1Char('\n')).toStdString();
}

QStringList rowsOf(db::Connection& c, const QString& sql)
{
    return testsupport::RowTexts(*c.query(sql));
}

TEST(TillEmbeddedStatements, UnregisteredTerminalsAreTheSystemsOnes)
{
    for (unsigned seed : {21u, 22u, 23u}) {
        testsupport::TestSite site;
        testsupport::FillRandomLedger(site.db(), seed);
        testsupport::ServerTextsConnection server(site.db());
        const QStringList embedded = UnregisteredTerminals(site.db());
        // 6 has a port below 10, 7 is in no row of the registry
        EXPECT_EQ(embedded, (QStringList{QStringLiteral("6"), QStringLiteral("7")}));
        EXPECT_EQ(UnregisteredTerminals(server), embedded);
        // a terminal of the K series counts as registered whatever its port
        site.db().execute(QStringLiteral("update cydevice set xh = 'K30' where jh = 6"));
        EXPECT_EQ(UnregisteredTerminals(site.db()), QStringList{QStringLiteral("7")});
        EXPECT_EQ(UnregisteredTerminals(server), QStringList{QStringLiteral("7")});
    }
}

// The operators' canteens: the same operators in the same order, the same
// rows given a canteen, the same refusal when an operator has none.
TEST(TillEmbeddedStatements, OperatorsAndTheirCanteensAreTheSystemsOnes)
{
    struct Case {
        const char* j03Cards; // J01 takes operators 1 and 5 ("05" too), J02 operator 2
        bool refused;
    };
    const Case cases[] = {{"7,3", false}, {"3", true}};
    domain::SetDbKind(1); // the table-list probe of the column checks
    for (unsigned seed : {31u, 32u, 33u})
        for (const Case& c : cases) {
            testsupport::TestSite system, embedded;
            QString messages[2];
            QStringList days[2];
            int i = 0;
            for (testsupport::TestSite* site : {&system, &embedded}) {
                testsupport::FillRandomLedger(site->db(), seed);
                site->db().execute(QStringLiteral("update cyjg set glk = '1,5' where jgbh = 'J01'"));
                site->db().execute(QStringLiteral("update cyjg set glk = '2' where jgbh = 'J02'"));
                site->db().execute(QStringLiteral("update cyjg set glk = ? where jgbh = 'J03'"),
                                   {QString::fromLatin1(c.j03Cards)});
                testsupport::ServerTextsConnection server(site->db());
                db::Connection& con = i == 0 ? static_cast<db::Connection&>(server) : site->db();
                const auto ops = CardOperators(con);
                QStringList listed;
                for (const CardOperator& op : ops)
                    listed << op.text + QLatin1Char('=') + QString::number(op.number);
                EXPECT_EQ(text(listed), "05=5\n1=1\n2=2\n3=3\n5=5\n7 =7") << seed;
                messages[i] = BuildSummaryByDate(con, QDate(2026, 4, 1), QDate(2026, 4, 10));
                if (messages[i].isEmpty())
                    days[i] = rowsOf(site->db(), kByDayShown);
                ++i;
            }
            EXPECT_EQ(messages[0], messages[1]) << seed;
            EXPECT_EQ(messages[1].isEmpty(), !c.refused) << messages[1].toStdString();
            EXPECT_EQ(text(days[0]), text(days[1])) << seed;
            const QString ledger = QStringLiteral("select id, czy, wz, jg from cybill order by id");
            EXPECT_EQ(text(rowsOf(system.db(), ledger)), text(rowsOf(embedded.db(), ledger))) << seed;
        }
}

// Subsidies issued by a terminal take its location and organisation: on the
// embedded database the operator texts that are terminal numbers bound
// beside the system's condition (found through the filtered index of
// subsidies without a location), the same rows changed to the same values;
// terminals written in several ways, one at a location without an
// organisation (its rows stay due), subsidies already placed.
TEST(TillEmbeddedStatements, SubsidyLocationsAreTheSystemsRows)
{
    for (unsigned seed : {41u, 42u, 43u}) {
        testsupport::TestSite system, embedded;
        for (testsupport::TestSite* site : {&system, &embedded}) {
            db::Connection& c = site->db();
            testsupport::FillRandomLedger(c, seed);
            c.execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port) values ('B1', 1000, 'P002', "
                                     "'补助机', '127.0.0.1', 8000), ('B2', 2001, 'P004', '补助机', '127.0.0.1', 8000)"));
            const QStringList czy = {"1000", "2001 ", "01000", "2001", "3000", "1", "1000"};
            const QStringList places[] = {{"", ""}, {"P001", ""}, {"", "J01"}, {"P003", "J03"}};
            for (int i = 0; i < 40; ++i)
                c.execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, czy, jh, lsh, wz, jg) "
                                         "values (3, 10003, ?, '2026-04-02 08:00:00', 20, 120, ?, 0, ?, ?, ?)"),
                          {i % 5 == 4 ? 8 : 5, czy.at(i % czy.size()), 900 + i, places[i % 4].at(0), places[i % 4].at(1)});
        }
        domain::UpgradeLedgerIndexes(embedded.db());
        testsupport::ServerTextsConnection server(system.db());
        const QString ledger = QStringLiteral("select id, type, czy, wz, jg from cybill order by id");
        ASSERT_EQ(text(rowsOf(system.db(), ledger)), text(rowsOf(embedded.db(), ledger)));
        const std::int64_t changed = SetSubsidyLocations(server);
        EXPECT_GT(changed, 0) << seed;
        EXPECT_EQ(SetSubsidyLocations(embedded.db()), changed) << seed;
        EXPECT_EQ(text(rowsOf(system.db(), ledger)), text(rowsOf(embedded.db(), ledger))) << seed;
        // those at the location without an organisation are found again
        const std::int64_t again = SetSubsidyLocations(server);
        EXPECT_GT(again, 0) << seed;
        EXPECT_EQ(SetSubsidyLocations(embedded.db()), again) << seed;
        EXPECT_EQ(text(rowsOf(system.db(), ledger)), text(rowsOf(embedded.db(), ledger))) << seed;
    }
}

} // namespace
