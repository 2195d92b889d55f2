-- Terminal recharges: 4999 is a self-service terminal, 5000 is not.
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bak) VALUES (3, 10002, 8, '2026-05-05 08:10:00', 50, 80, 50, '1', 4999, 2, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bak) VALUES (3, 10002, 8, '2026-05-06 08:20:00', 20, 100, 20, '1', 5000, 3, '0')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, ssje, czy, jh, lsh, bak) VALUES (3, 10002, 2, '2026-05-07 08:30:00', 10, 110, 10, '1', 0, 4, '')
GO
