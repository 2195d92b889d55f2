// The simulator itself: record texts, filling, control commands and the
// canteen-termsim program.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/core/clock.h"
#include "sim_fixture.h"

using namespace canteen::sim;
using namespace simtest;

namespace {

TEST(RecordText, MonthCounterEncodingAndDecoding)
{
    struct Case {
        int year, month, yy, mm;
    } cases[] = {
        {2020, 10, 20, 10}, {2021, 3, 21, 3}, {2021, 4, 0, 0}, {2021, 6, 0, 2}, {2023, 6, 2, 2}, {2026, 12, 5, 8},
    };
    for (const Case& c : cases) {
        int yy = -1, mm = -1;
        record::encodeYearMonth(c.year, c.month, yy, mm);
        EXPECT_EQ(yy, c.yy) << c.year << "-" << c.month;
        EXPECT_EQ(mm, c.mm) << c.year << "-" << c.month;
        int year = 0, month = 0;
        record::decodeYearMonth(yy, mm, QDate(2026, 12, 31), year, month);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
    }
    EXPECT_EQ(record::historyRange(QDateTime(QDate(2023, 6, 1), QTime(0, 0)), QDateTime(QDate(2023, 6, 30), QTime(23, 59))),
              "02020100000202302359");
    const QString r = record::format(7, 10086, 1, 12345, 850, QDateTime(QDate(2023, 6, 1), QTime(11, 42)), 321, 10011);
    EXPECT_EQ(r, "007"
                 "0000010086"
                 "01"
                 "00012345"
                 "00000850"
                 "0202011142"
                 "00321"
                 "10011");
    EXPECT_EQ(r.size(), 51);
}

// The fields of a record text.
struct Fields {
    int manager = 0, type = 0, serial = 0, machine = 0;
    qint64 card = 0, balance = 0, amount = 0;
    QDateTime when;
};

Fields fieldsOf(const QString& text, const QDate& today)
{
    Fields f;
    f.manager = text.mid(0, 3).toInt();
    f.card = text.mid(3, 10).toLongLong();
    f.type = text.mid(13, 2).toInt();
    f.balance = text.mid(15, 8).toLongLong();
    f.amount = text.mid(23, 8).toLongLong();
    int year = 0, month = 0;
    record::decodeYearMonth(text.mid(31, 2).toInt(), text.mid(33, 2).toInt(), today, year, month);
    f.when = QDateTime(QDate(year, month, text.mid(35, 2).toInt()), QTime(text.mid(37, 2).toInt(), text.mid(39, 2).toInt()));
    f.serial = text.mid(41, 5).toInt();
    f.machine = text.mid(46, 5).toInt();
    return f;
}

// The money a record moves on its card, as the consolidation books it: a
// consumption (01) or a meal order (06) takes the amount, a refund (02), a
// recharge (03), a cancelled order (07) and a subsidy (20) give it; an
// unreadable record (99) moves nothing while the month counter has wrapped
// (a replay skips it then).
qint64 moneyMoved(const Fields& f)
{
    switch (f.type) {
    case 1:
    case 6: return -f.amount;
    case 2:
    case 3:
    case 7:
    case 20: return f.amount;
    default: return 0;
    }
}

// Sorts each card's records by serial and checks that they run in time
// order (one minute apart at least) and carry the balance on.
void expectCardHistories(QMap<qint64, QList<Fields>>& byCard)
{
    for (auto it = byCard.begin(); it != byCard.end(); ++it) {
        QList<Fields>& list = it.value();
        std::sort(list.begin(), list.end(), [](const Fields& a, const Fields& b) { return a.serial < b.serial; });
        for (int i = 1; i < list.size(); ++i) {
            EXPECT_EQ(list[i].serial, list[i - 1].serial + 1) << "card " << it.key();
            EXPECT_GT(list[i].when, list[i - 1].when) << "card " << it.key() << " serial " << list[i].serial;
            EXPECT_EQ(list[i].balance, list[i - 1].balance + moneyMoved(list[i])) << "card " << it.key();
            EXPECT_GE(list[i].balance, 0);
        }
    }
}

TEST(TermSimState, FilledRecordsAreThoseOfTheTerminalsKind)
{
    // Each kind of terminal records its own kinds of transaction; a terminal
    // of no stated kind is a consumption terminal.
    struct Kind {
        TerminalConfig config;
        int count;
        QList<int> types;           // the record types it makes
        QList<int> otherwise;       // and those it may make besides
        int managerFrom, managerTo; // manager codes of its recharges (03) and meal orders (06, 07)
    };
    // Consumption terminals top a card short of money up, booked by a
    // management card; meal orders are for the next day (slots 5 to 8);
    // recharge terminals below 5000 are self-service.
    const QList<Kind> kinds = {
        {{10021, "RK840", host(21), 0, "餐饮机", ""}, 500, {1, 2}, {3}, 1, 4},
        {{10022, "RK730", host(22), 0, "", ""}, 500, {1, 2}, {3}, 1, 4},
        {{60021, "RK840", host(25), 0, "报餐机", ""}, 300, {6, 7}, {}, 69, 72},
        {{4021, "RK730", host(26), 0, "充值机", ""}, 100, {3}, {}, 0, 0},
        {{30021, "RK730", host(27), 0, "充值机", ""}, 100, {3}, {}, 1, 4},
        {{21, "RK730", host(28), 0, "补助机", ""}, 100, {20}, {}, 0, 0},
    };
    TermSim sim;
    QString error;
    QList<TerminalConfig> configs;
    for (const Kind& k : kinds)
        configs << k.config;
    ASSERT_TRUE(sim.start(configs, &error)) << error.toStdString();
    const QDateTime now(QDate(2023, 6, 20), QTime(21, 30));
    QList<FillRequest> requests;
    int expected = 0;
    for (const Kind& k : kinds) {
        sim.setClock(k.config.jh, now);
        requests.append({k.config.jh, k.count, static_cast<quint32>(42 + k.config.jh), 3});
        expected += k.count + k.count / TermSim::kTransactionsPerUnreadable;
    }
    // The transactions and, besides them, one unreadable record per 250.
    ASSERT_EQ(sim.fillTerminals(requests), expected);
    const QRegularExpression digits("^\\d{51}$");
    QMap<qint64, QList<Fields>> byCard;
    int lateNight = 0, unreadable = 0;
    for (const Kind& k : kinds) {
        const int jh = k.config.jh;
        const TerminalState t = sim.terminal(jh);
        ASSERT_EQ(t.held.size(), k.count + k.count / TermSim::kTransactionsPerUnreadable) << jh;
        QDateTime previous;
        QMap<int, int> types;
        QSet<qint64> subsidised;
        for (const StoredRecord& r : t.held) {
            ASSERT_TRUE(digits.match(r.text).hasMatch()) << r.text.toStdString();
            const Fields f = fieldsOf(r.text, now.date());
            EXPECT_EQ(f.machine, jh);
            ASSERT_TRUE(f.when.isValid()) << r.text.toStdString();
            EXPECT_GE(f.when, now.addDays(-3).addSecs(-60));
            EXPECT_LE(f.when, now);
            EXPECT_GE(f.when, previous) << "a terminal keeps its records in time order";
            previous = f.when;
            EXPECT_GE(f.card, 10001);
            EXPECT_LE(f.card, 10300);
            EXPECT_GT(f.amount, 0);
            byCard[f.card].append(f);
            if (f.type == 99) {
                // A transaction of the terminal's own kind with its type lost.
                ++unreadable;
                EXPECT_TRUE(f.manager == 70 || f.manager == 95) << jh << " " << r.text.toStdString();
                continue;
            }
            ++types[f.type];
            if (jh < 60000)
                lateNight += f.when.time() >= QTime(22, 0) || f.when.time() < QTime(2, 0);
            if (f.type == 3 || f.type == 6 || f.type == 7) {
                EXPECT_TRUE(f.manager >= k.managerFrom && f.manager <= k.managerTo) << jh << " " << r.text.toStdString();
            } else {
                EXPECT_EQ(f.manager, 0) << jh << " " << r.text.toStdString();
            }
            if (f.type == 20) {
                EXPECT_FALSE(subsidised.contains(f.card)) << "one subsidy a card";
                subsidised.insert(f.card);
            }
        }
        for (int type : k.types)
            EXPECT_GT(types.value(type), 0) << "terminal " << jh << " type " << type;
        for (int type : types.keys())
            EXPECT_TRUE(k.types.contains(type) || k.otherwise.contains(type)) << "terminal " << jh << " type " << type;
    }
    EXPECT_EQ(unreadable, 5);
    EXPECT_GT(lateNight, 10) << "the late-night period crosses midnight";

    // A card's serial counts its transactions on every terminal, in time
    // order, and its balance follows them.
    expectCardHistories(byCard);
    EXPECT_EQ(sim.card(10001).serial, byCard.value(10001).isEmpty() ? 0 : byCard.value(10001).last().serial);

    // The same seed gives the same records; without one each terminal has its own.
    TermSim again;
    QList<TerminalConfig> moved;
    for (const Kind& k : kinds) {
        TerminalConfig c = k.config;
        c.ip = host(30 + static_cast<int>(moved.size()));
        moved << c;
    }
    ASSERT_TRUE(again.start(moved));
    for (const Kind& k : kinds)
        again.setClock(k.config.jh, now);
    again.fillTerminals(requests);
    for (const Kind& k : kinds) {
        EXPECT_EQ(again.terminal(k.config.jh).held.first().text, sim.terminal(k.config.jh).held.first().text);
        EXPECT_EQ(again.terminal(k.config.jh).held.last().text, sim.terminal(k.config.jh).held.last().text);
    }
    EXPECT_NE(TermSim::defaultFillSeed(10021), TermSim::defaultFillSeed(10022));
}

TEST(TermSimState, FillsAreRefusedWhereATerminalCouldNotHoldThem)
{
    canteen::FixedClock clock(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    canteen::ScopedClock useClock(clock);
    TermSim sim;
    ASSERT_TRUE(sim.start({{10051, "RK730", host(51), 0, "餐饮机", ""}, {65021, "WT08", host(52), 0, "发卡机", ""}}));
    QString error;
    // 65,535 records at most: 65,280 transactions bring 261 unreadable ones.
    EXPECT_EQ(sim.fillTerminals({{10051, 65280, 1, 30}}, &error), -1);
    EXPECT_TRUE(error.contains("65535") && error.contains("10051")) << error.toStdString();
    EXPECT_EQ(sim.terminal(10051).held.size(), 0) << "a refused fill adds nothing";
    EXPECT_TRUE(sim.control("fill 10051 70000").startsWith("ERR ")) << sim.control("fill 10051 70000").toStdString();
    // What is held counts: with 65,260 held, 275 more (and an unreadable
    // one) do not fit, 274 do.
    ASSERT_EQ(sim.fillTerminals({{10051, 65000, 1, 30}}, &error), 65260) << error.toStdString();
    EXPECT_EQ(sim.fillTerminals({{10051, 275, 2, 30}}, &error), -1);
    EXPECT_EQ(sim.fillTerminals({{10051, 200, 2, 30}, {10051, 80, 3, 30}}, &error), -1) << "one terminal's requests add up";
    EXPECT_EQ(sim.fillTerminal(10051, 274, 2, 30), 275);
    EXPECT_EQ(sim.terminal(10051).held.size(), TermSim::kRecordCapacity);
    // A card issuer books its transactions at the office: it keeps no records.
    error.clear();
    EXPECT_EQ(sim.fillTerminals({{65021, 10, 1, 7}}, &error), -1);
    EXPECT_TRUE(error.contains("65021")) << error.toStdString();
    EXPECT_TRUE(sim.control("fill 65021 10").startsWith("ERR "));
    EXPECT_EQ(sim.terminal(65021).held.size(), 0);
}

TEST(TermSimState, NoTwoFilledTransactionsShareTheirKey)
{
    // Terminals filled the same way, all at once as the site's simulator
    // fills them, and then once more one after the other as control
    // commands fill them: the duplicate key (card, serial, minute) never
    // repeats between two transactions, and every card's history runs on.
    canteen::FixedClock clock(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    canteen::ScopedClock useClock(clock);
    TermSim sim;
    QList<TerminalConfig> terminals;
    QList<FillRequest> together;
    for (int n = 0; n < 6; ++n) {
        terminals.append({10101 + n, "RK730", host(101 + n), 0, "", ""});
        together.append({10101 + n, 10000, 1, 30});
    }
    ASSERT_TRUE(sim.start(terminals));
    EXPECT_EQ(sim.fillTerminals(together), 6 * (10000 + 40));
    clock.advance(6 * 3600 * 1000LL);
    int later = 0;
    for (int n = 0; n < 6; ++n)
        later += sim.fillTerminal(10101 + n, 300, 2, 1);
    EXPECT_EQ(later, 6 * (300 + 1));
    QSet<QString> keys;
    int transactions = 0;
    QMap<qint64, QList<Fields>> byCard;
    const QDate today = clock.now().date();
    for (int n = 0; n < 6; ++n)
        for (const StoredRecord& r : sim.terminal(10101 + n).held) {
            const Fields f = fieldsOf(r.text, today);
            byCard[f.card].append(f);
            if (f.type == 99)
                continue;
            ++transactions;
            keys.insert(QStringLiteral("%1|%2|%3").arg(f.card).arg(f.serial).arg(f.when.toString(Qt::ISODate)));
        }
    EXPECT_EQ(transactions, 60000 + 1800);
    EXPECT_EQ(keys.size(), transactions);
    expectCardHistories(byCard);
}

TEST(TermSimState, StartRefusesAddressesOffLoopback)
{
    TermSim sim;
    QString error;
    EXPECT_FALSE(sim.start({{1, "K256", "192.168.1.10", 8090, "", ""}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(sim.start({{1, "K256", host(23), 0, "", ""}, {1, "K256", host(24), 0, "", ""}}, &error))
        << "machine numbers are unique";
}

TEST(TermSimControl, CommandsChangeTheTerminal)
{
    TermSim sim;
    ASSERT_TRUE(sim.start({{10031, "RK730", host(31), 0, "", ""}}));
    struct Case {
        QString command;
        QString answerStart;
    } cases[] = {
        {"fill 10031 25 3", "OK 25"},
        {"fault 10031 refuse-link 2", "OK"},
        {"fault 10031 refuse-op GetDevTime", "OK"},
        {"fault 10031 drop 10 GatherDevRecords 1", "OK"},
        {"fault 10031 short 2", "OK"},
        {"fault 10031 garbage 3 letters 1", "OK"},
        {"fault 10031 melt", "ERR"},
        {"clock 10031 2023-06-01T08:00:00", "OK"},
        {"card 10031 10087 4 1 2000 41 2030-12-31 0A1B2C", "ERR"},
        {"card 10031 10087 4 1 2000 41 2030-12-31 0A1B2C3D4EZZ", "ERR"},
        {"card 10031 10087 4 1 2000 41 2030-12-31 0A1B2C3D4E5F", "OK"},
        {"card 10031 10086 4 1 2000 41 2030-12-31", "OK"},
        {"state 10031", "OK jh=10031 model=RK730 held=25"},
        {"state 99", "ERR"},
        {"bogus 10031", "ERR"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sim.control(c.command).startsWith(c.answerStart))
            << c.command.toStdString() << " -> " << sim.control(c.command).toStdString();
    const TerminalState t = sim.terminal(10031);
    ASSERT_GE(t.faults.size(), 5);
    EXPECT_EQ(t.faults[0].kind, FaultKind::RefuseLink);
    EXPECT_EQ(t.faults[0].times, 2);
    EXPECT_EQ(t.faults[2].operation, "GatherDevRecords");
    EXPECT_EQ(t.faults[2].amount, 10);
    EXPECT_EQ(t.faults[4].garbage, GarbageKind::Letters);
    EXPECT_EQ(t.card->balance, 2000);
    EXPECT_FALSE(t.card->key.has_value()) << "a card placed without a key takes the issuer's password";
    sim.control("card 10031 10087 4 1 2000 41 2030-12-31 0a1b2c3d4e5f");
    ASSERT_TRUE(sim.terminal(10031).card->key.has_value());
    EXPECT_EQ(*sim.terminal(10031).card->key, QByteArray::fromHex("0A1B2C3D4E5F"));
    EXPECT_LE(std::abs(t.now().secsTo(QDateTime(QDate(2023, 6, 1), QTime(8, 0)))), 2);
    EXPECT_TRUE(sim.control("clear 10031").startsWith("OK"));
    EXPECT_TRUE(sim.terminal(10031).faults.isEmpty());
}

TEST(TermSimProgram, PlaysAListFileWithFillAndControlPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile list(dir.filePath("terminals.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QStringLiteral("# jh,xh,ip,port\n10041,RK730,%1,0\n10042,RK840,%2,0\n").arg(host(41), host(42)).toLatin1());
    list.close();

    QProcess p;
    p.start(QStringLiteral(CANTEEN_TERMSIM_EXE),
            {"--terminals", list.fileName(), "--fill", "10041:30:5", "--do", "fault 10042 refuse-link", "--control", "0"});
    ASSERT_TRUE(p.waitForStarted());
    QString output;
    while (!output.contains("ready\n") && p.waitForReadyRead(10000))
        output += QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_TRUE(output.contains("ready\n")) << output.toStdString() << p.readAllStandardError().toStdString();

    const QRegularExpression terminal("terminal 10041 RK730 " + QRegularExpression::escape(host(41)) + ":(\\d+) held 30");
    const QRegularExpression control("control 127\\.0\\.0\\.1:(\\d+)");
    const QRegularExpression other("terminal 10042 RK840 " + QRegularExpression::escape(host(42)) + ":(\\d+)");
    const auto t = terminal.match(output), c = control.match(output), o = other.match(output);
    ASSERT_TRUE(t.hasMatch() && c.hasMatch() && o.hasMatch()) << output.toStdString();

    {
        Driver driver(QStringLiteral("RK730"));
        ASSERT_TRUE(driver.loaded());
        ASSERT_TRUE(driver.open(host(41), t.captured(1).toInt()));
        std::string count;
        ASSERT_TRUE(driver.call("getdevrecordcount", {"10041"}, &count));
        EXPECT_EQ(count, "30");
        driver.close();
        EXPECT_FALSE(driver.open(host(42), o.captured(1).toInt())) << "--do injected a refused link";
    }

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(c.captured(1).toInt()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("state 10041\n");
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_TRUE(socket.readLine().startsWith("OK jh=10041 model=RK730 held=30"));
    // The parameter commands answer on the port as well.
    socket.write("params 10041\n");
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_TRUE(socket.readLine().startsWith("OK "));
    socket.write("pay 10041 20001 1 150 5000 2026-03-14T12:00:00\n");
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_EQ(socket.readLine(), "OK accepted charged 150 period -1\n");
    socket.write("quit\n");
    socket.waitForDisconnected(2000);

    p.kill();
    p.waitForFinished(5000);
}

TEST(LoopbackBlock, EachRunHoldsItsOwnBlock)
{
    const QString mine = runLoopbackBlock();
    EXPECT_TRUE(canteen::driver::isLoopbackBlock(mine.toStdString())) << mine.toStdString();
    EXPECT_FALSE(mine.startsWith("127.0.")) << "hand-written addresses keep 127.0.x.y";
    EXPECT_EQ(runLoopbackBlock(), mine);
    EXPECT_EQ(host(11), mine + ".11");
    EXPECT_EQ(qEnvironmentVariable("CANTEEN_LOOPBACK_BLOCK"), mine) << "passed on to drivers and programs";
    EXPECT_EQ(canteen::driver::serialLineHost(), (mine + ".1").toStdString());
    EXPECT_TRUE(claimLoopbackBlock(mine));
    QString error;
    EXPECT_FALSE(claimLoopbackBlock("127.0.300", &error));

    // A simulator program that plays another block holds it while it runs:
    // this run cannot claim it, and a second simulator on it refuses to start.
    const QString other = pickFreeLoopbackBlock();
    ASSERT_FALSE(other.isEmpty());
    ASSERT_NE(other, mine);
    QTemporaryDir dir;
    QFile list(dir.filePath("terminals.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write((QStringLiteral("10051,RK730,%1.11,0\n").arg(other)).toLatin1());
    list.close();
    QProcess first;
    first.start(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--terminals", list.fileName()});
    ASSERT_TRUE(first.waitForStarted());
    QString output;
    while (!output.contains("ready\n") && first.waitForReadyRead(10000))
        output += QString::fromUtf8(first.readAllStandardOutput());
    ASSERT_TRUE(output.contains("ready\n")) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(claimLoopbackBlock(other, &error));
    EXPECT_TRUE(error.contains("in use by another run")) << error.toStdString();
    QProcess second;
    second.start(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--terminals", list.fileName()});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("in use by another run"));
    first.kill();
    first.waitForFinished(5000);

    // The program's block picker names a free block.
    QProcess pick;
    pick.start(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--pick-block"});
    ASSERT_TRUE(pick.waitForFinished(10000));
    const QString picked = QString::fromLatin1(pick.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(canteen::driver::isLoopbackBlock(picked.toStdString())) << picked.toStdString();
    EXPECT_TRUE(claimLoopbackBlock(picked)) << picked.toStdString();
}

TEST(TermSimProgram, InstallsDriversIntoASiteFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cy = dir.filePath("CY");
    QString error;
    ASSERT_TRUE(installDrivers(cy, &error)) << error.toStdString();
    for (const char* model : canteen::driver::kDriverModels)
        EXPECT_TRUE(QFile::exists(cy + "/" + model + ".DLL")) << model;
    EXPECT_EQ(QProcess::execute(QStringLiteral(CANTEEN_TERMSIM_EXE), {"--install-drivers", dir.filePath("B/CY")}), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("B/CY/RK730.DLL")));
}

} // namespace
