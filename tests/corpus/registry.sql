-- Statements of the terminal registry window.

-- the registry list
Select * From cyDevice order by deviceNo
GO
-- the location look-up list
Select QYNO, QYName From cyQiYu order by QYNO
GO
-- the device-use look-up list
select * from cySbyt order by xh
GO
-- model list of series 2: K256 and WT08 present?
Select xhname From cyDevXH where nflag=1 and xhname='K256'
GO
insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'K256', 1 from cydevxh as id
GO
Select xhname From cyDevXH where nflag=1 and  xhname='WT08'
GO
insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'WT08', 1 from cydevxh as id
GO
Select xhname From cyDevXH where nflag=1 Order By xhid
GO
-- model list of series 1: DN840, K290 and WT08 present?
Select xhname From cyDevXH where xhname='DN840'
GO
insert into cyDevXH(xhid, xhname)  select max(xhid)+1, 'DN840' from cydevxh as id
GO
Select xhname From cyDevXH where nflag=0 and xhname='K290'
GO
insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'K290', 0 from cydevxh as id
GO
Select xhname From cyDevXH where nflag=0 and  xhname='WT08'
GO
insert into cyDevXH(xhid, xhname, nflag)  select max(xhid)+1, 'WT08', 0 from cydevxh as id
GO
Select xhname From cyDevXH where nflag=0 Order By xhid
GO
-- card class names for the eight check boxes
Select ClassName From cyCardClass Order By ClassNO
GO
-- insert: the next free device number
Select DeviceNO From cyDevice Order By DeviceNO
GO
-- save: is the new machine number used by another row?
Select JH From cyDevice Where JH = '10009'
GO
-- save: has the old machine number transactions?
Select jh From cyBill Where jh = '10003'
GO
-- save: a machine number change moves the terminal's history
update cyBillRecord set nMacId=10009 where nMacId=10003
GO
update cyBill set jh=10009 where jh=10003
GO
delete from cyblackcard where jh=10003
GO
Insert Into cyLog(Even, Operator, Type) Values('修改机号(换机): 旧机号[10003]变更为新机号[10009]', '系统管理员', '1')
GO
