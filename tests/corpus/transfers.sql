-- Statements of the transfer records window.

-- opening: the department list
select deptnum as bm_bh, deptname as bm_name from deptinfo order by deptnum
GO
-- opening: the records dataset without rows
Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where 1=0 Order by a.gonghao, czrq
GO
-- person tree rows
select b.deptnum as bm_bh, b.deptname as bm_name, a.gonghao as gh, name from empinfo a right join deptinfo b on a.deptid=b.deptid order by b.deptnum, gonghao
GO
-- find a person
Select GH From KqUser Where Gh = '1023' OR Name = '1023'
GO
-- find a person by name
Select GH From KqUser Where Gh = '王芳' OR Name = '王芳'
GO
-- query: everybody, no dialog condition
Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where 1=1 Order by b.djrq
GO
-- query: three persons, loaded ones, a transfer date range
Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where B.GH In('1023','1024','1101') and (hascz=1) and (djrq between '2026-12-01 00:00:00' and '2026-12-31 23:59:59') Order by b.djrq
GO
-- query: not loaded ones
Select A.gonghao as gh, Name, c.deptnum as bm_bh, c.deptname as bm_name, b.gh as bgh, (b.djrq-0) as czmonth,  b.* From Empinfo A Inner Join cyzzcz B On A.empid = B.empid Inner Join deptinfo C on A.deptid = C.deptid  where 1=1 and (hascz=0) Order by b.djrq
GO
-- department statistics: loaded transfers
select deptnum as bm_bh, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak  from cyzzcz a left join empinfoall b on a.empid=b.empid  where (1=1 and (hascz=1)) group by deptnum, convert(char(7) ,djrq, 120) order by deptnum, czmonth 
GO
-- department statistics: dialog cancelled
select deptnum as bm_bh, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak  from cyzzcz a left join empinfoall b on a.empid=b.empid  where (1=1) group by deptnum, convert(char(7) ,djrq, 120) order by deptnum, czmonth 
GO
-- canteen statistics: has cyZzcz the column stName?
select b.* from sysobjects a,syscolumns b where a.id=b.id and upper(a.name)= 'cyZzcz' and upper(b.name)= 'stName'
GO
-- canteen statistics by loading terminal
select (case when czjh=0 then '未圈存' else czmonth end) as czmonth,jh, ybrs, ybje, sbrs, sbje, bak, jgbh,  (case when czjh=0 then '****' else jgname end) as jgmc from (select czjh, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak from cyzzcz a  where (1=1) group by czjh, convert(char(7) ,djrq, 120)) a left join  (select jh,jgbh,jgname from cyjg inner join cyqiyu on cyjg.jgbh=cyqiyu.jgno inner join cydevice on cydevice.pzno=cyqiyu.qyno) b  on a.czjh=b.jh order by czmonth, jgbh, jh
GO
-- canteen statistics by loading terminal, a transfer date range
select (case when czjh=0 then '未圈存' else czmonth end) as czmonth,jh, ybrs, ybje, sbrs, sbje, bak, jgbh,  (case when czjh=0 then '****' else jgname end) as jgmc from (select czjh, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak from cyzzcz a  where (1=1 and (djrq between '2026-12-01 00:00:00' and '2026-12-31 23:59:59')) group by czjh, convert(char(7) ,djrq, 120)) a left join  (select jh,jgbh,jgname from cyjg inner join cyqiyu on cyjg.jgbh=cyqiyu.jgno inner join cydevice on cydevice.pzno=cyqiyu.qyno) b  on a.czjh=b.jh order by czmonth, jgbh, jh
GO
-- setup: a transfer table with the canteen name column
alter table cyZzcz add stName varchar(20) NOT NULL DEFAULT ''
GO
-- canteen statistics by stored canteen name
select czmonth, null as jh, ybrs, ybje, sbrs, sbje, bak, null as jgbh,  stname as jgmc from (select stName, convert(char(7) ,djrq, 120) as czmonth,  count(czje) as ybrs, sum(czje) as ybje, sum(case when hascz=1 then 1 else 0 end) as sbrs,  sum(case when hascz=1 then czje else 0 end) as sbje, null as bak from cyzzcz a  where (1=1) group by stName, convert(char(7) ,djrq, 120)) a  order by czmonth, stname
GO
