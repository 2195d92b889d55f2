#pragma once

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

#include "common/reports/charts.h"

class QWidget;

namespace canteen::db {
class Connection;
class Dataset;
} // namespace canteen::db
namespace canteen::ui {
class CheckTree;
class DataGrid;
} // namespace canteen::ui

// The reports of the ledger windows run without a user (canteen-job
// report): each report drives its window offscreen through the same
// operations the buttons call, and the grid it then shows is written as
// the window exports and prints it.
namespace canteen::common {

// What a report is asked for.
struct ReportRequest {
    db::Connection* connection = nullptr;
    QDate from, to;
    QStringList persons;     // work numbers; with departments empty: everybody
    QStringList departments; // department numbers: every person below them
};

// A report as its window shows it.
struct ReportView {
    const ui::DataGrid* grid = nullptr;
    db::Dataset* dataset = nullptr; // the grid's rows, which the template prints
    QString caption;                // the report's name (title of a made template)
    QString templatePath;           // the window's report template; empty: one made from the grid
    QString missingTemplate;        // the template the window prints through, when the site lacks it
    QVector<QImage> pictures;       // what the window prints after the table (its chart)
};

// The view of a grid the window prints through the template `relativePath`
// (found in the host folder, or noted missing), or (empty) does not print.
ReportView GridView(const ui::DataGrid& grid, db::Dataset* dataset, const QString& caption,
                    const QString& relativePath = QString());

// A report the window refuses or cannot make, with the window's message.
class ReportRefused : public std::runtime_error {
public:
    explicit ReportRefused(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

using ReportWriter = std::function<void(const ReportView&)>;

// The view with the window's chart after the table, as its "打印" prints it
// (a chart without data adds nothing).
ReportView withChart(ReportView view, const ChartData& chart);

struct HeadlessReport {
    QString name;             // on the command line: "txn-detail-all"
    QString caption;          // as the window names it: "消费明细 全部明细"
    bool takesPersons = true; // --persons and --departments apply
    // Runs the window's steps and hands the view to `write` while the
    // window stands. Throws ReportRefused.
    std::function<void(const ReportRequest&, const ReportWriter& write)> run;
};

// Checks the persons of the request in a person tree ("[" + work number +
// "]" + name nodes below "(" + number + ")" + name departments): each person
// named, every person below each department named. Throws ReportRefused
// naming what the tree does not hold.
void CheckRequestedPersons(ui::CheckTree& tree, const ReportRequest& request);

// Runs `open`, which shows a window modally (the results window, the
// meal-order summary, a condition dialog), and hands that window to
// `handle` in place of showing it. Throws ReportRefused when no window, or
// another one, was shown (`what` names the report).
void RunModally(const std::function<void()>& open, const std::function<void(QWidget&)>& handle, const QString& what);

// The files a view is written to (empty: not that one).
struct ReportFiles {
    QString xls, xlsx, pdf;
};

// Writes the view: the grid with all its rows as the export writes it
// (.xls, .xlsx), and the PDF through the window's template with the texts
// its printing fills, or through a template laid out from the grid's
// visible columns and footer. Throws XlsError, ReportError or DbError.
void WriteReport(const ReportView& view, const ReportFiles& files, const QDate& from, const QDate& to);

// The view's totals for a log line: the row count, then the footer's
// texts by column title, or without a footer the last row when it is the
// report's own total row ("合计…", "…(合计)").
QStringList ReportTotals(const ReportView& view);

} // namespace canteen::common
