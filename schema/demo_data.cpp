// The demo site: departments, staff, cards, canteens, terminals and two
// months of transactions, written as the consolidation would have left them
// (every source row has its cyBill row, derived columns filled, card
// balances current), so that a consolidation run over the demo changes
// nothing and the reports show a believable picture at once.

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "schema/schema.h"

namespace canteen::schema {

namespace {

using db::Decimal;
using db::Params;
using db::Value;

// Deterministic on every platform: mt19937's sequence is fixed by the
// standard; the distributions of <random> are not, so none is used.
class Rng {
public:
    // Unsigned arithmetic wraps, so negative and large seeds are fine too; seed 0 starts the
    // generator at 0x5eed.
    explicit Rng(int seed) : g_(static_cast<std::uint32_t>(seed) * 2654435761u + 0x5eedu) {}
    std::uint32_t next() { return g_(); }
    // lo..hi inclusive; an empty range is a fault of the caller.
    int range(int lo, int hi)
    {
        if (hi < lo)
            throw db::DbError(QStringLiteral("Demo data: no number between %1 and %2").arg(lo).arg(hi));
        // One draw per call, reduced by the size of the range: range(0, 59) takes the draw modulo
        // 60. Changing the number of draws anywhere shifts every value drawn after it.
        return lo + static_cast<int>(next() % (static_cast<std::uint32_t>(hi - lo) + 1u));
    }
    // Thousandths: chance(300) holds for the remainders 0 to 299, about 30 % of the draws. It uses
    // up one draw whatever the outcome.
    bool chance(int perThousand) { return static_cast<int>(next() % 1000u) < perThousand; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& a)
    {
        return a[next() % N];
    }

private:
    std::mt19937 g_;
};

// Amounts are added up as whole cents and become decimals with two places only when written: 2050
// gives 20.50.
Decimal yuan(std::int64_t cents)
{
    return Decimal(cents, 2);
}

// One prepared insert statement, run once per row.
class Insert {
public:
    // Builds the statement text once, with one "?" per column, so the values of a later call must
    // come in the order of `columns`. Three columns of cyBlackCard give "INSERT INTO cyBlackCard
    // (kh, jh, state) VALUES (?, ?, ?)".
    Insert(db::Connection& c, QString table, const QStringList& columns) : c_(c)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    void operator()(const Params& values) { c_.execute(sql_, values); }

private:
    // Held by reference: the connection must outlive the statement object.
    db::Connection& c_;
    QString sql_;
};

// A department's id is its position in the list plus one, so the index kept in Person and the
// DeptID in the database differ by one.
struct Dept {
    int id;
    QString num;
    QString name;
    QString fullName;
    int weight; // share of the staff
    bool deleted;
};

// Looked up by `jh`, which must therefore be unique among the terminals.
struct Terminal {
    QString deviceNo;
    int jh;
    QString location;
    QString kind;
    QString ip;
    QString chosen;  // xh2: the model as chosen in the registry (series 2 names)
    QString model;   // xh: the driver model derived from it
    QString canteen; // organisation of the location
    int devState;
};

// One member of staff with the fate drawn for them. At most one of the four dates joins, leaves,
// replaces and lost is set, because one draw chooses between them.
struct Person {
    int empId;
    QString gonghao;
    QString name;
    // Index into the department list, not the DeptID.
    int deptIndex;
    int status; // 0 probation, 1 employed, 2 left
    int role;   // 0: none
    // Moves to the new number when the card is replaced, so it leads to the card in use.
    int kh = 0; // current staff card
    int cardLevel = 1;
    QString canteen;     // usual canteen
    QDate joins;         // card issued in the period (new staff), else invalid
    QDate leaves;        // account closed in the period, else invalid
    QDate replaces;      // card replaced in the period, else invalid
    QDate lost;          // card reported lost (not replaced), else invalid
    bool orders = false; // orders lunches at the meal-order terminal
};

// The running state of a card while the transactions are made up. Balance, serial and time advance
// together with each transaction, and the row in cyCard is written from here at the end.
struct Card {
    int kh;
    int empId;
    int level;
    // 0 in use, 1 reported lost, 3 closed. A card in any state but 0 gets no further transactions.
    int state = 0;
    QDateTime issued;
    std::int64_t khje = 0; // opening amount in cents
    // Deposit in cents, 2000 on ordinary cards and 0 on management cards; paid back when the card
    // is closed without a replacement.
    std::int64_t yj = 0;
    std::int64_t sxf = 0;
    int glkh = 1;
    std::int64_t balance = 0;
    int serial = 1; // serial of the last transaction
    QDateTime last; // time of the last transaction
    QString bak;
};

// The transaction rows being written, with their source.
struct Bill {
    // Types written here: 1 issue, 2 office recharge, 3 office refund, 4 closing, 5 subsidy, 6
    // meal, 7 refunded deduction, 8 recharge at a terminal, 11 meal order, 12 cancelled order.
    // `je` is signed, negative when money leaves the card, and `ye` is the balance afterwards;
    // both are in cents.
    int empId;
    int kh;
    int type;
    QDateTime rq;
    std::int64_t je = 0, ye = 0, ssje = 0, zsje = 0, stje = 0, zjje = 0, yj = 0, sxf = 0;
    QString czy = QStringLiteral("0");
    int jh = 0;
    int lsh = 0;
    // The last digit of the meal code for meals and their refunds, the slot for meal orders; 0
    // otherwise.
    int bc = 0;
    QString cc, wz, jg, bak;
    int tc = 0;
};

const std::array<const char*, 60> kSurnames = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
    "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡",
    "余", "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "姚", "卢", "姜", "崔", "钟", "谭", "陆", "汪", "范", "金"};
const std::array<const char*, 64> kGiven = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰",
                                            "娟", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "建", "文",
                                            "辉", "玲", "鹏", "宇", "浩", "凯", "婷", "雪", "琳", "晨", "欣", "怡", "博",
                                            "俊", "峰", "海", "波", "红", "燕", "萍", "斌", "亮", "宁", "慧", "颖", "倩",
                                            "飞", "鑫", "毅", "瑶", "晶", "成", "德", "国", "荣", "志", "立", "春"};
const std::array<const char*, 5> kBanks = {"工商银行", "建设银行", "农业银行", "中国银行", "招商银行"};

QString personName(Rng& rng)
{
    QString n = QString::fromUtf8(rng.pick(kSurnames)) + QString::fromUtf8(rng.pick(kGiven));
    // A second given character in 62 % of the names, so names have two or three characters.
    if (rng.chance(620))
        n += QString::fromUtf8(rng.pick(kGiven));
    return n;
}

// Four fixed digits and 15 drawn ones, 19 in all; no check digit is computed.
QString accountNumber(Rng& rng)
{
    QString s = QStringLiteral("6222");
    while (s.size() < 19)
        s += QChar(QLatin1Char(static_cast<char>('0' + rng.range(0, 9))));
    return s;
}

QDateTime at(const QDate& d, int h, int m, int s = 0)
{
    return QDateTime(d, QTime(h, m, s));
}

// A time between hour lo and the end of hour hi (whole minutes, or with
// seconds). The draws are sequenced so that every compiler gives the same.
QDateTime randomTime(Rng& rng, const QDate& d, int lo, int hi, bool seconds = false)
{
    // Hour lo to hi inclusive and any minute: 6 and 8 give 06:00 to 08:59. The third draw happens
    // just when seconds are wanted.
    const int h = rng.range(lo, hi);
    const int m = rng.range(0, 59);
    const int s = seconds ? rng.range(0, 59) : 0;
    return at(d, h, m, s);
}

// Meal period by minute of the day, lower bounds inclusive and upper ones exclusive: 10:00 is
// minute 600 and already C002, 21:59 is still C003. The last case spans midnight, so 22:00 and
// 01:30 both give C004.
QString mealCode(const QTime& t)
{
    const int m = t.hour() * 60 + t.minute();
    if (m >= 6 * 60 && m < 10 * 60)
        return QStringLiteral("C001");
    if (m >= 10 * 60 && m < 16 * 60)
        return QStringLiteral("C002");
    if (m >= 16 * 60 && m < 22 * 60)
        return QStringLiteral("C003");
    return QStringLiteral("C004");
}

// True for six equal digits and for the listed runs. The text must not be empty, since its first
// character is read.
bool weakPassword(const QString& p)
{
    if (p.count(p.at(0)) == p.size())
        return true;
    static const QStringList runs = {QStringLiteral("012345"), QStringLiteral("123456"), QStringLiteral("654321")};
    return runs.contains(p);
}

} // namespace

QString demoSecurityPassword(int seed)
{
    // The same seed gives the same password, so a caller can work out the one that fillDemoData()
    // stores.
    std::uint32_t v = static_cast<std::uint32_t>(seed) * 7919u + 104729u;
    for (;;) {
        // Padded to six digits: a remainder of 42 becomes "000042".
        const QString p = QStringLiteral("%1").arg(v % 1000000u, 6, 10, QLatin1Char('0'));
        if (!weakPassword(p))
            return p;
        // A weak result moves on to the next value of a linear congruential sequence; the unsigned
        // product wraps at 32 bits.
        v = v * 1103515245u + 12345u;
    }
}

void fillDemoData(db::Connection& connection, int seed, int months)
{
    // Ends the period yesterday, so the demo holds no transactions for a day still running.
    fillDemoData(connection, seed, Clock::current().now().date().addDays(-1), months);
}

void fillDemoData(db::Connection& c, int seed, const QDate& lastDay, int months)
{
    fillDemoData(c, seed, lastDay, QStringLiteral("127.0.0"), months);
}

// Everything is drawn from one generator in a fixed order, so equal arguments give equal data; a
// new draw, or one moved, changes all that follows it. The order of the sections matters too:
// staff before cards, cards before transactions, and the rows of cyCard and cyBill at the end,
// once balances are final and corrections made. Rows of departments, card classes and parameters
// that are updated here, not inserted, must already be in the database.
void fillDemoData(db::Connection& c, int seed, const QDate& lastDay, const QString& network, int months)
{
    if (!lastDay.isValid())
        throw db::DbError(QStringLiteral("Demo data needs a valid last day"));
    if (months < 1 || months > 36)
        throw db::DbError(QStringLiteral("Demo data covers 1 to 36 months"));
    // Accepts exactly three octets beginning with 127, the other two from 0 to 255: "127.0.0"
    // passes, "127.0" and "127.300.1" do not.
    static const QRegularExpression block(
        QStringLiteral("^127\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)$"));
    if (!block.match(network).hasMatch())
        throw db::DbError(QStringLiteral("Demo terminals need a loopback block 127.A.B, not \"%1\"").arg(network));
    auto address = [&](int host) { return network + QLatin1Char('.') + QString::number(host); };
    // Runs before the transaction is opened and before the first write, so a refused database is
    // left unchanged.
    for (const char* table : {"cyCard", "cyDevice", "cyBill", "cyJG"}) {
        auto ds = c.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        if (!ds->isEmpty() && ds->value(0).toInt() > 0)
            throw db::DbError(
                QStringLiteral("The demo site goes into a new database; %1 already holds rows").arg(QLatin1String(table)));
    }
    Rng rng(seed);
    // The first day of the earliest month: 15 March with two months gives 1 February, and one
    // month gives 1 March. The last month ends at lastDay, not at its own end.
    const QDate first = QDate(lastDay.year(), lastDay.month(), 1).addMonths(1 - months);

    // Inside a transaction of the caller, committing and rolling back are left to the caller.
    const bool own = !c.inTransaction();
    if (own)
        c.begin();
    try {
        // --- company and departments ---------------------------------------
        const QString company = QString::fromUtf8("示例精工有限公司");
        c.execute(QStringLiteral("UPDATE deptinfo SET DeptName = ?, deptfullname = ? WHERE DeptID = 0"), {company, company});
        // The code gives the tree, two digits per level. Parents must stand before their children,
        // because a child's full name is built from the parent's.
        const QVector<std::pair<const char*, const char*>> deptSpec = {
            {"01", "行政中心"}, {"0101", "总经办"},     {"0102", "人力资源部"}, {"0103", "财务部"}, {"02", "生产中心"},
            {"0201", "一车间"}, {"020101", "装配一组"}, {"020102", "装配二组"}, {"0202", "二车间"}, {"020201", "机加工组"},
            {"0203", "质检部"}, {"0204", "仓储物流部"}, {"03", "技术中心"},     {"0301", "研发部"}, {"0302", "工艺部"},
            {"04", "营销中心"}, {"0401", "销售部"},     {"0402", "客服部"},     {"0403", "市场部"}};
        // Entries in the staff draw per department, 102 in total, so "020101" with 16 gets about
        // 16 % of the staff. A department not listed weighs 0 and gets nobody.
        const QMap<QString, int> weights = {{"0101", 4}, {"0102", 3},    {"0103", 4}, {"020101", 16}, {"020102", 16},
                                            {"0202", 6}, {"020201", 14}, {"0203", 6}, {"0204", 8},    {"0301", 10},
                                            {"0302", 5}, {"0401", 6},    {"0402", 4}};
        QVector<Dept> depts;
        QMap<QString, QString> fullNames;
        Insert deptInsert(c, QStringLiteral("deptinfo"), {"DeptID", "DeptNum", "DeptName", "deptfullname", "deleted"});
        for (const auto& [num, name] : deptSpec) {
            const QString n = QString::fromLatin1(num);
            // Dropping two digits gives the parent: "020101" leads to "0201". A top code such as
            // "01" leaves an empty parent, and its full name is then just its own name.
            const QString parent = n.left(n.size() - 2);
            const QString full =
                (parent.isEmpty() ? QString() : fullNames.value(parent) + QStringLiteral("/")) + QString::fromUtf8(name);
            fullNames[n] = full;
            // It carries no weight above, so no staff are placed in a deleted department.
            const bool deleted = n == QLatin1String("0403"); // a department closed last year
            depts.push_back({static_cast<int>(depts.size()) + 1, n, QString::fromUtf8(name), full, weights.value(n, 0), deleted});
            deptInsert({depts.back().id, n, QString::fromUtf8(name), full, deleted ? 1 : 0});
        }

        // --- roles -----------------------------------------------------------
        c.execute(QStringLiteral("INSERT INTO sys_js (sys_jsbh, sys_jsmc, sys_jslx) VALUES (?, ?, ?)"),
                  {2, QString::fromUtf8("餐厅操作员"), 1});
        Insert rightInsert(c, QStringLiteral("sys_js_gn"), {"sys_jsbh", "sys_gnbh", "enable"});
        // Role 2 is the number the cashiers get further down. The first right is stored with
        // enable 0, not left out.
        rightInsert({2, QStringLiteral("702"), 0});
        rightInsert({2, QStringLiteral("732"), 1});
        rightInsert({2, QStringLiteral("733"), 1});

        // --- canteens, locations, terminals ----------------------------------
        Insert jgInsert(c, QStringLiteral("cyJG"), {"JGBh", "JGName", "glk"});
        // The last value lists the canteen's management cards. It must agree with canteenOperator
        // below, which draws 1 or 2 for G001 and 3 or 4 for G002.
        jgInsert({QStringLiteral("G001"), QString::fromUtf8("第一食堂"), QStringLiteral("1,2")});
        jgInsert({QStringLiteral("G002"), QString::fromUtf8("第二食堂"), QStringLiteral("3,4")});
        Insert qyInsert(c, QStringLiteral("cyQiYu"), {"QYNO", "QyName", "JGNO", "BAK"});
        qyInsert({QStringLiteral("P001"), QString::fromUtf8("一食堂一楼"), QStringLiteral("G001"), QString()});
        qyInsert({QStringLiteral("P002"), QString::fromUtf8("一食堂二楼"), QStringLiteral("G001"), QString()});
        qyInsert({QStringLiteral("P003"), QString::fromUtf8("二食堂大厅"), QStringLiteral("G002"), QString()});
        qyInsert({QStringLiteral("P004"), QString::fromUtf8("财务室"), QStringLiteral("G001"), QString::fromUtf8("发卡、充值")});
        // Location and canteen must agree with the rows just written: P001, P002 and P004 belong
        // to G001, P003 to G002.
        const QVector<Terminal> terminals = {{"D001", 10002, "P001", "餐饮机", address(11), "K731", "RK730", "G001", 1},
                                             {"D002", 10003, "P001", "餐饮机", address(12), "K731", "RK730", "G001", 1},
                                             {"D003", 10004, "P002", "餐饮机", address(13), "K741", "RK840", "G001", 0},
                                             {"D004", 10005, "P003", "餐饮机", address(14), "K741", "RK840", "G002", 1},
                                             {"D005", 10006, "P003", "餐饮机", address(15), "K745", "DK840", "G002", 2},
                                             {"D006", 60001, "P001", "报餐机", address(16), "K741", "RK840", "G001", 1},
                                             {"D007", 4001, "P004", "充值机", address(17), "K731", "RK730", "G001", 1},
                                             {"D008", 65021, "P004", "发卡机", address(10), "WT08", "WT08", "G001", 3}};
        Insert devInsert(c, QStringLiteral("cyDevice"),
                         {"DeviceNO", "JH", "PZNO", "DevType", "IP", "Port", "DNS", "bak", "CardClass", "PauseUse", "AutoDE",
                          "XiaoCan", "xh2", "xh", "sbyt", "DevState", "IsBusy"});
        // Points into `terminals`, which is const and lives to the end of the block, so the
        // pointers stay valid.
        QMap<int, const Terminal*> byJh;
        for (const Terminal& t : terminals) {
            byJh[t.jh] = &t;
            const bool consumption = t.kind == QString::fromUtf8("餐饮机");
            // A terminal in state 0 is written with IsBusy 0, in any other state with 1.
            devInsert({t.deviceNo, t.jh, t.location, t.kind, t.ip, 8090, QString(), QString(), 255, 0, consumption ? 1 : 0, 0,
                       t.chosen, t.model, 0, t.devState, t.devState == 0 ? 0 : 1});
        }
        // The number must be one of the terminals above; the pointer found is used without a test
        // for null.
        auto locationOf = [&](int jh) { return byJh.value(jh)->location; };
        auto canteenOf = [&](int jh) { return byJh.value(jh)->canteen; };
        // Meal terminals by canteen. The split must match the canteen in `terminals`, since the
        // takings are booked under the terminal's canteen and not the person's.
        const QVector<int> g1Terminals = {10002, 10003, 10004};
        const QVector<int> g2Terminals = {10005, 10006};

        // --- card classes ----------------------------------------------------
        struct ClassSpec {
            int no;
            const char* name;
            int dayOnce;
            // This limit and the two after it are whole yuan: 100 becomes 10000 cents and is
            // written as 100.00.
            int maxOnce;
            int dayTotal;
            int cardMax;
            // In tenths: 95 is written as 9.5.
            int zk10;
        };
        const QVector<ClassSpec> classes = {{1, "职工卡", 10, 100, 300, 5000, 0},   {2, "干部卡", 10, 200, 500, 5000, 0},
                                            {3, "临时卡", 6, 50, 100, 1000, 0},     {4, "访客卡", 3, 50, 100, 500, 0},
                                            {5, "实习生卡", 6, 50, 150, 1000, 0},   {6, "外包人员卡", 6, 50, 150, 1000, 95},
                                            {7, "贵宾卡", 20, 500, 2000, 20000, 0}, {8, "备用卡", 0, 0, 0, 0, 0}};
        // Updates the rows of classes 1 to 8. Level 9, used for the management cards, is not
        // touched.
        for (const ClassSpec& k : classes)
            c.execute(QStringLiteral("UPDATE cyCardClass SET ClassName = ?, DayOnce = ?, MaxJeOnce = ?, DayTotal = ?, "
                                     "CardJeMin = ?, CardJeMax = ?, Xfjg = ?, zk = ? WHERE ClassNO = ?"),
                      {QString::fromUtf8(k.name), k.dayOnce, yuan(k.maxOnce * 100LL), yuan(k.dayTotal * 100LL), yuan(0),
                       yuan(k.cardMax * 100LL), 0, Decimal(k.zk10, 1), k.no});

        // --- staff -----------------------------------------------------------
        const int staffCount = 300 + rng.range(0, 40);
        // Each department's index repeated by its weight, so that one even draw over the list
        // gives the weighted choice.
        QVector<int> weightedDepts;
        for (int i = 0; i < depts.size(); ++i)
            for (int w = 0; w < depts[i].weight; ++w)
                weightedDepts.push_back(i);
        QVector<Person> staff;
        // Counts both ends: a period from the 1st to the 31st has 31 days.
        const int periodDays = static_cast<int>(first.daysTo(lastDay)) + 1;
        for (int i = 0; i < staffCount; ++i) {
            Person p;
            // Staff index i has employee number i + 2; with at most 340 staff the highest is 341.
            p.empId = i + 2; // the administrator is 1201, above every staff number
            p.gonghao = QString::number(1001 + i);
            p.name = personName(rng);
            p.deptIndex = weightedDepts[static_cast<int>(rng.next() % static_cast<std::uint32_t>(weightedDepts.size()))];
            p.status = 1;
            p.role = 0;
            const QString& num = depts[p.deptIndex].num;
            p.canteen = num.startsWith(QLatin1String("02")) ? QStringLiteral("G002") : QStringLiteral("G001");
            // A day of the period from `lo` days after its first to `back`
            // days before its last; invalid when the period is too short.
            auto dayOfPeriod = [&](int lo, int back) {
                // Offsets count from 0: in 31 days with back = 1, hi is 29, the 30th day. When hi
                // falls below lo no number is drawn, which range() would refuse.
                const int hi = periodDays - 1 - back;
                return hi < lo ? QDate() : first.addDays(rng.range(lo, hi));
            };
            // One draw for all fates keeps them exclusive: 4 % join, 2.5 % leave, 1 % replace
            // their card, 1.2 % lose it, and the others have no special event. If the period is
            // too short for the date, the person stays an ordinary employee.
            const int fate = rng.range(0, 999);
            if (fate < 40) {
                p.joins = dayOfPeriod(0, 4); // new staff: card issued during the period
                if (p.joins.isValid())
                    p.status = 0;
            } else if (fate < 65) {
                p.leaves = dayOfPeriod(3, 1); // left during the period
                if (p.leaves.isValid())
                    p.status = 2;
            } else if (fate < 75) {
                p.replaces = dayOfPeriod(3, 2);
            } else if (fate < 87) {
                p.lost = dayOfPeriod(5, 0);
            }
            // The second test draws just for the production departments, where codes begin with
            // "02".
            p.orders = num.startsWith(QLatin1String("02")) && rng.chance(300);
            const int lv = rng.range(0, 99);
            // Of 100 draws, 70 give class 1, 10 class 2, 8 class 3, 7 class 5 and 5 class 6.
            // Classes 4 and 8 are not handed out, and 7 comes from the next rule alone.
            p.cardLevel = lv < 70 ? 1 : lv < 80 ? 2 : lv < 88 ? 3 : lv < 95 ? 5 : 6;
            if (num == QLatin1String("0101"))
                p.cardLevel = rng.chance(500) ? 7 : 2;
            staff.push_back(p);
        }
        // Cashiers: the holders of the four management cards, operators of the reports.
        QVector<int> cashiers;
        // Finance staff come first. Status 1 leaves out those joining or leaving, and the date
        // tests those whose card is lost or replaced.
        for (int i = 0; i < staff.size() && cashiers.size() < 4; ++i) {
            Person& p = staff[i];
            if (depts[p.deptIndex].num == QLatin1String("0103") && p.status == 1 && !p.lost.isValid() && !p.replaces.isValid()) {
                p.role = 2;
                cashiers.push_back(i);
            }
        }
        // Fills up to four from the other departments when finance has too few. The test for role
        // 0 keeps somebody already chosen from being taken twice.
        for (int i = 0; cashiers.size() < 4 && i < staff.size(); ++i) {
            Person& p = staff[i];
            if (p.status == 1 && p.role == 0 && !p.lost.isValid() && !p.replaces.isValid()) {
                p.role = 2;
                cashiers.push_back(i);
            }
        }
        Insert empInsert(c, QStringLiteral("empinfo"),
                         {"EmpID", "Kaoqinhao", "Gonghao", "Name", "Sex", "DeptID", "Status", "jsbh", "fkyh", "yhzh"});
        for (const Person& p : staff) {
            // Drawn ahead of the row because two columns depend on it: a person has both a bank
            // and an account number, or neither.
            const bool bank = rng.chance(800);
            empInsert({p.empId, p.gonghao, p.gonghao, p.name, rng.chance(550) ? QString::fromUtf8("男") : QString::fromUtf8("女"),
                       depts[p.deptIndex].id, p.status, p.role ? Value(p.role) : Value(),
                       bank ? QString::fromUtf8(rng.pick(kBanks)) : QString(), bank ? accountNumber(rng) : QString()});
        }

        // --- security password and parameters ---------------------------------
        c.execute(QStringLiteral("UPDATE cyParam SET ParaValue = ? WHERE ParaName = 'SYSMM'"),
                  {QString::fromLatin1(demoSecurityPassword(seed).toLatin1().toBase64())});

        // --- cards -----------------------------------------------------------
        QVector<Bill> bills;
        // Sorted by card number, which is the order cyCard is written in. operator[] creates an
        // empty card for an unknown number, so look up just those that issue() has made.
        QMap<int, Card> cards; // by card number
        Insert czInsert(c, QStringLiteral("cyCZ"),
                        {"empid", "Kh", "jytype", "jyrq", "oldje", "newje", "ssje", "zsje", "glkh", "lsh", "bak"});
        Insert bzInsert(c, QStringLiteral("cyBZ"), {"empid", "Kh", "czrq", "bzje", "sjbzje", "ye", "glk", "lsh", "hasbz", "bak"});
        Insert xhInsert(c, QStringLiteral("cyXH"), {"empid", "Kh", "xhrq", "oldje", "yj", "zjje", "stje", "glkh", "lsh", "bak"});
        Insert recInsert(c, QStringLiteral("cyBillRecord"),
                         {"nTypeID", "nKh", "nSerial", "nValue", "nLeft", "nMacID", "nManageCard", "strDateTime"});

        // Creates a card and its type 1 bill, with serial 1. It charges opening amount, deposit
        // and fee: a class 3 card with 100.00 on it gives 100.00 + 20.00 + 5.00 = 125.00 in
        // `ssje`, while the balance is 100.00. Level 9 marks a management card, which has no
        // deposit.
        auto issue = [&](int kh, int empId, int level, const QDateTime& when, std::int64_t khje, int glkh) {
            Card card;
            card.kh = kh;
            card.empId = empId;
            card.level = level;
            card.issued = when;
            card.khje = khje;
            card.yj = level == 9 ? 0 : 2000;
            card.sxf = level == 3 ? 500 : 0;
            card.glkh = glkh;
            card.balance = khje;
            card.serial = 1;
            // The issue counts as the first transaction, so stamp() places later ones after it.
            card.last = when;
            cards[kh] = card;
            Bill b;
            b.empId = empId;
            b.kh = kh;
            b.type = 1;
            b.rq = when;
            b.je = khje;
            b.ye = khje;
            b.ssje = khje + card.yj + card.sxf;
            b.yj = card.yj;
            b.sxf = card.sxf;
            b.czy = QString::number(glkh);
            b.lsh = 1;
            bills.push_back(b);
        };
        // Management cards 1 to 4, issued long ago.
        for (int i = 0; i < cashiers.size(); ++i)
            issue(i + 1, staff[cashiers[i]].empId, 9, at(first.addYears(-2).addDays(i), 9, 30 + i), 0, 1);
        int nextKh = 10001;
        for (Person& p : staff) {
            p.kh = nextKh++;
            if (p.joins.isValid()) {
                // Issued between 09:00 and 09:59 on the joining day with nothing on it; the daily
                // loop starts using the card the day after.
                const QDateTime when = randomTime(rng, p.joins, 9, 9, true);
                const int op = rng.range(1, 2);
                issue(p.kh, p.empId, p.cardLevel, when, 0, op);
            } else {
                // Existing staff got their card 20 to 700 days before the period, so the issue
                // lies ahead of every transaction in it.
                const QDate day = first.addDays(-rng.range(20, 700));
                const QDateTime when = randomTime(rng, day, 8, 16, true);
                // Whole yuan, 50.00 to 400.00.
                const std::int64_t opening = 100 * rng.range(50, 400);
                const int op = rng.range(1, 2);
                issue(p.kh, p.empId, p.cardLevel, when, opening, op);
            }
        }
        // Every transaction of a card comes after the one before it, so that
        // the serial order is the time order.
        auto stamp = [](Card& card, QDateTime when) {
            // A planned time that is not later than the last one moves to a minute after it: last
            // 12:00:00 and planned 11:59 gives 12:01:00. Callers must use the returned time, not
            // the planned one.
            if (when <= card.last)
                when = card.last.addSecs(60);
            card.last = when;
            return when;
        };

        // --- transactions ------------------------------------------------------
        auto officeOperator = [&] { return rng.range(1, 2); };
        auto canteenOperator = [&](const QString& canteen) {
            return canteen == QLatin1String("G002") ? rng.range(3, 4) : rng.range(1, 2);
        };
        // A terminal transaction: its gathered record and its cyBill row.
        auto terminalTxn = [&](Card& card, int type, std::int64_t amount, const QDateTime& planned, int jh, int manageCard,
                               int slot, int tc) {
            const QDateTime when = stamp(card, planned);
            // The amount is passed as a positive number and the type sets the sign: meals and meal
            // orders take from the card, types 7, 8 and 12 add to it.
            const bool takes = type == 6 || type == 11;
            card.balance += takes ? -amount : amount;
            ++card.serial;
            Bill b;
            b.empId = card.empId;
            b.kh = card.kh;
            b.type = type;
            b.rq = when;
            b.je = takes ? -amount : amount;
            b.ye = card.balance;
            b.jh = jh;
            b.lsh = card.serial;
            b.wz = locationOf(jh);
            b.jg = canteenOf(jh);
            b.tc = tc;
            int nManage = 0;
            // The three branches fill different columns: a recharge its operator and the amount
            // paid, an order its slot, a meal or its refund the meal code.
            if (type == 8) {
                nManage = manageCard;
                b.czy = QString::number(manageCard);
                b.ssje = amount;
                b.bak = QStringLiteral("0");
            } else if (type == 11 || type == 12) {
                // The slot is carried in the management card field of the gathered record, offset
                // by 64: slot 6 becomes 70.
                nManage = 64 + slot;
                b.bc = slot;
                if (type == 11)
                    b.bak = QStringLiteral("0");
            } else {
                // Uses the time after stamp(), so a meal that was moved gets the code of its real
                // time; "C002" gives the number 2.
                b.cc = mealCode(when.time());
                b.bc = b.cc.right(1).toInt();
            }
            bills.push_back(b);
            // The gathered record holds the amount without sign and the time to the minute, unlike
            // the bill, which has a signed amount and the full time.
            recInsert({type, card.kh, card.serial, amount / 100.0, card.balance / 100.0, jh, nManage,
                       when.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
        };
        // A recharge at the office leaves no gathered record, and its bill keeps terminal 0. The
        // bonus raises the balance but not the amount paid: 300.00 with a bonus of 10.00 gives
        // `je` 310.00, `ssje` 300.00 and `zsje` 10.00.
        auto officeRecharge = [&](Card& card, const QDateTime& planned, std::int64_t paid, std::int64_t bonus) {
            const QDateTime when = stamp(card, planned);
            // Kept before the change, as the recharge row shows the balance before and after.
            const std::int64_t old = card.balance;
            card.balance += paid + bonus;
            ++card.serial;
            const int op = officeOperator();
            czInsert({card.empId, card.kh, 2, when, yuan(old), yuan(card.balance), yuan(paid), yuan(bonus), op, card.serial,
                      QString()});
            Bill b;
            b.empId = card.empId;
            b.kh = card.kh;
            b.type = 2;
            b.rq = when;
            b.je = paid + bonus;
            b.ye = card.balance;
            b.ssje = paid;
            b.zsje = bonus;
            b.czy = QString::number(op);
            b.lsh = card.serial;
            bills.push_back(b);
        };
        // Closes a card for good, either for someone leaving or because a new card takes over. A
        // replacement pays back no deposit, deducts nothing and uses the serial 99999; otherwise
        // the next serial is used and a deduction of 5.00 is made in 40 % of the cases.
        auto closeCard = [&](Card& card, const QDateTime& planned, bool replacement) {
            const QDateTime when = stamp(card, planned);
            ++card.serial;
            const int lsh = replacement ? 99999 : card.serial;
            const std::int64_t yj = replacement ? 0 : card.yj;
            const std::int64_t zjje = replacement ? 0 : (rng.chance(400) ? 500 : 0);
            const int op = officeOperator();
            // What is paid out: a balance of 35.00 plus the deposit of 20.00 less 5.00 gives
            // 50.00.
            const std::int64_t stje = card.balance + yj - zjje;
            xhInsert({card.empId, card.kh, when, yuan(card.balance), yuan(yj), yuan(zjje), yuan(stje), op, lsh,
                      replacement ? QString::fromUtf8("换卡") : QString()});
            Bill b;
            b.empId = card.empId;
            b.kh = card.kh;
            b.type = 4;
            b.rq = when;
            b.je = -card.balance;
            b.ye = 0;
            b.stje = stje;
            b.zjje = zjje;
            b.czy = QString::number(op);
            b.lsh = lsh;
            b.bak = replacement ? QString::fromUtf8("换卡") : QString();
            bills.push_back(b);
            // Cleared last, since the two rows above still need the old balance.
            card.balance = 0;
            card.state = 3;
            card.serial = lsh;
        };

        // A planned transaction of one person's day. Collecting them first lets them be sorted by
        // time before they change the balance. Terminal, slot and set meal stay 0 where the kind
        // does not use them.
        struct Event {
            QDateTime when;
            int kind; // 0 meal, 1 office recharge, 2 meal order, 3 order cancelled, 4 transfer loaded, 5 subsidy
            std::int64_t amount;
            int jh;
            int slot;
            int tc;
        };
        Insert gsInsert(c, QStringLiteral("cyGSjG"), {"kh", "empid", "czlx", "czrq", "czy", "bak"});
        Insert hkInsert(c, QStringLiteral("cyHK"), {"empid", "oldkh", "newkh", "ye", "hkrq", "czy", "bak"});
        Insert zzInsert(c, QStringLiteral("cyZzcz"),
                        {"empid", "gh", "KH", "CzType", "Czje", "sjCzje", "HasCZ", "Operator", "Djrq", "Czrq", "Yxrq", "CzJH",
                         "YE", "Lsh", "old_ye", "old_lsh", "OrderID", "bak"});
        QMap<int, QVector<std::pair<QDate, std::int64_t>>> transfers; // person index → (day loaded, amount)
        // Holds one day per person, which is enough because an order is for the next day and is
        // checked there before another can overwrite it.
        QMap<int, QDate> orderedLunch;                                // person index → day of an ordered lunch
        // The deliberate anomalies: ordered lunches not eaten, lunches charged twice.
        constexpr int kUneatenOrders = 3;
        constexpr int kDoubleCharges = 2;
        int uneatenOrders = 0;
        int doubleCharges = 0;
        // Leaves a gap of 100 after the staff cards: with 300 staff these end at 10300 and
        // replacements start at 10401.
        int replacementKh = 10001 + staffCount + 100;
        QMap<QString, std::pair<std::int64_t, int>> takings; // "yyyy-MM-dd|G001" → (cents, count)

        // Loads a subsidy as a transaction with its own serial and a bill of type 5. It involves
        // no terminal, and the operator is fixed at 1.
        auto subsidy = [&](Card& card, const QDateTime& planned, std::int64_t amount) {
            const QDateTime when = stamp(card, planned);
            const QString note = QString::fromUtf8("%1月补助").arg(when.date().month());
            card.balance += amount;
            ++card.serial;
            bzInsert({card.empId, card.kh, when, yuan(amount), yuan(amount), yuan(card.balance), 1, card.serial, 1, note});
            Bill b;
            b.empId = card.empId;
            b.kh = card.kh;
            b.type = 5;
            b.rq = when;
            b.je = amount;
            b.ye = card.balance;
            b.czy = QStringLiteral("1");
            b.lsh = card.serial;
            b.bak = note;
            bills.push_back(b);
        };

        // Days outside, staff inside: a card's transactions then come up day by day, as its
        // running balance and serial need. Across cards the bills are not in time order, which the
        // sort before writing settles.
        for (QDate day = first; day <= lastDay; day = day.addDays(1)) {
            const int dow = day.dayOfWeek();
            const bool sunday = dow == 7;
            for (int i = 0; i < staff.size(); ++i) {
                Person& p = staff[i];
                if (p.joins.isValid() && day <= p.joins)
                    continue;
                Card* card = &cards[p.kh];
                // Lost and closed cards are skipped before anything is drawn for them.
                if (card->state != 0)
                    continue;
                // The card stops here with its balance still on it, and the rest of the day is
                // dropped.
                if (p.lost.isValid() && day == p.lost) {
                    card->state = 1;
                    const QDateTime when = randomTime(rng, day, 8, 8);
                    gsInsert({p.kh, p.empId, 1, when, QStringLiteral("1"), QString::fromUtf8("本人挂失")});
                    continue;
                }
                // A replacement goes through in one morning: loss reported from 08:00, old card
                // closed from 09:00, new one issued 90 seconds after the closing. The day then
                // continues on the new card.
                if (p.replaces.isValid() && day == p.replaces) {
                    const QDateTime lostAt = randomTime(rng, day, 8, 8);
                    gsInsert({p.kh, p.empId, 1, lostAt, QStringLiteral("1"), QString::fromUtf8("本人挂失")});
                    // Saved first, because closeCard() sets the balance to 0.
                    const std::int64_t carried = card->balance;
                    closeCard(*card, randomTime(rng, day, 9, 9, true), true);
                    // The closing time as stamped, which may be later than planned; the new card's
                    // times count from it.
                    const QDateTime closedAt = card->last;
                    const int newKh = replacementKh++;
                    hkInsert({p.empId, p.kh, newKh, yuan(carried), closedAt.addSecs(60), QStringLiteral("1"),
                              QString::fromUtf8("丢失补卡")});
                    issue(newKh, p.empId, card->level, closedAt.addSecs(90), carried, 1);
                    p.kh = newKh;
                    // The pointer must follow to the new card, or the day's events would go to the
                    // closed one. Events planned earlier are moved behind the issue: closed
                    // 09:20:00, issued 09:21:30, so a breakfast planned for 07:15 lands at
                    // 09:22:30.
                    card = &cards[p.kh];
                }
                if (p.leaves.isValid() && day == p.leaves) {
                    closeCard(*card, randomTime(rng, day, 10, 10, true), false);
                    continue;
                }
                // The day's events, in time order.
                QVector<Event> events;
                // Classes 1 and 2 get 200.00 and 300.00 on the first of the month, between 05:00
                // and 05:59 and so ahead of breakfast.
                if (day.day() == 1 && (card->level == 1 || card->level == 2)) {
                    const std::int64_t amount = card->level == 2 ? 30000 : 20000;
                    const QDateTime when = randomTime(rng, day, 5, 5, true);
                    if (rng.chance(20)) { // registered, not yet loaded onto the card
                        // Written with serial 0 and hasbz 0, and the balance stays as it is: the
                        // subsidy takes up no serial until it is loaded.
                        bzInsert({p.empId, p.kh, when, yuan(amount), yuan(amount), yuan(card->balance), 1, 0, 0, QString()});
                    } else {
                        events.push_back({when, 5, amount, 0, 0, 0});
                    }
                }
                // Everyone eats from Monday to Saturday, though not every meal; on Sundays 30 %
                // do, and the draw is made on Sundays alone.
                const bool eats = !sunday || rng.chance(300);
                // Inside this loop `own` means the person's terminals and hides the outer flag
                // about the transaction.
                const QVector<int>& own = p.canteen == QLatin1String("G002") ? g2Terminals : g1Terminals;
                auto ownTerminal = [&] { return own[static_cast<int>(rng.next() % static_cast<std::uint32_t>(own.size()))]; };
                // Without an order value() returns an invalid date, which equals no day of the
                // loop.
                const bool orderedToday = orderedLunch.value(i) == day;
                if (eats) {
                    if (rng.chance(550)) {
                        const QDateTime when = randomTime(rng, day, 6, 8);
                        // In steps of 0.50, from 2.00 to 6.00. The other meals are built the same
                        // way: lunch 8.00 to 16.00, dinner 7.00 to 13.00, late meals 5.00 to 8.00.
                        const std::int64_t amount = 50LL * rng.range(4, 12);
                        events.push_back({when, 0, amount, ownTerminal(), 0, 0});
                    }
                    if (orderedToday) {
                        // Ordered lunches are eaten, prepaid; a few of the last
                        // week's are not (the anomaly list shows them).
                        if (day > lastDay.addDays(-7) && uneatenOrders < kUneatenOrders) {
                            ++uneatenOrders;
                        } else {
                            const QDateTime when = randomTime(rng, day, 11, 12);
                            // Charged 0, as the order already took the 10.00 the day before.
                            events.push_back({when, 0, 0, ownTerminal(), 0, 0});
                        }
                    } else if (rng.chance(850)) {
                        const QDateTime when = randomTime(rng, day, 11, 12);
                        const bool free = rng.chance(12);
                        const std::int64_t amount = free ? 0 : 50LL * rng.range(16, 32);
                        const int jh = ownTerminal();
                        events.push_back({when, 0, amount, jh, 0, 0});
                        // A few lunches of the last day charged twice: wrong
                        // deductions for the office to correct.
                        if (day == lastDay && amount > 0 && doubleCharges < kDoubleCharges && i >= 7) {
                            ++doubleCharges;
                            events.push_back({when.addSecs(60), 0, amount, jh, 0, 0});
                        }
                    }
                    if (rng.chance(350)) {
                        const QDateTime when = randomTime(rng, day, 17, 19);
                        const std::int64_t amount = 50LL * rng.range(14, 26);
                        events.push_back({when, 0, amount, ownTerminal(), 0, 0});
                    }
                    if (rng.chance(80)) {
                        const bool late = rng.chance(700);
                        // The early variant falls on the same date just after midnight, so the
                        // sort puts it ahead of breakfast. Late meals use terminal 10006 whatever
                        // the person's canteen.
                        const QDateTime when = late ? randomTime(rng, day, 22, 23) : randomTime(rng, day, 0, 1);
                        const std::int64_t amount = 50LL * rng.range(10, 16);
                        events.push_back({when, 0, amount, 10006, 0, 0});
                    }
                }
                if (!sunday && rng.chance(25)) {
                    const QDateTime when = randomTime(rng, day, 9, 16, true);
                    const std::int64_t amount = 10000LL * rng.range(1, 3);
                    events.push_back({when, 1, amount, 0, 0, 0});
                }
                // Lunch for tomorrow, unless the card is lost or closed then.
                const QDate tomorrow = day.addDays(1);
                // Orders are placed from Monday to Friday for the day after, so never for a
                // Sunday, when the person might not eat at all. The test against lastDay keeps the
                // lunch within the period; an unset date differs from every tomorrow.
                if (p.orders && dow <= 5 && day < lastDay && tomorrow != p.lost && tomorrow != p.leaves && rng.chance(350)) {
                    const QDateTime when = randomTime(rng, day, 14, 15);
                    const int tc = rng.range(1, 3);
                    events.push_back({when, 2, 1000, 60001, 6, tc});
                    // One order in ten is cancelled from 16:00 on, after the order at 14:00 to
                    // 15:59, and gives the same amount back. Just the orders that stand are noted
                    // for the next day.
                    if (rng.chance(100))
                        events.push_back({randomTime(rng, day, 16, 16), 3, 1000, 60001, 6, tc}); // cancels that set meal
                    else
                        orderedLunch[i] = day.addDays(1);
                }
                // A transfer is registered at least a day before it is loaded, so its entry is
                // there when the loop reaches that day.
                for (const auto& t : transfers.value(i)) {
                    if (t.first == day)
                        events.push_back({randomTime(rng, day, 11, 13), 4, t.second, own.first(), 0, 0});
                }
                // Times to the minute often coincide; a stable sort keeps such events in the order
                // they were added, so the result does not depend on the library's sort.
                std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.when < b.when; });
                for (const Event& e : events) {
                    if (e.kind == 5) {
                        subsidy(*card, e.when, e.amount);
                    } else if (e.kind == 1) {
                        // A recharge of 300.00 earns a bonus of 10.00; 100.00 and 200.00 earn
                        // none.
                        officeRecharge(*card, e.when, e.amount, e.amount >= 30000 ? 1000 : 0);
                    } else if (e.kind == 2 || e.kind == 3) {
                        // An order the balance cannot cover is preceded by a recharge of 100.00,
                        // which is more than the 10.00 it costs.
                        if (e.kind == 2 && card->balance < e.amount)
                            terminalTxn(*card, 8, 10000, e.when.addSecs(-60), e.jh, canteenOperator(p.canteen), 0, 0);
                        terminalTxn(*card, e.kind == 2 ? 11 : 12, e.amount, e.when, e.jh, 0, e.slot, e.tc);
                    } else if (e.kind == 4) {
                        terminalTxn(*card, 8, e.amount, e.when, e.jh, 0, 0, 0);
                    } else {
                        // The smallest top-up is 100.00 and the dearest meal 16.00, so the balance
                        // cannot fall below zero here.
                        if (card->balance < e.amount) {
                            // Not enough on the card: a top-up first, at the canteen or the self-service terminal.
                            const std::int64_t topUp = 10000LL * rng.range(1, 3);
                            if (rng.chance(300))
                                terminalTxn(*card, 8, topUp, e.when.addSecs(-120), 4001, 0, 0, 0);
                            else
                                terminalTxn(*card, 8, topUp, e.when.addSecs(-120), e.jh, canteenOperator(p.canteen), 0, 0);
                        }
                        terminalTxn(*card, 6, e.amount, e.when, e.jh, 0, 0, 0);
                        // Read back from the card, as stamp() may have moved the meal, even past
                        // midnight; the takings then belong to the day it really got. Meals
                        // charged 0 add nothing to the sum but count as one.
                        const QDateTime eaten = card->last;
                        const QString key = eaten.date().toString(Qt::ISODate) + QLatin1Char('|') + canteenOf(e.jh);
                        takings[key].first += e.amount;
                        takings[key].second += 1;
                        if (e.amount > 0 && rng.chance(4)) {
                            // A wrong deduction refunded at the terminal a moment later.
                            terminalTxn(*card, 7, e.amount, eaten.addSecs(60), e.jh, 0, 0, 0);
                        }
                    }
                }
                // Bank transfers registered today, loaded at a terminal a few days later.
                if (!sunday && rng.chance(3) && !p.lost.isValid() && !p.leaves.isValid() && !p.replaces.isValid()) {
                    const std::int64_t amount = 10000LL * rng.range(1, 5);
                    const QDateTime reg = randomTime(rng, day, 9, 16, true);
                    const QDate load = day.addDays(rng.range(1, 4));
                    // Days past the end stay unloaded, and so do 20 % of the rest: their row has
                    // HasCZ 0 and no loading time. People whose card is lost, closed or replaced
                    // were excluded above, so the card noted here is still in use on the loading
                    // day.
                    const bool loaded = load <= lastDay && rng.chance(800);
                    const int jh = own.first();
                    // Date and employee number padded to four digits, so employee 57 ends in
                    // "0057". A person registers at most one transfer a day, which keeps the
                    // numbers distinct.
                    const QString order = QStringLiteral("ZZ%1%2")
                                              .arg(day.toString(QStringLiteral("yyyyMMdd")))
                                              .arg(p.empId, 4, 10, QLatin1Char('0'));
                    zzInsert({p.empId, p.gonghao, p.kh, 1, yuan(amount), yuan(amount), loaded ? 1 : 0,
                              QString::fromUtf8("银行接口"), reg, loaded ? Value(at(load, 12, 0)) : Value(),
                              at(day.addMonths(3), 23, 59, 59), loaded ? jh : 0, yuan(0), 0, yuan(0), 0, order, QString()});
                    if (loaded)
                        transfers[i].push_back({load, amount});
                }
            }
        }
        // A few recharges at terminals that were really refunds of a wrong deduction: the type
        // correction pass has already turned them into correction refunds.
        {
            int done = 0;
            // Tries staff 0, 37, 74 and so on until three cards still in use are found.
            for (int i = 0; i < staff.size() && done < 3; i += 37) {
                Card& card = cards[staff[i].kh];
                if (card.state != 0)
                    continue;
                terminalTxn(card, 8, 300, at(lastDay, 20, 30 + done), 10002, 1, 0, 0);
                // The bill terminalTxn() has just added. Only this one is turned into type 7; the
                // gathered record written with it stays a recharge of type 8.
                Bill& b = bills.back();
                b.type = 7;
                b.ssje = 0;
                b.bak = QStringLiteral("1");
                // Type 8 left the meal code empty, so it is set now, from the real time: 20:30
                // gives C003, but if a late meal moved the row to 22:11 it is C004.
                b.cc = mealCode(b.rq.time());
                b.bc = b.cc.right(1).toInt();
                ++done;
            }
        }
        // Office refunds of part of a balance.
        for (int i = 5, done = 0; i < staff.size() && done < 5; i += 53) {
            Card& card = cards[staff[i].kh];
            // At least 100.00 must be on the card, so 50.00 or more remains after the refund.
            if (card.state != 0 || card.balance < 10000)
                continue;
            const std::int64_t amount = 5000;
            // Planned for the afternoon of the last day, but on a card used later that day stamp()
            // puts it after that use. These refunds therefore have to follow the daily loop.
            const QDateTime when = stamp(card, at(lastDay, 16, 10 + done, 12));
            const std::int64_t old = card.balance;
            card.balance -= amount;
            ++card.serial;
            czInsert({card.empId, card.kh, 3, when, yuan(old), yuan(card.balance), yuan(amount), yuan(0), 1, card.serial,
                      QString::fromUtf8("退款")});
            Bill b;
            b.empId = card.empId;
            b.kh = card.kh;
            b.type = 3;
            b.rq = when;
            b.je = -amount;
            b.ye = card.balance;
            b.stje = amount;
            b.czy = QStringLiteral("1");
            b.lsh = card.serial;
            b.bak = QString::fromUtf8("退款");
            bills.push_back(b);
            ++done;
        }

        // --- write the cards and the transactions --------------------------------
        Insert cardInsert(c, QStringLiteral("cyCard"),
                          {"kh", "empid", "CardLevel", "State", "FKDate", "yxrq", "khje", "ssje", "zsje", "sxf", "yj", "yj2",
                           "YE", "glkh", "lsh", "bak"});
        // Written last because the balance is final only now. The lsh column gets 1, the serial of
        // the issue, not the running one, and `ssje` is the sum charged at the issue.
        for (const Card& card : cards) {
            cardInsert({card.kh, card.empId, card.level, card.state, card.issued, at(QDate(2030, 12, 31), 0, 0), yuan(card.khje),
                        yuan(card.khje + card.yj + card.sxf), yuan(0), yuan(card.sxf), yuan(card.yj), yuan(card.yj),
                        yuan(card.balance), card.glkh, 1, card.bak});
        }
        // Blacklist: lost cards are on every linked terminal; the newest is still pending on one.
        {
            Insert blackInsert(c, QStringLiteral("cyBlackCard"), {"kh", "jh", "state"});
            // The terminals that receive the blacklist; 65021, which issues cards, is not among
            // them.
            const QVector<int> linked = {10002, 10003, 10004, 10005, 10006, 60001, 4001};
            // Filled in order of card number, so the last entry is the highest number.
            QVector<int> lostCards;
            for (const Card& card : cards)
                if (card.state == 1)
                    lostCards.push_back(card.kh);
            for (int k = 0; k < lostCards.size(); ++k)
                for (int jh : linked)
                    blackInsert({lostCards[k], jh, (k == lostCards.size() - 1 && jh == 10005) ? 1 : 0});
        }
        Insert billInsert(c, QStringLiteral("cyBill"),
                          {"empid", "kh",  "type", "rq",  "je", "ye", "ssje", "zsje", "stje", "zjje", "yj",
                           "sxf",   "czy", "jh",   "lsh", "bc", "cc", "wz",   "jg",   "bak",  "tc"});
        // Bills were collected person by person, so they are put in time order across all cards
        // here; equal times keep the order they were made in.
        std::stable_sort(bills.begin(), bills.end(), [](const Bill& a, const Bill& b) { return a.rq < b.rq; });
        for (const Bill& b : bills)
            billInsert({b.empId,      b.kh,         b.type,       b.rq,       yuan(b.je),  yuan(b.ye), yuan(b.ssje),
                        yuan(b.zsje), yuan(b.stje), yuan(b.zjje), yuan(b.yj), yuan(b.sxf), b.czy,      b.jh,
                        b.lsh,        b.bc,         b.cc,         b.wz,       b.jg,        b.bak,      b.tc});

        // Two parked records the consolidation will find already in cyBill.
        {
            Insert qInsert(c, QStringLiteral("cyQuestion"),
                           {"nTypeID", "nKh", "nSerial", "nValue", "nLeft", "nMacID", "nManageCard", "strDateTime"});
            int parked = 0;
            // Goes backwards from the newest bill and takes the first two charged meals, passing
            // over free and prepaid ones.
            for (auto it = bills.crbegin(); it != bills.crend() && parked < 2; ++it) {
                if (it->type != 6 || it->je == 0)
                    continue;
                // Card and serial are those of the bill, so the record can be matched to it. The
                // amount is turned positive again: -1200 cents give 12.00.
                qInsert({9, it->kh, it->lsh, -it->je / 100.0, it->ye / 100.0, it->jh, 0,
                         it->rq.toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
                ++parked;
            }
        }

        // Daily takings per canteen, settled each evening.
        {
            Insert yyInsert(c, QStringLiteral("cyYYJS"), {"jsrq", "jg", "je", "cs", "czy", "bak"});
            for (auto it = takings.cbegin(); it != takings.cend(); ++it) {
                const QStringList parts = it.key().split(QLatin1Char('|'));
                // The settling operator is the first management card of the canteen: 3 for G002, 1
                // for G001.
                yyInsert({at(QDate::fromString(parts[0], Qt::ISODate), 21, 30), parts[1], yuan(it.value().first),
                          it.value().second, parts[1] == QLatin1String("G002") ? QStringLiteral("3") : QStringLiteral("1"),
                          QString()});
            }
        }

        // Staff allowed to take lunch early.
        {
            Insert tqInsert(c, QStringLiteral("cyTqRs"), {"EmpID", "bDate", "eDate", "djrq", "Lock"});
            // Staff 3, 44, 85, 126, 167 and 208; with 300 staff or more there are always six.
            for (int i = 3, n = 0; i < staff.size() && n < 6; i += 41, ++n) {
                // Registrations lie five days apart from the first day on. Lock is 1 when more
                // than 15 days separate them from lastDay: with 31 days the first is 30 days back
                // and locked, the fourth is 15 days back and not.
                const QDate reg = first.addDays(n * 5);
                tqInsert({staff[i].empId, at(reg, 0, 0), at(reg.addMonths(2), 0, 0), at(reg, 10, 15),
                          reg.daysTo(lastDay) > 15 ? 1 : 0});
            }
        }

        // The log: each evening's gather per terminal and its merge.
        {
            Insert logInsert(c, QStringLiteral("cyLog"), {"rq", "Even", "Operator", "Type"});
            // Bills without a terminal have `jh` 0 and are not counted, so office work does not
            // appear in the gather log.
            QMap<QString, int> perDayTerminal; // "yyyy-MM-dd|jh" → records
            for (const Bill& b : bills)
                if (b.jh > 0)
                    ++perDayTerminal[b.rq.date().toString(Qt::ISODate) + QLatin1Char('|') + QString::number(b.jh)];
            const QString admin = QString::fromUtf8("系统管理员");
            for (auto it = perDayTerminal.cbegin(); it != perDayTerminal.cend(); ++it) {
                const QStringList parts = it.key().split(QLatin1Char('|'));
                const QDate d = QDate::fromString(parts[0], Qt::ISODate);
                // Found for every key, since the number came from a bill made at one of these
                // terminals.
                const Terminal* t = byJh.value(parts[1].toInt());
                const QDateTime when = at(d, 23, 55);
                logInsert({when, QString::fromUtf8("cy_%1_%2, 采集成功, 记录数:%3").arg(t->deviceNo).arg(t->jh).arg(it.value()),
                           QString::fromUtf8("采集数据"), QStringLiteral("9")});
                logInsert({when, QString::fromUtf8("%1,%2号机采集成功，记录:%3").arg(t->deviceNo).arg(t->jh).arg(it.value()),
                           admin, QStringLiteral("1")});
            }
            logInsert({at(first, 7, 58), address(11) + QString::fromUtf8(",10002号机设置时间成功"), admin, QStringLiteral("1")});
            // Address 13 is the terminal 10004, the one written with state 0 above, so the failed
            // connection fits its state.
            logInsert({at(first, 8, 2), address(13) + QString::fromUtf8(",10004通信失败"), admin, QStringLiteral("1")});
        }
        // Gathered records beyond the 100000 newest are trimmed, as the consolidation
        // trims them, so that a long history opens without a first trim.
        c.execute(QStringLiteral("DELETE FROM cyBillRecord WHERE Id < (SELECT MAX(Id) - 100000 FROM cyBillRecord)"));
        if (own)
            c.commit();
    } catch (...) {
        // The transaction may already be over, for instance after a failed commit, so it is rolled
        // back only if still open.
        if (own && c.inTransaction()) {
            try {
                // A failing rollback is swallowed, so that the caller gets the error that started
                // it and not the one from cleaning up.
                c.rollback();
            } catch (...) {}
        }
        throw;
    }
}

} // namespace canteen::schema
