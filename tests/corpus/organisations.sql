-- Statements of the organisation list, the maintenance console and the
-- canteen data initialisation (its statements are in dbhelpers.sql).

-- organisation list
Select JGbh, JGName From cyJG Order By JGbh
GO
-- insert: the next free organisation code
Select JGBh From cyJG Order By JGBh
GO
-- delete: is the organisation still named by a location? (TableExists, then ValueExists)
select UPPER(name) from dbo.sysobjects where UPPER(name) like 'cyQiYu'
GO
Select JGNO From cyQiYu Where JGNO = 'G002'
GO
-- the settings window reopens its organisation list
Select JGBH, JGName From cyJG order by jgbh
GO
-- maintenance console: a double click on a table name
select * from cyJG
GO
-- maintenance console: a typed command
update cyJG set JGName = '第一食堂' where JGBh = 'G001'
GO
