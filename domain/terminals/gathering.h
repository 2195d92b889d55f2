#pragma once

#include <QString>

#include "domain/terminals/terminal_run.h"
#include "platform/db/connection.h"

// The gather run: every active consumption terminal (or one) is opened, its
// records go through the record store, and each terminal's outcome is
// written to the log and shown as a result line. Shared by the office's
// scheduled job and the administration window.

namespace canteen::domain {

using canteen::db::Connection;

// Where the run shows what it does: the progress dialog in a window, plain
// lines in the scheduled job.
class GatherSink {
public:
    virtual ~GatherSink();
    // The run starts: caption and operation line set, lines cleared, close
    // button disabled, shown.
    virtual void beginRun(const QString& caption, const QString& operationText) = 0;
    virtual void addLine(const QString& line) = 0;
    virtual void setOperationText(const QString& text) = 0;
    // The terminal being worked on (the drivers' reconnect request uses it).
    virtual void setLink(const QString& address, int port, const QString& driverPath) {}
    // Repaint and handle pending events.
    virtual void processEvents() {}
    // Another program is writing to the database and the run waits for it
    // (the text says so and names it when it can); by default the
    // operation line shows it.
    virtual void waitingForDatabase(const QString& text)
    {
        setOperationText(text);
        processEvents();
    }
    // `terminal` is in use by another run and this one waits for it; the
    // lines say so and name the other run (TerminalWaitingLines). By
    // default the operation line says so and the lines join the list.
    virtual void waitingForTerminal(const QString& terminal, const QStringList& lines)
    {
        setOperationText(TerminalWaitingLabel(terminal));
        for (const QString& line : lines)
            addLine(line);
        processEvents();
    }
    // Why `terminal` failed, right after its result line: by default one
    // more line, "原因：" + the reason.
    virtual void failureReason(const QString& terminal, const QString& reason)
    {
        (void)terminal;
        addLine(QStringLiteral("原因：") + reason);
    }
    // The run has ended: close button enabled.
    virtual void endRun() = 0;
};

// What the caller shows when the run found no terminal to gather.
inline const QString kNoGatherTerminalText = QStringLiteral("请先添加餐饮机！");

using GatherOptions = TerminalRunOptions;

struct GatherOutcome {
    bool nothingSelected = false;
    int selected = 0;
    int skipped = 0;
    int gathered = 0;            // terminals gathered
    int failed = 0;              // gather failed
    int unreachable = 0;         // link not opened
    int busy = 0;                // in use by another run until the wait ended: not gathered
    bool storageFull = false;    // the database was full: the run stopped there
    bool tooManyRecords = false; // a terminal held more records than one gather takes
    long long records = 0;       // records of the gathered terminals
    bool anyFailed() const { return failed > 0 || unreachable > 0; }
};

// The selection statement of the run (one terminal when machine > 0).
QString GatherSelection(int machine);

// True for terminals the run passes over without a line: machine 65021,
// model "DN840", models beginning with "W".
bool SkippedInGather(int machine, const QString& model);

// Runs the gather. A database error or a driver exception ends the run; the
// end steps (ReleaseGathering, the closing lines) still run and the error
// passes to the caller.
GatherOutcome RunGather(Connection& con, GatherSink& sink, const GatherOptions& options = {});

} // namespace canteen::domain
