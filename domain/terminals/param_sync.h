#pragma once

#include <QByteArray>
#include <QString>

#include "domain/terminals/gathering.h"
#include "domain/terminals/param_tables.h"
#include "domain/terminals/terminal_run.h"

// The parameter run: the tables are built once from the canteen settings,
// then every selected terminal gets the time, the security password, its
// card classes, discounts, fixed-amount or meal-order slots and limits, by
// the version family it reports. A refused step ends the whole run (the
// terminals after it keep their old parameters); a terminal that cannot be
// reached, refuses the time or gives no version is reported and the run
// goes on. Shared by the administration window and the scheduled job.

namespace canteen::domain {

using ParamSyncOptions = TerminalRunOptions;

struct ParamSyncOutcome {
    TableProblem tableProblem = TableProblem::None; // the caller shows its text (error icon)
    bool nothingSelected = false;
    bool sinkOpened = false; // this run began the sink (only then do its end steps touch it)
    int selected = 0;
    int synced = 0; // terminals whose every step succeeded
    int failed = 0; // terminals reported as failed (unreachable ones included)
    int unreachable = 0;
    int busy = 0;         // in use by another run until the wait ended: skipped
    bool stopped = false; // a refused step ended the run
    bool anyFailed() const { return tableProblem != TableProblem::None || failed > 0 || stopped; }
};

// The selection statement (one terminal when machine > 0).
QString ParamSyncSelection(int machine);

// The text the caller shows for a table problem (empty for None).
QString TableProblemText(TableProblem problem);

// Runs the parameter synchronisation. A database error or a driver
// exception ends the run; the end steps still run (on the sink only when
// this run began it) and the error passes to the caller.
ParamSyncOutcome RunParameterSync(Connection& con, GatherSink& sink, const ParamSyncOptions& options = {});

// The security password step on an open link: the K family is asked for
// its stored password first and, when it differs, moved to its first
// record and its blacklist emptied (cyBlackCard learns that every card has
// to be sent again) before "SetDevSysPwd". True on success.
bool SendSecurityPassword(Connection& con, TerminalLink& link, int machine, const QByteArray& password);

} // namespace canteen::domain
