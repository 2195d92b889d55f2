#pragma once

#include <QList>
#include <QStringList>

#include "domain/terminals/terminal_registry.h"
#include "termconsole/crform/crform.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace canteen::termconsole {

// "添加/修改设备": the terminal registry, one row of cyDevice per terminal.
class TfrmZdSet : public TCRForm {
    Q_OBJECT
public:
    explicit TfrmZdSet(QWidget* parent = nullptr);

    // The model list in drop-down order.
    QStringList models() const { return models_; }
    // Resolves the host name into the address ("IP" button).
    void resolveAddress();
    // "..." beside the location: the settings window at its location page.
    void editLocations();

    QLineEdit* edtDeviceNO = nullptr;
    QComboBox* cbDevType = nullptr;
    QComboBox* cbXH2 = nullptr;
    QComboBox* cbPZNO = nullptr;
    QPushButton* btnQY = nullptr;
    QLineEdit* edtJH = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtIP = nullptr;
    QLabel* lblDNS = nullptr;
    QLineEdit* edtDNS = nullptr;
    QPushButton* btnIP = nullptr;
    QComboBox* cbSbyt = nullptr;
    QLineEdit* edtBak = nullptr;
    QCheckBox* chkAutoDE = nullptr;
    QCheckBox* chkPauseUse = nullptr;
    QCheckBox* chkXiaoCan = nullptr;
    QGroupBox* gbCardClass = nullptr;
    QList<QCheckBox*> chkClasses;
    QPushButton* btnCardClass = nullptr;

private:
    void afterOpen();
    void afterInsert();
    bool beforePost(RowTexts& texts);
    void writeRow(const RowTexts& texts);
    bool beforeDelete();
    void rowShown();
    void prepareLists();
    void reloadLocations();
    void modelChosen(const QString& model);
    void updateCardClassBox();
    void showCardClass(int bits);
    int storedNumber() const;

    QStringList models_;
    QString series_;
    bool listsReady_ = false;
    domain::TerminalSaveOutcome pendingChange_;
};

// Shows the registry modally on the connection (button "添加/修改设备").
void OpenTerminalRegistry(QWidget* parent, db::Connection& connection);

} // namespace canteen::termconsole
