-- Tables of a new canteen database: the canteen tables and the host tables
-- the canteen modules read. One statement per batch.
-- Money columns are decimal(10,2); the summary shape tables keep the
-- numeric(18,2) their readers widen them to. Text columns that the modules
-- test with Len(x) = 0 or = '' are NOT NULL DEFAULT ''.

-- ---------------------------------------------------------------------------
-- Host tables: departments, persons, roles and their rights
-- ---------------------------------------------------------------------------

-- Departments. The root department (the company) has DeptID 0 and an empty
-- DeptNum; department numbers grow by two characters per level.
CREATE TABLE deptinfo (
    DeptID int NOT NULL PRIMARY KEY,
    DeptNum varchar(20) NOT NULL DEFAULT '',
    DeptName varchar(50) NOT NULL DEFAULT '',
    deptfullname varchar(200) NOT NULL DEFAULT '',
    deleted int NOT NULL DEFAULT 0
)
GO
CREATE INDEX IX_deptinfo_DeptNum ON deptinfo (DeptNum)
GO

-- Persons. Status: 0 probation, 1 employed, 2 left; negative: not a person
-- the lists show. jsbh is the person's role in sys_js_gn.
CREATE TABLE empinfo (
    EmpID int NOT NULL PRIMARY KEY,
    Kaoqinhao varchar(20) NOT NULL DEFAULT '',
    Gonghao varchar(20) NOT NULL,
    Name varchar(20) NOT NULL DEFAULT '',
    Sex varchar(2) NOT NULL DEFAULT '',
    DeptID int NOT NULL DEFAULT 0,
    Status int NOT NULL DEFAULT 1,
    jsbh int NULL,
    fkyh varchar(32) NOT NULL DEFAULT '',
    yhzh varchar(32) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_empinfo_Gonghao ON empinfo (Gonghao)
GO
CREATE INDEX IX_empinfo_DeptID ON empinfo (DeptID)
GO

-- Roles of the host and the modules each role may open (sys_gnbh is the
-- module code: 702, 732, 733).
CREATE TABLE sys_js (
    sys_jsbh int NOT NULL PRIMARY KEY,
    sys_jsmc varchar(50) NOT NULL DEFAULT '',
    sys_jslx int NOT NULL DEFAULT 0
)
GO
CREATE TABLE sys_js_gn (
    sys_jsbh int NOT NULL,
    sys_gnbh varchar(10) NOT NULL,
    enable int NOT NULL DEFAULT 0,
    PRIMARY KEY (sys_jsbh, sys_gnbh)
)
GO

-- Parameters of the host's access control (MjTYpe is created by the
-- modules on first use).
CREATE TABLE wmmjparam (
    paraname varchar(50) NOT NULL PRIMARY KEY,
    ParaValue varchar(200) NOT NULL DEFAULT ''
)
GO

-- ---------------------------------------------------------------------------
-- Canteen settings
-- ---------------------------------------------------------------------------

CREATE TABLE cyParam (
    ParaName varchar(50) NOT NULL PRIMARY KEY,
    ParaValue varchar(200) NOT NULL DEFAULT ''
)
GO

-- The administrator code, only as salted hashes: kind 'default' (the code
-- as shipped) and, once the site set its own, kind 'site', which wins.
CREATE TABLE cyAdminCode (
    CodeKind varchar(10) NOT NULL PRIMARY KEY,
    CodeHash varchar(200) NOT NULL,
    SetTime datetime NULL,
    SetBy varchar(50) NOT NULL DEFAULT ''
)
GO

CREATE TABLE cyLog (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    rq datetime NOT NULL DEFAULT (getdate()),
    Even varchar(255) NOT NULL DEFAULT '',
    Operator varchar(50) NOT NULL DEFAULT '',
    Type varchar(10) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_cyLog_Type ON cyLog (Type, id)
GO

-- Transaction types (xh is the code stored in cyBill.type).
CREATE TABLE cyType (
    xh int NOT NULL PRIMARY KEY,
    type varchar(20) NOT NULL DEFAULT ''
)
GO

-- Card classes 1 to 8 with their limits.
CREATE TABLE cyCardClass (
    ClassNO int NOT NULL PRIMARY KEY,
    ClassName varchar(30) NOT NULL DEFAULT '',
    DayOnce int NOT NULL DEFAULT 0,
    MaxJeOnce decimal(10,2) NOT NULL DEFAULT 0,
    DayTotal decimal(10,2) NOT NULL DEFAULT 0,
    CardJeMin decimal(10,2) NOT NULL DEFAULT 0,
    CardJeMax decimal(10,2) NOT NULL DEFAULT 0,
    Xfjg int NOT NULL DEFAULT 0,
    zk decimal(10,2) NOT NULL DEFAULT 0
)
GO

-- Organisations (canteens). glk: the canteen's management cards, a comma
-- separated list of operator card numbers.
CREATE TABLE cyJG (
    JGBh varchar(7) NOT NULL PRIMARY KEY,
    JGName varchar(20) NOT NULL DEFAULT '',
    glk varchar(10) NOT NULL DEFAULT '1'
)
GO

-- Terminal locations; each belongs to an organisation.
CREATE TABLE cyQiYu (
    QYNO varchar(10) NOT NULL PRIMARY KEY,
    QyName varchar(20) NOT NULL DEFAULT '',
    JGNO varchar(10) NOT NULL DEFAULT '',
    BAK varchar(50) NOT NULL DEFAULT ''
)
GO

-- Meal periods C001 breakfast, C002 lunch, C003 dinner, C004 late-night
-- snack; times are "HH:mm" texts, a period whose begin is after its end
-- crosses midnight.
CREATE TABLE cyCanCi (
    XH varchar(4) NOT NULL PRIMARY KEY,
    CCName varchar(20) NOT NULL DEFAULT '',
    BeginTime varchar(5) NOT NULL DEFAULT '',
    EndTime varchar(5) NOT NULL DEFAULT '',
    AutoDE decimal(10,2) NOT NULL DEFAULT 0,
    wbyxjc bit NOT NULL DEFAULT 0,
    wbdkje decimal(10,2) NOT NULL DEFAULT 0,
    bcBeginTime varchar(5) NOT NULL DEFAULT '',
    bcEndTime varchar(5) NOT NULL DEFAULT '',
    bcyxkc bit NOT NULL DEFAULT 0,
    bctqfz int NOT NULL DEFAULT 0,
    bcje decimal(10,2) NOT NULL DEFAULT 0,
    bccs int NOT NULL DEFAULT 0,
    bak varchar(50) NOT NULL DEFAULT ''
)
GO

-- Set meals A to Z (created here in the layout the settings window would
-- create it in).
CREATE TABLE cytcsz (
    [id] [int] IDENTITY (1, 1) NOT NULL PRIMARY KEY,
    [tcbh] [varchar] (1) NOT NULL,
    [tcmc] [varchar] (50) NOT NULL,
    [tcje] [numeric](18, 2) NOT NULL default 0.00,
    [bDate] [datetime] NOT NULL DEFAULT (getdate()),
    [eDate] [datetime] NOT NULL DEFAULT ('2050-01-01'),
    [zuao_flag] [bit] DEFAULT 0,
    [zhong_flag] [bit] DEFAULT 1,
    [wang_flag] [bit] DEFAULT 0,
    [yie_flag] [bit] DEFAULT 0,
    [flag] [bit] DEFAULT 0,
    [bak] [varchar] (50)
)
GO

-- ---------------------------------------------------------------------------
-- Terminals
-- ---------------------------------------------------------------------------

-- Terminal models; nFlag 0 = model series 1, 1 = series 2.
CREATE TABLE cyDevXH (
    xhid int NOT NULL PRIMARY KEY,
    xhname varchar(20) NOT NULL DEFAULT '',
    nFlag int NOT NULL DEFAULT 0
)
GO

-- Device uses.
CREATE TABLE [cySbyt] (
    [xh] [int] NOT NULL PRIMARY KEY,
    [yt] [varchar] (20) NOT NULL DEFAULT (''),
    [mc] [varchar] (20) NOT NULL DEFAULT ('*'),
    [cjsd] [varchar] (60) NOT NULL DEFAULT ('00:00-23:59'),
    [tjlx] [int] NOT NULL DEFAULT (0)
)
GO

-- The terminal registry. JH is the machine number (65021: the card
-- issuer); DevState and IsBusy are kept by the gathering service.
CREATE TABLE cyDevice (
    DeviceNO varchar(5) NOT NULL PRIMARY KEY,
    JH int NOT NULL DEFAULT 0,
    PZNO varchar(10) NOT NULL DEFAULT '',
    DevType varchar(10) NOT NULL DEFAULT '',
    IP varchar(15) NOT NULL DEFAULT '',
    Port int NOT NULL DEFAULT 0,
    DNS varchar(20) NOT NULL DEFAULT '',
    bak char(10) NOT NULL DEFAULT '',
    CardClass int NOT NULL DEFAULT 255,
    PauseUse bit NOT NULL DEFAULT 0,
    AutoDE bit NOT NULL DEFAULT 0,
    XiaoCan bit NOT NULL DEFAULT 0,
    xh2 varchar(20) NOT NULL DEFAULT '',
    xh char(20) NOT NULL DEFAULT '',
    sbyt int NOT NULL DEFAULT 0,
    DevState int NOT NULL DEFAULT 0,
    IsBusy int NOT NULL DEFAULT 0
)
GO
CREATE INDEX IX_cyDevice_JH ON cyDevice (JH)
GO

-- What each terminal's blacklist still needs: state 0 on the terminal,
-- 1 to add, 2 to remove, 3 blacklisted and never sent.
CREATE TABLE cyBlackCard (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    kh int NOT NULL,
    jh int NOT NULL,
    state int NOT NULL DEFAULT 1
)
GO
CREATE INDEX IX_cyBlackCard_jh ON cyBlackCard (jh, state)
GO
CREATE INDEX IX_cyBlackCard_kh ON cyBlackCard (kh, jh)
GO

-- ---------------------------------------------------------------------------
-- Cards and the office transactions
-- ---------------------------------------------------------------------------

-- Cards. CardLevel: card class 1 to 8, 9 management card. State: 0 valid,
-- 1 reported lost, 3 closed.
CREATE TABLE cyCard (
    kh int NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    CardLevel int NOT NULL DEFAULT 1,
    State int NOT NULL DEFAULT 0,
    FKDate datetime NOT NULL DEFAULT (getdate()),
    yxrq datetime NULL,
    khje decimal(10,2) NOT NULL DEFAULT 0,
    ssje decimal(10,2) NOT NULL DEFAULT 0,
    zsje decimal(10,2) NOT NULL DEFAULT 0,
    sxf decimal(10,2) NOT NULL DEFAULT 0,
    yj decimal(10,2) NOT NULL DEFAULT 0,
    yj2 numeric(18,2) NOT NULL DEFAULT 0,
    YE decimal(10,2) NOT NULL DEFAULT 0,
    glkh int NOT NULL DEFAULT 0,
    lsh int NOT NULL DEFAULT 1,
    bak varchar(50) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_cyCard_empid ON cyCard (empid)
GO

-- Recharges (jytype 2) and refunds (jytype 3) at the card issuer.
CREATE TABLE cyCZ (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    Kh int NOT NULL,
    jytype int NOT NULL DEFAULT 2,
    jyrq datetime NOT NULL DEFAULT (getdate()),
    oldje decimal(10,2) NOT NULL DEFAULT 0,
    newje decimal(10,2) NOT NULL DEFAULT 0,
    ssje decimal(10,2) NOT NULL DEFAULT 0,
    zsje decimal(10,2) NOT NULL DEFAULT 0,
    glkh int NOT NULL DEFAULT 0,
    lsh int NOT NULL DEFAULT 0,
    bak varchar(50) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_cyCZ_Kh ON cyCZ (Kh, lsh)
GO

-- Subsidies; hasbz = 1 once the subsidy reached the card.
CREATE TABLE cyBZ (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    Kh int NOT NULL,
    czrq datetime NOT NULL DEFAULT (getdate()),
    bzje decimal(10,2) NOT NULL DEFAULT 0,
    sjbzje decimal(10,2) NOT NULL DEFAULT 0,
    ye decimal(10,2) NOT NULL DEFAULT 0,
    glk int NOT NULL DEFAULT 0,
    lsh int NOT NULL DEFAULT 0,
    hasbz int NOT NULL DEFAULT 0,
    bak varchar(50) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_cyBZ_Kh ON cyBZ (Kh, lsh)
GO

-- Account closings; lsh 99999 marks a closing for card replacement.
CREATE TABLE cyXH (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    Kh int NOT NULL,
    xhrq datetime NOT NULL DEFAULT (getdate()),
    oldje decimal(10,2) NOT NULL DEFAULT 0,
    yj decimal(10,2) NOT NULL DEFAULT 0,
    zjje decimal(10,2) NOT NULL DEFAULT 0,
    stje decimal(10,2) NOT NULL DEFAULT 0,
    glkh int NOT NULL DEFAULT 0,
    lsh int NOT NULL DEFAULT 0,
    bak varchar(50) NOT NULL DEFAULT ''
)
GO
CREATE INDEX IX_cyXH_Kh ON cyXH (Kh)
GO

-- Reports of lost cards (czlx 1) and found cards (czlx 2).
CREATE TABLE cyGSjG (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    kh int NOT NULL,
    empid int NOT NULL DEFAULT 0,
    czlx int NOT NULL DEFAULT 1,
    czrq datetime NOT NULL DEFAULT (getdate()),
    czy varchar(10) NOT NULL DEFAULT '',
    bak varchar(50) NOT NULL DEFAULT ''
)
GO

-- Card replacements: the old card's balance moves to the new card.
CREATE TABLE cyHK (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    oldkh int NOT NULL,
    newkh int NOT NULL,
    ye decimal(10,2) NOT NULL DEFAULT 0,
    hkrq datetime NOT NULL DEFAULT (getdate()),
    czy varchar(10) NOT NULL DEFAULT '',
    bak varchar(50) NOT NULL DEFAULT ''
)
GO

-- Daily takings settled per canteen.
CREATE TABLE cyYYJS (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    jsrq datetime NOT NULL DEFAULT (getdate()),
    jg varchar(10) NOT NULL DEFAULT '',
    je decimal(10,2) NOT NULL DEFAULT 0,
    cs int NOT NULL DEFAULT 0,
    czy varchar(10) NOT NULL DEFAULT '',
    bak varchar(50) NOT NULL DEFAULT ''
)
GO

-- Bank transfers into the card system; HasCZ = 1 once loaded onto the card
-- at terminal CzJH.
CREATE TABLE cyZzcz (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    gh varchar(20) NOT NULL DEFAULT '',
    KH int NOT NULL DEFAULT 0,
    CzType int NOT NULL DEFAULT 0,
    Czje decimal(10,2) NOT NULL DEFAULT 0,
    sjCzje decimal(10,2) NOT NULL DEFAULT 0,
    HasCZ int NOT NULL DEFAULT 0,
    Operator varchar(20) NOT NULL DEFAULT '',
    Djrq datetime NOT NULL DEFAULT (getdate()),
    Czrq datetime NULL,
    Yxrq datetime NULL,
    CzJH int NOT NULL DEFAULT 0,
    YE decimal(10,2) NOT NULL DEFAULT 0,
    Lsh int NOT NULL DEFAULT 0,
    old_ye decimal(10,2) NOT NULL DEFAULT 0,
    old_lsh int NOT NULL DEFAULT 0,
    Stamp bigint NOT NULL DEFAULT 0,
    OrderID varchar(50) NOT NULL DEFAULT '',
    bak varchar(50) NOT NULL DEFAULT ''
)
GO

-- Staff allowed to take lunch early, each entry with a validity range.
CREATE TABLE cyTqRs (
    [Id] int not null primary key IDENTITY(1,1),
    [EmpID] int not null,
    [bDate] DateTime not null,
    [eDate] DateTime not null,
    [djrq] DateTime not null default getdate(),
    [Lock] int not null default 0
)
GO

-- ---------------------------------------------------------------------------
-- Transactions
-- ---------------------------------------------------------------------------

-- Records gathered from the terminals. (nKh, nSerial, strDateTime) is the
-- duplicate key the merge tests; it is not declared unique so that a
-- terminal that hands over two different records under one key cannot
-- block its own merge for good.
CREATE TABLE cyBillRecord (
    Id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    nTypeID int NOT NULL,
    nKh int NOT NULL,
    nSerial int NOT NULL,
    nValue float NOT NULL,
    nLeft float NOT NULL,
    nMacID int NOT NULL,
    nManageCard int NOT NULL,
    strDateTime varchar(16) NOT NULL
)
GO
CREATE INDEX IX_cyBillRecord_Key ON cyBillRecord (nKh, nSerial, strDateTime)
GO
CREATE INDEX IX_cyBillRecord_nMacID ON cyBillRecord (nMacID)
GO

-- Terminal records whose type code the store could not classify; the
-- consolidation settles them.
CREATE TABLE cyQuestion (
    Id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    nTypeID int NOT NULL,
    nKh int NOT NULL,
    nSerial int NOT NULL,
    nValue float NOT NULL,
    nLeft float NOT NULL,
    nMacID int NOT NULL,
    nManageCard int NOT NULL,
    strDateTime varchar(16) NOT NULL
)
GO

-- Every money movement of every card, built by the consolidation.
CREATE TABLE cyBill (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    empid int NOT NULL DEFAULT 0,
    kh int NOT NULL DEFAULT 0,
    type int NOT NULL DEFAULT 0,
    rq datetime NOT NULL DEFAULT (getdate()),
    je decimal(10,2) NOT NULL DEFAULT 0,
    ye decimal(10,2) NOT NULL DEFAULT 0,
    ssje decimal(10,2) NOT NULL DEFAULT 0,
    zsje decimal(10,2) NOT NULL DEFAULT 0,
    stje decimal(10,2) NOT NULL DEFAULT 0,
    zjje decimal(10,2) NOT NULL DEFAULT 0,
    yj decimal(10,2) NOT NULL DEFAULT 0,
    sxf decimal(10,2) NOT NULL DEFAULT 0,
    czy varchar(10) NOT NULL DEFAULT '0',
    jh int NOT NULL DEFAULT 0,
    lsh int NOT NULL DEFAULT 0,
    bc int NOT NULL DEFAULT 0,
    cc varchar(4) NOT NULL DEFAULT '',
    wz varchar(10) NOT NULL DEFAULT '',
    jg varchar(10) NOT NULL DEFAULT '',
    bak varchar(50) NOT NULL DEFAULT '',
    tc int NOT NULL DEFAULT 0
)
GO
CREATE INDEX IX_cyBill_kh ON cyBill (kh, lsh)
GO
CREATE INDEX IX_cyBill_rq ON cyBill (rq)
GO
CREATE INDEX IX_cyBill_type ON cyBill (type, rq)
GO
CREATE INDEX IX_cyBill_empid ON cyBill (empid, rq)
GO
CREATE INDEX IX_cyBill_jh ON cyBill (jh)
GO
-- The consolidation's filters: rows of a type still without a meal period
-- (cc = '') or meal number (bc = 0), rows of a terminal still without a
-- location or organisation (wz = '' or jg = '').
CREATE INDEX IX_cyBill_type_cc ON cyBill (type, cc)
GO
CREATE INDEX IX_cyBill_type_bc ON cyBill (type, bc)
GO
CREATE INDEX IX_cyBill_jh_wz ON cyBill (jh, wz, jg)
GO
-- With IX_cyBill_jh_wz: a terminal's rows still without an organisation,
-- found by a seek whatever their location.
CREATE INDEX IX_cyBill_jh_jg ON cyBill (jh, jg)
GO
-- The operators of the ledger, each distinct czy found by a seek, and an
-- operator's rows still without an organisation.
CREATE INDEX IX_cyBill_czy_jg ON cyBill (czy, jg)
GO
-- Recharge and refund rows whose amount split is already right are found
-- from the index alone, so a run with nothing new reads no table rows.
CREATE INDEX IX_cyBill_type_amounts ON cyBill (type, je, zsje, stje, ssje)
GO
-- Whether a terminal record is in cyBill already (kh, lsh, ye), and whether
-- its row is still provisional (czy), answered from the index alone.
CREATE INDEX IX_cyBill_record ON cyBill (kh, lsh, ye, czy)
GO

-- Correction refunds at the card issuer, one row per refund: written before
-- the card is, settled after it (State 0 pending, 1 recorded in cyBill as
-- RefundID, 2 cancelled: the card was not written). BillID is the corrected
-- consumption; its rows in State 0 and 1 never add up to more than its
-- amount. ye0 and lsh are the balance and serial read from the card, ye the
-- balance written; rq, jh, czy and bak are those of the refund row.
CREATE TABLE cyBillRefund (
    id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    BillID int NOT NULL,
    empid int NOT NULL DEFAULT 0,
    kh int NOT NULL,
    je decimal(10,2) NOT NULL,
    ye0 decimal(10,2) NOT NULL,
    ye decimal(10,2) NOT NULL,
    lsh int NOT NULL,
    rq datetime NOT NULL,
    jh int NOT NULL DEFAULT 0,
    czy varchar(10) NOT NULL DEFAULT '0',
    bak varchar(50) NOT NULL DEFAULT '',
    State int NOT NULL DEFAULT 0,
    RefundID int NOT NULL DEFAULT 0,
    StartTime datetime NOT NULL,
    EndTime datetime NULL
)
GO
CREATE INDEX IX_cyBillRefund_BillID ON cyBillRefund (BillID, State)
GO
CREATE INDEX IX_cyBillRefund_State ON cyBillRefund (State, kh)
GO

-- ---------------------------------------------------------------------------
-- Shapes of the summary results (rows live in the report windows only)
-- ---------------------------------------------------------------------------

CREATE TABLE cyRepHZ (
    jg_bm varchar(50) NULL,
    wz_gh varchar(20) NULL,
    jh_kh int NULL,
    zcje numeric(18,2) NULL,
    zccs int NULL,
    wcje numeric(18,2) NULL,
    wccs int NULL,
    wanJE numeric(18,2) NULL,
    wanCS int NULL,
    yxje numeric(18,2) NULL,
    yxcs int NULL,
    hzje numeric(18,2) NULL,
    hzcs int NULL,
    mfcs int NULL
)
GO

CREATE TABLE cyRepHZ3 (
    jg_bm varchar(50) NULL,
    wz_gh varchar(20) NULL,
    jh_kh varchar(10) NULL,
    zcje numeric(18,2) NULL,
    zccs int NULL,
    wcje numeric(18,2) NULL,
    wccs int NULL,
    wanJE numeric(18,2) NULL,
    wanCS int NULL,
    yxje numeric(18,2) NULL,
    yxcs int NULL,
    hzje numeric(18,2) NULL,
    hzcs int NULL,
    mfcs int NULL
)
GO

CREATE TABLE cyRSHZ (
    bm varchar(50) NULL,
    gh varchar(20) NULL,
    name varchar(20) NULL,
    kh varchar(10) NULL,
    lsh1 int NULL,
    lsh2 int NULL,
    ye1 numeric(18,2) NULL,
    InJe numeric(18,2) NULL,
    OutJe numeric(18,2) NULL,
    ye2 numeric(18,2) NULL,
    bak varchar(50) NULL
)
GO
