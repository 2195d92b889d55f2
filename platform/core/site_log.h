#pragma once
// The log file of a site: one line for every message of the suite's
// logging categories (the jobs, the service's rounds, the terminal
// operations of the windows, the host), written by every program that works
// on the site to DIR/log/canteen.log, beside the cyLog rows in the database.
// The file is rotated by size: canteen.log.1 is the one before, up to
// canteen.log.N; the oldest is dropped. Several programs may write at once:
// each line is appended whole, and one rotation happens at a time.
//
// Lines read
//   2027-01-04 06:15:00.123 canteen-job[4711] info canteen.job: gather started
// with the time from Clock. Qt's own warnings go to the file too (and where
// they went before); the suite's categories go only to the file once it is
// open, and where messages went before when it cannot be written.

#include <QByteArray>
#include <QIODevice>
#include <QLoggingCategory>
#include <QString>
#include <cstdio>

#include "platform/core/export.h"

namespace canteen {

// The suite's areas. Their debug messages are off unless QT_LOGGING_RULES
// turns them on (e.g. "canteen.terminal.debug=true").
CANTEEN_CORE_API const QLoggingCategory& lcJob();      // "canteen.job": canteen-job runs
CANTEEN_CORE_API const QLoggingCategory& lcService();  // "canteen.svc": the gathering service's rounds
CANTEEN_CORE_API const QLoggingCategory& lcTerminal(); // "canteen.terminal": terminal operations of the windows
CANTEEN_CORE_API const QLoggingCategory& lcHost();     // "canteen.host": logins, modules opened and closed

struct SiteLogLimits {
    qint64 maxBytes = 1024 * 1024; // a file that reaches this size is rotated
    int keep = 5;                  // rotated files kept: canteen.log.1 … canteen.log.<keep>
};

class CANTEEN_CORE_API SiteLog {
public:
    // DIR/log/canteen.log of the site folder `siteFolder`.
    static QString fileOf(const QString& siteFolder);

    // Sends the messages of this process to the site's log, each line naming
    // `program` and the process id; creates DIR/log when missing. False (and
    // nothing changed) when the folder cannot be made.
    static bool install(const QString& siteFolder, const QString& program, SiteLogLimits limits = {});
    // Messages go where they went before install().
    static void uninstall();
    // The file messages go to; empty when none is installed.
    static QString currentFile();
};

// Standard output or error of a command-line program (a QTextStream on it):
// what is written goes to `stream` at once, and while a site's log is
// installed every whole line is also logged in `category`, as information
// or (`warnings`) as warnings, so the log holds the run as the scheduler saw it.
class CANTEEN_CORE_API SiteLogTee : public QIODevice {
public:
    using Category = const QLoggingCategory& (*)();
    SiteLogTee(std::FILE* stream, Category category, bool warnings);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    std::FILE* stream_;
    Category category_;
    bool warnings_;
    QByteArray pending_;
};

} // namespace canteen
