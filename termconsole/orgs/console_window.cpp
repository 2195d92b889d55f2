#include "termconsole/orgs/console_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/localise.h"
#include "domain/site/admin_code.h"
#include "domain/site/organisations.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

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
    lblCount->setWordWrap(true);
    btnStop = new QPushButton(QStringLiteral("停止执行 (Esc)"), left);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setEnabled(false);
    btnStop->setAutoDefault(false);
    leftLayout->addWidget(tablelist, 1);
    leftLayout->addWidget(lblCount);
    leftLayout->addWidget(btnStop);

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
    lblAdminCode->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3cd; color: #7a4b00; border: 1px solid #e0b84c; padding: 6px; }"));
    lblAdminCode->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAdminCode);
    layout->addWidget(split, 1);

    connect(tablelist, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openTable(item->text()); });
    connect(btnStop, &QPushButton::clicked, this, &TFsql::stopStatement);
    // While a statement runs, only the stop button takes commands.
    busy_.setCommands({tablelist, Memo1, DBGridEh1});
}

void TFsql::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    Q.setConnection(connection);
    busy_.setConnection(connection);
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
    lblCount->setText(common::Tm(QStringLiteral(" 记录数：%1")).arg(Q.recordCount()));
}

bool TFsql::runStep(const std::function<void()>& step)
{
    const QString before = lblCount->text();
    lblCount->setText(common::Tm(QString::fromUtf8(kStatementRunningText)));
    btnStop->setEnabled(true);
    bool ok = false;
    // the statement's messages, shown when it has run (before its error)
    messages_.clear();
    ADOCon->setMessageHandler([this](const db::ServerMessage& m) { messages_ << m.text; });
    struct Unhook {
        db::Connection& c;
        ~Unhook() { c.setMessageHandler({}); }
    } unhook{*ADOCon};
    try {
        busy_.run([&] {
            step();
            ok = !busy_.stopRequested();
        });
    } catch (const db::DbError& e) {
        btnStop->setEnabled(false);
        lblCount->setText(before);
        showMessages();
        Prompter::current().error(ui::kSystemTitle, e.message());
        return false;
    }
    btnStop->setEnabled(false);
    showMessages();
    if (!ok) {
        Q.close();
        DBGridEh1->setColumnsFromFields();
        lblCount->setText(common::Tm(QString::fromUtf8(kStatementStoppedText)));
    } else if (lblCount->text() == common::Tm(QString::fromUtf8(kStatementRunningText))) {
        lblCount->setText(before);
    }
    return ok;
}

void TFsql::showMessages()
{
    if (!messages_.isEmpty())
        Prompter::current().information(ui::kSystemTitle, messages_.join(QLatin1Char('\n')));
    messages_.clear();
}

void TFsql::openTable(const QString& table)
{
    runStep([&] { openQuery(TableQueryText(table)); });
}

void TFsql::runText()
{
    if (busy_.busy())
        return;
    Q.close();
    DBGridEh1->setColumnsFromFields();
    const QString text = Memo1->toPlainText().trimmed();
    Memo1->setPlainText(text);
    const bool command = !IsQueryText(text);
    const bool done = runStep([&] {
        if (command)
            ADOCon->execute(text);
        else
            openQuery(text);
    });
    if (done && command)
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("操作完成！"));
}

void TFsql::stopStatement()
{
    if (busy_.requestStop())
        btnStop->setEnabled(false);
}

void TFsql::keyPressEvent(QKeyEvent* event)
{
    // Esc while a statement runs stops it instead of closing the console.
    if (event->key() == Qt::Key_Escape && busy_.busy()) {
        stopStatement();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFsql::closeEvent(QCloseEvent* event)
{
    // A close while a statement runs stops it; the window closes after.
    if (busy_.deferClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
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
            if (busy_.busy())
                stopStatement();
            else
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
