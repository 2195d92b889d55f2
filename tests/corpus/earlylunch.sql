-- Statements of the early-lunch list.

-- opening: lock entries registered more than 15 days ago
update cytqrs set lock=1 where lock=0 and getdate()-djrq>15
GO
-- opening: the person tree rows
select empid as id, a.deptnum as bm_bh, a.deptname as bm_name, gonghao as gh, name  from deptinfo a left join (select deptid, empid, gonghao, name from empinfoall where status>=0 or status is null) b on a.deptid=b.deptid  where a.deleted<>1 order by bm_bh, left('00000000000',abs(11-len(gonghao))) + gonghao
GO
-- opening: the list
select deptname,gonghao, b.name, a.* from cytqrs a left join empinfoall b  on a.empid=b.empid order by a.djrq desc, left('00000000000',abs(11-len(gonghao))) + gonghao
GO
-- find a person
Select Gonghao as GH From Empinfo Where Gonghao = '1023' OR Name = '1023'
GO
-- query: three persons
select deptname, gonghao, b.name, a. * from cytqrs a left join empinfoall b on a.empid = b.empid  where a.Empid In('12','15','23') order by a.djrq desc, left('00000000000',abs(11-len(gonghao))) + gonghao 
GO
-- query: the root checked
select deptname, gonghao, b.name, a. * from cytqrs a left join empinfoall b on a.empid = b.empid  where a.Empid>0 order by a.djrq desc, left('00000000000',abs(11-len(gonghao))) + gonghao 
GO
-- add: three persons
Insert into cytqrs(empid, bdate, edate) select empid, '2026-12-01', '2026-12-31' from empinfo where Empid In('12','15','23')
GO
-- add: everybody (root checked)
Insert into cytqrs(empid, bdate, edate) select empid, '2026-12-01', '2026-12-31' from empinfo where Empid>0
GO
-- delete an unlocked entry
delete from cytqrs where lock=0 and id=1
GO
