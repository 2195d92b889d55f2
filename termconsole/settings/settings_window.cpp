#include "termconsole/settings/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "domain/terminals/bridge.h"
#include "domain/site/config.h"
#include "domain/common/dbhelpers.h"
#include "common/dialogs.h"
#include "common/entry.h"
#include "common/tree.h"
#include "platform/db/error.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/orgs/console_window.h"
#include "termconsole/orgs/initialisation.h"
#include "termconsole/orgs/orgs_window.h"
#include "domain/site/canteen_settings.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Answer;
using ui::Prompter;
using ui::QuestionButtons;

namespace {

const QString kCyPara = QStringLiteral("cy_para");

QLineEdit* lineEdit(QWidget* parent, const QString& name)
{
    return Named(new QLineEdit(parent), name);
}

QPushButton* pushButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = Named(new QPushButton(text, parent), name);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text)
{
    return Named(new QCheckBox(text, parent), name);
}

void refuseField(RecordPanel* panel, const Refusal& r)
{
    Prompter::current().information(ui::kSystemTitle, r.message);
    panel->focusField(r.focusField);
}

// The texts of the current row for every field, overlaid with the panel's fields.
RowTexts currentRowTexts(const RecordPanel& panel, const RowTexts& fields)
{
    RowTexts all;
    const db::Dataset& ds = panel.QY;
    if (ds.state() != db::Dataset::State::Insert && !ds.isEmpty())
        for (int i = 0; i < ds.fieldCount(); ++i)
            all.insert(ds.field(i).name, FieldText(ds.value(i)));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

} // namespace

Tfrm_Cy_SetParam::Tfrm_Cy_SetParam(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Cy_SetParam"));
    setWindowTitle(QStringLiteral("设置餐饮参数"));
    resize(820, 540);

    PSet = Named(new QTabWidget(this), QStringLiteral("PSet"));
    PSet->addTab(buildBasePage(), QStringLiteral("基础参数"));
    PSet->addTab(buildCardClassPage(), QStringLiteral("设置卡类"));
    PSet->addTab(buildLocationPage(), QStringLiteral("设备位置"));
    PSet->addTab(buildMealPage(), QStringLiteral("就餐时段"));
    PSet->addTab(buildMealOrderPage(), QStringLiteral("报餐时段"));
    PSet->addTab(buildSetMealPage(), QStringLiteral("套餐设置"));
    PSet->addTab(buildOtherPage(), QStringLiteral("其它设置"));

    btnOK = pushButton(this, QStringLiteral("btnOK"), QStringLiteral("确定"));
    btnExit = pushButton(this, QStringLiteral("btnExit"), QStringLiteral("退出"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto* main = new QVBoxLayout(this);
    main->addWidget(PSet, 1);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    connect(PSet, &QTabWidget::currentChanged, this, &Tfrm_Cy_SetParam::pageChanged);

    auto* console = new QShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12), this);
    connect(console, &QShortcut::activated, this, &Tfrm_Cy_SetParam::openConsole);
    auto* cardTestKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F10), this);
    connect(cardTestKey, &QShortcut::activated, this, &Tfrm_Cy_SetParam::toggleCardTest);
}

// ---- pages ------------------------------------------------------------------------------

QWidget* Tfrm_Cy_SetParam::buildBasePage()
{
    auto* page = Named(new QWidget, QStringLiteral("tsBase"));
    auto* form = new QFormLayout;
    edtCompany = lineEdit(page, QStringLiteral("edtCompany"));
    ShowReadOnly(edtCompany, true);
    form->addRow(QStringLiteral("单位名称："), edtCompany);

    auto* pwBox = Named(new QGroupBox(QStringLiteral("安全密码"), page), QStringLiteral("gbPassword"));
    auto* pw = new QFormLayout(pwBox);
    edtPwd1 = lineEdit(pwBox, QStringLiteral("edtPwd1"));
    edtPwd2 = lineEdit(pwBox, QStringLiteral("edtPwd2"));
    for (QLineEdit* e : {edtPwd1, edtPwd2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));   // "*" per character
        e->setText(QStringLiteral("WJ5736"));
        e->setMaxLength(20);
    }
    edtPwd1->installEventFilter(this);
    btnSavePwd = pushButton(pwBox, QStringLiteral("btnSavePwd"), QStringLiteral("保存安全密码"));
    pw->addRow(QStringLiteral("安全密码："), edtPwd1);
    pw->addRow(QStringLiteral("确认密码："), edtPwd2);
    pw->addRow(QString(), btnSavePwd);
    lblPwdState = Named(new QLabel(kUnusablePasswordNote, pwBox), QStringLiteral("lblPwdState"));
    lblPwdState->setWordWrap(true);
    lblPwdState->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblPwdState->hide();
    pw->addRow(QString(), lblPwdState);
    connect(btnSavePwd, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::saveSecurityPassword);

    auto* linkBox = Named(new QGroupBox(QStringLiteral("设备通讯方式"), page), QStringLiteral("gbLink"));
    auto* link = new QHBoxLayout(linkBox);
    chkTCP = checkBox(linkBox, QStringLiteral("chkTCP"), QStringLiteral("TCP/IP"));
    chkSerial = checkBox(linkBox, QStringLiteral("chkSerial"), QStringLiteral("串口通讯"));
    link->addWidget(chkTCP);
    link->addWidget(chkSerial);
    link->addStretch(1);
    connect(chkTCP, &QCheckBox::clicked, this, [this] { setLinkKind(chkTCP->isChecked()); });
    connect(chkSerial, &QCheckBox::clicked, this, [this] { setLinkKind(!chkSerial->isChecked()); });

    cbFKJ = Named(new QComboBox(page), QStringLiteral("cbFKJ"));
    connect(cbFKJ, &QComboBox::activated, this, &Tfrm_Cy_SetParam::chooseCardIssuer);
    dtpYXRQ = Named(new QDateEdit(page), QStringLiteral("dtpYXRQ"));
    dtpYXRQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpYXRQ->setCalendarPopup(true);
    connect(dtpYXRQ, &QDateEdit::dateChanged, this, [this] {
        if (!loading_)
            cardValidityChanged();
    });

    btnInit = pushButton(page, QStringLiteral("btnInit"), QStringLiteral("初始化餐饮数据"));
    btnDisableRecharge = pushButton(page, QStringLiteral("btnDisableRecharge"), QStringLiteral("禁用现场充值"));
    btnCardTest = pushButton(page, QStringLiteral("btnCardTest"), QStringLiteral("卡测试"));
    btnCardTest->hide();
    connect(btnInit, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::initialiseData);
    connect(btnDisableRecharge, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::disableRecharge);
    connect(btnCardTest, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::cardTest);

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
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addSpacing(24);
    layout->addLayout(right);
    return page;
}

QWidget* Tfrm_Cy_SetParam::buildCardClassPage()
{
    auto* page = Named(new QWidget, QStringLiteral("tsCardClass"));
    tvClass = Named(new ui::CheckTree(page), QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setMaximumWidth(200);
    gbClass = Named(new QGroupBox(QStringLiteral("卡类信息"), page), QStringLiteral("gbClass"));
    auto* form = new QFormLayout(gbClass);
    edtClassName = lineEdit(gbClass, QStringLiteral("edtClassName"));
    form->addRow(QStringLiteral("卡类名称："), edtClassName);
    connect(edtClassName, &QLineEdit::editingFinished, this, [this] { cardClassFieldLeft(QStringLiteral("ClassName")); });
    for (const QString& f : CardClassLimitFields()) {
        auto* e = lineEdit(gbClass, QStringLiteral("edt") + f);
        form->addRow(CardClassLimitLabel(f) + QStringLiteral("："), e);
        edtLimits << e;
        connect(e, &QLineEdit::editingFinished, this, [this, f] { cardClassFieldLeft(f); });
    }
    gbClass->setEnabled(false);
    connect(tvClass, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { selectCardClass(item); });
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(tvClass);
    layout->addWidget(gbClass, 1);
    return page;
}

QWidget* Tfrm_Cy_SetParam::buildLocationPage()
{
    locPanel = Named(new RecordPanel, QStringLiteral("tsLocation"));
    locPanel->setQuery(QStringLiteral("Select QYNO, QyName, \r\n(select JGName from cyJG where jgno = jgbh) As JGName, \r\nJGNO, BAK From cyQiYu order by QYNO"));
    // The organisation name comes from a sub-query: rows are written to cyQiYu by their code.
    locPanel->hooks.afterOpen = [this] { locPanel->QY.setBaseTable(QStringLiteral("cyQiYu"), {QStringLiteral("QYNO")}); };
    locPanel->grid->setColumns({
        ui::GridColumn(QStringLiteral("QYNO"), QStringLiteral("位置编号"), 70),
        ui::GridColumn(QStringLiteral("QyName"), QStringLiteral("位置名称"), 110),
        ui::GridColumn(QStringLiteral("JGName"), QStringLiteral("所属机构"), 110),
        ui::GridColumn(QStringLiteral("BAK"), QStringLiteral("备注"), 120),
    });
    auto* form = new QFormLayout(locPanel->box);
    cbJG = Named(new QComboBox(locPanel->box), QStringLiteral("cbJG"));
    btnJG = pushButton(locPanel->box, QStringLiteral("btnJG"), QStringLiteral("..."));
    btnJG->setFixedWidth(28);
    auto* jgRow = new QHBoxLayout;
    jgRow->addWidget(cbJG, 1);
    jgRow->addWidget(btnJG);
    locPanel->addTextField(form, QStringLiteral("QYNO"), QStringLiteral("位置编号："));
    locPanel->Fields.keepReadOnly(QStringLiteral("QYNO"));
    locPanel->addTextField(form, QStringLiteral("QyName"), QStringLiteral("位置名称："));
    form->addRow(QStringLiteral("所属机构："), jgRow);
    locPanel->Fields.bindLookup(cbJG, QStringLiteral("JGNO"));
    locPanel->addTextField(form, QStringLiteral("BAK"), QStringLiteral("备注："));
    connect(btnJG, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::editOrganisations);

    locPanel->hooks.afterInsert = [this] {
        locPanel->Fields.setText(QStringLiteral("QYNO"), domain::NextCode(*ADOCon, QStringLiteral("cyQiYu"), QStringLiteral("QyNO"), QStringLiteral("P")));
        locPanel->focusField(QStringLiteral("QyName"));
    };
    locPanel->hooks.beforePost = [this](RowTexts& t) {
        if (auto r = CheckLocation(t)) {
            refuseField(locPanel, *r);
            return false;
        }
        return true;
    };
    locPanel->hooks.afterPost = [this] { locPanel->refresh(); };
    locPanel->hooks.beforeDelete = [this] {
        if (Prompter::current().question(ui::kSystemTitle, QStringLiteral("确定要删除该位置吗？"), QuestionButtons::OkCancel,
                                         Answer::Ok) != Answer::Ok)
            return false;
        const QString used = LocationInUse(*ADOCon, FieldText(locPanel->QY.value(QStringLiteral("QYNO"))));
        if (!used.isEmpty()) {
            Prompter::current().error(ui::kSystemTitle, used);
            return false;
        }
        return true;
    };
    return locPanel;
}

void Tfrm_Cy_SetParam::setupMealPanel(RecordPanel* panel)
{
    panel->setQuery(QStringLiteral("select * from cycanci order by XH"));
    panel->hooks.beforeInsert = [this] {
        const int count = int(ADOCon->query(QStringLiteral("select XH from cycanci"))->recordCount());
        Prompter::current().information(ui::kSystemTitle, count > 10 ? QStringLiteral("最多只支持10个餐次！")
                                                                       : QStringLiteral("目前不支持新增餐次！"));
        return false;
    };
    panel->hooks.beforeDelete = [] {
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("只允许修改不能删除！"));
        return false;
    };
    panel->hooks.beforePost = [panel](RowTexts& t) {
        RowTexts all = currentRowTexts(*panel, t);
        if (auto r = CheckMealPeriod(all)) {
            refuseField(panel, *r);
            return false;
        }
        for (auto it = t.begin(); it != t.end(); ++it)
            it.value() = all.value(it.key());
        return true;
    };
    panel->hooks.afterPost = [this, panel] {
        const QString code = FieldText(panel->QY.value(QStringLiteral("XH")));
        try {
            MealPeriodPostSteps(*ADOCon, chkCrossDay->isChecked());
        } catch (const db::DbError& e) {
            ShowDbError(e);
        }
        panel->refresh();
        panel->QY.locate(QStringLiteral("XH"), code);
        locPanel->refresh();
    };
    panel->hooks.rowShown = [this] { applyMealRules(); };
    panel->grid->setColumns({
        ui::GridColumn(QStringLiteral("XH"), QStringLiteral("编号"), 50),
        ui::GridColumn(QStringLiteral("CCName"), QStringLiteral("餐次名称"), 70),
        ui::GridColumn(QStringLiteral("BeginTime"), QStringLiteral("开始时间"), 64),
        ui::GridColumn(QStringLiteral("EndTime"), QStringLiteral("结束时间"), 64),
        ui::GridColumn(QStringLiteral("bcBeginTime"), QStringLiteral("报餐开始"), 64),
        ui::GridColumn(QStringLiteral("bcEndTime"), QStringLiteral("报餐结束"), 64),
    });
}

QWidget* Tfrm_Cy_SetParam::buildMealPage()
{
    auto* page = Named(new QWidget, QStringLiteral("tsMeal"));
    mealPanel = Named(new RecordPanel(page), QStringLiteral("mealPanel"));
    setupMealPanel(mealPanel);
    auto* box = mealPanel->box;
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) { return mealPanel->addTextField(form, QString::fromLatin1(field), label); };
    add("XH", QStringLiteral("餐次编号："));
    mealPanel->Fields.keepReadOnly(QStringLiteral("XH"));
    add("CCName", QStringLiteral("餐次名称："));
    add("BeginTime", QStringLiteral("开始时间："));
    add("EndTime", QStringLiteral("结束时间："));
    add("AutoDE", QStringLiteral("自动定额金额："));
    auto* extra = checkBox(box, QStringLiteral("chkWbyxjc"), QStringLiteral("未报餐允许就餐，多扣"));
    mealPanel->Fields.bindCheck(extra, QStringLiteral("wbyxjc"));
    form->addRow(QString(), extra);
    add("wbdkje", QStringLiteral("多扣金额："));
    add("bak", QStringLiteral("备注："));
    connect(extra, &QCheckBox::toggled, this, [this] { applyMealRules(); });

    btnCheckMeal = pushButton(page, QStringLiteral("btnCheckMeal"), QStringLiteral("检查就餐"));
    connect(btnCheckMeal, &QPushButton::clicked, this, &Tfrm_Cy_SetParam::checkMealPeriods);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mealPanel, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnCheckMeal);
    layout->addLayout(row);
    return page;
}

QWidget* Tfrm_Cy_SetParam::buildMealOrderPage()
{
    orderPanel = Named(new RecordPanel, QStringLiteral("tsMealOrder"));
    setupMealPanel(orderPanel);
    auto* box = orderPanel->box;
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) { return orderPanel->addTextField(form, QString::fromLatin1(field), label); };
    add("XH", QStringLiteral("餐次编号："));
    orderPanel->Fields.keepReadOnly(QStringLiteral("XH"));
    chkCrossDay = checkBox(box, QStringLiteral("chkCrossDay"), QStringLiteral("允许跨天报餐(*)"));
    orderPanel->Fields.bindCheck(chkCrossDay, QStringLiteral("bcyxkc"));
    form->addRow(QString(), chkCrossDay);
    add("bcBeginTime", QStringLiteral("报餐开始时间："));
    add("bcEndTime", QStringLiteral("报餐结束时间："));
    add("bctqfz", QStringLiteral("提前报餐(分钟)："));
    add("bcje", QStringLiteral("报餐预扣金额："));
    add("bccs", QStringLiteral("每餐报餐次数："));
    connect(chkCrossDay, &QCheckBox::toggled, this, [this] { applyMealRules(); });
    return orderPanel;
}

void Tfrm_Cy_SetParam::applyMealRules()
{
    const bool crossDay = chkCrossDay->isChecked();
    for (const char* f : {"bcBeginTime", "bcEndTime"})
        if (QWidget* w = orderPanel->Fields.widget(QString::fromLatin1(f)))
            w->setEnabled(!crossDay);
    if (auto* extra = qobject_cast<QLineEdit*>(mealPanel->Fields.widget(QStringLiteral("wbdkje"))))
        ShowReadOnly(extra, !(mealPanel->editing() && mealPanel->Fields.text(QStringLiteral("wbyxjc")) == QLatin1String("1")));
}

QWidget* Tfrm_Cy_SetParam::buildSetMealPage()
{
    setMealPanel = Named(new RecordPanel, QStringLiteral("tsSetMeal"));
    setMealPanel->setQuery(QStringLiteral("select * from cytcsz order by id"));
    setMealPanel->grid->setColumns({
        ui::GridColumn(QStringLiteral("tcbh"), QStringLiteral("编号"), 40),
        ui::GridColumn(QStringLiteral("tcmc"), QStringLiteral("套餐名称"), 100),
        ui::GridColumn(QStringLiteral("tcje"), QStringLiteral("价格"), 60).withFormat(QStringLiteral("0.00")),
        ui::GridColumn(QStringLiteral("flag"), QStringLiteral("启用"), 40).withNames({{0, QStringLiteral("否")}, {1, QStringLiteral("是")}}),
    });
    auto* box = setMealPanel->box;
    auto* form = new QFormLayout(box);
    auto add = [&](const char* field, const QString& label) { setMealPanel->addTextField(form, QString::fromLatin1(field), label); };
    add("tcbh", QStringLiteral("套餐编号："));
    setMealPanel->Fields.keepReadOnly(QStringLiteral("tcbh"));
    add("tcmc", QStringLiteral("套餐名称："));
    add("tcje", QStringLiteral("套餐价格："));
    add("bDate", QStringLiteral("开始日期："));
    add("eDate", QStringLiteral("结束日期："));
    auto* meals = new QHBoxLayout;
    for (auto [field, text] : {std::pair{"zuao_flag", "早餐"}, {"zhong_flag", "午餐"}, {"wang_flag", "晚餐"}, {"yie_flag", "夜宵"}}) {
        auto* c = checkBox(box, QStringLiteral("chk") + QString::fromLatin1(field), QString::fromUtf8(text));
        setMealPanel->Fields.bindCheck(c, QString::fromLatin1(field));
        meals->addWidget(c);
    }
    form->addRow(QStringLiteral("供应餐次："), meals);
    auto* inForce = checkBox(box, QStringLiteral("chkFlag"), QStringLiteral("启用此套餐"));
    setMealPanel->Fields.bindCheck(inForce, QStringLiteral("flag"));
    form->addRow(QString(), inForce);
    add("bak", QStringLiteral("备注："));
    auto refuse = [] {
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("只允许修改不能新建和删除！"));
        return false;
    };
    setMealPanel->hooks.beforeInsert = refuse;
    setMealPanel->hooks.beforeDelete = refuse;
    setMealPanel->hooks.beforePost = [this](RowTexts& t) {
        if (auto r = CheckSetMeal(t)) {
            refuseField(setMealPanel, *r);
            return false;
        }
        return true;
    };
    return setMealPanel;
}

QWidget* Tfrm_Cy_SetParam::buildOtherPage()
{
    auto* page = Named(new QWidget, QStringLiteral("tsOther"));
    auto* receipt = Named(new QGroupBox(QStringLiteral("小票设置"), page), QStringLiteral("gbReceipt"));
    auto* form = new QFormLayout(receipt);
    edtPrintTitle = lineEdit(receipt, QStringLiteral("edtPrintTitle"));
    edtPrintEnd = lineEdit(receipt, QStringLiteral("edtPrintEnd"));
    form->addRow(QStringLiteral("小票标题："), edtPrintTitle);
    form->addRow(QStringLiteral("小票结尾："), edtPrintEnd);
    connect(edtPrintTitle, &QLineEdit::editingFinished, this, [this] { receiptFieldLeft(QStringLiteral("PRINT_TITLE")); });
    connect(edtPrintEnd, &QLineEdit::editingFinished, this, [this] { receiptFieldLeft(QStringLiteral("PRINT_END")); });

    auto* keys = Named(new QGroupBox(QStringLiteral("报餐机按键"), page), QStringLiteral("gbKeys"));
    auto* grid = new QGridLayout(keys);
    const QStringList captions = KeyCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto* c = checkBox(keys, QStringLiteral("chkKey%1").arg(i + 1), captions[i]);
        grid->addWidget(c, i / 4, i % 4);
        chkKeys << c;
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(receipt);
    layout->addWidget(keys);
    layout->addStretch(1);
    return page;
}

// ---- opening --------------------------------------------------------------------------------

void Tfrm_Cy_SetParam::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    dsClass.setConnection(connection);
    dsJG.setConnection(connection);
    for (RecordPanel* p : {locPanel, mealPanel, orderPanel, setMealPanel})
        p->setConnection(connection);
}

bool Tfrm_Cy_SetParam::markerFile() const { return QFile::exists(domain::HostFolder() + QStringLiteral("tk2.frf")); }

void Tfrm_Cy_SetParam::load()
{
    if (loaded_ || !ADOCon)
        return;
    loaded_ = true;
    loading_ = true;
    db::Connection& con = *ADOCon;
    btnCardTest->hide();
    try {
        EnsureSettingsSchema(con);
        QString date = QStringLiteral("CardYXRQ");
        if (domain::ReadParam(con, date))
            if (auto t = db::parseDateTimeText(date))
                dtpYXRQ->setDate(t->date());
        // A usable password is set once; an unusable one (stored by an older
        // version) stays open to be replaced.
        const StoredPasswordState pwState = SecurityPasswordState(con);
        unusablePassword = pwState == StoredPasswordState::Unusable;
        if (pwState == StoredPasswordState::Usable) {
            edtPwd1->setEnabled(false);
            edtPwd2->setEnabled(false);
            btnSavePwd->setEnabled(false);
            btnSavePwd->hide();
        }
        lblPwdState->setVisible(unusablePassword);
        reloadOrganisations();
        locPanel->open();
        EnsureCardClasses(con);
        dsClass.open(con, QStringLiteral("select * from cycardclass order by classno"));
        {
            ui::CheckTree::Batch batch(*tvClass);
            batch.commit();
        }
        for (int r = 0; r < dsClass.recordCount(); ++r)
            common::AddTreePath(*tvClass, {dsClass.valueAt(r, dsClass.requireField(QStringLiteral("ClassName"))).toString().trimmed()},
                                dsClass.valueAt(r, dsClass.requireField(QStringLiteral("ClassNO"))).toInt(), false);
        dsClass.setFilter(QStringLiteral("ClassNO = 0"));
        gbClass->setEnabled(false);
        setMealPanel->open();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    edtCompany->setText(common::CompanyName(con));
    try {
        fillCardIssuers();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    QString tcp;
    const bool hasTcp = domain::ReadConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("TCP"), tcp);
    chkTCP->setChecked(hasTcp && tcp == QLatin1String("0"));
    chkSerial->setChecked(hasTcp && tcp == QLatin1String("1"));
    QString text;
    domain::ReadConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("PRINT_TITLE"), text);
    edtPrintTitle->setText(text);
    text.clear();
    domain::ReadConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("PRINT_END"), text);
    edtPrintEnd->setText(text);
    try {
        QString keys = QStringLiteral("bKeyValue");
        domain::ReadParam(con, keys);
        if (auto boxes = KeyBoxes(keys))
            for (int i = 0; i < 16; ++i)
                chkKeys[i]->setChecked((*boxes)[i]);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    updateRechargeButton();
    pageChanged(PSet->currentIndex());
    loading_ = false;
    if (unusablePassword)
        Prompter::current().warning(ui::kSystemTitle, kUnusablePasswordSettingsText);
}

void Tfrm_Cy_SetParam::fillCardIssuers()
{
    cbFKJ->clear();
    auto ds = ADOCon->query(QStringLiteral("Select IP, JH From cyDevice Where left(xh,1) = 'W' or left(xh,1) = 'K' Order By DeviceNO"));
    for (int r = 0; r < ds->recordCount(); ++r)
        cbFKJ->addItem(ds->valueAt(r, 1).toString());
    QString chosen;
    if (!domain::ReadConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("FKJ_JH"), chosen))
        chosen = QStringLiteral("0");
    cbFKJ->setCurrentIndex(cbFKJ->findText(chosen.trimmed()));
}

void Tfrm_Cy_SetParam::reloadOrganisations()
{
    dsJG.close();
    dsJG.open(*ADOCon, QStringLiteral("Select JGBH, JGName From cyJG order by jgbh"));
    const QString keep = locPanel->Fields.text(QStringLiteral("JGNO"));
    cbJG->clear();
    for (int r = 0; r < dsJG.recordCount(); ++r)
        cbJG->addItem(dsJG.valueAt(r, 1).toString().trimmed(), dsJG.valueAt(r, 0).toString().trimmed());
    locPanel->Fields.setText(QStringLiteral("JGNO"), keep);
}

void Tfrm_Cy_SetParam::showEvent(QShowEvent* event)
{
    load();
    QDialog::showEvent(event);
}

void Tfrm_Cy_SetParam::pageChanged(int index)
{
    btnOK->setVisible(index == kBasePage || index == kCardClassPage);
    if (index == kMealPage || index == kMealOrderPage) {
        RecordPanel* p = index == kMealPage ? mealPanel : orderPanel;
        if (!p->editing()) {
            if (p->isOpened())
                p->refresh();
            else
                p->open();
        }
    }
}

// ---- 基础参数 ----------------------------------------------------------------------------------

bool Tfrm_Cy_SetParam::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPwd1 && event->type() == QEvent::FocusIn) {
        edtPwd1->clear();
        edtPwd2->clear();
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_Cy_SetParam::saveSecurityPassword()
{
    Prompter& p = Prompter::current();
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
    case PasswordVerdict::Accepted:
        break;
    }
    if (p.question(ui::kSystemTitle, QStringLiteral("安全密码一旦确认，将不可修改，\r\r确认要继续吗？"), QuestionButtons::OkCancel,
                   Answer::Cancel) != Answer::Ok)
        return;
    bool stored = false;
    try {
        stored = StoreSecurityPassword(*ADOCon, pw);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    if (!stored) {
        p.error(ui::kSystemTitle, QStringLiteral("安全密码保存失败，请重试！"));
        return;
    }
    p.information(ui::kSystemTitle, QStringLiteral("密码已经生效!"));
    unusablePassword = false;
    lblPwdState->hide();
    edtPwd1->setEnabled(false);
    edtPwd2->setEnabled(false);
    btnSavePwd->setEnabled(false);
    btnSavePwd->hide();
}

void Tfrm_Cy_SetParam::setLinkKind(bool tcp)
{
    chkTCP->setChecked(tcp);
    chkSerial->setChecked(!tcp);
    if (!domain::WriteConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("TCP"), tcp ? QStringLiteral("0") : QStringLiteral("1")))
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("Config.ini 无法写入！"));
    updateRechargeButton();
}

void Tfrm_Cy_SetParam::chooseCardIssuer(int index)
{
    if (index < 0)
        return;
    if (!domain::WriteConfigValue(domain::ConfigPath(), kCyPara, QStringLiteral("FKJ_JH"), cbFKJ->itemText(index)))
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("Config.ini 无法写入！"));
    updateRechargeButton();
}

void Tfrm_Cy_SetParam::updateRechargeButton()
{
    btnDisableRecharge->setEnabled(!chkSerial->isChecked() || cbFKJ->currentText() == QLatin1String("65021"));
}

void Tfrm_Cy_SetParam::cardValidityChanged()
{
    try {
        if (!StoreParam(*ADOCon, QStringLiteral("CardYXRQ"), dtpYXRQ->date().toString(QStringLiteral("yyyy-MM-dd"))))
            Prompter::current().error(ui::kSystemTitle, QStringLiteral("默认卡有效期保存失败！"));
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

void Tfrm_Cy_SetParam::disableRecharge()
{
    if (!btnDisableRecharge->isEnabled())
        return;
    if (!Prompter::current().yes(ui::kSystemTitle, QStringLiteral("确认要在终端禁用所有管理卡吗？"), Answer::No))
        return;
    if (!common::AskAdminCode(*ADOCon))
        return;
    try {
        DisableManagementCards(*ADOCon);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    Prompter::current().information(ui::kSystemTitle,
                                    QStringLiteral("操作完成，请同步黑名单使管理卡在终端失效！\r\r如果要启用现场充值功能，可将相应管理卡号做[解挂]处理！"));
}

void Tfrm_Cy_SetParam::toggleCardTest() { btnCardTest->setVisible(btnCardTest->isHidden()); }

void Tfrm_Cy_SetParam::cardTest()
{
    QString address;
    int port = 0;
    int jh = 0;
    try {
        if (!domain::CardIssuerLink(*ADOCon, address, port, jh)) {
            Prompter::current().information(QStringLiteral("验证管理卡"), QStringLiteral("获取发卡机参数失败，请设定发卡机！"));
            return;
        }
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    QString text;
    {
        ui::WaitCursor wait;
        QString path;
        try {
            path = domain::DriverPathForTerminal(*ADOCon, jh);
        } catch (const db::DbError& e) {
            wait.release();
            ShowDbError(e);
            return;
        }
        struct Close {
            QString path;
            ~Close() { domain::CallDriver(path, QStringLiteral("CloseComm"), static_cast<const QByteArray*>(nullptr), nullptr); }
        } close{path};
        const QByteArray open = domain::DriverInText({address, QString::number(port), QString::number(jh)});
        if (!domain::CallDriver(path, QStringLiteral("OpenComm"), &open, nullptr)) {
            wait.release();
            Prompter::current().error(ui::kSystemTitle, address + QStringLiteral(" 发卡机通信失败！"));
            return;
        }
        QList<std::optional<QString>> sectors;
        for (int s = 0; s < 16; ++s) {
            const QByteArray in = domain::DriverInText({QString::number(jh), QString::number(s)});
            QByteArray reply;
            if (domain::CallDriver(path, QStringLiteral("GetCardQu"), &in, &reply))
                sectors << QString::fromLocal8Bit(reply);
            else
                sectors << std::nullopt;
        }
        text = CardTestText(sectors);
    }
    Prompter::current().information(QStringLiteral("读卡信息"), text);
}

void Tfrm_Cy_SetParam::initialiseData() { InitialiseCanteenData(*ADOCon, domain::Module().operatorValues.OperatorName); }

void Tfrm_Cy_SetParam::openConsole() { OpenMaintenanceConsole(this, *ADOCon); }

void Tfrm_Cy_SetParam::editOrganisations()
{
    OpenOrganisations(this, *ADOCon);
    try {
        reloadOrganisations();
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

void Tfrm_Cy_SetParam::receiptFieldLeft(const QString& key)
{
    const QString value = key == QLatin1String("PRINT_TITLE") ? edtPrintTitle->text() : edtPrintEnd->text();
    QString stored;
    if (domain::ReadConfigValue(domain::ConfigPath(), kCyPara, key, stored) && stored == value)
        return;
    if (!domain::WriteConfigValue(domain::ConfigPath(), kCyPara, key, value))
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("Config.ini 无法写入！"));
}

// ---- 设置卡类 ------------------------------------------------------------------------------------

void Tfrm_Cy_SetParam::selectCardClass(QTreeWidgetItem* item)
{
    if (!item || !dsClass.isOpen())
        return;
    try {
        dsClass.setFilter(QStringLiteral("ClassNO =") + QString::number(ui::CheckTree::number(item)));
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    const bool has = !dsClass.isEmpty();
    gbClass->setEnabled(has);
    edtClassName->setText(has ? FieldText(dsClass.value(QStringLiteral("ClassName"))) : QString());
    const QStringList fields = CardClassLimitFields();
    for (int i = 0; i < fields.size(); ++i)
        edtLimits[i]->setText(has ? FieldText(dsClass.value(fields[i])) : QString());
}

bool Tfrm_Cy_SetParam::cardClassFieldLeft(const QString& field)
{
    if (!gbClass->isEnabled() || dsClass.isEmpty())
        return true;
    QLineEdit* edit = field == QLatin1String("ClassName") ? edtClassName : edtLimits[int(CardClassLimitFields().indexOf(field))];
    QString value = edit->text();
    if (field == QLatin1String("ClassName")) {
        value = value.trimmed();
        if (value.isEmpty()) {
            Prompter::current().information(ui::kSystemTitle, QStringLiteral("卡类名称不能为空！"));
            edit->setFocus();
            return false;
        }
        if (auto r = TooLong({{field, value}}, field, QStringLiteral("卡类名称"), 30)) {
            Prompter::current().information(ui::kSystemTitle, r->message);
            edit->setFocus();
            return false;
        }
    } else {
        const ClampResult r = ClampCardClassLimit(field, value, markerFile());
        if (!r.value) {
            Prompter::current().information(ui::kSystemTitle, r.message);
            edit->setFocus();
            return false;
        }
        value = *r.value;
        edit->setText(value);
    }
    if (FieldText(dsClass.value(field)) == value)
        return true;
    try {
        FieldBindings none;
        dsClass.edit();
        none.store(dsClass, {{field, value}});
        dsClass.post();
    } catch (const db::DbError& e) {
        dsClass.cancel();
        ShowDbError(e);
        return false;
    }
    if (field == QLatin1String("ClassName") && tvClass->currentItem())
        tvClass->currentItem()->setText(0, value);
    return true;
}

// ---- 就餐时段 --------------------------------------------------------------------------------------

void Tfrm_Cy_SetParam::checkMealPeriods()
{
    if (!mealPanel->postPending())
        return;
    PeriodsVerdict v;
    try {
        v = CheckMealPeriodsContinuous(ReadMealPeriods(*ADOCon));
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return;
    }
    switch (v) {
    case PeriodsVerdict::NoPeriods:
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("没有餐次, 请设置餐次记录！"));
        break;
    case PeriodsVerdict::NotContinuous:
        Prompter::current().error(ui::kSystemTitle, QStringLiteral("餐次时间不连续，请重新设置！"));
        break;
    case PeriodsVerdict::Continuous:
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("餐次时间正确！"));
        break;
    }
}

// ---- closing ------------------------------------------------------------------------------------------

bool Tfrm_Cy_SetParam::saveOnClose()
{
    if (!ADOCon || !loaded_)
        return true;
    // Pending edits are posted; a refused one keeps the window open with the input.
    for (RecordPanel* p : {locPanel, mealPanel, orderPanel, setMealPanel})
        if (!p->postPending()) {
            PSet->setCurrentWidget(p == mealPanel ? mealPanel->parentWidget() : p);
            return false;
        }
    if (gbClass->isEnabled()) {
        if (!cardClassFieldLeft(QStringLiteral("ClassName")))
            return false;
        for (const QString& f : CardClassLimitFields())
            if (!cardClassFieldLeft(f))
                return false;
    }
    receiptFieldLeft(QStringLiteral("PRINT_TITLE"));
    receiptFieldLeft(QStringLiteral("PRINT_END"));
    try {
        SaveKeyValue(*ADOCon, BuildKeyValue([this] {
            QList<bool> b;
            for (auto* c : chkKeys)
                b << c->isChecked();
            return b;
        }()));
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    return true;
}

void Tfrm_Cy_SetParam::done(int result)
{
    if (!saveOnClose())
        return;
    QDialog::done(result);
}

void OpenCanteenSettings(QWidget* parent, db::Connection& connection, int page)
{
    Tfrm_Cy_SetParam window(parent);
    window.attachConnection(&connection);
    window.load();
    window.PSet->setCurrentIndex(page);
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::termconsole
