#include "common/localise.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>
#include <functional>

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

// One replaceable text of a window: its key, what it shows now, and how to
// set it.
struct FormText {
    QString key;
    QString current;
    std::function<void(const QString&)> set;
};

// The texts of `window` that its section of a language file may replace,
// in the order of its controls.
QVector<FormText> formTexts(QWidget& window)
{
    QVector<FormText> all;
    const auto add = [&all](const QString& key, const QString& current, std::function<void(const QString&)> set) {
        all.push_back({key, current, std::move(set)});
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")))
            continue;
        const QString captionKey = name + QStringLiteral(".Caption");
        const QString hintKey = name + QStringLiteral(".Hint");
        if (auto* label = qobject_cast<QLabel*>(w)) {
            add(captionKey, label->text(), [label](const QString& t) { label->setText(t); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(captionKey, button->text(), [button](const QString& t) { button->setText(t); });
            add(hintKey, button->toolTip(), [button](const QString& t) { button->setToolTip(t); });
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(captionKey, group->title(), [group](const QString& t) { group->setTitle(t); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // The hint shows as the tool tip and, where it has one, in the empty field.
            add(hintKey, edit->toolTip().isEmpty() ? edit->placeholderText() : edit->toolTip(), [edit](const QString& t) {
                if (!edit->toolTip().isEmpty())
                    edit->setToolTip(t);
                if (!edit->placeholderText().isEmpty())
                    edit->setPlaceholderText(t);
            });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            add(name + QStringLiteral(".items"), items.join(QLatin1Char('|')), [combo](const QString& t) {
                // The items keep their data (what a choice stores).
                const int at = combo->currentIndex();
                QVariantList data;
                for (int i = 0; i < combo->count(); ++i)
                    data << combo->itemData(i);
                combo->clear();
                combo->addItems(SplitText(t, QStringLiteral("|")));
                for (int i = 0; i < std::min<int>(combo->count(), data.size()); ++i)
                    combo->setItemData(i, data[i]);
                combo->setCurrentIndex(std::min(at, combo->count() - 1));
            });
        } else if (auto* grid = qobject_cast<canteen::ui::DataGrid*>(w)) {
            for (const auto& column : grid->columns()) {
                const QString field = column.field;
                add(name + QLatin1Char('.') + field, column.title, [grid, field](const QString& t) {
                    grid->updateColumn(field, [&](canteen::ui::GridColumn& c) {
                        // A title in another language is not cut off by the
                        // width designed for the system's.
                        if (t != c.title)
                            c.width = std::max(c.width, grid->fontMetrics().horizontalAdvance(t) + 12);
                        c.title = t;
                    });
                });
                // A fixed footer text ("合计") under the column.
                if (column.footer.kind == canteen::ui::FooterKind::Text)
                    add(name + QLatin1Char('.') + field + QStringLiteral(".Footer"), column.footer.text,
                        [grid, field](const QString& t) {
                            grid->updateColumn(field, [&](canteen::ui::GridColumn& c) { c.footer.text = t; });
                        });
            }
        } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
            QTreeWidgetItem* header = list->headerItem();
            for (int i = 0; header && i < list->columnCount(); ++i)
                add(captionKey + QString::number(i), header->text(i), [header, i](const QString& t) { header->setText(i, t); });
        }
        // Tab sheets: the page's caption is its tab's text.
        QTabWidget* tabs = nullptr;
        int index = -1;
        if (!qobject_cast<QTabWidget*>(w) && tabOf(w, tabs, index))
            add(captionKey, tabs->tabText(index), [tabs, index](const QString& t) { tabs->setTabText(index, t); });
    }
    // Menu commands, named like buttons.
    for (QAction* a : window.findChildren<QAction*>()) {
        const QString name = a->objectName();
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")))
            continue;
        add(name + QStringLiteral(".Caption"), a->text(), [a](const QString& t) { a->setText(t); });
    }
    return all;
}

// The texts of the controls of `window` that have no name (labels, boxes and
// buttons laid out without one, the tabs of unnamed pages): the language
// file knows them by their text, in the section "Messages".
QVector<FormText> unnamedTexts(QWidget& window)
{
    QVector<FormText> all;
    const auto add = [&all](const QString& current, std::function<void(const QString&)> set) {
        if (!current.trimmed().isEmpty())
            all.push_back({current.trimmed(), current, std::move(set)});
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            add(label->text(), [label](const QString& t) { label->setText(t); });
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(button->text(), [button](const QString& t) { button->setText(t); });
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            add(group->title(), [group](const QString& t) { group->setTitle(t); });
        QTabWidget* tabs = nullptr;
        int index = -1;
        if (!qobject_cast<QTabWidget*>(w) && tabOf(w, tabs, index))
            add(tabs->tabText(index), [tabs, index](const QString& t) { tabs->setTabText(index, t); });
    }
    return all;
}

// Sections read in the language in force, kept until the language changes.
const SectionTexts& cachedSection(const QString& section)
{
    static QString language;
    static QHash<QString, SectionTexts> sections;
    const QString& now = Module().settings.languageName;
    if (now != language) {
        sections.clear();
        language = now;
    }
    auto it = sections.find(section);
    if (it == sections.end())
        it = sections.insert(section, LanguageSection(now, section));
    return *it;
}

} // namespace

void LocaliseForm(QWidget& window, MessageTable& messages, const QString& languageName)
{
    const SectionTexts texts = WindowTexts(languageName, window.objectName());
    bool exists = false;
    const QString caption = texts.value(QStringLiteral("Caption"), &exists);
    if (exists)
        window.setWindowTitle(caption);
    for (const FormText& t : formTexts(window)) {
        const QString replaced = texts.value(t.key, &exists);
        if (exists)
            t.set(replaced);
    }

    // The system's texts in result rows ("合计", "未消餐"): shown in the
    // language, kept in the rows.
    const SectionTexts rows = LanguageSection(languageName, QStringLiteral("Rows"));
    QHash<QString, QString> rowTexts;
    for (const QString& key : rows.keys())
        if (const QString text = rows.value(key); !text.isEmpty() && text != key)
            rowTexts.insert(key, text);
    for (auto* grid : window.findChildren<canteen::ui::DataGrid*>())
        grid->setShownTexts(rowTexts);
    for (const FormText& t : unnamedTexts(window)) {
        const QString replaced = Tm(t.current);
        if (replaced != t.current)
            t.set(replaced);
    }

    messages.clear();
    for (int n = 1; n <= messages.capacity(); ++n) {
        const QString m = texts.value(QStringLiteral("MSG") + QString::number(n)).trimmed();
        if (m.isEmpty())
            break;
        messages.set(n, m);
    }
}

QVector<QPair<QString, QString>> FormTexts(QWidget& window)
{
    QVector<QPair<QString, QString>> all;
    if (!window.windowTitle().isEmpty())
        all.append({QStringLiteral("Caption"), window.windowTitle()});
    for (const FormText& t : formTexts(window))
        if (!t.current.isEmpty())
            all.append({t.key, t.current});
    return all;
}

QString Tx(const char* section, const char* key, const char* chinese)
{
    bool exists = false;
    const QString t = cachedSection(QString::fromLatin1(section)).value(QString::fromLatin1(key), &exists);
    return exists && !t.isEmpty() ? t : QString::fromUtf8(chinese);
}

QString ErrorTitle()
{
    return Tx("Texts", "ErrorTitle", "错误");
}
QString SystemTitle()
{
    return Tx("Texts", "SystemTitle", "系统提示");
}

void LocaliseWindow(QWidget& window)
{
    // For whoever keeps the language files: CANTEEN_WINDOW_TEXTS names a file
    // that gathers the texts of every window shown, as designed, in the form
    // of the language file's sections.
    if (const QString out = qEnvironmentVariable("CANTEEN_WINDOW_TEXTS"); !out.isEmpty()) {
        QFile file(out);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            QByteArray lines = "[" + window.objectName().toUtf8() + "]\n";
            for (const auto& [key, text] : FormTexts(window))
                lines += key.toUtf8() + '=' + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
            lines += "\n[Messages]\n";
            for (const FormText& t : unnamedTexts(window))
                lines += QString(t.key).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '=' +
                         QString(t.key).replace(QLatin1Char('\n'), QLatin1Char(' ')).toUtf8() + '\n';
            file.write(lines + '\n');
        }
    }
    MessageTable unused(kSharedMessageCapacity);
    LocaliseForm(window, unused, Module().settings.languageName);
}

int LocalisingRunner::run(QWidget& window)
{
    LocaliseWindow(window);
    return inner_.run(window);
}

QString Tm(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Keys lose their blanks in the file; the text keeps its own around the English.
    const QString key = text.trimmed();
    bool exists = false;
    const QString t = cachedSection(QStringLiteral("Messages")).value(key, &exists);
    if (!exists || t.isEmpty())
        return text;
    return text.left(text.indexOf(key)) + t + text.mid(text.indexOf(key) + key.size());
}

QString TRow(const QString& text)
{
    bool exists = false;
    const QString t = cachedSection(QStringLiteral("Rows")).value(text, &exists);
    return exists && !t.isEmpty() ? t : text;
}

void LocalisingPrompter::message(ui::MessageKind kind, const QString& title, const QString& text)
{
    inner_.message(kind, Tm(title), Tm(text));
}

ui::Answer LocalisingPrompter::question(const QString& title, const QString& text, ui::QuestionButtons buttons,
                                        ui::Answer defaultButton, ui::MessageKind icon)
{
    return inner_.question(Tm(title), Tm(text), buttons, defaultButton, icon);
}

std::optional<QString> LocalisingPrompter::saveFile(const QString& caption, const QString& proposedName, const QString& filter)
{
    return inner_.saveFile(Tm(caption), proposedName, Tm(filter));
}

std::optional<QString> LocalisingPrompter::openFile(const QString& caption, const QString& directory, const QString& filter)
{
    return inner_.openFile(Tm(caption), directory, Tm(filter));
}

ScopedLocalising::~ScopedLocalising()
{
    ui::Prompter::install(previousPrompter_);
    ui::ModalRunner::install(previous_);
}

void InstallQtTranslations(const QString& languageName)
{
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (!QCoreApplication::instance())
        return;
    const QString file = languageName == QStringLiteral("English") ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN");
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

} // namespace canteen::common
