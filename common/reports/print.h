#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QVector>

class QWidget;

namespace canteen::db {
class Dataset;
}
namespace canteen::report {
class Report;
class Template;
} // namespace canteen::report
namespace canteen::ui {
class DataGrid;
}

namespace canteen::common {

inline const QString kNoReportFile = QStringLiteral("报表文件不存在！");

// A report template in the host program's folder, named as the windows name
// it ("Rpt\CY\cyRSMX.frf") and matched without regard to case; empty
// when there is none.
QString FindReportTemplate(const QString& relativePath);

// "打印" through the template `relativePath`: "报表文件不存在！" (error
// icon) when it is missing, else PreviewReport.
void PrintReport(QWidget* owner, const QString& relativePath, db::Dataset& dataset, const QDate& from, const QDate& to);

// "设计报表": the template `relativePath` in the report designer over
// `dataset` (nullptr: none); a missing one is started afresh where saving
// creates it.
void DesignReport(QWidget* owner, const QString& relativePath, db::Dataset* dataset);

// The texts every template carries, as printing fills them: "Memo_GSName"
// the company name, "Memo_Maker" "制表：" + the operator's name and, when
// `from` is valid, "Memo_RQ" "日期范围(" + from + " ～ " + to + ")".
void FillReportTexts(report::Report& report, const QDate& from = QDate(), const QDate& to = QDate());

// "打印" of the report windows: the template at `path` loaded, `dataset`
// linked, the texts every template carries filled — "Memo_GSName" the
// company name, "Memo_Maker" "制表：" + the operator's name and, when `from`
// is valid, "Memo_RQ" "日期范围(" + from + " ～ " + to + ")" — and the
// preview shown over `owner`. A template the report engine cannot read is
// shown with its message ("系统提示", error icon).
void PreviewReport(QWidget* owner, const QString& path, db::Dataset& dataset, const QDate& from = QDate(),
                   const QDate& to = QDate());

// The report of a grid that has no template of its own: the company name,
// `title` and the date range on top, the grid's visible columns with their
// titles, formats and footer sums, the operator's name at the end.
report::Template GridReportTemplate(const ui::DataGrid& grid, const QString& title);

// "打印" of such a grid: GridReportTemplate over the grid's dataset, with
// `pictures` (its charts) after the table, in the preview.
void PrintGrid(QWidget* owner, const ui::DataGrid& grid, const QString& title, const QVector<QImage>& pictures, const QDate& from,
               const QDate& to);

} // namespace canteen::common
