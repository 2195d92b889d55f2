-- Statements of the corrections: the refund of a wrong deduction at the
-- card issuer and the recharge corrected to a refund.

-- operator verification: the card issuer
Select IP, Port, JH, xh From cyDevice Where jh=65021 Order By DeviceNO
GO
-- operator verification (composed): are there usable management cards?
select kh from cyCard where CardLevel = 9 and State in (0,1)
GO
-- read card: is the card blacklisted?
Select KH From cyBlackCard WHERE State in (1,3) and kh =10023
GO
-- read card: the card's holder
Select A.Empid, A.DeptName, A.gonghao as gh, A.Name, b.yxrq From empinfoall A Inner Join cyCard B On A.EmpID =B.EmpID Where b.State = 0 and KH = 10023
GO
-- read card: the card class name
Select ClassName From cyCardClass Where ClassNo = 1
GO
-- refund: the correction refund row (inside the refund's transaction)
Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) Values ('35', 10023, 7, '2026-12-28 12:05:00', 8, 28, 0, 0, 0, 2, 10002, 132, '2026-12-31, JH=65021')
GO
-- refund: an amount with decimals
Insert Into cyBill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) Values ('35', 10023, 7, '2026-12-28 12:05:00', 8.5, 28.5, 0, 0, 0, 0, 10002, 133, '2026-12-31, JH=65021')
GO
-- recharge corrected to refund
update cybill set ssje=0,type=7,bak='充值纠错为退款' where kh=10023 and lsh=120
GO
