#pragma once

#include <QWidget>

#include "host/login.h"
#include "platform/db/connection.h"

class QApplication;

namespace canteen::host {

// The host's window after login: one button per module.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(QApplication& app, canteen::db::Connection& con, Operator op, QWidget* parent = nullptr);

private:
    void open(const QString& code);

    QApplication& app_;
    canteen::db::Connection& con_;
    Operator op_;
};

} // namespace canteen::host
