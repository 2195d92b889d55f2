#pragma once

#include <QDialog>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

// Main window of the TxnLedger plug-in.
class Tfrm_TxnLedger : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TxnLedger(QWidget* owner = nullptr);

    // Binds the window and its datasets to the host's connection.
    void attachConnection(canteen::db::Connection* connection);

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset RS;
    canteen::db::Dataset Rep;
    canteen::db::Dataset HZ;
    canteen::db::Dataset BMHZ;
    canteen::db::Dataset RSHZ;
    canteen::db::Dataset RSBC;
    canteen::db::Dataset Glk;
};
