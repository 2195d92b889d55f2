-- Statements of the income/expense detail window.

-- opening: keep the summary tables in shape
alter table cyrephz alter column yxje numeric(18,2)
GO
-- opening: keep the summary tables in shape
alter table cyrephz3 alter column yxje numeric(18,2)
GO
-- opening: the operator lookup list
select name, a.kh from cycard A Left Join EmpInfo B on a.Empid = b.Empid where CardLevel = 9
GO
-- setup: (composed) the operator's layout table of the detail grid
CREATE TABLE [cyRepSZ_admin] ([xh] [int] NOT NULL PRIMARY KEY, [zd] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [cap] [varchar] (10) COLLATE Chinese_PRC_CI_AS NOT NULL, [width] [int] NOT NULL, [sorh] [bit] NOT NULL)
GO
-- layout and column chooser: the operator's layout rows
select * from cyRepSZ_admin
GO
-- operator tree
Select KH, Name From Empinfo A Join cyCard B On A.Empid = B.Empid where B.CardLevel = 9 and B.State In(0, 1) Order By KH
GO
-- meal period tree
select * From cyCanCi Order By xh
GO
-- organisation tree: organisations
Select jgbh, jgname From cyJG order by Jgbh
GO
-- organisation tree: organisations, locations and terminals
Select * From cyJG A Inner Join cyQiYu B On A.Jgbh = B.jgNO Inner Join cyDevice C On B.QYNO = C.PZNO Order By A.Jgbh, B.Qyno 
GO
-- organisation tree: locations of organisation G001
Select QYNO, QYName From cyQiYu Where JGNO = 'G001' order by Qyno
GO
-- organisation tree: terminals of location P001
Select jh, DeviceNO, DevType From cyDevice Where PZNO = 'P001' order by DeviceNO
GO
-- query: category 全部明细, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') 
order by b.jg, b.JH, b.rq
GO
-- query: category 开户明细, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 1 
order by b.jg, b.JH, b.rq
GO
-- query: category 充值明细, selection czy in ('1','2')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And czy in ('1','2') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (2,8) 
order by b.jg, b.JH, b.rq
GO
-- query: category 退款明细, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type In (3,9) 
order by b.jg, b.JH, b.rq
GO
-- query: category 正常销户, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 4 and (b.lsh<>99999) 
order by b.jg, b.JH, b.rq
GO
-- query: category 补助明细, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type = 5 
order by b.jg, b.JH, b.rq
GO
-- query: category 报餐明细, selection ((bc-1) % 4 + 1) in ('1','3')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And ((bc-1) % 4 + 1) in ('1','3') And  ((rq + (bc - 1) / 4) Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (11,12) 
order by b.jg, b.JH, b.rq
GO
-- query: category 报餐明细, selection czy in ('1','2') and ((bc-1) % 4 + 1) in ('2')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And czy in ('1','2') and ((bc-1) % 4 + 1) in ('2') And  ((rq + (bc - 1) / 4) Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (11,12) 
order by b.jg, b.JH, b.rq
GO
-- query: category 消费明细, selection czy in ('1','2') and cc in ('C001','C003') and jh in ('10002','0')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And czy in ('1','2') and cc in ('C001','C003') and jh in ('10002','0') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
order by b.jg, b.JH, b.rq
GO
-- query: category 消费明细, selection cc in ('C002')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And cc in ('C002') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type in (6,7) 
order by b.jg, b.JH, b.rq
GO
-- query: category 换卡销户, no selection
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')  And  B.Type=4 and b.lsh=99999 
order by b.jg, b.JH, b.rq
GO
-- query: category 无分类, selection jh in ('10002','10003','0')
 Select A.gonghao as gh, Name, deptname as bm_name,  (case when d.xh=8 and b.jh<5000 then '自助充值' else d.type end) as jylx, CCName, QYName, JGName, B.* From EmpinfoAll A Right Join cyBill B On A.Empid = B.Empid  Join cyType D on D.xh = B.type Left Join cyCanCi E on B.cc = E.xh  Left Join cyQiYU F On B.wz = F.QYNO Left Join cyJG G On B.jg = G.jgbh Where b.KH > 10000 And jh in ('10002','10003','0') And  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') 
order by b.jg, b.JH, b.rq
GO
