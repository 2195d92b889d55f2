/*
 * Checks the report engine from single cell formatting up to finished pages, PDF files and the
 * designer's editing model. A test usually loads a template, sets a dataset and named texts, and
 * then looks at the laid-out items in pages(), which need no rendering; images and PDF text are
 * examined where the output itself matters. Datasets are passed by reference and stay owned by the
 * test, so they must live as long as the report is to print them. Templates from the source tree
 * are only read, and tests that save work on copies in temporary folders.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/core/clock.h"
#include "platform/report/designer.h"
#include "platform/report/report.h"
#include "tests/platform/report/report_test_util.h"
#include "tests/platform/report/sample_data.h"

using namespace canteen;
using namespace canteen::report;
using canteen::report::testing::sampleDataset;

// The program has its own main because fonts and painting need a QApplication before the first
// test runs. InitGoogleTest then takes its own flags out of the arguments.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Decimal fields get 18 digits with 2 places, matching the hundredths in which the rows below give
// their amounts.
db::Field field(const char* name, db::FieldType type = db::FieldType::Text)
{
    db::Field f;
    f.name = QString::fromUtf8(name);
    f.type = type;
    if (type == db::FieldType::Decimal) {
        f.precision = 18;
        f.scale = 2;
    }
    return f;
}

// A few rows of the detail query as the transaction window prints them.
std::unique_ptr<db::Dataset> detailRows()
{
    // appendRow goes by position, so this order and the order of values in the row helper must
    // change together.
    auto ds = std::make_unique<db::Dataset>(QVector<db::Field>{field("bm_name"),
                                                               field("Name"),
                                                               field("gh"),
                                                               field("kh", db::FieldType::Integer),
                                                               field("klb"),
                                                               field("rq", db::FieldType::DateTime),
                                                               field("type", db::FieldType::Integer),
                                                               field("jylx"),
                                                               field("je", db::FieldType::Decimal),
                                                               field("ye", db::FieldType::Decimal),
                                                               field("ssje", db::FieldType::Decimal),
                                                               field("zsje", db::FieldType::Decimal),
                                                               field("stje", db::FieldType::Decimal),
                                                               field("zjje", db::FieldType::Decimal),
                                                               field("yj", db::FieldType::Decimal),
                                                               field("sxf", db::FieldType::Decimal),
                                                               field("Operator"),
                                                               field("jh", db::FieldType::Integer),
                                                               field("lsh", db::FieldType::Integer),
                                                               field("bak")});
    const QDateTime t(QDate(2026, 1, 12), QTime(11, 42, 7));
    // The three amounts are in hundredths, so -1250 means -12.50. The time is given in minutes
    // after 11:42:07, so 75 stands for 12:57:07. The remaining decimals are zero and the last
    // field is null.
    auto row = [&](const char* dept, const char* name, const char* gh, int kh, int minutes, int type, const char* jylx, int je,
                   int ye, int ssje) {
        ds->appendRow({dept,
                       name,
                       gh,
                       kh,
                       "普通卡",
                       t.addSecs(60 * minutes),
                       type,
                       jylx,
                       db::Decimal(je, 2),
                       db::Decimal(ye, 2),
                       db::Decimal(ssje, 2),
                       db::Decimal(0, 2),
                       db::Decimal(0, 2),
                       db::Decimal(0, 2),
                       db::Decimal(0, 2),
                       db::Decimal(0, 2),
                       "王管理",
                       12,
                       7,
                       db::Value()});
    };
    // The department changes once, after the second row, which gives two groups when the rows are
    // grouped by bm_name.
    row("食堂一部", "张三", "A0001", 10001, 0, 2, "发卡机充值", 5000, 5000, 5000);
    row("食堂一部", "张三", "A0001", 10001, 30, 6, "现场消费", -1250, 3750, 0);
    row("后勤部", "李四", "A0002", 10002, 75, 6, "现场消费", -875, 1125, 0);
    return ds;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// --- values as columns print them -------------------------------------------

TEST(FormatValue, FormatsMapsAndBlanks)
{
    // Builds a column with just the settings that affect formatting; the field name is a dummy,
    // since the value is handed over directly.
    auto col = [](QString format, bool blankZero = false, QString map = {}) {
        Column c;
        c.field = QStringLiteral("f");
        c.format = std::move(format);
        c.blankZero = blankZero;
        c.valueMap = std::move(map);
        return c;
    };
    const QDateTime t(QDate(2026, 3, 1), QTime(7, 5, 9));
    // Blanking goes by the value: with blankZero set, 0.00 disappears but 0.01 prints. A value map
    // also matches the text "0" against the key 0, and a value without an entry, such as 2, prints
    // as itself. Text that is no number passes through a number format unchanged.
    const struct {
        db::Value value;
        Column column;
        QString expected;
    } cases[] = {
        {db::Decimal(1250, 2), col("0.00"), "12.50"},
        {db::Decimal(-5, 2), col("0.00"), "-0.05"},
        {db::Decimal(12345, 3), col("0.00"), "12.35"}, // rounds half away from zero
        {-2.675, col("0.00"), "-2.68"},
        {7, col("0.00"), "7.00"},
        {db::Decimal(123456789, 2), col("#,##0.00"), "1,234,567.89"},
        {db::Decimal(250, 2), col("0.0#"), "2.5"},
        {db::Decimal(-4, 3), col("0.00"), "0.00"}, // no "-0.00"
        {3, col("0"), "3"},
        {db::Value(QStringLiteral("8.5")), col("0.00"), "8.50"},
        {db::Value(QStringLiteral("abc")), col("0.00"), "abc"},
        {t, col("yyyy-MM-dd HH:mm"), "2026-03-01 07:05"},
        {t, col("yyyy年MM月"), "2026年03月"},
        {db::Value(QStringLiteral("2026-03-01 07:05:09")), col("yyyy-MM-dd"), "2026-03-01"},
        {t, col(""), "2026-03-01 07:05:09"},
        {db::Value(QDateTime(QDate(2026, 3, 1), QTime(0, 0))), col(""), "2026-03-01"},
        {db::Decimal(0, 2), col("0.00", true), ""},
        {db::Decimal(0, 2), col("0.00", false), "0.00"},
        {db::Decimal(1, 2), col("0.00", true), "0.01"},
        {1, col("", false, "0=未圈存;1=已圈存"), "已圈存"},
        {db::Value(QStringLiteral("0")), col("", false, "0=未圈存;1=已圈存"), "未圈存"},
        {2, col("", false, "0=未圈存;1=已圈存"), "2"},
        {db::Value(), col("0.00"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value, c.column), c.expected) << "format " << c.column.format.toStdString();
}

// --- files -------------------------------------------------------------------

TEST(TemplateFiles, FoundWithoutRegardToCase)
{
    // The copies differ from the names asked for in the folders, the base name and the suffix, so
    // a plain lookup on a case-sensitive file system would miss them.
    QTemporaryDir site;
    ASSERT_TRUE(QDir(site.path()).mkpath(QStringLiteral("rpt/cy")));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyRSMX.frf"), site.filePath(QStringLiteral("rpt/cy/cyrsmx.FRF"))));
    ASSERT_TRUE(QFile::copy(siteFile("cyBZ.frf"), site.filePath(QStringLiteral("CYBZ.frf"))));

    // The relative path uses backslashes, so it has to be split into parts before each part is
    // matched against the disk.
    const QString found = findFileNoCase(site.path(), QStringLiteral("Rpt\\CY\\cyRSMX.frf"));
    EXPECT_EQ(found, QDir::cleanPath(site.filePath(QStringLiteral("rpt/cy/cyrsmx.FRF"))));
    EXPECT_FALSE(findFileNoCase(site.path(), QStringLiteral("cyBZ.frf")).isEmpty());
    // A name that differs by more than case is not found, and the result is then an empty string.
    EXPECT_TRUE(findFileNoCase(site.path(), QStringLiteral("Rpt\\CY\\cyRSTKMX.frf")).isEmpty());
    // A folder of that name is not a template.
    EXPECT_TRUE(findFileNoCase(site.path(), QStringLiteral("Rpt\\CY")).isEmpty());

    Report report;
    report.load(found);
    EXPECT_EQ(report.reportTemplate().title, QStringLiteral("消费明细表"));

    // Loading and designing by the path as the windows write it.
    const QString asWritten = site.filePath(QStringLiteral("Rpt/CY/cyRSMX.frf"));
    // This lookup takes one full path instead of a root and a relative part, and must arrive at
    // the same file.
    EXPECT_EQ(resolvePathNoCase(asWritten), found);
    EXPECT_EQ(resolvePathNoCase(site.filePath(QStringLiteral("Rpt/CY/none.frf"))), QString());
    Report byName;
    byName.load(asWritten);
    // The report remembers the path as found on disk, not the spelling it was given.
    EXPECT_EQ(byName.fileName(), found);
    DesignerModel model;
    model.open(asWritten);
    EXPECT_EQ(model.path(), found);
    EXPECT_EQ(model.reportTemplate(), report.reportTemplate());
}

TEST(TemplateFiles, BrokenFilesAreReported)
{
    QTemporaryDir dir;
    // Each fragment names the offending part, such as the bad band type or attribute, so the
    // message has to lead a user to the spot. The last text is cut off inside a band and fails
    // already as XML.
    const struct {
        const char* content;
        const char* fragment; // part of the message
    } cases[] = {
        {"", "report"},
        {"<html/>", "report"},
        {"<report><band type=\"sideways\"/></report>", "sideways"},
        {"<report><columns><column title=\"x\"/></columns></report>", "字段"},
        {"<report><page marginLeft=\"wide\"/></report>", "marginLeft"},
        {"<report><band type=\"detail\">", "格式错误"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.frf"));
        QFile f(path);
        // The same file is reused for each case, so the content of the case before must be
        // cleared.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        Report report;
        // The message has to be inspected, so the exception is caught by hand; the failure line is
        // reached only when load returns normally.
        try {
            report.load(path);
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.message().toStdString();
        }
    }
    Report report;
    EXPECT_THROW(report.load(dir.filePath(QStringLiteral("missing.frf"))), ReportError);
}

// --- filling and PDF -------------------------------------------------------

TEST(ReportPdf, HoldsFilledTextsDetailsAndSums)
{
    QTemporaryDir dir;
    Report report;
    report.load(siteFile("Rpt/CY/cyRSMX.frf"));
    auto ds = detailRows();
    report.setDataset(*ds);
    EXPECT_TRUE(report.setObjectText(QStringLiteral("Memo_GSName"), QStringLiteral("红星机械厂")));
    // The name is written in lower case on purpose: objects are found without regard to case. The
    // return value tells whether an object of that name exists, as the last of these calls shows.
    EXPECT_TRUE(report.setObjectText(QStringLiteral("memo_rq"), QStringLiteral("日期范围(2026-01-01 ～ 2026-01-31)")));
    EXPECT_TRUE(report.setObjectText(QStringLiteral("Memo_Maker"), QStringLiteral("制表：王管理")));
    EXPECT_FALSE(report.setObjectText(QStringLiteral("Memo_Nothing"), QStringLiteral("x")));

    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    report.exportPdf(pdf);
    const QString text = pdfText(pdf);
    // Both sides lose their white space before comparing, because the text extraction may split or
    // join words. The ssje sum is 50.00, since only the first row has an amount there.
    for (const char* expected : {"红星机械厂", "日期范围(2026-01-01 ～ 2026-01-31)", "制表：王管理", "消费明细表", "张三", "李四",
                                 "2026-01-12 11:42", "现场消费", "-12.50", "合计", "28.75", // je: 50.00 - 12.50 - 8.75
                                 "50.00",                                                   // ssje
                                 "第 1 页  共 1 页"})
        EXPECT_TRUE(squeezed(text).contains(squeezed(QString::fromUtf8(expected)))) << expected << "\n" << text.toStdString();
}

TEST(ReportLayout, PagesRepeatHeadersAndSumEveryRowOnce)
{
    Template t = Template::load(siteFile("Rpt/CY/cyRSBC.frf"));
    Report report;
    report.setTemplate(t);
    auto ds = sampleDataset(t, 150);
    report.setDataset(*ds);
    const auto& pages = report.pages();
    // With at least three pages there is also a middle page, which has neither the title nor the
    // final sums.
    ASSERT_GT(pages.size(), 2);
    int detailCells = 0;
    int headerRows = 0;
    for (int i = 0; i < pages.size(); ++i) {
        for (const PageItem& item : pages[i].items) {
            // Sample text cells read "name-" and the row number, so this counts one cell per
            // printed row. A row lost or repeated at a page break would make the total differ from
            // 150.
            if (item.kind == PageItem::Kind::Cell && item.text.startsWith(QStringLiteral("name-")))
                ++detailCells;
            if (item.kind == PageItem::Kind::HeaderCell && item.text == QStringLiteral("姓名"))
                ++headerRows;
            // Nothing runs into the bottom margin.
            EXPECT_LE(item.rect.bottom(), t.page.paperSize().height() - t.page.marginBottom + 1e-6);
        }
        // Each page states the total number of pages, which is known only once all rows have been
        // placed.
        EXPECT_TRUE(pages[i].contains(QStringLiteral("第 %1 页  共 %2 页").arg(i + 1).arg(pages.size())));
    }
    EXPECT_EQ(detailCells, 150);
    EXPECT_EQ(headerRows, pages.size());
    // The title prints on the first page only.
    EXPECT_TRUE(pages.first().contains(QStringLiteral("报餐异常明细表")));
    EXPECT_FALSE(pages.last().contains(QStringLiteral("报餐异常明细表")));
    // yccs alternates 0 and 1: 75 ones.
    bool foundSum = false;
    for (const PageItem& item : pages.last().items)
        if (item.kind == PageItem::Kind::SumCell && item.text == QStringLiteral("75"))
            foundSum = true;
    // The sample puts r % 2 into integer fields, so rows 0 to 149 add up to 75. A sum restarted on
    // each page would be smaller.
    EXPECT_TRUE(foundSum);
    // findText returns the index of the first page holding the text, counted from 0, and -1 when
    // no page has it.
    EXPECT_EQ(report.findText(QStringLiteral("name-150")), pages.size() - 1);
    EXPECT_EQ(report.findText(QStringLiteral("name-1")), 0);
    EXPECT_EQ(report.findText(QStringLiteral("no such text")), -1);
}

TEST(ReportLayout, GroupFootersSumEachGroup)
{
    // The template is put together in code, so the expected sums do not depend on a template file.
    Template t;
    t.columns = {Column{}, Column{}};
    t.columns[0].field = QStringLiteral("bm");
    t.columns[0].title = QStringLiteral("部门");
    t.columns[1].field = QStringLiteral("je");
    t.columns[1].title = QStringLiteral("金额");
    t.columns[1].format = QStringLiteral("0.00");
    t.columns[1].sum = true;
    t.ensureBand(BandType::Detail, 6);
    Band& group = t.ensureBand(BandType::GroupFooter, 6);
    // The group field is spelled differently from the column's "bm", so the match must ignore
    // case.
    group.groupField = QStringLiteral("BM");
    group.label = QStringLiteral("[Group]小计");
    t.ensureBand(BandType::Summary, 7);
    Report report;
    report.setTemplate(t);
    // Double is used on purpose: 1.10 + 2.20 is not exactly 3.30 in binary, yet the footer must
    // print 3.30.
    db::Dataset ds({field("bm"), field("je", db::FieldType::Double)});
    ds.appendRow({"甲", 1.10});
    ds.appendRow({"甲", 2.20});
    ds.appendRow({"乙", 0.30});
    report.setDataset(ds);
    QStringList sums;
    for (const PageItem& item : report.pages().first().items)
        if (item.kind == PageItem::Kind::SumCell)
            sums << item.text;
    // Labels and sums alternate, in page order. A footer closes its group when the field changes
    // or the rows end, and the summary follows with 3.30 + 0.30 = 3.60. No label was set for the
    // summary, so it prints the default 合计.
    EXPECT_EQ(sums, (QStringList{"甲小计", "3.30", "乙小计", "0.30", "合计", "3.60"}));
}

TEST(ReportLayout, CellsShownOnlyWhileGuardFieldPositive)
{
    Template t = Template::load(siteFile("cyBZ.frf"));
    Report report;
    report.setTemplate(t);
    db::Dataset ds({field("bm_name"), field("gh"), field("Name"), field("KH", db::FieldType::Integer),
                    field("Czje", db::FieldType::Decimal), field("czmonth", db::FieldType::DateTime),
                    field("Djrq", db::FieldType::DateTime), field("HasCZ", db::FieldType::Integer),
                    field("Czrq", db::FieldType::DateTime), field("CzJH", db::FieldType::Integer), field("OrderID")});
    const QDateTime when(QDate(2026, 2, 3), QTime(9, 0));
    // Both rows carry an order number and a load date and differ in HasCZ, 1 against 0. The
    // missing ORD-WAITING therefore comes from the guard and not from absent data.
    ds.appendRow({"财务部", "A1", "赵六", 10005, db::Decimal(20000, 2), when, when, 1, when.addDays(1), 3, "ORD-LOADED"});
    ds.appendRow({"财务部", "A2", "钱七", 10006, db::Decimal(5000, 2), when, when, 0, when, 0, "ORD-WAITING"});
    report.setDataset(ds);
    report.setObjectText(QStringLiteral("Memo_GSName"), QStringLiteral("公司"));
    const Page& page = report.pages().first();
    EXPECT_TRUE(page.contains(QStringLiteral("ORD-LOADED")));
    // The load date is one day after the other dates of the row, so finding it shows that this
    // very cell was printed.
    EXPECT_TRUE(page.contains(QStringLiteral("2026-02-04 09:00:00")));
    EXPECT_FALSE(page.contains(QStringLiteral("ORD-WAITING")));
    EXPECT_TRUE(page.contains(QStringLiteral("已圈存")));
    EXPECT_TRUE(page.contains(QStringLiteral("未圈存")));
    EXPECT_TRUE(page.contains(QStringLiteral("2026年02月")));
    // The summary covers both rows, 200.00 + 50.00, although some cells of the second one stay
    // blank.
    EXPECT_TRUE(page.contains(QStringLiteral("250.00")));
}

TEST(ReportLayout, EmptyDatasetStillPrintsTitleAndZeroSums)
{
    // The print date comes from the program's clock; a date without "01" in
    // it keeps the check below about the dropped row meaningful.
    FixedClock clock(QDateTime(QDate(2031, 11, 23), QTime(9, 45, 27)));
    // Installed before the report is created, so it does not matter at which step the date is
    // read.
    ScopedClock useClock(clock);
    Report report;
    report.load(siteFile("Rpt/CY/cyBMHZ.frf"));
    db::Dataset ds({field("bm_bh"), field("je", db::FieldType::Decimal)});
    report.setDataset(ds);
    // Without rows there is still one page, carrying the title, the date and a zero sum.
    ASSERT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("部门消费汇总表")));
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("0.00")));
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("2031-11-23")));
    {
        // A dataset that goes away is dropped, not read.
        auto gone = std::make_unique<db::Dataset>(QVector<db::Field>{field("bm_bh")});
        gone->appendRow({"01"});
        // The report now refers to a dataset that dies at the closing brace. It has to notice this
        // itself, since nothing below tells it.
        report.setDataset(*gone);
        // Shows that the row was printed at first; otherwise its absence further down would prove
        // nothing.
        EXPECT_TRUE(report.pages().first().contains(QStringLiteral("01")));
    }
    EXPECT_EQ(report.dataset(), nullptr);
    // The pages laid out with the row must be discarded along with the dataset and built again
    // without it.
    EXPECT_FALSE(report.pages().first().contains(QStringLiteral("01")));
}

// --- every default template ------------------------------------------------

TEST(DefaultTemplates, LoadAndRenderWithTheirFields)
{
    const char* files[] = {"Rpt/CY/cyRSMX.frf", "Rpt/CY/cyRSTKMX.frf",  "Rpt/CY/cyRSHZ.frf",
                           "Rpt/CY/cyBMHZ.frf", "Rpt/CY/cyRSHZ_FQ.frf", "Rpt/CY/cyRSBC.frf",
                           "Rpt/CY/cyFJHZ.frf", "Rpt/CY/cyFJMX.frf",    "cyBZ.frf"};
    QTemporaryDir dir;
    for (const char* file : files) {
        // Adds the template's name to each failure message inside the loop.
        SCOPED_TRACE(file);
        Report report;
        report.load(siteFile(file));
        const Template& t = report.reportTemplate();
        EXPECT_FALSE(t.title.isEmpty());
        EXPECT_FALSE(t.columns.isEmpty());
        // These two objects are required in each template of the list, while the date range is not
        // asked of cyBZ.frf.
        EXPECT_NE(t.object(QStringLiteral("Memo_GSName")), nullptr);
        EXPECT_NE(t.object(QStringLiteral("Memo_Maker")), nullptr);
        if (QString::fromLatin1(file) != u"cyBZ.frf") {
            EXPECT_NE(t.object(QStringLiteral("Memo_RQ")), nullptr);
        }
        // The columns fit the page as designed.
        double width = 0;
        // The tolerance of a hundredth of a millimetre absorbs the rounding from adding up decimal
        // widths.
        for (const Column& c : t.columns)
            width += c.width;
        EXPECT_LE(width, t.page.printableRect().width() + 0.01);
        // Loading what saving wrote gives the same template.
        EXPECT_EQ(Template::fromXml(t.toXml()), t);

        auto ds = sampleDataset(t, 5);
        report.setDataset(*ds);
        report.setObjectText(QStringLiteral("Memo_GSName"), QStringLiteral("测试公司"));
        ASSERT_GE(report.pageCount(), 1);
        const QImage image = report.renderPage(0, 72);
        // inkShare counts pixels with a grey value below 200, so pale tints do not help. On
        // landscape A4 at 72 dpi, about 842 by 595 pixels, half a percent is some 2500 pixels,
        // which an empty page cannot reach.
        EXPECT_GT(inkShare(image), 0.005);
        EXPECT_TRUE(report.pages().first().contains(t.columns.first().title));
        EXPECT_TRUE(report.pages().first().contains(QStringLiteral("测试公司")));
        // Each template writes a PDF under its own base name, so cyRSHZ_FQ.frf becomes
        // cyRSHZ_FQ.pdf and no file is read in place of another.
        const QString pdf = dir.filePath(QFileInfo(QString::fromLatin1(file)).completeBaseName() + ".pdf");
        report.exportPdf(pdf);
        EXPECT_TRUE(pdfText(pdf).contains(t.title));
    }
}

// One line per laid-out item: kind, rectangle in millimetres, frame, text.
QString pageDump(const Page& page)
{
    QStringList lines;
    for (const PageItem& item : page.items) {
        // Kinds other than the first three end up as "sum", so a new item kind needs its own
        // branch here to be recognisable in the dump.
        const char* kind = item.kind == PageItem::Kind::Text         ? "text"
                           : item.kind == PageItem::Kind::Cell       ? "cell"
                           : item.kind == PageItem::Kind::HeaderCell ? "head"
                                                                     : "sum";
        // One decimal place keeps tiny floating-point differences out of the comparison. The text
        // is filled in last because each arg call replaces the lowest marker left, and a text
        // containing something like "%3" would otherwise be taken for one.
        lines << QStringLiteral("%1 %2 %3 %4 %5%6 %7")
                     .arg(QLatin1String(kind))
                     .arg(item.rect.x(), 0, 'f', 1)
                     .arg(item.rect.y(), 0, 'f', 1)
                     .arg(item.rect.width(), 0, 'f', 1)
                     .arg(item.rect.height(), 0, 'f', 1)
                     .arg(item.frame ? QStringLiteral(" framed") : QString())
                     .arg(item.text);
    }
    // The final line break belongs to the stored form, so the expected file must end with one too.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TEST(ReportImage, PageLaysOutTheExpectedItems)
{
    Report report;
    report.load(siteFile("Rpt/CY/cyRSMX.frf"));
    report.setObjectText(QStringLiteral("memo_gsname"), QStringLiteral("示例精工有限公司"));
    report.setObjectText(QStringLiteral("memo_rq"), QStringLiteral("日期：2026-01-12 至 2026-01-12"));
    report.setObjectText(QStringLiteral("memo_maker"), QStringLiteral("制表人：王管理"));
    // Overrides the print date, which would otherwise follow the clock and differ from the stored
    // page on another day.
    report.setVariable(QStringLiteral("Date"), QStringLiteral("2026-01-13"));
    auto ds = detailRows();
    report.setDataset(*ds);
    ASSERT_EQ(report.pageCount(), 1);
    QFile expected(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/platform/report/expected/cyRSMX-page1.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // The whole page is compared as one text, so the order of the items counts as well as their
    // positions. A deliberate change of layout means updating the expected file.
    EXPECT_EQ(pageDump(report.pages().at(0)), QString::fromUtf8(expected.readAll()));

    const QImage page = report.renderPage(0, 96);
    // 297 mm at 96 dpi is 1122.5 pixels and rounds to 1123; 210 mm is 793.7 and rounds to 794.
    EXPECT_EQ(page.width(), qRound(297 / 25.4 * 96)); // landscape A4
    EXPECT_EQ(page.height(), qRound(210 / 25.4 * 96));
    // Past the last page: a blank sheet.
    EXPECT_EQ(inkShare(report.renderPage(5, 96)), 0.0);
    QTemporaryDir dir;
    EXPECT_TRUE(page.save(dir.filePath(QStringLiteral("page.png"))));
    // Reading the file back shows that the save produced a complete image of the same size.
    QImage reread(dir.filePath(QStringLiteral("page.png")));
    EXPECT_EQ(reread.size(), page.size());
}

TEST(ReportPdf, UnwritablePathIsAnError)
{
    Report report;
    report.load(siteFile("Rpt/CY/cyBMHZ.frf"));
    // The parent folder does not exist, so the file cannot be created, and the caller must learn
    // of it by an exception.
    EXPECT_THROW(report.exportPdf(QStringLiteral("/nonexistent-folder/x.pdf")), ReportError);
}

// --- designer model --------------------------------------------------------

TEST(DesignerModel, EditsSurviveSaveAndLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyRSMX.frf"));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyRSMX.frf"), path));
    // QFile::copy also copies permissions, so a read-only source file would give a copy that save
    // could not write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    DesignerModel model;
    model.open(path);
    EXPECT_FALSE(model.isModified());
    int band = -1, object = -1;
    // Returns the position through the two pointers; the edits below address the object by these
    // numbers and not by its name.
    ASSERT_TRUE(model.findObject(QStringLiteral("memo_gsname"), &band, &object));
    model.setObjectText(band, object, QStringLiteral("[Company]有限公司"));
    model.moveObject(band, object, QPointF(12.5, 1));
    EXPECT_TRUE(model.isModified());

    const int added = model.addObject(band, QStringLiteral("备注：[Note]"));
    // Editing goes through a copy that setObject puts back, so the model itself carries out the
    // change and can keep its modified flag right.
    TextObject note = model.reportTemplate().bands[band].objects[added];
    note.font.size = 11;
    note.font.bold = true;
    note.align = Qt::AlignRight | Qt::AlignVCenter;
    note.frame = true;
    model.setObject(band, added, note);

    Column je = model.reportTemplate().columns[model.reportTemplate().columnIndex(QStringLiteral("je"))];
    je.title = QStringLiteral("金额");
    je.width = 20;
    je.format = QStringLiteral("#,##0.00");
    model.setColumn(model.reportTemplate().columnIndex(QStringLiteral("je")), je);
    Column extra;
    extra.field = QStringLiteral("fkyh");
    extra.title = QStringLiteral("发卡银行");
    extra.sum = true;
    extra.valueMap = QStringLiteral("1=工行");
    model.addColumn(extra);
    // addColumn appends, so the new column is the last one and is moved to the front from there.
    model.moveColumn(model.reportTemplate().columns.size() - 1, 0);
    // The index is looked up only now, because the move has shifted the other columns by one.
    model.removeColumn(model.reportTemplate().columnIndex(QStringLiteral("bak")));
    // A default column names no field and is refused, just as loading refuses such a column in a
    // file.
    EXPECT_THROW(model.addColumn(Column{}), ReportError);

    PageSetup page = model.reportTemplate().page;
    page.landscape = false;
    page.paper = QStringLiteral("A3");
    page.marginLeft = 15;
    model.setPage(page);
    const int group = model.addBand(BandType::GroupFooter);
    model.setBand(group, 7, QStringLiteral("bm_name"), QStringLiteral("[Group]小计"), 0);

    // A snapshot taken before saving, so the file is compared with what was edited and not with a
    // model that save may have touched.
    const Template edited = model.reportTemplate();
    model.save();
    EXPECT_FALSE(model.isModified());

    const Template reread = Template::load(path);
    EXPECT_EQ(reread, edited);
    // Equality alone would also hold if an edit had never reached the model, so the main edits are
    // checked one by one against their expected values.
    EXPECT_EQ(reread.columns.first().field, QStringLiteral("fkyh"));
    EXPECT_EQ(reread.columnIndex(QStringLiteral("bak")), -1);
    EXPECT_EQ(reread.page.paper, QStringLiteral("A3"));
    EXPECT_FALSE(reread.page.landscape);
    ASSERT_NE(reread.band(BandType::GroupFooter), nullptr);
    EXPECT_EQ(reread.band(BandType::GroupFooter)->groupField, QStringLiteral("bm_name"));
    const TextObject* gs = reread.object(QStringLiteral("Memo_GSName"));
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->text, QStringLiteral("[Company]有限公司"));
    EXPECT_EQ(gs->rect.topLeft(), QPointF(12.5, 1));

    // The edited template prints: placeholders filled by name.
    Report report;
    report.load(path);
    // The variable is set as "company" while the text says [Company], so placeholders are matched
    // without regard to case.
    report.setVariable(QStringLiteral("company"), QStringLiteral("东方"));
    // These rows have no fkyh field, although the template now has a summed column for it. The
    // page must still be laid out.
    auto ds = detailRows();
    report.setDataset(*ds);
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("东方有限公司")));
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("备注：[Note]"))); // unknown names stay
    // In a group footer, [Group] stands for the value of the group field, here the department of
    // the first two rows.
    EXPECT_TRUE(report.pages().first().contains(QStringLiteral("食堂一部小计")));
}

TEST(DesignerModel, MissingFileStartsNewTemplateWithNamedTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rpt/new.frf"));
    // Only the folder is created; the template file itself is left missing.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Rpt")));
    DesignerModel model;
    model.open(path);
    for (const char* name : {"Memo_GSName", "Memo_RQ", "Memo_Maker"})
        EXPECT_NE(model.reportTemplate().object(QString::fromLatin1(name)), nullptr) << name;
    // Opening builds the new template in memory and writes nothing, so a user who leaves without
    // saving leaves no file behind.
    EXPECT_FALSE(QFile::exists(path));
    model.save();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(Template::load(path), model.reportTemplate());
}

TEST(DesignerModel, FailedSaveKeepsOldFileAndEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyRSBC.frf"));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyRSBC.frf"), path));
    // Read before the model opens the file, so any write during opening, editing or the failed
    // save would show up in the comparison.
    const QByteArray before = readAll(path);
    DesignerModel model;
    model.open(path);
    model.setTitle(QStringLiteral("改过的标题"));
    EXPECT_THROW(model.saveAs(QStringLiteral("/nonexistent-folder/x.frf")), ReportError);
    EXPECT_TRUE(model.isModified());
    EXPECT_EQ(model.reportTemplate().title, QStringLiteral("改过的标题"));
    // The path must stay the old one after the failure, or a later save would go to the place that
    // has just failed.
    EXPECT_EQ(model.path(), path);
    EXPECT_EQ(readAll(path), before);
    // There is no band 99; a bad index is reported as an error instead of being used.
    EXPECT_THROW(model.removeObject(99, 0), ReportError);
}
