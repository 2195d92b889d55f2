#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <type_traits>

#include "platform/db/connection.h"

namespace canteen::domain {

using canteen::db::Connection;

// ---- parameters and the gathering service's pause --------------------------

// `nameValue` holds the name on entry and the trimmed value on return when a
// row exists. True when the value is not empty.
bool ReadParam(Connection& con, QString& nameValue);
bool WriteParam(Connection& con, const QString& name, const QString& value);
void PauseGathering(Connection& con);
void ReleaseGathering(Connection& con);

// Runs `body` with the gathering service paused; the pause is released also
// when `body` throws (an error of that release is dropped, so the body's
// error is the one that passes on).
template <typename Body>
auto WithGatheringPaused(Connection& con, Body&& body)
{
    PauseGathering(con);
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            ReleaseGathering(con);
        } else {
            auto result = body();
            ReleaseGathering(con);
            return result;
        }
    } catch (...) {
        try {
            ReleaseGathering(con);
        } catch (...) {}
        throw;
    }
}

// ---- existence probes (by the site's database kind: 1 table list, 2 catalog)

// The database kind in force (DB_type of Config.ini); 0 until settings load.
int DbKind();
void SetDbKind(int kind);

bool TableExists(Connection& con, const QString& table);
bool TableInList(Connection& con, const QString& table);
bool ColumnExists(Connection& con, const QString& table, const QString& column);
bool ValueExists(Connection& con, const QString& table, const QString& column, const QString& value);
bool RowExists(Connection& con, const QString& table, const QString& column, const QString& value);
// The card issuer's fixed machine number.
inline constexpr int kCardIssuerNumber = 65021;

// The terminals the program talks to: K models, and numbered network
// terminals other than the card issuer. The condition over cyDevice (its
// columns prefixed with `alias`), and the test of one machine number.
QString LinkedTerminalCondition(const QString& alias = QString());
bool IsLinkedTerminal(Connection& con, int machineNumber);

// ---- codes and numbers -------------------------------------------------------

QString NextCode(Connection& con, const QString& table, const QString& column, const QString& prefix);
QString PadNumber(long long number, int width);
QString NextCardNumber(Connection& con, bool management);
QString CardClassName(Connection& con, int classCode);
bool CardExpired(const QString& dateText);
QDate MonthEnd(int year, int month);

// ---- log, security password, emptying the canteen tables ---------------------

void WriteLog(Connection& con, const QString& event, const QString& op, const QString& kind);
bool SecurityPasswordSet(Connection& con);

// The stored security password: not set (missing or empty), usable (six
// single-byte printable characters, what the terminals and cards take), or
// stored but unusable (an older version let six characters of any kind
// through), which every parameter run, terminal initialisation and card
// key would refuse.
enum class StoredPasswordState { NotSet, Usable, Unusable };
StoredPasswordState SecurityPasswordState(Connection& con);
// What a parameter run or terminal initialisation says, without touching a
// terminal, when the stored password is unusable.
inline const QString kUnusablePasswordRunText =
    QStringLiteral("已保存的安全密码无效（必须是6位字母、数字或符号），无法同步设备参数和初始化设备！\r\r"
                   "请在“设置餐饮参数”的“基础参数”页重新设置6位安全密码。");
// Six bytes of the stored security password, each combined with `mask`.
// Returns false (no output) when the password cannot be read; throws
// DbError "PSW Length is Error!" when it is not six characters.
bool TerminalPasswordBytes(Connection& con, const QByteArray& mask, QByteArray& out);
void ClearCanteenData(Connection& con, const QString& operatorName);

// ---- filters, codes in texts --------------------------------------------------

QStringList SplitValues(const QString& text);
QString BuildCondition(const QString& field, const QString& opWord, const QString& value, bool textField);
QString BracketCode(const QString& text);

// ---- grid layouts -------------------------------------------------------------

struct GridColumnInfo {
    QString field;
    QString title;
    int width = 0;
    bool visible = true;
};

// What the layout routines need of a grid.
class GridLayoutTarget {
public:
    virtual ~GridLayoutTarget() = default;
    virtual QVector<GridColumnInfo> layoutColumns() const = 0;
    virtual void setColumnLayout(int column, int width, bool visible) = 0;
};

void SaveGridLayout(Connection& con, const GridLayoutTarget& grid, const QString& table);
void ApplyGridLayout(Connection& con, GridLayoutTarget& grid, const QString& table);

} // namespace canteen::domain
