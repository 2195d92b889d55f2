#pragma once

#include <QString>
#include <QStringList>

// The statements the settings window's pages send themselves (the
// settings' rules send theirs from the domain). The statement corpus holds
// each text as it stands.
namespace canteen::termconsole::settings_sql {

inline const QString kOrganisations = QStringLiteral("Select JGBH, JGName From cyJG order by jgbh");
inline const QString kLocations = QStringLiteral(
    "Select QYNO, QyName, \r\n(select JGName from cyJG where jgno = jgbh) As JGName, \r\nJGNO, BAK From cyQiYu order by QYNO");
inline const QString kCardClasses = QStringLiteral("select * from cycardclass order by classno");
inline const QString kMealPeriods = QStringLiteral("select * from cycanci order by XH");
inline const QString kMealPeriodCodes = QStringLiteral("select XH from cycanci");
inline const QString kSetMeals = QStringLiteral("select * from cytcsz order by id");
inline const QString kCardIssuers =
    QStringLiteral("Select IP, JH From cyDevice Where left(xh,1) = 'W' or left(xh,1) = 'K' Order By DeviceNO");

inline QStringList All()
{
    return {kOrganisations, kLocations, kCardClasses, kMealPeriods, kMealPeriodCodes, kSetMeals, kCardIssuers};
}

} // namespace canteen::termconsole::settings_sql
