// Renders a report template filled with sample rows, for a look at it:
//   report_png <template.frf> <out.png> [rows] [dpi]
// Writes the first page as PNG and the whole report beside it as PDF.

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "platform/report/report.h"
#include "tests/platform/report/sample_data.h"

// Takes the template first, because the sample rows get their fields and types from its columns,
// then hands over the dataset and three texts before anything is laid out. Both outputs come from
// the same filled report, so the PNG and the PDF show the same data. The exit code is 2 for
// missing arguments, 1 when loading or writing fails and 0 otherwise.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: report_png <template.frf> <out.png> [rows] [dpi]\n");
        return 2;
    }
    const QString templatePath = QString::fromLocal8Bit(argv[1]);
    const QString png = QString::fromLocal8Bit(argv[2]);
    // Text that is no number reads as 0, which gives a report without rows.
    const int rows = argc > 3 ? std::atoi(argv[3]) : 12;
    const double dpi = argc > 4 ? std::atof(argv[4]) : 120;
    try {
        canteen::report::Report report;
        report.load(templatePath);
        auto ds = canteen::report::testing::sampleDataset(report.reportTemplate(), rows);
        report.setDataset(*ds);
        report.setObjectText(QStringLiteral("Memo_GSName"), QStringLiteral("示例食堂有限公司"));
        report.setObjectText(QStringLiteral("Memo_RQ"), QStringLiteral("日期范围(2026-01-01 ～ 2026-01-31)"));
        report.setObjectText(QStringLiteral("Memo_Maker"), QStringLiteral("制表：管理员"));
        if (!report.renderPage(0, dpi).save(png)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        const QFileInfo info(png);
        // Only the last suffix is replaced: out/a.v1.png gives out/a.v1.pdf.
        const QString pdf = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".pdf");
        report.exportPdf(pdf);
        std::printf("%s (page 1 of %d), %s\n", qPrintable(png), report.pageCount(), qPrintable(pdf));
    } catch (const canteen::report::ReportError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
