-- Statements of the transaction detail window.

-- opening: is a meal-order terminal registered?
select jh from cydevice where devtype='报餐机'
GO
-- opening: keep the summary tables in shape
alter table cyrephz alter column yxje numeric(18,2)
GO
-- opening: keep the summary tables in shape
alter table cyrephz3 alter column yxje numeric(18,2)
GO
-- opening: has cyBill the set-meal column tc?
select id from syscolumns where  id=(select id from sysobjects where name='cyBill') and name='tc'
GO
-- opening: column widenings whose failure is ignored
alter table cyrephz3 alter column jg_bm varchar(50)
GO
-- opening: column widenings whose failure is ignored
alter table cyRSHZ alter column bm varchar(50)
GO
-- opening: column widenings whose failure is ignored
alter table cyrephz alter column jg_bm varchar(50)
GO
-- opening: the operator list Glk
select name, a.kh from cycard A Left Join EmpInfo B on a.Empid = b.Empid where CardLevel = 9
GO
-- setup: (composed) the operator's layout table of the detail grid
CREATE TABLE [cyRepMX_admin] ([xh] [int] NOT NULL PRIMARY KEY, [zd] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [cap] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [width] [int] NOT NULL, [sorh] [bit] NOT NULL)
GO
-- setup: (composed) a layout row
insert into cyRepMX_admin (xh, zd, cap, width, sorh) values (0, 'bm_name', '部门', 80, 1)
GO
-- layout and column chooser: the operator's layout rows
select * from cyRepMX_admin
GO
-- query: category 全部明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') 
order by gh, b.kh, b.lsh
GO
-- query: category 全部明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') 
order by gh, b.kh, b.lsh
GO
-- query: category 开户明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 1 
order by gh, b.kh, b.lsh
GO
-- query: category 开户明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 1 
order by gh, b.kh, b.lsh
GO
-- query: category 充值明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (2,8) 
order by gh, b.kh, b.lsh
GO
-- query: category 充值明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (2,8) 
order by gh, b.kh, b.lsh
GO
-- query: category 退款明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (3) 
order by gh, b.kh, b.lsh
GO
-- query: category 退款明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (3) 
order by gh, b.kh, b.lsh
GO
-- query: category 换卡销户, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and a.status=1 
order by gh, b.kh, b.lsh
GO
-- query: category 换卡销户, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and a.status=1 
order by gh, b.kh, b.lsh
GO
-- query: category 补助明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 5 
order by gh, b.kh, b.lsh
GO
-- query: category 补助明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 5 
order by gh, b.kh, b.lsh
GO
-- query: category 报餐明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  ((rq + (bc - 1) / 4) Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (11,12) 
order by gh, b.kh, b.lsh
GO
-- query: category 报餐明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  ((rq + (bc - 1) / 4) Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (11,12) 
order by gh, b.kh, b.lsh
GO
-- query: category 消费明细, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
order by gh, b.kh, b.lsh
GO
-- query: category 消费明细, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
order by gh, b.kh, b.lsh
GO
-- query: category 离职销户, no person checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and  a.status<>1 
order by gh, b.kh, b.lsh
GO
-- query: category 离职销户, three persons checked
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Right Join cyBill B On A.empid = B.empid  Join cyType D on D.xh = B.type  Where b.KH > 10000 And A.Empid In('12','15','23') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and  a.status<>1 
order by gh, b.kh, b.lsh
GO
-- closing: drop the anomaly work table
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cybc')) drop table [dbo].[#cybc]
GO
-- setup: an old transaction table without tc
drop table cyBill
GO
CREATE TABLE cyBill (id int IDENTITY(1,1) NOT NULL PRIMARY KEY, empid int NOT NULL DEFAULT 0, kh int NOT NULL DEFAULT 0, type int NOT NULL DEFAULT 0, rq datetime NOT NULL DEFAULT (getdate()), je decimal(10,2) NOT NULL DEFAULT 0, ye decimal(10,2) NOT NULL DEFAULT 0, ssje decimal(10,2) NOT NULL DEFAULT 0, zsje decimal(10,2) NOT NULL DEFAULT 0, stje decimal(10,2) NOT NULL DEFAULT 0, zjje decimal(10,2) NOT NULL DEFAULT 0, yj decimal(10,2) NOT NULL DEFAULT 0, sxf decimal(10,2) NOT NULL DEFAULT 0, czy varchar(10) NOT NULL DEFAULT '0', jh int NOT NULL DEFAULT 0, lsh int NOT NULL DEFAULT 0, bc int NOT NULL DEFAULT 0, cc varchar(4) NOT NULL DEFAULT '', wz varchar(10) NOT NULL DEFAULT '', jg varchar(10) NOT NULL DEFAULT '', bak varchar(50) NOT NULL DEFAULT '')
GO
-- opening: has cyBill the set-meal column tc? (not any more)
select id from syscolumns where  id=(select id from sysobjects where name='cyBill') and name='tc'
GO
-- opening: add the set-meal column
Alter table cybill add tc int NOT NULL DEFAULT 0
GO
-- embedded database: the detail in its order, persons by work number and the rows of no person merged
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Cross Join cyBill B  Join cyType D on D.xh = B.type  Where A.empid = B.empid And b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
 union all Select null, null, null, null, null, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end), (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)),  B.* From cyBill B  Join cyType D on D.xh = B.type Where not exists (select 1 from Empinfoall A where A.empid = B.empid) And b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
order by gh, kh, lsh
GO
-- embedded database: the detail in its order for checked persons (no rows of no person)
 Select a.fkyh,a.yhzh , A.gonghao as gh, Name, deptname as bm_name, (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end)  as jylx, (select classname from cycardclass where classno=(select cardlevel from cycard where kh=b.kh)) as klb,  B.* From Empinfoall A Cross Join cyBill B  Join cyType D on D.xh = B.type  Where A.empid = B.empid And b.KH > 10000 And A.Empid In('2','3') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and a.status=1 
order by gh, kh, lsh
GO
