-- Statements of the terminal driver bridge and of the card issuer's link.

-- CardIssuerLink: the card issuer's address (FKJ_JH = 65021)
Select IP, Port, JH, xh From cyDevice Where jh=65021 Order By DeviceNO
GO
-- DriverPathForTerminal: the model of machine 65021
select xh from cydevice where jh=65021
GO
-- RefreshTerminalAddresses: terminals and their host names
Select IP, dns from cyDevice
GO
-- RefreshTerminalAddresses: a host name resolved to a new address
Update cyDevice set IP ='127.0.0.14' Where Dns ='pos-d004.local'
GO
