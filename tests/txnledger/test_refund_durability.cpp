// A refund at the card issuer that lasts: whatever cuts it short (a commit
// the database cannot write, a disk that fills, the program killed between
// the card write and the record), the card and the ledger agree once the
// transaction window has opened again; and one consumption is never
// refunded for more than its amount, however often the dialog is opened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <csignal>
#include <sqlite3.h>

#include "issuer_fixture.h"
#include "txnledger/main_window.h"

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using namespace canteen;
using namespace canteen::txnledger;
using db::Decimal;
using testsupport::card;
using testsupport::kIssuer;
using testsupport::num;

namespace {

const QDateTime kNow(QDate(2026, 12, 30), QTime(10, 0));

class RefundDurability : public testsupport::IssuerFixture {
protected:
    void SetUp() override
    {
        IssuerFixture::SetUp();
        exec("delete from cyCard where CardLevel = 9"); // no management card to read first
    }

    // "扣错退款" on the transaction: reads the card, types the amount and
    // presses "退款" when the dialog opens (it may be refused before).
    void refund(qint64 id, const char* amount, db::Connection* con = nullptr)
    {
        seams.runner.setFallback([amount](QWidget& w) {
            auto& d = dynamic_cast<TFkctk&>(w);
            d.btnRC->click();
            typeAmount(d, amount);
            d.btnTK->click();
        });
        OpenRefundCorrection(nullptr, con ? *con : site.db(), transaction(id));
        seams.runner.setFallback({});
    }
    // The transaction window opened (and closed) once more.
    void openWindow()
    {
        Tfrm_TxnLedger w;
        w.attachConnection(&site.db());
        w.doShow();
    }
    QString messages() const { return seams.prompter.texts().join(QLatin1Char('|')); }
    int refundRows() { return count("select count(*) from cyBill where type = 7 and kh = 10001"); }
    // The refunds the ledger holds for the card, in hundredths.
    qint64 refundedInLedger()
    {
        return Decimal::parse(scalar(QStringLiteral("select isnull(sum(je), 0) from cyBill where type = 7 and kh = 10001")))
            ->rescaled(2)
            .units();
    }
    // The card and the ledger agree: the card holds its balance before plus
    // every refund recorded, and each write of the card is one row.
    void expectAgreement(qint64 before, int beforeSerial)
    {
        EXPECT_EQ(balanceOnCard(), before + refundedInLedger());
        EXPECT_EQ(serialOnCard() - beforeSerial, refundRows());
        EXPECT_EQ(count("select count(*) from cyBillRefund where State = 0"), 0) << "a refund left unsettled";
    }
};

// The commit after the card write fails (the seam of a database that cannot
// write): the card keeps the refund, the operator is told so and not asked
// to try again, and the next opening records the row.
TEST_F(RefundDurability, TheRecordFailsAfterTheCardWrite)
{
    testsupport::FailingConnection failing(site.db());
    failing.failCommitOn = QStringLiteral("Insert Into cyBill(");
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    refund(id, "8.00", &failing);
    EXPECT_EQ(failing.commitsFailed, 1);
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_FALSE(messages().contains(QStringLiteral("请重试"))) << messages().toStdString();
    EXPECT_TRUE(messages().contains(QStringLiteral("8.00")) && messages().contains(QStringLiteral("28.00")))
        << messages().toStdString();
    EXPECT_EQ(refundRows(), 0);
    EXPECT_FALSE(site.db().inTransaction());

    seams.prompter.clear();
    openWindow();
    EXPECT_EQ(refundRows(), 1);
    expectAgreement(2000, 5);
    EXPECT_EQ(scalar(QStringLiteral("select lsh from cyBill where type = 7")), "6");
    EXPECT_EQ(scalar(QStringLiteral("select ye from cyBill where type = 7")), "28.00");
    EXPECT_TRUE(messages().contains(QStringLiteral("10001"))) << messages().toStdString();

    // Settled once: another opening changes nothing.
    openWindow();
    EXPECT_EQ(refundRows(), 1);
    expectAgreement(2000, 5);
}

// The card write refused, or its answer lost after the card took it: the
// card is read back, and the ledger follows what the card holds.
TEST_F(RefundDurability, TheCardIsReadBackWhenTheWriteFails)
{
    const struct {
        const char* what;
        sim::FaultKind fault;
        qint64 cardAfter;
        int rows;
    } cases[] = {
        {"refused: nothing written", sim::FaultKind::RefuseOperation, 2000, 0},
        {"the answer lost after the write", sim::FaultKind::LoseAnswer, 2800, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from cyBill where type = 7");
        seams.prompter.clear();
        terminals.clearFaults(kIssuer);
        terminals.setCard(kIssuer, card(10001, 2000));
        terminals.injectFault(kIssuer, {c.fault, QStringLiteral("WriteToCardJe"), 0, sim::GarbageKind::BadDate, 1});
        refund(addTransaction(6, "-8.00", kNow.addDays(-1)), "8.00");
        EXPECT_EQ(balanceOnCard(), c.cardAfter);
        EXPECT_EQ(refundRows(), c.rows);
        EXPECT_TRUE(seams.prompter.texts().isEmpty()) << messages().toStdString();
        expectAgreement(2000, 5);
    }
}

// The answer to the write lost and the card taken away before it could be
// read back: the refund waits, the operator is told not to refund again, and
// the card put back settles it at the next opening.
TEST_F(RefundDurability, TheCardGoneBeforeItCouldBeReadBack)
{
    terminals.setCard(kIssuer, card(10001, 2000));
    terminals.injectFault(kIssuer,
                          {sim::FaultKind::LoseAnswer, QStringLiteral("WriteToCardJe"), 0, sim::GarbageKind::BadDate, 1});
    std::optional<sim::SimCard> taken;
    terminals.setOperationHook([&](int, const QString& op) {
        if (op == QLatin1String("WriteToCardJe")) {
            taken = terminals.terminal(kIssuer).card;
            terminals.setCard(kIssuer, std::nullopt);
        }
    });
    refund(addTransaction(6, "-8.00", kNow.addDays(-1)), "8.00");
    terminals.setOperationHook({});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->balance, 2800);
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kWriteUnknown});
    EXPECT_EQ(count("select count(*) from cyBillRefund where State = 0"), 1);

    seams.prompter.clear();
    openWindow(); // still away
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kSettleWaiting.arg("10001", "8.00")});
    terminals.setCard(kIssuer, taken);
    seams.prompter.clear();
    openWindow();
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kSettledWritten.arg("10001", "8.00")});
    expectAgreement(2000, 5);
}

// A refund left pending is settled at the next refund of its card too: the
// card read in the dialog records it, and the consumption is then refunded.
TEST_F(RefundDurability, SettledWhenTheCardIsReadAgain)
{
    testsupport::FailingConnection failing(site.db());
    failing.failCommitOn = QStringLiteral("Insert Into cyBill(");
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    refund(id, "8.00", &failing);
    ASSERT_EQ(count("select count(*) from cyBillRefund where State = 0"), 1);

    seams.prompter.clear();
    refund(id, "8.00");
    EXPECT_EQ(seams.prompter.texts(), (QStringList{correction_text::kSettledWritten.arg("10001", "8.00"),
                                                   correction_text::kAlreadyRefunded.arg("8.00")}));
    EXPECT_EQ(refundRows(), 1);
    expectAgreement(2000, 5);
}

// Pending refunds found at the opening: the card on the issuer settles its
// own (here: the write never took), the others wait for their cards.
TEST_F(RefundDurability, PendingRefundsAtTheOpening)
{
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    const qint64 other = addTransaction(6, "-5.00", kNow.addDays(-1), 10002, 8);
    const auto pending = [&](qint64 bill, qint64 kh, const char* je, const char* before, const char* after, int lsh) {
        site.db().execute(QString::fromUtf8(correction_sql::kPendingRefund),
                          {num(bill), QStringLiteral("2"), num(kh), *Decimal::parse(je), *Decimal::parse(before),
                           *Decimal::parse(after), lsh, kNow.addDays(-1), 12, QStringLiteral("0"),
                           QStringLiteral("2026-12-30, JH=65021"), kNow});
    };
    pending(id, 10001, "8.00", "20.00", "28.00", 5);
    pending(other, 10002, "5.00", "10.00", "15.00", 8);
    terminals.setCard(kIssuer, card(10001, 2000)); // serial 5, 20.00: not written

    openWindow();
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kSettledNotWritten.arg("10001", "8.00") + '\n' +
                                                  correction_text::kSettleWaiting.arg("10002", "5.00")});
    EXPECT_EQ(scalar(QStringLiteral("select State from cyBillRefund where kh = 10001")), "2");
    EXPECT_EQ(scalar(QStringLiteral("select State from cyBillRefund where kh = 10002")), "0");
    EXPECT_EQ(refundRows(), 0);
    EXPECT_EQ(balanceOnCard(), 2000);

    // Cancelled, the consumption may be refunded; the card went on meanwhile
    // elsewhere, so the other card's refund cannot be told and stays.
    seams.prompter.clear();
    refund(id, "8.00");
    EXPECT_TRUE(seams.prompter.texts().isEmpty()) << messages().toStdString();
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_EQ(refundRows(), 1);
    sim::SimCard moved = card(10002, 700);
    moved.serial = 11;
    terminals.setCard(kIssuer, moved);
    seams.prompter.clear();
    openWindow();
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kSettleUnclear.arg("10002", "5.00")});
    EXPECT_EQ(scalar(QStringLiteral("select State from cyBillRefund where kh = 10002")), "0");
    // Still counted: that consumption takes no further refund.
    seams.prompter.clear();
    refund(other, "5.00");
    EXPECT_EQ(count("select count(*) from cyBill where type = 7 and kh = 10002"), 0);
    EXPECT_EQ(balanceOnCard(), 700);
}

// A database made before the refund table: the opening adds it (the same
// columns a new database has) and cyBill keeps its layout; refunds already
// in cyBill count against their consumption.
TEST_F(RefundDurability, AnOlderDatabaseGetsTheRefundTable)
{
    const QString columns =
        QStringLiteral("select name from syscolumns where id = (select id from sysobjects where name = '%1') order by colid");
    const auto names = [&](const char* table) {
        auto ds = site.db().query(columns.arg(QString::fromLatin1(table)));
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, 0).toString();
        return out;
    };
    const QStringList refundColumns = names("cyBillRefund");
    const QStringList billColumns = names("cyBill");
    ASSERT_FALSE(refundColumns.isEmpty());
    exec("drop table cyBillRefund");
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    // Refunded 5.00 before the upgrade, and a recharge corrected to a refund at the same time.
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh, bak) "
                                     "values (2, 10001, 7, ?, 5.00, 25.00, 12, 5, '2026-12-29, JH=65021')"),
                      {kNow.addDays(-1)});
    site.db().execute(QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh, bak) "
                                     "values (2, 10001, 7, ?, 50.00, 75.00, 12, 6, '充值纠错为退款')"),
                      {kNow.addDays(-1)});

    openWindow();
    EXPECT_EQ(names("cyBillRefund"), refundColumns);
    EXPECT_EQ(names("cyBill"), billColumns);
    terminals.setCard(kIssuer, card(10001, 2500));
    refund(id, "5.00");
    EXPECT_EQ(seams.prompter.texts(), QStringList{correction_text::kRefundLeft.arg("5.00", "3.00")});
    seams.prompter.clear();
    refund(id, "3.00");
    EXPECT_TRUE(seams.prompter.texts().isEmpty()) << messages().toStdString();
    EXPECT_EQ(balanceOnCard(), 2800);
}

// ---- the filesystem really full ------------------------------------------------------------

#ifdef __linux__
// A small tmpfs of the test's own, mounted in a mount namespace of this
// process only (so nothing outlives the test); sites made while it lives
// are made on it. Needs root: without, the test says why and is skipped.
class SmallDisk {
public:
    SmallDisk()
    {
        if (::geteuid() != 0) {
            why_ = "needs root to mount a tmpfs";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = "cannot make a mount namespace";
            return;
        }
        folder_ = QDir::tempPath() + QStringLiteral("/canteen-small-disk-%1").arg(::getpid());
        QDir().mkpath(folder_);
        if (::mount("tmpfs", folder_.toLocal8Bit().constData(), "tmpfs", 0, "size=48m,mode=0700") != 0) {
            why_ = "cannot mount a tmpfs";
            QDir().rmdir(folder_);
            return;
        }
        previousTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", folder_.toLocal8Bit());
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (!mounted_)
            return;
        qputenv("TMPDIR", previousTemp_);
        ::umount2(folder_.toLocal8Bit().constData(), MNT_DETACH);
        QDir().rmdir(folder_);
    }
    bool mounted() const { return mounted_; }
    const char* why() const { return why_; }

    // Writes a file until the filesystem holds no more.
    void fill()
    {
        QFile filler(folder_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {}
        for (int size : {4096, 512, 1})
            while (filler.write(block.left(size)) == size && filler.flush()) {}
        filler.close();
    }
    void free() { QFile::remove(folder_ + QStringLiteral("/filler")); }
    qint64 available() const
    {
        struct statvfs s {};
        if (::statvfs(folder_.toLocal8Bit().constData(), &s) != 0)
            return -1;
        return static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
    }

private:
    QString folder_;
    QByteArray previousTemp_;
    const char* why_ = "";
    bool mounted_ = false;
};

// The site, its database and its drivers on the small disk.
class FullDiskRefund : public SmallDisk, public RefundDurability {
protected:
    void SetUp() override
    {
        if (!mounted())
            GTEST_SKIP() << why();
        ASSERT_TRUE(site.folder().startsWith(QDir::tempPath())) << site.folder().toStdString();
        RefundDurability::SetUp();
    }

    // The database's write-ahead log emptied, as a program finds it that has
    // just opened the database: what a refund records must grow the log.
    void emptyTheLog()
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(site.databasePath().toUtf8().constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
        ASSERT_EQ(QFileInfo(site.databasePath() + QStringLiteral("-wal")).size(), 0);
    }
};

// The disk fills while the issuer writes the card: the record after the
// write cannot be written. The card keeps the refund, the operator is told
// so, and once the disk has room the next opening records the row.
TEST_F(FullDiskRefund, TheDiskFillsWhileTheCardIsWritten)
{
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    emptyTheLog();
    std::atomic<bool> filled{false};
    terminals.setOperationHook([&](int, const QString& op) {
        if (op == QLatin1String("WriteToCardJe") && !filled.exchange(true))
            fill();
    });
    refund(id, "8.00");
    terminals.setOperationHook({});
    ASSERT_TRUE(filled);
    EXPECT_EQ(available(), 0);
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_EQ(refundRows(), 0);
    EXPECT_FALSE(messages().contains(QStringLiteral("请重试"))) << messages().toStdString();
    EXPECT_TRUE(messages().contains(QStringLiteral("28.00"))) << messages().toStdString();
    EXPECT_FALSE(site.db().inTransaction());

    // Still full at the next opening: nothing is lost, the refund waits.
    seams.prompter.clear();
    openWindow();
    EXPECT_EQ(refundRows(), 0);
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_FALSE(messages().contains(QStringLiteral("请重试"))) << messages().toStdString();

    free();
    seams.prompter.clear();
    openWindow();
    EXPECT_EQ(refundRows(), 1);
    expectAgreement(2000, 5);
    // And it stays refunded once.
    seams.prompter.clear();
    refund(id, "8.00");
    EXPECT_EQ(balanceOnCard(), 2800);
    EXPECT_EQ(refundRows(), 1);
}

// The disk full already: the refund cannot be put on record, so the card is
// not written, and the operator hears that it holds what it held.
TEST_F(FullDiskRefund, TheDiskFullBeforeTheRefund)
{
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    emptyTheLog();
    fill();
    refund(id, "8.00");
    EXPECT_EQ(seams.prompter.texts(),
              QStringList{correction_text::kDatabaseFailed + QLatin1Char('\n') + correction_text::kCardUntouched.arg("20.00")});
    EXPECT_EQ(balanceOnCard(), 2000);
    EXPECT_EQ(serialOnCard(), 5);
    free();
    seams.prompter.clear();
    openWindow();
    EXPECT_TRUE(seams.prompter.texts().isEmpty()) << messages().toStdString();
    expectAgreement(2000, 5);
    EXPECT_EQ(refundRows(), 0);
}
#endif

// ---- the program killed between the card write and the record ---------------------------

#ifdef __linux__
// The refund runs in a child program (the dialog on the same site); the
// simulated issuer kills it once it has written the card, before the
// answer reaches the child. The next opening here settles the refund.
TEST_F(RefundDurability, KilledBetweenTheCardWriteAndTheRecord)
{
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
    QProcess child;
    std::atomic<qint64> pid{0};
    std::atomic<bool> killed{false};
    terminals.setOperationHook([&](int, const QString& op) {
        if (op != QLatin1String("WriteToCardJe"))
            return;
        for (int i = 0; i < 500 && pid == 0; ++i)
            QThread::msleep(10);
        killed = ::kill(static_cast<pid_t>(pid.load()), SIGKILL) == 0;
    });
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(CANTEEN_REFUND_CHILD), {site.folder(), QString::number(id), QStringLiteral("8.00")});
    ASSERT_TRUE(child.waitForStarted(10000));
    pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(60000));
    terminals.setOperationHook({});
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(killed) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
    EXPECT_EQ(balanceOnCard(), 2800);

    openWindow();
    EXPECT_EQ(refundRows(), 1);
    expectAgreement(2000, 5);
    EXPECT_EQ(scalar(QStringLiteral("select ye from cyBill where type = 7")), "28.00");
}
#endif

// ---- one consumption, refunded at most its amount -------------------------------------------

// The same consumption of 8.00 through several openings of the dialog: the
// refunds recorded against it never add up to more than 8.00.
TEST_F(RefundDurability, AConsumptionIsRefundedAtMostItsAmount)
{
    const struct {
        const char* what;
        QList<const char*> amounts; // one opening each
        qint64 refunded;            // hundredths, on the card and in the ledger
        int rows;
    } cases[] = {
        {"8.00 three times", {"8.00", "8.00", "8.00"}, 800, 1},
        {"in parts up to the amount", {"3.00", "5.00", "0.01"}, 800, 2},
        {"a part, then more than is left", {"5.00", "4.00", "3.00"}, 800, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from cyBill where type = 7");
        seams.prompter.clear();
        terminals.setCard(kIssuer, card(10001, 2000));
        const qint64 id = addTransaction(6, "-8.00", kNow.addDays(-1));
        for (const char* amount : c.amounts)
            refund(id, amount);
        EXPECT_EQ(balanceOnCard(), 2000 + c.refunded);
        EXPECT_EQ(refundedInLedger(), c.refunded);
        EXPECT_EQ(refundRows(), c.rows);
        EXPECT_EQ(seams.prompter.records().size(), c.amounts.size() - c.rows) << messages().toStdString();
    }

    // Another consumption of the same card keeps its own amount.
    exec("delete from cyBill where type = 7");
    terminals.setCard(kIssuer, card(10001, 2000));
    const qint64 first = addTransaction(6, "-8.00", kNow.addDays(-1));
    const qint64 second = addTransaction(6, "-8.00", kNow.addDays(-1), 10001, 5); // the same minute
    refund(first, "8.00");
    refund(second, "8.00");
    EXPECT_EQ(balanceOnCard(), 3600);
    EXPECT_EQ(refundRows(), 2);
}

} // namespace
