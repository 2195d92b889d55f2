-- Rows a new canteen database needs. One statement per batch.

-- Transaction types.
INSERT INTO cyType (xh, type) VALUES (1, '发卡')
GO
INSERT INTO cyType (xh, type) VALUES (2, '发卡机充值')
GO
INSERT INTO cyType (xh, type) VALUES (3, '正常退款')
GO
INSERT INTO cyType (xh, type) VALUES (4, '销户')
GO
INSERT INTO cyType (xh, type) VALUES (5, '补助')
GO
INSERT INTO cyType (xh, type) VALUES (6, '现场消费')
GO
INSERT INTO cyType (xh, type) VALUES (7, '纠错退款')
GO
INSERT INTO cyType (xh, type) VALUES (8, '现场充值')
GO
INSERT INTO cyType (xh, type) VALUES (9, '未知1')
GO
INSERT INTO cyType (xh, type) VALUES (10, '未知2')
GO
INSERT INTO cyType (xh, type) VALUES (11, '报餐预扣')
GO
INSERT INTO cyType (xh, type) VALUES (12, '撤报退款')
GO

-- Parameters the modules update but never create: the security password
-- (empty: not set yet), the pause request of the gathering service, the
-- keys of the meal-order terminals, the early-lunch cut-off and the default
-- card validity date.
INSERT INTO cyParam (ParaName, ParaValue) VALUES ('SYSMM', '')
GO
INSERT INTO cyParam (ParaName, ParaValue) VALUES ('PauseSvr', '0')
GO
INSERT INTO cyParam (ParaName, ParaValue) VALUES ('bKeyValue', '1111111111111111')
GO
INSERT INTO cyParam (ParaName, ParaValue) VALUES ('TqTime', '12:00')
GO
INSERT INTO cyParam (ParaName, ParaValue) VALUES ('CardYXRQ', '2030-12-31')
GO

-- The shipped administrator code (a salted hash), in force until the site
-- sets its own (canteen-host --set-admin-code).
INSERT INTO cyAdminCode (CodeKind, CodeHash) VALUES ('default', 'pbkdf2-sha256$120000$7d727d3fa1603e00555fd351b127fb1c$49246c5f3b9591e5423b4b7789874744026bc6c269bb32d30010643fd77a4bed')
GO

-- The root department: the company.
INSERT INTO deptinfo (DeptID, DeptNum, DeptName, deptfullname, deleted) VALUES (0, '', '本单位', '本单位', 0)
GO

-- The administrator's role, its rights to the three canteen modules
-- (702 terminals, 732 transactions, 733 income/expense) and the
-- administrator himself, whose person number 1201 is the operator id the
-- modules assume before an operator record is read (person view v_kq1201rs).
INSERT INTO sys_js (sys_jsbh, sys_jsmc, sys_jslx) VALUES (1, '系统管理员', 1)
GO
INSERT INTO sys_js_gn (sys_jsbh, sys_gnbh, enable) VALUES (1, '702', 1)
GO
INSERT INTO sys_js_gn (sys_jsbh, sys_gnbh, enable) VALUES (1, '732', 1)
GO
INSERT INTO sys_js_gn (sys_jsbh, sys_gnbh, enable) VALUES (1, '733', 1)
GO
INSERT INTO empinfo (EmpID, Kaoqinhao, Gonghao, Name, DeptID, Status, jsbh) VALUES (1201, 'admin', 'admin', '系统管理员', 0, 1, 1)
GO

-- Device uses.
INSERT INTO cySbyt (xh, yt, mc, cjsd, tjlx) VALUES (0, '普通设备', '食堂消费(小计)', '08:00-11:00;13:00-16:00', 0)
GO
INSERT INTO cySbyt (xh, yt, mc, cjsd, tjlx) VALUES (1, '食堂送餐车', '餐车消费(小计)', '00:00-23:59', 0)
GO
INSERT INTO cySbyt (xh, yt, mc, cjsd, tjlx) VALUES (2, '公司班车', '乘车消费(小计)', '00:00-23:59', 1)
GO
INSERT INTO cySbyt (xh, yt, mc, cjsd, tjlx) VALUES (3, '车间消费机', '车间消费(小计)', '08:00-11:00;13:00-16:00', 0)
GO

-- Terminal models of both series (nFlag 0: series 1, 1: series 2).
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (1, 'RK730', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (4, 'RK840', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (5, 'DK840', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (6, 'K256', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (7, 'DN840', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (8, 'K290', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (9, 'WT08', 0)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (20, 'W715', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (21, 'K731', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (30, 'W725', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (31, 'K741', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (32, 'K743', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (33, 'K745', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (34, 'K256', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (35, 'WT08', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (42, 'WK730', 1)
GO
INSERT INTO cyDevXH (xhid, xhname, nFlag) VALUES (43, 'WK840', 1)
GO

-- The eight card classes, named by number until the settings rename them.
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (1, '1卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (2, '2卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (3, '3卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (4, '4卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (5, '5卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (6, '6卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (7, '7卡类')
GO
INSERT INTO cyCardClass (ClassNO, ClassName) VALUES (8, '8卡类')
GO

-- The four meal periods; they cover the whole day, the late-night snack
-- crosses midnight. New periods cannot be added in the settings.
INSERT INTO cyCanCi (XH, CCName, BeginTime, EndTime, AutoDE, wbyxjc, wbdkje, bcBeginTime, bcEndTime, bcyxkc, bctqfz, bcje, bccs, bak) VALUES ('C001', '早餐', '06:00', '09:59', 3.00, 0, 0.01, '00:01', '05:30', 0, 30, 3.00, 1, '')
GO
INSERT INTO cyCanCi (XH, CCName, BeginTime, EndTime, AutoDE, wbyxjc, wbdkje, bcBeginTime, bcEndTime, bcyxkc, bctqfz, bcje, bccs, bak) VALUES ('C002', '午餐', '10:00', '15:59', 10.00, 0, 0.01, '00:01', '09:30', 0, 30, 10.00, 1, '')
GO
INSERT INTO cyCanCi (XH, CCName, BeginTime, EndTime, AutoDE, wbyxjc, wbdkje, bcBeginTime, bcEndTime, bcyxkc, bctqfz, bcje, bccs, bak) VALUES ('C003', '晚餐', '16:00', '21:59', 8.00, 0, 0.01, '00:01', '15:30', 0, 30, 8.00, 1, '')
GO
INSERT INTO cyCanCi (XH, CCName, BeginTime, EndTime, AutoDE, wbyxjc, wbdkje, bcBeginTime, bcEndTime, bcyxkc, bctqfz, bcje, bccs, bak) VALUES ('C004', '夜宵', '22:00', '05:59', 6.00, 0, 0.01, '00:01', '21:30', 0, 30, 6.00, 1, '')
GO

-- Set meals A to Z, as the settings window creates them.
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('A', '套餐A', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('B', '套餐B', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('C', '套餐C', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('D', '套餐D', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('E', '套餐E', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('F', '套餐F', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('G', '套餐G', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('H', '套餐H', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('I', '套餐I', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('J', '套餐J', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('K', '套餐K', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('L', '套餐L', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('M', '套餐M', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('N', '套餐N', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('O', '套餐O', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('P', '套餐P', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Q', '套餐Q', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('R', '套餐R', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('S', '套餐S', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('T', '套餐T', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('U', '套餐U', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('V', '套餐V', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('W', '套餐W', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('X', '套餐X', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Y', '套餐Y', '0.00', '2011-01-01', '2030-01-01')
GO
insert into cytcsz(tcbh,tcmc,tcje,bdate,edate) values('Z', '套餐Z', '0.00', '2011-01-01', '2030-01-01')
GO
