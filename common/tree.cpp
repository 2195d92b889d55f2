#include "common/tree.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

#include "domain/site/config.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"

namespace canteen::common {

using namespace canteen::domain;

using db::DbError;
using ui::CheckTree;

namespace {

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A department scope goes into a LIKE pattern inside quotes: letters and
// digits cannot end the literal or act as wildcards.
bool plainScope(const QString& text)
{
    for (QChar c : text)
        if (!c.isLetterOrNumber())
            return false;
    return true;
}

bool statusListValid(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    return re.match(text).hasMatch();
}

// "(" + number + ")" + name, "[" + work number + "]" + name.
QString nodeText(char open, const QString& code, char close, const QString& name)
{
    QString text;
    text.reserve(code.size() + name.size() + 2);
    text += QLatin1Char(open);
    text += code;
    text += QLatin1Char(close);
    text += name;
    return text;
}

// Builds the nodes of one fill: tracks the current department and the
// level and node of every department number seen so far.
class TreeBuilder {
public:
    explicit TreeBuilder(CheckTree::Batch& batch) : batch_(batch)
    {
        root_ = batch_.addNode(nullptr, Module().companyName, 0);
        current_ = root_;
        departments_.reserve(512);
    }

    // One row: a new department when its number differs from the previous
    // row's, then the person when the row has a work number.
    void row(const QString& deptNumber, const QString& deptName, qint64 deptId, const QString& workNumber,
             const QString& personName, qint64 personId)
    {
        if (deptNumber != previous_) {
            previous_ = deptNumber;
            addDepartment(deptNumber, deptName, deptId);
        }
        if (!workNumber.isEmpty())
            batch_.addNode(current_, nodeText('[', workNumber, ']', personName), personId);
    }

private:
    struct Department {
        int level;
        QTreeWidgetItem* node;
    };

    void addDepartment(const QString& number, const QString& name, qint64 id)
    {
        int level = 1;
        QTreeWidgetItem* parent = root_;
        if (number.size() >= 4) {
            const auto it = departments_.constFind(number.left(number.size() - 2));
            if (it != departments_.constEnd()) {
                level = it->level + 1;
                parent = it->node;
            }
        }
        current_ = batch_.addNode(parent, nodeText('(', number, ')', name), id);
        departments_.insert(number, Department{level, current_});
    }

    CheckTree::Batch& batch_;
    QTreeWidgetItem* root_ = nullptr;
    QTreeWidgetItem* current_ = nullptr; // department of the persons that follow
    QString previous_;                   // department number of the previous row
    QHash<QString, Department> departments_;
};

MessageTable& treeMessageTable()
{
    static MessageTable table(kSharedMessageCapacity);
    return table;
}

} // namespace

QString StaffTreeStatement(const QString& operatorId, const QString& deptScope, const QString& statusList)
{
    if (!allDigits(operatorId))
        throw DbError(QStringLiteral("Invalid operator id \"%1\": the person view name takes digits only").arg(operatorId));
    if (!plainScope(deptScope))
        throw DbError(QStringLiteral("Invalid department scope \"%1\": letters and digits only").arg(deptScope));
    if (!statusListValid(statusList))
        throw DbError(QStringLiteral("Invalid person status list \"%1\": whole numbers separated by commas").arg(statusList));

    const QString scope = deptScope == QLatin1String("0")
                              ? QStringLiteral(" where (1=1)")
                              : QStringLiteral(" where (deptnum like '") + deptScope + QStringLiteral("%')");
    // "admin" is left out in the join, so that a department whose only
    // person is "admin" is still listed (a condition after the join would
    // drop the department and hang its sub-departments from the root).
    return QStringLiteral("select EmpID, Kaoqinhao, Gonghao, Name, a.DeptNum ,a.DeptID , a.DeptName, Status from DeptInfo a left "
                          "join v_kq") +
           operatorId + QStringLiteral("rs b on a.DeptID = b.DeptID  and (status in (") + statusList +
           QStringLiteral("))  and isnull(b.gonghao,'')<>'admin'  ") + scope +
           QStringLiteral("  and a.deleted<>1  order by a.DeptNum, Gonghao");
}

void FillStaffTree(CheckTree& tree, db::Connection& connection, const QString& statusList)
{
    CheckTree::Batch batch(tree);
    const OperatorValues& op = Module().operatorValues;
    const QString sql = StaffTreeStatement(op.OperatorId, op.DeptScope, statusList);
    std::unique_ptr<db::Dataset> rows = connection.query(sql);
    const int empId = rows->requireField(QStringLiteral("EmpID"));
    const int gonghao = rows->requireField(QStringLiteral("Gonghao"));
    const int name = rows->requireField(QStringLiteral("Name"));
    const int deptNum = rows->requireField(QStringLiteral("DeptNum"));
    const int deptId = rows->requireField(QStringLiteral("DeptID"));
    const int deptName = rows->requireField(QStringLiteral("DeptName"));

    TreeBuilder builder(batch);
    const int count = rows->recordCount();
    for (int r = 0; r < count; ++r) {
        const QVector<db::Value>& row = rows->rowAt(r);
        builder.row(row[deptNum].toString().trimmed(), row[deptName].toString().trimmed(), row[deptId].toInt(),
                    row[gonghao].toString().trimmed(), row[name].toString().trimmed(), row[empId].toInt());
    }
    batch.commit();
}

void FillTreeFromRows(CheckTree& tree, db::Dataset& rows)
{
    CheckTree::Batch batch(tree);
    const int bmBh = rows.requireField(QStringLiteral("bm_bh"));
    const int bmName = rows.requireField(QStringLiteral("bm_name"));
    const int gh = rows.requireField(QStringLiteral("gh"));
    const int id = rows.requireField(QStringLiteral("ID"));
    const int name = rows.requireField(QStringLiteral("Name"));

    TreeBuilder builder(batch);
    const int count = rows.recordCount();
    for (int r = 0; r < count; ++r) {
        const QVector<db::Value>& row = rows.rowAt(r);
        builder.row(row[bmBh].toString().trimmed(), row[bmName].toString().trimmed(), 1, row[gh].toString().trimmed(),
                    row[name].toString().trimmed(), row[id].toInt());
    }
    batch.commit();
}

QTreeWidgetItem* AddTreePath(CheckTree& tree, const QStringList& texts, qint64 number, bool sort)
{
    QTreeWidgetItem* parent = tree.invisibleRootItem();
    QTreeWidgetItem* node = nullptr;
    for (int level = 0; level < texts.size(); ++level) {
        const QString& text = texts.at(level);
        node = nullptr;
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == text) {
                node = parent->child(i);
                break;
            }
        }
        if (!node) {
            node = CheckTree::makeNode(text, level == texts.size() - 1 ? number : 0);
            CheckTree::setStateImage(node, level + 1);
            parent->addChild(node);
            if (sort)
                parent->sortChildren(0, Qt::AscendingOrder);
        }
        parent = node;
    }
    return node;
}

MessageTable& TreeMessages()
{
    return treeMessageTable();
}

int LoadTreeMessages(const QString& languageName)
{
    treeMessageTable() = LoadLanguageMessages(languageName, QString::fromLatin1(kTreeMessageSection));
    return treeMessageTable().count();
}

QString TreeMessage(int n)
{
    return treeMessageTable().at(n);
}

} // namespace canteen::common
