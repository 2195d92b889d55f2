#include "termconsole/registry/registry_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "platform/db/error.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "termconsole/settings/settings_window.h"

namespace canteen::termconsole {

using namespace canteen::domain;

using ui::Answer;
using ui::Prompter;
using ui::QuestionButtons;

namespace {

void showRefusal(const Refusal& r)
{
    Prompter::current().message(r.severity == Severity::Error ? ui::MessageKind::Error : ui::MessageKind::Information,
                                ui::kSystemTitle, r.message);
}

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TfrmZdSet::TfrmZdSet(QWidget* parent) : TCRForm(parent)
{
    setObjectName(QStringLiteral("frmZdSet"));
    setWindowTitle(QStringLiteral("添加/修改设备"));
    resize(900, 520);

    DBGridEh1->setColumns({
        ui::GridColumn(QStringLiteral("DeviceNO"), QStringLiteral("设备编号"), 64),
        ui::GridColumn(QStringLiteral("JH"), QStringLiteral("机号"), 56),
        ui::GridColumn(QStringLiteral("DevType"), QStringLiteral("类型"), 60),
        ui::GridColumn(QStringLiteral("xh2"), QStringLiteral("型号"), 60),
        ui::GridColumn(QStringLiteral("IP"), QStringLiteral("IP地址"), 100),
        ui::GridColumn(QStringLiteral("Port"), QStringLiteral("端口"), 50),
    });

    auto* g = new QGridLayout(gbInfo);
    edtDeviceNO = Named(new QLineEdit(gbInfo), QStringLiteral("edtDeviceNO"));
    cbDevType = Named(new QComboBox(gbInfo), QStringLiteral("cbDevType"));
    // The kind is stored as the system's text; the language file may show another.
    for (const QString& kind : TerminalKinds())
        cbDevType->addItem(kind, kind);
    cbXH2 = Named(new QComboBox(gbInfo), QStringLiteral("cbXH2"));
    cbPZNO = Named(new QComboBox(gbInfo), QStringLiteral("cbPZNO"));
    btnQY = Named(new QPushButton(QStringLiteral("..."), gbInfo), QStringLiteral("btnQY"));
    btnQY->setFixedWidth(28);
    btnQY->setAutoDefault(false);
    edtJH = Named(new QLineEdit(gbInfo), QStringLiteral("edtJH"));
    edtPort = Named(new QLineEdit(gbInfo), QStringLiteral("edtPort"));
    edtIP = Named(new QLineEdit(gbInfo), QStringLiteral("edtIP"));
    lblDNS = label(gbInfo, QStringLiteral("动态域名："));
    edtDNS = Named(new QLineEdit(gbInfo), QStringLiteral("edtDNS"));
    btnIP = Named(new QPushButton(QStringLiteral("IP"), gbInfo), QStringLiteral("btnIP"));
    btnIP->setFixedWidth(36);
    btnIP->setAutoDefault(false);
    cbSbyt = Named(new QComboBox(gbInfo), QStringLiteral("cbSbyt"));
    cbSbyt->hide();
    edtBak = Named(new QLineEdit(gbInfo), QStringLiteral("edtBak"));
    chkAutoDE = Named(new QCheckBox(QStringLiteral("启用自动定额"), gbInfo), QStringLiteral("chkAutoDE"));
    chkPauseUse = Named(new QCheckBox(QStringLiteral("暂停使用此设备"), gbInfo), QStringLiteral("chkPauseUse"));
    chkXiaoCan = Named(new QCheckBox(QStringLiteral("先报餐再消费模式(需配备报餐机)"), gbInfo), QStringLiteral("chkXiaoCan"));
    gbCardClass = Named(new QGroupBox(QStringLiteral("适用卡类："), gbInfo), QStringLiteral("gbCardClass"));
    auto* cg = new QGridLayout(gbCardClass);
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(QStringLiteral("%1类").arg(i + 1), gbCardClass);
        box->setObjectName(QStringLiteral("chkClass%1").arg(i + 1));
        cg->addWidget(box, i / 4, i % 4);
        chkClasses << box;
    }
    btnCardClass = Named(new QPushButton(QStringLiteral("卡类信息"), gbInfo), QStringLiteral("btnCardClass"));
    btnCardClass->hide();

    int r = 0;
    g->addWidget(label(gbInfo, QStringLiteral("设备编号：")), r, 0);
    g->addWidget(edtDeviceNO, r++, 1, 1, 2);
    g->addWidget(label(gbInfo, QStringLiteral("设备类型：")), r, 0);
    g->addWidget(cbDevType, r++, 1, 1, 2);
    g->addWidget(label(gbInfo, QStringLiteral("设备型号：")), r, 0);
    g->addWidget(cbXH2, r++, 1, 1, 2);
    g->addWidget(label(gbInfo, QStringLiteral("设备位置：")), r, 0);
    g->addWidget(cbPZNO, r, 1);
    g->addWidget(btnQY, r++, 2);
    g->addWidget(label(gbInfo, QStringLiteral("机 号：")), r, 0);
    g->addWidget(edtJH, r++, 1, 1, 2);
    g->addWidget(label(gbInfo, QStringLiteral("端口 / 波特率")), r, 0);
    g->addWidget(edtPort, r++, 1, 1, 2);
    g->addWidget(label(gbInfo, QStringLiteral("IP地址/串口号")), r, 0);
    g->addWidget(edtIP, r++, 1, 1, 2);
    g->addWidget(lblDNS, r, 0);
    auto* dnsRow = new QHBoxLayout;
    dnsRow->addWidget(edtDNS);
    dnsRow->addWidget(cbSbyt);
    g->addLayout(dnsRow, r, 1);
    g->addWidget(btnIP, r++, 2);
    g->addWidget(label(gbInfo, QStringLiteral("备注：")), r, 0);
    g->addWidget(edtBak, r++, 1, 1, 2);
    g->addWidget(chkAutoDE, r++, 1, 1, 2);
    g->addWidget(chkPauseUse, r++, 1, 1, 2);
    g->addWidget(chkXiaoCan, r++, 1, 1, 2);
    g->addWidget(gbCardClass, r++, 0, 1, 3);
    g->addWidget(btnCardClass, r++, 1);
    g->setRowStretch(r, 1);
    gbInfo->setMinimumWidth(340);

    Fields.bindText(edtDeviceNO, QStringLiteral("DeviceNO"));
    Fields.keepReadOnly(QStringLiteral("DeviceNO"));
    Fields.bindChoice(cbDevType, QStringLiteral("DevType"));
    Fields.bindChoice(cbXH2, QStringLiteral("xh2"));
    Fields.bindLookup(cbPZNO, QStringLiteral("PZNO"));
    Fields.bindText(edtJH, QStringLiteral("JH"));
    Fields.bindText(edtPort, QStringLiteral("Port"));
    Fields.bindText(edtIP, QStringLiteral("IP"));
    Fields.bindText(edtDNS, QStringLiteral("DNS"));
    Fields.bindLookup(cbSbyt, QStringLiteral("sbyt"));
    Fields.bindText(edtBak, QStringLiteral("bak"));
    Fields.bindCheck(chkAutoDE, QStringLiteral("AutoDE"));
    Fields.bindCheck(chkPauseUse, QStringLiteral("PauseUse"));
    Fields.bindCheck(chkXiaoCan, QStringLiteral("XiaoCan"));

    setTabOrder(cbDevType, cbXH2);
    setTabOrder(cbXH2, cbPZNO);
    setTabOrder(cbPZNO, btnQY);
    setTabOrder(btnQY, edtJH);
    setTabOrder(edtJH, edtPort);
    setTabOrder(edtPort, edtIP);
    setTabOrder(edtIP, edtDNS);
    setTabOrder(edtDNS, btnIP);
    setTabOrder(btnIP, edtBak);

    Panel->setQuery(QStringLiteral("Select * From cyDevice order by deviceNo"));
    Panel->hooks.afterOpen = [this] { afterOpen(); };
    Panel->hooks.afterInsert = [this] { afterInsert(); };
    Panel->hooks.beforePost = [this](RowTexts& t) { return beforePost(t); };
    Panel->hooks.writeRow = [this](const RowTexts& t) { writeRow(t); };
    Panel->hooks.beforeDelete = [this] { return beforeDelete(); };
    Panel->hooks.rowShown = [this] { rowShown(); };

    connect(cbXH2, &QComboBox::currentTextChanged, this, [this](const QString& m) {
        if (!Panel->showingRow() && editing())
            modelChosen(m);
    });
    connect(cbDevType, &QComboBox::currentTextChanged, this, [this] { updateCardClassBox(); });
    connect(btnIP, &QPushButton::clicked, this, &TfrmZdSet::resolveAddress);
    connect(btnQY, &QPushButton::clicked, this, &TfrmZdSet::editLocations);
}

void TfrmZdSet::afterOpen()
{
    if (listsReady_)
        return;
    listsReady_ = true;
    prepareLists();
}

void TfrmZdSet::prepareLists()
{
    db::Connection& con = *ADOCon;
    QString series;
    domain::ReadConfigValue(domain::ConfigPath(), QStringLiteral("app_para"), QStringLiteral("sbcsdm"), series);
    series_ = NormalisedSeries(series);
    try {
        if (cbXH2->count() == 0) {
            models_ = LoadModelList(con, series_);
            cbXH2->addItems(models_);
        }
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    try {
        auto classes = con.query(QStringLiteral("Select ClassName From cyCardClass Order By ClassNO"));
        if (classes->recordCount() == 8) {
            for (int i = 0; i < 8; ++i)
                chkClasses[i]->setText(classes->valueAt(i, 0).toString().trimmed());
        } else {
            Prompter::current().error(QStringLiteral("警告"), QStringLiteral("卡类信息存在严重错误！请与经销商联系。"));
        }
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    reloadLocations();
    try {
        auto uses = con.query(QStringLiteral("select * from cySbyt order by xh"));
        cbSbyt->clear();
        for (int i = 0; i < uses->recordCount(); ++i)
            cbSbyt->addItem(uses->valueAt(i, uses->requireField(QStringLiteral("yt"))).toString().trimmed(),
                            uses->valueAt(i, uses->requireField(QStringLiteral("xh"))).toString());
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
    if (QFile::exists(domain::HostFolder() + QStringLiteral("tk2.frf"))) {
        cbSbyt->setMaxVisibleItems(std::max(1, cbSbyt->count()));
        cbSbyt->show();
        lblDNS->setText(QStringLiteral("设备用途："));
        edtDNS->hide();
        btnIP->hide();
    }
    QY.first();
}

void TfrmZdSet::reloadLocations()
{
    try {
        const QString keep = Fields.text(QStringLiteral("PZNO"));
        auto ds = ADOCon->query(QStringLiteral("Select QYNO, QYName From cyQiYu order by QYNO"));
        cbPZNO->clear();
        for (int i = 0; i < ds->recordCount(); ++i)
            cbPZNO->addItem(ds->valueAt(i, 1).toString().trimmed(), ds->valueAt(i, 0).toString().trimmed());
        Fields.setText(QStringLiteral("PZNO"),
                       keep.isEmpty() ? FieldText(QY.isEmpty() ? db::Value() : QY.value(QStringLiteral("PZNO"))) : keep);
    } catch (const db::DbError& e) {
        ShowDbError(e);
    }
}

int TfrmZdSet::storedNumber() const
{
    return (QY.isEmpty() || QY.state() == db::Dataset::State::Insert)
               ? 0
               : int(QY.rowAt(QY.recNo()).at(QY.fieldIndex(QStringLiteral("JH"))).toInt());
}

void TfrmZdSet::afterInsert()
{
    RowTexts row = Fields.texts();
    ApplyInsertDefaults(*ADOCon, row);
    for (const QString& f : {QStringLiteral("DeviceNO"), QStringLiteral("DevType"), QStringLiteral("IP")})
        Fields.setText(f, row.value(f));
    showCardClass(255);
    updateCardClassBox();
    cbPZNO->setFocus();
}

void TfrmZdSet::modelChosen(const QString& model)
{
    RowTexts row = Fields.texts();
    row[QStringLiteral("CardClass")] = QString::number(CardClassBits([this] {
        QList<bool> b;
        for (auto* c : chkClasses)
            b << c->isChecked();
        return b;
    }()));
    ApplyModelChoice(row, model);
    for (const QString& f : {QStringLiteral("JH"), QStringLiteral("IP"), QStringLiteral("Port"), QStringLiteral("PauseUse")})
        Fields.setText(f, row.value(f));
    showCardClass(row.value(QStringLiteral("CardClass")).toInt());
}

void TfrmZdSet::showCardClass(int bits)
{
    const QList<bool> boxes = CardClassBoxes(bits);
    for (int i = 0; i < 8; ++i)
        chkClasses[i]->setChecked(boxes[i]);
}

void TfrmZdSet::updateCardClassBox()
{
    const QString kind = cbDevType->currentData().toString();
    const bool visible = kind == QStringLiteral("餐饮机") || kind == QStringLiteral("报餐机");
    gbCardClass->setVisible(visible);
    gbCardClass->setEnabled(editing());
    chkAutoDE->setEnabled(visible && editing());
    chkXiaoCan->setEnabled(visible && editing());
}

void TfrmZdSet::rowShown()
{
    if (QY.state() != db::Dataset::State::Insert && !QY.isEmpty() && !Panel->showingRow())
        showCardClass(int(QY.value(QStringLiteral("CardClass")).toInt()));
    updateCardClassBox();
}

bool TfrmZdSet::beforePost(RowTexts& texts)
{
    QList<bool> boxes;
    for (auto* c : chkClasses)
        boxes << c->isChecked();
    texts[QStringLiteral("CardClass")] = QString::number(CardClassBits(boxes));
    TerminalSaveContext ctx;
    ctx.inserting = QY.state() == db::Dataset::State::Insert;
    ctx.storedNumber = storedNumber();
    ctx.modelList = models_;
    ctx.series = series_;
    try {
        pendingChange_ = CheckTerminalSave(*ADOCon, texts, ctx);
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return false;
    }
    if (pendingChange_.refusal) {
        showRefusal(*pendingChange_.refusal);
        Panel->focusField(pendingChange_.refusal->focusField);
        return false;
    }
    if (pendingChange_.numberChanges && pendingChange_.oldNumberHasHistory &&
        Prompter::current().question(ui::kSystemTitle, MergeQuestion(pendingChange_.oldNumber, pendingChange_.newNumber),
                                     QuestionButtons::YesNo, Answer::No) != Answer::Yes)
        return false;
    return true;
}

void TfrmZdSet::writeRow(const RowTexts& texts)
{
    if (!pendingChange_.numberChanges) {
        Panel->storeAndPost(texts);
        return;
    }
    // The rewrites of the old number's history and the row itself: all or nothing.
    db::Connection& con = *ADOCon;
    con.begin();
    try {
        ChangeMachineNumber(con, pendingChange_.oldNumber, pendingChange_.newNumber,
                            domain::Module().operatorValues.OperatorName);
        Panel->storeAndPost(texts);
        con.commit();
    } catch (...) {
        con.rollback();
        throw;
    }
    pendingChange_ = {};
}

bool TfrmZdSet::beforeDelete()
{
    if (Prompter::current().question(ui::kSystemTitle, QStringLiteral("确定要删除该设备吗？"), QuestionButtons::OkCancel,
                                     Answer::Ok) != Answer::Ok)
        return false;
    try {
        if (auto r = CheckTerminalDelete(*ADOCon, storedNumber())) {
            showRefusal(*r);
            return false;
        }
    } catch (const db::DbError& e) {
        ShowDbError(e);
        return false;
    }
    return true;
}

void TfrmZdSet::resolveAddress()
{
    if (!editing()) {
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("非修改状态，无法获取公网IP地址！"));
        return;
    }
    const QString name = edtDNS->text().trimmed();
    const QString ip = name.contains(QLatin1Char('.')) ? domain::HostToIPv4(name) : name;
    if (ip.isEmpty())
        Prompter::current().information(ui::kSystemTitle, QStringLiteral("网络故障！"));
    else
        edtIP->setText(ip);
}

void TfrmZdSet::editLocations()
{
    OpenCanteenSettings(this, *ADOCon, kLocationPage);
    reloadLocations();
}

void OpenTerminalRegistry(QWidget* parent, db::Connection& connection)
{
    TfrmZdSet window(parent);
    window.attachConnection(&connection);
    ui::ModalRunner::current().run(window);
}

} // namespace canteen::termconsole
