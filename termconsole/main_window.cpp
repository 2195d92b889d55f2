#include "termconsole/main_window.h"

#include "domain/dbhelpers.h"
#include "platform/ui/prompter.h"

Tfrm_TermConsole::Tfrm_TermConsole(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_TermConsole"));
    setWindowTitle(QStringLiteral("设备管理"));
    resize(1024, 700);
}

void Tfrm_TermConsole::attachConnection(canteen::db::Connection* connection)
{
    ADOCon = connection;
    SB.setConnection(connection);
}

bool Tfrm_TermConsole::prepare()
{
    if (canteen::domain::SecurityPasswordSet(*ADOCon))
        return true;
    canteen::ui::Prompter::current().information(QStringLiteral("系统提示"), QStringLiteral("未设置安全秘码，请先设置安全秘码！"));
    return false;
}
