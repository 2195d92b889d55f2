// Every program's --help and --version work without a display and print to
// standard output only; the address tool's --list runs without one too.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

// A session without any display and without a runtime folder: what a
// scheduler or an ssh login gives.
QProcessEnvironment headless()
{
    // Starts from the real environment, so PATH and the like stay, and takes out only what could
    // lead Qt to a display. QT_QPA_PLATFORM has to go too: a value such as offscreen set by the
    // test runner would let a program that needs a display start anyway.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The defaults describe a run that failed, so an Outcome that is never filled in cannot pass for a
// good one. The other fields count only when finished is true, which is why each test asserts that
// first.
struct Outcome {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

Outcome run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(headless());
    p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/") + program, args);
    Outcome r;
    // False both when the program could not be started and when it is still running after 30
    // seconds.
    r.finished = p.waitForFinished(30000);
    if (!r.finished)
        p.kill();
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QStringList kPrograms = {QStringLiteral("canteen-host"),     QStringLiteral("canteen-job"),
                               QStringLiteral("canteen-sql"),      QStringLiteral("canteen-termsim"),
                               QStringLiteral("canteen-addrtool"), QStringLiteral("canteen-svc")};

} // namespace

TEST(CommandLines, HelpAndVersionWithoutDisplayGoToStandardOutput)
{
    struct Case {
        QString option;
        bool help;
    };
    // Help is asked for in three spellings and checked for its parts; the version is checked as a
    // whole line.
    const Case cases[] = {{QStringLiteral("--help"), true},
                          {QStringLiteral("-h"), true},
                          {QStringLiteral("-?"), true},
                          {QStringLiteral("--version"), false}};
    for (const QString& program : kPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE((program + QLatin1Char(' ') + c.option).toStdString());
            const Outcome r = run(program, {c.option});
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.status, QProcess::NormalExit);
            EXPECT_EQ(r.code, 0);
            // Standard error must be quite empty, so even a harmless Qt warning about the missing
            // display fails the test.
            EXPECT_EQ(r.err, QString());
            if (c.help) {
                EXPECT_TRUE(r.out.contains(QLatin1String("Usage")) && r.out.contains(program)) << r.out.toStdString();
                // The exit statuses are part of every help text.
                EXPECT_TRUE(r.out.contains(QLatin1String("Exit status"))) << r.out.toStdString();
            } else {
                // The macro is a string literal joined to its neighbours at compile time. With a
                // version of 1.2 the whole output would have to be "canteen-sql 1.2" and one
                // newline, nothing before or after.
                EXPECT_EQ(r.out, program + QStringLiteral(" " CANTEEN_VERSION "\n"));
            }
        }
    }
}

TEST(CommandLines, AddressToolListRunsWithoutDisplay)
{
    // No simulator to ask: a plain refusal with status 2, not an abort for the missing display.
    const Outcome r = run(QStringLiteral("canteen-addrtool"),
                          {QStringLiteral("--list"), QStringLiteral("--control"), QStringLiteral("127.0.0.1:1")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, QProcess::NormalExit);
    EXPECT_EQ(r.code, 2);
    // Neither complaint that Qt makes when it starts without a session may show up; together with
    // the exit code this tells a refusal by the tool from a failed start of the GUI.
    EXPECT_FALSE(r.err.contains(QLatin1String("XDG_RUNTIME_DIR"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("platform plugin"))) << r.err.toStdString();
    // The refusal must say something; blank lines alone do not count.
    EXPECT_FALSE(r.err.trimmed().isEmpty());
}

TEST(CommandLines, WrongArgumentsExitWithTwoOnStandardError)
{
    for (const QString& program : {QStringLiteral("canteen-job"), QStringLiteral("canteen-sql"), QStringLiteral("canteen-svc")}) {
        SCOPED_TRACE(program.toStdString());
        const Outcome r = run(program, {QStringLiteral("--frobnicate")});
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.code, 2);
        // Usage errors stay off standard output, so a script that captures it never takes an error
        // text for data.
        EXPECT_EQ(r.out, QString());
        EXPECT_FALSE(r.err.isEmpty());
    }
}
