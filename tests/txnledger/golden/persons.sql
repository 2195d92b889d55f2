-- One consumption of a listed person and one of a person who has left
-- (not in the tree).
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (2, 10001, 6, '2026-05-11 12:00:00', -9, 41, 12, 2, 2, 'C002', '')
GO
INSERT INTO cyBill (empid, kh, type, rq, je, ye, jh, lsh, bc, cc, bak) VALUES (4, 10003, 6, '2026-05-11 12:02:00', -9, 31, 12, 2, 2, 'C002', '')
GO
