#include "termconsole/crform/record_panel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <type_traits>
#include <utility>

#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"

namespace canteen::termconsole {

namespace {

// Runs a hook; a database error it raises is shown with the server's
// message and counts as a refusal.
template <class F, class... A>
bool runHook(const F& hook, A&&... args)
{
    if (!hook)
        return true;
    try {
        if constexpr (std::is_same_v<decltype(hook(std::forward<A>(args)...)), bool>)
            return hook(std::forward<A>(args)...);
        else
            hook(std::forward<A>(args)...);
        return true;
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return false;
    }
}

} // namespace

RecordPanel::RecordPanel(QWidget* parent) : QWidget(parent)
{
    grid = new ui::DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setDataset(&QY);
    grid->setFitColumnsToWidth(true);

    navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("RzDBNavigator1"));
    auto* nav = new QHBoxLayout(navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    auto button = [&](const char* name, const QString& hint, std::function<void()> action) {
        auto* b = new QPushButton(hint, navigator);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        b->setMinimumWidth(44);
        nav->addWidget(b);
        connect(b, &QPushButton::clicked, this, std::move(action));
        return b;
    };
    btnInsert = button("btnInsert", QStringLiteral("增加"), [this] { insertRow(); });
    btnDelete = button("btnDelete", QStringLiteral("删除"), [this] { deleteRow(); });
    btnEdit = button("btnEdit", QStringLiteral("修改"), [this] { editRow(); });
    btnPost = button("btnPost", QStringLiteral("保存"), [this] { postRow(); });
    btnCancel = button("btnCancel", QStringLiteral("取消"), [this] { cancelRow(); });
    btnRefresh = button("btnRefresh", QStringLiteral("刷新"), [this] { refresh(); });

    box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("gbInfo"));

    auto* right = new QVBoxLayout;
    right->addWidget(navigator);
    right->addWidget(box, 1);
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);
    main->addWidget(grid, 5);
    main->addLayout(right, 4);

    auto follow = [this] {
        if (!editing())
            showCurrent();
    };
    connect(&QY, &db::Dataset::currentChanged, this, follow);
    connect(&QY, &db::Dataset::reset, this, follow);
    updateState();
}

void RecordPanel::setConnection(db::Connection* c)
{
    connection = c;
    QY.setConnection(c);
}

bool RecordPanel::editing() const
{
    return QY.state() != db::Dataset::State::Browse;
}

void RecordPanel::open()
{
    opened_ = true;
    if (!connection)
        return;
    try {
        QY.open(*connection, sql_);
        QY.first();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    runHook(hooks.afterOpen);
    showCurrent();
}

void RecordPanel::showCurrent()
{
    showingRow_ = true;
    Fields.load(QY, QY.state() == db::Dataset::State::Insert);
    showingRow_ = false;
    updateState();
    runHook(hooks.rowShown);
}

void RecordPanel::updateState()
{
    const bool ed = editing();
    const bool hasRow = QY.isOpen() && !QY.isEmpty();
    Fields.setEditable(ed);
    grid->setEnabled(!ed);
    btnInsert->setEnabled(!ed && QY.isOpen());
    btnDelete->setEnabled(!ed && hasRow);
    btnEdit->setEnabled(!ed && hasRow);
    btnPost->setEnabled(ed);
    btnCancel->setEnabled(ed);
    btnRefresh->setEnabled(!ed);
}

void RecordPanel::insertRow()
{
    if (!QY.isOpen() || editing())
        return;
    if (!runHook(hooks.beforeInsert))
        return;
    try {
        QY.append();
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    showCurrent();
    runHook(hooks.afterInsert);
}

void RecordPanel::editRow()
{
    if (!QY.isOpen() || QY.isEmpty() || editing())
        return;
    QY.edit();
    updateState();
    runHook(hooks.rowShown);
}

void RecordPanel::storeAndPost(const RowTexts& texts)
{
    Fields.store(QY, texts);
    QY.post();
}

bool RecordPanel::postRow()
{
    if (!editing())
        return false;
    RowTexts texts = Fields.texts();
    const bool ok = runHook(hooks.beforePost, texts);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        if (Fields.widget(it.key()) && Fields.text(it.key()) != it.value())
            Fields.setText(it.key(), it.value());
    if (!ok)
        return false;
    try {
        if (hooks.writeRow)
            hooks.writeRow(texts);
        else
            storeAndPost(texts);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return false;
    }
    showCurrent();
    runHook(hooks.afterPost);
    return true;
}

bool RecordPanel::postPending()
{
    return !editing() || postRow();
}

void RecordPanel::cancelRow()
{
    QY.cancel();
    showCurrent();
}

bool RecordPanel::deleteRow()
{
    if (!QY.isOpen() || QY.isEmpty() || editing())
        return false;
    if (!runHook(hooks.beforeDelete))
        return false;
    try {
        QY.deleteRecord();
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return false;
    }
    showCurrent();
    return true;
}

void RecordPanel::refresh()
{
    if (!connection)
        return;
    QY.cancel();
    const int row = QY.recNo();
    QY.close();
    try {
        QY.open(*connection, sql_);
        QY.moveTo(std::max(0, std::min(row, QY.recordCount() - 1)));
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    runHook(hooks.afterOpen);
    showCurrent();
}

void RecordPanel::focusField(const QString& field)
{
    if (QWidget* w = Fields.widget(field))
        w->setFocus();
}

QLineEdit* RecordPanel::addTextField(QFormLayout* form, const QString& field, const QString& label)
{
    auto* edit = Named(new QLineEdit(box), QStringLiteral("edt") + field);
    form->addRow(label, edit);
    Fields.bindText(edit, field);
    return edit;
}

void ShowDbError(const db::DbError& error)
{
    ui::Prompter::current().error(ui::kSystemTitle, error.message());
}

} // namespace canteen::termconsole
