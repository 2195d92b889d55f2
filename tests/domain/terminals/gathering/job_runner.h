#pragma once

// Runs the scheduled job program of this build, for test targets that are
// given its path as CANTEEN_JOB_PROGRAM.
#ifdef CANTEEN_JOB_PROGRAM

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace canteen::storetest {

// canteen-job --site `siteFolder` `args`: its exit status; its standard
// output as lines in *out and its standard error in *err when given.
inline int runJob(const QString& siteFolder, const QStringList& args, QStringList* out = nullptr, QString* err = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_JOB_PROGRAM), QStringList{QStringLiteral("--site"), siteFolder} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode();
}

} // namespace canteen::storetest

#endif
