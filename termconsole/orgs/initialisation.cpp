#include "termconsole/orgs/initialisation.h"

#include "common/dialogs.h"
#include "domain/common/dbhelpers.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"

namespace canteen::termconsole {

using ui::Answer;
using ui::Prompter;
using ui::QuestionButtons;

bool InitialiseCanteenData(db::Connection& connection, const QString& operatorName)
{
    Prompter& p = Prompter::current();
    if (p.question(ui::kSystemTitle, QStringLiteral("初始化之前请先将设备数据采集完，\r\r并做好数据库的备份，是否继续？"),
                   QuestionButtons::OkCancel, Answer::Cancel) != Answer::Ok)
        return false;
    if (p.question(ui::kSystemTitle, QStringLiteral("所有餐饮数据将被清除，不可恢复，确认要初始化餐饮数据吗？"),
                   QuestionButtons::YesNo, Answer::No) != Answer::Yes)
        return false;
    if (!common::AskAdminCode(connection))
        return false;
    try {
        ui::WaitCursor wait;
        domain::ClearCanteenData(connection, operatorName);
    } catch (const db::DbError& e) {
        p.error(ui::kSystemTitle, e.message());
        return false;
    }
    p.information(ui::kSystemTitle, QStringLiteral("操作完成！"));
    return true;
}

} // namespace canteen::termconsole
