#include "platform/ui/check_tree.h"

#include <QHeaderView>
#include <vector>

#include "platform/ui/wait_cursor.h"

namespace canteen::ui {

namespace {
constexpr Qt::ItemFlags kNodeFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate;

// Pre-order walk without recursion (deep department trees are fine either
// way; this keeps the walk cheap for 20,000 nodes).
bool walk(const QTreeWidget& tree, const std::function<bool(QTreeWidgetItem*)>& fn)
{
    std::vector<QTreeWidgetItem*> stack;
    for (int i = tree.topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(tree.topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (!fn(item))
            return false;
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back(item->child(i));
    }
    return true;
}
} // namespace

CheckTree::CheckTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemChanged, this, &CheckTree::onItemChanged);
}

CheckTree::~CheckTree() = default;

QTreeWidgetItem* CheckTree::makeNode(const QString& text, qint64 number)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(kNodeFlags);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, NumberRole, number);
    return item;
}

QTreeWidgetItem* CheckTree::addNode(QTreeWidgetItem* parent, const QString& text, qint64 number)
{
    QTreeWidgetItem* item = makeNode(text, number);
    if (parent) {
        parent->addChild(item);
    } else {
        addTopLevelItem(item);
    }
    return item;
}

qint64 CheckTree::number(const QTreeWidgetItem* item)
{
    return item ? item->data(0, NumberRole).toLongLong() : 0;
}

void CheckTree::setNumber(QTreeWidgetItem* item, qint64 number)
{
    item->setData(0, NumberRole, number);
}

int CheckTree::stateImage(const QTreeWidgetItem* item)
{
    const QVariant v = item->data(0, StateImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void CheckTree::setStateImage(QTreeWidgetItem* item, int index)
{
    item->setData(0, StateImageRole, index);
}

bool CheckTree::isChecked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

void CheckTree::setChecked(QTreeWidgetItem* item, bool checked)
{
    if (item)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

int CheckTree::level(const QTreeWidgetItem* item)
{
    int n = 0;
    for (auto* p = item ? item->parent() : nullptr; p; p = p->parent())
        ++n;
    return n;
}

QString CheckTree::bracketKey(const QString& text)
{
    const int close = text.indexOf(QLatin1Char(']'), 1);
    if (close < 1)
        return QString();
    return text.mid(1, close - 1);
}

QList<QTreeWidgetItem*> CheckTree::nodes() const
{
    QList<QTreeWidgetItem*> out;
    walk(*this, [&](QTreeWidgetItem* item) {
        out.append(item);
        return true;
    });
    return out;
}

void CheckTree::forEachNode(const std::function<bool(QTreeWidgetItem*)>& fn) const
{
    walk(*this, fn);
}

int CheckTree::nodeCount() const
{
    int n = 0;
    walk(*this, [&](QTreeWidgetItem*) {
        ++n;
        return true;
    });
    return n;
}

QTreeWidgetItem* CheckTree::findByKey(const QString& key) const
{
    if (key.isEmpty())
        return nullptr;
    QTreeWidgetItem* found = nullptr;
    walk(*this, [&](QTreeWidgetItem* item) {
        const QString text = item->text(0);
        // Cheap test first: the key must follow the first character.
        if (text.size() > key.size() + 1 && text.at(key.size() + 1) == QLatin1Char(']') &&
            QStringView(text).mid(1, key.size()) == key && bracketKey(text) == key) {
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

bool CheckTree::selectByKey(const QString& key)
{
    QTreeWidgetItem* item = findByKey(key);
    if (!item)
        return false;
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
    setFocus();
    return true;
}

QTreeWidgetItem* CheckTree::findByText(const QString& text) const
{
    QTreeWidgetItem* found = nullptr;
    walk(*this, [&](QTreeWidgetItem* item) {
        if (item->text(0) == text) {
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

QList<QTreeWidgetItem*> CheckTree::checkedLeaves() const
{
    QList<QTreeWidgetItem*> out;
    walk(*this, [&](QTreeWidgetItem* item) {
        if (item->childCount() == 0 && item->checkState(0) == Qt::Checked)
            out.append(item);
        return true;
    });
    return out;
}

QList<qint64> CheckTree::checkedLeafNumbers() const
{
    QList<qint64> out;
    for (auto* item : checkedLeaves())
        out.append(number(item));
    return out;
}

QList<QTreeWidgetItem*> CheckTree::checkedNodes(const std::function<bool(const QTreeWidgetItem*)>& accept) const
{
    QList<QTreeWidgetItem*> out;
    walk(*this, [&](QTreeWidgetItem* item) {
        // Test the text first: the check state of a parent is computed from its children.
        if ((!accept || accept(item)) && item->checkState(0) == Qt::Checked)
            out.append(item);
        return true;
    });
    return out;
}

void CheckTree::setAllChecked(bool checked)
{
    const bool hadUpdates = updatesEnabled();
    setUpdatesEnabled(false);
    for (int i = 0; i < topLevelItemCount(); ++i)
        setChecked(topLevelItem(i), checked);
    setUpdatesEnabled(hadUpdates);
}

void CheckTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseReleased();
}

void CheckTree::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (column == 0)
        emit checkStateChanged(item);
}

// ---- Batch ----------------------------------------------------------------

CheckTree::Batch::Batch(CheckTree& tree) : tree_(tree), hadUpdates_(tree.updatesEnabled())
{
    cursor_ = std::make_unique<WaitCursor>();
    tree_.setEnabled(false);
    tree_.setUpdatesEnabled(false);
    tree_.clear();
}

CheckTree::Batch::~Batch()
{
    if (!committed_)
        qDeleteAll(top_);
    tree_.setUpdatesEnabled(hadUpdates_);
    tree_.setEnabled(true);
}

QTreeWidgetItem* CheckTree::Batch::addNode(QTreeWidgetItem* parent, const QString& text, qint64 number)
{
    QTreeWidgetItem* item = makeNode(text, number);
    if (parent)
        parent->addChild(item);
    else
        top_.append(item);
    return item;
}

void CheckTree::Batch::commit()
{
    if (committed_)
        return;
    committed_ = true;
    tree_.addTopLevelItems(top_);
    if (!top_.isEmpty())
        top_.first()->setExpanded(true);
    tree_.scrollToTop();
}

} // namespace canteen::ui
