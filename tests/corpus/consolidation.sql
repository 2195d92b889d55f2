-- Statements of the transaction consolidation, in the order of one run.
-- Statements marked (composed) are built from the column lists the
-- consolidation gives; their exact text is the consolidation's.

-- step 1: are there transaction types?
select type type from cytype
GO
-- setup: an empty type table, as in a database that never ran the consolidation
delete from cytype
GO
-- step 1 (composed): the twelve types with their first names
insert into cytype(xh, type) values(1, '发卡')
GO
insert into cytype(xh, type) values(2, '发卡机充值')
GO
insert into cytype(xh, type) values(3, '发卡机退款')
GO
insert into cytype(xh, type) values(4, '销户')
GO
insert into cytype(xh, type) values(5, '补助')
GO
insert into cytype(xh, type) values(6, '现场消费')
GO
insert into cytype(xh, type) values(7, '现场退款')
GO
insert into cytype(xh, type) values(8, '现场充值')
GO
insert into cytype(xh, type) values(9, '未知1')
GO
insert into cytype(xh, type) values(10, '未知2')
GO
insert into cytype(xh, type) values(11, '报餐预扣')
GO
insert into cytype(xh, type) values(12, '撤报退款')
GO
-- step 1: rename types 3 and 7
update cytype set type='正常退款' where xh=3 and type='发卡机退款'
GO
update cytype set type='纠错退款' where xh=7 and type='现场退款'
GO
-- setup: new terminal records of card 10023 (consumption, meal order, a type 9 refund)
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) values(6, 12.5, 36.2, 10002, 10023, '2026-12-30 12:05', 9001, 0)
GO
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) values(11, 10, 26.2, 60001, 10023, '2026-12-30 12:30', 9002, 70)
GO
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) values(9, 5, 21.2, 10002, 10023, '2026-12-30 23:30', 9003, 2)
GO
-- step 2 (composed): terminal records whose card exists and that cyBill does not hold
insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bc) select distinct C.empid, A.nKh, (case when nTypeID=9 then 3 else nTypeID end), A.strDateTime, (case when nTypeID in (6,9,11) then -a.nValue else a.nValue end), A.nLeft, 0, 0, 0, (case when a.nTypeid in (8,9) then a.nManageCard else 0 end), A.nMacID, A.nSerial, (case when a.nTypeid in (6,7,11,12) and a.nManageCard>64 then a.nManageCard-64 else 0 end) from cyBillRecord A inner join cyCard C on A.nKh = C.kh WHERE not EXISTS (SELECT 1 FROM cybill B WHERE B.kh = A.nkh AND B.lsh = A.nserial AND B.ye = A.nLeft)
GO
-- setup: a record parked in cyQuestion (type 9: consumption)
insert into cyQuestion(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) values(9, 4, 17.2, 10002, 10023, '2026-12-30 23:40', 9004, 0)
GO
-- step 3, SettleQuestionRecords: the parked records
Select id, nkh, nTypeid, nSerial, nLeft, strDateTime From cyQuestion
GO
-- SettleQuestionRecords: does cyBill hold the record already?
Select kh From cyBill where type=6 and kh = 10023 And lsh = 9004 and ye = 17.20 and convert(char(10), rq, 120) = '2026-12-30'
GO
-- SettleQuestionRecords: move the record to cyBillRecord with its mapped type
Insert Into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard)  Select 6, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard From cyQuestion where id = 1
GO
-- SettleQuestionRecords: and remove it from cyQuestion
Delete From cyQuestion where nkh = 10023 And nSerial = 9004 and nLeft = 17.20
GO
-- step 4: provisional rows entered elsewhere with operator 99
update cybill set rq = A.strdatetime, jh= A.nmacid, czy=(case when B.Type=2 then a.nmanagecard else 0 end),  bak='#OK', cc='', wz='', jg='' from cyBillRecord A  inner join cybill B on (B.czy=99 And B.kh = A.nkh AND B.lsh = A.nserial AND B.ye = A.nLeft)
GO
-- step 5: amount received at card issue
update cycard set ssje = khje + yj + sxf  where ssje=0.0 and (ssje <> khje + yj + sxf)
GO
-- step 6 (composed): card issues
insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, yj, czy, jh, lsh, bak) select A.empid, A.Kh, 1, A.FKDate, A.khje, A.khje, A.ssje, A.zsje, A.sxf, A.yj, A.glkh, 0, A.lsh, A.bak from cyCard A where not exists (select 1 from cybill B where B.kh = A.kh and B.lsh = A.lsh and B.rq = A.FKDate)
GO
-- step 7 (composed): top-ups and refunds at the card issuer
insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, stje, czy, lsh, bak) select A.empid, A.Kh, A.jytype, A.jyrq, A.newje - A.oldje, A.newje, (case when A.jytype = 2 then A.ssje else 0 end), A.zsje, (case when A.jytype = 3 then A.ssje else 0 end), A.glkh, A.lsh, A.bak from cyCZ A where not exists (select 1 from cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.jyrq)
GO
-- step 8 (composed): subsidies
insert into cybill(empid, kh, type, rq, je, ye, ssje, zsje, sxf, czy, jh, lsh, bak) select A.empid, A.Kh, 5, A.czrq, A.sjbzje, A.ye, 0, 0, 0, A.glk, 0, A.lsh, A.bak from cyBZ A where hasbz=1 and lsh>0 and not exists (select 1 from cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.czrq)
GO
-- step 9: amount paid back at account closing
update cyxh set stje = oldje + yj - zjje where stje=0.0 and (stje <> oldje + yj - zjje)
GO
-- step 10 (composed): account closings
insert into cybill(empid, kh, type, rq, je, ye, stje, zsje, zjje, czy, jh, lsh, bak) select A.empid, A.Kh, 4, A.xhrq, -A.oldje, 0, A.stje, 0, A.zjje, A.glkh, 0, A.lsh, A.bak from cyXH A where not exists (select 1 from cybill B where B.kh = A.Kh and B.lsh = A.lsh and B.rq = A.xhrq)
GO
-- step 11: meal period of consumptions and refunds
Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between B.BeginTime and Endtime where Len(A.CC) = 0 and A.type in(6,7) and (not B.XH is NUll)
GO
Update cyBill Set bc = right(cc, 1) From cyBill where bc=0 and type in(6,7) and len(cc)=4
GO
-- step 12: periods that cross midnight
Select * From cyCanCi where BeginTime > EndTime
GO
Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between '22:00' and '23:59' where Len(A.CC) = 0 and BeginTime > EndTime and A.type in(6,7) and (not B.XH is NUll)
GO
Update cyBill Set CC = xh From cyBill A left Join cyCanCi B on convert(char(5), rq, 108)  between '00:00' and '05:59' where Len(A.CC) = 0 and BeginTime > EndTime and A.type in(6,7) and (not B.XH is NUll)
GO
-- step 13: location and organisation of terminal transactions
Update cyBill Set wz = B.PZNO,  jg = C.JgNO From cyBill A Inner Join cyDevice B ON A.JH = B.JH  join cyQiYu C ON B.PZNO = C.QyNO Where Len(wz) * Len(jg) = 0
GO
-- step 14 (composed): card balances from the transaction with the highest serial
update cycard set YE = B.ye from cycard A inner join cybill B on A.kh = B.kh where A.CardLevel < 9 and B.lsh = (select max(lsh) from cybill C where C.kh = A.kh) and A.YE <> B.ye
GO
-- step 15: trimming cyBillRecord to the 100000 newest ids
select (isnull(max(id),0)-100000) as nn from cybillrecord
GO
delete from cybillrecord where id <-75512
GO
-- step 16: received and paid-back amounts of recharges and refunds
update cybill set stje = case when je<0 then -je else 0 end, ssje= case when je>0 then je-zsje else 0 end  where (type in (2,3,8))
GO
-- step 17: type 9 rows with a positive amount are refunds
update cybill set type=3, je=-je, stje=je, ssje=0 where type=9 and je>0
GO
-- embedded database: step 16's rows still due, a filtered index beside the schema's
CREATE INDEX IX_cyBill_split_due ON cyBill (type, je, zsje, stje, ssje) WHERE (type in (2,3,8)) and (stje <> case when je<0 then -je else 0 end or ssje <> case when je>0 then je-zsje else 0 end)
GO
-- embedded database: step 16 on the rows whose split is due
update cybill set stje = case when je<0 then -je else 0 end, ssje= case when je>0 then je-zsje else 0 end  where (type in (2,3,8)) and (stje <> case when je<0 then -je else 0 end or ssje <> case when je>0 then je-zsje else 0 end)
GO
-- embedded database: step 4's walk over the distinct operators of cyBill
select top 1 czy from cybill order by czy
GO
select top 1 czy from cybill where czy > '0' order by czy
GO
-- embedded database: step 4, whether an operator text is read as 99
select czy from (select top 1 czy from cybill where czy = '99') t where czy=99
GO
-- embedded database: step 4 on the rows of the texts read as 99
update cybill set rq = A.strdatetime, jh= A.nmacid, czy=(case when B.Type=2 then a.nmanagecard else 0 end),  bak='#OK', cc='', wz='', jg='' from cyBillRecord A  inner join cybill B on (B.czy=99 And B.kh = A.nkh AND B.lsh = A.nserial AND B.ye = A.nLeft) where B.czy in ('99')
GO
