-- Statements of the report window base: log-replay bookkeeping, type
-- correction pass and person search.

-- LogReplayBookkeeping: the stored replay position
select paravalue from cyparam where paraname='LastLogID'
GO
-- LogReplayBookkeeping: create the missing position row
insert into cyparam(paraname,paravalue) values('LastLogID','0') 
GO
-- LogReplayBookkeeping: the log line
Insert Into cyLog(Even, Operator, Type) Values('餐饮数据处理完成(0-1532)', '报表', '9')
GO
-- LogReplayBookkeeping: store the new position
update  cyparam  set paravalue = '1532' where paraname='LastLogID' 
GO
-- TypeCorrectionPass: unchecked recharges and meal-order deductions of the last 60 days
 select * from cybill where rq>'2021-01-01' and rq>getdate()-60 and type in (8,11)  and bak='' order by empid,lsh,rq
GO
-- TypeCorrectionPass: the card's previous transaction
select je,ye from cybill where kh=10023 and lsh=56
GO
-- find: a work number
Select Gonghao as GH From Empinfo Where Gonghao = '1023' OR Name = '1023'
GO
-- find: a name
Select Gonghao as GH From Empinfo Where Gonghao = '王芳' OR Name = '王芳'
GO
