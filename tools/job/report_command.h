#pragma once

// canteen-job … report: the reports of the ledger windows without a user.
namespace canteen::job {

// True when the command of the command line is "report" (the first
// argument that is neither an option nor an option's value).
bool IsReportCommand(int argc, char** argv);

// Runs the report command and returns the exit status.
int RunReportCommand(int argc, char** argv);

} // namespace canteen::job
