// The reports against each other, a property over random days of a small
// canteen (canteen_world.h) played through the terminal simulator, gathered
// and consolidated as the windows do. After every gather, the first opening
// of a report window is followed by the figures of every report over a few
// ranges (everything played, the day, the month's last day), computed by
// the functions the windows call, and these must agree:
// - the totals of the transaction detail with those of every summary over
//   the same persons, period and categories (transaction and till ledgers);
// - the meals of each meal period across the summaries, and the ordered
//   meals of the meal-order summary's tabs with the detail's meal orders;
// - each card's balances: opening + in + out = closing, the closing balance
//   of the last day equal to the card's balance, the opening balance of a
//   day equal to the closing balance of the days before;
// - the grids' footers with their rows, and the exported workbook and the
//   PDF of the report with the grid (after the windows' own opening).
//
// A few seeds run in the suite. By hand, for many:
//   CANTEEN_INVARIANT_SEEDS=1-200 build/tests/test_invariants
// (a range "a-b" or a list "3,17,40"); every seed prints one line of figures.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

#include "canteen_world.h"
#include "common/dialogs.h"
#include "platform/db/dataset.h"
#include "platform/report/preview.h"
#include "platform/ui/data_grid.h"
#include "tests/platform/report/report_test_util.h"
#include "tests/platform/xls/xlrd_reader.h"
#include "tillledger/main_window.h"
#include "tillledger/till_queries.h"
#include "tillledger/till_summaries.h"
#include "txnledger/main_window.h"
#include "txnledger/meal_order_queries.h"
#include "txnledger/txn_queries.h"
#include "txnledger/txn_summaries.h"

using namespace canteen;
using canteen::db::Decimal;
using canteen::invariants::CanteenWorld;

namespace {

using Money = Decimal;

// The position in this list ties a period to its columns: index p selects kPeriods[p],
// kMealAmount[p] and kMealCount[p] together, so C003 (p = 2) is read from wanJE and wanCS. The
// three lists must keep the same order, or one meal's figures would be compared with another's.
const QStringList kPeriods = {QStringLiteral("C001"), QStringLiteral("C002"), QStringLiteral("C003"), QStringLiteral("C004")};
// The meal columns of the summary rows (person meals, terminals), by period.
const char* const kMealAmount[] = {"zcje", "wcje", "wanJE", "yxje"};
const char* const kMealCount[] = {"zccs", "wccs", "wanCS", "yxcs"};

QString day(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}
// Checker has a member of the same name, which hides this function inside the class; there it has
// to be called as ::range.
QString range(const QDate& s, const QDate& e)
{
    return day(s) + QStringLiteral("..") + day(e);
}

// Both sides of a check are compared exactly, so amounts have to reach the same two decimals
// first. A work table's double near 12.30 is turned into the decimal 12.30 and can then equal a
// sum of decimals.
Money money(const db::Value& v)
{
    // The work tables of the results windows hold floats: to the cent.
    return v.type() == db::ValueType::Double ? Decimal::fromDouble(v.toDouble(), 2) : v.toDecimal(2);
}

// For tables read by column name. The result tables of mealTable and canteenDays are read by
// column position and go through the overload above.
Money money(const db::Dataset& ds, int row, const char* field)
{
    return money(ds.valueAt(row, ds.requireField(QString::fromLatin1(field))));
}

qint64 count(const db::Dataset& ds, int row, const char* field)
{
    return ds.valueAt(row, ds.requireField(QString::fromLatin1(field))).toInt();
}

// Trimmed because the result is compared with labels and used as a key into the maps of Ledger,
// whose text keys are trimmed as well. A padded name would otherwise look up nothing and read as
// zero.
QString text(const db::Dataset& ds, int row, const char* field)
{
    return ds.valueAt(row, ds.requireField(QString::fromLatin1(field))).toString().trimmed();
}

// What the disagreements of one seed were: per check, how often and the first.
class Verdicts {
public:
    // Counts every comparison made, also those that agree, so the printed line shows how much a
    // seed really covered.
    int checks = 0;
    // The key is the name of the rule alone, without the place. One rule broken on twelve cards is
    // a single entry with the count 12, and `first` keeps only the place seen first.
    QMap<QString, int> failed;
    QMap<QString, QString> first;

    // The order of the arguments matters for reading a failure: the report's figure comes first,
    // the figure it should have second, giving "place: 10.00 against 12.50".
    void same(const QString& check, const QString& where, const Money& got, const Money& expected)
    {
        ++checks;
        if (got == expected)
            return;
        note(check, where + QStringLiteral(": ") + got.toString() + QStringLiteral(" against ") + expected.toString());
    }
    void same(const QString& check, const QString& where, qint64 got, qint64 expected)
    {
        ++checks;
        if (got == expected)
            return;
        note(check, where + QStringLiteral(": %1 against %2").arg(got).arg(expected));
    }
    // There are no two figures to print here, so callers put what explains a failure into `where`:
    // the refusal text of a builder, a row's remark or the amount looked for.
    void holds(const QString& check, const QString& where, bool ok)
    {
        ++checks;
        if (!ok)
            note(check, where);
    }
    // Adds the failures up rather than counting the rules broken: one rule failing three times and
    // another once give 4.
    int disagreements() const
    {
        int n = 0;
        for (int v : failed)
            n += v;
        return n;
    }

private:
    void note(const QString& check, const QString& what)
    {
        // Has to be tested before the increment below, since `++failed[check]` creates the key.
        // The other way round no first place would ever be kept.
        if (!failed.contains(check))
            first[check] = what;
        ++failed[check];
    }
};

// The transaction detail, added up the ways the summaries add it up.
struct Ledger {
    int rows = 0;
    Money je, ssje, zsje, stje, zjje, yj, sxf;
    Money consumption; // −Σ je of types 6 and 7
    QMap<int, Money> jeByType;
    QMap<int, int> rowsByType;
    // Only type 6 adds to the meal counts. A type 7 row changes the consumption amounts and leaves
    // every count as it was.
    qint64 meals = 0;                  // consumptions at terminals below 60000
    qint64 mealsAnyTerminal = 0;       // consumptions at every terminal
    QMap<QString, Money> periodAmount; // by meal period
    QMap<QString, qint64> periodMeals;
    QMap<QString, qint64> periodMealsAnyTerminal;
    QMap<QDate, Money> consumptionByDay;
    QMap<QDate, qint64> mealsByDay;
    QMap<QDate, Money> subsidiesByDay;
    // Counts only rows with an amount above zero, while subsidiesByDay adds every type 5 row, so
    // the two need not rest on the same rows.
    QMap<QDate, qint64> subsidyCountByDay;
    QMap<QString, Money> consumptionByPerson; // by work number
    QMap<QString, qint64> mealsByPerson;
    QMap<QString, Money> jeByDepartment; // by department name
    QMap<QString, Money> consumptionByDepartment;
    QMap<qint64, Money> consumptionByTerminal;
    QMap<qint64, qint64> mealsByTerminal;
    // By day and canteen: money in (1, 2, 8), subsidies (5), spending
    // (6, 7, 11, 12), refunds and closings (3, 4), and their rows.
    struct CanteenDay {
        // The first four are chosen by transaction type. `cash` is not: it is ssje less stje on
        // rows whose operator card belongs to the canteen, whatever their type.
        Money cz, bz, xf, tk, cash;
        qint64 rows = 0;
    };
    // The second part of the key is the canteen's number as the detail carries it in jg, not its
    // name; canteenDays translates the names of its table before looking up here.
    QMap<QPair<QDate, QString>, CanteenDay> byCanteenDay;
};

// Reduces a detail to totals in one pass over its rows. The transaction and the till detail are
// both read here, so both statements have to deliver all the columns named below. QMap::value
// gives a zero amount for a key not met yet, which is why each sum can start without a test.
Ledger ledgerOf(const db::Dataset& ds, const QMap<QString, QSet<qint64>>& canteenCards)
{
    Ledger l;
    l.rows = ds.recordCount();
    const int type = ds.requireField(QStringLiteral("type"));
    const int jh = ds.requireField(QStringLiteral("jh"));
    const int cc = ds.requireField(QStringLiteral("cc"));
    const int rq = ds.requireField(QStringLiteral("rq"));
    const int gh = ds.requireField(QStringLiteral("gh"));
    const int bm = ds.requireField(QStringLiteral("bm_name"));
    const int jg = ds.requireField(QStringLiteral("jg"));
    const int czy = ds.requireField(QStringLiteral("czy"));
    for (int r = 0; r < ds.recordCount(); ++r) {
        const int t = static_cast<int>(ds.valueAt(r, type).toInt());
        const Money je = money(ds, r, "je");
        const Money ssje = money(ds, r, "ssje"), stje = money(ds, r, "stje");
        l.je = l.je + je;
        l.ssje = l.ssje + ssje;
        l.zsje = l.zsje + money(ds, r, "zsje");
        l.stje = l.stje + stje;
        l.zjje = l.zjje + money(ds, r, "zjje");
        l.yj = l.yj + money(ds, r, "yj");
        l.sxf = l.sxf + money(ds, r, "sxf");
        // Only the date part decides the day, so a payment at exactly 00:00:00 belongs to the day
        // that begins then, not to the one that ends.
        const QDate d = ds.valueAt(r, rq).toDateTime().date();
        const QString person = ds.valueAt(r, gh).toString().trimmed();
        const QString dept = ds.valueAt(r, bm).toString().trimmed();
        const qint64 terminal = ds.valueAt(r, jh).toInt();
        l.jeByDepartment[dept] = l.jeByDepartment.value(dept) + je;
        l.jeByType[t] = l.jeByType.value(t) + je;
        ++l.rowsByType[t];
        // Spending is negative in je, so it is subtracted to give a positive consumption. A type 6
        // row of −5.00 and a type 7 row of 2.00 make 5.00 − 2.00 = 3.00 and one meal.
        if (t == 6 || t == 7) {
            const QString period = ds.valueAt(r, cc).toString().trimmed();
            l.consumption = l.consumption - je;
            l.periodAmount[period] = l.periodAmount.value(period) - je;
            l.consumptionByDay[d] = l.consumptionByDay.value(d) - je;
            l.consumptionByPerson[person] = l.consumptionByPerson.value(person) - je;
            l.consumptionByDepartment[dept] = l.consumptionByDepartment.value(dept) - je;
            l.consumptionByTerminal[terminal] = l.consumptionByTerminal.value(terminal) - je;
            if (t == 6) {
                ++l.mealsAnyTerminal;
                ++l.periodMealsAnyTerminal[period];
                ++l.mealsByTerminal[terminal];
                // Two sets of counters are kept because the reports differ: the terminal summary
                // is held against the meals of every terminal, the person, department and daily
                // summaries against those below 60000. Amounts have no such split, so a meal at
                // terminal 60000 or above raises the consumption but not `meals`.
                if (terminal < 60000) {
                    ++l.meals;
                    ++l.periodMeals[period];
                    ++l.mealsByDay[d];
                    ++l.mealsByPerson[person];
                }
            }
        }
        // The amount is added even when it is zero or negative; only the count asks for more than
        // zero.
        if (t == 5) {
            l.subsidiesByDay[d] = l.subsidiesByDay.value(d) + je;
            if (je > Money())
                ++l.subsidyCountByDay[d];
        }
        const QString canteen = ds.valueAt(r, jg).toString().trimmed();
        // The reference stays valid for the rest of the turn because nothing else is inserted into
        // this map before the next row. Every row creates its entry, even one of a type that falls
        // in none of the groups; such an entry holds zeros, the same as a missing one gives.
        Ledger::CanteenDay& cd = l.byCanteenDay[{d, canteen}];
        if (t == 1 || t == 2 || t == 8) {
            cd.cz = cd.cz + je;
            ++cd.rows;
        } else if (t == 5 && je != Money()) {
            // A type 5 row of zero fails the condition above and matches no later branch either,
            // so it adds neither money nor a row to the canteen's day.
            cd.bz = cd.bz + je;
            ++cd.rows;
        } else if (t == 6 || t == 7 || t == 11 || t == 12) {
            cd.xf = cd.xf + je;
            ++cd.rows;
        } else if (t == 3 || t == 4) {
            cd.tk = cd.tk + je;
            ++cd.rows;
        }
        // Stands outside the chain of types on purpose: a row already counted above can move cash
        // too. With the operator's card in the canteen's list, ssje 50.00 adds 50.00 and stje
        // 20.00 takes 20.00 away.
        if (canteenCards.value(canteen).contains(ds.valueAt(r, czy).toInt()) && ssje + stje > Money())
            cd.cash = cd.cash + ssje - stje;
    }
    return l;
}

// Operator cards of each canteen (cyJG.glk).
QMap<QString, QSet<qint64>> canteenCards(db::Connection& c)
{
    // glk is a comma-separated list, so "12, 15" gives the cards 12 and 15. A canteen with an
    // empty list gets no entry, and ledgerOf then finds an empty set and counts no cash for it.
    QMap<QString, QSet<qint64>> out;
    const auto rows = c.query(QStringLiteral("select jgbh, glk from cyjg"));
    for (int r = 0; r < rows->recordCount(); ++r)
        for (const QString& n : rows->valueAt(r, 1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            out[rows->valueAt(r, 0).toString().trimmed()].insert(n.trimmed().toLongLong());
    return out;
}

// Canteen names by number.
QMap<QString, QString> canteenNames(db::Connection& c)
{
    // The key is the name and the value the number, since the table by day shows names and the
    // ledger is keyed by number. Names have to be distinct: of two canteens with one name, the row
    // read last would remain.
    QMap<QString, QString> out;
    const auto rows = c.query(QStringLiteral("select jgbh, jgname from cyjg"));
    for (int r = 0; r < rows->recordCount(); ++r)
        out[rows->valueAt(r, 1).toString().trimmed()] = rows->valueAt(r, 0).toString().trimmed();
    return out;
}

// Runs the reports over the world's database and records the outcome in the shared Verdicts. Each
// check takes a Ledger of the detail as the expected side, which must have been made over the same
// persons and dates as the report. Both the world and the verdicts are held by reference and have
// to outlive this object; the operator cards are read once, on construction.
class Checker {
public:
    Checker(CanteenWorld& world, Verdicts& v) : w_(world), v_(v), cards_(canteenCards(world.db())) {}

    Ledger txnDetail(const QString& persons, const QDate& s, const QDate& e, int category = txnledger::kAllCategory)
    {
        // An empty `persons` means everybody. This is the same statement the transaction window
        // uses, so the reference figures come from a report as well, not from the raw tables.
        const auto rows = w_.db().query(txnledger::DetailStatement(category, persons, s, e));
        return ledgerOf(*rows, cards_);
    }

    // Every report of the range over everybody, and those that take the
    // person tree over `persons` as well. `lastPlayed`: the range ends with
    // the last day gathered, so closing balances are the cards' balances.
    void range(const QDate& s, const QDate& e, const QString& persons, bool lastPlayed,
               const QMap<qint64, Money>* openingExpected = nullptr)
    {
        // The qualification is needed: plain `range` would name this member function.
        const QString where = ::range(s, e);
        // The detail is read and added up once, and every check over everybody below shares the
        // result.
        const Ledger all = txnDetail(QString(), s, e);
        tillDetail(all, s, e, where);
        personMeals(all, QString(), s, e, where);
        departments(all, QString(), s, e, where);
        balances(all, QString(), s, e, lastPlayed, where, openingExpected);
        dailyMeals(all, s, e, where);
        departmentMeals(all, QString(), s, e, where);
        terminalSummary(all, s, e, where);
        canteenDays(all, s, e, where);
        mealOrders(s, e, where);
        categories(all, QString(), s, e, where);
        if (!persons.isEmpty()) {
            // A filtered report needs a filtered reference, hence a second ledger. Only reports
            // that accept a person filter are repeated. No opening balances are handed on here, so
            // that rule is checked over everybody only.
            const Ledger some = txnDetail(persons, s, e);
            const QString w = where + QStringLiteral(" ") + persons;
            categories(some, persons, s, e, w);
            personMeals(some, persons, s, e, w);
            departments(some, persons, s, e, w);
            balances(some, persons, s, e, lastPlayed, w, nullptr);
            departmentMeals(some, persons, s, e, w);
        }
    }

    // The categories of the detail and of the department summary against
    // the transaction types of the whole detail.
    void categories(const Ledger& l, const QString& persons, const QDate& s, const QDate& e, const QString& where)
    {
        // Reads amounts and rows by type from `l`, which must therefore be the ledger of all
        // categories; one already narrowed to a category would make the other expected sums zero.
        const auto of = [&](std::initializer_list<int> types) {
            Money je;
            int rows = 0;
            for (int t : types) {
                je = je + l.jeByType.value(t);
                rows += l.rowsByType.value(t);
            }
            return std::make_pair(je, rows);
        };
        // The two reports do not group types alike. For category 3 the detail holds type 3 alone,
        // the department summary types 3 and 12: with −20.00 of type 3 and −1.50 of type 12 the
        // detail must show −20.00 and the departments −21.50.
        const struct {
            int category;
            std::pair<Money, int> detail, department;
        } cases[] = {{1, of({1}), of({1})},
                     {2, of({2, 8}), of({2, 8})},
                     {3, of({3}), of({3, 12})},
                     {5, of({5}), of({5})},
                     {7, of({6, 7}), of({6, 7})}};
        for (const auto& c : cases) {
            const QString at = where + QStringLiteral(" ") + txnledger::Categories().at(c.category).item;
            // Asks the database for the category itself and then compares it with the sum of its
            // types in the full detail, so a category that drops or adds a type shows up in the
            // amount, the row count or both.
            const Ledger detail = txnDetail(persons, s, e, c.category);
            v_.same(QStringLiteral("categories: the detail's amount = its types"), at, detail.je, c.detail.first);
            v_.same(QStringLiteral("categories: the detail's rows = its types"), at, detail.rows, c.detail.second);
            const auto ds = w_.db().query(txnledger::DepartmentStatement(c.category, persons, s, e));
            Money je;
            for (int r = 0; r < ds->recordCount(); ++r)
                je = je + money(*ds, r, "je");
            // Only the amount is compared here, since the summary has one row per group and its
            // number of rows says nothing about transactions.
            v_.same(QStringLiteral("categories: the department summary = its types"), at, je, c.department.first);
        }
    }

    void tillDetail(const Ledger& l, const QDate& s, const QDate& e, const QString& where)
    {
        const auto rows = w_.db().query(tillledger::DetailStatement(s, e, -1, QString()));
        // The same reduction as for the transaction detail, which makes the two ledgers comparable
        // field by field.
        const Ledger t = ledgerOf(*rows, cards_);
        v_.same(QStringLiteral("till detail rows"), where, t.rows, l.rows);
        v_.same(QStringLiteral("till detail je"), where, t.je, l.je);
        v_.same(QStringLiteral("till detail ssje"), where, t.ssje, l.ssje);
        v_.same(QStringLiteral("till detail stje"), where, t.stje, l.stje);
    }

    void personMeals(const Ledger& l, const QString& persons, const QDate& s, const QDate& e, const QString& where)
    {
        const auto result = w_.db().query(txnledger::PersonMealStatement(persons, s, e));
        // The window's path is followed in full: the statement's result is poured into a dataset
        // of the summary's shape, and it is this filled dataset, total row included, that gets
        // checked.
        db::Dataset hz;
        hz.setBatchMode(true);
        hz.open(w_.db(), txnledger::kPersonMealShape);
        txnledger::FillPersonMealSummary(*result, hz);
        Money total, rowsTotal;
        qint64 totalMeals = 0, rowsMeals = 0;
        QMap<QString, Money> period;
        QMap<QString, qint64> periodMeals;
        bool sawTotal = false;
        for (int r = 0; r < hz.recordCount(); ++r) {
            // The total row is set aside before anything is added, otherwise every sum of rows
            // would come out double. The label here ends in a full-width colon, unlike the plain
            // 合计 of the results tables, and the comparison is exact.
            if (text(hz, r, "jg_bm") == QStringLiteral("合计：")) {
                sawTotal = true;
                total = money(hz, r, "hzje");
                totalMeals = count(hz, r, "hzcs");
                continue;
            }
            // jh_kh holds the work number in this summary; in the terminal summary the same column
            // holds the terminal's number.
            const QString gh = text(hz, r, "jh_kh");
            const Money hzje = money(hz, r, "hzje");
            rowsTotal = rowsTotal + hzje;
            rowsMeals += count(hz, r, "hzcs");
            Money split;
            qint64 splitMeals = 0;
            for (int p = 0; p < 4; ++p) {
                // The periods are summed from the persons' rows, so the checks after the loop test
                // the rows against the detail, not the total row's own periods.
                period[kPeriods[p]] = period.value(kPeriods[p]) + money(hz, r, kMealAmount[p]);
                periodMeals[kPeriods[p]] += count(hz, r, kMealCount[p]);
                split = split + money(hz, r, kMealAmount[p]);
                splitMeals += count(hz, r, kMealCount[p]);
            }
            v_.same(QStringLiteral("person meals: a person's meal periods add up to the subtotal"),
                    where + QStringLiteral(" ") + gh, split, hzje);
            v_.same(QStringLiteral("person meals: a person's meals add up to the subtotal"), where + QStringLiteral(" ") + gh,
                    splitMeals, count(hz, r, "hzcs"));
            // A person without consumption in the detail reads as zero, so a row for such a person
            // must be 0.00. A person missing from the summary is not seen here, but through the
            // total further down.
            v_.same(QStringLiteral("person meals: subtotal = the person's detail"), where + QStringLiteral(" ") + gh, hzje,
                    l.consumptionByPerson.value(gh));
        }
        // A range without consumption may come without a total row, and then there is nothing to
        // compare. If consumption nets to zero but meals were taken, the total row is still
        // demanded.
        if (l.consumption == Money() && l.meals == 0 && !sawTotal)
            return;
        v_.holds(QStringLiteral("person meals: total row"), where, sawTotal);
        v_.same(QStringLiteral("person meals: total = detail"), where, total, l.consumption);
        // Compared with the meals at terminals below 60000, not with those of every terminal as in
        // terminalSummary.
        v_.same(QStringLiteral("person meals: meals = detail"), where, totalMeals, l.meals);
        v_.same(QStringLiteral("person meals: rows add up to the total"), where, rowsTotal, total);
        v_.same(QStringLiteral("person meals: rows' meals add up to the total"), where, rowsMeals, totalMeals);
        for (const QString& p : kPeriods) {
            v_.same(QStringLiteral("person meals: period = detail"), where + QStringLiteral(" ") + p, period.value(p),
                    l.periodAmount.value(p));
            v_.same(QStringLiteral("person meals: period's meals = detail"), where + QStringLiteral(" ") + p,
                    periodMeals.value(p), l.periodMeals.value(p));
        }
    }

    void departments(const Ledger& l, const QString& persons, const QDate& s, const QDate& e, const QString& where)
    {
        const auto ds = w_.db().query(txnledger::DepartmentStatement(txnledger::kAllCategory, persons, s, e));
        Money je, ssje, stje, yj, zsje, zjje;
        qint64 cs = 0;
        for (int r = 0; r < ds->recordCount(); ++r) {
            je = je + money(*ds, r, "je");
            ssje = ssje + money(*ds, r, "ssje");
            stje = stje + money(*ds, r, "stje");
            yj = yj + money(*ds, r, "yj");
            zsje = zsje + money(*ds, r, "zsje");
            zjje = zjje + money(*ds, r, "zjje");
            // Of all the transactions only meals are counted in cs, so its sum is held against
            // `meals` and not against the number of rows in the detail.
            cs += count(*ds, r, "cs");
            const QString name = text(*ds, r, "bm_Name");
            // The lookup is by name, so the summary has to give one row per department name; two
            // rows sharing a name would each be measured against the whole.
            v_.same(QStringLiteral("departments: a department = its detail"), where + QStringLiteral(" ") + name,
                    money(*ds, r, "je"), l.jeByDepartment.value(name));
        }
        // The sums over all rows catch a department left out of the summary, which the check of
        // each row cannot notice.
        v_.same(QStringLiteral("departments: je = detail"), where, je, l.je);
        v_.same(QStringLiteral("departments: ssje = detail"), where, ssje, l.ssje);
        v_.same(QStringLiteral("departments: stje = detail"), where, stje, l.stje);
        v_.same(QStringLiteral("departments: yj = detail"), where, yj, l.yj);
        v_.same(QStringLiteral("departments: zsje = detail"), where, zsje, l.zsje);
        v_.same(QStringLiteral("departments: zjje = detail"), where, zjje, l.zjje);
        v_.same(QStringLiteral("departments: meals = detail"), where, cs, l.meals);
    }

    void balances(const Ledger& l, const QString& persons, const QDate& s, const QDate& e, bool lastPlayed, const QString& where,
                  const QMap<qint64, Money>* openingExpected)
    {
        // Runs before the balances are built. `closing` builds them without this call; in
        // playAndCheck it is first used on the second day, after a pass through here.
        txnledger::PrepareDepositColumn(w_.db());
        const QVector<txnledger::BalanceRow> rows = txnledger::BuildPersonBalance(w_.db(), persons, s, e, false);
        // The balances on the cards as they stand now, with no date attached. They can only be
        // compared with a closing balance when nothing was gathered after the range, which is what
        // `lastPlayed` states.
        QMap<qint64, Money> cardBalance;
        {
            const auto cards = w_.db().query(QStringLiteral("select kh, YE from cyCard where kh > 10000"));
            for (int r = 0; r < cards->recordCount(); ++r)
                cardBalance[cards->valueAt(r, 0).toInt()] = money(cards->valueAt(r, 1));
        }
        Money in, out, ye1, ye2;
        for (const txnledger::BalanceRow& row : rows) {
            // Compares with what has been added up so far, so the total row has to follow all the
            // card rows. An amount left empty counts as zero.
            if (row.bm == QStringLiteral("消费(合计)")) {
                v_.same(QStringLiteral("balances: total row's money in"), where, row.inJe.value_or(Money()), in);
                v_.same(QStringLiteral("balances: total row's money out"), where, row.outJe.value_or(Money()), out);
                v_.holds(QStringLiteral("balances: total row balances"), where + QStringLiteral(" ") + row.bak,
                         row.bak.isEmpty());
                continue;
            }
            // These rows belong to no card, so they have no balance to follow, and their amounts
            // stay out of the sums of money in and out.
            if (row.gh.isEmpty() || row.kh.isEmpty())
                continue; // the deposit and fee rows
            const qint64 kh = row.kh.toLongLong();
            // outJe carries its sign, so all three are added: an opening balance of 20.00, 50.00
            // in and −12.50 out must close at 57.50.
            const Money a = row.ye1.value_or(Money()), i = row.inJe.value_or(Money()), o = row.outJe.value_or(Money()),
                        z = row.ye2.value_or(Money());
            in = in + i;
            out = out + o;
            ye1 = ye1 + a;
            ye2 = ye2 + z;
            const QString card = where + QStringLiteral(" card ") + row.kh;
            v_.same(QStringLiteral("balances: opening + in + out = closing"), card, a + i + o, z);
            v_.holds(QStringLiteral("balances: no remark"), card + QStringLiteral(" ") + row.bak, row.bak.isEmpty());
            if (lastPlayed)
                v_.same(QStringLiteral("balances: closing = cyCard"), card, z, cardBalance.value(kh));
            // A card missing from the map is passed over rather than expected to open at zero.
            if (openingExpected && openingExpected->contains(kh))
                v_.same(QStringLiteral("balances: opening = closing of the day before"), card, a, openingExpected->value(kh));
        }
        // Since money out is negative, the cards' movements together must equal the plain sum of
        // je over every type in the detail.
        v_.same(QStringLiteral("balances: in + out = detail"), where, in + out, l.je);
    }

    // Each card's closing balance of the range in the person balance summary.
    QMap<qint64, Money> closing(const QDate& s, const QDate& e)
    {
        // Keyed by card number so that `balances` can match the result with the next day's opening
        // balances. The rows without a work number or card are left out here for the same reason
        // as there.
        QMap<qint64, Money> out;
        for (const txnledger::BalanceRow& row : txnledger::BuildPersonBalance(w_.db(), QString(), s, e, false))
            if (!row.gh.isEmpty() && !row.kh.isEmpty())
                out[row.kh.toLongLong()] = row.ye2.value_or(Money());
        return out;
    }

    void dailyMeals(const Ledger& l, const QDate& s, const QDate& e, const QString& where)
    {
        // The builder answers with a refusal text, empty when it succeeded. The text is joined to
        // the place so that a failure prints its reason. The build has to come before the query
        // below, which reads the table it fills.
        const QString refusal = txnledger::BuildDailyMealSummary(w_.db(), s, e);
        v_.holds(QStringLiteral("daily meals: built"), where + QStringLiteral(" ") + refusal, refusal.isEmpty());
        const auto ds = w_.db().query(txnledger::kDailyShown);
        mealTable(*ds, l, where, QStringLiteral("daily meals"),
                  [&](const QString& label, const Money& amount, qint64 meals, const Money& subsidies, qint64 subsidyCount) {
                      // A label that is not a date gives an invalid QDate: the check of the range
                      // fails, and the lookups that follow find nothing and expect zero.
                      const QDate d = QDate::fromString(label, QStringLiteral("yyyy-MM-dd"));
                      const QString at = where + QStringLiteral(" ") + label;
                      v_.holds(QStringLiteral("daily meals: a row per day"), at, d.isValid() && d >= s && d <= e);
                      v_.same(QStringLiteral("daily meals: a day = its detail"), at, amount, l.consumptionByDay.value(d));
                      v_.same(QStringLiteral("daily meals: a day's meals = its detail"), at, meals, l.mealsByDay.value(d));
                      // Subsidies are checked here, day by day; mealTable compares neither of the
                      // subsidy columns of the total row with the detail.
                      v_.same(QStringLiteral("daily meals: a day's subsidies = its detail"), at, subsidies,
                              l.subsidiesByDay.value(d));
                      v_.same(QStringLiteral("daily meals: a day's subsidy count = its detail"), at, subsidyCount,
                              l.subsidyCountByDay.value(d));
                  });
    }

    void departmentMeals(const Ledger& l, const QString& persons, const QDate& s, const QDate& e, const QString& where)
    {
        const QString refusal = txnledger::BuildDepartmentMealSummary(w_.db(), persons, s, e);
        v_.holds(QStringLiteral("department meals: built"), where + QStringLiteral(" ") + refusal, refusal.isEmpty());
        const auto ds = w_.db().query(txnledger::kDepartmentMealShown);
        mealTable(*ds, l, where, QStringLiteral("department meals"),
                  [&](const QString& label, const Money& amount, qint64, const Money&, qint64) {
                      v_.same(QStringLiteral("department meals: a department = its detail"), where + QStringLiteral(" ") + label,
                              amount, l.consumptionByDepartment.value(label));
                  });
    }

    // The tables of the results window: label, four periods of amount and
    // count, the day's totals, subsidies; the rows, then "合计".
    template <typename PerRow>
    void mealTable(const db::Dataset& ds, const Ledger& l, const QString& where, const QString& name, PerRow perRow)
    {
        // Shared by the daily and the department table, which differ only in what a label means;
        // `perRow` gets every row except the total and compares it with the fitting map of the
        // ledger.
        Money rowsTotal, totalRow;
        qint64 rowsMeals = 0, totalMeals = 0;
        QMap<QString, Money> period;
        QMap<QString, qint64> periodMeals;
        bool sawTotal = false;
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QString label = ds.valueAt(r, 0).toString().trimmed();
            Money split;
            qint64 splitMeals = 0;
            for (int p = 0; p < 4; ++p) {
                // Amount and count alternate from column 1: period p has its amount in 1 + 2p and
                // its count in 2 + 2p, so p = 2 reads columns 5 and 6. Columns 9 and 10 hold the
                // row's totals, 11 and 12 the subsidies.
                split = split + money(ds.valueAt(r, 1 + 2 * p));
                splitMeals += ds.valueAt(r, 2 + 2 * p).toInt();
            }
            const Money xjje = money(ds.valueAt(r, 9));
            const qint64 xjcs = ds.valueAt(r, 10).toInt();
            // Stands before the test for the total row, so the total row too must equal the sum of
            // its own periods.
            v_.same(name + QStringLiteral(": a row's periods add up to its total"), where + QStringLiteral(" ") + label, split,
                    xjje);
            v_.same(name + QStringLiteral(": a row's meals add up to its count"), where + QStringLiteral(" ") + label, splitMeals,
                    xjcs);
            if (label == QStringLiteral("合计")) {
                sawTotal = true;
                totalRow = xjje;
                totalMeals = xjcs;
                for (int p = 0; p < 4; ++p) {
                    // Here the periods are taken from the total row itself, while personMeals and
                    // terminalSummary add them up from the rows.
                    period[kPeriods[p]] = money(ds.valueAt(r, 1 + 2 * p));
                    periodMeals[kPeriods[p]] = ds.valueAt(r, 2 + 2 * p).toInt();
                }
                continue;
            }
            rowsTotal = rowsTotal + xjje;
            rowsMeals += xjcs;
            perRow(label, xjje, xjcs, money(ds.valueAt(r, 11)), ds.valueAt(r, 12).toInt());
        }
        // Demanded even for a range without consumption; there is no early return as in
        // personMeals and terminalSummary.
        v_.holds(name + QStringLiteral(": total row"), where, sawTotal);
        v_.same(name + QStringLiteral(": total = detail"), where, totalRow, l.consumption);
        v_.same(name + QStringLiteral(": meals = detail"), where, totalMeals, l.meals);
        v_.same(name + QStringLiteral(": rows add up to the total"), where, rowsTotal, totalRow);
        v_.same(name + QStringLiteral(": rows' meals add up to the total"), where, rowsMeals, totalMeals);
        for (const QString& p : kPeriods) {
            v_.same(name + QStringLiteral(": period = detail"), where + QStringLiteral(" ") + p, period.value(p),
                    l.periodAmount.value(p));
            v_.same(name + QStringLiteral(": period's meals = detail"), where + QStringLiteral(" ") + p, periodMeals.value(p),
                    l.periodMeals.value(p));
        }
    }

    void terminalSummary(const Ledger& l, const QDate& s, const QDate& e, const QString& where)
    {
        tillledger::ApplyFixedMealPrices(w_.db());
        const auto result =
            w_.db().query(tillledger::TerminalSummaryStatement(tillledger::TerminalSummaryCondition(QString(), s, e)));
        db::Dataset hz;
        hz.setBatchMode(true);
        hz.open(w_.db(), tillledger::kSummaryShape);
        tillledger::FillTerminalSummary(*result, hz);
        Money rowsTotal, total;
        qint64 rowsMeals = 0, totalMeals = 0;
        QMap<QString, Money> period;
        QMap<QString, qint64> periodMeals;
        bool sawTotal = false;
        for (int r = 0; r < hz.recordCount(); ++r) {
            if (text(hz, r, "jg_bm") == QStringLiteral("合计：")) {
                sawTotal = true;
                total = money(hz, r, "hzje");
                totalMeals = count(hz, r, "hzcs");
                continue;
            }
            const qint64 jh = count(hz, r, "jh_kh");
            const QString at = where + QStringLiteral(" terminal %1").arg(jh);
            const Money hzje = money(hz, r, "hzje");
            Money split;
            qint64 splitMeals = 0;
            for (int p = 0; p < 4; ++p) {
                period[kPeriods[p]] = period.value(kPeriods[p]) + money(hz, r, kMealAmount[p]);
                periodMeals[kPeriods[p]] += count(hz, r, kMealCount[p]);
                split = split + money(hz, r, kMealAmount[p]);
                splitMeals += count(hz, r, kMealCount[p]);
            }
            v_.same(QStringLiteral("terminals: a terminal's periods add up to its subtotal"), at, split, hzje);
            v_.same(QStringLiteral("terminals: a terminal's meals add up to its subtotal"), at, splitMeals, count(hz, r, "hzcs"));
            v_.same(QStringLiteral("terminals: a terminal = its detail"), at, hzje, l.consumptionByTerminal.value(jh));
            // The count of every terminal applies, so a terminal from 60000 up must show its meals
            // here although the other summaries leave them out.
            v_.same(QStringLiteral("terminals: a terminal's meals = its detail"), at, count(hz, r, "hzcs"),
                    l.mealsByTerminal.value(jh));
            rowsTotal = rowsTotal + hzje;
            rowsMeals += count(hz, r, "hzcs");
        }
        // Uses the meals of every terminal for the same reason: a range whose only meals were at
        // 60000 or above still needs its total row.
        if (!sawTotal && l.consumption == Money() && l.mealsAnyTerminal == 0)
            return;
        v_.holds(QStringLiteral("terminals: total row"), where, sawTotal);
        v_.same(QStringLiteral("terminals: total = detail"), where, total, l.consumption);
        v_.same(QStringLiteral("terminals: meals = detail"), where, totalMeals, l.mealsAnyTerminal);
        v_.same(QStringLiteral("terminals: rows add up to the total"), where, rowsTotal, total);
        v_.same(QStringLiteral("terminals: rows' meals add up to the total"), where, rowsMeals, totalMeals);
        for (const QString& p : kPeriods) {
            v_.same(QStringLiteral("terminals: period = detail"), where + QStringLiteral(" ") + p, period.value(p),
                    l.periodAmount.value(p));
            v_.same(QStringLiteral("terminals: period's meals = detail"), where + QStringLiteral(" ") + p, periodMeals.value(p),
                    l.periodMealsAnyTerminal.value(p));
        }
    }

    // The meal-order summary's tabs by terminal, by date and by canteen
    // against the meal orders of the detail ("报餐明细"): per tab's group of
    // meal day, meal and terminal, set meal or canteen, the orders less the
    // cancellations, where that is above 0.
    void mealOrders(const QDate& s, const QDate& e, const QString& where)
    {
        const auto rows = w_.db().query(txnledger::DetailStatement(txnledger::kMealOrderCategory, QString(), s, e));
        const int type = rows->requireField(QStringLiteral("type"));
        const int bc = rows->requireField(QStringLiteral("bc"));
        const int rq = rows->requireField(QStringLiteral("rq"));
        const int jh = rows->requireField(QStringLiteral("jh"));
        const int jg = rows->requireField(QStringLiteral("jg"));
        const int tc = rows->requireField(QStringLiteral("tc"));
        QMap<QString, qint64> byTerminal, byDate, byCanteen;
        for (int r = 0; r < rows->recordCount(); ++r) {
            // bc numbers the meals onward from the day of the record, starting at 1, four to a
            // day. Slot 6 on January 31 gives (6 − 1) / 4 = 1 day later and (6 − 1) % 4 = 1, hence
            // the key "…-02-01|1"; slot 4 is still the same day, meal 3.
            const qint64 slot = rows->valueAt(r, bc).toInt();
            // Type 11 is an order; any other type delivered by this category takes one away again.
            const qint64 n = rows->valueAt(r, type).toInt() == 11 ? 1 : -1;
            const QString meal =
                day(rows->valueAt(r, rq).toDateTime().date().addDays((slot - 1) / 4)) + QStringLiteral("|%1").arg((slot - 1) % 4);
            // One record goes into three groupings that share the meal day and meal and differ in
            // the last part of the key. The netting happens within each grouping on its own.
            byTerminal[meal + QStringLiteral("|") + rows->valueAt(r, jh).toString()] += n;
            byDate[meal + QStringLiteral("|") + rows->valueAt(r, tc).toString()] += n;
            byCanteen[meal + QStringLiteral("|") + rows->valueAt(r, jg).toString().trimmed()] += n;
        }
        // Negative groups are cut to zero before adding, so nets of 3, −1 and 2 give 5 and not 4.
        // The three tabs may therefore rightly differ: an order at one terminal cancelled at
        // another counts 1 by terminal, but 0 by date if the set meal is the same.
        const auto ordered = [](const QMap<QString, qint64>& nets) {
            qint64 sum = 0;
            for (qint64 n : nets)
                sum += std::max<qint64>(0, n);
            return sum;
        };
        // Each tab is paired with its own expected sum, as one common figure would be wrong
        // whenever the groupings net differently.
        const struct {
            txnledger::MealOrderTab tab;
            const char* name;
            qint64 expected;
        } tabs[] = {{txnledger::kByTerminal, "by terminal", ordered(byTerminal)},
                    {txnledger::kByDate, "by date", ordered(byDate)},
                    {txnledger::kByCanteen, "by canteen", ordered(byCanteen)}};
        for (const auto& t : tabs) {
            const auto ds = w_.db().query(txnledger::MealOrderTabStatement(t.tab, txnledger::MealDayCondition(s, e),
                                                                           txnledger::MealPersonCondition(QString())));
            qint64 sum = 0;
            for (int r = 0; r < ds->recordCount(); ++r)
                sum += count(*ds, r, "sjcs");
            v_.same(QStringLiteral("meal orders: the tab %1 = detail").arg(QLatin1String(t.name)), where, sum, t.expected);
        }
    }

    void canteenDays(const Ledger& l, const QDate& s, const QDate& e, const QString& where)
    {
        const QString refusal = tillledger::BuildSummaryByDate(w_.db(), s, e);
        v_.holds(QStringLiteral("canteen days: built"), where + QStringLiteral(" ") + refusal, refusal.isEmpty());
        // The table shows the canteen's name in column 1, whereas the ledger is keyed by its
        // number.
        const QMap<QString, QString> canteens = canteenNames(w_.db());
        const auto ds = w_.db().query(tillledger::kByDayShown);
        Ledger::CanteenDay sum, totalRow;
        bool sawTotal = false;
        for (int r = 0; r < ds->recordCount(); ++r) {
            const QString label = ds->valueAt(r, 0).toString().trimmed();
            Ledger::CanteenDay got;
            got.cz = money(ds->valueAt(r, 2));
            got.bz = money(ds->valueAt(r, 3));
            // Mind the order of the columns: refunds come in column 4, before spending in column
            // 5, the reverse of the fields in CanteenDay.
            got.tk = money(ds->valueAt(r, 4));
            got.xf = money(ds->valueAt(r, 5));
            got.cash = money(ds->valueAt(r, 6));
            got.rows = ds->valueAt(r, 7).toInt();
            if (label == QStringLiteral("合计")) {
                sawTotal = true;
                totalRow = got;
                continue;
            }
            const QDate d = QDate::fromString(label, QStringLiteral("yyyy-MM-dd"));
            const QString canteen = canteens.value(ds->valueAt(r, 1).toString().trimmed());
            // A day and canteen unknown to the detail give zeros, so the table may contain such a
            // row only if all its figures are zero.
            const Ledger::CanteenDay want = l.byCanteenDay.value({d, canteen});
            const QString at = where + QStringLiteral(" ") + label + QStringLiteral(" ") + canteen;
            v_.same(QStringLiteral("canteen days: money in = detail"), at, got.cz, want.cz);
            v_.same(QStringLiteral("canteen days: subsidies = detail"), at, got.bz, want.bz);
            v_.same(QStringLiteral("canteen days: spending = detail"), at, got.xf, want.xf);
            v_.same(QStringLiteral("canteen days: refunds = detail"), at, got.tk, want.tk);
            v_.same(QStringLiteral("canteen days: cash = detail"), at, got.cash, want.cash);
            v_.same(QStringLiteral("canteen days: rows = detail"), at, got.rows, want.rows);
            sum.cz = sum.cz + got.cz;
            sum.bz = sum.bz + got.bz;
            sum.xf = sum.xf + got.xf;
            sum.tk = sum.tk + got.tk;
            sum.cash = sum.cash + got.cash;
            sum.rows += got.rows;
        }
        v_.holds(QStringLiteral("canteen days: total row"), where, sawTotal);
        // The total row is measured against the rows above it, not the detail; the rows themselves
        // were compared with the detail one by one in the loop.
        v_.same(QStringLiteral("canteen days: rows add up to the total (money in)"), where, totalRow.cz, sum.cz);
        v_.same(QStringLiteral("canteen days: rows add up to the total (spending)"), where, totalRow.xf, sum.xf);
        v_.same(QStringLiteral("canteen days: rows add up to the total (subsidies)"), where, totalRow.bz, sum.bz);
        v_.same(QStringLiteral("canteen days: rows add up to the total (count)"), where, totalRow.rows, sum.rows);
    }

private:
    CanteenWorld& w_;
    Verdicts& v_;
    QMap<QString, QSet<qint64>> cards_;
};

// ---- the windows: footers, workbooks and PDFs ------------------------------------------

Money parsed(const QString& t)
{
    // Text that does not parse turns into a huge negative amount instead of zero. An unreadable or
    // empty footer thus cannot pass where the right figure happens to be 0.00.
    return Decimal::parse(t.trimmed()).value_or(Decimal(-999999999, 2));
}

// A workbook cell may hold the amount as a number or as text; both have to end as the same
// two-decimal amount to be comparable with the footer.
Money cellMoney(const QJsonValue& v)
{
    return v.isDouble() ? Decimal::fromDouble(v.toDouble(), 2) : parsed(v.toString());
}

// The sheet's rows (values only): the titles first, the footer last.
QJsonArray sheetRows(const QString& path)
{
    return readWorkbook(path, true)[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("rows")].toArray();
}

// Looks the column up by its exact title, so the checks do not depend on the order of the columns.
// Returns −1 when the title is absent or the sheet has no rows; callers must test this before
// using it as an index.
int titleColumn(const QJsonArray& rows, const QString& title)
{
    const QJsonArray titles = rows.isEmpty() ? QJsonArray() : rows[0].toArray();
    for (int i = 0; i < titles.size(); ++i)
        if (titles[i].toString() == title)
            return i;
    return -1;
}

// The report of the grid in view through the window's print, saved as PDF
// from its preview; the text as pdftotext reads it, without white space.
template <typename Print>
QString printedText(CanteenWorld& w, const QString& pdf, Print print)
{
    // The reply has to be queued before `print` runs, because the preview opens modally inside
    // that call. When it opens, the file name is laid ready and the preview saves itself. Any
    // other window fails the cast to a reference, which throws.
    w.runner().then([&w, pdf](QWidget& window) {
        w.prompter().chooseFile(pdf);
        dynamic_cast<report::PreviewWindow&>(window).savePdf();
    });
    print();
    // Without a saved PDF the text is empty, so the searches of the callers fail and are recorded
    // as disagreements.
    return QFile::exists(pdf) ? squeezed(pdfText(pdf)) : QString();
}

void installTemplate(CanteenWorld& w, const char* name)
{
    // The folder is made first, since QFile::copy creates no directories. A template already in
    // the site is kept as it is.
    QDir().mkpath(w.site().path(QStringLiteral("Rpt/CY")));
    const QString to = w.site().path(QStringLiteral("Rpt/CY/")) + QLatin1String(name);
    if (!QFile::exists(to))
        QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY/") + QLatin1String(name), to);
}

// A grid's footer of a summed column against the sum of the rows shown,
// the total row left out.
Money shownSum(const db::Dataset& ds, const char* field, const char* labelField, const QString& totalLabel)
{
    // Adds only the rows the dataset presently shows. After filtering to one terminal the sum is
    // that terminal's amount, and the footer is expected to follow.
    Money sum;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (text(ds, r, labelField) != totalLabel)
            sum = sum + money(ds, r, field);
    return sum;
}

void checkWindows(CanteenWorld& w, Verdicts& v, const QDate& s, const QDate& e)
{
    // Holds the exported files for as long as this function runs and removes them afterwards;
    // nothing may read them later.
    QTemporaryDir out;
    const QString where = range(s, e);
    // The print templates must be in the site before a window prints.
    installTemplate(w, "cyRSMX.frf");
    installTemplate(w, "cyFJMX.frf");
    installTemplate(w, "cyFJHZ.frf");

    // The transaction window: the month's detail, its footer, workbook and PDF.
    {
        auto txn = std::make_unique<Tfrm_TxnLedger>();
        txn->attachConnection(&w.db());
        txn->doShow();
        txn->setDateRange(s, e);
        txn->ComboBox1->setCurrentIndex(txnledger::kAllCategory);
        txn->doQuery();
        Checker check(w, v);
        // Read afresh from the database, so the window's grid, workbook and PDF are measured
        // against a result that did not pass through the window.
        const Ledger l = check.txnDetail(QString(), s, e);
        const Money footer = parsed(txn->DBGrid->footerText(QStringLiteral("je")));
        v.same(QStringLiteral("txn window: detail footer = detail"), where, footer, l.je);
        v.same(QStringLiteral("txn window: rows = detail"), where, txn->Rep.recordCount(), l.rows);
        const QString xls = out.filePath(QStringLiteral("txn.xls"));
        // The answer to the file question is given in advance, as the export asks for it while it
        // runs.
        w.prompter().chooseFile(xls);
        txn->doExport();
        const QJsonArray rows = sheetRows(xls);
        const int je = titleColumn(rows, QStringLiteral("交易金额"));
        v.holds(QStringLiteral("txn window: workbook has the amount column"), where, je >= 0);
        if (je >= 0) {
            // The sheet has a title row and a footer row besides the data: 120 transactions make
            // 122 rows.
            v.same(QStringLiteral("txn window: workbook rows"), where, rows.size(), l.rows + 2);
            v.same(QStringLiteral("txn window: workbook footer = grid footer"), where, cellMoney(rows.last().toArray()[je]),
                   footer);
        }
        const QString pdf = printedText(w, out.filePath(QStringLiteral("txn.pdf")), [&] { txn->doPrint(); });
        // Searches the whole text, from which white space was removed, for the label and the
        // amount separately; their place on the page is not checked.
        v.holds(QStringLiteral("txn window: PDF carries the footer's amount"), where + QStringLiteral(" ") + footer.toString(),
                pdf.contains(QStringLiteral("合计")) && pdf.contains(footer.toString()));
    }

    // The till window: the terminal summary's footers, shown whole and
    // filtered to one terminal, its workbook and PDF; the detail's PDF.
    {
        auto till = std::make_unique<Tfrm_TillLedger>();
        till->setWindowTitle(QStringLiteral("收支明细查询"));
        till->attachConnection(&w.db());
        till->openWindow();
        till->bDate->setDate(s);
        till->eDate->setDate(e);
        Checker check(w, v);
        const Ledger l = check.txnDetail(QString(), s, e);
        till->query();
        const Money detailFooter = parsed(till->DBGrid->footerText(QStringLiteral("je")));
        v.same(QStringLiteral("till window: detail footer = detail"), where, detailFooter, l.je);
        const QString detailPdf = printedText(w, out.filePath(QStringLiteral("till.pdf")), [&] { till->printReport(); });
        v.holds(QStringLiteral("till window: detail PDF carries the footer's amount"),
                where + QStringLiteral(" ") + detailFooter.toString(),
                detailPdf.contains(QStringLiteral("合计")) && detailPdf.contains(detailFooter.toString()));

        till->ComboHZ->setCurrentIndex(tillledger::kSummaryByTerminal);
        till->summarise();
        const QString total = QStringLiteral("合计：");
        // Reads the grid and the dataset at the moment of the call, so the same checks serve for
        // the whole summary and again once the filter is set.
        const auto footers = [&](const QString& at) {
            for (int p = 0; p < 4; ++p)
                v.same(QStringLiteral("till window: a meal footer = its rows"), at + QStringLiteral(" ") + kPeriods[p],
                       parsed(till->DBGrid2->footerText(QString::fromLatin1(kMealAmount[p]))),
                       shownSum(till->HZ, kMealAmount[p], "jg_bm", total));
            v.same(QStringLiteral("till window: the subtotal footer = its rows"), at,
                   parsed(till->DBGrid2->footerText(QStringLiteral("hzje"))), shownSum(till->HZ, "hzje", "jg_bm", total));
        };
        footers(where);
        // The footers were compared with their own rows only; this ties them to the transaction
        // detail.
        v.same(QStringLiteral("till window: summary footer = detail"), where,
               parsed(till->DBGrid2->footerText(QStringLiteral("hzje"))), l.consumption);
        // The same print call as for the detail above, which must now yield the summary, the grid
        // just brought into view.
        const QString summaryPdf = printedText(w, out.filePath(QStringLiteral("summary.pdf")), [&] { till->printReport(); });
        v.holds(QStringLiteral("till window: summary PDF carries the total"),
                where + QStringLiteral(" ") + l.consumption.toString(),
                summaryPdf.contains(total) && summaryPdf.contains(l.consumption.toString()));

        // "按[机号]查询" for the first terminal.
        if (till->HZ.recordCount() > 1) {
            // Taken from row 0, which has to be a terminal's row. The condition of more than one
            // row makes sure there is one besides the total.
            const QString jh = text(till->HZ, 0, "jh_kh");
            // The filter works on the column of the current cell, so the cell has to be set before
            // filterByColumn is called.
            till->DBGrid2->setCurrentCell(0, till->DBGrid2->columnIndex(QStringLiteral("jh_kh")));
            // Queued first because filterByColumn opens its dialog modally. The reply picks 等于
            // ("equal to"), enters the number and accepts.
            w.runner().then([jh](QWidget& dialog) {
                auto& form = dynamic_cast<common::TForm_message&>(dialog);
                form.ComboBox1->setCurrentText(QStringLiteral("等于"));
                form.Edit1->setText(jh);
                form.accept();
            });
            till->filterByColumn();
            const QString at = where + QStringLiteral(" filtered to ") + jh;
            // Exactly one row is expected: the total row goes as well, since its jh_kh does not
            // equal the terminal's number.
            v.same(QStringLiteral("till window: filtered rows"), at, till->HZ.recordCount(), 1);
            footers(at);
            const QString xls = out.filePath(QStringLiteral("summary.xls"));
            w.prompter().chooseFile(xls);
            till->exportData();
            const QJsonArray rows = sheetRows(xls);
            const int hzje = titleColumn(rows, QStringLiteral("小计(金额)"));
            v.holds(QStringLiteral("till window: workbook has the subtotal column"), at, hzje >= 0);
            // The export is made while the filter is set, so the workbook's footer must show the
            // one terminal's amount, not the total of all.
            if (hzje >= 0)
                v.same(QStringLiteral("till window: workbook footer = grid footer"), at, cellMoney(rows.last().toArray()[hzje]),
                       parsed(till->DBGrid2->footerText(QStringLiteral("hzje"))));
            till->ClearFilters();
        }
    }
}

// ---- seeds --------------------------------------------------------------------------

QVector<quint32> seedsToRun()
{
    // Read from the environment so that many seeds can be run without rebuilding; unset or blank
    // means the four seeds of the suite.
    const QString seedText = qEnvironmentVariable("CANTEEN_INVARIANT_SEEDS").trimmed();
    if (seedText.isEmpty())
        return {1, 2, 3, 4};
    QVector<quint32> seeds;
    for (const QString& part : seedText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        // A part without a dash is a range of one. "1-3,7" gives 1, 2, 3 and 7, while a range
        // running backwards, such as "5-3", gives none. Text that is no number is read as 0, as
        // toUInt does.
        const quint32 a = ends.value(0).trimmed().toUInt();
        const quint32 b = ends.size() > 1 ? ends.value(1).trimmed().toUInt() : a;
        for (quint32 s = a; s <= b; ++s)
            seeds.push_back(s);
    }
    return seeds;
}

// Plays the seed's days; after each gather, the first opening and every range.
Verdicts playAndCheck(quint32 seed, std::unique_ptr<CanteenWorld>& keep)
{
    Verdicts v;
    // The world is handed to the caller through `keep`, because `describe` still needs its cards,
    // terminals and counters after this function has returned.
    keep = std::make_unique<CanteenWorld>(seed);
    CanteenWorld& w = *keep;
    Checker check(w, v);
    const QDate first = w.days().first();
    for (const QDate& d : w.days()) {
        // The order is fixed: a day is played and gathered, then the reports are opened, which
        // consolidates the records, and only then are figures read.
        w.playDay(d);
        w.openReports();
        // What the days before closed with, as the ledger stands now (a
        // terminal may hand over yesterday's last records today).
        const QMap<qint64, Money> before = d == first ? QMap<qint64, Money>() : check.closing(first, d.addDays(-1));
        // Everything from the first day on, over everybody and again over a random set of persons.
        // The range ends today, so closing balances must equal the cards' balances, as they must
        // for the single day below.
        check.range(first, d, w.somePersons(), true);
        // On the first day there is no earlier closing balance, so no opening balances are
        // expected.
        check.range(d, d, QString(), true, d == first ? nullptr : &before);
        // Checked again on each day after the month's last one, since records handed over late can
        // still change it. Later payments have moved the cards' balances by then, hence `false`.
        // On the month's last day itself the single-day range above already covers it.
        if (w.monthEnd() < d && w.monthEnd() >= first)
            check.range(w.monthEnd(), w.monthEnd(), QString(), false);
    }
    // Opening windows, exporting and printing happen once per seed, over all the days, when the
    // ledger is complete.
    checkWindows(w, v, first, w.days().last());
    return v;
}

std::string describe(quint32 seed, const CanteenWorld& w, const Verdicts& v)
{
    QString line = QStringLiteral("seed %1: %2, %3 departments, %4 cards, %5 terminals, %6 records gathered, "
                                  "%7 payments at midnight; %8 checks, %9 disagreements")
                       .arg(seed)
                       .arg(range(w.days().first(), w.days().last()))
                       .arg(w.departmentNumbers().size())
                       .arg(w.cards().size())
                       .arg(w.terminals().size())
                       .arg(w.gathered())
                       .arg(w.midnightPayments())
                       .arg(v.checks)
                       .arg(v.disagreements());
    // One line for each broken rule, in the order of the rules' names, with how often it failed
    // and the first place, which is enough to replay the seed and look there.
    for (auto it = v.failed.cbegin(); it != v.failed.cend(); ++it)
        line += QStringLiteral("\n  %1 ×%2, first: %3").arg(it.key()).arg(it.value()).arg(v.first.value(it.key()));
    return line.toStdString();
}

TEST(CrossReportInvariants, EveryReportAgreesWithTheDetailOverRandomDays)
{
    const QVector<quint32> seeds = seedsToRun();
    QMap<QString, int> seedsFailing;
    int failingSeeds = 0;
    for (quint32 seed : seeds) {
        std::unique_ptr<CanteenWorld> world;
        const Verdicts v = playAndCheck(seed, world);
        // Made for every seed, so a run in good order also shows what was played and how many
        // checks it went through.
        const std::string line = describe(seed, *world, v);
        std::printf("%s\n", line.c_str());
        // Flushed after each seed so that a long run shows its progress and keeps the lines
        // already printed if it ends early.
        std::fflush(stdout);
        if (v.disagreements() > 0) {
            ++failingSeeds;
            // Counts seeds, not failures: a rule broken forty times by one seed adds 1. The list
            // at the end thus tells a rule that breaks widely from one that needs a rare day.
            for (auto it = v.failed.cbegin(); it != v.failed.cend(); ++it)
                ++seedsFailing[it.key()];
            // Marks the test as failed without leaving it, so the remaining seeds are still played
            // and the closing summary covers them all.
            ADD_FAILURE() << line;
        }
    }
    std::printf("%lld seeds, %d with disagreements\n", static_cast<long long>(seeds.size()), failingSeeds);
    for (auto it = seedsFailing.cbegin(); it != seedsFailing.cend(); ++it)
        std::printf("  %s: %d seeds\n", it.key().toStdString().c_str(), it.value());
}

} // namespace
