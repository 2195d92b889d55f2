-- Two departments, five persons (one left, one on probation), their cards,
-- a management card, and the terminals of the canteen.
INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (1, '01', '行政部')
GO
INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (2, '02', '生产部')
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status, fkyh, yhzh) VALUES (2, '1001', '张三', 1, 1, '工商银行', '6222020001')
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (3, '1002', '李四', 2, 1)
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (4, '1003', '王五', 2, 2)
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (5, '1004', '赵六', 1, 0)
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (6, '0901', '钱会计', 1, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10001, 2, 1, '2026-01-05 09:00:00', 50, 10, 50, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10002, 3, 2, '2026-01-05 09:10:00', 30, 10, 30, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10003, 4, 1, '2026-01-05 09:20:00', 40, 10, 40, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10004, 5, 1, '2026-05-02 10:00:00', 20, 10, 20, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (1, 6, 9, '2025-12-01 08:00:00', 0, 0, 0, 1)
GO
INSERT INTO cyDevice (DeviceNO, JH, DevType, IP, Port) VALUES ('0001', 12, '消费机', '127.0.0.1', 8001)
GO
INSERT INTO cyDevice (DeviceNO, JH, DevType, IP, Port) VALUES ('0002', 4999, '充值机', '127.0.0.1', 8002)
GO
INSERT INTO cyDevice (DeviceNO, JH, DevType, IP, Port) VALUES ('0003', 5000, '充值机', '127.0.0.1', 8003)
GO
