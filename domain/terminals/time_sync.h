#pragma once

#include <QString>

#include "domain/terminals/gathering.h"
#include "domain/terminals/terminal_run.h"

// Time synchronisation: every consumption terminal (or one) gets the
// computer's date and time through "SetDevTime". Shared by the
// administration window and the scheduled job.

namespace canteen::domain {

// The selection: all linked terminals that are not paused, or the one with
// machine number `machine` (paused or not).
QString TimeSyncSelection(int machine);

// Terminals the run never contacts: machine 65021, models "DN840", "WK840",
// "WK730" and every model beginning with "W".
bool SkippedInTimeSync(int machine, const QString& model);

// The in-text time of "SetDevTime": the clock in force, read now.
QString TerminalTimeText();

// Runs the synchronisation: pauses the gathering service, sets each
// terminal's clock, shows a line per terminal and logs its outcome; the end
// steps (closing lines when the run showed its dialog, ReleaseGathering) run
// on every path and a database or driver error passes to the caller.
// Nothing selected: outcome.nothingSelected, nothing shown.
TerminalRunOutcome RunTimeSync(Connection& con, GatherSink& sink, const TerminalRunOptions& options = {});

} // namespace canteen::domain
