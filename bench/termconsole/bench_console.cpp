// The administration window's costs:
// 1. the timer's refresh with 500 terminals in the list: the list query and
//    the tree update of one tick and the repaint it causes (target: every
//    tick under 50 ms), with a tenth of the terminals changing state between
//    ticks;
// 2. a gather of 100,000 records from 20 simulated terminals through the
//    window ("采集消费数据", progress dialog and all) against the bare gather
//    run of bench_store on a second site in the same process (target: within
//    10 %). Waits are recorded by a fixed clock, not slept, in both.
//
//     bench_console [terminals in the list (500)] [records per terminal (5000)] [terminals gathered (20)]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/terminals/gathering.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/prompter.h"
#include "sim/termsim/termsim.h"
#include "support/test_site.h"
#include "termconsole/main_window.h"

using namespace canteen;

namespace {

struct NullSink : domain::GatherSink {
    void beginRun(const QString&, const QString&) override {}
    void addLine(const QString&) override {}
    void setOperationText(const QString&) override {}
    void endRun() override {}
};

void addLocations(db::Connection& con)
{
    con.execute(QStringLiteral("insert into cyJG(JGBh, JGName) values('G001', '第一食堂')"));
    con.execute(QStringLiteral("insert into cyQiYu(QYNO, QyName, JGNO) values('P001', '一食堂一楼', 'G001')"));
}

double timerTicks(int fleet, int ticks)
{
    testsupport::TestSite site;
    db::Connection& con = site.db();
    addLocations(con);
    con.begin();
    for (int n = 0; n < fleet; ++n)
        con.execute(QStringLiteral("Insert Into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh, xh2, DevState, IsBusy) "
                                   "Values(?, ?, 'P001', '餐饮机', ?, 8090, 'RK730', 'K731', ?, 1)"),
                    {QStringLiteral("D%1").arg(n + 1, 4, 10, QLatin1Char('0')), 20000 + n,
                     QStringLiteral("127.0.%1.%2").arg(n / 200).arg(n % 200 + 10), n % 3});
    con.commit();
    Tfrm_TermConsole window;
    window.attachConnection(&con);
    window.show();
    window.timer()->stop();
    // The window has been painted once before its first tick (3 s after showing).
    QApplication::processEvents();
    std::vector<double> ms;
    QElapsedTimer t;
    for (int k = 0; k < ticks; ++k) {
        con.execute(QStringLiteral("update cyDevice set DevState = (DevState + 1) % 4, PauseUse = 1 - PauseUse "
                                   "where JH % 10 = ") +
                    QString::number(k % 10));
        t.start();
        window.Timer1Timer();
        QApplication::processEvents(); // the repaint the changes cause
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("list: %d terminals, %d nodes\n", window.tree()->topLevelItem(0)->childCount(),
                window.tree()->topLevelItem(0)->childCount() * 9 + 1);
    std::sort(ms.begin(), ms.end());
    std::printf("timer tick (list query + tree update): median %.2f ms, 90th percentile %.2f ms, worst %.2f ms over %d ticks\n",
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(), ticks);
    return ms.back();
}

// A site with `terminals` simulated terminals holding `perTerminal` records each.
struct GatherSite {
    testsupport::TestSite site;
    sim::TermSim sim;
    bool ok = false;
    GatherSite(int terminals, int perTerminal, int subnet)
    {
        if (!sim::installDrivers(site.folder() + QStringLiteral("CY")))
            return;
        addLocations(site.db());
        QList<sim::TerminalConfig> configs;
        for (int n = 0; n < terminals; ++n)
            configs.push_back({10001 + n, n % 2 ? QStringLiteral("K256") : QStringLiteral("RK730"),
                               QStringLiteral("127.0.%1.%2").arg(subnet).arg(11 + n), 0, QStringLiteral("餐饮机"), QString()});
        QString error;
        if (!sim.start(configs, &error)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
            return;
        }
        for (int n = 0; n < terminals; ++n) {
            const int jh = 10001 + n;
            sim.fillTerminal(jh, perTerminal, 100 + n, 30);
            site.db().execute(QStringLiteral("Insert Into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh) "
                                             "Values(?, ?, 'P001', ?, ?, ?, ?)"),
                              {QStringLiteral("D%1").arg(n + 1, 3, 10, QLatin1Char('0')), jh, QStringLiteral("餐饮机"),
                               configs[n].ip, sim.port(jh), configs[n].model});
        }
        ok = true;
    }
    qint64 stored() { return site.db().query(QStringLiteral("select count(*) from cyBillRecord"))->valueAt(0, 0).toInt(); }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int fleet = argc > 1 ? std::atoi(argv[1]) : 500;
    const int perTerminal = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int terminals = argc > 3 ? std::atoi(argv[3]) : 20;
    FixedClock clock(Clock::current().now());
    ScopedClock scopedClock(clock);
    ui::HeadlessPrompter prompter;
    ui::ScopedPrompter scopedPrompter(prompter);
    domain::SetDbKind(1);

    const double tick = timerTicks(fleet, 60);

    // Each path three times, alternating, on fresh sites; the better time of each
    // (the first run of the process also pays for warming the translator's
    // cache and the file system).
    double plainSeconds = 1e9, windowSeconds = 1e9;
    int left = 0;
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        for (bool throughWindow : {false, true}) {
            GatherSite s(terminals, perTerminal, 60 + round * 2 + (throughWindow ? 1 : 0));
            if (!s.ok)
                return 1;
            double seconds = 0;
            if (throughWindow) {
                Tfrm_TermConsole window;
                window.attachConnection(&s.site.db());
                window.show();
                t.start();
                window.btnGatherClick();
                seconds = t.nsecsElapsed() / 1e9;
                common::FreeWaitDialog();
            } else {
                NullSink sink;
                domain::GatherOptions options;
                options.operatorName = QStringLiteral("bench");
                t.start();
                domain::RunGather(s.site.db(), sink, options);
                seconds = t.nsecsElapsed() / 1e9;
            }
            for (int n = 0; n < terminals; ++n)
                left += s.sim.terminal(10001 + n).held.size();
            std::printf("round %d, %s: %.3f s, %lld rows stored\n", round + 1,
                        throughWindow ? "through the window" : "gather run       ", seconds, static_cast<long long>(s.stored()));
            double& best = throughWindow ? windowSeconds : plainSeconds;
            best = std::min(best, seconds);
        }
    }
    const int total = perTerminal * terminals;
    std::printf("gather run (as bench_store):   %.3f s, %.0f records/s\n", plainSeconds, total / plainSeconds);
    std::printf("gather through the window:     %.3f s, %.0f records/s (%d records left on terminals)\n", windowSeconds,
                total / windowSeconds, left);
    std::printf("window / run: %.3f (target at most 1.10); slowest timer tick %.2f ms (target under 50)\n",
                windowSeconds / plainSeconds, tick);
    const bool ok = tick < 50 && windowSeconds <= 1.10 * plainSeconds && left == 0;
    std::printf("%s\n", ok ? "targets met" : "targets NOT met");
    return ok ? 0 : 1;
}
