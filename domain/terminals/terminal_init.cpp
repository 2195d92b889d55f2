/*
 * Resets one terminal over its driver link and tells the user how it went. InitialiseTerminal
 * checks the stored password, then works with the gathering service paused: it looks up the
 * address, opens the link and leaves the exchange to initialiseOnLink. Both fill the same
 * InitOutcome and speak through the same notice callback, so messages arrive in the order of the
 * steps. The version reply decides which steps a terminal gets.
 */
#include "domain/terminals/terminal_init.h"

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

QString InitConfirmText(const QString& nodeText)
{
    return kInitConfirmTemplate.arg(nodeText);
}

namespace {

// The steps on the open link; the caller closes it.
void initialiseOnLink(Connection& con, TerminalLink& link, int jh, const QString& nodeText, const QString& op,
                      const InitNotice& notice, InitOutcome& outcome)
{
    const QString J = QString::number(jh);
    QByteArray reply;
    if (link.call(QStringLiteral("GetDevVer"), {J}, &reply)) {
        const QString v = QString::fromLatin1(reply).trimmed();
        outcome.version = v;
        // A reply shorter than four characters gives a null QChar, which matches neither W nor K.
        const QChar fourth = v.size() > 3 ? v.at(3) : QChar();
        if (v.startsWith(QLatin1Char('Z')))
            notice(NoticeKind::Information, QStringLiteral("请将[密码卡]放在设备感应区！"));
        QByteArray password(6, '\0');
        TerminalPasswordBytes(con, siteSettings().terminalPasswordMask, password);
        // Returns with its own message, so InitDevice is not sent and the closing error does not
        // follow.
        if (!link.call(QStringLiteral("SetDevSysPwd"), {J, DriverItem::maskedBytes(password)})) {
            notice(NoticeKind::Error, QStringLiteral("设置密码操作失败, 请重试！"));
            return;
        }
        outcome.passwordSet = true;
        // With W in fourth place, setting the password already counts as success, whether or not
        // InitDevice follows.
        outcome.done = fourth == QLatin1Char('W');
        if (outcome.done)
            notice(NoticeKind::Information, nodeText + QStringLiteral("初始化设备成功！"));
        // The && keeps InitDevice from going to other families. When a K terminal refuses it, done
        // stays as it was.
        if ((v.startsWith(QLatin1Char('K')) || fourth == QLatin1Char('K')) && link.call(QStringLiteral("InitDevice"), {J})) {
            outcome.initialised = true;
            WriteLog(con, QString::number(jh) + QStringLiteral("号机初始化设备成功"), op, QStringLiteral("1"));
            if (v.startsWith(QLatin1Char('Z'))) {
                notice(NoticeKind::Information, nodeText + QStringLiteral("初始化设备成功！"));
            } else {
                // The emptied terminal holds no blacklist any more.
                con.execute(QStringLiteral("delete from cyblackcard where jh=") + QString::number(jh));
                notice(NoticeKind::Information, nodeText + QStringLiteral("初始化设备成功, 请等待30秒！"));
            }
            outcome.done = true;
        }
    }
    // Covers a refused version request, a family not handled above and a refused InitDevice alike.
    if (!outcome.done)
        notice(NoticeKind::Error, kInitOnlyCanteenText);
}

} // namespace

InitOutcome InitialiseTerminal(Connection& con, const QString& deviceNo, const QString& nodeText, const QString& operatorName,
                               const InitNotice& notice, const TerminalWait& wait)
{
    InitOutcome outcome;
    if (SecurityPasswordState(con) == StoredPasswordState::Unusable) {
        outcome.passwordUnusable = true;
        notice(NoticeKind::Error, kUnusablePasswordRunText);
        return outcome;
    }
    const QString op = operatorName.isEmpty() ? Module().operatorValues.OperatorName : operatorName;
    WithGatheringPaused(con, [&] {
        // Comes before the query so that the IP and port read below are the refreshed ones.
        RefreshTerminalAddresses(con);
        auto row = con.query(QStringLiteral("Select IP, Port, JH, xh  From cyDevice Where DeviceNO = ") + QuotedStr(deviceNo));
        outcome.found = !row->isEmpty();
        if (outcome.found) {
            const QString ip = row->valueAt(0, 0).toString().trimmed();
            const int port = static_cast<int>(row->valueAt(0, 1).toInt());
            const int jh = static_cast<int>(row->valueAt(0, 2).toInt());
            const QString path = DriverPathForModel(row->valueAt(0, 3).toString().trimmed());
            // A copy, so the caller's wait keeps its own terminal and run name.
            TerminalWait linkWait = wait;
            linkWait.terminal = ip;
            linkWait.runName = QStringLiteral("初始化设备");
            TerminalLink link(path, ip, port, linkWait);
            outcome.opened = link.isOpen();
            // Tested first, so that a terminal held by another run is reported with its holder and
            // not as a communication failure.
            if (link.busy())
                notice(NoticeKind::Error, TerminalBusyLines(ip, link.holder()).join(QLatin1Char('\n')));
            else if (!outcome.opened)
                notice(NoticeKind::Error, ip + QStringLiteral(" 通信失败！\n原因：") + LinkProblemText(link));
            else
                initialiseOnLink(con, link, jh, nodeText, op, notice, outcome);
            // Closes the link while the gathering service is still paused.
            link.close();
        } else {
            // The node's terminal is gone from the registry: nothing to open;
            // the node is all that still names it.
            notice(NoticeKind::Error, nodeText + QStringLiteral(" 通信失败！\n原因：设备管理中已没有此设备！"));
        }
    });
    return outcome;
}

} // namespace canteen::domain
