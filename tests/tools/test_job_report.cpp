// canteen-job report: every report of both ledger windows, run as a job on
// the demo's books, against the same report in the window (its grid and
// its own export): the workbooks read back cell by cell (xlrd, openpyxl),
// the totals line, the PDF's text (pdftotext). Then the persons and
// departments of a request, the refusals, and a year's detail in one .xlsx.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <memory>

#include "common/entry.h"
#include "common/grid_support.h"
#include "common/reports/headless.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/data_grid.h"
#include "platform/ui/prompter.h"
#include "platform/xls/xlrd_reader.h"
#include "platform/xls/xls_writer.h"
#include "program_run.h"
#include "schema/schema.h"
#include "test_app.h"
#include "test_site.h"
#include "tillledger/headless_reports.h"
#include "tillledger/main_window.h"
#include "tillledger/till_summaries.h"
#include "txnledger/headless_reports.h"
#include "txnledger/main_window.h"
#include "txnledger/txn_summaries.h"
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>

using namespace canteen;

namespace {

const QDate kFrom(2026, 12, 21);
const QDate kTo(2026, 12, 31);

using JobRun = testsupport::ProgramRun;

JobRun runJob(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral("canteen-job"), args);
}

QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonArray sheetRows(const QString& path)
{
    QJsonArray rows;
    for (const QJsonValue& sheet : readWorkbook(path, true)["sheets"].toArray())
        for (const QJsonValue& row : sheet.toObject()["rows"].toArray())
            rows.append(row);
    return rows;
}

// The demo's books of December 2026 in a site laid out as the demo's: its
// report templates, the windows' module values as the job sets them.
class JobReport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::app();
        // The windows in this process read the time of the day after the books.
        clock_ = new FixedClock(QDateTime(QDate(2027, 1, 4), QTime(10, 0)));
        useClock_ = new ScopedClock(*clock_);
        site_ = new testsupport::TestSite;
        QDir().mkpath(site_->path("Rpt/CY"));
        for (const QString& f : QDir(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY")).entryList(QDir::Files))
            QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY/") + f, site_->path("Rpt/CY/") + f);
        QFile::copy(QStringLiteral(CANTEEN_SOURCE_DIR "/site/cyBZ.frf"), site_->path("cyBZ.frf"));
        schema::fillDemoData(site_->db(), 1, QDate(2026, 12, 31), 1);
        // As the report plug-ins load, and the job after them.
        domain::LoadSettings(true);
        domain::SetStoreVariant(domain::StoreVariant::Report);
        domain::Module().companyName = common::CompanyName(site_->db());
        domain::Module().operatorValues.OperatorName = QStringLiteral("canteen-job");
    }
    static void TearDownTestSuite()
    {
        delete site_;
        site_ = nullptr;
        delete useClock_;
        delete clock_;
    }

    // The report in this process: the view its window shows, written through
    // the window's own export ("导出数据" with the file chosen), and its totals.
    QStringList inWindow(const common::HeadlessReport& report, const common::ReportRequest& request, const QString& xls)
    {
        QStringList totals;
        ui::ScriptedPrompter prompter;
        ui::ScopedPrompter use(prompter);
        prompter.chooseFile(xls);
        report.run(request, [&](const common::ReportView& view) {
            totals = common::ReportTotals(view);
            EXPECT_EQ(common::ExportGridToExcel(*view.grid, report.caption).outcome, xls::ExportOutcome::Written);
        });
        EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join('|').toStdString();
        for (const auto& r : prompter.recordsOf(ui::MessageKind::Error))
            ADD_FAILURE() << "the window said: " << r.text.toStdString();
        return totals;
    }

    QString out(const QString& name) const { return dir_.filePath(name); }
    QStringList jobArgs(const QString& name) const
    {
        return {QStringLiteral("--site"),    site_->folder(),        QStringLiteral("report"), name, QStringLiteral("--from"),
                kFrom.toString(Qt::ISODate), QStringLiteral("--to"), kTo.toString(Qt::ISODate)};
    }

    static testsupport::TestSite* site_;
    static FixedClock* clock_;
    static ScopedClock* useClock_;
    QTemporaryDir dir_;
};

testsupport::TestSite* JobReport::site_ = nullptr;
FixedClock* JobReport::clock_ = nullptr;
ScopedClock* JobReport::useClock_ = nullptr;

// Each report as a job equals the report in its window: the same cells in
// the .xls and the .xlsx as the window's export, the same totals, and a PDF
// of the company, the report and (for a grid with sums) its first sum.
TEST_F(JobReport, EveryReportAsItsWindowShowsIt)
{
    QVector<common::HeadlessReport> reports = txnledger::TxnLedgerReports() + tillledger::TillLedgerReports();
    const JobRun list = runJob({QStringLiteral("report"), QStringLiteral("--list")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList listed = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(listed.size(), reports.size());
    common::ReportRequest request;
    request.connection = &site_->db();
    request.from = kFrom;
    request.to = kTo;
    for (int i = 0; i < reports.size(); ++i) {
        const common::HeadlessReport& report = reports[i];
        SCOPED_TRACE(report.name.toStdString());
        EXPECT_EQ(listed[i], report.name + '\t' + report.caption);
        const QStringList totals = inWindow(report, request, out(report.name + "-window.xls"));
        ASSERT_FALSE(totals.isEmpty());

        const JobRun job = runJob(jobArgs(report.name) << "--xls" << out(report.name + ".xls") << "--xlsx"
                                                       << out(report.name + ".xlsx") << "--pdf" << out(report.name + ".pdf"));
        ASSERT_EQ(job.exitCode, 0) << job.err.toStdString();
        EXPECT_EQ(job.out.trimmed(), report.name + ": " + totals.join("; "));

        const QJsonArray window = sheetRows(out(report.name + "-window.xls"));
        ASSERT_GE(window.size(), 1); // the titles at least
        EXPECT_EQ(sheetRows(out(report.name + ".xls")), window);
        EXPECT_EQ(sheetRows(out(report.name + ".xlsx")), window);

        const QString pdf = pdfText(out(report.name + ".pdf"));
        EXPECT_TRUE(pdf.contains(domain::Module().companyName)) << pdf.left(400).toStdString();
        // A report with rows prints one of its totals at least.
        if (totals.size() > 1 && totals[0] != QStringLiteral("rows 0")) {
            QStringList sums;
            for (int t = 1; t < totals.size(); ++t)
                sums << totals[t].section(' ', -1);
            EXPECT_TRUE(std::any_of(sums.cbegin(), sums.cend(), [&](const QString& sum) { return pdf.contains(sum); }))
                << "none of " << sums.join(' ').toStdString() << " in the PDF";
        }
    }
}

// The images of a PDF, as pdfimages lists them.
int pdfImages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdfimages failed on " << path.toStdString();
        return -1;
    }
    // Two heading lines, then one line per image.
    return int(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size()) - 2;
}

// A report whose window prints a chart after the table has it in its PDF
// too; one without a chart has none.
TEST_F(JobReport, ThePdfHoldsTheChartTheWindowPrints)
{
    const struct {
        const char* name;
        bool chart;
    } cases[] = {{"txn-daily-meals", true}, {"meal-orders-by-canteen", true}, {"till-daily", true}, {"txn-detail-all", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = out(QStringLiteral("%1-chart.pdf").arg(QLatin1String(c.name)));
        const JobRun job = runJob(jobArgs(QString::fromLatin1(c.name)) << "--pdf" << pdf);
        ASSERT_EQ(job.exitCode, 0) << job.err.toStdString();
        EXPECT_EQ(pdfImages(pdf) > 0, c.chart);
    }
}

// The same report for the persons checked in the window's tree: named by
// work number, or every person of a department; what the tree does not hold
// is refused by name, and a report over everybody takes no persons.
TEST_F(JobReport, PersonsAndDepartmentsAsTheTreeChecksThem)
{
    const QVector<common::HeadlessReport> reports = txnledger::TxnLedgerReports();
    const auto balance =
        std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.name == "txn-person-balance"; });
    ASSERT_NE(balance, reports.end());
    auto people = site_->db().query(
        QStringLiteral("select top 2 e.gonghao, d.deptnum from empinfo e join deptinfo d on e.deptid = d.deptid "
                       "where e.empid in (select empid from cycard where kh > 10000) order by e.gonghao"));
    ASSERT_EQ(people->recordCount(), 2);
    const QString gh1 = people->valueAt(0, 0).toString(), gh2 = people->valueAt(1, 0).toString();
    const QString dept = people->valueAt(0, 1).toString();
    const int deptCards = int(
        site_->db()
            .query(QStringLiteral(
                       "select count(*) from cycard c join empinfo e on c.empid = e.empid "
                       "join deptinfo d on e.deptid = d.deptid where c.kh > 10000 and e.status in (0, 1) and d.deptnum like '") +
                   dept + QStringLiteral("%'"))
            ->valueAt(0, 0)
            .toInt());
    ASSERT_GT(deptCards, 0);
    struct Case {
        QStringList args;
        QStringList persons, departments;
        int cards; // the person rows of the summary
    } cases[] = {
        {{"--persons", gh1 + "," + gh2}, {gh1, gh2}, {}, 2},
        {{"--persons", gh1, "--persons", gh2}, {gh1, gh2}, {}, 2},
        {{"--departments", dept}, {}, {dept}, deptCards},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        common::ReportRequest request;
        request.connection = &site_->db();
        request.from = kFrom;
        request.to = kTo;
        request.persons = c.persons;
        request.departments = c.departments;
        const QString tag = QString::number(&c - cases);
        const QStringList totals = inWindow(*balance, request, out("window" + tag + ".xls"));
        const JobRun job = runJob(jobArgs(balance->name) << c.args << "--xlsx" << out("persons" + tag + ".xlsx"));
        ASSERT_EQ(job.exitCode, 0) << job.err.toStdString();
        EXPECT_EQ(job.out.trimmed(), balance->name + ": " + totals.join("; "));
        const QJsonArray rows = sheetRows(out("persons" + tag + ".xlsx"));
        EXPECT_EQ(rows, sheetRows(out("window" + tag + ".xls")));
        // The titles, a row per card, the deposits, the fees and the total row.
        EXPECT_EQ(rows.size(), 1 + c.cards + 3);
    }

    const struct {
        QStringList args;
        int exitCode;
        const char* said;
    } refusals[] = {
        {{"--persons", "no-such-person", "--xls", out("x.xls")}, 1, "no person with work number no-such-person"},
        {{"--departments", "zz", "--xls", out("x.xls")}, 1, "no department numbered zz"},
        {{"--xls", out("x.xls"), "--persons", gh1}, 2, "takes no --persons"}, // over everybody
        {{}, 2, "name a file to write"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        const QString name = r.exitCode == 2 && r.args.contains("--persons") ? "txn-daily-meals" : "txn-person-balance";
        const JobRun job = runJob(jobArgs(name) << r.args);
        EXPECT_EQ(job.exitCode, r.exitCode);
        EXPECT_TRUE(job.err.contains(QString::fromUtf8(r.said))) << job.err.toStdString();
        EXPECT_FALSE(QFile::exists(out("x.xls")));
    }
    const JobRun unknown = runJob(jobArgs("no-such-report") << "--xls" << out("x.xls"));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("no report named no-such-report")) << unknown.err.toStdString();
}

// The windows worked through their buttons, as the office works them, show
// the totals the job prints for the same report.
TEST_F(JobReport, WindowButtonsShowTheJobsTotals)
{
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter use(prompter);
    const auto jobTotals = [&](const QString& name) {
        const JobRun job = runJob(jobArgs(name) << "--xls" << out(name + ".xls"));
        EXPECT_EQ(job.exitCode, 0) << job.err.toStdString();
        return job.out.trimmed().section(QStringLiteral(": "), 1);
    };
    const auto totalsOf = [](const ui::DataGrid& grid) {
        return common::ReportTotals(common::GridView(grid, grid.dataset(), QString())).join("; ");
    };
    {
        Tfrm_TxnLedger w;
        w.attachConnection(&site_->db());
        ASSERT_TRUE(w.doShow());
        w.setDateRange(kFrom, kTo);
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("消费明细")));
        w.btCel->click();
        EXPECT_EQ(totalsOf(*w.DBGrid), jobTotals("txn-detail-consumption"));
        w.ComboBox2->setCurrentIndex(txnledger::kPersonBalanceSummary);
        w.btEdit->click();
        EXPECT_EQ(totalsOf(*w.DBGrid4), jobTotals("txn-person-balance"));
    }
    {
        Tfrm_TillLedger w;
        w.attachConnection(&site_->db());
        w.openWindow();
        w.bDate->setDate(kFrom);
        w.eDate->setDate(kTo);
        w.ComboBox1->setCurrentIndex(2); // "充值明细"
        w.btCel->click();
        EXPECT_EQ(totalsOf(*w.DBGrid), jobTotals("till-detail-recharge"));
        w.ComboHZ->setCurrentIndex(tillledger::kSummaryByTerminal);
        w.btEdit->click();
        EXPECT_EQ(totalsOf(*w.DBGrid2), jobTotals("till-terminals"));
    }
    EXPECT_TRUE(prompter.recordsOf(ui::MessageKind::Error).isEmpty());
}

// A year's detail (more than 65,536 rows) in one .xlsx sheet: every row,
// the amounts as numbers with two places, the times as dates, the footer's
// sums those of the rows and of the totals line.
TEST(JobReportYear, AYearsDetailInOneSheet)
{
    testsupport::app();
    FixedClock clock(QDateTime(QDate(2027, 1, 4), QTime(10, 0)));
    ScopedClock useClock(clock);
    testsupport::TestSite site;
    schema::fillDemoData(site.db(), 1, QDate(2026, 12, 31), 12);
    QTemporaryDir dir;
    const QString path = dir.filePath("year.xlsx");
    const JobRun job = runJob(
        {"--site", site.folder(), "report", "txn-detail-all", "--from", "2026-01-01", "--to", "2026-12-31", "--xlsx", path});
    ASSERT_EQ(job.exitCode, 0) << job.err.toStdString();
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("rows (\\d+); 交易金额 (-?[0-9.]+)")).match(job.out);
    ASSERT_TRUE(m.hasMatch()) << job.out.toStdString();
    const int rows = m.captured(1).toInt();
    EXPECT_GT(rows, 65536);

    // The rows counted and summed in cents by the reader itself.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl, datetime
b = openpyxl.load_workbook(sys.argv[1], read_only=True)
s = b.worksheets[0]
it = s.iter_rows()
head = [c.value for c in next(it)]
je, rq = head.index("交易金额"), head.index("交易日期")
n, cents, footer, formats, dates = 0, 0, None, set(), 0
for r in it:
    if r[0].value == "合计":
        footer = r[je].value
        continue
    n += 1
    cents += round(r[je].value * 100)
    formats.add(r[je].number_format)
    dates += isinstance(r[rq].value, datetime.datetime)
print(len(b.worksheets), n, cents, round(footer * 100), "|".join(sorted(formats)), dates)
)PY"),
                                                 path});
    ASSERT_TRUE(p.waitForFinished(600000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList got = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_EQ(got.size(), 6) << got.join(' ').toStdString();
    const qint64 cents = qRound64(m.captured(2).toDouble() * 100);
    EXPECT_EQ(got[0], "1");                // one sheet
    EXPECT_EQ(got[1].toInt(), rows);       // every row
    EXPECT_EQ(got[2].toLongLong(), cents); // the rows' sum
    EXPECT_EQ(got[3].toLongLong(), cents); // the footer's sum
    EXPECT_EQ(got[4], "0.00");             // amounts with two places
    EXPECT_EQ(got[5].toInt(), rows);       // times as dates
}

} // namespace
