#include "common/reports/results_window.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "common/reports/chart_texts.h"
#include "common/reports/early_lunch_window.h"
#include "common/reports/export.h"
#include "common/reports/form_parts.h"
#include "common/reports/print.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/modal_runner.h"

namespace canteen::common {

TfrmRepEX::TfrmRepEX(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRepEX"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1100, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* tools = new QHBoxLayout;
    btnRySz = AddToolButton(this, tools, "btnRySz", QStringLiteral("人员设置"));
    btnRySz->hide();
    btCel = AddToolButton(this, tools, "btCel", QStringLiteral("查询"));
    btEdit = AddToolButton(this, tools, "btEdit", QStringLiteral("汇总"));
    btRef = AddToolButton(this, tools, "btRef", QStringLiteral("刷新"));
    ToolButton7 = AddToolButton(this, tools, "ToolButton7", QStringLiteral("打印"));
    ToolButton8 = AddToolButton(this, tools, "ToolButton8", QStringLiteral("选择栏目"));
    ToolButton1 = AddToolButton(this, tools, "ToolButton1", QStringLiteral("导出数据"));
    ToolButton4 = AddToolButton(this, tools, "ToolButton4", QStringLiteral("关闭"));
    for (QPushButton* b : {btCel, btEdit, btRef, ToolButton7, ToolButton8})
        b->setEnabled(false);
    tools->addStretch(1);
    layout->addLayout(tools);
    auto* range = new QHBoxLayout;
    AddLabel(this, range, "Label1", QStringLiteral("日期范围："));
    bDate = AddDatePicker(this, range, "bDate", true);
    range->addWidget(new QLabel(QStringLiteral("-"), this));
    eDate = AddDatePicker(this, range, "eDate", true);
    range->addStretch(1);
    layout->addLayout(range);

    Rep.setObjectName(QStringLiteral("Rep"));
    tabResults = new QTabWidget(this);
    tabResults->setObjectName(QStringLiteral("tabResults"));
    DBGrid = new ui::DataGrid(tabResults);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setDataset(&Rep);
    tabResults->addTab(DBGrid, chartText(ChartText::Grid));
    tabChart = new QWidget(tabResults);
    tabChart->setObjectName(QStringLiteral("tabChart"));
    tabChart->setLayout(new QVBoxLayout);
    tabChart->layout()->setContentsMargins(0, 0, 0, 0);
    tabResults->addTab(tabChart, chartText(ChartText::Tab));
    tabResults->setTabVisible(1, false);
    layout->addWidget(tabResults, 1);
    StatusBar2 = MakeStatusPanel(this, "StatusBar2", QString());
    layout->addWidget(StatusBar2);

    connect(ToolButton1, &QPushButton::clicked, this, &TfrmRepEX::exportData);
    connect(ToolButton4, &QPushButton::clicked, this, &QDialog::close);
    connect(ToolButton7, &QPushButton::clicked, this, &TfrmRepEX::printResults);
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

void TfrmRepEX::showStaffButton(bool visible)
{
    btnRySz->setVisible(visible);
}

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

void TfrmRepEX::BuildChart()
{
    chart_ = ResultChartData(Rep);
    const bool drawn = !chart_.isEmpty();
    if (drawn)
        ShowChartIn(*tabChart, chart_);
    tabResults->setTabVisible(1, drawn);
    ToolButton7->setEnabled(drawn);
}

void TfrmRepEX::printResults()
{
    if (chart_.isEmpty())
        return;
    PrintGrid(this, *DBGrid, windowTitle(), {RenderChart(chart_)}, bDate->date(), eDate->date());
}

void TfrmRepEX::exportData()
{
    ExportGridWithMessages(*DBGrid, windowTitle());
}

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

ResultsOutcome ShowResults(QWidget* owner, db::Connection& connection, const QString& name, const QDate& from, const QDate& to,
                           bool staffButton, const std::function<void(TfrmRepEX&)>& fill)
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
    window->BuildChart();
    ui::ModalRunner::current().run(*window);
    return ResultsOutcome::Shown;
}

} // namespace canteen::common
