#include "termconsole/gather_his_date.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"

using namespace canteen;
using namespace canteen::domain;

namespace {
const QString kTitle = QStringLiteral("系统提示");
const QString kSelectTerminal = QStringLiteral("Select DeviceNO, IP, Port, JH, xh From cyDevice Where ");
} // namespace

TfrmGatherHisDate::TfrmGatherHisDate(db::Connection& connection, const QString& operatorName, QWidget* parent)
    : QDialog(parent), con_(connection), operatorName_(operatorName)
{
    setObjectName(QStringLiteral("frmGatherHisDate"));
    setWindowTitle(QStringLiteral("采集历史数据"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    GroupBox1 = new QGroupBox(QStringLiteral(" 选择设备/日期范围 "), this);
    auto* grid = new QGridLayout(GroupBox1);
    auto label = [&](const QString& text, int row, int column) {
        grid->addWidget(new QLabel(text, GroupBox1), row, column, Qt::AlignRight | Qt::AlignVCenter);
    };
    cbIP = new QComboBox(GroupBox1);
    cbIP->setObjectName(QStringLiteral("cbIP"));
    cbIP->setMinimumWidth(140);
    edtJH = new QLineEdit(GroupBox1);
    edtJH->setObjectName(QStringLiteral("edtJH"));
    edtPort = new QLineEdit(GroupBox1);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtPort->setReadOnly(true);
    edtDeviceNo = new QLineEdit(GroupBox1);
    edtDeviceNo->setObjectName(QStringLiteral("edtDeviceNo"));
    edtDeviceNo->setReadOnly(true);
    dtpStartDate = new QDateEdit(GroupBox1);
    dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
    dtpStartTime = new QTimeEdit(QTime(0, 0, 0), GroupBox1);
    dtpStartTime->setObjectName(QStringLiteral("dtpStartTime"));
    dtpEndDate = new QDateEdit(GroupBox1);
    dtpEndDate->setObjectName(QStringLiteral("dtpEndDate"));
    dtpEndTime = new QTimeEdit(QTime(23, 59, 59), GroupBox1);
    dtpEndTime->setObjectName(QStringLiteral("dtpEndTime"));
    for (QDateEdit* d : {dtpStartDate, dtpEndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : {dtpStartTime, dtpEndTime})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    label(QStringLiteral("IP/串口："), 0, 0);
    grid->addWidget(cbIP, 0, 1);
    label(QStringLiteral("机 号："), 0, 2);
    grid->addWidget(edtJH, 0, 3);
    label(QStringLiteral("端 口："), 1, 0);
    grid->addWidget(edtPort, 1, 1);
    label(QStringLiteral("设备编号"), 1, 2);
    grid->addWidget(edtDeviceNo, 1, 3);
    label(QStringLiteral("开始日期"), 2, 0);
    grid->addWidget(dtpStartDate, 2, 1);
    label(QStringLiteral("时 间："), 2, 2);
    grid->addWidget(dtpStartTime, 2, 3);
    label(QStringLiteral("结束日期"), 3, 0);
    grid->addWidget(dtpEndDate, 3, 1);
    label(QStringLiteral("时 间："), 3, 2);
    grid->addWidget(dtpEndTime, 3, 3);
    label(QStringLiteral("提示："), 4, 0);
    lblHint = new QLabel(QStringLiteral("选择IP和开始/结束日期后，再按[开始采集]"), GroupBox1);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    grid->addWidget(lblHint, 4, 1, 1, 3);

    btnStart = new QPushButton(QStringLiteral("开始采集"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(btnExit);
    auto* main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    auto rows = con_.query(QStringLiteral("Select IP From cyDevice Where ") + LinkedTerminalCondition() +
                           QStringLiteral(" Order By DeviceNO"));
    for (int r = 0; r < rows->recordCount(); ++r) {
        const QString ip = rows->valueAt(r, 0).toString().trimmed();
        if (cbIP->findText(ip) < 0)
            cbIP->addItem(ip);
    }
    cbIP->setCurrentIndex(-1);

    connect(cbIP, qOverload<int>(&QComboBox::activated), this, &TfrmGatherHisDate::chooseAddress);
    connect(edtJH, &QLineEdit::textEdited, this, &TfrmGatherHisDate::machineEdited);
    connect(btnStart, &QPushButton::clicked, this, &TfrmGatherHisDate::startGather);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGatherHisDate::showEvent(QShowEvent* event)
{
    const QDate today = Clock::current().now().date();
    dtpStartDate->setDate(today.addDays(-1));
    dtpEndDate->setDate(today);
    QDialog::showEvent(event);
}

void TfrmGatherHisDate::clearTerminal()
{
    edtPort->clear();
    edtDeviceNo->clear();
    model_.clear();
}

void TfrmGatherHisDate::fillFrom(const QString& sql, bool chooseListedAddress)
{
    auto row = con_.query(sql);
    if (row->isEmpty()) {
        clearTerminal();
        if (chooseListedAddress)
            cbIP->setCurrentIndex(-1);
        else
            edtJH->clear();
        return;
    }
    edtDeviceNo->setText(row->valueAt(0, 0).toString().trimmed());
    edtPort->setText(row->valueAt(0, 2).toString());
    model_ = row->valueAt(0, 4).toString().trimmed();
    if (chooseListedAddress)
        cbIP->setCurrentIndex(cbIP->findText(row->valueAt(0, 1).toString().trimmed()));
    else
        edtJH->setText(row->valueAt(0, 3).toString());
}

void TfrmGatherHisDate::chooseAddress(int index)
{
    if (index < 0)
        return;
    fillFrom(kSelectTerminal + QStringLiteral("IP = ") + QuotedStr(cbIP->itemText(index)), false);
}

void TfrmGatherHisDate::machineEdited(const QString& text)
{
    fillFrom(kSelectTerminal + QStringLiteral("Jh = ") + QuotedStr(text), true);
}

HistoryTerminal TfrmGatherHisDate::chosenTerminal() const
{
    HistoryTerminal t;
    t.address = cbIP->currentText().trimmed();
    t.port = edtPort->text().toInt();
    t.machine = edtJH->text().trimmed().toInt();
    t.deviceNo = edtDeviceNo->text().trimmed();
    t.model = model_;
    return t;
}

void TfrmGatherHisDate::setHint(const QString& text)
{
    lblHint->setText(text);
    lblHint->repaint();
}

void TfrmGatherHisDate::startGather()
{
    auto& prompter = ui::Prompter::current();
    if (cbIP->currentIndex() < 0) {
        prompter.information(kTitle, QStringLiteral("请选择IP地址或输入机号！"));
        return;
    }
    if (edtJH->text().trimmed().isEmpty())
        return;
    const QString refusal = HistoryRangeRefusal(dtpStartDate->date(), dtpEndDate->date());
    if (!refusal.isEmpty()) {
        prompter.information(kTitle, refusal);
        return;
    }
    const QString range = HistoryRangeText(QDateTime(dtpStartDate->date(), dtpStartTime->time()),
                                           QDateTime(dtpEndDate->date(), dtpEndTime->time()));
    const HistoryTerminal terminal = chosenTerminal();
    ui::WaitCursor cursor;
    btnStart->setEnabled(false);
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{btnStart};
    outcome_ = GatherHistoryRange(con_, terminal, range, operatorName_, [this](const QString& hint) { setHint(hint); });
    if (!outcome_.opened) {
        cursor.release();
        prompter.error(kTitle, HistoryLinkFailedText(terminal.address));
    }
}
