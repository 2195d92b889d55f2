-- Statements of the department and person tree.

-- FillStaffTree: every department and the persons of operator 1201, all departments
select EmpID, Kaoqinhao, Gonghao, Name, a.DeptNum ,a.DeptID , a.DeptName, Status from DeptInfo a left join v_kq1201rs b on a.DeptID = b.DeptID  and (status in (0,1))  and isnull(b.gonghao,'')<>'admin'   where (1=1)  and a.deleted<>1  order by a.DeptNum, Gonghao
GO
-- FillStaffTree: department scope 02
select EmpID, Kaoqinhao, Gonghao, Name, a.DeptNum ,a.DeptID , a.DeptName, Status from DeptInfo a left join v_kq1201rs b on a.DeptID = b.DeptID  and (status in (0,1))  and isnull(b.gonghao,'')<>'admin'   where (deptnum like '02%')  and a.deleted<>1  order by a.DeptNum, Gonghao
GO
