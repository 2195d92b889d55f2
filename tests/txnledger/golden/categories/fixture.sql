-- A month of every kind of transaction, and rows just outside it.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bak) VALUES (2, 10001, 2, '2026-05-03 09:00:00', 100, 150, 100, '1', 0, 2, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-05-04 11:45:00', -12.5, 137.5, 12, 3, 2, 'C002', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, stje, czy, jh, lsh, bak) VALUES (2, 10001, 3, '2026-05-07 15:20:00', -30, 107.5, 30, '1', 0, 4, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (2, 10001, 11, '2026-05-08 16:00:00', -10, 97.5, 65021, 5, 6, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (2, 10001, 12, '2026-05-08 17:00:00', 10, 107.5, 65021, 6, 6, '1')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, jh, lsh, bak) VALUES (3, 10002, 5, '2026-05-01 05:30:00', 200, 230, '1', 0, 2, '5月补助')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (3, 10002, 7, '2026-05-12 12:01:00', 5, 235, 12, 3, 2, 'C002', '1')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, stje, zjje, yj, czy, jh, lsh, bak) VALUES (4, 10003, 4, '2026-05-20 10:00:00', -40, 0, 45, 5, 10, '1', 0, 2, '离职')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, stje, yj, czy, jh, lsh, bak) VALUES (5, 10004, 4, '2026-05-25 10:00:00', -20, 0, 30, 10, '1', 0, 2, '换卡')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (99, 10009, 6, '2026-05-31 23:59:00', -6, 14, 12, 8, 4, 'C004', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bak) VALUES (3, 10000, 6, '2026-05-15 12:00:00', -8, 10, 12, 3, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-06-01 00:00:00', -3, 104.5, 12, 7, 1, 'C001', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-04-30 23:59:59', -4, 50, 12, 1, 4, 'C004', '')
GO
-- A card given back for a new one by a person still employed.
INSERT INTO cyCard (kh, empid, CardLevel, State, FKDate, khje, YE, lsh) VALUES (10005, 3, 2, 2, '2025-06-01 09:00:00', 0, 0, 3)
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, stje, czy, jh, lsh, bak) VALUES (3, 10005, 4, '2026-05-09 10:30:00', -15, 0, 15, '1', 0, 3, '换新卡')
GO
