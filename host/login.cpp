/*
 * Checks operators, decides who may change a password or the administrator code, and records a
 * login. LoginDialog verifies the typed password through PasswordStore and then loads the person
 * with findOperator; completeLogin must follow before modules run, as it provides the operator's
 * view and writes the operator record. The two refusal functions change nothing: they return a
 * reason, or an empty string for consent, and the caller does the change.
 */
#include "host/login.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/localise.h"
#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "domain/site/operators.h"
#include "host/passwords.h"
#include "platform/core/site_log.h"
#include "platform/db/dataset.h"
#include "schema/schema.h"

namespace canteen::host {

std::optional<Operator> findOperator(canteen::db::Connection& con, const QString& workNumber)
{
    const auto known = canteen::domain::FindKnownOperator(con, workNumber);
    if (!known)
        return std::nullopt;
    // The department scope is fixed at "0", all departments, for every operator found here; the
    // other fields come from the lookup.
    return Operator{known->id, known->workNumber, known->name, QStringLiteral("0"), known->roleKind};
}

QString passwordChangeRefusal(canteen::db::Connection& con, const QString& workNumber, const QString& authorizer,
                              const QString& authorizingPassword)
{
    PasswordStore store(con);
    if (!store.anyPassword())
        return QString(); // the site's first password
    // A blank authorizer means the operator vouches for the change with the current password.
    // Naming oneself is the same case: authorizer " 1001 " for work number "1001" trims to an
    // equal value and skips the role test below.
    const QString by = authorizer.trimmed().isEmpty() ? workNumber.trimmed() : authorizer.trimmed();
    if (!store.verify(by, authorizingPassword))
        return by == workNumber.trimmed()
                   ? QStringLiteral("the current password of %1 is required (second line of standard input)").arg(by)
                   : QStringLiteral("the password of %1 is not correct").arg(by);
    // Someone else's correct password is not enough; that person must also be found and have role
    // kind 3.
    if (by != workNumber.trimmed()) {
        const auto admin = findOperator(con, by);
        if (!admin || admin->roleKind != 3)
            return QStringLiteral("%1 is not an administrator").arg(by);
    }
    return QString();
}

QString adminCodeChangeRefusal(canteen::db::Connection& con, const QString& authorizer, const QString& authorizing)
{
    const QString by = authorizer.trimmed();
    // Here the authorizing text is the code in force; with an authorizer named, the same argument
    // is that person's password. Unlike the password rule above, no case is let through without a
    // check.
    if (by.isEmpty())
        return canteen::domain::AdminCodeMatches(con, authorizing)
                   ? QString()
                   : QStringLiteral("the current administrator code is required (second line of standard input)");
    if (!PasswordStore(con).verify(by, authorizing))
        return QStringLiteral("the password of %1 is not correct").arg(by);
    const auto admin = findOperator(con, by);
    if (!admin || admin->roleKind != 3)
        return QStringLiteral("%1 is not an administrator").arg(by);
    return QString();
}

bool completeLogin(canteen::db::Connection& con, const QString& configPath, const Operator& op)
{
    // The person view the modules read for this operator.
    const QString view = QStringLiteral("v_kq") + op.id + QStringLiteral("rs");
    // Names are compared without regard to case, so for id 15 a table listed as "V_KQ15RS" counts
    // as the view "v_kq15rs" and it is not created again.
    bool haveView = false;
    for (const QString& t : con.tableNames())
        haveView = haveView || t.compare(view, Qt::CaseInsensitive) == 0;
    if (!haveView)
        canteen::schema::createOperatorView(con, op.id);
    // The record comes last, so it is not written if creating the view throws. When it cannot be
    // written the login counts as failed, though a view just created stays in place.
    if (!writeOperatorRecord(configPath, op))
        return false;
    qCInfo(canteen::lcHost).noquote() << QStringLiteral("operator %1 (%2) logged in").arg(op.workNumber, op.name);
    return true;
}

bool writeOperatorRecord(const QString& configPath, const Operator& op)
{
    // The fields go in by position, so their order matters; the role kind is turned into text, 3
    // becoming "3".
    const auto record = canteen::domain::EncodeOperatorRecord(
        {op.id, op.workNumber, op.name, op.deptScope, QString::number(op.roleKind), QString()},
        canteen::domain::siteSettings().operatorRecordKey);
    // If encoding gives no record, the && stops before the write and the configuration file stays
    // as it was.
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
    auto* userLabel = new QLabel(QStringLiteral("工号"), this);
    userLabel->setObjectName(QStringLiteral("lblUser"));
    auto* passwordLabel = new QLabel(QStringLiteral("密码"), this);
    passwordLabel->setObjectName(QStringLiteral("lblPassword"));
    form->addRow(userLabel, workNumber_);
    form->addRow(passwordLabel, password_);
    status_ = new QLabel(this);
    status_->setStyleSheet(QStringLiteral("color: #b00020"));
    status_->setWordWrap(true); // the refusal in a longer language
    setMinimumWidth(300);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnLogin"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // The login button leads to tryLogin and not straight to accept, so the dialog stays open
    // until the check succeeds.
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    canteen::common::LocaliseWindow(*this);
}

void LoginDialog::tryLogin()
{
    const QString number = workNumber_->text().trimmed();
    PasswordStore store(con_);
    // Only the work number is trimmed; spaces in the password count. An empty number fails without
    // asking the store.
    const bool good = !number.isEmpty() && store.verify(number, password_->text());
    // Cleared after the check has read it, whether or not it matched, so a retry starts with an
    // empty field.
    password_->clear();
    const auto op = good ? findOperator(con_, number) : std::nullopt;
    // A wrong password and a verified number without a person both end here with the same message,
    // which does not tell which part was wrong.
    if (!op) {
        status_->setText(canteen::common::Tm(QStringLiteral("工号或密码不正确")));
        return;
    }
    // Set before accept, because the caller reads loggedIn() once the dialog has closed; until
    // then it stays empty.
    operator_ = op;
    accept();
}

} // namespace canteen::host
