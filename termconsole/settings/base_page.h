#pragma once

#include <QWidget>

#include "platform/db/connection.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace canteen::termconsole {

// What the window says on opening when the stored security password is
// unusable (an older version let other than six single-byte characters
// through), and the note it keeps beside the password fields until a
// valid one is saved.
inline const QString kUnusablePasswordSettingsText =
    QStringLiteral("已保存的安全密码无效（必须是6位字母、数字或符号），设备参数同步、设备初始化和退款写卡都无法进行！\r\r"
                   "请在“基础参数”页重新输入6位安全密码并保存。");
inline const QString kUnusablePasswordNote = QStringLiteral("已保存的安全密码无效，请重新输入6位安全密码并保存。");

// "基础参数": the company, the security password, the link kind, the card
// issuer and the default card validity, and the operations on them.
class BasePage : public QWidget {
    Q_OBJECT
public:
    explicit BasePage(QWidget* parent = nullptr);

    void setConnection(db::Connection* connection) { con_ = connection; }
    // Fills the page from the database and Config.ini; says nothing of an
    // unusable password (the window does, once it is shown).
    void load();

    // Handlers of the page's controls, callable from tests.
    void saveSecurityPassword();
    void setLinkKind(bool tcp);
    void chooseCardIssuer(int index);
    void cardValidityChanged();
    void disableRecharge();
    void cardTest();
    void toggleCardTest();
    void initialiseData();

    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtPwd1 = nullptr;
    QLineEdit* edtPwd2 = nullptr;
    QPushButton* btnSavePwd = nullptr;
    QLabel* lblPwdState = nullptr;
    bool unusablePassword = false; // the stored password cannot be sent; it may be set again
    QCheckBox* chkTCP = nullptr;
    QCheckBox* chkSerial = nullptr;
    QComboBox* cbFKJ = nullptr;
    QDateEdit* dtpYXRQ = nullptr;
    QPushButton* btnInit = nullptr;
    QPushButton* btnDisableRecharge = nullptr;
    QPushButton* btnCardTest = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillCardIssuers();
    void updateRechargeButton();
    void lockPassword();

    db::Connection* con_ = nullptr;
    bool loading_ = false;
};

} // namespace canteen::termconsole
