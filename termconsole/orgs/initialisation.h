#pragma once

#include <QString>

#include "platform/db/connection.h"

namespace canteen::termconsole {

// "初始化餐饮数据": two questions and the administrator code, then the
// canteen tables, the registry and the card table are emptied and the
// security password cleared. A failed statement stops the sequence with the
// server's message. True when the data was initialised.
bool InitialiseCanteenData(db::Connection& connection, const QString& operatorName);

} // namespace canteen::termconsole
