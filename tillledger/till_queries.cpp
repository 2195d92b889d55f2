#include "tillledger/till_queries.h"

#include <QRegularExpression>

#include "domain/common/sqltext.h"

namespace canteen::tillledger {

using domain::QuotedStr;

const QStringList kWidenSummaryColumns{QStringLiteral("alter table cyrephz alter column yxje numeric(18,2)"),
                                       QStringLiteral("alter table cyrephz3 alter column yxje numeric(18,2)")};

const QString kOperatorLookup =
    QStringLiteral("select name, a.kh from cycard A Left Join EmpInfo B on a.Empid = b.Empid where CardLevel = 9");

const QString kMealPeriodRoot = QStringLiteral("所有餐次");
const QString kOperatorRoot = QStringLiteral("所有操作员");
const QString kOrganisationRoot = QStringLiteral("所有机构");

const QString kMealPeriodRows = QStringLiteral("select * From cyCanCi Order By xh");
const QString kOperatorRows =
    QStringLiteral("Select KH, Name From Empinfo A Join cyCard B On A.Empid = B.Empid where B.CardLevel = 9 and B.State In(0, 1) "
                   "Order By KH");
const QString kOrganisationRows = QStringLiteral("Select jgbh, jgname From cyJG order by Jgbh");
const QString kOrganisationTerminals = QStringLiteral(
    "Select * From cyJG A Inner Join cyQiYu B On A.Jgbh = B.jgNO Inner Join cyDevice C On B.QYNO = C.PZNO Order By "
    "A.Jgbh, B.Qyno ");

QString LocationRows(const QString& organisation)
{
    return QStringLiteral("Select QYNO, QYName From cyQiYu Where JGNO = %1 order by Qyno").arg(QuotedStr(organisation));
}

QString TerminalRows(const QString& location)
{
    return QStringLiteral("Select jh, DeviceNO, DevType From cyDevice Where PZNO = %1 order by DeviceNO")
        .arg(QuotedStr(location));
}

QString MealPeriodText(const QString& xh, const QString& name, const QString& begin, const QString& end)
{
    return QLatin1Char('[') + xh + QLatin1Char(']') + name + begin + QStringLiteral(" - ") + end;
}

QString OperatorText(const QString& kh, const QString& name)
{
    return QLatin1Char('[') + kh + QLatin1Char(']') + name;
}

QString OrganisationText(const QString& jgbh, const QString& name)
{
    return QLatin1Char('(') + jgbh + QLatin1Char(')') + name;
}

QString LocationText(const QString& qyno, const QString& name)
{
    return QLatin1Char('(') + qyno + QLatin1Char(')') + name;
}

QString TerminalText(const QString& code, const QString& devType, const QString& deviceNo)
{
    return QLatin1Char('[') + code + QLatin1Char(']') + devType + QLatin1Char('<') + deviceNo + QLatin1Char('>');
}

QString TerminalCode(const QString& jh, const QString& devType)
{
    return devType.trimmed() == QStringLiteral("发卡机") ? QStringLiteral("0") : jh;
}

QString CheckedCodes(const QVector<TreeNodeCode>& nodes)
{
    if (nodes.size() > 2 && nodes.first().checked)
        return QString();
    QStringList codes;
    for (const TreeNodeCode& node : nodes)
        if (node.checked && node.coded)
            codes << QuotedStr(node.code);
    return codes.join(QLatin1Char(','));
}

const QStringList& CategoryNames()
{
    static const QStringList names{QStringLiteral("全部明细"), QStringLiteral("开户明细"), QStringLiteral("充值明细"),
                                   QStringLiteral("退款明细"), QStringLiteral("正常销户"), QStringLiteral("补助明细"),
                                   QStringLiteral("报餐明细"), QStringLiteral("消费明细"), QStringLiteral("换卡销户")};
    return names;
}

QString CategoryCondition(int category)
{
    static const QStringList conditions{QString(),
                                        QStringLiteral(" B.Type = 1 "),
                                        QStringLiteral(" B.Type In (2,8) "),
                                        QStringLiteral(" B.Type In (3,9) "),
                                        QStringLiteral(" B.Type = 4 and (b.lsh<>99999) "),
                                        QStringLiteral(" B.Type = 5 "),
                                        QStringLiteral(" B.Type in (11,12) "),
                                        QStringLiteral(" B.Type in (6,7) "),
                                        QStringLiteral(" B.Type=4 and b.lsh=99999 ")};
    return conditions.value(category);
}

namespace {

QString andAppend(const QString& condition, const QString& part)
{
    return condition.isEmpty() ? part : condition + QStringLiteral(" and ") + part;
}

} // namespace

QString SelectionCondition(const QString& operators, const QString& mealPeriods, const QString& terminals, int category)
{
    QString s;
    if (!operators.isEmpty())
        s = QStringLiteral("czy in (") + operators + QLatin1Char(')');
    if (!mealPeriods.isEmpty()) {
        if (category == kMealOrderCategory) {
            // Meal period codes C001 … C004 become the meal numbers 1 … 4.
            static const QRegularExpression prefix(QStringLiteral("C00"), QRegularExpression::CaseInsensitiveOption);
            QString meals = mealPeriods;
            meals.remove(prefix);
            s = andAppend(s, QStringLiteral("((bc-1) % 4 + 1) in (") + meals + QLatin1Char(')'));
        } else {
            s = andAppend(s, QStringLiteral("cc in (") + mealPeriods + QLatin1Char(')'));
        }
    }
    if (!terminals.isEmpty())
        s = andAppend(s, QStringLiteral("jh in (") + terminals + QLatin1Char(')'));
    return s;
}

QString DateCondition(const QDate& from, const QDate& to, int category)
{
    const QString bounds = QuotedStr(from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")) +
                           QStringLiteral(" and ") +
                           QuotedStr(to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    if (category == kMealOrderCategory)
        return QStringLiteral(" ((rq + (bc - 1) / 4) Between ") + bounds + QStringLiteral(") ");
    return QStringLiteral(" (rq Between ") + bounds + QStringLiteral(") ");
}

QString DetailStatement(const QDate& from, const QDate& to, int category, const QString& selection)
{
    static const QString base = QStringLiteral(
        " Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else "
        "d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  "
        "Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left "
        "Join cyJG G On B.jg = G.jgbh");
    const QString dates = DateCondition(from, to, category);
    QString sql = base + QStringLiteral(" Where b.KH > 10000 And ");
    if (!selection.isEmpty())
        sql += selection + QStringLiteral(" And ");
    sql += dates;
    const QString typeCondition = CategoryCondition(category);
    if (!typeCondition.isEmpty())
        sql += QStringLiteral(" And ") + typeCondition;
    sql += QStringLiteral("\r\norder by b.jg, b.JH, b.rq");
    return sql;
}

QString LayoutTable(const QString& operatorNumber)
{
    const QString table = QStringLiteral("cyRepSZ_") + operatorNumber;
    domain::RequireIdentifier(table, "layout table");
    return table;
}

QString LayoutRows(const QString& operatorNumber)
{
    return QStringLiteral("select * from ") + LayoutTable(operatorNumber);
}

} // namespace canteen::tillledger
