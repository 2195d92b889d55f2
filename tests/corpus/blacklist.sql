-- Statements of the blacklist synchronisation, in the order of one run.

-- (composed) all linked terminals, paused ones included
Select DeviceNO, DevType, IP, Port, JH, CardClass, xh, PauseUse From cyDevice where (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10))
GO
-- (composed) one terminal
Select DeviceNO, DevType, IP, Port, JH, CardClass, xh, PauseUse From cyDevice where (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10)) and jh=10002
GO
-- PrepareBlacklist: drop the connection's work table when present (none yet)
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_black_card')) drop table [dbo].[#cy_black_card]
GO
-- PrepareBlacklist (composed): every card to refuse with every linked terminal
select A.kh as KH, B.jh as JH into #cy_black_card from cyCard A, cyDevice B where A.State in (1,3) and (Left(B.xh, 1)='K' or (B.jh>0 and B.jh<>65021 and B.port>10)) order by B.jh, A.kh
GO
-- PrepareBlacklist: pairs not yet known become state 1
Insert into cyBlackCard(kh, jh, state) select A.kh, A.jh, 1 from #cy_black_card A left join cyBlackCard B on A.kh =b.kh and A.jh = B.jh where B.jh is Null
GO
-- PushBlacklist: what terminal 10002 still has to receive
Select KH, State From cyBlackCard WHERE State > 0 And JH =10002 Order by id
GO
-- PushBlacklist: a card accepted by the terminal
update cyBlackCard set state = 0 where kh = 10057 and JH =10002
GO
-- PushBlacklist: a card dropped by the terminal
delete from cyBlackCard where kh = 10058 and JH =10002
GO
-- log rows
Insert Into cyLog(Even, Operator, Type) Values('D001,10002号机同步黑名单成功', '系统管理员', '1')
GO
Insert Into cyLog(Even, Operator, Type) Values('D003,10004号机同步黑名单失败', '系统管理员', '1')
GO
-- the next run: the work table exists now and is dropped
if exists (select * from tempdb.dbo.sysobjects where id = object_id(N'tempdb.dbo.#cy_black_card')) drop table [dbo].[#cy_black_card]
GO
-- PrepareBlacklist on a serial line (port 19200), all terminals: everything
-- on the linked terminals is sent again; pending removals are kept
update cyBlackCard set state = 1 where state = 0 and jh in (select jh from cyDevice where (Left(xh, 1)='K' or (jh>0 and jh<>65021 and port>10)))
GO
-- the same for one terminal, and after EmptyDevBlack emptied a terminal's list
update cyBlackCard set state = 1 where state = 0 and jh = 10002
GO
-- PrepareBlacklist: a card lost again before its removal was sent stays refused
update cyBlackCard set state = 1 where state = 2 and kh in (select kh from cyCard where State in (1,3))
GO
