-- Unchecked recharges and meal-order deductions of the last 60 days (the
-- clock stands at 2026-06-10 10:00) and the transactions before them.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-06-01 12:00:00', -8, 42, 12, 10, 2, 'C002', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, jh, lsh, bak) VALUES (2, 10001, 8, '2026-06-01 12:05:00', 5, 47, '1', 5000, 11, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (3, 10002, 6, '2026-06-01 12:00:00', -8, 42, 12, 10, 2, 'C002', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, jh, lsh, bak) VALUES (3, 10002, 8, '2026-06-01 12:10:00', 10, 52, '1', 5000, 11, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (4, 10003, 11, '2026-06-02 09:00:00', -10, 40, 65021, 10, 6, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, bak) VALUES (4, 10003, 11, '2026-06-02 09:30:00', -10, 50, 65021, 11, 6, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, jh, lsh, bak) VALUES (5, 10004, 8, '2026-06-03 08:00:00', 5, 25, '1', 5000, 20, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, czy, jh, lsh, bak) VALUES (2, 10001, 8, '2026-03-01 08:00:00', 5, 55, '1', 5000, 6, '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-03-01 07:55:00', -8, 50, 12, 5, 1, 'C001', '')
GO
