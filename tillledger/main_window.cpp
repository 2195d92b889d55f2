#include "tillledger/main_window.h"

Tfrm_TillLedger::Tfrm_TillLedger(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_TillLedger"));
    setWindowTitle(QStringLiteral("收支明细查询"));
    resize(1024, 700);
}

void Tfrm_TillLedger::attachConnection(canteen::db::Connection* connection)
{
    ADOCon = connection;
    Rep.setConnection(connection);
    Glk.setConnection(connection);
    HZ.setConnection(connection);
}
