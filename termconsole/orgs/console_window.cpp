#include "termconsole/orgs/console_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "domain/site/admin_code.h"
#include "domain/site/organisations.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Prompter;

TFsql::TFsql(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Fsql"));
    setWindowTitle(QStringLiteral("数据库维护"));
    setWindowState(Qt::WindowMaximized);
    resize(1000, 640);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    tablelist = new QListWidget(left);
    tablelist->setObjectName(QStringLiteral("tablelist"));
    lblCount = new QLabel(QStringLiteral("记录数："), left);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    leftLayout->addWidget(tablelist, 1);
    leftLayout->addWidget(lblCount);

    auto* right = new QSplitter(Qt::Vertical, this);
    Memo1 = new QPlainTextEdit(right);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setPlainText(QStringLiteral("Select * from "));
    Memo1->installEventFilter(this);
    DBGridEh1 = new ui::DataGrid(right);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(&Q);
    DBGridEh1->setReadOnly(false);
    right->addWidget(Memo1);
    right->addWidget(DBGridEh1);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 3);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    lblAdminCode = new QLabel(kDefaultAdminCodeText, this);
    lblAdminCode->setObjectName(QStringLiteral("lblAdminCode"));
    lblAdminCode->setWordWrap(true);
    lblAdminCode->setStyleSheet(QStringLiteral("QLabel { background: #fff3cd; color: #7a4b00; border: 1px solid #e0b84c; padding: 6px; }"));
    lblAdminCode->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAdminCode);
    layout->addWidget(split, 1);

    connect(tablelist, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openTable(item->text()); });
}

void TFsql::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    Q.setConnection(connection);
}

void TFsql::showEvent(QShowEvent* event)
{
    if (!loaded_)
        loadTables();
    QDialog::showEvent(event);
}

void TFsql::loadTables()
{
    loaded_ = true;
    tablelist->clear();
    try {
        tablelist->addItems(ConsoleTableNames(*ADOCon));
        lblAdminCode->setVisible(AdminCodeIsDefault(*ADOCon));
    } catch (const db::DbError& e) {
        Prompter::current().error(ui::kSystemTitle, e.message());
    }
}

void TFsql::openQuery(const QString& sql)
{
    Q.close();
    Q.open(*ADOCon, sql);
    DBGridEh1->setColumnsFromFields();
    lblCount->setText(QStringLiteral(" 记录数：") + QString::number(Q.recordCount()));
}

void TFsql::openTable(const QString& table)
{
    try {
        openQuery(TableQueryText(table));
    } catch (const db::DbError& e) {
        Prompter::current().error(ui::kSystemTitle, e.message());
    }
}

void TFsql::runText()
{
    ui::WaitCursor wait;
    Q.close();
    DBGridEh1->setColumnsFromFields();
    const QString text = Memo1->toPlainText().trimmed();
    Memo1->setPlainText(text);
    try {
        if (!IsQueryText(text)) {
            ADOCon->execute(text);
            wait.release();
            Prompter::current().information(ui::kSystemTitle, QStringLiteral("操作完成！"));
        } else {
            openQuery(text);
        }
    } catch (const db::DbError& e) {
        wait.release();
        Prompter::current().error(ui::kSystemTitle, e.message());
    }
}

bool TFsql::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            runText();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OpenMaintenanceConsole(QWidget* parent, db::Connection& connection)
{
    if (!common::AskAdminCode(connection))
        return;
    TFsql window(parent);
    window.attachConnection(&connection);
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::termconsole
