INSERT INTO cyParam (ParaName, ParaValue) VALUES ('LastLogID', '1')
GO
