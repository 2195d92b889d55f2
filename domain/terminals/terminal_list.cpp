/*
 * Reads the terminals for display and brings an older database up to the columns and tables it
 * lacks. ReadTerminalList runs TerminalListQuery and copies the result into TerminalListRow
 * values, which then build their node text and lines without the database. The list requires the
 * column xh2, so on a database without it UpgradeTerminalSchema has to run first. The upgrade
 * tests what is there before it changes anything, so it can be run again.
 */
#include "domain/terminals/terminal_list.h"

#include "domain/common/dbhelpers.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

QString TerminalListQuery()
{
    // The states become texts in SQL: DevState 1, 2 and 3 count as online and anything else, null
    // included, as offline; IsBusy 2 is busy, 1 idle, the rest unknown. The inner joins drop a
    // terminal whose PZNO has no cyQiYu row or whose JGNO has no cyJG row.
    return QStringLiteral(
        "Select *, (case DevState when 1 then '在线' when 2 then '在线' when 3 then '在线' else '离线' End) as InLine,\n"
        "(case IsBusy when 2 then '设备忙' when 1 then '空闲' else '未知' End) as Busy\n"
        "From cyDevice A Inner Join cyQiYu B on A.PZNO = B.QYNO Inner Join cyJG C on B.JGNO = C.JGBH");
}

QString TerminalListRow::nodeText() const
{
    return QLatin1Char('[') + deviceNo + QLatin1Char(']') + devType + QLatin1Char('{') + location + QLatin1Char('}');
}

QStringList TerminalListRow::lines() const
{
    return {QStringLiteral("IP/串口:") + address,
            QStringLiteral("端口/波特率:") + port,
            QStringLiteral("型号:") + model,
            QStringLiteral("机号:") + machine,
            QStringLiteral("位置:") + location,
            QStringLiteral("所属:") + organisation,
            kInLinePrefix + inLine,
            kBusyPrefix + busy};
}

QVector<TerminalListRow> ReadTerminalList(Connection& con)
{
    auto ds = con.query(TerminalListQuery());
    // Positions are looked up once, before the loop. InLine and Busy are aliases from the query,
    // so a rename there has to be repeated here.
    const int fDevice = ds->requireField(QStringLiteral("DeviceNO"));
    const int fType = ds->requireField(QStringLiteral("DevType"));
    const int fQy = ds->requireField(QStringLiteral("QYName"));
    const int fJg = ds->requireField(QStringLiteral("JGName"));
    const int fIp = ds->requireField(QStringLiteral("IP"));
    const int fPort = ds->requireField(QStringLiteral("Port"));
    const int fXh2 = ds->requireField(QStringLiteral("xh2"));
    const int fJh = ds->requireField(QStringLiteral("JH"));
    const int fInLine = ds->requireField(QStringLiteral("InLine"));
    const int fBusy = ds->requireField(QStringLiteral("Busy"));
    const int fPause = ds->requireField(QStringLiteral("PauseUse"));
    QVector<TerminalListRow> rows;
    rows.reserve(ds->recordCount());
    for (int r = 0; r < ds->recordCount(); ++r) {
        TerminalListRow row;
        row.deviceNo = ds->valueAt(r, fDevice).toString().trimmed();
        row.devType = ds->valueAt(r, fType).toString().trimmed();
        row.location = ds->valueAt(r, fQy).toString().trimmed();
        row.organisation = ds->valueAt(r, fJg).toString().trimmed();
        row.address = ds->valueAt(r, fIp).toString().trimmed();
        row.port = ds->valueAt(r, fPort).toString().trimmed();
        row.model = ds->valueAt(r, fXh2).toString().trimmed();
        row.machine = ds->valueAt(r, fJh).toString().trimmed();
        // These two are literals from the query, so they need no trimming.
        row.inLine = ds->valueAt(r, fInLine).toString();
        row.busy = ds->valueAt(r, fBusy).toString();
        row.paused = ds->valueAt(r, fPause).toInt() != 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

void UpgradeTerminalSchema(Connection& con)
{
    if (!ColumnExists(con, QStringLiteral("cyDevice"), QStringLiteral("xh2")))
        con.execute(QStringLiteral("alter table cydevice add xh2 varchar(20)"));
    // Ids above 20 mark the series-2 models as present: a finished block leaves 21 and 30 to 33
    // behind, so it does not run twice.
    if (con.query(QStringLiteral("select * from cydevxh where xhid>20"))->isEmpty()) {
        // The column has to come first, since the later statements name nFlag. Existing models get
        // 0 by its default, then ids 2 and 3 become 42 and 43 with flag 1.
        for (const char* sql : {"alter table cydevxh add  nFlag int not null default 0",
                                "update cydevxh set nflag=1, xhid=xhid+40 where xhid in(2,3)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(20, 'W715', 1)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(21, 'K731', 1)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(30, 'W725', 1)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(31, 'K741', 1)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(32, 'K743', 1)",
                                "insert into cydevxh(xhid, xhname, nFlag) values(33, 'K745', 1)"})
            con.execute(QString::fromUtf8(sql));
    }
    // The missing sbyt column stands for a missing cySbyt as well: the table and its rows are made
    // together with the column.
    if (!ColumnExists(con, QStringLiteral("cyDevice"), QStringLiteral("sbyt"))) {
        // Existing terminals get 0, which is also the xh of the first row inserted below.
        con.execute(QStringLiteral("alter table cydevice add sbyt int not null default 0"));
        con.execute(
            QStringLiteral("CREATE TABLE [cySbyt] ([xh] [int] NOT NULL PRIMARY KEY,[yt] [varchar] (20) NOT NULL DEFAULT (''),"
                           "[mc] [varchar] (20) NOT NULL DEFAULT ('*'),[cjsd] [varchar] (60)  NOT NULL DEFAULT ('00:00-23:59'),"
                           "[tjlx] [int] NOT NULL DEFAULT (0))"));
        struct Use {
            int xh;
            const char* yt;
            const char* mc;
            const char* cjsd;
            int tjlx;
        };
        // cjsd holds one or more HH:mm-HH:mm windows, separated by semicolons.
        const Use uses[] = {{0, "普通设备", "食堂消费(小计)", "08:00-11:00;13:00-16:00", 0},
                            {1, "食堂送餐车", "餐车消费(小计)", "00:00-23:59", 0},
                            {2, "公司班车", "乘车消费(小计)", "00:00-23:59", 1},
                            {3, "车间消费机", "车间消费(小计)", "08:00-11:00;13:00-16:00", 0}};
        for (const Use& u : uses)
            con.execute(QStringLiteral("insert into cySbyt(xh, yt, mc, cjsd, tjlx) values(?, ?, ?, ?, ?)"),
                        {u.xh, QString::fromUtf8(u.yt), QString::fromUtf8(u.mc), QString::fromUtf8(u.cjsd), u.tjlx});
    }
}

} // namespace canteen::domain
