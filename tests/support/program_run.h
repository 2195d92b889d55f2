#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace canteen::testsupport {

// A program of the build run to its end: exit status and what it printed.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs build/bin/`program` with `args`; a run that does not end within
// `timeoutMs` is killed and fails the test.
inline ProgramRun runProgram(const QString& program, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/") + program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish: " << args.join(QLatin1Char(' ')).toStdString();
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace canteen::testsupport
