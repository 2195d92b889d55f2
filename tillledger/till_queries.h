#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// The statements of the income/expense detail window and the conditions it
// builds from its three trees, without widgets: the window, the corpus
// check and the golden tests read the same texts.
namespace canteen::tillledger {

// ---- opening ---------------------------------------------------------------------

// Keeps the summary tables' late-snack amounts at two decimals.
extern const QStringList kWidenSummaryColumns;
// Operator cards (card level 9): kh → name of the holder.
extern const QString kOperatorLookup;

// ---- the three trees -----------------------------------------------------------------

extern const QString kMealPeriodRoot;   // "所有餐次"
extern const QString kOperatorRoot;     // "所有操作员"
extern const QString kOrganisationRoot; // "所有机构"

extern const QString kMealPeriodRows;
extern const QString kOperatorRows;
extern const QString kOrganisationRows;
// Organisations, locations and terminals joined: only organisations and
// locations that occur here (that have a terminal) get a node.
extern const QString kOrganisationTerminals;
QString LocationRows(const QString& organisation);
QString TerminalRows(const QString& location);

// Node texts. Leaves carry their code in square brackets.
QString MealPeriodText(const QString& xh, const QString& name, const QString& begin, const QString& end);
QString OperatorText(const QString& kh, const QString& name);
QString OrganisationText(const QString& jgbh, const QString& name);
QString LocationText(const QString& qyno, const QString& name);
QString TerminalText(const QString& code, const QString& devType, const QString& deviceNo);
// A terminal's code in conditions: its number, "0" for the card issuer
// (whose transactions are recorded without a terminal number).
QString TerminalCode(const QString& jh, const QString& devType);

// One node of a tree as CheckedCodes sees it: checked or not, and the code
// of the row it was built from (leaves only).
struct TreeNodeCode {
    bool checked = false;
    bool coded = false;
    QString code;
};

// `CheckedCodes`: the codes of the checked coded nodes, each quoted as an
// SQL string literal, joined by ","; empty when the tree (nodes in tree
// order, the root first) holds more than two nodes and its root is checked.
QString CheckedCodes(const QVector<TreeNodeCode>& nodes);

// ---- categories and the detail query ------------------------------------------------

// The category list "查询分类：", index 0 to 8.
const QStringList& CategoryNames();
// The condition a category adds; "" for "全部明细" and for no category (-1).
QString CategoryCondition(int category);
constexpr int kMealOrderCategory = 6; // "报餐明细": meal numbers and the meal's own day

// `SelectionCondition` from the CheckedCodes of the operator, meal period and
// terminal trees; "" when no tree restricts anything.
QString SelectionCondition(const QString& operators, const QString& mealPeriods, const QString& terminals, int category);

// The day range, on the transaction time or for meal orders on the meal's day.
QString DateCondition(const QDate& from, const QDate& to, int category);

// The detail query: rows of cyBill with card numbers above 10000, the
// person, type, meal period, location and organisation names.
QString DetailStatement(const QDate& from, const QDate& to, int category, const QString& selection);

// ---- grid layout ------------------------------------------------------------------

// "cyRepSZ_" + operator number; throws DbError when that is no plain table name.
QString LayoutTable(const QString& operatorNumber);
// The column chooser's rows.
QString LayoutRows(const QString& operatorNumber);

} // namespace canteen::tillledger
