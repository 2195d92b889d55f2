#pragma once
// What every program of the suite does with its command line before the
// real work: the project version, and Qt's platform chatter kept off the
// output of command-line runs.

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QTextStream>
#include <QtGlobal>
#include <cstring>

#include "platform/core/platform_noise.h"

#ifndef CANTEEN_VERSION
#error "CANTEEN_VERSION is set by the build (project version)"
#endif

namespace canteen {

inline QString ProjectVersion()
{
    return QStringLiteral(CANTEEN_VERSION);
}

namespace detail {
inline QtMessageHandler& PreviousMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && IsPlatformNoise(message))
        return;
    if (QtMessageHandler previous = PreviousMessageHandler())
        previous(type, context, message);
}
} // namespace detail

// Drops exactly the platform noise above; every other message goes where it went.
inline void InstallQuietMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(detail::QuietMessageHandler);
    if (previous != detail::QuietMessageHandler)
        detail::PreviousMessageHandler() = previous;
}

// True when the command line asks only for the help or version text, which
// a program prints without a display.
inline bool AsksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h") || !std::strcmp(a, "-?") || !std::strcmp(a, "--help-all") ||
            !std::strcmp(a, "--version") || !std::strcmp(a, "-v"))
            return true;
    }
    return false;
}

// The help options of every program: -h, --help and -? (which Qt knows only
// on Windows), and --version. After parsing, call ShowHelpIfAsked.
struct StandardOptions {
    QCommandLineOption help;
    QCommandLineOption version;
    QCommandLineOption question;
};

inline StandardOptions AddStandardOptions(QCommandLineParser& parser)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption question(QStringLiteral("?"), QStringLiteral("Displays help on commandline options."));
    question.setFlags(QCommandLineOption::HiddenFromHelp);
    if (!help.names().contains(QStringLiteral("?")))
        parser.addOption(question);
    return {help, version, question};
}

// For a program that parses with parse() (its own errors, its own exit
// statuses): when the command line asked for the help (-h, --help, -?) or
// the version, prints it on standard output and returns true; the program
// then ends with status 0.
inline bool AnswerHelpOrVersion(const QCommandLineParser& parser, const StandardOptions& options)
{
    QTextStream out(stdout);
    if (parser.isSet(options.help) || (!options.help.names().contains(QStringLiteral("?")) && parser.isSet(options.question))) {
        out << parser.helpText() << Qt::flush;
        return true;
    }
    if (parser.isSet(options.version)) {
        out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return true;
    }
    return false;
}

// -? of a parser that has gone through process(): the help on standard output, exit 0.
inline void ShowHelpIfAsked(QCommandLineParser& parser, const StandardOptions& options)
{
    if (!options.help.names().contains(QStringLiteral("?")) && parser.isSet(options.question))
        parser.showHelp(0);
}

} // namespace canteen
