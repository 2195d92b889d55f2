/*
 * Fills and runs a settings page whose values live in two places: database records reached through
 * con_, and keys handled by ReadCanteenKey and WriteCanteenKey. setConnection has to come before
 * load and before the handlers that use the database, as they dereference con_. After load, a
 * change to the link kind, the card issuer or the validity date is stored at once, while the
 * password waits for its button and two or three dialogs. Link kind and issuer together decide
 * whether recharging can be disabled here, so updateRechargeButton follows each change to either.
 */
#include "termconsole/settings/base_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogs.h"
#include "common/entry.h"
#include "common/localise.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/canteen_settings.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/orgs/initialisation.h"
#include "termconsole/settings/page_parts.h"
#include "termconsole/settings/settings_queries.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Answer;
using ui::Prompter;
using ui::QuestionButtons;

// The link boxes, the buttons and the issuer list are connected through clicked and activated,
// which only the user's actions emit, so load can set these controls without starting a handler.
// dateChanged also fires on setDate, which is why that one connection tests loading_.
BasePage::BasePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsBase"));
    auto* form = new QFormLayout;
    edtCompany = SettingsLineEdit(this, QStringLiteral("edtCompany"));
    ShowReadOnly(edtCompany, true);
    form->addRow(QStringLiteral("单位名称："), edtCompany);

    auto* pwBox = Named(new QGroupBox(QStringLiteral("安全密码"), this), QStringLiteral("gbPassword"));
    auto* pw = new QFormLayout(pwBox);
    edtPwd1 = SettingsLineEdit(pwBox, QStringLiteral("edtPwd1"));
    edtPwd2 = SettingsLineEdit(pwBox, QStringLiteral("edtPwd2"));
    for (QLineEdit* e : {edtPwd1, edtPwd2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*" per character
        e->setText(QStringLiteral("WJ5736"));
        // A limit of 20, well above the six characters asked for, lets an over-long entry reach
        // CheckSecurityPassword instead of being silently cut to fit.
        e->setMaxLength(20);
    }
    // Only the first field is watched: moving on to the confirmation must not wipe what was just
    // typed.
    edtPwd1->installEventFilter(this);
    btnSavePwd = SettingsButton(pwBox, QStringLiteral("btnSavePwd"), QStringLiteral("保存安全密码"));
    pw->addRow(QStringLiteral("安全密码："), edtPwd1);
    pw->addRow(QStringLiteral("确认密码："), edtPwd2);
    pw->addRow(QString(), btnSavePwd);
    lblPwdState = Named(new QLabel(kUnusablePasswordNote, pwBox), QStringLiteral("lblPwdState"));
    lblPwdState->setWordWrap(true);
    lblPwdState->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblPwdState->hide();
    pw->addRow(QString(), lblPwdState);
    connect(btnSavePwd, &QPushButton::clicked, this, &BasePage::saveSecurityPassword);

    auto* linkBox = Named(new QGroupBox(QStringLiteral("设备通讯方式"), this), QStringLiteral("gbLink"));
    auto* link = new QHBoxLayout(linkBox);
    chkTCP = SettingsCheckBox(linkBox, QStringLiteral("chkTCP"), QStringLiteral("TCP/IP"));
    chkSerial = SettingsCheckBox(linkBox, QStringLiteral("chkSerial"), QStringLiteral("串口通讯"));
    link->addWidget(chkTCP);
    link->addWidget(chkSerial);
    link->addStretch(1);
    // clicked arrives after the box has flipped. Clicking a checked TCP box therefore passes
    // false, which checks the serial box instead, so a click always leaves exactly one of the two
    // checked.
    connect(chkTCP, &QCheckBox::clicked, this, [this] { setLinkKind(chkTCP->isChecked()); });
    connect(chkSerial, &QCheckBox::clicked, this, [this] { setLinkKind(!chkSerial->isChecked()); });

    cbFKJ = Named(new QComboBox(this), QStringLiteral("cbFKJ"));
    connect(cbFKJ, &QComboBox::activated, this, &BasePage::chooseCardIssuer);
    dtpYXRQ = Named(new QDateEdit(this), QStringLiteral("dtpYXRQ"));
    dtpYXRQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpYXRQ->setCalendarPopup(true);
    connect(dtpYXRQ, &QDateEdit::dateChanged, this, [this] {
        if (!loading_)
            cardValidityChanged();
    });

    btnInit = SettingsButton(this, QStringLiteral("btnInit"), QStringLiteral("初始化餐饮数据"));
    btnDisableRecharge = SettingsButton(this, QStringLiteral("btnDisableRecharge"), QStringLiteral("禁用现场充值"));
    btnCardTest = SettingsButton(this, QStringLiteral("btnCardTest"), QStringLiteral("卡测试"));
    btnCardTest->hide();
    connect(btnInit, &QPushButton::clicked, this, &BasePage::initialiseData);
    connect(btnDisableRecharge, &QPushButton::clicked, this, &BasePage::disableRecharge);
    connect(btnCardTest, &QPushButton::clicked, this, &BasePage::cardTest);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(pwBox);
    left->addWidget(linkBox);
    auto* issuer = new QFormLayout;
    issuer->addRow(QStringLiteral("选择本地发卡机号"), cbFKJ);
    issuer->addRow(QStringLiteral("默认卡有效期至："), dtpYXRQ);
    left->addLayout(issuer);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(btnInit);
    right->addWidget(btnDisableRecharge);
    right->addWidget(btnCardTest);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addSpacing(24);
    layout->addLayout(right);
}

void BasePage::load()
{
    db::Connection& con = *con_;
    // While this is set, setDate below does not write the date just read back to the database.
    loading_ = true;
    btnCardTest->hide();
    try {
        // The string goes in as the parameter's name and comes back as its value. Text that does
        // not parse leaves the date shown as it was.
        QString date = QStringLiteral("CardYXRQ");
        if (ReadParam(con, date))
            if (auto t = db::parseDateTimeText(date))
                dtpYXRQ->setDate(t->date());
        // A usable password is set once; an unusable one (stored by an older
        // version) stays open to be replaced.
        const StoredPasswordState pwState = SecurityPasswordState(con);
        unusablePassword = pwState == StoredPasswordState::Unusable;
        if (pwState == StoredPasswordState::Usable)
            lockPassword();
        lblPwdState->setVisible(unusablePassword);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    edtCompany->setText(common::CompanyName(con));
    // A separate try, so that a failure above does not leave the issuer list unfilled, and a
    // failure here still lets the link kind be shown.
    try {
        fillCardIssuers();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    // "0" is TCP and "1" is serial. With the key missing or holding other text, both boxes stay
    // clear until the user picks one.
    QString tcp;
    const bool hasTcp = ReadCanteenKey(QStringLiteral("TCP"), tcp);
    chkTCP->setChecked(hasTcp && tcp == QLatin1String("0"));
    chkSerial->setChecked(hasTcp && tcp == QLatin1String("1"));
    // Reads the serial box and the issuer's text, so it has to follow both of them being filled.
    updateRechargeButton();
    loading_ = false;
}

void BasePage::fillCardIssuers()
{
    cbFKJ->clear();
    auto ds = con_->query(settings_sql::kCardIssuers);
    for (int r = 0; r < ds->recordCount(); ++r)
        cbFKJ->addItem(ds->valueAt(r, 1).toString());
    // Without a stored key "0" is looked for. A number that is not in the list gives -1, which
    // leaves the combo without a choice and its current text empty.
    QString chosen;
    if (!ReadCanteenKey(QStringLiteral("FKJ_JH"), chosen))
        chosen = QStringLiteral("0");
    cbFKJ->setCurrentIndex(cbFKJ->findText(chosen.trimmed()));
}

// Entering the first password field starts the entry over by emptying both fields. The event is
// still passed on, so the field takes the focus as usual.
bool BasePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPwd1 && event->type() == QEvent::FocusIn) {
        edtPwd1->clear();
        edtPwd2->clear();
    }
    return QWidget::eventFilter(watched, event);
}

// One way: nothing in this class enables these controls again, so call it only when a usable
// password is known to be stored.
void BasePage::lockPassword()
{
    edtPwd1->setEnabled(false);
    edtPwd2->setEnabled(false);
    btnSavePwd->setEnabled(false);
    btnSavePwd->hide();
}

// The checks run from cheap to final: the verdict on the two entries, an extra question for a
// password that is not all digits, then the warning that it cannot be changed later. Both
// questions default to the negative answer, and nothing is stored before the last one is accepted.
void BasePage::saveSecurityPassword()
{
    Prompter& p = Prompter::current();
    // The upper-case form is what gets stored, so "ab12cd" is saved as "AB12CD"; the verdict is
    // taken on the text as typed.
    const QString pw = edtPwd1->text().toUpper();
    switch (CheckSecurityPassword(edtPwd1->text(), edtPwd2->text())) {
    case PasswordVerdict::Refused:
        p.information(ui::kSystemTitle, QStringLiteral("密码无效或为弱密码，请重新输入6位密码!"));
        edtPwd1->setFocus();
        return;
    case PasswordVerdict::NotNumeric:
        p.information(ui::kSystemTitle, QStringLiteral("密码必须为数字，不能包含字母，请重新输入!"));
        if (p.question(ui::kSystemTitle, QStringLiteral("确认要继续吗？"), QuestionButtons::YesNo, Answer::No) != Answer::Yes) {
            edtPwd1->setFocus();
            return;
        }
        break;
    case PasswordVerdict::Accepted: break;
    }
    if (p.question(ui::kSystemTitle, QStringLiteral("安全密码一旦确认，将不可修改，\r\r确认要继续吗？"),
                   QuestionButtons::OkCancel, Answer::Cancel) != Answer::Ok)
        return;
    bool stored = false;
    try {
        stored = StoreSecurityPassword(*con_, pw);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    // A false result means failure without an exception. The fields stay open for another attempt,
    // and lockPassword is reached only after a successful store.
    if (!stored) {
        p.error(ui::kSystemTitle, QStringLiteral("安全密码保存失败，请重试！"));
        return;
    }
    p.information(ui::kSystemTitle, QStringLiteral("密码已经生效!"));
    unusablePassword = false;
    lblPwdState->hide();
    lockPassword();
}

// Sets both boxes from one value to keep them opposite. setChecked does not emit clicked, so the
// connections in the constructor do not call back into this method.
void BasePage::setLinkKind(bool tcp)
{
    chkTCP->setChecked(tcp);
    chkSerial->setChecked(!tcp);
    WriteCanteenKey(QStringLiteral("TCP"), tcp ? QStringLiteral("0") : QStringLiteral("1"));
    updateRechargeButton();
}

void BasePage::chooseCardIssuer(int index)
{
    // -1 stands for no choice, and must not overwrite the stored issuer with empty text.
    if (index < 0)
        return;
    WriteCanteenKey(QStringLiteral("FKJ_JH"), cbFKJ->itemText(index));
    updateRechargeButton();
}

// Disabled only for a serial link with an issuer other than 65021. Serial with "12" disables the
// button, serial with "65021" enables it, and without serial the issuer does not matter.
void BasePage::updateRechargeButton()
{
    btnDisableRecharge->setEnabled(!chkSerial->isChecked() || cbFKJ->currentText() == QLatin1String("65021"));
}

// Runs on every date change outside load, so stepping through three days stores three times. On
// failure the new date stays on show although it was not saved.
void BasePage::cardValidityChanged()
{
    try {
        if (!StoreParam(*con_, QStringLiteral("CardYXRQ"), dtpYXRQ->date().toString(QStringLiteral("yyyy-MM-dd"))))
            Prompter::current().error(ui::kSystemTitle, QStringLiteral("默认卡有效期保存失败！"));
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

void BasePage::disableRecharge()
{
    // The method can be called directly as well as by a click, so the button's state is checked
    // here too. A confirmation defaulting to No and the administrator code must both pass before
    // any card is touched.
    if (!btnDisableRecharge->isEnabled())
        return;
    if (!Prompter::current().yes(ui::kSystemTitle, QStringLiteral("确认要在终端禁用所有管理卡吗？"), Answer::No))
        return;
    if (!common::AskAdminCode(*con_))
        return;
    try {
        DisableManagementCards(*con_);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    Prompter::current().information(
        ui::kSystemTitle,
        QStringLiteral("操作完成，请同步黑名单使管理卡在终端失效！\r\r如果要启用现场充值功能，可将相应管理卡号做[解挂]处理！"));
}

void BasePage::toggleCardTest()
{
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // whole page is out of sight, and toggling would then never hide it.
    btnCardTest->setVisible(btnCardTest->isHidden());
}

// Reads the card on the chosen issuer sector by sector and shows the result. It needs the issuer's
// address, port and number first, then its driver path, then an open link.
void BasePage::cardTest()
{
    QString address;
    int port = 0;
    int jh = 0;
    try {
        if (!CardIssuerLink(*con_, address, port, jh)) {
            Prompter::current().information(QStringLiteral("验证管理卡"), QStringLiteral("获取发卡机参数失败，请设定发卡机！"));
            return;
        }
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    QString text;
    {
        // The block limits the wait cursor and the link to the reading, so both are gone before
        // the result is shown. The early exits release the cursor first, because their message
        // boxes wait for the user.
        ui::WaitCursor wait;
        QString path;
        try {
            path = DriverPathForTerminal(*con_, jh);
        } catch (const db::DbError& e) {
            wait.release();
            ShowDbError(e);
            return;
        }
        // Under the issuer's terminal lock, as every other run on it.
        TerminalLink link(path, address, port, {}, jh);
        // Tested before isOpen so that a terminal held by another program is reported as in use,
        // with its holder if known, and not as a communication failure.
        if (link.busy()) {
            wait.release();
            QString text = address + QStringLiteral(" 发卡机正被其他程序使用，请稍后再试！");
            if (!link.holder().isEmpty())
                text += QStringLiteral("\n占用者：") + link.holder();
            Prompter::current().error(ui::kSystemTitle, text);
            return;
        }
        if (!link.isOpen()) {
            wait.release();
            Prompter::current().error(ui::kSystemTitle, address + common::Tm(QStringLiteral(" 发卡机通信失败！")));
            return;
        }
        QList<std::optional<QString>> sectors;
        // A sector that fails adds an empty entry and the loop goes on. The list thus always has
        // 16 entries, and position 5 is sector 5 even if sector 4 could not be read.
        for (int s = 0; s < 16; ++s) {
            const QByteArray in = DriverInText({QString::number(jh), QString::number(s)});
            QByteArray reply;
            if (CallDriver(path, QStringLiteral("GetCardQu"), &in, &reply))
                sectors << QString::fromLocal8Bit(reply);
            else
                sectors << std::nullopt;
        }
        text = CardTestText(sectors);
    }
    Prompter::current().information(QStringLiteral("读卡信息"), text);
}

void BasePage::initialiseData()
{
    InitialiseCanteenData(*con_, Module().operatorValues.OperatorName);
}

} // namespace canteen::termconsole
