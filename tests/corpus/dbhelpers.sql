-- Statements of the database helpers: parameters, pause request, existence
-- probes, codes and numbers, log, security password, grid layouts and the
-- emptying of the canteen tables.

-- ReadParam: the pause request of the gathering service
Select ParaValue From cyParam Where ParaName = 'PauseSvr'
GO
-- PauseGathering: raise the pause request
Update cyParam set ParaValue = '300' Where ParaName = 'PauseSvr'
GO
-- ReleaseGathering: lower the pause request by one
Update cyParam set ParaValue = '299' Where ParaName = 'PauseSvr'
GO
-- WriteParam on a name without a row: changes nothing
Update cyParam set ParaValue = '1' Where ParaName = 'NoSuchParam'
GO
-- TableExists (DbKind 2): is there a table cyZzcz?
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyZzcz'
GO
-- TableExists (DbKind 2): is there a table cyparam?
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyparam'
GO
-- ColumnExists (DbKind 1): the field names of cyDevice
select * from cyDevice where 1 = 0
GO
-- ColumnExists (DbKind 2): has cyDevice the column xh2?
select b.* from sysobjects a,syscolumns b where a.id=b.id and upper(a.name)= 'cyDevice' and upper(b.name)= 'xh2'
GO
-- ColumnExists (DbKind 2): has cyZzcz the column stName?
select b.* from sysobjects a,syscolumns b where a.id=b.id and upper(a.name)= 'cyZzcz' and upper(b.name)= 'stName'
GO
-- ValueExists: is organisation G001 still named by a location?
Select JGNO From cyQiYu Where JGNO = 'G001'
GO
-- RowExists: is machine number 10005 already used?
Select JH From cyDevice Where JH = '10005'
GO
-- IsLinkedTerminal: terminal 10002
select 1 from cydevice where (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10)) and jh=10002
GO
-- IsLinkedTerminal: the card issuer
select 1 from cydevice where (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10)) and jh=65021
GO
-- NextCode: device numbers
Select DeviceNO From cyDevice Order By DeviceNO
GO
-- NextCode: location codes
Select QyNO From cyQiYu Order By QyNO
GO
-- NextCode: organisation codes
Select JGBh From cyJG Order By JGBh
GO
-- NextCardNumber: management cards
Select Max(kh) as KH From cyCard Where CardLevel = 9
GO
-- NextCardNumber: other cards
Select Max(kh) as KH From cyCard Where CardLevel < 9
GO
-- CardClassName: class 3
Select ClassName From cyCardClass Where ClassNo = 3
GO
-- WriteLog: a successful terminal operation
Insert Into cyLog(Even, Operator, Type) Values('D001,10002号机采集成功，记录:12', '系统管理员', '1')
GO
-- WriteLog: a text with a quote inside, doubled
Insert Into cyLog(Even, Operator, Type) Values('修改机号(换机): 旧机号[10003]变更为新机号[10009] ''test''', '系统管理员', '1')
GO
-- SecurityPasswordSet / TerminalPasswordBytes: the stored security password
Select ParaValue From cyParam Where ParaName = 'SYSMM'
GO
-- setup: (composed) SaveGridLayout creates a missing layout table with the layout columns
CREATE TABLE [cyRepSZ_admin] ([xh] [int] NOT NULL PRIMARY KEY, [zd] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [cap] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [width] [int] NOT NULL, [sorh] [bit] NOT NULL)
GO
-- setup: (composed) one layout row as the dataset appends it
insert into cyRepSZ_admin (xh, zd, cap, width, sorh) values (0, 'JGName', '所属机构', 80, 1)
GO
-- SaveGridLayout: empty an existing layout table
Delete From cyRepSZ_admin
GO
-- ClearCanteenData: empty the canteen tables, the registry and the cards
Truncate Table cylog
GO
Truncate Table cyBlackCard
GO
Truncate Table cyGSjG
GO
Truncate Table cyBillRecord
GO
Truncate Table cyBill
GO
Truncate Table cyQuestion
GO
Truncate Table cyBZ
GO
Truncate Table cyHK
GO
Truncate Table cyCZ
GO
Truncate Table cyXH
GO
Truncate Table cyCard
GO
Truncate Table cyDevice
GO
Truncate Table cyYYJS
GO
-- ClearCanteenData: the security password is no longer set
UPdate cyParam set ParaValue='' Where ParaName ='SYSMM'
GO
-- ClearCanteenData: the log row
Insert Into cyLog(Even, Operator, Type) Values('初始化操作完成！', '系统管理员', '0')
GO
