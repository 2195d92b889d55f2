#pragma once

#include <QDialog>
#include <QList>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;

namespace canteen::ui {
class CheckTree;
}

namespace canteen::termconsole {

class RecordPanel;

// Pages of the settings window, in order.
enum SettingsPage { kBasePage = 0, kCardClassPage, kLocationPage, kMealPage, kMealOrderPage, kSetMealPage, kOtherPage };

// What the window says on opening when the stored security password is
// unusable (an older version let other than six single-byte characters
// through), and the note it keeps beside the password fields until a
// valid one is saved.
inline const QString kUnusablePasswordSettingsText = QStringLiteral(
    "已保存的安全密码无效（必须是6位字母、数字或符号），设备参数同步、设备初始化和退款写卡都无法进行！\r\r"
    "请在“基础参数”页重新输入6位安全密码并保存。");
inline const QString kUnusablePasswordNote = QStringLiteral("已保存的安全密码无效，请重新输入6位安全密码并保存。");

// "设置餐饮参数": the canteen's settings on seven pages.
class Tfrm_Cy_SetParam : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Cy_SetParam(QWidget* parent = nullptr);

    void attachConnection(db::Connection* connection);
    // The opening steps (run on the first show when not called before).
    void load();

    // Handlers of the buttons, callable from tests.
    void saveSecurityPassword();
    void setLinkKind(bool tcp);
    void chooseCardIssuer(int index);
    void cardValidityChanged();
    void selectCardClass(QTreeWidgetItem* item);
    // A card-class field was left: checks, clamps and posts it; false when refused.
    bool cardClassFieldLeft(const QString& field);
    void checkMealPeriods();
    void disableRecharge();
    void cardTest();
    void toggleCardTest();
    void openConsole();
    void editOrganisations();
    void initialiseData();
    void receiptFieldLeft(const QString& key);
    // "确定" and closing: posts the pending edits and saves the keys; false
    // (the window stays open) when a pending edit is refused.
    bool saveOnClose();

    db::Connection* ADOCon = nullptr;
    QTabWidget* PSet = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnExit = nullptr;

    // 基础参数
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtPwd1 = nullptr;
    QLineEdit* edtPwd2 = nullptr;
    QPushButton* btnSavePwd = nullptr;
    QLabel* lblPwdState = nullptr;
    bool unusablePassword = false;   // the stored password cannot be sent; it may be set again
    QCheckBox* chkTCP = nullptr;
    QCheckBox* chkSerial = nullptr;
    QComboBox* cbFKJ = nullptr;
    QDateEdit* dtpYXRQ = nullptr;
    QPushButton* btnInit = nullptr;
    QPushButton* btnDisableRecharge = nullptr;
    QPushButton* btnCardTest = nullptr;

    // 设置卡类
    ui::CheckTree* tvClass = nullptr;
    QGroupBox* gbClass = nullptr;
    QLineEdit* edtClassName = nullptr;
    QList<QLineEdit*> edtLimits;   // in CardClassLimitFields() order
    db::Dataset dsClass;
    db::Dataset dsJG;

    // 设备位置, 就餐时段, 报餐时段, 套餐设置
    RecordPanel* locPanel = nullptr;
    QComboBox* cbJG = nullptr;
    QPushButton* btnJG = nullptr;
    RecordPanel* mealPanel = nullptr;
    QPushButton* btnCheckMeal = nullptr;
    RecordPanel* orderPanel = nullptr;
    QCheckBox* chkCrossDay = nullptr;
    RecordPanel* setMealPanel = nullptr;

    // 其它设置
    QLineEdit* edtPrintTitle = nullptr;
    QLineEdit* edtPrintEnd = nullptr;
    QList<QCheckBox*> chkKeys;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBasePage();
    QWidget* buildCardClassPage();
    QWidget* buildLocationPage();
    QWidget* buildMealPage();
    QWidget* buildMealOrderPage();
    QWidget* buildSetMealPage();
    QWidget* buildOtherPage();
    void pageChanged(int index);
    void reloadOrganisations();
    void fillCardIssuers();
    void updateRechargeButton();
    void setupMealPanel(RecordPanel* panel);
    void applyMealRules();
    bool markerFile() const;

    bool loaded_ = false;
    bool loading_ = false;
};

// Shows the settings window modally on the connection at a page.
void OpenCanteenSettings(QWidget* parent, db::Connection& connection, int page = kBasePage);

} // namespace canteen::termconsole
