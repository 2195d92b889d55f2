-- Meal orders around the month's edges: bc is the ordered slot.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (2, 10001, 11, '2026-04-30 12:00:00', -10, 40, 65021, 2, 6, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (2, 10001, 11, '2026-05-31 08:00:00', -8, 32, 65021, 3, 5, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (2, 10001, 11, '2026-05-31 07:00:00', -6, 26, 65021, 4, 1, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (3, 10002, 11, '2026-04-25 09:00:00', -12, 18, 65021, 2, 28, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (3, 10002, 12, '2026-04-26 09:00:00', 12, 30, 65021, 3, 28, '1')
GO
