-- Statements of the canteen settings window.

-- schema upkeep: has cyBill the set-meal column tc?
select id from syscolumns where  id=(select id from sysobjects where name='cyBill') and name='tc'
GO
-- schema upkeep: has cyLog its identity column?
select id from syscolumns where  id=(select id from sysobjects where name='cylog') and name='id'
GO
-- schema upkeep: is there a set-meal table?
select id from sysobjects where name='cytcsz'
GO
-- the organisation list
Select JGBH, JGName From cyJG order by jgbh
GO
-- the location list (three lines)
Select QYNO, QyName, 
(select JGName from cyJG where jgno = jgbh) As JGName, 
JGNO, BAK From cyQiYu order by QYNO
GO
-- the card classes
select * from cycardclass order by classno
GO
-- the set meals
select * from cytcsz order by id
GO
-- the meal periods (meal-period and meal-order pages)
select * from cycanci order by XH
GO
-- how many meal periods there are (before a new one is refused)
select XH from cycanci
GO
-- the card issuers to choose from
Select IP, JH From cyDevice Where left(xh,1) = 'W' or left(xh,1) = 'K' Order By DeviceNO
GO
-- the default card validity date, the security password, the keys
Select ParaValue From cyParam Where ParaName = 'CardYXRQ'
GO
Select ParaValue From cyParam Where ParaName = 'SYSMM'
GO
Select ParaValue From cyParam Where ParaName = 'bKeyValue'
GO
-- "保存安全密码": the password, Base64 of its six characters
Update cyParam set ParaValue = 'MzgyOTE3' Where ParaName = 'SYSMM'
GO
-- the default card validity date chosen
Update cyParam set ParaValue = '2030-12-31' Where ParaName = 'CardYXRQ'
GO
-- "禁用现场充值": every management card blocked
Update cyCard set State = 1 Where CardLevel = 9
GO
-- card test: the card issuer's driver
select xh from cydevice where jh=65021
GO
-- locations: the next free code, and is a location still named by a terminal?
Select QyNO From cyQiYu Order By QyNO
GO
Select PZNO From cyDevice Where PZNO = 'P002'
GO
-- meal periods after posting
update cycanci set bcyxkc = 0
GO
update cycanci set bcyxkc = 1
GO
update cycanci set wbdkje=0.01 where wbyxjc=0
GO
update cycanci set bcbegintime='00:00', bcendtime= CONVERT(char(5),CONVERT(datetime, begintime) - bctqfz/60.0/24,108) where bcyxkc=1
GO
update cycanci set bcbegintime='00:01' where bcbegintime='00:00' and bcyxkc=0
GO
update cycanci set begintime='00:01' where begintime='00:00'
GO
-- saving the keys: the row exists
update cyparam set paravalue='1111111111110111' where paraname='bKeyValue'
GO
-- setup: no key row
delete from cyparam where paraname='bKeyValue'
GO
-- saving the keys: the row is missing
insert into cyparam(paraname, paravalue) values ('bKeyValue', '1111111111111111')
GO
-- setup: an old transaction table without tc
drop table cyBill
GO
CREATE TABLE cyBill (id int IDENTITY(1,1) NOT NULL PRIMARY KEY, empid int NOT NULL DEFAULT 0, kh int NOT NULL DEFAULT 0, type int NOT NULL DEFAULT 0, rq datetime NOT NULL DEFAULT (getdate()), je decimal(10,2) NOT NULL DEFAULT 0, ye decimal(10,2) NOT NULL DEFAULT 0, ssje decimal(10,2) NOT NULL DEFAULT 0, zsje decimal(10,2) NOT NULL DEFAULT 0, stje decimal(10,2) NOT NULL DEFAULT 0, zjje decimal(10,2) NOT NULL DEFAULT 0, yj decimal(10,2) NOT NULL DEFAULT 0, sxf decimal(10,2) NOT NULL DEFAULT 0, czy varchar(10) NOT NULL DEFAULT '0', jh int NOT NULL DEFAULT 0, lsh int NOT NULL DEFAULT 0, bc int NOT NULL DEFAULT 0, cc varchar(4) NOT NULL DEFAULT '', wz varchar(10) NOT NULL DEFAULT '', jg varchar(10) NOT NULL DEFAULT '', bak varchar(50) NOT NULL DEFAULT '')
GO
insert into cyBill(empid, kh, type, rq, je, ye, lsh) values(12, 10011, 6, '2026-12-28 12:05', -12.5, 36.2, 131)
GO
-- schema upkeep: add tc (existing rows get 0)
alter table cybill add tc int NOT NULL DEFAULT 0
GO
-- setup: an old log table without its identity column
drop table cyLog
GO
CREATE TABLE cyLog (rq datetime NOT NULL DEFAULT (getdate()), Even varchar(255) NOT NULL DEFAULT '', Operator varchar(50) NOT NULL DEFAULT '', Type varchar(10) NOT NULL DEFAULT '')
GO
Insert Into cyLog(Even, Operator, Type) Values('初始化操作完成！', '系统管理员', '0')
GO
-- schema upkeep: add the identity column (existing rows are numbered)
ALTER TABLE dbo.cyLog ADD id int NOT NULL IDENTITY (1, 1)
GO
-- setup: no set-meal table yet
drop table cytcsz
GO
-- schema upkeep: the set-meal table
 CREATE TABLE [cytcsz] (    [id] [int] IDENTITY (1, 1) NOT NULL PRIMARY KEY,  	[tcbh] [varchar] (1) NOT NULL,  	[tcmc] [varchar] (50)  NOT NULL,    [tcje] [numeric](18, 2) NOT NULL default 0.00,  	[bDate] [datetime] NOT NULL DEFAULT (getdate()),    [eDate] [datetime] NOT NULL DEFAULT ('2050-01-01'),  	[zuao_flag] [bit] DEFAULT 0,  	[zhong_flag] [bit] DEFAULT 1,  	[wang_flag] [bit] DEFAULT 0,  	[yie_flag] [bit] DEFAULT 0,    [flag] [bit] DEFAULT 0,  	[bak] [varchar] (50)  ) 
GO
-- schema upkeep: the 26 set meals
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('A', '套餐A', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('B', '套餐B', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('C', '套餐C', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('D', '套餐D', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('E', '套餐E', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('F', '套餐F', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('G', '套餐G', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('H', '套餐H', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('I', '套餐I', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('J', '套餐J', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('K', '套餐K', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('L', '套餐L', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('M', '套餐M', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('N', '套餐N', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('O', '套餐O', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('P', '套餐P', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Q', '套餐Q', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('R', '套餐R', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('S', '套餐S', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('T', '套餐T', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('U', '套餐U', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('V', '套餐V', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('W', '套餐W', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('X', '套餐X', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Y', '套餐Y', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Z', '套餐Z', '0.00', '2011-01-01', '2030-01-01')
GO
