-- Statements of the time synchronisation.

-- (composed) all terminals: not paused and linked (the test of IsLinkedTerminal)
Select DevType, IP, Port, JH, xh From cyDevice where PauseUse = 0 and (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10))
GO
-- one terminal
Select DevType, IP, Port, JH, xh From cyDevice where jh=10002
GO
-- log rows
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.11,10002号机设置时间成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('127.0.0.13,10004号机设置时间失败', '系统管理员', '1')
GO
