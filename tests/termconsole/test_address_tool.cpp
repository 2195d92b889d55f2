// The address tool of the simulated terminals: it lists what the simulator
// plays and moves a terminal to a new address and machine number, after
// which the terminal answers there and only there.
#include <QProcess>
#include <gtest/gtest.h>

#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using canteen::storetest::host;
using canteen::storetest::net;
using canteen::storetest::StoreEnv;
using canteen::storetest::terminal;

namespace {

// Runs the address tool as a separate process against the simulator's control port and checks its
// effect from both sides: the exit code and output lines it gives, and the state the simulator is
// then in. A test starts its terminals, opens the control port and stores that address in the
// fixture before it calls the tool, since the address heads the argument list. Whether an address
// really serves a machine number is found by a driver call over a fresh link.
class AddressTool : public ::testing::Test, public StoreEnv {
protected:
    int tool(const QStringList& args, QStringList* out = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(CANTEEN_ADDRTOOL_PROGRAM), QStringList{"--control", control} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return p.exitCode();
    }
    bool answers(const QString& ip, int port, int jh)
    {
        // The RK730 driver is used whatever terminal is meant, so the probe suits terminals of
        // that model.
        const QString path = domain::DriverPathForModel("RK730");
        domain::TerminalLink link(path, ip, port);
        const bool ok = link.isOpen() && link.call("GetDevVer", {QString::number(jh)});
        link.close();
        return ok;
    }
    QString control;
};

TEST_F(AddressTool, ListsAndMovesASimulatedTerminal)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K256", 12)}, false);
    control = QStringLiteral("127.0.0.1:%1").arg(sim.startControl(0));
    // Read before the move, because the old endpoint is probed at the end, when 10002 no longer
    // exists.
    const int oldPort = sim.port(10002);
    QStringList out;
    ASSERT_EQ(tool({"--list"}, &out), 0);
    EXPECT_EQ(out, net(QStringList({QStringLiteral("10002 RK730 127.0.0.11:%1").arg(oldPort),
                                    QStringLiteral("10003 K256 127.0.0.12:%1").arg(sim.port(10003))})));

    // Port 0 leaves the choice to the simulator, so the expected output takes the port from there.
    ASSERT_EQ(tool({"--set", "10002," + host(31) + ",0,10012"}, &out), 0) << out.join('|').toStdString();
    EXPECT_FALSE(sim.hasTerminal(10002));
    ASSERT_TRUE(sim.hasTerminal(10012));
    EXPECT_EQ(out.value(0), QStringLiteral("OK %1:%2").arg(host(31)).arg(sim.port(10012)));
    EXPECT_TRUE(answers(host(31), sim.port(10012), 10012));
    EXPECT_FALSE(answers(host(11), oldPort, 10002));

    // Refused: a number that is taken, an address off this machine.
    EXPECT_EQ(tool({"--set", "10012," + host(31) + ",0,10003"}, &out), 1);
    EXPECT_TRUE(out.value(0).startsWith("ERR machine number 10003 is taken"));
    EXPECT_EQ(tool({"--set", "10012,10.1.2.3,8090,10012"}, &out), 1);
    EXPECT_TRUE(sim.hasTerminal(10012));
    EXPECT_EQ(sim.control("move 10012 COM7 9600 10013").left(2), "OK");
    // A serial line is reported as a network endpoint: COM7 appears here as port 20007.
    EXPECT_EQ(sim.endpoint(10013), host(1) + ":20007");
}

TEST_F(AddressTool, WindowRendered)
{
    start({terminal(10002, "RK730", 11), terminal(10003, "K741", 12)}, false);
    control = QStringLiteral("127.0.0.1:%1").arg(sim.startControl(0));
    const QString shot = QStringLiteral(CANTEEN_SHOTS_DIR "/address-tool.png");
    QDir().mkpath(QStringLiteral(CANTEEN_SHOTS_DIR));
    EXPECT_EQ(tool({"--screenshot", shot}), 0);
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
}

} // namespace
