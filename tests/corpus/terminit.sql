-- Statements of the terminal initialisation and the history gathering.

-- initialisation: the selected terminal
Select IP, Port, JH, xh  From cyDevice Where DeviceNO = 'D001'
GO
-- initialisation: log row
Insert Into cyLog(Even, Operator, Type) Values('10002号机初始化设备成功', '系统管理员', '1')
GO
-- initialisation: the emptied terminal has no blacklist any more
delete from cyblackcard where jh=10002
GO
-- history dialog: an address chosen
Select DeviceNO, IP, Port, JH, xh From cyDevice Where IP = '127.0.0.11'
GO
-- history dialog: a machine number typed
Select DeviceNO, IP, Port, JH, xh From cyDevice Where Jh = '10002'
GO
-- history dialog: log rows
Insert Into cyLog(Even, Operator, Type) Values('机号：10002, IP:127.0.0.11 采集历史记录...', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('机号：10002, IP:127.0.0.11, 成功采集了35条历史数据.', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('机号：10002, IP:127.0.0.11 没有采集到历史记录.', '系统管理员', '1')
GO
