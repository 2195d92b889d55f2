-- Statements of the meal-order summary window and the anomaly list.

-- tab 按机号汇总, everybody
select rq, jh, cc,  sum(case when type=11 then 1 else -1 end) as sjcs,  (select cc.jgname from cydevice aa left join cyqiyu bb on aa.pzno=bb.qyno left join cyjg cc on bb.jgno=cc.jgbh where aa.jh=a.jh) as stmc  from (select empid, jh, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and 1=1 group by rq, jh, cc having sum(case when type=11 then 1 else -1 end) > 0 order by stmc, rq, jh, cc
GO
-- tab 按机号汇总, three persons
select rq, jh, cc,  sum(case when type=11 then 1 else -1 end) as sjcs,  (select cc.jgname from cydevice aa left join cyqiyu bb on aa.pzno=bb.qyno left join cyjg cc on bb.jgno=cc.jgbh where aa.jh=a.jh) as stmc  from (select empid, jh, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and Empid In('12','15','23') group by rq, jh, cc having sum(case when type=11 then 1 else -1 end) > 0 order by stmc, rq, jh, cc
GO
-- tab 按食堂汇总, everybody
select rq, (select jgname from cyjg where jgbh=jg) as stmc, cc,  sum(case when type=11 then 1 else -1 end) as sjcs  from (select empid, jg, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and 1=1 group by rq, jg, cc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, stmc, cc 
GO
-- tab 按食堂汇总, three persons
select rq, (select jgname from cyjg where jgbh=jg) as stmc, cc,  sum(case when type=11 then 1 else -1 end) as sjcs  from (select empid, jg, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and Empid In('12','15','23') group by rq, jg, cc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, stmc, cc 
GO
-- tab 按日期汇总, everybody
select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 end) as sjcs,  '' as bmmc, (select tcmc from cytcsz where id=tc) as tcmc  from (select empid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, tc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and 1=1 group by rq, cc, tc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, cc, tc
GO
-- tab 按日期汇总, three persons
select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 end) as sjcs,  '' as bmmc, (select tcmc from cytcsz where id=tc) as tcmc  from (select empid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, tc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and Empid In('12','15','23') group by rq, cc, tc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, cc, tc
GO
-- tab 按日期汇总, 显示部门, everybody
select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 end) as sjcs,  (select deptfullname from deptinfo where deptid=depid) as bmmc, (select tcmc from cytcsz where id=tc) as tcmc  from (select empid, (select deptid from empinfo where empid=cybill.empid) as depid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, tc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and 1=1 group by rq, depid, cc, tc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, depid, cc, tc
GO
-- tab 按日期汇总, 显示部门, three persons
select rq, cc, (select tcbh from cytcsz where id=tc) as tc, sum(case when type=11 then 1 else -1 end) as sjcs,  (select deptfullname from deptinfo where deptid=depid) as bmmc, (select tcmc from cytcsz where id=tc) as tcmc  from (select empid, (select deptid from empinfo where empid=cybill.empid) as depid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, tc, type from cybill where type in (11,12)) a  where rq  Between '2026-12-01' and '2026-12-31' and Empid In('12','15','23') group by rq, depid, cc, tc having sum(case when type=11 then 1 else -1 end) > 0 order by rq, depid, cc, tc
GO
-- tab 按人员汇总: the counts per person and meal with subtotals
 select gh,gh as wz_gh,cc,cs, (select name from empinfo where gonghao=gh) as name,  (select deptfullname from empinfo left join deptinfo on empinfo.deptid=deptinfo.deptid where gonghao=gh) as jg_bm  from (select (select gonghao from empinfo where empinfo.empid = a.empid) as gh, cc,  sum(case when type=11 then 1 else -1 end) as cs  from (select empid, convert(varchar(10), (rq + (bc-1)/4), 120) as rq, (bc-1) % 4 as cc, tc, type  from cybill where type in (11,12)) a  where rq   Between '2026-12-01' and '2026-12-31' and 1=1  group by empid, cc with rollup having sum(case when type=11 then 1 else -1 end) > 0  ) b order by jg_bm, left('00000000000',abs(11-len(gh))) + gh, cc desc 
GO
-- tab 按人员汇总: drop the work table (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cyrepbc')) drop table [dbo].[#cyrepbc]
GO
-- tab 按人员汇总 (composed): the work table
create table #cyRepBC([jg_bm] varchar(50), [wz_gh] varchar(20), [name] varchar(20), [jh_kh] int, [zcje] numeric(18, 2), [zccs] int, [wcje] numeric(18, 2), [wccs] int, [wanJE] numeric(18, 2), [wanCS] int, [yxje] numeric(18, 2), [yxcs] int, [hzje] numeric(18, 2), [hzcs] int, [mfcs] int)
GO
-- tab 按人员汇总: the dataset over the work table
select * from #cyrepbc
GO
-- tab 按人员汇总: the next query drops the work table
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cyrepbc')) drop table [dbo].[#cyrepbc]
GO
-- anomaly list: drop the work table (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cybc')) drop table [dbo].[#cybc]
GO
-- anomaly list: the anomalies into the work table, everybody
select deptname as bm_name, gonghao as gh, name, a.rq, (a.cc%4) as cc, abs(zcs) as yccs,  (case when zcs>0 then '未消餐' else '未报餐' end) as ycyy, zcs into #cybc from  (select empid, convert(char(10), rq + (bc-1)/4, 120) as rq, (bc-1) % 4 as cc,  sum(case when type=11 then 1 else -1 end) as zcs from cybill  where  ((rq + (bc-1)/4) >= '2026-12-01' and (rq + (bc-1)/4) < '2027-01-01') and (Type in(6, 11, 12)) and bc>0 and 1=1  group by empid, convert(char(10), rq + (bc-1)/4, 120), (bc-1) % 4) a  inner join empinfoall b on a.empid=b.empid where zcs<>0  and a.empid in (select empid from cycard where cardlevel<8)  order by deptnum, gonghao, a.rq, a.cc
GO
-- anomaly list: the result
select * from #cybc
GO
-- anomaly list: drop the work table (it exists)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cybc')) drop table [dbo].[#cybc]
GO
-- anomaly list: three persons
select deptname as bm_name, gonghao as gh, name, a.rq, (a.cc%4) as cc, abs(zcs) as yccs,  (case when zcs>0 then '未消餐' else '未报餐' end) as ycyy, zcs into #cybc from  (select empid, convert(char(10), rq + (bc-1)/4, 120) as rq, (bc-1) % 4 as cc,  sum(case when type=11 then 1 else -1 end) as zcs from cybill  where  ((rq + (bc-1)/4) >= '2026-12-01' and (rq + (bc-1)/4) < '2027-01-01') and (Type in(6, 11, 12)) and bc>0 and Empid In('12','15','23')  group by empid, convert(char(10), rq + (bc-1)/4, 120), (bc-1) % 4) a  inner join empinfoall b on a.empid=b.empid where zcs<>0  and a.empid in (select empid from cycard where cardlevel<8)  order by deptnum, gonghao, a.rq, a.cc
GO
-- anomaly list: the result
select * from #cybc
GO
-- transaction window closing: drop the work table
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cybc')) drop table [dbo].[#cybc]
GO
