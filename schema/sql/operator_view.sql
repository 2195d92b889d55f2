-- The persons an operator may see, one view per operator id: v_kq<id>rs.
-- {OPERATOR_ID} is replaced by the operator's id (digits only). The view
-- carries no department number, so that the person tree's department
-- condition names the department table's column alone.
CREATE VIEW v_kq{OPERATOR_ID}rs AS
SELECT e.EmpID AS EmpID, e.Kaoqinhao AS Kaoqinhao, e.Gonghao AS Gonghao, e.Name AS Name,
       e.DeptID AS DeptID, e.Status AS Status
FROM empinfo e
GO
