#include "common/reports/results_window.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "common/reports/early_lunch_window.h"
#include "common/reports/export.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"

namespace canteen::common {

namespace {

QPushButton* toolButton(QWidget* parent, QHBoxLayout* layout, const char* name, const QString& text, bool enabled)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(72);
    b->setEnabled(enabled);
    layout->addWidget(b);
    return b;
}

QDateEdit* fixedDate(QWidget* parent, QHBoxLayout* layout, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setReadOnly(true);
    d->setButtonSymbols(QAbstractSpinBox::NoButtons);
    d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
    layout->addWidget(d);
    return d;
}

} // namespace

TfrmRepEX::TfrmRepEX(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRepEX"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1100, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* tools = new QHBoxLayout;
    btnRySz = toolButton(this, tools, "btnRySz", QStringLiteral("人员设置"), true);
    btnRySz->hide();
    btCel = toolButton(this, tools, "btCel", QStringLiteral("查询"), false);
    btEdit = toolButton(this, tools, "btEdit", QStringLiteral("汇总"), false);
    btRef = toolButton(this, tools, "btRef", QStringLiteral("刷新"), false);
    ToolButton7 = toolButton(this, tools, "ToolButton7", QStringLiteral("打印"), false);
    ToolButton8 = toolButton(this, tools, "ToolButton8", QStringLiteral("选择栏目"), false);
    ToolButton1 = toolButton(this, tools, "ToolButton1", QStringLiteral("导出数据"), true);
    ToolButton4 = toolButton(this, tools, "ToolButton4", QStringLiteral("关闭"), true);
    tools->addStretch(1);
    layout->addLayout(tools);
    auto* range = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("日期范围："), this);
    dateLabel->setObjectName(QStringLiteral("Label1"));
    range->addWidget(dateLabel);
    bDate = fixedDate(this, range, "bDate");
    range->addWidget(new QLabel(QStringLiteral("-"), this));
    eDate = fixedDate(this, range, "eDate");
    range->addStretch(1);
    layout->addLayout(range);

    Rep.setObjectName(QStringLiteral("Rep"));
    DBGrid = new ui::DataGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setDataset(&Rep);
    layout->addWidget(DBGrid, 1);
    StatusBar2 = new QLabel(this);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar2);

    connect(ToolButton1, &QPushButton::clicked, this, &TfrmRepEX::exportData);
    connect(ToolButton4, &QPushButton::clicked, this, &QDialog::close);
    connect(btnRySz, &QPushButton::clicked, this, &TfrmRepEX::openEarlyLunchList);
}

TfrmRepEX::~TfrmRepEX() = default;

void TfrmRepEX::setSummaryName(const QString& name)
{
    setWindowTitle(name);
    StatusBar2->setText(name);
}

void TfrmRepEX::setConnection(db::Connection* connection)
{
    ADOCon = connection;
    Rep.setConnection(connection);
}

void TfrmRepEX::setDates(const QDate& from, const QDate& to)
{
    bDate->setDate(from);
    eDate->setDate(to);
}

void TfrmRepEX::showStaffButton(bool visible) { btnRySz->setVisible(visible); }

void TfrmRepEX::BuildResultColumns()
{
    const int width = Rep.fieldCount() < 5 ? 100 : 90;
    QVector<ui::GridColumn> columns;
    for (const db::Field& f : Rep.fields()) {
        ui::GridColumn c(f.name, f.name, width);
        if (f.type == db::FieldType::Double || f.type == db::FieldType::Decimal)
            c.withFormat(QStringLiteral("0.00"));
        c.withAlignment(Qt::AlignCenter).withTitleAlignment(Qt::AlignCenter);
        columns << c;
    }
    DBGrid->setColumns(std::move(columns));
}

void TfrmRepEX::exportData() { ExportGridWithMessages(*DBGrid, windowTitle()); }

void TfrmRepEX::openEarlyLunchList()
{
    {
        TfrmRqSet list(this);
        list.bDate->setDate(bDate->date());
        list.eDate->setDate(eDate->date());
        list.setConnection(ADOCon);
        ui::ModalRunner::current().run(list);
    }
    close();
}

ResultsOutcome ShowResults(QWidget* owner, db::Connection& connection, const QString& name, const QDate& from,
                           const QDate& to, bool staffButton, const std::function<void(TfrmRepEX&)>& fill)
{
    auto window = std::make_unique<TfrmRepEX>(owner);
    window->setWindowState(Qt::WindowMaximized);
    window->setSummaryName(name);
    window->setConnection(&connection);
    window->setDates(from, to);
    window->showStaffButton(staffButton);
    fill(*window);
    if (!window->Rep.isOpen())
        return ResultsOutcome::NotOpen;
    if (window->Rep.isEmpty())
        return ResultsOutcome::Empty;
    window->BuildResultColumns();
    ui::ModalRunner::current().run(*window);
    return ResultsOutcome::Shown;
}

} // namespace canteen::common
