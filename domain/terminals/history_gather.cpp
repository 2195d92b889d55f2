/*
 * Reads a chosen date and time range again from one terminal's memory and stores it like a normal
 * gather. HistoryRangeRefusal checks the dates and HistoryRangeText turns them into the text that
 * GatherHistoryRange sends to the driver. The terminal answers with a first and last record point,
 * and these bound the call to GatherTerminalHistory. Progress goes to the caller's hint function,
 * and the returned outcome shows how far the run came.
 */
#include "domain/terminals/history_gather.h"

#include "domain/common/dbhelpers.h"
#include "domain/ledger/record_store.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"

namespace canteen::domain {

namespace {

QString two(int v)
{
    // Pads but does not cut: 5 becomes "05", and a value of three digits would shift everything
    // behind it in the range text.
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString hex6(int v)
{
    // Six upper-case hexadecimal digits for the hint only: 300 is shown as "00012C".
    return QString::number(v, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

QString stamp(const QDateTime& when)
{
    int yy = 0, mm = 0;
    // Day, hour and minute go in plainly, only year and month are encoded: 5 June 2023, 08:30
    // gives "0202050830". Seconds are dropped.
    EncodeTerminalYearMonth(when.date().year() % 100, when.date().month(), yy, mm);
    return two(yy) + two(mm) + two(when.date().day()) + two(when.time().hour()) + two(when.time().minute());
}

} // namespace

void EncodeTerminalYearMonth(int year, int month, int& yy, int& mm)
{
    // December 2024 gives 24 x 12 + 12 = 300; 300 mod 256 - 1 = 43, so the pair is 43 / 12 = 3 and
    // 43 mod 12 + 1 = 8. The year must already be reduced to two digits, as stamp does.
    int a = year * 12 + month;
    yy = year;
    mm = month;
    if (a >= 256) {
        a = a % 256 - 1;
        yy = a / 12;
        mm = a % 12 + 1;
    }
}

QString HistoryRangeText(const QDateTime& start, const QDateTime& end)
{
    return stamp(start) + stamp(end);
}

QString HistoryRangeRefusal(const QDate& start, const QDate& end)
{
    // Tested first, so a range from July back to June is refused for its order and not for
    // crossing a month.
    if (start > end)
        return kHistoryStartAfterEndText;
    if (start.month() != end.month())
        return kHistoryCrossMonthText;
    return QString();
}

QString HistoryLinkFailedText(const QString& address)
{
    return address + QStringLiteral(" 通信失败！");
}

HistoryGatherOutcome GatherHistoryRange(Connection& con, const HistoryTerminal& t, const QString& rangeText, const QString& op,
                                        const std::function<void(const QString&)>& hint)
{
    HistoryGatherOutcome outcome;
    const QString path = DriverPathForModel(t.model);
    const QString J = QString::number(t.machine);
    const QString who = QStringLiteral("机号：") + J + QStringLiteral(", IP:") + t.address;
    TerminalWait wait;
    wait.terminal = t.address;
    wait.runName = QStringLiteral("采集历史数据");
    // Holds the caller's hint by reference, which is valid because the link using it does not
    // outlive this call. The hint function must not be empty.
    wait.notice = [&hint](const QStringList& lines) { hint(lines.join(QLatin1Char(' '))); };
    TerminalLink link(path, t.address, t.port, wait);
    outcome.opened = link.isOpen();
    if (link.busy())
        hint(TerminalBusyLines(t.address, link.holder()).join(QLatin1Char(' ')));
    if (!outcome.opened) {
        link.close();
        return outcome;
    }
    const QString fetching = QStringLiteral("正在获取历史数据...");
    hint(fetching);
    QByteArray reply;
    outcome.pointsRead = link.call(QStringLiteral("GetDevHistoryPoint"), {J, rangeText}, &reply);
    // A reply that cannot be unmasked becomes an empty array and so fails the length test below.
    const QByteArray points = UnmaskDriverReply(reply).value_or(QByteArray());
    if (!outcome.pointsRead || points.size() < 4) {
        // The driver may have reported success with too short a reply; the caller must see that as
        // points not read.
        outcome.pointsRead = false;
        hint(fetching + QStringLiteral("获取数据失败。"));
        link.close();
        return outcome;
    }
    // Plain char may be signed: without the cast a byte of 0xC8 would count as -56 and not 200.
    auto byte = [&](int i) { return static_cast<unsigned char>(points.at(i)); };
    // Each point is two bytes, high byte first: 0x01 0x2C is 1 x 256 + 44 = 300.
    outcome.firstPoint = byte(0) * 256 + byte(1);
    outcome.lastPoint = byte(2) * 256 + byte(3);
    const QString gathering = QStringLiteral("已获取数据，正在采集历史数据...");
    hint(gathering + QLatin1Char('[') + hex6(outcome.firstPoint) + QStringLiteral(", ") + hex6(outcome.lastPoint) +
         QLatin1Char(']'));
    WriteLog(con, who + QStringLiteral(" 采集历史记录..."), op, QStringLiteral("1"));
    // A range starting at point 1 is gathered from 0, while the outcome and the hint keep the
    // reported 1. The call below takes the last point before the first.
    const int first = outcome.firstPoint == 1 ? 0 : outcome.firstPoint;
    outcome.gathered = GatherTerminalHistory(path, con, t.machine, StagingTableName(t.deviceNo, t.machine), outcome.lastPoint,
                                             first, outcome.count);
    if (!outcome.gathered) {
        hint(gathering + QStringLiteral("采集历史失败！"));
    } else if (outcome.count > 0) {
        WriteLog(con, who + QStringLiteral(", 成功采集了") + QString::number(outcome.count) + QStringLiteral("条历史数据."), op,
                 QStringLiteral("1"));
        hint(QStringLiteral("采集完成，成功采集了") + QString::number(outcome.count) + QStringLiteral("条历史数据!"));
    } else {
        WriteLog(con, who + QStringLiteral(" 没有采集到历史记录."), op, QStringLiteral("1"));
        hint(QStringLiteral("采集完成，但没有发现指定日期范围的数据！"));
    }
    link.close();
    return outcome;
}

} // namespace canteen::domain
