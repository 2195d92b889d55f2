-- Statements of gathering transactions from the terminals (the store's
-- own statements are in recordstore.sql).

-- all terminals to gather
Select DeviceNO, DevType, IP, Port, JH, CardClass, xh From cyDevice Where PauseUse = 0 And devtype <> '发卡机'
GO
-- one terminal to gather (pop-up menu)
Select DeviceNO, DevType, IP, Port, JH, CardClass, xh From cyDevice Where PauseUse = 0 And devtype <> '发卡机' And JH=10002
GO
-- log row of a successful gather
Insert Into cyLog(Even, Operator, Type) Values('D001,10002号机采集成功，记录:35', '系统管理员', '1')
GO
-- log row of a failed gather
Insert Into cyLog(Even, Operator, Type) Values('D003,10004号机采集失败', '系统管理员', '1')
GO
