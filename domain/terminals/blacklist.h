#pragma once

#include <QString>

#include "domain/terminals/gathering.h"
#include "domain/terminals/terminal_run.h"

// Blacklist synchronisation: cyBlackCard is brought up to date from the
// cards' states (lost or closed cards are refused by every linked
// terminal), then each terminal gets its pending additions and removals.
// cyBlackCard.state: 0 on the terminal, 1 to add, 2 to remove, 3 counted as
// blacklisted and never sent.

namespace canteen::domain {

// The selection: every linked terminal (paused ones too), or the one with
// machine number `machine`.
QString BlacklistSelection(int machine);

// `PrepareBlacklist`: new pairs of a card to refuse and a linked terminal
// become state 1. A pending removal (state 2) of a card that is to be
// refused again returns to state 1. When `firstPort` is 19200 every card
// already on the terminals of the run (all linked terminals, or `machine`)
// is sent again: their rows in state 0 return to state 1; pending removals
// and the rows of other terminals stay as they are.
void PrepareBlacklist(Connection& con, int firstPort, int machine = 0);

// `PushBlacklist`: sends terminal `machine` (its link open through
// `driverPath`) its pending rows in the order of entry. True when there was
// none, or when at least one was sent and none refused; rows after a refused
// one stay pending.
bool PushBlacklist(const QString& driverPath, Connection& con, int machine);

// The terminal's blacklist was emptied: every card on it is to be sent again.
void ResendBlacklist(Connection& con, int machine);

// True for a terminal whose list the run empties before sending: a model
// beginning with "K" on a line of 19200 or 38400 baud.
bool EmptiedBeforePush(const QString& model, int port);

// The run: prepares cyBlackCard, then per terminal empties (K models on
// 19200/38400) and pushes; paused terminals are listed and keep their rows.
// Nothing selected: outcome.nothingSelected, nothing shown. A database or
// driver error ends the run after the end steps and passes to the caller.
TerminalRunOutcome RunBlacklist(Connection& con, GatherSink& sink, const TerminalRunOptions& options = {});

} // namespace canteen::domain
