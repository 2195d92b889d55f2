#pragma once

// Canteen settings of a small site (four meal periods, one of them crossing
// midnight; eight card classes with limits and discounts; key bits and the
// security password), simulated terminals of every version family, and a
// record of every driver call the program makes.

#include <QByteArray>
#include <QList>
#include <QPair>

#include "domain/terminals/bridge.h"
#include "platform/dynlib/driver_abi.h"
#include "sim/protocol.h"
#include "sim/termsim/params.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

namespace canteen::sim {
// Readable payment verdicts in test messages.
inline void PrintTo(PaymentVerdict v, std::ostream* os)
{
    *os << verdictName(v).toStdString();
}
} // namespace canteen::sim

namespace canteen::paramstest {

using storetest::host;
using storetest::net;

struct PeriodFixture {
    const char* xh;
    const char* begin;
    const char* end;
    double autoDE;
    double wbdkje;
    const char* bcBegin;
    const char* bcEnd;
    double bcje;
    int bccs;
};

// The site's meal periods: breakfast with a fixed amount, lunch without one,
// dinner, and a late-night period from 22:00 to 02:00.
inline const QList<PeriodFixture> kPeriods = {
    {"C001", "06:00", "09:59", 3.00, 0.50, "00:01", "05:30", 3.00, 1},
    {"C002", "10:00", "15:59", 0.00, 0.20, "06:00", "09:30", 10.00, 2},
    {"C003", "16:00", "21:59", 8.00, 0.00, "10:00", "15:30", 8.00, 1},
    {"C004", "22:00", "02:00", 6.00, 0.30, "21:00", "21:30", 6.00, 3},
};

// Nine periods: one more than the terminals take.
inline QList<PeriodFixture> ninePeriods()
{
    static const char* const names[] = {"C005", "C006", "C007", "C008", "C009"};
    QList<PeriodFixture> out = kPeriods;
    for (const char* name : names)
        out += {name, "01:00", "01:10", 1, 0, "", "", 0, 0};
    return out;
}

// The password the site stores (Base64 in SYSMM).
inline const QByteArray kPassword = "A1b2C3";

struct CallRecord {
    QString operation;
    std::vector<std::string> items;
};

struct ParamsEnv : storetest::StoreEnv {
    QList<CallRecord> calls;
    domain::DriverCallObserver previousObserver;

    ParamsEnv()
    {
        clock.set(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 5)));
        setPeriods(kPeriods);
        for (int n = 1; n <= 8; ++n)
            db().execute(QStringLiteral("Update cyCardClass Set DayOnce = ?, xfjg = ?, MaxJeOnce = ?, DayTotal = ?, "
                                        "CardJeMin = ?, CardJeMax = ?, ZK = ? Where ClassNO = ?"),
                         {n + 2, 5 * n, n == 2 ? 20.0 : 15.0 + n, 60.0 + n, n == 3 ? 1.0 : 0.0, 500.0 + n,
                          n == 1 ? 0.0 : (n == 2 ? 8.5 : 9.0 + n / 10.0), n});
        setParam("SYSMM", QString::fromLatin1(kPassword.toBase64()));
        setParam("bKeyValue", "101");
        previousObserver = domain::SetDriverCallObserver([this](const QString& op, const char* in) {
            calls.append({op, driver::splitInText(in)});
        });
    }
    ~ParamsEnv() { domain::SetDriverCallObserver(previousObserver); }

    void setParam(const QString& name, const QString& value)
    {
        db().execute(QStringLiteral("Update cyParam Set ParaValue = ? Where ParaName = ?"), {value, name});
    }

    void setPeriods(const QList<PeriodFixture>& periods)
    {
        db().execute(QStringLiteral("Delete From cyCanCi"));
        for (const PeriodFixture& p : periods)
            db().execute(QStringLiteral("Insert Into cyCanCi(XH, CCName, BeginTime, EndTime, AutoDE, wbdkje, "
                                        "bcBeginTime, bcEndTime, bcje, bccs) Values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {p.xh, p.xh, p.begin, p.end, p.autoDE, p.wbdkje, p.bcBegin, p.bcEnd, p.bcje, p.bccs});
    }

    // The operations the program called, in order.
    QStringList operations() const
    {
        QStringList out;
        for (const CallRecord& c : calls)
            out << c.operation;
        return out;
    }

    // What a simulated terminal holds of its parameters.
    sim::HeldParameters held(int jh) { return sim::heldParameters(sim.terminal(jh)); }

    QStringList logRows() { return column("select Even + '|' + Operator from cyLog where Type = '1' order by id"); }
};

// The family terminals: consumption K7, K8 (an "840" model), the serial
// K256 with receipts, the Z family, a meal-order terminal and a W model.
inline QList<sim::TerminalConfig> familyTerminals()
{
    return {
        {10001, "RK730", host(11), 0, "餐饮机", ""}, {10002, "RK840", host(12), 0, "餐饮机", ""},
        {10003, "K256", host(13), 0, "餐饮机", ""},  {10004, "K960", host(14), 0, "餐饮机", ""},
        {10005, "RK730", host(15), 0, "报餐机", ""}, {10006, "W715", host(16), 0, "餐饮机", ""},
    };
}

} // namespace canteen::paramstest
