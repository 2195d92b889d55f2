// A refund in a program of its own, for the test that kills it at the card
// write: opens the site's database, reads the card on the issuer in the
// refund dialog, types the amount and presses "退款", as an operator would.
//
//   refund_child SITE_FOLDER TRANSACTION_ID AMOUNT
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <cstdio>

#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "scripted_seams.h"
#include "txnledger/corrections.h"
#include "txnledger/refund_dialog.h"

using namespace canteen;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: refund_child SITE_FOLDER TRANSACTION_ID AMOUNT\n", stderr);
        return 2;
    }
    const QString site = args.at(1);
    HostEnvironment::setHostFolder(site);
    HostEnvironment::setTempFolder(site + QStringLiteral("tmp"));
    QTextStream out(stdout);
    try {
        auto con = db::openConnection(QStringLiteral("sqlite:") + site + QStringLiteral("canteen.db"), false);
        testsupport::ScriptedSeams seams;
        db::Dataset detail;
        detail.open(*con, QStringLiteral("select * from cyBill where id = ?"),
                    {db::Value(static_cast<std::int64_t>(args.at(2).toLongLong()))});
        const auto txn = txnledger::CurrentTransaction(detail);
        if (!txn) {
            out << "no such transaction\n";
            return 2;
        }
        const QString amount = args.at(3);
        seams.runner.setFallback([&](QWidget& w) {
            auto& d = dynamic_cast<txnledger::TFkctk&>(w);
            d.btnRC->click();
            d.edtST->setText(amount);
            d.amountTyped();
            out << "refund " << amount << " after " << d.Edit9->text() << Qt::endl;
            d.btnTK->click();
        });
        txnledger::OpenRefundCorrection(nullptr, *con, *txn);
        for (const QString& text : seams.prompter.texts())
            out << "message " << text << '\n';
        out << "done\n";
    } catch (const std::exception& e) {
        out << "error " << e.what() << '\n';
        return 1;
    }
    return 0;
}
