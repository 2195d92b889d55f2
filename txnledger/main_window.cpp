#include "txnledger/main_window.h"

Tfrm_TxnLedger::Tfrm_TxnLedger(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_TxnLedger"));
    setWindowTitle(QStringLiteral("消费明细"));
    resize(1024, 700);
}

void Tfrm_TxnLedger::attachConnection(canteen::db::Connection* connection)
{
    ADOCon = connection;
    RS.setConnection(connection);
    Rep.setConnection(connection);
    HZ.setConnection(connection);
    BMHZ.setConnection(connection);
    RSHZ.setConnection(connection);
    RSBC.setConnection(connection);
    Glk.setConnection(connection);
}
