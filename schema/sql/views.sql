-- Views of the host that the canteen modules read. One statement per batch.

-- Every person with the name and number of his department.
CREATE VIEW Empinfoall AS
SELECT e.EmpID AS empid, e.Gonghao AS gonghao, e.Name AS Name, e.DeptID AS deptid,
       d.DeptNum AS deptnum, d.DeptName AS deptname, e.Status AS status,
       e.fkyh AS fkyh, e.yhzh AS yhzh
FROM empinfo e LEFT JOIN deptinfo d ON e.DeptID = d.DeptID
GO

-- The host's user list (work number and name) searched by the transfer
-- records window.
CREATE VIEW KqUser AS
SELECT e.EmpID AS EmpID, e.Gonghao AS GH, e.Name AS Name, e.DeptID AS DeptID
FROM empinfo e
GO
