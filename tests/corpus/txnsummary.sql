-- Statements of the transaction summaries, in the order each summary
-- sends them.

-- person meal summary: persons of the range missing from empinfo
select empid from (select empid from cybill where  rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59' group by empid) a where empid not in (select empid from empinfo)
GO
-- person meal summary: three persons checked
select * from( select (select deptname from empinfoall A where A.empid = c.empid) as jg_bm,  (select A.name from empinfo A where A.empid = c.empid) as wz_gh,  (select A.gonghao from empinfo A where A.empid = c.empid) as gh, cc, -sum(je) as je,  sum(case when type=6 and jh<60000 then 1 else 0 end) as cs from cyBill c where type in(6,7) and (Empid In('12','15','23') and  rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') group by empid, cc with rollup ) a  order by gh desc, cc desc
GO
-- person meal summary: no person checked
select * from( select (select deptname from empinfoall A where A.empid = c.empid) as jg_bm,  (select A.name from empinfo A where A.empid = c.empid) as wz_gh,  (select A.gonghao from empinfo A where A.empid = c.empid) as gh, cc, -sum(je) as je,  sum(case when type=6 and jh<60000 then 1 else 0 end) as cs from cyBill c where type in(6,7) and ( rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') group by empid, cc with rollup ) a  order by gh desc, cc desc
GO
-- person meal summary: the shape of the result
select * from cyRepHZ3
GO
-- department summary: category 全部明细
 Select deptnum as bm_bh, deptname as bm_Name, '全部明细' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where ( (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')) Group by deptnum, deptname Order by bm_bh
GO
-- department summary: category 充值明细
 Select deptnum as bm_bh, deptname as bm_Name, '充值明细' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where (A.Empid In('12','15','23') and  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') and  B.Type In (2,8) ) Group by deptnum, deptname Order by bm_bh
GO
-- department summary: category 退款明细
 Select deptnum as bm_bh, deptname as bm_Name, '退款明细' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where ( (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') and  B.Type In (3,12) ) Group by deptnum, deptname Order by bm_bh
GO
-- department summary: category 报餐明细
 Select deptnum as bm_bh, deptname as bm_Name, '报餐明细' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where ( (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') and  B.Type = 6 and B.JH>60000 ) Group by deptnum, deptname Order by bm_bh
GO
-- department summary: category 消费明细
 Select deptnum as bm_bh, deptname as bm_Name, '消费明细' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where (A.Empid In('12','15','23') and  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') and  B.Type in (6,7) ) Group by deptnum, deptname Order by bm_bh
GO
-- department summary: category 离职销户
 Select deptnum as bm_bh, deptname as bm_Name, '离职销户' as jylx, sum(je) as je,  sum(case when b.type=6 and b.jh<60000 then 1 else 0 end) as cs, sum(ssje) as ssje,  sum(stje) as stje, sum(yj) as yj, sum(zsje) as zsje, sum(zjje) as zjje  From Empinfoall A Right Join cyBill B On A.empid = B.empid Join cyType D on D.xh = B.type  Where (A.Empid In('12','15','23') and  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')) Group by deptnum, deptname Order by bm_bh
GO
-- person balance summary: has cycard the deposit-at-issue column?
select id from syscolumns where  id=(select id from sysobjects where name='cycard') and name='yj2'
GO
-- person balance summary: deposits at issue
update cycard set yj2=yj where yj>0 and yj2=0
GO
-- person balance summary: deposits of cancelled cards
update cycard set yj2=b.yj from cycard a inner join cyxh b on a.kh=b.kh where b.yj>0 and a.yj2=0
GO
-- person balance summary: opening balances
 select kh,ye as qcye from cybill a where exists (select * from  (select kh, max(lsh) as lsh from cybill where kh > 10000 and type > 0 and rq < '2026-12-01'  group by kh) b  where a.kh=b.kh and a.lsh=b.lsh ) and a.rq < '2026-12-01' order by empid,kh  --期初余额 
GO
-- person balance summary: closing balances
select kh,ye as qmye from cybill a where exists (select * from  (select kh, max(lsh) as lsh from cybill where kh > 10000 and type > 0 and rq < '2027-01-01'  group by kh) b  where a.kh=b.kh and a.lsh=b.lsh ) and a.rq < '2027-01-01' order by empid,kh  --期未余额
GO
-- person balance summary: money in
select kh, sum(je) as cz from cybill where type in (1,2,3,4,5,8) and rq >= '2026-12-01' and rq < '2027-01-01' group by kh order by kh
GO
-- person balance summary: money out
select kh, sum(je) as xf from cybill where type in (6,7,11,12) and rq >= '2026-12-01' and rq < '2027-01-01' group by kh order by kh
GO
-- person balance summary: the card list, three persons
select d.deptname as bmmc, d.name, d.gonghao as gh, c.kh from (select empid, kh from cycard where kh>10000 and (Empid In('12','15','23'))) c left join Empinfoall d on c.Empid=d.Empid order by deptnum, gonghao
GO
-- person balance summary: the card list, everybody
select d.deptname as bmmc, d.name, d.gonghao as gh, c.kh from (select empid, kh from cycard where kh>10000 and (1=1)) c left join Empinfoall d on c.Empid=d.Empid order by deptnum, gonghao
GO
-- person balance summary: the shape of the result
select * from cyRSHZ
GO
-- deposits before the range
select Isnull(sum(yj2), 0) as sqyjsl from cycard where fkdate < '2026-12-01' and Empid In('12','15','23')
GO
-- deposits returned before the range
select Isnull(sum(yj), 0) * (-1) as sqyjzc from cyxh where xhrq < '2026-12-01' and Empid In('12','15','23')
GO
-- deposits taken in the range
select Isnull(sum(yj2), 0) as yj_in from cycard where fkdate >= '2026-12-01' and fkdate < '2027-01-01' and Empid In('12','15','23')
GO
-- deposits returned in the range
select Isnull(sum(yj), 0) * (-1) as yj_out from cyxh where xhrq >= '2026-12-01' and xhrq < '2027-01-01' and Empid In('12','15','23')
GO
-- deposits at the end
select Isnull(sum(yj2), 0) as yjqmsl from cycard where fkdate < '2027-01-01' and Empid In('12','15','23')
GO
-- deposits returned by the end
select Isnull(sum(yj), 0) * (-1) as yjqmout from cyxh where xhrq < '2027-01-01' and Empid In('12','15','23')
GO
-- fees before the range
select Isnull(sum(sxf), 0) as sqyjsl from cybill where type = 1 and rq < '2026-12-01' and Empid In('12','15','23')
GO
-- fees in the range
select Isnull(sum(sxf), 0) as yj_in from cybill where type = 1 and rq >= '2026-12-01' and rq < '2027-01-01' and Empid In('12','15','23')
GO
-- fees by the end
select Isnull(sum(sxf), 0) as yjqmsl from cybill where type = 1 and rq < '2027-01-01' and Empid In('12','15','23')
GO
-- deposits before the range
select Isnull(sum(yj2), 0) as sqyjsl from cycard where fkdate < '2026-12-01' and 1=1
GO
-- deposits returned before the range
select Isnull(sum(yj), 0) * (-1) as sqyjzc from cyxh where xhrq < '2026-12-01' and 1=1
GO
-- deposits taken in the range
select Isnull(sum(yj2), 0) as yj_in from cycard where fkdate >= '2026-12-01' and fkdate < '2027-01-01' and 1=1
GO
-- deposits returned in the range
select Isnull(sum(yj), 0) * (-1) as yj_out from cyxh where xhrq >= '2026-12-01' and xhrq < '2027-01-01' and 1=1
GO
-- deposits at the end
select Isnull(sum(yj2), 0) as yjqmsl from cycard where fkdate < '2027-01-01' and 1=1
GO
-- deposits returned by the end
select Isnull(sum(yj), 0) * (-1) as yjqmout from cyxh where xhrq < '2027-01-01' and 1=1
GO
-- fees before the range
select Isnull(sum(sxf), 0) as sqyjsl from cybill where type = 1 and rq < '2026-12-01' and 1=1
GO
-- fees in the range
select Isnull(sum(sxf), 0) as yj_in from cybill where type = 1 and rq >= '2026-12-01' and rq < '2027-01-01' and 1=1
GO
-- fees by the end
select Isnull(sum(sxf), 0) as yjqmsl from cybill where type = 1 and rq < '2027-01-01' and 1=1
GO
-- with tk2.frf: terminal usages
select xh, mc from cySbyt order by xh
GO
-- with tk2.frf: consumption per terminal usage
select isnull(sum(je),0) as flxf from cybill where (type in (6,7,11,12)) and (rq >= '2026-12-01' and rq < '2027-01-01')  and (Empid In('12','15','23')) and (jh in (select jh from cydevice where sbyt=0))
GO
-- with tk2.frf: self-service recharges
select isnull(sum(je),0) as flxf from cybill where (type=8) and (rq >= '2026-12-01' and rq < '2027-01-01') and (1=1)
GO
-- daily meal summary: drop the work table (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_rq_canci')) drop table [dbo].[#cy_rq_canci]
GO
-- daily meal summary (composed): the work table
create table #cy_rq_canci([Id] int not null primary key IDENTITY(1,1), [rq] varchar(40), [c1je] float default 0, [c2je] float default 0, [c3je] float default 0, [c4je] float default 0, [c1cs] int default 0, [c2cs] int default 0, [c3cs] int default 0, [c4cs] int default 0, [xjje] float default 0, [xjcs] int default 0, [bzje] float default 0, [bzcs] int default 0, [bak] varchar(50) default '')
GO
-- daily meal summary: the results dataset
select * from #cy_rq_canci
GO
-- daily meal summary: one day
 DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-01'; set @rq2='2026-12-02'; select cc, -sum(je) as je, sum(case when type=6 and jh<60000 then 1 else 0 end) as cs  from cyBill c where type in(6,7) and (rq >= @rq1 and rq < @rq2) group by cc order by cc
GO
-- daily meal summary: the last day
 DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-31'; set @rq2='2027-01-01'; select cc, -sum(je) as je, sum(case when type=6 and jh<60000 then 1 else 0 end) as cs  from cyBill c where type in(6,7) and (rq >= @rq1 and rq < @rq2) group by cc order by cc
GO
-- daily meal summary (composed): a day row as the dataset appends it
insert into #cy_rq_canci(rq, c1je, c1cs, c2je, c2cs, c3je, c3cs, c4je, c4cs) values('2026-12-01', 412.5, 120, 2104, 201, 655, 80, 96, 14)
GO
-- daily meal summary (composed): the total row
insert into #cy_rq_canci(rq, c1je, c1cs, c2je, c2cs, c3je, c3cs, c4je, c4cs) values('合计', 412.5, 120, 2104, 201, 655, 80, 96, 14)
GO
-- daily meal summary: subsidies per day
 update #cy_rq_canci set bzje=b.bzje, bzcs=b.bzcs from #cy_rq_canci a inner join  (select CONVERT(char(10),rq, 120) as rq, sum(je) as bzje, sum(case when je>0 then 1 else 0 end) as bzcs from cybill  where type=5 and (rq >= '2026-12-01' and rq < '2027-01-01') group by CONVERT(char(10),rq, 120)) b on a.rq=b.rq  where isdate(a.rq)=1 
GO
-- daily meal summary: subsidies of the total row
update #cy_rq_canci set bzje=(select isnull(sum(bzje),0) from #cy_rq_canci where isdate(rq)=1),bzcs=(select isnull(sum(bzcs),0) from #cy_rq_canci where isdate(rq)=1) where rq='合计'
GO
-- daily meal summary: day totals
update #cy_rq_canci set xjje=c1je+c2je+c3je+c4je, xjcs=c1cs+c2cs+c3cs+c4cs
GO
-- daily meal summary: the shown result
select rq as 日期,  c1je as 早餐金额, c1cs as 早餐次数, c2je as 午餐金额, c2cs as 午餐次数, c3je as 晚餐金额, c3cs as 晚餐次数, c4je as 夜宵金额, c4cs as 夜宵次数, xjje as 日消费额, xjcs as 消费次数, bzje as 补助金额, bzcs as 补助次数, bak  as 备注 from #cy_rq_canci order by id
GO
-- department meal summary: drop the work table (it exists now)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_rq_canci')) drop table [dbo].[#cy_rq_canci]
GO
-- department meal summary (composed): the work table
create table #cy_rq_canci([Id] int not null primary key IDENTITY(1,1), [rq] varchar(40), [c1je] float default 0, [c2je] float default 0, [c3je] float default 0, [c4je] float default 0, [c1cs] int default 0, [c2cs] int default 0, [c3cs] int default 0, [c4cs] int default 0, [xjje] float default 0, [xjcs] int default 0, [bzje] float default 0, [bzcs] int default 0, [bak] varchar(50) default '')
GO
-- department meal summary: three persons checked
  DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-01'; set @rq2='2027-01-01'; select a.*,b.deptname from ( select substring(b.deptnum,1,4) as deptnum,cc, -sum(je) as je, sum(case when type=6 and jh<60000 then 1 else 0 end) as cs from cyBill a, empinfoall b  where a.empid=b.empid and a.type in(6,7) and (a.rq >= @rq1 and a.rq < @rq2) and b.Empid In('12','15','23') group by substring(b.deptnum,1,4),cc ) a , deptinfo b where a.deptnum=b.deptnum order by a.deptnum,cc
GO
-- department meal summary: no person checked
  DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-01'; set @rq2='2027-01-01'; select a.*,b.deptname from ( select substring(b.deptnum,1,4) as deptnum,cc, -sum(je) as je, sum(case when type=6 and jh<60000 then 1 else 0 end) as cs from cyBill a, empinfoall b  where a.empid=b.empid and a.type in(6,7) and (a.rq >= @rq1 and a.rq < @rq2) and  1=1 group by substring(b.deptnum,1,4),cc ) a , deptinfo b where a.deptnum=b.deptnum order by a.deptnum,cc
GO
-- department meal summary: the shown result
select rq as 部门,  c1je as 早餐金额, c1cs as 早餐次数, c2je as 午餐金额, c2cs as 午餐次数, c3je as 晚餐金额, c3cs as 晚餐次数, c4je as 夜宵金额, c4cs as 夜宵次数, xjje as 日消费额, xjcs as 消费次数, bzje as 补助金额, bzcs as 补助次数, bak  as 备注 from #cy_rq_canci order by id
GO
-- setup: an old card table without the deposit-at-issue column
drop table cyCard
GO
CREATE TABLE cyCard (kh int NOT NULL PRIMARY KEY, empid int NOT NULL DEFAULT 0, CardLevel int NOT NULL DEFAULT 1, State int NOT NULL DEFAULT 0, FKDate datetime NOT NULL DEFAULT (getdate()), yxrq datetime NULL, khje decimal(10,2) NOT NULL DEFAULT 0, ssje decimal(10,2) NOT NULL DEFAULT 0, zsje decimal(10,2) NOT NULL DEFAULT 0, sxf decimal(10,2) NOT NULL DEFAULT 0, yj decimal(10,2) NOT NULL DEFAULT 0, YE decimal(10,2) NOT NULL DEFAULT 0, glkh int NOT NULL DEFAULT 0, lsh int NOT NULL DEFAULT 1, bak varchar(50) NOT NULL DEFAULT '')
GO
insert into cyCard(kh, empid, CardLevel, FKDate, yj) values(10011, 12, 1, '2026-11-02 09:30', 20)
GO
-- person balance summary: has cycard the deposit-at-issue column? (not any more)
select id from syscolumns where  id=(select id from sysobjects where name='cycard') and name='yj2'
GO
-- person balance summary: add the deposit-at-issue column
ALTER TABLE dbo.cycard ADD yj2 numeric(18, 2) NOT NULL default 0
GO
-- person balance summary: deposits at issue
update cycard set yj2=yj where yj>0 and yj2=0
GO
