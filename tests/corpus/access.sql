-- Statements of the plug-in entry and access check, as the modules send
-- them. Each statement is preceded by comment lines that say what it is;
-- "setup:" marks a statement that only prepares the database for the next.

-- CompanyName: the root department's name
select DeptName from deptinfo where deptid=0 and deptnum=''
GO
-- access check: does the host's access-control type parameter exist?
select ParaValue from wmmjparam where paraname = 'MjTYpe'
GO
-- access check: create the missing access-control type parameter
Insert into wmmjparam(paraname, ParaValue) Values('MjTYpe', '0')
GO
-- access check: permission query of TxnLedger (732) for operator admin
select * from sys_js_gn where enable=1 and sys_gnbh='732'  and sys_jsbh in (select jsbh from empinfo where gonghao='admin')
GO
-- access check: permission query of TermConsole (702) for operator admin
select * from sys_js_gn where enable=1 and sys_gnbh='702'  and sys_jsbh in (select jsbh from empinfo where gonghao='admin')
GO
-- access check: permission query of TillLedger (733) for an operator without a role
select * from sys_js_gn where enable=1 and sys_gnbh='733'  and sys_jsbh in (select jsbh from empinfo where gonghao='1007')
GO
