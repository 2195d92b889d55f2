#pragma once

#include <QDialog>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// Main window of the TermConsole plug-in.
class Tfrm_TermConsole : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TermConsole(QWidget* owner = nullptr);

    // Binds the window and its datasets to the host's connection.
    void attachConnection(canteen::db::Connection* connection);
    // Runs before the window is shown: the security password must be set.
    bool prepare();

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset SB;
};
