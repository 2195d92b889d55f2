#include "host/login.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/config.h"
#include "host/passwords.h"
#include "platform/db/dataset.h"
#include "schema/schema.h"

namespace canteen::host {

using canteen::db::Value;

std::optional<Operator> findOperator(canteen::db::Connection& con, const QString& workNumber)
{
    auto ds = con.query(QStringLiteral("Select e.EmpID, e.Gonghao, e.Name, isnull(r.sys_jslx, 0) as RoleKind "
                                       "From empinfo e left join sys_js r on r.sys_jsbh = e.jsbh Where e.Gonghao = ?"),
                        {Value(workNumber.trimmed())});
    if (ds->isEmpty())
        return std::nullopt;
    Operator op;
    op.id = ds->value(QStringLiteral("EmpID")).toString();
    op.workNumber = ds->value(QStringLiteral("Gonghao")).toString().trimmed();
    op.name = ds->value(QStringLiteral("Name")).toString().trimmed();
    op.roleKind = static_cast<int>(ds->value(QStringLiteral("RoleKind")).toInt());
    op.deptScope = QStringLiteral("0");
    return op;
}

bool completeLogin(canteen::db::Connection& con, const QString& configPath, const Operator& op)
{
    // The person view the modules read for this operator.
    const QString view = QStringLiteral("v_kq") + op.id + QStringLiteral("rs");
    bool haveView = false;
    for (const QString& t : con.tableNames())
        haveView = haveView || t.compare(view, Qt::CaseInsensitive) == 0;
    if (!haveView)
        canteen::schema::createOperatorView(con, op.id);
    return writeOperatorRecord(configPath, op);
}

bool writeOperatorRecord(const QString& configPath, const Operator& op)
{
    const auto record = canteen::domain::EncodeOperatorRecord(
        {op.id, op.workNumber, op.name, op.deptScope, QString::number(op.roleKind), QString()},
        canteen::domain::siteSettings().operatorRecordKey);
    return record && canteen::domain::WriteConfigValue(configPath, QStringLiteral("Config"), QStringLiteral("czyxx"), *record);
}

LoginDialog::LoginDialog(canteen::db::Connection& con, QWidget* parent) : QDialog(parent), con_(con)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("操作员登录"));
    auto* form = new QFormLayout;
    workNumber_ = new QLineEdit(this);
    workNumber_->setObjectName(QStringLiteral("edtUser"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("工号"), workNumber_);
    form->addRow(QStringLiteral("密码"), password_);
    status_ = new QLabel(this);
    status_->setStyleSheet(QStringLiteral("color: #b00020"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
}

void LoginDialog::tryLogin()
{
    const QString number = workNumber_->text().trimmed();
    PasswordStore store(con_);
    const bool good = !number.isEmpty() && store.verify(number, password_->text());
    password_->clear();
    const auto op = good ? findOperator(con_, number) : std::nullopt;
    if (!op) {
        status_->setText(QStringLiteral("工号或密码不正确"));
        return;
    }
    operator_ = op;
    accept();
}

} // namespace canteen::host
