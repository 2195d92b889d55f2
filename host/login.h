#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "platform/db/connection.h"

class QLineEdit;
class QLabel;

namespace canteen::host {

// The logged-in operator as the host knows it; becomes the operator record.
struct Operator {
    QString id;         // EmpID
    QString workNumber; // gonghao
    QString name;
    QString deptScope; // department-number prefix, "0" for all
    int roleKind = 0;
};

// Looks the work number up in the host's person and role tables; nullopt
// when there is no such person.
std::optional<Operator> findOperator(canteen::db::Connection& con, const QString& workNumber);

// Writes the operator record into the site's Config.ini ([Config] czyxx).
bool writeOperatorRecord(const QString& configPath, const Operator& op);
// After a successful login: the operator's person view exists and the
// operator record is written.
bool completeLogin(canteen::db::Connection& con, const QString& configPath, const Operator& op);

// Why setting the password of `workNumber` is refused, or empty when it is
// allowed: free while the site has no password at all; otherwise only with
// the operator's current password, or with the password of `authorizer`
// (another work number) whose role kind is administrator (3).
QString passwordChangeRefusal(canteen::db::Connection& con, const QString& workNumber, const QString& authorizer,
                              const QString& authorizingPassword);

// Why setting the site's administrator code is refused, or empty when it
// is allowed: only with the code in force (`authorizer` empty,
// `authorizing` the code) or with the password of `authorizer` whose role
// kind is administrator (3).
QString adminCodeChangeRefusal(canteen::db::Connection& con, const QString& authorizer, const QString& authorizing);

// Work number and password; accepted only when the password matches the
// stored hash and the person exists.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(canteen::db::Connection& con, QWidget* parent = nullptr);
    std::optional<Operator> loggedIn() const { return operator_; }

private:
    void tryLogin();

    canteen::db::Connection& con_;
    QLineEdit* workNumber_;
    QLineEdit* password_;
    QLabel* status_;
    std::optional<Operator> operator_;
};

} // namespace canteen::host
