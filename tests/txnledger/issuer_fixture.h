/*
 * Gives each correction test its own site database and a simulated card issuer on loopback. SetUp
 * loads the base data, names the issuer in the configuration, starts the simulator and then
 * registers the terminal in cyDevice; that order matters because the port is known only once the
 * simulator runs. Tests add rows to cyBill, put cards on the reader and open the modal refund
 * dialog with a driver queued beforehand. The site, the scripted seams and the simulator are
 * shared by the helpers, and a failing connection can be slipped in between the correction and the
 * site's database.
 */
#pragma once

// A site whose card issuer (machine 65021, model WT08) is played by the
// simulator on loopback, with the transaction fixture of golden/base.sql:
// the ground of the correction tests.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>

#include "forwarding_connection.h"
#include "platform/db/dataset.h"
#include "scripted_seams.h"
#include "sim/termsim/termsim.h"
#include "test_app.h"
#include "test_site.h"
#include "txn_fixture.h"
#include "txnledger/corrections.h"
#include "txnledger/refund_dialog.h"

namespace canteen::testsupport {

inline constexpr int kIssuer = 65021;

inline db::Value num(qint64 v)
{
    return db::Value(static_cast<std::int64_t>(v));
}

// A card on the issuer's reader, at serial 5.
inline sim::SimCard card(qint64 number, qint64 balance, int classCode = 4, int state = 1, QDate expiry = QDate(2027, 12, 31))
{
    sim::SimCard c;
    c.number = number;
    c.classCode = classCode;
    c.state = state;
    // In hundredths: 2000 is a balance of 20.00.
    c.balance = balance;
    c.serial = 5;
    c.expiry = expiry;
    return c;
}

// With a positive `times` the operation works again after that many refusals: one refused
// GetCardCyInfo lets the second reading succeed.
inline sim::Fault refuse(const char* operation, int times = -1)
{
    return {sim::FaultKind::RefuseOperation, QString::fromLatin1(operation), 0, sim::GarbageKind::BadDate, times};
}

// A connection that refuses chosen work: a statement containing `failOn`
// fails at once (an insert the database refuses); a transaction that ran a
// statement containing `failCommitOn` fails at its commit (a commit the
// database cannot write) and is rolled back.
class FailingConnection : public ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    // Matched as a case-sensitive part of the SQL text; an empty string switches the failure off,
    // so one connection can serve several cases.
    QString failOn;
    QString failCommitOn;
    int commitsFailed = 0;
    std::int64_t execute(const QString& sql, const db::Params& params = {}) override
    {
        if (!failOn.isEmpty() && sql.contains(failOn))
            throw db::DbError(QStringLiteral("insert refused"));
        // The statement itself still runs; only the mark is set, and commit() acts on it. Outside
        // a transaction there is no later commit to fail, so nothing is marked.
        if (!failCommitOn.isEmpty() && sql.contains(failCommitOn) && inner_.inTransaction())
            doomed_ = true;
        return inner_.execute(sql, params);
    }
    void begin() override
    {
        // A transaction ended by rollback() never reaches commit(), so its mark is dropped here
        // and cannot fail the next one.
        doomed_ = false;
        inner_.begin();
    }
    void commit() override
    {
        if (doomed_) {
            doomed_ = false;
            ++commitsFailed;
            // The inner transaction is ended before the throw, so the caller meets the error with
            // the work already undone.
            inner_.rollback();
            throw db::DbError(QStringLiteral("database or disk is full"), QStringLiteral("COMMIT"));
        }
        inner_.commit();
    }

private:
    bool doomed_ = false;
};

class IssuerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        runScriptFile(site.db(), QStringLiteral(CANTEEN_SOURCE_DIR "/tests/txnledger/golden/base.sql"));
        exec("update cyCard set yxrq = '2027-12-31' where kh = 10001");
        site.setConfig(QStringLiteral("cy_para"), QStringLiteral("FKJ_JH"), QString::number(kIssuer));
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its issuer.
        ASSERT_TRUE(sim::installDrivers(site.folder() + QStringLiteral("CY"), &error)) << error.toStdString();
        ASSERT_TRUE(
            terminals.start({{kIssuer, QStringLiteral("WT08"), issuerIp, 0, QStringLiteral("发卡机"), QString()}}, &error))
            << error.toStdString();
        // The port is read back from the running terminal, so this row can only be written after
        // start().
        site.db().execute(QStringLiteral("insert into cyDevice(DeviceNO, JH, DevType, IP, Port, xh) "
                                         "values('0009', ?, '发卡机', ?, ?, 'WT08')"),
                          {kIssuer, issuerIp, terminals.port(kIssuer)});
    }

    void exec(const char* sql) { site.db().execute(QString::fromUtf8(sql)); }
    QString scalar(const QString& sql, const db::Params& params = {})
    {
        auto ds = site.db().query(sql, params);
        // No row gives an empty string, which count() turns into 0.
        return ds->isEmpty() ? QString() : ds->valueAt(0, 0).toString().trimmed();
    }
    int count(const char* sql) { return scalar(QString::fromUtf8(sql)).toInt(); }

    // A transaction of card 10001 (person 2) at terminal 12; returns its id.
    qint64 addTransaction(int type, const char* je, const QDateTime& rq, qint64 kh = 10001, int lsh = 4)
    {
        // Person 2, balance 12 and terminal 12 are fixed whatever `kh` is passed; `je` must be a
        // valid decimal text because the parse result is dereferenced.
        site.db().execute(
            QStringLiteral("insert into cyBill(empid, kh, type, rq, je, ye, jh, lsh) values (2, ?, ?, ?, ?, 12, 12, ?)"),
            {num(kh), type, rq, *db::Decimal::parse(QString::fromLatin1(je)), lsh});
        return scalar(QStringLiteral("select max(id) from cyBill")).toLongLong();
    }
    txnledger::CorrectedTransaction transaction(qint64 id)
    {
        db::Dataset ds;
        ds.open(site.db(), QStringLiteral("select * from cyBill where id = ?"), {num(id)});
        // The id must exist in cyBill: without a current row the result is empty and cannot be
        // dereferenced.
        return *txnledger::CurrentTransaction(ds);
    }
    // "扣错退款" on the transaction, the dialog driven by `drive`.
    void openRefund(qint64 id, std::function<void(txnledger::TFkctk&)> drive, db::Connection* con = nullptr)
    {
        // Queued before the opening, because the call below returns only when the dialog has been
        // dealt with.
        seams.runner.then([drive](QWidget& w) {
            auto* d = qobject_cast<txnledger::TFkctk*>(&w);
            // ASSERT_NE leaves just this lambda, which is enough to keep `drive` off a null
            // dialog.
            ASSERT_NE(d, nullptr) << w.objectName().toStdString();
            drive(*d);
        });
        // The transaction is read through the site's own connection even when `con` is given, so a
        // failing connection sees only the correction's statements.
        txnledger::OpenRefundCorrection(nullptr, con ? *con : site.db(), transaction(id));
    }
    static void typeAmount(txnledger::TFkctk& d, const char* amount)
    {
        // With everything selected, the typed keys replace the old amount instead of adding to it.
        d.edtST->selectAll();
        QTest::keyClicks(d.edtST, QString::fromLatin1(amount));
    }
    QString lastLine(const txnledger::TFkctk& d) const { return d.Info1->toPlainText().split(QLatin1Char('\n')).last(); }
    // Needs a card on the reader, as the optional card is dereferenced.
    qint64 balanceOnCard() const { return terminals.terminal(kIssuer).card->balance; }
    int serialOnCard() const { return terminals.terminal(kIssuer).card->serial; }
    int cardReads() const { return terminals.terminal(kIssuer).operations.count(QStringLiteral("GetCardCyInfo")); }

    // Members are destroyed in reverse order, so the simulator goes before the seams and the site
    // it was set up with.
    TestSite site;
    ScriptedSeams seams;
    sim::TermSim terminals;
    const QString issuerIp = sim::runLoopbackAddress(12);
};

} // namespace canteen::testsupport
