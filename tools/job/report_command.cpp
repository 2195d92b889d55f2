// canteen-job --site DIR report NAME --from DATE --to DATE
//             [--persons GH,…] [--departments NUMBER,…]
//             [--xls FILE] [--xlsx FILE] [--pdf FILE] [--operator TEXT]
// canteen-job report --list
//
// Runs a report of the transaction window or the income/expense window on
// the site's database as the window makes it (its opening steps first:
// the replay of logged records, the consolidation, the type correction
// pass), and writes the grid it shows as the window exports it (.xls,
// .xlsx) and prints it (PDF, through the window's report template in the
// site's Rpt/CY, or a page laid out from the grid for the views the window
// does not print). Dates are yyyy-MM-dd. The persons are work numbers, the
// departments department numbers (every person below them); without either
// the report covers everybody. The windows' messages go to standard error;
// a question is answered with its default button. One line of totals goes
// to standard output. Exit status 0 written; 1 the report was refused or
// failed (the reason on standard error, no file written after a failure);
// 2 wrong arguments, or the site or its database could not be used.

#include "tools/job/report_command.h"

#include "tools/job/job_streams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <exception>

#include "common/entry.h"
#include "common/reports/headless.h"
#include "common/tree.h"
#include "domain/ledger/record_store.h"
#include "domain/site/config.h"
#include "domain/site/site.h"
#include "domain/site/site_config.h"
#include "platform/core/command_line.h"
#include "platform/db/error.h"
#include "platform/report/template.h"
#include "platform/ui/prompter.h"
#include "platform/xls/xls_writer.h"
#include "tillledger/headless_reports.h"
#include "txnledger/headless_reports.h"

namespace canteen::job {

namespace {

// Options of canteen-job that take a value (for finding the command).
const char* const kValueOptions[] = {"--site",    "--jh",          "--operator", "--wait", "--from", "--to",
                                     "--persons", "--departments", "--xls",      "--xlsx", "--pdf"};

// The windows' message boxes as lines on standard error; a question takes
// its default button, a file dialog is cancelled. Errors are counted: a
// report that met one writes nothing.
class JobPrompter final : public ui::Prompter {
public:
    void message(ui::MessageKind kind, const QString& title, const QString& text) override
    {
        if (kind == ui::MessageKind::Error) {
            ++errors_;
            lastError_ = text;
        }
        err() << "canteen-job: " << title << ": " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    }
    ui::Answer question(const QString& title, const QString& text, ui::QuestionButtons buttons, ui::Answer defaultButton,
                        ui::MessageKind) override
    {
        const ui::Answer answer = defaultButton;
        err() << "canteen-job: " << title << ": " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << " ("
              << ui::answerName(answer) << ")" << Qt::endl;
        (void)buttons;
        return answer;
    }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return std::nullopt; }

    int errors() const { return errors_; }
    const QString& lastError() const { return lastError_; }

private:
    int errors_ = 0;
    QString lastError_;
};

QVector<common::HeadlessReport> allReports()
{
    return txnledger::TxnLedgerReports() + tillledger::TillLedgerReports();
}

QStringList listValues(const QCommandLineParser& parser, const QCommandLineOption& option)
{
    QStringList values;
    for (const QString& v : parser.values(option))
        for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            values << part.trimmed();
    return values;
}

int usage(const QString& problem = QString())
{
    if (!problem.isEmpty())
        err() << "canteen-job: " << problem << Qt::endl;
    err() << "usage: canteen-job --site DIR report NAME --from yyyy-MM-dd --to yyyy-MM-dd" << Qt::endl
          << "         [--persons GH,…] [--departments NUMBER,…] [--xls FILE] [--xlsx FILE] [--pdf FILE]" << Qt::endl
          << "       canteen-job report --list" << Qt::endl;
    return 2;
}

} // namespace

bool IsReportCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--"))
            return i + 1 < argc && !std::strcmp(argv[i + 1], "report");
        if (a[0] == '-') {
            for (const char* option : kValueOptions)
                if (!std::strcmp(a, option))
                    ++i; // its value follows
            continue;
        }
        return !std::strcmp(a, "report");
    }
    return false;
}

int RunReportCommand(int argc, char** argv)
{
    // The windows are laid out and printed without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canteen-job"));
    QCoreApplication::setApplicationVersion(ProjectVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A report of the ledger windows without a user: the grid the window shows written as its export (.xls, "
                       ".xlsx) and its printing (PDF).\n"
                       "\n"
                       "Exit status: 0 written; 1 the report was refused or failed (the reason on standard error); 2 wrong "
                       "arguments, or the site or its database could not be used."));
    const StandardOptions standard = AddStandardOptions(parser);
    const QCommandLineOption siteOpt(QStringLiteral("site"), QStringLiteral("Site folder."), QStringLiteral("DIR"));
    const QCommandLineOption listOpt(QStringLiteral("list"), QStringLiteral("Names the reports, one a line."));
    const QCommandLineOption fromOpt(QStringLiteral("from"), QStringLiteral("First day (yyyy-MM-dd)."), QStringLiteral("DATE"));
    const QCommandLineOption toOpt(QStringLiteral("to"), QStringLiteral("Last day (yyyy-MM-dd)."), QStringLiteral("DATE"));
    const QCommandLineOption personsOpt(
        QStringLiteral("persons"), QStringLiteral("Work numbers of the persons, separated by commas."), QStringLiteral("GH,…"));
    const QCommandLineOption departmentsOpt(QStringLiteral("departments"),
                                            QStringLiteral("Department numbers: every person below them."),
                                            QStringLiteral("NUMBER,…"));
    const QCommandLineOption xlsOpt(QStringLiteral("xls"), QStringLiteral("Excel 97-2003 workbook to write."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption xlsxOpt(QStringLiteral("xlsx"), QStringLiteral("Excel workbook (.xlsx) to write."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption pdfOpt(QStringLiteral("pdf"), QStringLiteral("PDF of the printed report to write."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption operatorOpt(QStringLiteral("operator"),
                                         QStringLiteral("Maker named on the printed report (default: canteen-job)."),
                                         QStringLiteral("TEXT"));
    parser.addOptions({siteOpt, listOpt, fromOpt, toOpt, personsOpt, departmentsOpt, xlsOpt, xlsxOpt, pdfOpt, operatorOpt});
    parser.addPositionalArgument(QStringLiteral("report"), QStringLiteral("The command."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The report (report --list names them)."));
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (AnswerHelpOrVersion(parser, standard))
        return 0;
    const QVector<common::HeadlessReport> reports = allReports();
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(listOpt)) {
        if (positional.size() != 1)
            return usage();
        for (const common::HeadlessReport& r : reports)
            out() << r.name << '\t' << r.caption << Qt::endl;
        return 0;
    }
    if (positional.size() != 2)
        return usage();
    const QString name = positional.at(1);
    const auto report = std::find_if(reports.cbegin(), reports.cend(), [&](const auto& r) { return r.name == name; });
    if (report == reports.cend())
        return usage(QStringLiteral("no report named %1 (report --list names them)").arg(name));
    common::ReportRequest request;
    request.from = QDate::fromString(parser.value(fromOpt), Qt::ISODate);
    request.to = QDate::fromString(parser.value(toOpt), Qt::ISODate);
    if (!request.from.isValid() || !request.to.isValid())
        return usage(QStringLiteral("--from and --to take days as yyyy-MM-dd"));
    if (request.from > request.to)
        return usage(QStringLiteral("--from is after --to"));
    request.persons = listValues(parser, personsOpt);
    request.departments = listValues(parser, departmentsOpt);
    if (!report->takesPersons && (!request.persons.isEmpty() || !request.departments.isEmpty()))
        return usage(QStringLiteral("%1 covers everybody: it takes no --persons or --departments").arg(name));
    common::ReportFiles files{parser.value(xlsOpt), parser.value(xlsxOpt), parser.value(pdfOpt)};
    if (files.xls.isEmpty() && files.xlsx.isEmpty() && files.pdf.isEmpty())
        return usage(QStringLiteral("name a file to write: --xls, --xlsx or --pdf"));
    const QString site = parser.value(siteOpt);
    if (site.isEmpty())
        return usage();

    JobPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    try {
        domain::Site s(site);
        s.makeHostFolder();
        const QStringList problems = domain::SiteConfigProblems(s.folder());
        for (const QString& problem : problems)
            err() << "canteen-job: " << problem << Qt::endl;
        if (!problems.isEmpty())
            return 2;
        auto con = s.connect();
        con->setWorkName(QStringLiteral("canteen-job report ") + name);
        // As the report plug-ins load: the settings, the tree's texts, the
        // report windows' record store; the company and the maker for printing.
        domain::LoadSettings(true);
        common::LoadTreeMessages(domain::Module().settings.languageName);
        domain::SetStoreVariant(domain::StoreVariant::Report);
        domain::Module().companyName = common::CompanyName(*con);
        domain::Module().operatorValues.OperatorName =
            parser.isSet(operatorOpt) ? parser.value(operatorOpt) : QStringLiteral("canteen-job");
        request.connection = con.get();

        bool written = false;
        report->run(request, [&](const common::ReportView& view) {
            if (prompter.errors() > 0)
                throw common::ReportRefused(prompter.lastError());
            common::WriteReport(view, files, request.from, request.to);
            written = true;
            out() << name << ": " << common::ReportTotals(view).join(QStringLiteral("; ")) << Qt::endl;
        });
        if (!written)
            throw common::ReportRefused(prompter.errors() ? prompter.lastError() : QStringLiteral("nothing was written"));
        return 0;
    } catch (const common::ReportRefused& e) {
        err() << "canteen-job: " << name << ": " << e.message() << Qt::endl;
        return 1;
    } catch (const xls::XlsError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
        return 1;
    } catch (const report::ReportError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
        return 1;
    } catch (const db::DbError& e) {
        err() << "canteen-job: " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err() << "canteen-job: " << QString::fromUtf8(e.what()) << Qt::endl;
    }
    return 2;
}

} // namespace canteen::job
