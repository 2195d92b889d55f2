#include "common/localise.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "domain/site/config.h"
#include "domain/site/messages.h"
#include "platform/ui/data_grid.h"

namespace canteen::common {

using namespace canteen::domain;

namespace {

// The tab widget a page belongs to, and its index there.
bool tabOf(QWidget* page, QTabWidget*& tabs, int& index)
{
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto* t = qobject_cast<QTabWidget*>(p)) {
            const int i = t->indexOf(page);
            if (i >= 0) {
                tabs = t;
                index = i;
                return true;
            }
            return false;
        }
    }
    return false;
}

} // namespace

void LocaliseForm(QWidget& window, MessageTable& messages, const QString& languageName)
{
    const SectionTexts texts = WindowTexts(languageName, window.objectName());
    bool exists = false;
    const auto text = [&](const QString& key) { return texts.value(key, &exists); };

    const QString caption = text(QStringLiteral("Caption"));
    if (exists)
        window.setWindowTitle(caption);

    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty())
            continue;
        const QString captionKey = name + QStringLiteral(".Caption");
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString t = text(captionKey);
            if (exists)
                label->setText(t);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString t = text(captionKey);
            if (exists)
                button->setText(t);
            const QString hint = text(name + QStringLiteral(".Hint"));
            if (exists)
                button->setToolTip(hint);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const QString t = text(captionKey);
            if (exists)
                group->setTitle(t);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const QString items = text(name + QStringLiteral(".items"));
            if (exists) {
                combo->clear();
                combo->addItems(SplitText(items, QStringLiteral("|")));
            }
        } else if (auto* grid = qobject_cast<canteen::ui::DataGrid*>(w)) {
            for (const auto& column : grid->columns()) {
                const QString t = text(name + QLatin1Char('.') + column.field);
                if (exists)
                    grid->updateColumn(column.field, [&](canteen::ui::GridColumn& c) { c.title = t; });
            }
        } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
            QTreeWidgetItem* header = list->headerItem();
            for (int i = 0; header && i < list->columnCount(); ++i) {
                const QString t = text(captionKey + QString::number(i));
                if (exists)
                    header->setText(i, t);
            }
        }
        // Tab sheets: the page's caption is its tab's text.
        QTabWidget* tabs = nullptr;
        int index = -1;
        if (!qobject_cast<QTabWidget*>(w) && tabOf(w, tabs, index)) {
            const QString t = text(captionKey);
            if (exists)
                tabs->setTabText(index, t);
        }
    }

    messages.clear();
    for (int n = 1; n <= messages.capacity(); ++n) {
        const QString m = texts.value(QStringLiteral("MSG") + QString::number(n)).trimmed();
        if (m.isEmpty())
            break;
        messages.set(n, m);
    }
}

} // namespace canteen::common
