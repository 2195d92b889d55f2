/*
 * Builds a random canteen from a seed and plays days on it, so that tests can check what must hold
 * for its books. The constructor picks days around a month's end, fills the site's database with
 * departments, terminals and cards, and then starts simulated terminals that match those rows.
 * playDay makes payments at midnight and has the terminals filled and gathered twice; openReports
 * then runs the steps that bring the ledger up to date. One random generator serves all the
 * choices, so the order of the draws is part of what a seed means. Failures on the way are
 * recorded in the running test and do not stop the world.
 */
#include "canteen_world.h"

#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

#include "domain/common/dbhelpers.h"
#include "domain/ledger/report_steps.h"
#include "domain/site/config.h"
#include "domain/terminals/gathering.h"
#include "sim/termsim/params.h"
#include "support/test_app.h"

namespace canteen::invariants {

namespace {

// Shows nothing: the gather's lines are not what is checked here.
struct QuietSink : domain::GatherSink {
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString&) override {}
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

// Amounts are kept as whole hundredths and turned into a decimal text only for the database: 12345
// becomes 123.45, with no rounding through floating point.
QString yuan(qint64 hundredths)
{
    return db::Decimal(hundredths, 2).toString();
}

} // namespace

// The members are set up from the seed, and the clock's first value is replaced once the days are
// chosen. Any pick() added, removed or moved here or in buildSite shifts all later draws, so a
// known seed then gives a different world.
CanteenWorld::CanteenWorld(quint32 seed) : seed_(seed), rng_(seed), clock_(QDateTime(QDate(2026, 1, 1), QTime(8, 0)))
{
    testsupport::app();
    // Tables and columns probed as the site's Config.ini (DB_type=1) says.
    domain::SetDbKind(1);
    // Days over the end of a month of 2025 to 2027: one to three days
    // before it (the last day among them) and one or two after.
    const int year = pick(2025, 2027);
    // The first of the next month less one day is the last of this one, whatever its length:
    // February 2026 gives the 28th. With draws of 2 and 1, the days then run from 26 February to 1
    // March. There are at least two days and at most five.
    const int month = pick(1, 12);
    monthEnd_ = QDate(year, month, 1).addMonths(1).addDays(-1);
    const QDate first = monthEnd_.addDays(-pick(0, 2));
    const QDate last = monthEnd_.addDays(pick(1, 2));
    for (QDate d = first; d <= last; d = d.addDays(1))
        days_.push_back(d);
    // The site is set up on the morning before the first day, so the clock only has to move
    // forward from there. buildSite comes before startTerminals, which reads the list of terminals
    // it fills.
    clock_.set(QDateTime(first.addDays(-1), QTime(8, 0)));
    buildSite();
    startTerminals();
}

// The simulator is stopped while the site and the other members still exist. The database kind is
// a setting of the whole process, so it goes back to 0 for the tests that follow.
CanteenWorld::~CanteenWorld()
{
    sim_.stop();
    domain::SetDbKind(0);
}

// Both ends are included, and lo must not be above hi. The standard fixes the numbers of the
// generator but not how this distribution maps them, so the same seed can give another world with
// another standard library.
int CanteenWorld::pick(int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng_);
}

void CanteenWorld::buildSite()
{
    db::Connection& c = db();
    const int departments = pick(2, 4);
    for (int i = 0; i < departments; ++i) {
        // Padded to four digits: the first department has DeptID 1 and DeptNum 0001.
        const QString num = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        departments_ << num;
        c.execute(QStringLiteral("insert into deptinfo(DeptID, DeptNum, DeptName, deptfullname) values (?, ?, ?, ?)"),
                  {i + 1, num, QStringLiteral("部门%1").arg(i + 1), QStringLiteral("部门%1").arg(i + 1)});
    }

    // Canteens and the management cards that book their recharges.
    const bool twoCanteens = pick(0, 1) == 1;
    // The cards numbered 1 and 2 are the cashiers' cards inserted below. With two canteens each
    // gets one of them, and with one canteen it gets both, so neither card is left without a
    // canteen.
    c.execute(QStringLiteral("insert into cyJG(JGBh, JGName, glk) values ('G001', '第一食堂', ?)"),
              {twoCanteens ? QStringLiteral("1") : QStringLiteral("1,2")});
    if (twoCanteens)
        c.execute(QStringLiteral("insert into cyJG(JGBh, JGName, glk) values ('G002', '第二食堂', '2')"));
    c.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P001', '一楼大厅', 'G001')"));
    c.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P002', '二楼大厅', ?)"),
              {twoCanteens ? QStringLiteral("G002") : QStringLiteral("G001")});
    c.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values ('P009', '财务室', 'G001')"));

    // The meal periods are the new database's four, covering the day; the
    // late-night one crosses midnight.

    const int consumption = pick(2, 3);
    // The numbers go on from 10002, and the places alternate. With two or three of them, both P001
    // and P002 have at least one. The last field is the size of a terminal's day, which
    // fillAndGather halves.
    for (int i = 0; i < consumption; ++i)
        terminals_.push_back(
            {10002 + i, QStringLiteral("餐饮机"), i % 2 ? QStringLiteral("P002") : QStringLiteral("P001"), pick(15, 40)});
    terminals_.push_back({60001, QStringLiteral("报餐机"), QStringLiteral("P001"), pick(4, 10)});
    terminals_.push_back({4001, QStringLiteral("充值机"), QStringLiteral("P009"), pick(2, 5)});

    // Cashiers with their management cards, and the staff with one card each,
    // issued before the days played.
    for (int i = 0; i < 2; ++i) {
        // The cashiers have EmpID 101 and 102 and cards 1 and 2, clear of the staff, who go from 1
        // to at most 40 with cards from 10001.
        c.execute(QStringLiteral("insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) "
                                 "values (?, ?, ?, ?, 1, 1)"),
                  {101 + i, QString::number(9001 + i), QString::number(9001 + i), QStringLiteral("收银员%1").arg(i + 1)});
        c.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel, State, FKDate, YE, lsh) "
                                 "values (?, ?, 9, 0, ?, 0, 1)"),
                  {i + 1, 101 + i, QDateTime(days_.first().addDays(-60), QTime(9, 0))});
    }
    const int persons = pick(20, 40);
    for (int i = 0; i < persons; ++i) {
        StaffCard card;
        card.kh = 10001 + i;
        card.empid = i + 1;
        card.level = pick(1, 3);
        // An index from 0 into the departments; DeptID counts from 1, hence the dept + 1 in the
        // insert.
        card.dept = pick(0, departments - 1);
        cards_.push_back(card);
        c.execute(QStringLiteral("insert into empinfo(EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status) "
                                 "values (?, ?, ?, ?, ?, 1)"),
                  {card.empid, QString::number(3001 + i), QString::number(3001 + i), QStringLiteral("职员%1").arg(i + 1),
                   card.dept + 1});
        // Both are in hundredths. The opening amount is 5000 to 40000, so 50.00 to 400.00 in steps
        // of ten, and the deposit is either nothing or 10.00.
        const qint64 opening = 100 * 10 * pick(5, 40);
        const qint64 deposit = 1000 * pick(0, 1);
        // The opening amount goes into both khje and YE, so the balance agrees with what was paid
        // in at the issue. The issue lies 3 to 40 days before the first day played.
        c.execute(QStringLiteral("insert into cyCard(kh, empid, CardLevel, State, FKDate, khje, yj, YE, glkh, lsh) "
                                 "values (?, ?, ?, 0, ?, ?, ?, ?, 1, 1)"),
                  {card.kh, card.empid, card.level, QDateTime(days_.first().addDays(-pick(3, 40)), QTime(9, 30)), yuan(opening),
                   yuan(deposit), yuan(opening)});
    }
    // The card issues enter the ledger before anything is played.
    domain::ConsolidateOrThrow(c);
}

// The simulator starts first, because the port written to cyDevice is asked of it afterwards. The
// cards are loaded last, from the database that buildSite filled.
void CanteenWorld::startTerminals()
{
    QList<sim::TerminalConfig> configs;
    // Counts up so that each terminal gets a loopback address of its own.
    int host = 11;
    for (const Terminal& t : terminals_)
        configs.append({t.jh, QStringLiteral("RK730"), sim::runLoopbackAddress(host++), 0, t.kind, QString()});
    QString error;
    if (!sim_.start(configs, &error))
        ADD_FAILURE() << "simulator: " << error.toStdString();
    if (!sim::installDrivers(site_.folder() + QStringLiteral("CY"), &error))
        ADD_FAILURE() << "drivers: " << error.toStdString();
    // configs has the same order as terminals_, so one counter serves both. It is raised when the
    // entry is read, which makes the first terminal configs[0] and its DeviceNO D001.
    int n = 0;
    for (const Terminal& t : terminals_) {
        const sim::TerminalConfig& cfg = configs[n++];
        db().execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh, xh2) "
                                    "values (?, ?, ?, ?, ?, ?, 'RK730', 'RK730')"),
                     {QStringLiteral("D%1").arg(n, 3, 10, QLatin1Char('0')), t.jh, t.location, t.kind, cfg.ip, sim_.port(t.jh)});
    }
    // The fleet is the site's cards, going on from their serials and balances.
    if (!sim::useSiteCards(sim_, site_.folder(), &error))
        ADD_FAILURE() << "cards: " << error.toStdString();
}

// The day must be one of days_, since its index numbers the two parts of the day: the third day
// has index 2 and parts 4 and 5.
void CanteenWorld::playDay(const QDate& day)
{
    const int index = static_cast<int>(days_.indexOf(day));
    // Each day is a session of the simulator: its fleet is the site's cards
    // as the database holds them.
    QString error;
    if (!sim::useSiteCards(sim_, site_.folder(), &error))
        ADD_FAILURE() << "cards: " << error.toStdString();
    // Card payments at exactly midnight.
    const QDateTime midnight(day, QTime(0, 0));
    clock_.set(midnight);
    // Points into terminals_, which does not change while the day is played. buildSite adds at
    // least two of this kind, so the draw below has a valid range.
    QVector<const Terminal*> tills;
    for (const Terminal& t : terminals_)
        if (t.kind == QStringLiteral("餐饮机"))
            tills.push_back(&t);
    const int payments = pick(1, 3);
    for (int i = 0; i < payments; ++i) {
        const StaffCard& card = cards_[pick(0, static_cast<int>(cards_.size()) - 1)];
        const Terminal& till = *tills[pick(0, static_cast<int>(tills.size()) - 1)];
        // Read anew for each payment, because the same card may be drawn again and its balance may
        // have changed.
        const sim::FleetCard before = sim_.card(card.kh);
        sim::Payment pay;
        pay.card = card.kh;
        pay.classNo = card.level;
        // From 3.00 to 13.00 in steps of 0.50, given in hundredths.
        pay.amount = 300 + 50 * pick(0, 20);
        pay.balance = before.balance;
        pay.when = midnight;
        // A card with too little money is passed over and is no failure, so a day may have fewer
        // payments than were drawn. midnight_ counts only those accepted.
        if (before.balance < pay.amount)
            continue;
        const sim::PaymentResult result = sim::playPayment(sim_, till.jh, pay);
        if (result.verdict != sim::PaymentVerdict::Accepted) {
            ADD_FAILURE() << "payment refused: " << sim::verdictName(result.verdict).toStdString();
            continue;
        }
        ++midnight_;
    }

    // The terminals' day in two parts, each gathered when it ends: a fill
    // up to noon and one up to just before the next midnight, each over the
    // last day of the terminals' clocks.
    fillAndGather(QDateTime(day, QTime(12, 0)), index * 2);
    // One millisecond before midnight is 23:59:59.999 of the same day. At midnight itself, the
    // clocks would already stand on the next day.
    fillAndGather(QDateTime(day.addDays(1), QTime(0, 0)).addMSecs(-1), index * 2 + 1);
}

// The world's clock and those of the terminals are set to the same moment before anything is
// filled, because the fill goes by the terminals' clocks.
void CanteenWorld::fillAndGather(const QDateTime& until, int part)
{
    clock_.set(until);
    QList<sim::FillRequest> requests;
    for (const Terminal& t : terminals_) {
        sim_.setClock(t.jh, until);
        // Half a day's records, give or take two, but at least one: a terminal with 5 a day has 2
        // as its half, and a draw of -2 would leave none. The seed mixes the world's seed, the
        // part and the terminal's number, so each fill gets a different one and can be repeated.
        // The sum is unsigned and simply wraps when it grows too large.
        requests.append(
            {t.jh, std::max(1, t.perDay / 2 + pick(-2, 2)), seed_ * 7919u + static_cast<quint32>(part * 31 + t.jh), 1});
    }
    sim_.fillTerminals(requests);

    QuietSink sink;
    domain::GatherOptions options;
    options.operatorName = QStringLiteral("系统管理员");
    const domain::GatherOutcome outcome = domain::RunGather(db(), sink, options);
    // A failed gather fails the test, but the records it did bring are still counted.
    if (outcome.anyFailed())
        ADD_FAILURE() << "gather failed at " << until.toString(Qt::ISODate).toStdString();
    gathered_ += outcome.records;
}

// The ledger is consolidated before the types are corrected. If the consolidation throws, the
// correction is not run and the exception reaches the test.
void CanteenWorld::openReports()
{
    domain::LogReplayBookkeeping(db(), domain::ConfigPath());
    domain::ConsolidateOrThrow(db());
    domain::TypeCorrectionPass(db());
}

// Makes an SQL condition for about a third of the staff; persons 1 and 4 give Empid In('1','4').
// An empty list would not be valid SQL, so the first person stands in when nobody is drawn. The
// draws come from the world's generator, so each call also changes what is picked after it.
QString CanteenWorld::somePersons()
{
    QVector<qint64> chosen;
    for (const StaffCard& c : cards_)
        if (pick(0, 2) == 0)
            chosen.push_back(c.empid);
    if (chosen.isEmpty())
        chosen.push_back(cards_.first().empid);
    QStringList quoted;
    for (qint64 e : chosen)
        quoted << QStringLiteral("'%1'").arg(e);
    return QStringLiteral("Empid In(") + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace canteen::invariants
