#pragma once

// A site with the simulated drivers in CY/, the in-process terminal
// simulator, a fixed clock (nothing sleeps), scripted message boxes and
// the bridge's notices recorded.

#include <QDateTime>
#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "domain/terminals/bridge.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/prompter.h"
#include "sim/termsim/termsim.h"
#include "support/forwarding_connection.h"
#include "support/test_app.h"
#include "support/test_site.h"

// Readable QString values in test messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace canteen::storetest {

struct AppFirst {
    AppFirst() { testsupport::app(); }
};

struct StoreEnv : AppFirst {
    testsupport::TestSite site;
    FixedClock clock{QDateTime(QDate(2026, 3, 31), QTime(23, 58, 40))};
    ScopedClock scopedClock{clock};
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter scopedPrompter{prompter};
    QStringList notices;
    domain::BridgeNotice previousNotice = domain::SetBridgeNotice([this](const QString& text) { notices << text; });
    sim::TermSim sim;

    StoreEnv()
    {
        QString error;
        if (!sim::installDrivers(site.folder() + QStringLiteral("CY"), &error))
            ADD_FAILURE() << "drivers not installed: " << error.toStdString();
    }

    ~StoreEnv() { domain::SetBridgeNotice(previousNotice); }

    db::Connection& db() { return site.db(); }

    // Starts the terminals and registers them in cyDevice as D001, D002, …
    void start(const QList<sim::TerminalConfig>& terminals, bool registerThem = true)
    {
        QString error;
        ASSERT_TRUE(sim.start(terminals, &error)) << error.toStdString();
        if (!registerThem)
            return;
        int n = 0;
        for (const auto& t : terminals)
            addDevice(QStringLiteral("D%1").arg(++n, 3, 10, QLatin1Char('0')), t.jh, t.model, t.ip, sim.port(t.jh),
                      t.devType.isEmpty() ? QStringLiteral("餐饮机") : t.devType);
    }

    void addDevice(const QString& deviceNo, int jh, const QString& model, const QString& ip, int port,
                   const QString& devType = QStringLiteral("餐饮机"), bool paused = false)
    {
        db().execute(QStringLiteral("Insert Into cyDevice(DeviceNO, JH, DevType, IP, Port, xh, PauseUse) "
                                    "Values(?, ?, ?, ?, ?, ?, ?)"),
                     {deviceNo, jh, devType, ip, port, model, paused ? 1 : 0});
    }

    qint64 scalar(const QString& sql, const db::Params& params = {})
    {
        auto ds = db().query(sql, params);
        return ds->isEmpty() ? -1 : ds->valueAt(0, 0).toInt();
    }

    QStringList column(const QString& sql)
    {
        QStringList out;
        auto ds = db().query(sql);
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, 0).toString();
        return out;
    }
};

// Host `n` of this test program's own loopback block (127.A.B.n): other test
// programs and demos on the machine never answer it.
inline QString host(int n)
{
    return sim::runLoopbackAddress(n);
}

// A text with "127.0.0." written as this program's block.
inline QString net(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1String("127.0.0."), sim::runLoopbackBlock() + QLatin1Char('.'));
}
inline QStringList net(QStringList texts)
{
    for (QString& t : texts)
        t = net(t);
    return texts;
}

inline sim::TerminalConfig terminal(int jh, const QString& model = QStringLiteral("RK730"), int hostNumber = 11)
{
    return {jh, model, host(hostNumber), 0, QStringLiteral("餐饮机"), QString()};
}

} // namespace canteen::storetest

namespace canteen::storetest {

// A connection that passes everything to another one, except that chosen
// statements (and commits) fail as a server error would.
class FaultyConnection : public testsupport::ForwardingConnection {
public:
    explicit FaultyConnection(db::Connection& inner) : ForwardingConnection(inner) {}
    // Called for every statement; true makes it fail. `sql` is empty for a commit.
    std::function<bool(const QString& sql)> failWhen;
    int failures = 0;
    int durableCalls = 0;

    std::int64_t execute(const QString& sql, const db::Params& params = {}) override
    {
        check(sql);
        return inner_.execute(sql, params);
    }
    std::unique_ptr<db::Dataset> query(const QString& sql, const db::Params& params = {}) override
    {
        check(sql);
        return inner_.query(sql, params);
    }
    std::vector<std::unique_ptr<db::Dataset>> queryAll(const QString& sql, const db::Params& params = {}) override
    {
        check(sql);
        return inner_.queryAll(sql, params);
    }
    void queryInPages(const QString& sql, const db::Params& params, int pageRows, db::RowSink& sink) override
    {
        check(sql);
        inner_.queryInPages(sql, params, pageRows, sink);
    }
    void commit() override
    {
        check(QString());
        inner_.commit();
    }
    void makeDurable() override
    {
        ++durableCalls;
        inner_.makeDurable();
    }

private:
    void check(const QString& sql)
    {
        if (failWhen && failWhen(sql)) {
            ++failures;
            throw db::DbError(QStringLiteral("injected failure"), sql);
        }
    }
};

} // namespace canteen::storetest
