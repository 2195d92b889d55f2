#include "tillledger/till_summaries.h"

#include "domain/dbhelpers.h"
#include "domain/sqltext.h"

namespace canteen::tillledger {

using domain::QuotedStr;

const QString kNoSummaryChosen = QStringLiteral("请选择汇总方式！");

const QString kFixedPriceParam = QStringLiteral("Select paraname From cyparam Where paraname = 'CanCiJE'");
const QStringList kFixedMealPrices{
    QStringLiteral("update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C001'"),
    QStringLiteral("update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C002'"),
    QStringLiteral("update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C003'"),
    QStringLiteral("update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C004'"),
};

bool ApplyFixedMealPrices(db::Connection& connection)
{
    if (!domain::TableExists(connection, QStringLiteral("cyparam")) || connection.query(kFixedPriceParam)->isEmpty())
        return false;
    for (const QString& sql : kFixedMealPrices)
        connection.execute(sql);
    return true;
}

const QString kUnregisteredTerminals = QStringLiteral(
    "select distinct jh from cybill where (jh>0 and jh<65000) and jh not in(select jh from cydevice where ((jh>0 and "
    "jh<>65021 and port>=10) or (Left(xh, 1) = 'K')))");

QString UnregisteredTerminalsMessage(const QStringList& terminals)
{
    return QStringLiteral("消费明细中存在找不到的机号[") + terminals.join(QStringLiteral(", "))
           + QStringLiteral("]，无法汇总！\n\n为解决此问题，请在设备管理中添加不存在的机号！");
}

QString TerminalSummaryCondition(const QString& selection, const QDate& from, const QDate& to)
{
    const QString dates = QStringLiteral(" (rq Between ")
                          + QuotedStr(from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"))
                          + QStringLiteral(" and ")
                          + QuotedStr(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"))
                          + QStringLiteral(") ");
    return selection.isEmpty() ? dates : selection + QStringLiteral(" and ") + dates;
}

QString TerminalSummaryStatement(const QString& condition)
{
    return QStringLiteral(
               " select (select jgName from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = "
               "B.jgno  where A.jh = c.jh) as jg_bm,  (select b.jgno from cyDevice A join cyQiyu B on A.pzno = b.Qyno "
               "join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jgno,  (select b.qyno from cyDevice A join "
               "cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as qyno,  (select qyName from cyDevice A join cyQiyu B "
               "on A.pzno = b.Qyno where A.jh = c.jh) as wz_gh,  jh, cc, -sum(je) as je,  sum(case when type=6 and "
               "je=0 then 1 else 0 end) as mfcs, sum(case when type in(6) then 1 else 0 end) as cs from cyBill c  "
               "where type in(6,7) and (%1) group by jh, cc with rollup order by jgno, qyno, jh, cc desc")
        .arg(condition);
}

const QString kSummaryShape = QStringLiteral("select * from cyRepHZ");

void FillTerminalSummary(const db::Dataset& result, db::Dataset& hz)
{
    const int fJh = result.requireField(QStringLiteral("jh"));
    // A range without consumption still yields the rollup's grand total
    // (of nothing); it makes no total row.
    bool anyTerminal = false;
    for (int r = 0; r < result.recordCount() && !anyTerminal; ++r)
        anyTerminal = !result.valueAt(r, fJh).isNull();
    if (!anyTerminal)
        return;
    const int fJgBm = result.requireField(QStringLiteral("jg_bm"));
    const int fWzGh = result.requireField(QStringLiteral("wz_gh"));
    const int fCc = result.requireField(QStringLiteral("cc"));
    const int fJe = result.requireField(QStringLiteral("je"));
    const int fMfcs = result.requireField(QStringLiteral("mfcs"));
    const int fCs = result.requireField(QStringLiteral("cs"));
    struct Meal {
        const char* code;
        const char* amount;
        const char* count;
    };
    static const Meal meals[] = {
        {"C001", "zcje", "zccs"}, {"C002", "wcje", "wccs"}, {"C003", "wanJE", "wanCS"}, {"C004", "yxje", "yxcs"}};

    db::Value totalAmount;
    db::Value totalCount;
    hz.append();
    for (int r = 0; r < result.recordCount(); ++r) {
        const QString cc = result.valueAt(r, fCc).toString().trimmed();
        const db::Value jh = result.valueAt(r, fJh);
        if (!cc.isEmpty()) {
            // A meal period of the current terminal; other codes count only in its subtotal.
            for (const Meal& m : meals)
                if (cc.compare(QLatin1String(m.code), Qt::CaseInsensitive) == 0) {
                    hz.setValue(QString::fromLatin1(m.amount), result.valueAt(r, fJe));
                    hz.setValue(QString::fromLatin1(m.count), result.valueAt(r, fCs));
                }
        } else if (!jh.isNull()) {
            // The terminal's subtotal finishes its row.
            hz.setValue(QStringLiteral("hzje"), result.valueAt(r, fJe));
            hz.setValue(QStringLiteral("hzcs"), result.valueAt(r, fCs));
            hz.setValue(QStringLiteral("jh_kh"), jh);
            hz.setValue(QStringLiteral("jg_bm"), result.valueAt(r, fJgBm));
            hz.setValue(QStringLiteral("wz_gh"), result.valueAt(r, fWzGh));
            hz.setValue(QStringLiteral("mfcs"), result.valueAt(r, fMfcs));
            hz.post();
            hz.append();
        } else {
            totalAmount = result.valueAt(r, fJe);
            totalCount = result.valueAt(r, fCs);
        }
    }
    hz.setValue(QStringLiteral("jg_bm"), db::Value(QStringLiteral("合计：")));
    hz.setValue(QStringLiteral("hzje"), totalAmount);
    hz.setValue(QStringLiteral("hzcs"), totalCount);
    hz.post();
}

int TerminalSummaryCount(const db::Dataset& hz) { return hz.recordCount() < 2 ? 0 : hz.recordCount() - 1; }

} // namespace canteen::tillledger
