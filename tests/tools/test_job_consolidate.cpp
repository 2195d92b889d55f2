// The office's scheduled consolidation: per-step counts and a failing step.
#include <gtest/gtest.h>

#include <QProcess>

#include "test_site.h"

using namespace canteen;

namespace {

struct JobRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

JobRun consolidate(const QString& site)
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-job"), {QStringLiteral("--site"), site, QStringLiteral("consolidate")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(JobConsolidate, PrintsRowsPerStepAndNamesAFailingStep)
{
    testsupport::TestSite site;
    site.db().execute(QStringLiteral(
        "insert into cyCard(kh, empid, CardLevel) values(10001, 1201, 1);"
        "insert into cyBillRecord(nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard) "
        "values(6, 5.50, 94.50, 12, 10001, '2023-06-01 11:30', 7, 0)"));
    JobRun r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.out.size(), 17);
    EXPECT_TRUE(r.out[1].startsWith(QStringLiteral("2. "))) << r.out[1].toStdString();
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 1"))) << r.out[1].toStdString();
    // Nothing new: the terminal record is not copied twice.
    r = consolidate(site.folder());
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out[1].endsWith(QStringLiteral(": 0"))) << r.out[1].toStdString();

    site.db().execute(QStringLiteral("drop table cyCanCi"));
    r = consolidate(site.folder());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.size(), 10);   // steps 1 to 10 ran, 11 failed
    EXPECT_TRUE(r.err.contains(QStringLiteral("step 11"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("cyCanCi"), Qt::CaseInsensitive)) << r.err.toStdString();
}

} // namespace
