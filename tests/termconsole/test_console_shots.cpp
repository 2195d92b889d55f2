// Renders the administration window on the demo site, with the simulator
// playing the demo fleet, to PNG files an administrator can look at: the
// window, its pop-up menu, and the progress dialog after a gather, a time
// synchronisation and a blacklist run. The pictures are also checked for
// what must be in them (nothing cut off: every control inside the window).
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/terminals/terminal_run.h"
#include "platform/core/owner_lock.h"
#include "platform/ui/modal_runner.h"
#include "schema/schema.h"
#include "termconsole/main_window.h"
#include "tests/domain/terminals/gathering/store_fixture.h"

using namespace canteen;
using canteen::storetest::StoreEnv;

namespace {

class ConsoleShots : public ::testing::Test, public StoreEnv {
protected:
    void SetUp() override
    {
        domain::SetDbKind(1);
        // The demo site with its terminals in this program's loopback block.
        schema::fillDemoData(db(), 1, clock.now().date().addDays(-1), sim::runLoopbackBlock());
        // The demo fleet, each terminal on a free port of its own address.
        QList<sim::TerminalConfig> fleet;
        auto ds = db().query("select JH, xh, IP, DevType from cyDevice order by JH");
        for (int r = 0; r < ds->recordCount(); ++r)
            fleet.push_back({int(ds->valueAt(r, 0).toInt()), ds->valueAt(r, 1).toString().trimmed(),
                             ds->valueAt(r, 2).toString().trimmed(), 0, ds->valueAt(r, 3).toString().trimmed(), ""});
        QString error;
        ASSERT_TRUE(sim.start(fleet, &error)) << error.toStdString();
        for (const auto& t : fleet)
            db().execute("update cyDevice set Port = ? where JH = ?", {sim.port(t.jh), t.jh});
        for (int jh : {10002, 10003, 10004, 10005, 10006})
            sim.fillTerminal(jh, 20 + jh % 7 * 9, jh);
        QDir().mkpath(dir);
    }
    void TearDown() override { domain::SetDbKind(0); }
    void save(QWidget& w, const QString& name)
    {
        const QString path = dir + "/" + name;
        EXPECT_TRUE(ui::grabWindowToPng(w, path)) << path.toStdString();
    }
    // Every visible control lies wholly inside its window.
    void expectInside(QWidget& window)
    {
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (!child->isVisible())
                continue;
            const QRect r(child->mapTo(&window, QPoint(0, 0)), child->size());
            EXPECT_TRUE(window.rect().contains(r)) << child->objectName().toStdString();
        }
    }

    const QString dir = QStringLiteral(CANTEEN_SHOTS_DIR);
};

TEST_F(ConsoleShots, WindowMenuAndProgressDialog)
{
    Tfrm_TermConsole window;
    window.attachConnection(&db());
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.tree()->topLevelItem(0)->childCount(), 8);
    db().execute("update cyDevice set PauseUse = 1 where DeviceNO = 'D005'");
    window.Timer1Timer();
    window.tree()->scrollToTop();
    expectInside(window);
    save(window, "console-window.png");
    // Further down: the paused terminal D005 with its picture.
    QTreeWidgetItem* paused = window.tree()->topLevelItem(0)->child(4);
    EXPECT_EQ(Tfrm_TermConsole::nodePicture(paused), Tfrm_TermConsole::PausedPicture);
    window.tree()->scrollToItem(paused, QAbstractItemView::PositionAtTop);
    save(window, "console-window-paused.png");
    window.tree()->scrollToTop();

    // The pop-up menu over the first terminal.
    QTreeWidgetItem* first = window.tree()->topLevelItem(0)->child(0);
    window.tree()->setCurrentItem(first);
    const QRect at = window.tree()->visualItemRect(first);
    window.popupMenu()->popup(window.tree()->viewport()->mapToGlobal(at.center()));
    QApplication::processEvents();
    EXPECT_TRUE(ui::grabToPng(*window.popupMenu(), dir + "/console-menu.png"));
    window.popupMenu()->hide();

    window.btnGatherClick();
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines().last(), "采集操作结束");
    expectInside(*dialog);
    save(*dialog, "wait-gather.png");

    window.btnTimeClick();
    EXPECT_EQ(dialog->lines().last(), "同步时间操作结束。");
    save(*dialog, "wait-time.png");

    db().execute("update cyCard set State = 1 where kh in (select top 2 kh from cyCard where State = 0 order by kh)");
    window.btnBlackClick();
    EXPECT_EQ(dialog->lines().last(), "同步黑名单操作结束。");
    save(*dialog, "wait-blacklist.png");
    window.close();
}

// The progress dialog while the window waits for a terminal that the
// scheduled job is gathering (it names the job), and after a run that gave
// up waiting and skipped it.
TEST_F(ConsoleShots, ProgressDialogWaitingForATerminalInUse)
{
    auto first = db().query("select IP, Port, DeviceNO from cyDevice where JH = 10002");
    ASSERT_FALSE(first->isEmpty());
    const QString lockName =
        domain::TerminalLockName(first->valueAt(0, 0).toString().trimmed(), static_cast<int>(first->valueAt(0, 1).toInt()));
    OwnerLock job;
    const QString since = clock.now().addSecs(-40).toString("yyyy-MM-dd HH:mm:ss");
    const QByteArray note = "canteen-job gather\n" + QByteArray::number(OwnerLock::processId()) + "\n" + since.toLatin1() + "\n";
    ASSERT_EQ(job.tryTake(domain::TerminalLockFolder(), lockName, note), OwnerLock::Result::Taken);

    Tfrm_TermConsole window;
    window.attachConnection(&db());
    window.show();
    QApplication::processEvents();
    common::TfrmWait* dialog = common::WaitDialog(&window);
    bool shot = false;
    QString waitingLabel;
    QObject::connect(dialog, &ui::ProgressDialogBase::lineAdded, dialog, [&](const QString& line) {
        if (shot || !line.startsWith("占用者："))
            return;
        shot = true;
        // As the user sees it: at the wait's next pump, once the dialog has
        // laid out its new texts.
        QTimer::singleShot(0, dialog, [&] {
            waitingLabel = dialog->operationText();
            expectInside(*dialog);
            save(*dialog, "wait-gather-terminal-in-use.png");
            job.release(); // the job is done with the terminal
        });
    });
    window.btnGatherClick();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(waitingLabel.startsWith(first->valueAt(0, 2).toString().trimmed() + "["));
    EXPECT_TRUE(waitingLabel.endsWith("正被其他程序使用，等待中……"));
    EXPECT_TRUE(dialog->lines().contains(
        QStringLiteral("占用者：canteen-job gather（进程 %1，自 %2 起）").arg(OwnerLock::processId()).arg(since)));
    EXPECT_EQ(dialog->lines().last(), "采集操作结束");
    EXPECT_TRUE(dialog->lines().filter("失败").isEmpty()) << dialog->lines().join('\n').toStdString();

    // The job keeps the terminal past the wait: the window skips it.
    ASSERT_EQ(job.tryTake(domain::TerminalLockFolder(), lockName, note), OwnerLock::Result::Taken);
    const int limit = domain::TerminalWaitLimit();
    domain::SetTerminalWaitLimit(5000);
    window.btnGatherClick();
    domain::SetTerminalWaitLimit(limit);
    EXPECT_EQ(dialog->lines().filter("已跳过！").size(), 1) << dialog->lines().join('\n').toStdString();
    save(*dialog, "wait-gather-terminal-skipped.png");
    window.close();
}

// The result list of a gather in which terminals failed, each with its reason.
TEST_F(ConsoleShots, ProgressDialogWithTheReasonsOfFailedTerminals)
{
    sim.injectFault(10003, {sim::FaultKind::RefuseLink, {}, 0, sim::GarbageKind::BadDate, -1});
    sim.injectFault(10004, {sim::FaultKind::ShortDelivery, {}, 2, sim::GarbageKind::BadDate, -1});
    Tfrm_TermConsole window;
    window.attachConnection(&db());
    window.show();
    QApplication::processEvents();
    window.btnGatherClick();
    common::TfrmWait* dialog = common::ExistingWaitDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->lines().filter("原因：").size(), 2) << dialog->lines().join('\n').toStdString();
    expectInside(*dialog);
    save(*dialog, "wait-gather-failure-reasons.png");
    window.close();
}

} // namespace
