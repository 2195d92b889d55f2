-- Statements of the parameter synchronisation.

-- all terminals but the subsidy terminals without a line
Select * From cyDevice where not(devType='补助机' and jh <255)
GO
-- one terminal
Select * From cyDevice where jh=10002
GO
-- meal periods
Select * From cyCanCi Order By XH
GO
-- card classes
Select * From cyCardClass Order By ClassNO
GO
-- the security password and the meal-order terminal keys
Select ParaValue From cyParam Where ParaName = 'SYSMM'
GO
Select ParaValue From cyParam Where ParaName = 'bKeyValue'
GO
-- pause request before each terminal
Select ParaValue From cyParam Where ParaName = 'PauseSvr'
GO
Update cyParam set ParaValue = '300' Where ParaName = 'PauseSvr'
GO
-- log rows
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002号机设置时间成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002同步卡类成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002同步折扣成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002同步自动定额成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002同步限额成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.13,10004通信失败', '系统管理员', '1')
GO
-- the K family's blacklist emptied for a new password: its cards go again
update cyBlackCard set state = 1 where state = 0 and jh = 10002
GO
delete from cyBlackCard where state = 2 and jh = 10002
GO
