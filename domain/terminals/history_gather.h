#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

#include "platform/db/connection.h"

// History gathering: a terminal reads again, from its memory, the records of
// a date and time range; they are stored and merged like gathered records,
// so records already in cyBillRecord are not doubled.

namespace canteen::domain {

using canteen::db::Connection;

inline const QString kHistoryStartAfterEndText = QStringLiteral("开始日期不能大于结束日期！");
inline const QString kHistoryCrossMonthText = QStringLiteral("不能跨月采集！");

// The terminal's year and month: a := two-digit year x 12 + month; from 256
// on a := (a mod 256) - 1 and the pair is a div 12, a mod 12 + 1 (division
// truncating toward zero). June 2023 is 02/02, March 2021 stays 21/03.
void EncodeTerminalYearMonth(int year, int month, int& yy, int& mm);

// The 20-digit range text: year, month (encoded), day, hour, minute of the
// start, then the same of the end.
QString HistoryRangeText(const QDateTime& start, const QDateTime& end);

// The refusal text of a date range, or empty when it may be gathered: the
// start after the end, or start and end in months of different numbers
// (only the month number is compared).
QString HistoryRangeRefusal(const QDate& start, const QDate& end);

// One terminal of the history dialog, as cyDevice knows it.
struct HistoryTerminal {
    QString address;
    int port = 0;
    int machine = 0;
    QString deviceNo;
    QString model; // trimmed xh
};

struct HistoryGatherOutcome {
    bool opened = false; // the link was opened (else: address + " 通信失败！")
    bool pointsRead = false;
    int firstPoint = 0, lastPoint = 0;
    bool gathered = false; // GatherTerminalHistory succeeded
    int count = 0;
};

// The text the caller shows (error icon) when the link cannot be opened.
QString HistoryLinkFailedText(const QString& address);

// "开始采集" after the checks: opens the link, asks for the range's points,
// gathers and merges them, writes the log rows and reports each hint text
// through `hint`; "CloseComm" also after an error.
HistoryGatherOutcome GatherHistoryRange(Connection& con, const HistoryTerminal& terminal, const QString& rangeText,
                                        const QString& operatorName, const std::function<void(const QString&)>& hint);

} // namespace canteen::domain
