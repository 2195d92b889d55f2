#pragma once

// What the English tests share: finding Chinese in the texts a window shows.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include "platform/ui/data_grid.h"

namespace canteen::testsupport {

inline bool hasChinese(const QString& text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// The texts a user reads in `window` that hold Chinese: its caption,
// labels, buttons, tabs, lists, hints, grid titles and fixed footers, menus.
inline QStringList chineseTexts(QWidget& window)
{
    QStringList texts{window.windowTitle()};
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) && !qobject_cast<QMenu*>(w))
            continue;
        const QString where = w->objectName() + QStringLiteral(": ");
        if (auto* l = qobject_cast<QLabel*>(w))
            texts << where + l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << where + b->text() << where + b->toolTip();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << where + g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            texts << where + e->placeholderText() << where + e->toolTip();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                texts << where + c->itemText(i);
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    texts << where + t->tabText(i);
        } else if (auto* grid = qobject_cast<ui::DataGrid*>(w)) {
            for (const ui::GridColumn& col : grid->columns())
                if (col.visible)
                    texts << where + col.title << where + col.footer.text;
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int i = 0; tree->headerItem() && i < tree->columnCount(); ++i)
                texts << where + tree->headerItem()->text(i);
        }
        if (auto* menu = qobject_cast<QMenu*>(w))
            for (QAction* a : menu->actions())
                texts << where + a->text();
    }
    QStringList chinese;
    for (const QString& t : texts)
        if (hasChinese(t))
            chinese << window.objectName() + QStringLiteral(" ") + t;
    return chinese;
}

} // namespace canteen::testsupport
