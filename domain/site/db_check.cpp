/*
 * Runs three read-only queries over the card, ledger and terminal record tables and turns each
 * offending row into one line of text. The first two queries select just the offenders, so collect
 * only has to format and count them. The third returns each card that is to be compared, and the
 * comparison is done here in C++. All three append to one list, so findings come out grouped by
 * kind, and the limit applies to each kind separately.
 */
#include "domain/site/db_check.h"

#include <cmath>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {

// The rows of a query as findings, at most `limit` of them and a count of the rest.
void collect(db::Connection& con, const QString& sql, int limit, const std::function<QString(const db::Dataset&, int)>& text,
             const QString& rest, QStringList& out)
{
    auto rows = con.query(sql);
    const int n = rows->recordCount();
    // Both bounds are tested, so a limit of 0 lists nothing and leaves just the count. With 25
    // rows and a limit of 20, 20 texts are added and the closing line says 5 more.
    for (int i = 0; i < n && i < limit; ++i)
        out << text(*rows, i);
    if (n > limit)
        out << rest.arg(n - limit);
}

QString money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

QStringList CanteenInvariantProblems(db::Connection& con, int limit)
{
    QStringList problems;
    // The same test as the consolidation's copy: card, serial and balance.
    collect(
        con,
        QStringLiteral("Select A.Id, A.nKh, A.nSerial, A.nLeft, A.strDateTime From cyBillRecord A "
                       "Inner Join cyCard C on A.nKh = C.kh "
                       "Where not exists (Select 1 From cyBill B Where B.kh = A.nKh And B.lsh = A.nSerial And B.ye = A.nLeft) "
                       "Order By A.Id"),
        limit,
        [](const db::Dataset& r, int i) {
            return QStringLiteral("cyBillRecord %1 (card %2, serial %3, balance %4, %5) is not in cyBill "
                                  "(canteen-job consolidate copies gathered records)")
                .arg(r.valueAt(i, 0).toString(), r.valueAt(i, 1).toString(), r.valueAt(i, 2).toString(),
                     money(r.valueAt(i, 3).toDouble()), r.valueAt(i, 4).toString());
        },
        QStringLiteral("… and %1 more terminal records not in cyBill"), problems);
    // The inner join of the first query leaves out records whose card is unknown, and this query
    // picks up exactly those, so one record is not reported under both kinds.
    collect(
        con,
        QStringLiteral("Select A.Id, A.nKh From cyBillRecord A "
                       "Where not exists (Select 1 From cyCard C Where C.kh = A.nKh) Order By A.Id"),
        limit,
        [](const db::Dataset& r, int i) {
            return QStringLiteral("cyBillRecord %1 names card %2, which cyCard does not hold")
                .arg(r.valueAt(i, 0).toString(), r.valueAt(i, 1).toString());
        },
        QStringLiteral("… and %1 more terminal records of unknown cards"), problems);

    // Balances, compared in cents.
    auto cards = con.query(QStringLiteral(
        "Select C.kh, C.YE, (select top 1 B.ye from cyBill B where B.kh = C.kh order by B.lsh desc, B.id desc) as LastYE, "
        "(select top 1 B.id from cyBill B where B.kh = C.kh order by B.lsh desc, B.id desc) as LastId "
        "From cyCard C Where C.CardLevel < 9 and exists (select 1 from cyBill B where B.kh = C.kh) Order By C.kh"));
    int wrong = 0;
    for (int i = 0; i < cards->recordCount(); ++i) {
        const double balance = cards->valueAt(i, 1).toDouble();
        // Both subqueries sort by serial and then id, descending, so this balance and the cyBill
        // id in column 3 belong to the same row. Changing one order means changing the other.
        const double last = cards->valueAt(i, 2).toDouble();
        // Rounding to whole cents absorbs the noise of doubles: 12.3 and 12.299999 both give 1230,
        // while 12.31 gives 1231 and is reported.
        if (std::llround(balance * 100) == std::llround(last * 100))
            continue;
        // Counting goes on past the limit, because the closing line needs the full number of
        // mismatches.
        if (++wrong <= limit)
            problems << QStringLiteral("card %1: balance %2 in cyCard, %3 after its last transaction (cyBill %4)")
                            .arg(cards->valueAt(i, 0).toString(), money(balance), money(last), cards->valueAt(i, 3).toString());
    }
    if (wrong > limit)
        problems << QStringLiteral("… and %1 more cards whose balance is not that of their last transaction").arg(wrong - limit);
    return problems;
}

} // namespace canteen::domain
