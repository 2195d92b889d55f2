#pragma once

#include <QDialog>
#include <QString>

#include "domain/terminals/history_gather.h"
#include "platform/db/connection.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// "采集历史数据": chooses a terminal (by address or machine number) and a
// date and time range within one month, and gathers the terminal's records
// of that range again.
class TfrmGatherHisDate : public QDialog {
    Q_OBJECT
public:
    TfrmGatherHisDate(canteen::db::Connection& connection, const QString& operatorName, QWidget* parent = nullptr);

    // Choosing an address: the terminal with that IP fills the fields.
    void chooseAddress(int index);
    // Editing the machine number: the terminal with that JH fills the fields
    // and its address is chosen.
    void machineEdited(const QString& text);
    // "开始采集".
    void startGather();

    // The terminal the fields describe.
    canteen::domain::HistoryTerminal chosenTerminal() const;
    const canteen::domain::HistoryGatherOutcome& lastOutcome() const { return outcome_; }

    QGroupBox* GroupBox1 = nullptr;
    QComboBox* cbIP = nullptr;
    QLineEdit* edtJH = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtDeviceNo = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QDateEdit* dtpEndDate = nullptr;
    QTimeEdit* dtpEndTime = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnExit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillFrom(const QString& sql, bool chooseListedAddress);
    void clearTerminal();
    void setHint(const QString& text);

    canteen::db::Connection& con_;
    QString operatorName_;
    QString model_;
    canteen::domain::HistoryGatherOutcome outcome_;
};
