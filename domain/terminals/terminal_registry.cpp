/*
 * Holds the rules for adding, changing and deleting a terminal's registry row. Form values travel
 * as a RowTexts map: ApplyInsertDefaults and ApplyModelChoice prefill it, and CheckTerminalSave
 * tests it, rewrites some fields and answers with a refusal or an outcome. The save check stores
 * nothing in the database; when it reports a changed machine number, ChangeMachineNumber is the
 * separate step that moves the consumption records. The delete check and the save check both rely
 * on TerminalHasTransactions.
 */
#include "domain/terminals/terminal_registry.h"

#include <tuple>

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {

const QString kJH = QStringLiteral("JH");
const QString kIP = QStringLiteral("IP");
const QString kPort = QStringLiteral("Port");

bool containsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

std::optional<int> wholeNumber(const QString& text)
{
    // Empty text, trailing letters and values outside the int range give no number.
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(n);
}

bool exists(db::Connection& con, const QString& sql)
{
    return !con.query(sql)->isEmpty();
}

Refusal refuse(const char* message, const char* focus = "", Severity severity = Severity::Information)
{
    return Refusal{QString::fromUtf8(message), severity, QString::fromLatin1(focus)};
}

// Adds a model when the probe finds nothing.
void ensureModel(db::Connection& con, const QString& probe, const QString& model, const QString& insert)
{
    if (!exists(con, probe + QuotedStr(model)))
        con.execute(insert);
}

} // namespace

QStringList TerminalKinds()
{
    return {QStringLiteral("餐饮机"), QStringLiteral("发卡机"), QStringLiteral("补助机"), QStringLiteral("报餐机"),
            QStringLiteral("充值机")};
}

QString NormalisedSeries(const QString& value)
{
    return value.trimmed() == QLatin1String("2") ? QStringLiteral("2") : QStringLiteral("1");
}

QStringList LoadModelList(db::Connection& con, const QString& series)
{
    QString list;
    if (series == QLatin1String("2")) {
        // Missing models take max(xhid)+1 and so sort to the end of the list. That leaves the
        // first places unchanged, which matters because CheckTerminalSave goes by positions 0 and
        // 1 of its model list.
        ensureModel(con, QStringLiteral("Select xhname From cyDevXH where nflag=1 and xhname="), QStringLiteral("K256"),
                    QStringLiteral("insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'K256', 1 from cydevxh as id"));
        ensureModel(con, QStringLiteral("Select xhname From cyDevXH where nflag=1 and  xhname="), QStringLiteral("WT08"),
                    QStringLiteral("insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'WT08', 1 from cydevxh as id"));
        list = QStringLiteral("Select xhname From cyDevXH where nflag=1 Order By xhid");
    } else {
        ensureModel(con, QStringLiteral("Select xhname From cyDevXH where xhname="), QStringLiteral("DN840"),
                    QStringLiteral("insert into cyDevXH(xhid, xhname)  select max(xhid)+1, 'DN840' from cydevxh as id"));
        ensureModel(con, QStringLiteral("Select xhname From cyDevXH where nflag=0 and xhname="), QStringLiteral("K290"),
                    QStringLiteral("insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'K290', 0 from cydevxh as id"));
        ensureModel(con, QStringLiteral("Select xhname From cyDevXH where nflag=0 and  xhname="), QStringLiteral("WT08"),
                    QStringLiteral("insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'WT08', 0 from cydevxh as id"));
        list = QStringLiteral("Select xhname From cyDevXH where nflag=0 Order By xhid");
    }
    QStringList models;
    auto ds = con.query(list);
    for (int r = 0; r < ds->recordCount(); ++r)
        models << ds->valueAt(r, 0).toString().trimmed();
    return models;
}

void ApplyModelChoice(RowTexts& row, const QString& model)
{
    const QString ip = row.value(kIP);
    const bool network = containsAny(model, {"K7", "K8", "W7", "DN"});
    if (network) {
        // An address that already suits the kind is kept, and the early return leaves number,
        // port, CardClass and PauseUse alone too.
        if (!ip.isEmpty() && !ip.contains(QLatin1String("COM")))
            return;
        row[kJH] = QString::number(kNetworkPlaceholderNumber);
        row[kIP] = QStringLiteral("192.168.1.10");
        row[kPort] = QStringLiteral("8090");
    } else {
        if (!ip.isEmpty() && !ip.contains(QLatin1Char('.')))
            return;
        row[kJH] = QStringLiteral("1");
        row[kIP] = QStringLiteral("COM1");
        row[kPort] = QStringLiteral("19200");
    }
    // 255 has all eight bits set, which CardClassBoxes shows as eight ticked boxes.
    row[QStringLiteral("CardClass")] = QStringLiteral("255");
    row[QStringLiteral("PauseUse")] = QStringLiteral("0");
}

void ApplyInsertDefaults(db::Connection& con, RowTexts& row)
{
    row[QStringLiteral("DeviceNO")] = NextCode(con, QStringLiteral("cyDevice"), QStringLiteral("DeviceNO"), QStringLiteral("D"));
    row[QStringLiteral("DevType")] = TerminalKinds().first();
    // With the IP emptied, ApplyModelChoice fills in the defaults of whichever kind is chosen
    // next.
    if (!containsAny(row.value(QStringLiteral("xh2")), {"RK", "WK", "DK", "DN"}))
        row[kIP] = QString();
}

QString DriverModel(const QString& model, const QString& series)
{
    // A series-2 W725 becomes WK840 for the driver; a name not in the table passes unchanged.
    static const QHash<QString, QString> series2 = {
        {QStringLiteral("W715"), QStringLiteral("WK730")}, {QStringLiteral("K731"), QStringLiteral("RK730")},
        {QStringLiteral("W725"), QStringLiteral("WK840")}, {QStringLiteral("K741"), QStringLiteral("RK840")},
        {QStringLiteral("K745"), QStringLiteral("DK840")}, {QStringLiteral("K743"), QStringLiteral("DN840")},
    };
    if (series == QLatin1String("1"))
        return model == QLatin1String("K290") ? QStringLiteral("K256") : model;
    if (series == QLatin1String("2"))
        return series2.value(model, model);
    return model;
}

bool IsValidTerminalAddress(const QString& text)
{
    QList<int> dots;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.'))
            dots << i + 1;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (dots.size() != 3)
        return false;
    const int p1 = dots[0], p2 = dots[1], p3 = dots[2], n = int(text.size());
    // Distances of 2 to 4 between dots mean groups of one to three digits. The last group just has
    // to be there; the value tests below bound its length, as a number too long for int reads as 0
    // and is refused.
    if (!(p1 > 1 && p1 <= 4 && p2 >= p1 + 2 && p2 <= p1 + 4 && p3 >= p2 + 2 && p3 <= p2 + 4 && p3 < n))
        return false;
    const QStringList g = text.split(QLatin1Char('.'));
    auto below256 = [](const QString& s) { return s.toInt() < 256; };
    auto leadingZero = [](const QString& s) { return s.startsWith(QLatin1Char('0')); };
    if (!below256(g[0]) || leadingZero(g[0]))
        return false;
    for (int i = 1; i <= 2; ++i)
        if (!below256(g[i]) || (g[i].toInt() != 0 && leadingZero(g[i])))
            return false;
    return below256(g[3]) && g[3].toInt() != 0 && !leadingZero(g[3]);
}

int CardClassBits(const QList<bool>& boxes)
{
    // Box i sets bit i, so boxes 0 and 2 ticked give 5; boxes past the eighth are ignored.
    int bits = 0;
    for (int i = 0; i < boxes.size() && i < 8; ++i)
        if (boxes[i])
            bits |= 1 << i;
    return bits;
}

QList<bool> CardClassBoxes(int bits)
{
    // The reverse of CardClassBits: 5 ticks boxes 0 and 2, and bits above the eighth are dropped.
    QList<bool> boxes;
    for (int i = 0; i < 8; ++i)
        boxes << ((bits >> i) & 1);
    return boxes;
}

// The first failed check is returned, so moving one changes the message the user sees. A refused
// row may already be altered: address, port and xh are rewritten on the way.
TerminalSaveOutcome CheckTerminalSave(db::Connection& con, RowTexts& row, const TerminalSaveContext& ctx)
{
    TerminalSaveOutcome out;
    auto refused = [&](Refusal r) {
        out.refusal = std::move(r);
        return out;
    };
    const QString model = row.value(QStringLiteral("xh2")).trimmed();
    const bool cardIssuerModel = model.contains(QLatin1String("WT"));
    std::optional<int> number = wholeNumber(row.value(kJH));

    // A number without a line of its own.
    if (number && *number > 5000 && *number < 10000) {
        // Numbers 5001 to 9999 get this fixed address and port before the checks, which then see
        // these values and not the typed ones.
        row[kIP] = QStringLiteral("10.10.10.10");
        row[kPort] = QStringLiteral("10");
    }
    // The number the row is saved with: the card issuer's models always get 65021.
    const std::optional<int> finalNumber = cardIssuerModel && number ? std::optional<int>(kCardIssuerNumber) : number;
    auto numberTaken = [&](int n) {
        return exists(con, QStringLiteral("Select JH From cyDevice Where JH = ") + QString::number(n) +
                               QStringLiteral(" and DeviceNO <> ") + QuotedStr(row.value(QStringLiteral("DeviceNO")).trimmed()));
    };
    // When editing, an unchanged number is not looked up. A new row is tested for duplicates
    // further down, after the required fields.
    if (!ctx.inserting && finalNumber && *finalNumber != ctx.storedNumber && numberTaken(*finalNumber))
        return refused({QStringLiteral("机号[%1]已存在, 不能重复！").arg(*finalNumber), Severity::Error, kJH});
    if (row.value(QStringLiteral("DevType")).trimmed().isEmpty())
        return refused(refuse("设备类型不能为空！", "DevType"));
    if (model.isEmpty())
        return refused(refuse("设备型号不能为空！", "xh2"));
    // xh2 keeps the model as chosen; xh gets the driver's name for it, which InitialiseTerminal
    // reads to pick the driver path.
    row[QStringLiteral("xh")] = DriverModel(model, ctx.series);
    if (row.value(QStringLiteral("PZNO")).trimmed().isEmpty())
        return refused(refuse("设备位置不能为空！", "PZNO"));
    const QString jhText = row.value(kJH).trimmed();
    if (jhText.isEmpty() || jhText == QLatin1String("10001"))
        return refused(refuse("机号错误！", "JH"));
    if (ctx.inserting && finalNumber && numberTaken(*finalNumber))
        return refused({QStringLiteral("机号[%1]已经使用，不能重复！").arg(*finalNumber), Severity::Error, kJH});
    // Tests the typed number, not the final one. From here on both hold a value, which the
    // dereference of finalNumber below relies on.
    if (!number || *number < 0 || *number > 65535)
        return refused(refuse("机号无效！", "JH"));
    // A model missing from the list gives -1 and skips the address check, as do models from the
    // third place on.
    const int modelIndex = int(ctx.modelList.indexOf(model));
    if ((modelIndex == 0 || modelIndex == 1) && !IsValidTerminalAddress(row.value(kIP)))
        return refused(refuse("IP地址无效！", "IP"));
    const std::optional<int> port = wholeNumber(row.value(kPort));
    if (!port || *port < 0 || *port > 65535)
        return refused(refuse("端口号无效！", "Port"));
    for (const auto& [field, label, bytes] :
         {std::tuple{"IP", "IP地址/串口号", 15}, {"DNS", "动态域名", 20}, {"bak", "备注", 10}})
        if (auto r = TooLong(row, QString::fromLatin1(field), QString::fromUtf8(label), bytes))
            return refused(*r);
    // From here the row carries the final number, so a WT model typed with number 12 gets
    // kCardIssuerNumber.
    row[kJH] = QString::number(*finalNumber);

    if (ctx.inserting)
        return out;
    const int oldNumber = ctx.storedNumber;
    const int newNumber = *finalNumber;
    if (modelIndex == 1 && newNumber < 10000)
        return refused(refuse("机号错误！", "JH"));
    if (newNumber == oldNumber)
        return out;
    if (oldNumber > 10000 && newNumber < 10000)
        return refused(refuse("错误！消费机不能改发卡机！"));
    // Nothing is moved here. A change from 10005 to 10007 comes back as those two numbers, with
    // the history flag telling the caller whether MergeQuestion applies.
    out.numberChanges = true;
    out.oldNumber = oldNumber;
    out.newNumber = newNumber;
    out.oldNumberHasHistory = TerminalHasTransactions(con, oldNumber);
    return out;
}

QString MergeQuestion(int oldNumber, int newNumber)
{
    return QStringLiteral("注意：机号[%1]已存在消费记录, 确认要将其数据合并到新机号[%2]吗？").arg(oldNumber).arg(newNumber);
}

void ChangeMachineNumber(db::Connection& con, int oldNumber, int newNumber, const QString& operatorName)
{
    const QString o = QString::number(oldNumber);
    const QString n = QString::number(newNumber);
    // Both consumption tables have to move together, or the old number keeps part of its records.
    // Blacklist rows are dropped and not renumbered, and cyDevice is not touched here.
    con.execute(QStringLiteral("update cyBillRecord set nMacId=") + n + QStringLiteral(" where nMacId=") + o);
    con.execute(QStringLiteral("update cyBill set jh=") + n + QStringLiteral(" where jh=") + o);
    con.execute(QStringLiteral("delete from cyblackcard where jh=") + o);
    WriteLog(con, QStringLiteral("修改机号(换机): 旧机号[") + o + QStringLiteral("]变更为新机号[") + n + QStringLiteral("]"),
             operatorName, QStringLiteral("1"));
}

bool TerminalHasTransactions(db::Connection& con, int machineNumber)
{
    return exists(con, QStringLiteral("Select jh From cyBill Where jh = ") + QString::number(machineNumber));
}

std::optional<Refusal> CheckTerminalDelete(db::Connection& con, int storedNumber)
{
    if (TerminalHasTransactions(con, storedNumber))
        return Refusal{QStringLiteral("机号[%1]在消费明细表中存在消费记录，不能删除！").arg(storedNumber), Severity::Error,
                       QString()};
    return std::nullopt;
}

} // namespace canteen::domain
