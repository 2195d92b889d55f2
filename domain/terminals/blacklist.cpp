#include "domain/terminals/blacklist.h"

#include "domain/common/dbhelpers.h"
#include "domain/terminals/bridge.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {

const QString kEndLabel = QStringLiteral("同步操作结束, 采集结果如下：");
const QString kEndLine = QStringLiteral("同步黑名单操作结束。");

} // namespace

QString BlacklistSelection(int machine)
{
    QString sql = QStringLiteral("Select DeviceNO, DevType, IP, Port, JH, CardClass, xh, PauseUse From cyDevice where ") +
                  LinkedTerminalCondition();
    if (machine > 0)
        sql += QStringLiteral(" and jh=") + QString::number(machine);
    return sql;
}

bool EmptiedBeforePush(const QString& model, int port)
{
    return model.startsWith(QLatin1Char('K')) && (port == 19200 || port == 38400);
}

void ResendBlacklist(Connection& con, int machine)
{
    con.execute(QStringLiteral("update cyBlackCard set state = 1 where state = 0 and jh = ") + QString::number(machine));
}

void PrepareBlacklist(Connection& con, int firstPort, int machine)
{
    if (firstPort == 19200) {
        // Everything again for the terminals of this run; what others hold,
        // and removals still to send, are kept.
        if (machine > 0)
            ResendBlacklist(con, machine);
        else
            con.execute(QStringLiteral("update cyBlackCard set state = 1 where state = 0 and jh in "
                                       "(select jh from cyDevice where ") +
                        LinkedTerminalCondition() + QLatin1Char(')'));
    }
    // A card lost again before its removal reached a terminal must stay refused there.
    con.execute(QStringLiteral(
        "update cyBlackCard set state = 1 where state = 2 and kh in (select kh from cyCard where State in (1,3))"));
    con.execute(QStringLiteral("if exists (select * from tempdb.dbo.sysobjects where id = "
                               "object_id(N'tempdb.dbo.#cy_black_card')) drop table [dbo].[#cy_black_card]"));
    con.execute(QStringLiteral("select A.kh as KH, B.jh as JH into #cy_black_card from cyCard A, cyDevice B "
                               "where A.State in (1,3) and ") +
                LinkedTerminalCondition(QStringLiteral("B.")) + QStringLiteral(" order by B.jh, A.kh"));
    con.execute(QStringLiteral("Insert into cyBlackCard(kh, jh, state) select A.kh, A.jh, 1 from #cy_black_card A "
                               "left join cyBlackCard B on A.kh =b.kh and A.jh = B.jh where B.jh is Null"));
}

bool PushBlacklist(const QString& driverPath, Connection& con, int machine)
{
    const QString jh = QString::number(machine);
    auto rows = con.query(QStringLiteral("Select KH, State From cyBlackCard WHERE State > 0 And JH =") + jh +
                          QStringLiteral(" Order by id"));
    if (rows->isEmpty())
        return true;
    bool result = false;
    for (int r = 0; r < rows->recordCount(); ++r) {
        const QString card = QString::number(rows->valueAt(r, 0).toInt());
        const qint64 state = rows->valueAt(r, 1).toInt();
        const bool add = state == 1;
        if (!add && state != 2)
            continue;
        const QByteArray in = DriverInText({jh, card});
        QByteArray reply;
        if (!CallDriver(driverPath, add ? QStringLiteral("AddDevBlackCard") : QStringLiteral("DelDevBlackCard"), &in, &reply,
                        256))
            return false;
        if (add)
            con.execute(QStringLiteral("update cyBlackCard set state = 0 where kh = ") + card + QStringLiteral(" and JH =") + jh);
        else
            con.execute(QStringLiteral("delete from cyBlackCard where kh = ") + card + QStringLiteral(" and JH =") + jh);
        result = true;
    }
    return result;
}

TerminalRunOutcome RunBlacklist(Connection& con, GatherSink& sink, const TerminalRunOptions& options)
{
    TerminalRunOutcome outcome;
    const QString op = RunOperator(options);
    RunWithEndSteps(con, sink, kEndLabel, kEndLine, [&](bool& shown) {
        PauseGathering(con);
        Clock::current().sleep(500);
        RefreshTerminalAddresses(con);
        auto rows = con.query(BlacklistSelection(options.machine));
        outcome.selected = rows->recordCount();
        if (outcome.selected == 0) {
            outcome.nothingSelected = true;
            return;
        }
        sink.beginRun(QStringLiteral("同步黑名单"), QStringLiteral("正在同步，请等待..."));
        shown = true;
        sink.addLine(QStringLiteral("共") + QString::number(outcome.selected) + QStringLiteral("台餐饮设备"));
        sink.processEvents();
        const int fDevice = rows->requireField(QStringLiteral("DeviceNO"));
        const int fType = rows->requireField(QStringLiteral("DevType"));
        const int fIp = rows->requireField(QStringLiteral("IP"));
        const int fPort = rows->requireField(QStringLiteral("Port"));
        const int fJh = rows->requireField(QStringLiteral("JH"));
        const int fXh = rows->requireField(QStringLiteral("xh"));
        const int fPause = rows->requireField(QStringLiteral("PauseUse"));

        bool ok = false;
        PrepareBlacklist(con, static_cast<int>(rows->valueAt(0, fPort).toInt()), options.machine);
        for (int r = 0; r < outcome.selected; ++r) {
            PauseGathering(con);
            const QString deviceNo = rows->valueAt(r, fDevice).toString().trimmed();
            const QString ip = rows->valueAt(r, fIp).toString().trimmed();
            const int port = static_cast<int>(rows->valueAt(r, fPort).toInt());
            const int jh = static_cast<int>(rows->valueAt(r, fJh).toInt());
            const QString model = rows->valueAt(r, fXh).toString().trimmed();
            if (jh == kCardIssuerNumber || model == QLatin1String("DN840") || model == QLatin1String("WK840") ||
                model == QLatin1String("WK730")) {
                ++outcome.skipped;
                continue;
            }
            if (model.startsWith(QLatin1Char('W')) ||
                (jh < 255 && rows->valueAt(r, fType).toString().trimmed() == QStringLiteral("补助机"))) {
                ok = true;
                ++outcome.skipped;
                continue;
            }
            const QString machine = QString::number(jh);
            sink.addLine(QStringLiteral("正在同步") + ip + QStringLiteral("机号[") + machine + QStringLiteral("]餐饮设备..."));
            if (rows->valueAt(r, fPause).toInt() != 0) {
                ++outcome.skipped;
                sink.addLine(QStringLiteral("因设备") + ip + QStringLiteral("机号[") + machine +
                             QStringLiteral("]暂停使用，系统跳过此设备的黑名单同步！"));
                continue;
            }
            const QString path = DriverPathForModel(model);
            sink.setLink(ip, port, path);
            const QString terminal = ip + QLatin1Char('[') + machine + QLatin1Char(']');
            TerminalLink link(path, ip, port, WaitIn(sink, terminal, QStringLiteral("同步黑名单")));
            if (SkippedBusy(link, sink, terminal, QStringLiteral("正在同步，请等待..."), outcome.busy))
                continue;
            if (!link.isOpen()) {
                ok = false;
                ++outcome.unreachable;
                sink.addLine(terminal + QStringLiteral("通讯失败！"));
                sink.failureReason(terminal, LinkProblemText(link));
            } else {
                ok = true;
                if (EmptiedBeforePush(model, port)) {
                    // Whatever happens to the emptying, the cards it may
                    // have dropped are sent again.
                    ResendBlacklist(con, jh);
                    ok = link.call(QStringLiteral("EmptyDevBlack"), {machine});
                }
                if (ok)
                    ok = PushBlacklist(path, con, jh);
                if (ok)
                    ++outcome.succeeded;
                else
                    ++outcome.failed;
            }
            if (ok) {
                WriteLog(con, deviceNo + QLatin1Char(',') + machine + QStringLiteral("号机同步黑名单成功"), op,
                         QStringLiteral("1"));
                sink.addLine(ip + QLatin1Char('[') + machine + QStringLiteral("]同步黑名单成功！"));
            } else {
                WriteLog(con, deviceNo + QLatin1Char(',') + machine + QStringLiteral("号机同步黑名单失败"), op,
                         QStringLiteral("1"));
                sink.addLine(ip + QLatin1Char('[') + machine + QStringLiteral("]终端同步黑名单失败, 操作被中断！"));
            }
            sink.processEvents();
            link.close();
        }
        if (!ok)
            sink.addLine(QStringLiteral("黑名单同步失败！"));
    });
    return outcome;
}

} // namespace canteen::domain
