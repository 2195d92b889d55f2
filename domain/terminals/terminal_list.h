#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "platform/db/connection.h"

// The terminal list of the administration window, without widgets: its
// query, the rows as the tree shows them, and the schema upgrade the window
// runs when it is shown.

namespace canteen::domain {

using canteen::db::Connection;

// Every terminal with its location and organisation, states as texts.
QString TerminalListQuery();

struct TerminalListRow {
    QString deviceNo;
    QString devType;
    QString location;     // QYName
    QString organisation; // JGName
    QString address;      // IP
    QString port;
    QString model;       // xh2
    QString machine;     // JH
    QString inLine;      // "在线" / "离线"
    QString busy;        // "设备忙" / "空闲" / "未知"
    bool paused = false; // PauseUse not 0

    // "[" + DeviceNO + "]" + DevType + "{" + QYName + "}"
    QString nodeText() const;
    // The eight lines under the node, in order.
    QStringList lines() const;
};

// Runs the list query.
QVector<TerminalListRow> ReadTerminalList(Connection& con);

// Prefixes of the two lines the timer refreshes.
inline const QString kInLinePrefix = QStringLiteral("在线情况:");
inline const QString kBusyPrefix = QStringLiteral("工作状态:");

// The window's schema upgrade: cyDevice.xh2, the series-2 models of
// cydevxh, cyDevice.sbyt and the table cySbyt, each only when missing.
void UpgradeTerminalSchema(Connection& con);

} // namespace canteen::domain
