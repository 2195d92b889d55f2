-- Statements of the terminal administration window: the terminal list, the
-- schema upgrade when the window is shown, and its dispatch.

-- terminal list query (list build and timer)
Select *, (case DevState when 1 then '在线' when 2 then '在线' when 3 then '在线' else '离线' End) as InLine,
(case IsBusy when 2 then '设备忙' when 1 then '空闲' else '未知' End) as Busy
From cyDevice A Inner Join cyQiYu B on A.PZNO = B.QYNO Inner Join cyJG C on B.JGNO = C.JGBH
GO
-- single-terminal action: the selected terminal
Select IP, Port, JH  From cyDevice Where DeviceNO = 'D001'
GO
-- "初始化设备": the machine number of the terminal selected in the list
Select JH From cyDevice Where DeviceNO = 'D001'
GO
-- after the registry dialog: the series-1 name of the shared driver
update cydevice set xh='WK840' where xh='DN840'
GO
-- setup: an old terminal registry without the columns xh2 and sbyt
drop table cyDevice
GO
-- setup: the old layout
CREATE TABLE cyDevice (DeviceNO varchar(5) NOT NULL PRIMARY KEY, JH int NOT NULL DEFAULT 0, PZNO varchar(10) NOT NULL DEFAULT '', DevType varchar(10) NOT NULL DEFAULT '', IP varchar(15) NOT NULL DEFAULT '', Port int NOT NULL DEFAULT 0, DNS varchar(20) NOT NULL DEFAULT '', bak char(10) NOT NULL DEFAULT '', CardClass int NOT NULL DEFAULT 255, PauseUse bit NOT NULL DEFAULT 0, AutoDE bit NOT NULL DEFAULT 0, XiaoCan bit NOT NULL DEFAULT 0, xh char(20) NOT NULL DEFAULT '', DevState int NOT NULL DEFAULT 0, IsBusy int NOT NULL DEFAULT 0)
GO
-- setup: one terminal of the old registry
insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh) values('D001', 10002, 'P001', '餐饮机', '127.0.0.11', 8090, 'RK730')
GO
-- schema upgrade: has cyDevice the column xh2? (column probe, DbKind 1)
select * from cyDevice where 1 = 0
GO
-- schema upgrade: add xh2
alter table cydevice add xh2 varchar(20)
GO
-- setup: an old model list without nFlag and without the series-2 models
drop table cyDevXH
GO
CREATE TABLE cyDevXH (xhid int NOT NULL PRIMARY KEY, xhname varchar(20) NOT NULL DEFAULT '')
GO
insert into cyDevXH(xhid, xhname) values(1, 'RK730')
GO
insert into cyDevXH(xhid, xhname) values(2, 'WK730')
GO
insert into cyDevXH(xhid, xhname) values(3, 'WK840')
GO
insert into cyDevXH(xhid, xhname) values(4, 'RK840')
GO
-- schema upgrade: are the series-2 models there?
select * from cydevxh where xhid>20
GO
-- schema upgrade: the series flag, and models 2 and 3 move to series 2
alter table cydevxh add  nFlag int not null default 0
GO
update cydevxh set nflag=1, xhid=xhid+40 where xhid in(2,3)
GO
insert into cydevxh(xhid, xhname, nFlag) values(20, 'W715', 1)
GO
insert into cydevxh(xhid, xhname, nFlag) values(21, 'K731', 1)
GO
insert into cydevxh(xhid, xhname, nFlag) values(30, 'W725', 1)
GO
insert into cydevxh(xhid, xhname, nFlag) values(31, 'K741', 1)
GO
insert into cydevxh(xhid, xhname, nFlag) values(32, 'K743', 1)
GO
insert into cydevxh(xhid, xhname, nFlag) values(33, 'K745', 1)
GO
-- schema upgrade: the device use column
alter table cydevice add sbyt int not null default 0
GO
-- setup: no device-use table yet
drop table cySbyt
GO
-- schema upgrade: the device-use table and its four rows
CREATE TABLE [cySbyt] ([xh] [int] NOT NULL PRIMARY KEY,[yt] [varchar] (20) NOT NULL DEFAULT (''),[mc] [varchar] (20) NOT NULL DEFAULT ('*'),[cjsd] [varchar] (60)  NOT NULL DEFAULT ('00:00-23:59'),[tjlx] [int] NOT NULL DEFAULT (0))
GO
-- (composed) the four device uses
insert into cySbyt(xh, yt, mc, cjsd, tjlx) values(0, '普通设备', '食堂消费(小计)', '08:00-11:00;13:00-16:00', 0)
GO
insert into cySbyt(xh, yt, mc, cjsd, tjlx) values(1, '食堂送餐车', '餐车消费(小计)', '00:00-23:59', 0)
GO
insert into cySbyt(xh, yt, mc, cjsd, tjlx) values(2, '公司班车', '乘车消费(小计)', '00:00-23:59', 1)
GO
insert into cySbyt(xh, yt, mc, cjsd, tjlx) values(3, '车间消费机', '车间消费(小计)', '08:00-11:00;13:00-16:00', 0)
GO
-- the upgraded list still reads
Select *, (case DevState when 1 then '在线' when 2 then '在线' when 3 then '在线' else '离线' End) as InLine,
(case IsBusy when 2 then '设备忙' when 1 then '空闲' else '未知' End) as Busy
From cyDevice A Inner Join cyQiYu B on A.PZNO = B.QYNO Inner Join cyJG C on B.JGNO = C.JGBH
GO
