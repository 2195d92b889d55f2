// Renders the refund dialog on a demo site with the simulated card issuer to
// PNG files: as it opens, after the card of a recent consumption was read, and after its
// amount was refunded; then a refund whose record fails after the card write
// (its dialog and message), the window's next opening that records it, and a
// second refund of the same consumption refused. Every message box shown is
// rendered too ("message-N.png"). Not a test: run by hand.
//
//   QT_QPA_PLATFORM=offscreen refund_shots OUTPUT-FOLDER
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "forwarding_connection.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "shots.h"
#include "sim/termsim/termsim.h"
#include "test_site.h"
#include "txnledger/corrections.h"
#include "txnledger/main_window.h"
#include "txnledger/refund_dialog.h"

using namespace canteen;
using namespace canteen::txnledger;

namespace {

constexpr int kIssuer = 65021;

// Shows each message as the window's message box would and renders it.
class ShotPrompter : public ui::HeadlessPrompter {
public:
    explicit ShotPrompter(QString folder) : folder_(std::move(folder)) {}
    void message(ui::MessageKind kind, const QString& title, const QString& text) override
    {
        ui::HeadlessPrompter::message(kind, title, text);
        const QMessageBox::Icon icon = kind == ui::MessageKind::Error     ? QMessageBox::Critical
                                       : kind == ui::MessageKind::Warning ? QMessageBox::Warning
                                                                          : QMessageBox::Information;
        QMessageBox box(icon, title, text, QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.show();
        testsupport::saveShot(box, folder_ + QStringLiteral("message-%1.png").arg(++count_));
    }

private:
    QString folder_;
    int count_ = 0;
};

// The commit of the refund row fails, as on a database that cannot write.
class FailingCommit : public testsupport::ForwardingConnection {
public:
    using ForwardingConnection::ForwardingConnection;
    std::int64_t execute(const QString& sql, const db::Params& params = {}) override
    {
        doomed_ = doomed_ || sql.startsWith(QStringLiteral("Insert Into cyBill("));
        return inner_.execute(sql, params);
    }
    void commit() override
    {
        if (!doomed_)
            return inner_.commit();
        doomed_ = false;
        inner_.rollback();
        throw db::DbError(QStringLiteral("database or disk is full"));
    }

private:
    bool doomed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    testsupport::renderOffscreenByDefault();
    QApplication app(argc, argv);
    const QString out = testsupport::shotFolder(argc, argv, 1, "refund_shots OUTPUT-FOLDER");
    if (out.isEmpty())
        return 2;

    testsupport::TestSite site;
    const QDate yesterday = Clock::current().now().date().addDays(-1);
    schema::fillDemoData(site.db(), 1, yesterday, sim::runLoopbackBlock());
    site.setConfig(QStringLiteral("cy_para"), QStringLiteral("FKJ_JH"), QString::number(kIssuer));
    QString error;
    sim::TermSim terminals;
    const QString ip = sim::runLoopbackAddress(10);
    if (!sim::installDrivers(site.folder() + QStringLiteral("CY"), &error) ||
        !terminals.start({{kIssuer, QStringLiteral("WT08"), ip, 0, QStringLiteral("发卡机"), QString()}}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    site.db().execute(QStringLiteral("update cyDevice set IP = ?, Port = ? where JH = ?"),
                      {ip, terminals.port(kIssuer), kIssuer});

    // The latest consumption of a card in use, and the card as it stands.
    db::Dataset row;
    row.open(site.db(),
             QStringLiteral(
                 "select top 1 b.*, c.YE as cardYE, c.CardLevel, c.yxrq as cardYxrq from cyBill b join cyCard c on c.kh = b.kh "
                 "where b.type = 6 and c.State = 0 and b.rq > getdate() - 5 order by b.rq desc"));
    const std::optional<CorrectedTransaction> txn = CurrentTransaction(row);
    if (!txn) {
        std::fprintf(stderr, "no recent consumption on the demo site\n");
        return 1;
    }
    sim::SimCard card;
    card.number = txn->kh;
    card.classCode = 1 << (row.value(QStringLiteral("CardLevel")).toInt() - 1);
    card.balance = row.value(QStringLiteral("cardYE")).toDecimal(2).units();
    card.serial = static_cast<int>(txn->lsh);
    card.expiry = row.value(QStringLiteral("cardYxrq")).toDateTime().date();
    if (!card.expiry.isValid())
        card.expiry = yesterday.addYears(2);
    card.key = CardKey(site.db()); // the card was issued with the site's security password
    sim::SimCard management;
    management.number = 1;
    management.classCode = 85;
    terminals.setCard(kIssuer, management);

    ShotPrompter prompter(out);
    ui::ScopedPrompter usePrompter(prompter);
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner(runner);
    runner.then([&](QWidget& w) {
        auto& d = static_cast<TFkctk&>(w);
        testsupport::saveShot(d, out + QStringLiteral("refund-open.png"));
        terminals.setCard(kIssuer, card);
        d.btnRC->click();
        testsupport::saveShot(d, out + QStringLiteral("refund-read.png"));
        d.edtST->selectAll();
        QTest::keyClicks(d.edtST, MoneyText(-txn->je));
        d.btnTK->click();
        testsupport::saveShot(d, out + QStringLiteral("refund-done.png"));
    });
    OpenRefundCorrection(nullptr, site.db(), *txn);
    std::printf("card %lld: %lld -> %lld hundredths\n", static_cast<long long>(card.number), static_cast<long long>(card.balance),
                static_cast<long long>(terminals.terminal(kIssuer).card->balance));

    // Another card's consumption: the record fails after the card write.
    db::Dataset second;
    second.open(site.db(),
                QStringLiteral("select top 1 b.*, c.YE as cardYE, c.yxrq as cardYxrq from cyBill b join cyCard c on c.kh = b.kh "
                               "where b.type = 6 and c.State = 0 and b.kh <> ? and b.rq > getdate() - 5 order by b.rq desc"),
                {db::Value(static_cast<std::int64_t>(txn->kh))});
    const std::optional<CorrectedTransaction> failing = CurrentTransaction(second);
    if (failing) {
        sim::SimCard other = card;
        other.number = failing->kh;
        other.balance = second.value(QStringLiteral("cardYE")).toDecimal(2).units();
        other.serial = static_cast<int>(failing->lsh);
        terminals.setCard(kIssuer, management);
        FailingCommit broken(site.db());
        const auto drive = [&](const QString& name) {
            return [&, name](QWidget& w) {
                auto& d = static_cast<TFkctk&>(w);
                terminals.setCard(kIssuer, other);
                d.btnRC->click();
                d.edtST->selectAll();
                QTest::keyClicks(d.edtST, MoneyText(-failing->je));
                d.btnTK->click();
                testsupport::saveShot(d, out + name);
            };
        };
        runner.then(drive(QStringLiteral("refund-not-recorded.png")));
        OpenRefundCorrection(nullptr, broken, *failing);
        // The next opening of the window reads the card and records the refund.
        {
            Tfrm_TxnLedger w;
            w.attachConnection(&site.db());
            w.doShow();
        }
        // A second refund of the same consumption.
        terminals.setCard(kIssuer, management);
        OpenRefundCorrection(nullptr, site.db(), *failing);
    }
    // The other texts of a refund cut short, as their boxes show them.
    namespace says = correction_text;
    prompter.error(ui::kSystemTitle, says::kDatabaseFailed + QLatin1Char('\n') + says::kCardUntouched.arg("218.50"));
    prompter.error(ui::kSystemTitle, says::kWriteUnknown);
    prompter.information(ui::kSystemTitle, says::kSettledNotWritten.arg("10130", "5.50") + QLatin1Char('\n') +
                                               says::kSettleWaiting.arg("10131", "8.00"));
    prompter.information(ui::kSystemTitle, says::kSettleUnclear.arg("10131", "8.00"));
    prompter.error(ui::kSystemTitle, says::kRefundLeft.arg("3.00", "2.50"));
    return runner.windows().size() == (failing ? 2 : 1) ? 0 : 1;
}
