-- Statements of the income/expense summaries, in the order each summary
-- sends them.

-- common start: is there a table cyparam?
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyparam'
GO
-- common start: fixed meal prices requested?
Select paraname From cyparam Where paraname = 'CanCiJE'
GO
-- common start: free meals get their fixed price
update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C001'
GO
-- common start: free meals get their fixed price
update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C002'
GO
-- common start: free meals get their fixed price
update cybill set je = -10.0 where type = 6 and je = 0 and cc = 'C003'
GO
-- common start: free meals get their fixed price
update cybill set je = -5.0 where type = 6 and je = 0 and cc = 'C004'
GO
-- transfer records: is there a table cyZzcz?
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyZzcz'
GO
-- transfer records: refresh the stored staff numbers
update cyzzcz set gh=b.gonghao from cyzzcz a inner join empinfo b on a.empid=b.empid where a.gh<>b.gonghao
GO
-- by terminal: terminal numbers of cyBill that the registry does not know
select distinct jh from cybill where (jh>0 and jh<65000) and jh not in(select jh from cydevice where ((jh>0 and jh<>65021 and port>=10) or (Left(xh, 1) = 'K')))
GO
-- by terminal: no selection
 select (select jgName from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jg_bm,  (select b.jgno from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jgno,  (select b.qyno from cyDevice A join cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as qyno,  (select qyName from cyDevice A join cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as wz_gh,  jh, cc, -sum(je) as je,  sum(case when type=6 and je=0 then 1 else 0 end) as mfcs, sum(case when type in(6) then 1 else 0 end) as cs from cyBill c  where type in(6,7) and ( (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') ) group by jh, cc with rollup order by jgno, qyno, jh, cc desc
GO
-- by terminal: operators, meal periods and terminals chosen
 select (select jgName from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jg_bm,  (select b.jgno from cyDevice A join cyQiyu B on A.pzno = b.Qyno join cyJG D on D.jgbh = B.jgno  where A.jh = c.jh) as jgno,  (select b.qyno from cyDevice A join cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as qyno,  (select qyName from cyDevice A join cyQiyu B on A.pzno = b.Qyno where A.jh = c.jh) as wz_gh,  jh, cc, -sum(je) as je,  sum(case when type=6 and je=0 then 1 else 0 end) as mfcs, sum(case when type in(6) then 1 else 0 end) as cs from cyBill c  where type in(6,7) and (czy in ('1','2') and cc in ('C001','C002') and jh in ('10002','10003') and  (rq Between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') ) group by jh, cc with rollup order by jgno, qyno, jh, cc desc
GO
-- by terminal: the shape of the result
select * from cyRepHZ
GO
-- by date: has cyJG the column Glk? (column probe, DbKind 1)
select * from cyJG where 1 = 0
GO
-- by date: canteens
select * from cyjg
GO
-- by date: canteens without management cards
select * from cyjg where glk='1'
GO
-- by date: subsidies issued by a terminal
Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.czy = B.JH  join cyQiYu C ON B.PZNO = C.QyNO Where type=5 and czy>999 and Len(wz) * Len(jg) = 0
GO
-- by date: the management cards of each canteen
select jgbh,glk from cyjg order by jgbh
GO
-- by date: operators of cyBill
select czy as glk from cybill where czy>0 and czy<999  group by czy
GO
-- by date: the canteen of operator 1's transactions
update cybill set jg=(select jgbh from cyjg where (','+glk) like '%,1%') where len(jg)=0 and (czy>0 and czy<999) and czy=1
GO
-- by date: the canteen of operator 3's transactions
update cybill set jg=(select jgbh from cyjg where (','+glk) like '%,3%') where len(jg)=0 and (czy>0 and czy<999) and czy=3
GO
-- by date: drop the work table (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_rq_hzb')) drop table [dbo].[#cy_rq_hzb]
GO
-- by date: the work table
create table #cy_rq_hzb([Id]  int not null primary key IDENTITY(1,1),[rq]  varchar(40), [jg]  varchar(40),[cz] float default 0,[bz] float default 0,[xf] float default 0,[tk] float default 0,[xj] float default 0,[cs] int default 0)
GO
-- by date: canteens with their management cards
select jgbh, jgname, glk from cyjg order by jgbh
GO
-- by date: the results dataset
select * from #cy_rq_hzb
GO
-- by date: one day of canteen G001
DECLARE @jg varchar(4); DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-01'; set @rq2='2026-12-02'; set @jg='G001'; select czje, bzje, xfje, tkje, xj, (cs1+cs2+cs3+cs4) as zcs from  (select isnull(sum(je),0) as czje, isnull(count(je),0) as cs1 from cybill where jg=@jg and type in (1,2,8) and (rq >= @rq1 and rq < @rq2)) a,  (select isnull(sum(je),0) as bzje, isnull(count(je),0) as cs2 from cybill where jg=@jg and je<>0 and type in (5) and (rq >= @rq1 and rq < @rq2)) b,  (select isnull(sum(je),0) as xfje, isnull(count(je),0) as cs3 from cybill where jg=@jg and type in (6,7,11,12) and (rq >= @rq1 and rq < @rq2)) c,  (select isnull(sum(je),0) as tkje, isnull(count(je),0) as cs4 from cybill where jg=@jg and type in (3,4) and (rq >= @rq1 and rq < @rq2)) d,  (select isnull(sum(isnull(ssje,0) - isnull(stje,0)),0) as xj from cybill  where jg=@jg and czy in(1,2) and (isnull(ssje,0)+isnull(stje,0) > 0) and (rq >= @rq1 and rq < @rq2)) e
GO
-- by date: one day of canteen G002
DECLARE @jg varchar(4); DECLARE @rq1 varchar(10); DECLARE @rq2 varchar(10); set @rq1='2026-12-01'; set @rq2='2026-12-02'; set @jg='G002'; select czje, bzje, xfje, tkje, xj, (cs1+cs2+cs3+cs4) as zcs from  (select isnull(sum(je),0) as czje, isnull(count(je),0) as cs1 from cybill where jg=@jg and type in (1,2,8) and (rq >= @rq1 and rq < @rq2)) a,  (select isnull(sum(je),0) as bzje, isnull(count(je),0) as cs2 from cybill where jg=@jg and je<>0 and type in (5) and (rq >= @rq1 and rq < @rq2)) b,  (select isnull(sum(je),0) as xfje, isnull(count(je),0) as cs3 from cybill where jg=@jg and type in (6,7,11,12) and (rq >= @rq1 and rq < @rq2)) c,  (select isnull(sum(je),0) as tkje, isnull(count(je),0) as cs4 from cybill where jg=@jg and type in (3,4) and (rq >= @rq1 and rq < @rq2)) d,  (select isnull(sum(isnull(ssje,0) - isnull(stje,0)),0) as xj from cybill  where jg=@jg and czy in(3) and (isnull(ssje,0)+isnull(stje,0) > 0) and (rq >= @rq1 and rq < @rq2)) e
GO
-- by date (composed): a day row as the dataset appends it
insert into #cy_rq_hzb(rq, jg, cz, bz, xf, tk, xj, cs) values('2026-12-01', '第一食堂', 1200, 0, -3520.5, 0, 1200, 412)
GO
-- by date: the shown result
select rq as 日期,  jg as 食堂名称, cz as 充值金额, bz as 补助金额, tk as 退款金额, xf as 消费金额, xj as 现金收支, cs  as 次数 from #cy_rq_hzb order by id
GO
-- by date: the next run drops the work table
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_rq_hzb')) drop table [dbo].[#cy_rq_hzb]
GO
-- early lunches: drop the work table (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_rq_tq')) drop table [dbo].[#cy_rq_tq]
GO
-- early lunches: the work table
create table #cy_rq_tq([Id] int not null primary key IDENTITY(1,1),[bm] varchar(40), [gh] varchar(20),[xm] varchar(20), [qx] varchar(10),[jccs] int, [tqcs] int,[tjbl] varchar(10))
GO
-- early lunches: is there a table cyTqRs?
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyTqRs'
GO
-- early lunches: the cut-off time
Select ParaValue From cyParam Where ParaName = 'TqTime'
GO
-- early lunches: the results dataset
select * from #cy_rq_tq
GO
-- early lunches (declarations composed): early lunches per person
DECLARE @cc varchar(4); DECLARE @sj varchar(5); DECLARE @brq varchar(10); DECLARE @erq varchar(19); set @cc='C002'; set @sj='12:00'; set @brq='2026-12-01'; set @erq='2026-12-31 23:59:59'; select empid, tqcs,  (select deptname from empinfoall where empid=a.empid) as bm,  (select gonghao from empinfoall where empid=a.empid) as gh,  (select name from empinfoall where empid=a.empid) as xm,  (select count(empid) from cybill where empid=a.empid and cc=@cc and type=6 and (rq between @brq and @erq)) as jccs, (case when (empid in (select empid from cytqrs where (edate>=@brq and bdate<=@erq))) then '是' else '否' end) as qx from (select empid, count(empid) as tqcs from cybill where cc=@cc and type=6 and convert(varchar(5),rq,108)<@sj and (rq between @brq and @erq) group by empid) a
GO
-- early lunches (composed): a person row as the dataset appends it
insert into #cy_rq_tq(bm, gh, xm, qx, jccs, tqcs, tjbl) values('研发部', '1023', '王芳', '是', 3, 1, '33.33％')
GO
-- early lunches: the shown result
select bm as 部门,  gh as 工号, xm as 姓名, qx as 可提前, tqcs as 提前次数, jccs as 就餐次数, tjbl as 百分比 from #cy_rq_tq order by id
GO
-- setup: no cut-off time yet
delete from cyparam where paraname='TqTime'
GO
-- early lunches: create the cut-off time
insert into cyparam(paraname, paravalue) values('TqTime', '12:00')
GO
-- setup: no early-lunch list yet
drop table cyTqRs
GO
-- early lunches: create the early-lunch list
create table cyTqRs([Id] int not null primary key IDENTITY(1,1),[EmpID] int not null,[bDate] DateTime not null,[eDate] DateTime not null,[djrq]  DateTime not null default getdate(),[Lock] int not null default 0)
GO
-- setup: an old canteen table without the management cards
drop table cyJG
GO
-- setup: the old layout
CREATE TABLE cyJG (JGBh varchar(7) NOT NULL PRIMARY KEY, JGName varchar(20) NOT NULL DEFAULT '')
GO
-- setup: two canteens
insert into cyJG(JGBh, JGName) values('G001', '第一食堂')
GO
-- setup: two canteens
insert into cyJG(JGBh, JGName) values('G002', '第二食堂')
GO
-- by date: add the management cards column
alter table cyjg add glk varchar(10)  default '1' not null
GO
-- by date: every old canteen now has the default
select * from cyjg where glk='1'
GO
-- embedded database: subsidies without a location or organisation, a filtered index by operator
CREATE INDEX IX_cyBill_subsidy_place ON cyBill (czy) WHERE type=5 and Len(wz) * Len(jg) = 0
GO
-- embedded database: whether an operator text is a terminal number
select czy from (select top 1 czy from cybill where czy = '1000') t where czy>999
GO
-- embedded database: subsidies issued by those terminals get their location
Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.czy = B.JH  join cyQiYu C ON B.PZNO = C.QyNO Where type=5 and czy>999 and Len(wz) * Len(jg) = 0 and A.czy in ('1000')
GO
