-- Meal orders of May 2026 on top of base.sql: two canteens with a
-- meal-order terminal each, the set meals A and B (ids 1 and 2) named, a
-- sixth person whose only card is of level 8. bc is the ordered slot
-- (4 x day offset + meal).
UPDATE deptinfo SET deptfullname = '公司/行政部' WHERE DeptID = 1
GO
UPDATE deptinfo SET deptfullname = '公司/生产部' WHERE DeptID = 2
GO
INSERT INTO cyJG (JGBh, JGName) VALUES ('G001', '东区食堂')
GO
INSERT INTO cyJG (JGBh, JGName) VALUES ('G002', '西区食堂')
GO
INSERT INTO cyQiYu (QYNO, QyName, JGNO) VALUES ('Q01', '东区一楼', 'G001')
GO
INSERT INTO cyQiYu (QYNO, QyName, JGNO) VALUES ('Q02', '西区一楼', 'G002')
GO
INSERT INTO cyDevice (DeviceNO, JH, PZNO, DevType, IP, Port) VALUES ('0011', 60001, 'Q01', '报餐机', '127.0.0.1', 8011)
GO
INSERT INTO cyDevice (DeviceNO, JH, PZNO, DevType, IP, Port) VALUES ('0012', 60002, 'Q02', '报餐机', '127.0.0.1', 8012)
GO
UPDATE cytcsz SET tcmc = '标准餐' WHERE tcbh = 'A'
GO
UPDATE cytcsz SET tcmc = '营养餐' WHERE tcbh = 'B'
GO
INSERT INTO empinfo (EmpID, Gonghao, Name, DeptID, Status) VALUES (7, '1005', '孙七', 1, 1)
GO
INSERT INTO cyCard (kh, empid, CardLevel, FKDate, khje, yj, YE, lsh) VALUES (10005, 7, 8, '2026-01-05 09:30:00', 20, 10, 20, 1)
GO
-- 张三: 30 April for 1 May's lunch (inside May); 5 May's breakfast; 11 May's
-- lunch ordered twice and cancelled once; 31 May for 1 June's breakfast
-- (outside May). None of them eaten.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 11, '2026-04-30 15:00:00', -10, 40, 60002, 2, 6, 'G002', 2, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 11, '2026-05-05 07:00:00', -6, 34, 60002, 3, 1, 'G002', 2, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 11, '2026-05-10 14:00:00', -10, 24, 60001, 4, 6, 'G001', 1, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 11, '2026-05-10 14:05:00', -10, 14, 60001, 5, 6, 'G001', 1, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 12, '2026-05-10 16:00:00', 10, 24, 60001, 6, 6, 'G001', 1, '1')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (2, 10001, 11, '2026-05-31 15:00:00', -8, 16, 60001, 7, 5, 'G001', 1, '0')
GO
-- 李四: 11 May's lunch ordered and eaten; 12 May's dinner ordered and cancelled.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (3, 10002, 11, '2026-05-10 15:00:00', -10, 20, 60001, 2, 6, 'G001', 1, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (3, 10002, 6, '2026-05-11 12:10:00', 0, 20, 12, 3, 2, 'C002', '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (3, 10002, 11, '2026-05-12 09:00:00', -10, 10, 60001, 4, 3, 'G001', 1, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, jg, tc, bak) VALUES (3, 10002, 12, '2026-05-12 10:00:00', 10, 20, 60001, 5, 3, 'G001', 1, '1')
GO
-- Lunches and a dinner eaten without an order: 王五 (card level 1), 钱会计
-- (level 9) and 孙七 (level 8).
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (4, 10003, 6, '2026-05-15 12:00:00', -8, 32, 12, 2, 2, 'C002', '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (6, 1, 6, '2026-05-15 12:05:00', -8, 0, 12, 2, 2, 'C002', '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (7, 10005, 6, '2026-05-16 18:00:00', -8, 12, 12, 2, 3, 'C003', '0')
GO
