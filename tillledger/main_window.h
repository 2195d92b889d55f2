#pragma once

#include <QDialog>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// Main window of the TillLedger plug-in.
class Tfrm_TillLedger : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TillLedger(QWidget* owner = nullptr);

    // Binds the window and its datasets to the host's connection.
    void attachConnection(canteen::db::Connection* connection);

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset Rep;
    canteen::db::Dataset Glk;
    canteen::db::Dataset HZ;
};
