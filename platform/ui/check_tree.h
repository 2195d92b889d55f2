#pragma once

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "platform/ui/export.h"

namespace canteen::ui {

class WaitCursor;

// A tree of nodes with a text, a check box and a stored number. Checking a
// node checks every node below it, unchecking unchecks them; a parent shows
// checked when all its children are, partly checked when some are.
class CANTEEN_UI_API CheckTree : public QTreeWidget {
    Q_OBJECT
public:
    // Item data roles of column 0.
    static constexpr int NumberRole = Qt::UserRole + 1;
    static constexpr int StateImageRole = Qt::UserRole + 2;

    explicit CheckTree(QWidget* parent = nullptr);
    ~CheckTree() override;

    // A node without a parent is added on the top level. Not for large
    // fills: use Batch.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, qint64 number = 0);
    // A node not yet in the tree (for Batch and for building a subtree).
    static QTreeWidgetItem* makeNode(const QString& text, qint64 number = 0);

    static qint64 number(const QTreeWidgetItem* item);
    static void setNumber(QTreeWidgetItem* item, qint64 number);
    static int stateImage(const QTreeWidgetItem* item);
    static void setStateImage(QTreeWidgetItem* item, int index);
    static bool isChecked(const QTreeWidgetItem* item);
    static void setChecked(QTreeWidgetItem* item, bool checked);
    // Level of a node: 0 on the top level.
    static int level(const QTreeWidgetItem* item);

    // The text between a node text's first character and its first "]":
    // "[001]名称" → "001". Empty when there is no "]" after the first character.
    static QString bracketKey(const QString& text);

    // Nodes in tree order (each node, then its children), and a walk in
    // the same order that stops when `fn` returns false.
    QList<QTreeWidgetItem*> nodes() const;
    void forEachNode(const std::function<bool(QTreeWidgetItem*)>& fn) const;
    int nodeCount() const;
    // The first node in tree order whose bracketKey() equals `key` (exact; an
    // empty key finds nothing).
    QTreeWidgetItem* findByKey(const QString& key) const;
    // findByKey(), then selects the node, scrolls it into view and gives the
    // tree the focus. False when no node matched.
    bool selectByKey(const QString& key);
    // The first node in tree order whose text equals `text`.
    QTreeWidgetItem* findByText(const QString& text) const;

    // Checked nodes without children, as nodes and as their stored numbers.
    QList<QTreeWidgetItem*> checkedLeaves() const;
    QList<qint64> checkedLeafNumbers() const;
    // Checked nodes (any level) whose text passes `accept` (all when unset).
    QList<QTreeWidgetItem*> checkedNodes(const std::function<bool(const QTreeWidgetItem*)>& accept = {}) const;

    void setAllChecked(bool checked);
    QTreeWidgetItem* root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }

    // Fills the tree in one step. The constructor empties and disables the
    // tree, stops its updates and shows the wait cursor; nodes are built
    // detached; commit() puts them into the tree at once, expands the first
    // top-level node and scrolls to the top. The destructor re-enables the
    // tree and restores the cursor on every path; without commit() (a
    // failure) the built nodes are dropped and the tree stays empty.
    class CANTEEN_UI_API Batch {
    public:
        explicit Batch(CheckTree& tree);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, qint64 number = 0);
        void commit();

    private:
        CheckTree& tree_;
        std::unique_ptr<WaitCursor> cursor_;
        QList<QTreeWidgetItem*> top_;
        bool committed_ = false;
        bool hadUpdates_;
    };

signals:
    // A node's check state was changed by the user or by setChecked().
    void checkStateChanged(QTreeWidgetItem* item);
    // A mouse button was released over the tree (after a click on a box has
    // changed the checks): the windows recount the checked persons here.
    void mouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onItemChanged(QTreeWidgetItem* item, int column);
};

} // namespace canteen::ui
