-- The summaries' ledger: May 2026 for three persons and a card whose
-- person was deleted; the cards keep their issue serial, as the
-- consolidation expects, and the terminal recharge is checked already. Every card's balances add up, except 10012, whose
-- last lunch left 0.50 too little on the card.
INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (1, '0001', '行政部')
GO
INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (2, '0002', '生产部')
GO
INSERT INTO deptinfo (DeptID, DeptNum, DeptName) VALUES (3, '00020001', '装配组')
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (11, '1001', '张三', 1, 1)
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (12, '1002', '李四', 3, 0)
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (13, '1003', '王五', 2, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, sxf, YE, lsh) VALUES (10011, 11, 1, '2026-01-05 09:00:00', 50, 10, 2, 105.75, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10012, 12, 1, '2026-02-01 10:00:00', 30, 10, 2.5, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, sxf, YE, lsh) VALUES (10013, 13, 1, '2026-05-02 10:00:00', 20, 10, 1, 99, 1)
GO
-- 李四's first card, given back on 20 May; the card table no longer keeps its deposit.
INSERT INTO cyCard (kh, empid, CardLevel, State, FKDate, khje, yj, YE, lsh) VALUES (10015, 12, 1, 3, '2025-12-01 08:00:00', 5, 0, 0, 1)
GO
INSERT INTO cyXH (empid, Kh, xhrq, oldje, yj, stje, lsh) VALUES (12, 10015, '2026-05-20 10:00:00', 5, 10, 15, 2)
GO
-- The card of a person deleted from empinfo.
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, YE, lsh) VALUES (10099, 99, 1, '2026-01-10 09:00:00', 20, 13, 1)
GO
INSERT INTO cyDevice (DeviceNO, JH, DevType, IP, Port, sbyt) VALUES ('0001', 12, '消费机', '127.0.0.1', 8001, 0)
GO
INSERT INTO cyDevice (DeviceNO, JH, DevType, IP, Port, sbyt) VALUES ('0002', 65021, '消费机', '127.0.0.1', 8002, 1)
GO
-- 张三: a balance of 40.00 before May, a recharge, three meals at the
-- canteen and a lunch at terminal 65021 (not counted as a meal), a
-- breakfast on 1 June.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, yj, sxf, lsh) VALUES (11, 10011, 1, '2026-01-05 09:00:00', 50, 50, 62, 10, 2, 1)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-04-30 12:00:00', -10, 40, 12, 2, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, czy, lsh) VALUES (11, 10011, 2, '2026-05-03 09:00:00', 100, 140, 100, '1', 3)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-05-04 07:30:00', -3.5, 136.5, 12, 4, 'C001')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-05-04 11:45:00', -12.5, 124, 12, 5, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-05-05 18:00:00', -8.25, 115.75, 12, 6, 'C003')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-05-09 12:00:00', -10, 105.75, 65021, 7, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (11, 10011, 6, '2026-06-01 07:00:00', -3, 102.75, 12, 8, 'C001')
GO
-- 李四: lunches only; the card given back in May.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, yj, lsh) VALUES (12, 10012, 1, '2026-02-01 10:00:00', 30, 30, 40, 10, 1)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (12, 10012, 6, '2026-05-06 12:10:00', -9, 21, 12, 2, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (12, 10012, 6, '2026-05-07 12:05:00', -9, 12, 12, 3, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (12, 10012, 6, '2026-05-08 12:00:00', -9, 2.5, 12, 4, 'C002')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, yj, lsh) VALUES (12, 10015, 1, '2025-12-01 08:00:00', 5, 5, 15, 10, 1)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, stje, yj, czy, lsh, bak) VALUES (12, 10015, 4, '2026-05-20 10:00:00', -5, 0, 15, 10, '1', 2, '换卡')
GO
-- 王五: card issued in May, a late-night snack, a corrected lunch, a
-- subsidy and a recharge at a terminal.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, yj, sxf, lsh) VALUES (13, 10013, 1, '2026-05-02 10:00:00', 20, 20, 31, 10, 1, 1)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (13, 10013, 6, '2026-05-10 22:30:00', -6, 14, 12, 2, 'C004')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc, bak) VALUES (13, 10013, 7, '2026-05-12 12:01:00', 5, 19, 12, 3, 'C002', '1')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, lsh, bak) VALUES (13, 10013, 5, '2026-05-15 05:30:00', 50, 69, '1', 4, '5月补助')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, jh, lsh, bak) VALUES (13, 10013, 8, '2026-05-16 08:00:00', 30, 99, 30, 4999, 5, '0')
GO
-- The person deleted from empinfo had lunch on 20 May.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, lsh) VALUES (99, 10099, 1, '2026-01-10 09:00:00', 20, 20, 1)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, cc) VALUES (99, 10099, 6, '2026-05-20 12:00:00', -7, 13, 12, 5, 'C002')
GO
