// The organisation list, the maintenance console and the canteen data
// initialisation.
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "domain/common/dbhelpers.h"
#include "domain/site/admin_code.h"
#include "domain/site/organisations.h"
#include "platform/ui/data_grid.h"
#include "termconsole/orgs/console_window.h"
#include "termconsole/orgs/initialisation.h"
#include "termconsole/orgs/orgs_window.h"
#include "termconsole_fixture.h"

using namespace canteen;
using namespace canteen::termconsole;
using namespace canteen::domain;
using canteen::termconsole::test::TermConsoleTest;

namespace {

// The base fixture supplies site, prompter, exec, scalar, count and lastText. Its database already
// holds one organisation, G001, and a location that names it; tests that don't empty the tables
// count from that single row.
class OrgsTest : public TermConsoleTest {
protected:
    std::unique_ptr<TfrmSeJG> open()
    {
        auto w = std::make_unique<TfrmSeJG>();
        // The connection goes in before openQuery, because the query runs on it.
        w->attachConnection(&site.db());
        w->openQuery();
        return w;
    }
    // Inserts a new organisation through the window; returns its code.
    QString add(TfrmSeJG& w, const QString& name)
    {
        w.Panel->insertRow();
        // insertRow has already put the new code in the field, so it can be read before the post
        // and compared later with the stored row.
        const QString code = w.edtJGBh->text();
        w.edtJGName->setText(name);
        // EXPECT, not ASSERT: a fatal gtest assertion returns without a value and would not
        // compile in a function returning QString. After a failed post the caller therefore still
        // gets the code.
        EXPECT_TRUE(w.Panel->postRow()) << lastText().toStdString();
        return code;
    }
};

// With cyJG empty the first code is G001. Once G003 is put in by SQL the codes in use are G001 and
// G003, so the next is G002, and with that gap closed the one after is G004.
TEST_F(OrgsTest, NewCodesFillTheFirstGap)
{
    exec("delete from cyQiYu");
    exec("delete from cyJG");
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "设置机构信息");
    EXPECT_TRUE(w->edtJGBh->isReadOnly());
    EXPECT_EQ(add(*w, "一食堂"), "G001");
    exec("insert into cyJG(JGBh, JGName) values('G003', '三食堂')");
    // The G003 row was written past the window, so its rows are read again before the next insert.
    w->Panel->refresh();
    EXPECT_EQ(add(*w, "二食堂"), "G002");
    EXPECT_EQ(add(*w, "四食堂"), "G004");
    EXPECT_EQ(scalar("select JGName from cyJG where JGBh = 'G002'"), "二食堂");
    EXPECT_EQ(w->QY.recordCount(), 4);
}

TEST_F(OrgsTest, CodesGoPast999)
{
    exec("delete from cyQiYu");
    exec("delete from cyJG");
    // A single transaction spares a commit for each of the 999 inserts.
    site.db().begin();
    // The number is padded to three digits, so 1 gives G001 and 42 gives G042. The run up to G999
    // has no gap, which forces the next code to be longer.
    for (int n = 1; n <= 999; ++n)
        exec(QStringLiteral("insert into cyJG(JGBh, JGName) values('G%1', 'x')").arg(n, 3, 10, QLatin1Char('0')));
    site.db().commit();
    auto w = open();
    EXPECT_EQ(add(*w, "千号"), "G1000");
    EXPECT_EQ(scalar("select JGName from cyJG where JGBh = 'G1000'"), "千号");
}

TEST_F(OrgsTest, NameChecksAndDeletion)
{
    auto w = open();
    // An empty name, a blank one and one of eleven characters. The first two get the same message,
    // hence the count of 2 below; the third is refused with a different text.
    for (const char* bad : {"", "   ", "一二三四五六七八九十一"}) {
        w->Panel->insertRow();
        w->edtJGName->setText(QString::fromUtf8(bad));
        EXPECT_FALSE(w->Panel->postRow()) << bad;
        EXPECT_TRUE(w->editing());
        // A refused post leaves the row in edit, so it is dropped before the next round inserts
        // another.
        w->Panel->cancelRow();
    }
    EXPECT_TRUE(prompter.texts().startsWith("机构名称不能为空！"));
    EXPECT_EQ(prompter.texts().count("机构名称不能为空！"), 2);
    EXPECT_EQ(count("select count(*) from cyJG"), 1);

    // Still named by a location (by its stored code): kept.
    prompter.answer(ui::Answer::Ok);
    // The confirmation is asked inside deleteRow, so its answer has to be queued beforehand.
    // Confirming is not enough here: the check for use still keeps the row.
    EXPECT_FALSE(w->Panel->deleteRow());
    EXPECT_EQ(lastText(), "G001这条记录已被使用，不能删除！");
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);

    const QString code = add(*w, "二食堂");
    // deleteRow works on the current row, so the new organisation is made current first; otherwise
    // G001 might be the one asked about.
    ASSERT_TRUE(w->QY.locate("JGBh", code));
    prompter.answer(ui::Answer::Cancel);
    EXPECT_FALSE(w->Panel->deleteRow());
    prompter.answer(ui::Answer::Ok);
    EXPECT_TRUE(w->Panel->deleteRow());
    EXPECT_EQ(count("select count(*) from cyJG"), 1);
}

// ---- console -----------------------------------------------------------------------------

TEST(ConsoleRules, TableNamesAndStatements)
{
    // A closing bracket inside the name is doubled, so the whole text stays one delimited
    // identifier. In the second case the drop becomes part of a table name and is never a
    // statement of its own.
    EXPECT_EQ(TableQueryText("cyJG"), "select * from [cyJG]");
    EXPECT_EQ(TableQueryText("a]; drop table cyJG --"), "select * from [a]]; drop table cyJG --]");
    EXPECT_TRUE(IsQueryText("select * from cyJG"));
    EXPECT_TRUE(IsQueryText("SELECT 1"));
    // A delete counts as a query here because of its table's name: the text is searched for
    // letters, whatever their case, and not parsed.
    EXPECT_TRUE(IsQueryText("delete from cySelectLog"));
    EXPECT_FALSE(IsQueryText("update cyJG set JGName = 'x'"));
}

// open() builds the console directly and so skips the code prompt; the tests that need the prompt
// go through OpenMaintenanceConsole instead.
class ConsoleTest : public TermConsoleTest {
protected:
    std::unique_ptr<TFsql> open()
    {
        auto w = std::make_unique<TFsql>();
        w->attachConnection(&site.db());
        w->loadTables();
        return w;
    }
    // Copies the item texts so that a test can look for a table by name, whatever its position in
    // the list.
    QStringList listed(const TFsql& w)
    {
        QStringList out;
        for (int i = 0; i < w.tablelist->count(); ++i)
            out << w.tablelist->item(i)->text();
        return out;
    }
};

TEST_F(ConsoleTest, OpeningAsksForTheAdministratorCode)
{
    answerAdminCode("nope");
    OpenMaintenanceConsole(nullptr, site.db());
    // runner.windows() keeps adding up over the test. A wrong code leaves only the prompt in it,
    // and the second attempt below adds another prompt and then the console.
    EXPECT_EQ(runner.windows(), QStringList{"Form_Ask"});
    answerAdminCode("ZKVRT8461");
    runner.then([](QWidget& w) { EXPECT_EQ(w.windowTitle(), "数据库维护"); });
    OpenMaintenanceConsole(nullptr, site.db());
    EXPECT_EQ(runner.windows(), (QStringList{"Form_Ask", "Form_Ask", "Fsql"}));
}

// The console tells when the shipped administrator code is in force, and
// the site's own code (in the database) is the one it then asks for.
TEST_F(ConsoleTest, SaysWhenTheShippedAdministratorCodeIsInForce)
{
    {
        auto w = open();
        // isHidden is used because this window is never shown: isVisible would be false whether or
        // not the label had been hidden.
        EXPECT_FALSE(w->lblAdminCode->isHidden());
        EXPECT_EQ(w->lblAdminCode->text(), kDefaultAdminCodeText);
    }
    // The first window is gone by now; the label is checked again on a newly opened one, after the
    // site's own code has been stored.
    domain::SetAdminCode(site.db(), QStringLiteral("own-code-1"), QStringLiteral("test"));
    {
        auto w = open();
        EXPECT_TRUE(w->lblAdminCode->isHidden());
    }
    answerAdminCode("ZKVRT8461");
    OpenMaintenanceConsole(nullptr, site.db());
    EXPECT_EQ(runner.windows(), QStringList{"Form_Ask"});
    // The blanks around the code are deliberate: they must not keep the right code from being
    // accepted.
    answerAdminCode(" own-code-1 ");
    runner.then([](QWidget& w) { EXPECT_TRUE(static_cast<TFsql&>(w).lblAdminCode->isHidden()); });
    OpenMaintenanceConsole(nullptr, site.db());
    EXPECT_EQ(runner.windows(), (QStringList{"Form_Ask", "Form_Ask", "Fsql"}));
}

TEST_F(ConsoleTest, TableListAndDoubleClick)
{
    // Created before the window loads its list, so its absence from the list comes from the
    // filtering and not from the order of events.
    exec("create table a_hidden (id int)");
    auto w = open();
    EXPECT_EQ(w->lblCount->text(), "记录数：");
    EXPECT_EQ(w->Memo1->toPlainText(), "Select * from ");
    const QStringList names = listed(*w);
    EXPECT_TRUE(names.contains("cyJG"));
    EXPECT_FALSE(names.contains("a_hidden"));
    w->openTable("cyJG");
    EXPECT_EQ(w->Q.recordCount(), 1);
    EXPECT_EQ(w->lblCount->text(), " 记录数：1");
    // A name that is not a table is a delimited identifier: an error, nothing else runs.
    w->openTable("cyJG]; delete from cyJG; --");
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(count("select count(*) from cyJG"), 1);
}

TEST_F(ConsoleTest, StatementsRunAsCommandsOrQueries)
{
    auto w = open();
    // The outer blanks are trimmed before the statement runs, and the trimmed text is written back
    // to the field, as the check after the key press shows.
    w->Memo1->setPlainText("  update cyJG set JGName = '总店'  ");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    // sendEvent delivers the key at once and returns after it has been handled, so the results can
    // be checked on the next lines.
    QCoreApplication::sendEvent(w->Memo1, &press);
    EXPECT_EQ(w->Memo1->toPlainText(), "update cyJG set JGName = '总店'");
    EXPECT_EQ(lastText(), "操作完成！");
    EXPECT_EQ(scalar("select JGName from cyJG"), "总店");

    w->Memo1->setPlainText("SELECT * from cyQiYu");
    w->runText();
    EXPECT_EQ(w->Q.recordCount(), 1);
    EXPECT_EQ(w->lblCount->text(), " 记录数：1");

    // The letters "elect" anywhere make a query; the server's answer decides.
    exec("create table cySelected (id int)");
    exec("insert into cySelected values (1)");
    prompter.clear();
    // The table's name contains the letters, so this delete takes the query path and the
    // completion message of a command must not appear.
    w->Memo1->setPlainText("delete from cySelected");
    w->runText();
    EXPECT_FALSE(prompter.texts().contains("操作完成！"));

    prompter.clear();
    w->Memo1->setPlainText("update nosuchtable set x = 1");
    w->runText();
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    // Override cursors are stacked for the whole application, so the error path has to take the
    // wait cursor off as well, or it would stay after the failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A long statement runs with the window handling its events: the stop
// button, Esc or a close stops it; nothing is reported, the connection goes
// on working, and only a close closes the window.
TEST_F(ConsoleTest, StopButtonEscAndCloseStopALongStatement)
{
    exec("create table n (i int)");
    exec("insert into n values (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)");
    // Joins the ten rows with themselves and adds 10 * 10 = 100, which leaves 110 rows in n.
    exec("insert into n select a.i from n a, n b");
    exec("create table copied (i int)");
    // Five copies of n make 110^5, about 16 billion combinations, so the statement cannot finish
    // before the test stops it.
    const QString join = QStringLiteral(" from n a, n b, n c, n d, n e");
    enum class How { Button, Esc, Close };
    struct Case {
        How how;
        QString text;
    };
    // The statements differ in what a stop interrupts: a count that has no row to give before the
    // join ends, a query that yields rows as it goes, and an insert whose work must be undone.
    const Case cases[] = {
        {How::Button, "select count(*)" + join},
        {How::Esc, "select a.i, b.i, c.i" + join},
        {How::Button, "insert into copied select a.i" + join}, // a command: no "操作完成！"
        {How::Close, "select count(*)" + join},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto w = open();
        w->show();
        // Puts a row in the result first, so that the record count of 0 after the stop shows that
        // the old result was cleared too.
        w->openTable("cyJG");
        w->Memo1->setPlainText(c.text);
        // Set only by the timer. If runText did not handle events while the statement runs, this
        // would still be false when it returns.
        bool sawRunning = false;
        // Runs inside the statement, when the window handles its events.
        QTimer::singleShot(0, w.get(), [&] {
            sawRunning = w->running() && w->btnStop->isEnabled() && !w->Memo1->isEnabled() && !w->tablelist->isEnabled() &&
                         w->lblCount->text() == QString::fromUtf8(kStatementRunningText);
            if (c.how == How::Button) {
                w->btnStop->click();
            } else if (c.how == How::Esc) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Esc goes to the stop button because the statement field and the table list are
                // disabled now, and a disabled widget does not act on keys.
                QApplication::sendEvent(w->btnStop, &esc);
            } else {
                w->close();
            }
        });
        prompter.clear();
        w->runText();
        EXPECT_TRUE(sawRunning);
        EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join('|').toStdString();
        EXPECT_EQ(w->lblCount->text(), QString::fromUtf8(kStatementStoppedText));
        EXPECT_EQ(w->Q.recordCount(), 0);
        EXPECT_FALSE(w->running());
        EXPECT_FALSE(w->btnStop->isEnabled());
        EXPECT_TRUE(w->Memo1->isEnabled() && w->tablelist->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(count("select count(*) from copied"), 0); // a stopped statement changes nothing
        // Handles whatever is still queued before visibility is checked, so that a postponed close
        // takes effect, and a stray one in the other cases would show.
        QApplication::processEvents();
        EXPECT_EQ(w->isVisible(), c.how != How::Close);
        // The connection goes on working.
        w->Memo1->setPlainText("select count(*) from n");
        // After a close the window is hidden but still owned by w, so it can run one more
        // statement. The answer is the 10 + 100 rows of n.
        w->runText();
        ASSERT_EQ(w->Q.recordCount(), 1);
        EXPECT_EQ(w->Q.valueAt(0, 0).toInt(), 110);
        EXPECT_EQ(w->lblCount->text(), " 记录数：1");
    }
    // Idle, the stop button does nothing and Esc in the statement field closes the console.
    auto w = open();
    w->show();
    w->stopStatement();
    EXPECT_TRUE(w->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w->Memo1, &esc);
    EXPECT_FALSE(w->isVisible());
}

// PRINT and informational RAISERROR texts reach the user, one box after
// the statement, before its usual answer; an error still ends it.
TEST_F(ConsoleTest, MessagesOfTheStatementAreShown)
{
    auto w = open();
    // Severity 10 is informational and the last argument fills %d, giving "two 2". Both texts
    // share one box, joined by a line break, and the update then reports completion as usual.
    w->Memo1->setPlainText("print 'one' raiserror('two %d', 10, 1, 2) update cyJG set JGName = JGName");
    w->runText();
    EXPECT_EQ(prompter.texts(), (QStringList{"one\ntwo 2", "操作完成！"}));

    prompter.clear();
    // A query has no completion message, so the printed text is the only box, and the rows still
    // arrive.
    w->Memo1->setPlainText("print 'counted' select * from cyJG");
    w->runText();
    EXPECT_EQ(prompter.texts(), QStringList{"counted"});
    EXPECT_EQ(w->Q.recordCount(), 1);

    prompter.clear();
    // Severity 16 is an error: the text printed before it gets its own box, then the error follows
    // in place of the completion message.
    w->Memo1->setPlainText("print 'before' raiserror('refused', 16, 1)");
    w->runText();
    EXPECT_EQ(prompter.texts(), (QStringList{"before", "refused"}));
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
}

// ---- initialisation ------------------------------------------------------------------------

class InitialisationTest : public TermConsoleTest {
protected:
    // One row in each of the three tables makes rows() 3 before a run. Setting SYSMM makes
    // SecurityPasswordSet true, so a run that clears it can be told from one that stopped earlier.
    InitialisationTest()
    {
        exec("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D001', 10002, 'P001', '餐饮机', "
             "'192.168.1.10', 8090, 'RK730', 'RK730')");
        exec("insert into cyBill(kh, jh, je) values(10001, 10002, -5.00)");
        exec("insert into cyCard(kh, CardLevel) values(10001, 1)");
        exec("update cyParam set ParaValue = 'MTM1Nzkw' where ParaName = 'SYSMM'");
    }
    int rows()
    {
        return count("select count(*) from cyDevice") + count("select count(*) from cyBill") +
               count("select count(*) from cyCard");
    }
};

TEST_F(InitialisationTest, ThreeWaysToRefuse)
{
    // Each round queues just the answers its run will ask for: Cancel at the first question, No at
    // the second, or both confirmed and then a wrong code.
    prompter.answer(ui::Answer::Cancel);
    EXPECT_FALSE(InitialiseCanteenData(site.db(), "张三"));
    prompter.answer(ui::Answer::Ok).answer(ui::Answer::No);
    EXPECT_FALSE(InitialiseCanteenData(site.db(), "张三"));
    prompter.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
    answerAdminCode("ZKVRT846");
    EXPECT_FALSE(InitialiseCanteenData(site.db(), "张三"));
    EXPECT_EQ(lastText(), "密码错误！  ");
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(domain::SecurityPasswordSet(site.db()));
}

TEST_F(InitialisationTest, FullRun)
{
    prompter.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
    // Typed in lower case: the comparison of the administrator code ignores case.
    answerAdminCode("zkvrt8461");
    EXPECT_TRUE(InitialiseCanteenData(site.db(), "张三"));
    EXPECT_EQ(prompter.texts(), (QStringList{"初始化之前请先将设备数据采集完，\r\r并做好数据库的备份，是否继续？",
                                             "所有餐饮数据将被清除，不可恢复，确认要初始化餐饮数据吗？", "操作完成！"}));
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(domain::SecurityPasswordSet(site.db()));
    EXPECT_EQ(scalar("select Even from cyLog"), "初始化操作完成！");
    EXPECT_EQ(scalar("select Operator from cyLog"), "张三");
    // Organisations and locations stay.
    EXPECT_EQ(count("select count(*) from cyJG"), 1);
}

TEST_F(InitialisationTest, AFailingStatementStopsTheSequence)
{
    // Makes a statement in the middle of the sequence fail. No transaction covers the whole run,
    // so what was cleared before that point stays cleared and the later steps never run.
    exec("drop table cyYYJS");
    prompter.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
    answerAdminCode("ZKVRT8461");
    EXPECT_FALSE(InitialiseCanteenData(site.db(), "张三"));
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(count("select count(*) from cyDevice"), 0); // before the failure: done
    EXPECT_TRUE(domain::SecurityPasswordSet(site.db()));  // after it: not done
    EXPECT_FALSE(prompter.texts().contains("操作完成！"));
}

} // namespace

namespace {

TEST_F(OrgsTest, ClosingPostsThePendingEdit)
{
    auto w = open();
    w->show();
    w->Panel->insertRow();
    // Closing first tries to post the pending row. The empty name is refused, so the window stays
    // open with the row still in edit; once a name is set, the same call saves it as G002 and
    // closes.
    w->reject();
    EXPECT_EQ(lastText(), "机构名称不能为空！");
    EXPECT_TRUE(w->isVisible());
    w->edtJGName->setText("二食堂");
    w->reject();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(scalar("select JGName from cyJG where JGBh = 'G002'"), "二食堂");
}

} // namespace
