#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Golden files: a test's output compared with a file kept beside the test.
// With CANTEEN_UPDATE_GOLDEN=1 the files are written from the output
// instead, for review in the diff; any other value (or none) compares.

namespace canteen::testsupport {

inline bool updatingGolden()
{
    return qEnvironmentVariable("CANTEEN_UPDATE_GOLDEN") == QLatin1String("1");
}

// Compares `actual` with the file at `path` line by line (a failure names
// the file, the line and `what`), or writes it there when updating.
inline void expectGolden(const QString& path, const QByteArray& actual, const std::string& what = {})
{
    QFile file(path);
    if (updatingGolden()) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual);
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing golden file " << path.toStdString();
    const QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QStringList got = QString::fromUtf8(actual).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(expected.size(), got.size()); ++i)
        EXPECT_EQ(got.value(i).toStdString(), expected.value(i).toStdString())
            << path.toStdString() << " line " << i + 1 << (what.empty() ? "" : ": ") << what;
}

inline void expectGolden(const QString& path, const QString& actual, const std::string& what = {})
{
    expectGolden(path, actual.toUtf8(), what);
}

} // namespace canteen::testsupport
