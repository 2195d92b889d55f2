/*
 * Checks the steps of an export: propose a dated name, ask for the file, complete its extension,
 * ask before replacing, then write. A fake set of dialogs supplies the replies and records the
 * questions, so the result, the path and the files on disk can be compared for each course of
 * events. Workbooks that were written are read back to prove their content. The last test covers
 * the adapter that connects these steps to a prompter.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/xls/export_steps.h"
#include "xlrd_reader.h"

using canteen::db::Value;
using namespace canteen::xls;

namespace {

// Answers the dialogs as told and records what was asked.
class FakeDialogs : public ExportDialogs {
public:
    // Empty means that the operator cancelled, which is also the state of a fresh object.
    std::optional<QString> answerName;
    bool answerYes = false;
    // One entry per call, so an empty list proves that a dialog was not shown.
    QStringList proposed, filters, questions;

    std::optional<QString> askSaveFileName(const QString& p, const QString& filter) override
    {
        proposed << p;
        filters << filter;
        return answerName;
    }
    bool askYesNo(const QString& text) override
    {
        questions << text;
        return answerYes;
    }
};

Table smallTable()
{
    Table t;
    t.columns = {{"姓名", ColumnKind::Text, "", true, 0, ""}};
    t.rowCount = 2;
    // Row numbers start at 0 and do not count the titles, so "李四" of row 1 ends up in sheet row 2.
    // The column is ignored because there is just one.
    t.value = [](int r, int) { return Value(r == 0 ? "张三" : "李四"); };
    return t;
}

} // namespace

TEST(ExportSteps, NameCompletion)
{
    // The end of the name decides, in either letter case: .xls and .xlsx stay, everything else
    // gets ".xls" added. A folder called "dir.xls" does not count, nor does "reportxls", which
    // lacks the dot.
    const QVector<QPair<QString, QString>> cases = {
        {"a", "a.xls"},
        {"a.XLS", "a.XLS"},
        {"a.xls", "a.xls"},
        {"a.Xls", "a.Xls"},
        {"a.txt", "a.txt.xls"},
        {"消费明细2026-12-31", "消费明细2026-12-31.xls"},
        {"/tmp/dir.xls/report", "/tmp/dir.xls/report.xls"},
        {"reportxls", "reportxls.xls"},
        {"a.xlsx", "a.xlsx"},
        {"a.XLSX", "a.XLSX"},
        {"a.xlsx.txt", "a.xlsx.txt.xls"},
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ(completeXlsName(chosen), expected) << chosen.toStdString();
}

TEST(ExportSteps, ProposedNameUsesTodayOfClock)
{
    // A fixed moment one second before midnight; the proposed name has to take its date from this
    // clock and write it with two-digit month and day.
    canteen::FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59)));
    canteen::ScopedClock scoped(clock);
    EXPECT_EQ(proposedFileName("消费明细"), "消费明细2026-03-09");
    FakeDialogs d;
    // answerName is left empty, so the export is cancelled and the writing callback must not run.
    runExport(d, "分人员汇总", [](const QString&) { FAIL() << "nothing to write when cancelled"; });
    EXPECT_EQ(d.proposed, QStringList{"分人员汇总2026-03-09"});
    EXPECT_EQ(d.filters, QStringList{"Excel 文件|*.xls|Excel 2007 文件|*.xlsx"});
}

TEST(ExportSteps, DialogOutcomes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath("已有.xls");
    ASSERT_TRUE(writeFile(existing, "keep me"));

    { // Cancelled (and an empty name counts as cancelled): nothing asked, nothing written.
        // A name made of blanks is treated like an empty one.
        for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("  ")}) {
            FakeDialogs d;
            d.answerName = answer;
            const ExportResult r = exportTable(d, "x", smallTable());
            EXPECT_EQ(r.outcome, ExportOutcome::Cancelled);
            EXPECT_TRUE(d.questions.isEmpty());
        }
    }
    { // Existing file, answered No: the question is asked and the file kept.
        FakeDialogs d;
        d.answerName = dir.filePath("已有");
        d.answerYes = false;
        const ExportResult r = exportTable(d, "x", smallTable());
        EXPECT_EQ(r.outcome, ExportOutcome::Declined);
        // The extension is added before the check for an existing file: "已有" becomes "已有.xls",
        // which exists, so the question comes up.
        EXPECT_EQ(r.path, existing);
        EXPECT_EQ(d.questions, QStringList{"文件名重复，是否替换！"});
        EXPECT_EQ(fileContents(existing), QByteArray("keep me"));
    }
    { // Existing file, answered Yes: replaced by the workbook.
        FakeDialogs d;
        d.answerName = existing;
        d.answerYes = true;
        const ExportResult r = exportTable(d, "x", smallTable());
        EXPECT_EQ(r.outcome, ExportOutcome::Written);
        EXPECT_EQ(d.questions.size(), 1);
        // With true as second argument the reader gives bare cell values; without it each cell is
        // an array that also holds type, format and boldness.
        const QJsonObject book = readWorkbook(existing, true);
        // Sheet row 0 holds the titles, so the second record is in row 2.
        EXPECT_EQ(book["sheets"][0]["rows"][2][0].toString(), "李四");
    }
    { // A new name: no question; ".xls" is added.
        FakeDialogs d;
        d.answerName = dir.filePath("新文件.txt");
        const ExportResult r = exportTable(d, "x", smallTable());
        EXPECT_EQ(r.outcome, ExportOutcome::Written);
        EXPECT_EQ(r.path, dir.filePath("新文件.txt.xls"));
        EXPECT_TRUE(d.questions.isEmpty());
        EXPECT_TRUE(QFile::exists(r.path));
        // The name as typed must not appear beside the completed one.
        EXPECT_FALSE(QFile::exists(dir.filePath("新文件.txt")));
        EXPECT_EQ(readWorkbook(r.path, true)["sheets"][0]["rows"][1][0].toString(), "张三");
    }
    { // A name ending in .xlsx: an .xlsx workbook (a zip), not .xls records.
        FakeDialogs d;
        d.answerName = dir.filePath("新文件.xlsx");
        const ExportResult r = exportTable(d, "x", smallTable());
        EXPECT_EQ(r.outcome, ExportOutcome::Written);
        EXPECT_EQ(r.path, dir.filePath("新文件.xlsx"));
        // Zip archives begin with the letters "PK", which tells the two workbook kinds apart
        // without a reader.
        EXPECT_TRUE(fileContents(r.path).startsWith("PK"));
        EXPECT_EQ(readWorkbook(r.path, true)["sheets"][0]["rows"][1][0].toString(), "张三");
    }
}

// The adapter passes the steps' texts on to a prompter unchanged.
TEST(ExportSteps, PrompterAdapter)
{
    struct Prompter {
        QStringList calls;
        std::optional<QString> saveFile(const QString& caption, const QString& proposed, const QString& filter)
        {
            calls << caption << proposed << filter;
            return std::nullopt;
        }
        bool yes(const QString& title, const QString& text)
        {
            calls << title << text;
            return true;
        }
    } prompter;
    PrompterExportDialogs<Prompter> dialogs(prompter, "保存");
    EXPECT_FALSE(dialogs.askSaveFileName("a2026-01-01", kExcelFilter).has_value());
    EXPECT_TRUE(dialogs.askYesNo(kReplaceQuestion));
    // The caption "保存" comes from the constructor above, while the title "系统提示" is added by the
    // adapter itself.
    EXPECT_EQ(prompter.calls, (QStringList{"保存", "a2026-01-01", "Excel 文件|*.xls|Excel 2007 文件|*.xlsx", "系统提示",
                                           "文件名重复，是否替换！"}));
}
