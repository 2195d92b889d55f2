-- Statements of the gathered-record store, in the order one gather of
-- terminal D001 (machine 10002) sends them, then the replay of logged
-- records of the report modules. Statements marked (composed) are built by
-- the store from the layouts it owns; their exact text is the store's.

-- setup: a raw record that an older run logged as unreadable
Insert Into cyLog(Even, Operator, Type) Values('000000100236000001250000120021060212155001210002', '无效数据', '99')
GO
-- EnsureStagingTable (composed): the staging table of terminal D001, machine 10002
CREATE TABLE [cy_D001_10002] ([Id] [int] not null primary key IDENTITY(1,1), [nTypeID] [int] not null, [nKh] [int] not null, [nSerial] [int] not null, [nValue] [float] not null, [nLeft] [float] not null, [nMacID] [int] not null, [nManageCard] [int] not null, [strDateTime] [varchar] (16) COLLATE Chinese_PRC_CI_AS NOT NULL)
GO
-- StoreRecord (composed): one consumption record (the store binds these values as parameters)
Insert Into [cy_D001_10002](nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) Values(6, 12.5, 36.2, 10002, 10023, '2026-12-28 12:05', 131, 0)
GO
-- StoreRecord (composed): the same record delivered twice
Insert Into [cy_D001_10002](nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) Values(6, 12.5, 36.2, 10002, 10023, '2026-12-28 12:05', 131, 0)
GO
-- StoreRecord (composed): a meal-order deduction for slot 6
Insert Into [cy_D001_10002](nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) Values(11, 10, 26.2, 10002, 10023, '2026-12-28 12:30', 132, 70)
GO
-- StoreRecord (composed): a record with an unknown type code goes to cyQuestion
Insert Into cyQuestion(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) Values(12, 3, 23.2, 10002, 10023, '2026-12-28 12:40', 133, 0)
GO
-- StoreRecord: an unreadable record is logged
Insert Into cyLog(Even, Operator, Type) Values('000001002399000001250000120026122812455001410002', '无效数据', '99')
GO
-- MergeStaging: how many rows are staged?
SELECT Count(*) as NN FROM [cy_D001_10002]
GO
-- MergeStaging (composed): the distinct staged rows that cyBillRecord does not hold yet
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) select distinct nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard from [cy_D001_10002] A where not exists (select 1 from cyBillRecord B where B.nKh = A.nKh and B.nSerial = A.nSerial and B.strDateTime = A.strDateTime)
GO
-- MergeStaging: a second merge of the same rows adds nothing
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) select distinct nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard from [cy_D001_10002] A where not exists (select 1 from cyBillRecord B where B.nKh = A.nKh and B.nSerial = A.nSerial and B.strDateTime = A.strDateTime)
GO
-- MergeStaging (composed): the administration variant drops the staging table
drop table [cy_D001_10002]
GO
-- MergeStaging: the log row of a merge
Insert Into cyLog(Even, Operator, Type) Values('cy_D001_10002, 采集成功, 记录数:2', '采集数据', '9')
GO
-- EnsureStagingTable (composed): the replay's staging table
CREATE TABLE [cy_ErrLog_data] ([Id] [int] not null primary key IDENTITY(1,1), [nTypeID] [int] not null, [nKh] [int] not null, [nSerial] [int] not null, [nValue] [float] not null, [nLeft] [float] not null, [nMacID] [int] not null, [nManageCard] [int] not null, [strDateTime] [varchar] (16) COLLATE Chinese_PRC_CI_AS NOT NULL)
GO
-- EnsureStagingTable: the report variant empties an existing staging table
truncate Table [cy_ErrLog_data]
GO
-- ReplayLoggedRecords: the logged unreadable records after position 0
select * from cylog where rq > '2021-01-01' and type=99 and id>0 order by id
GO
-- ReplayLoggedRecords (composed): a replayed record
Insert Into [cy_ErrLog_data](nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) Values(6, 1.25, 12, 10002, 10023, '2021-06-02 12:15', 50012, 1)
GO
-- MergeStaging on the replay's staging table
SELECT Count(*) as NN FROM [cy_ErrLog_data]
GO
insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) select distinct nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard from [cy_ErrLog_data] A where not exists (select 1 from cyBillRecord B where B.nKh = A.nKh and B.nSerial = A.nSerial and B.strDateTime = A.strDateTime)
GO
-- MergeStaging: the report variant empties the staging table
truncate Table [cy_ErrLog_data]
GO
Insert Into cyLog(Even, Operator, Type) Values('cy_ErrLog_data, 采集成功, 记录数:1', '采集数据', '9')
GO
-- IsBlackCard: is card 10057 blacklisted?
Select KH From cyBlackCard WHERE State in (1,3) and kh =10057
GO
