// canteen-termsim: plays the terminals of a site (or of a list file) on
// loopback until it is stopped.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/core/command_line.h"
#include "sim/protocol.h"
#include "sim/termsim/termsim.h"

using namespace canteen::sim;

// Plays canteen terminals on loopback, or does one short job (installing drivers, printing a
// block) and exits. In a full run the terminal list is read first, then the loopback blocks are
// claimed, the simulator started, the site's cards loaded, the fills and start commands run, and
// the control port opened. The order matters: fills need started terminals and the cards' state,
// and commands act on filled terminals. A step that fails writes its reason to stderr and returns
// 1, so "ready" appears only once all requested steps have worked.
int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("canteen-termsim"));
    QCoreApplication::setApplicationVersion(canteen::ProjectVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Terminal simulator for the canteen suite\n"
                       "Exit status: 0 stopped, or --pick-block / --install-drivers done; "
                       "1 wrong arguments, no terminals, or a port or file that could not be used."));
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    parser.addOption({QStringLiteral("site"),
                      QStringLiteral("Site folder; terminals from cyDevice of the database its Config.ini names."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("terminals"), QStringLiteral("List file, one \"jh,xh,ip,port\" a line."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("fill"),
                      QStringLiteral("Fill terminal JH with N transactions of every kind, and one unreadable record per "
                                     "250 (repeatable; SEED: the terminal's own)."),
                      QStringLiteral("JH:N[:SEED]")});
    parser.addOption(
        {QStringLiteral("do"), QStringLiteral("Run a control command at start (repeatable)."), QStringLiteral("COMMAND")});
    parser.addOption(
        {QStringLiteral("control"), QStringLiteral("Control port on 127.0.0.1 (0: any free port)."), QStringLiteral("PORT")});
    parser.addOption(
        {QStringLiteral("pick-block"), QStringLiteral("Print a loopback block 127.A.B that no run holds now, and exit.")});
    parser.addOption({QStringLiteral("install-drivers"),
                      QStringLiteral("Copy the simulated driver libraries into DIR (a site's CY folder) and exit."),
                      QStringLiteral("DIR")});
    // process() itself ends the program on an unknown option, so every option must be added before
    // this call.
    parser.process(app);
    canteen::ShowHelpIfAsked(parser, standard);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (parser.isSet("install-drivers")) {
        QString error;
        if (!installDrivers(parser.value("install-drivers"), &error)) {
            err << "canteen-termsim: " << error << Qt::endl;
            return 1;
        }
        out << "drivers installed in " << parser.value("install-drivers") << Qt::endl;
        return 0;
    }

    // The block is only probed, not held: pickFreeLoopbackBlock closes its claim before returning,
    // so the answer holds for that moment. An empty block means that all its random tries failed.
    if (parser.isSet("pick-block")) {
        const QString block = pickFreeLoopbackBlock();
        if (block.isEmpty()) {
            err << "canteen-termsim: no free loopback block found" << Qt::endl;
            return 1;
        }
        out << block << Qt::endl;
        return 0;
    }

    QList<TerminalConfig> terminals;
    QString error;
    QStringList skipped;
    bool ok = false;
    // With both options given, --terminals supplies the list and --site still supplies the cards
    // further down. With neither, ok stays false and the text set here is reported below.
    if (parser.isSet("terminals"))
        ok = readTerminalList(parser.value("terminals"), terminals, &error);
    else if (parser.isSet("site"))
        ok = readSiteTerminals(parser.value("site"), terminals, &error, &skipped);
    else
        error = QStringLiteral("give --site DIR or --terminals FILE");
    if (!ok) {
        err << "canteen-termsim: " << error << Qt::endl;
        return 1;
    }
    // Skipped terminals are only a warning; the run goes on with the others.
    for (const QString& s : skipped)
        err << "canteen-termsim: not on loopback, not played: " << s << Qt::endl;

    // The blocks played here are held while the simulator runs, unless the
    // run that started it holds them (CANTEEN_LOOPBACK_BLOCK); a block
    // another run holds is refused.
    const QString given = qEnvironmentVariable(canteen::driver::kLoopbackBlockVariable);
    for (const TerminalConfig& t : terminals) {
        const QString block = t.ip.trimmed().section(QLatin1Char('.'), 0, 2);
        if (!canteen::driver::isLoopbackBlock(block.toStdString()) || block == QLatin1String("127.0.0") || block == given)
            continue;
        if (!claimLoopbackBlock(block, &error)) {
            err << "canteen-termsim: terminal " << t.jh << ": " << error << Qt::endl;
            return 1;
        }
    }

    TermSim sim;
    if (!sim.start(terminals, &error)) {
        err << "canteen-termsim: " << error << Qt::endl;
        return 1;
    }
    // The site's cards, so that the fills go on from their serials and balances.
    if (parser.isSet("site") && !useSiteCards(sim, parser.value("site"), &error)) {
        err << "canteen-termsim: " << error << Qt::endl;
        return 1;
    }
    // All fills at once: a card's serials then follow the time order over
    // every terminal filled.
    QList<FillRequest> fills;
    // Requests are checked and collected before any is run, so one bad --fill leaves no terminal
    // filled.
    for (const QString& f : parser.values("fill")) {
        const QStringList p = f.split(QLatin1Char(':'));
        bool okJh = false, okCount = false, okSeed = true;
        FillRequest r;
        // "12:500" is terminal 12, 500 transactions and the default seed; "12:500:7" sets seed 7.
        // Any other number of parts leaves okJh false and ends in the format message. okSeed
        // starts true because the seed may be left out.
        if (p.size() == 2 || p.size() == 3) {
            r.jh = p[0].toInt(&okJh);
            r.count = p[1].toInt(&okCount);
            r.seed = p.size() == 3 ? p[2].toUInt(&okSeed) : TermSim::defaultFillSeed(r.jh);
        }
        QString problem;
        if (!okJh || !okCount || !okSeed || r.count < 0)
            problem = QStringLiteral("expected JH:N[:SEED]");
        else if (!sim.hasTerminal(r.jh))
            problem = QStringLiteral("no terminal %1").arg(r.jh);
        if (!problem.isEmpty()) {
            err << "canteen-termsim: --fill " << f << ": " << problem << Qt::endl;
            return 1;
        }
        fills.append(r);
    }
    if (sim.fillTerminals(fills, &error) < 0) {
        err << "canteen-termsim: --fill refused: " << error << Qt::endl;
        return 1;
    }
    // Commands run in the order given, and the first answer that does not start with OK ends the
    // program.
    for (const QString& c : parser.values("do")) {
        const QString answer = sim.control(c);
        if (!answer.startsWith(QLatin1String("OK"))) {
            err << "canteen-termsim: --do " << c << ": " << answer << Qt::endl;
            return 1;
        }
    }
    // Listed after fills and commands, so the held counts include what those added.
    for (int jh : sim.machines()) {
        const TerminalState t = sim.terminal(jh);
        out << "terminal " << jh << ' ' << t.config.model << ' ' << sim.endpoint(jh) << " held " << t.held.size() << Qt::endl;
    }
    if (parser.isSet("control")) {
        // startControl returns the port in use, or 0 on failure. When port 0 was asked for, the
        // line printed below is how the caller learns the real one.
        const int port = sim.startControl(parser.value("control").toInt());
        if (!port) {
            err << "canteen-termsim: cannot listen for control commands" << Qt::endl;
            return 1;
        }
        out << "control 127.0.0.1:" << port << Qt::endl;
    }
    // Qt::endl flushes, so a program waiting on this output sees the line before the event loop
    // starts.
    out << "ready" << Qt::endl;
    return app.exec();
}
