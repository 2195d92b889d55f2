/*
 * Runs a small Python script in a child process to read an .xls workbook through xlrd and hands
 * the content back as a JSON object. readWorkbook() finds an interpreter, passes the script and
 * the path on the command line, waits, and parses what the script wrote to standard output. A
 * failed step is recorded as a non-fatal test failure and gives an empty object, so a caller goes
 * on running and must expect missing keys.
 */
#include "xlrd_reader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Without "values" a cell becomes [type, value, format string, bold], and this needs
// formatting_info, since the format, font and column tables are filled only then. With "values" a
// cell is its bare value and widths stays empty. Dates turn into text such as "2024-03-01
// 12:30:00", because JSON has no date type.
const char* kScript = R"PY(
import sys, json, xlrd
values_only = len(sys.argv) > 2 and sys.argv[2] == "values"
b = xlrd.open_workbook(sys.argv[1], formatting_info=not values_only)
out = {"sheets": []}
for sh in b.sheets():
    rows = []
    for r in range(sh.nrows):
        row = []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            v = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE:
                v = xlrd.xldate.xldate_as_datetime(v, b.datemode).isoformat(sep=' ')
            if values_only:
                row.append(v)
            else:
                xf = b.xf_list[cell.xf_index]
                row.append([cell.ctype, v, b.format_map[xf.format_key].format_str,
                            bool(b.font_list[xf.font_index].bold)])
        rows.append(row)
    widths = {} if values_only else {str(c): sh.colinfo_map[c].width for c in sh.colinfo_map}
    out["sheets"].append({"name": sh.name, "nrows": sh.nrows, "ncols": sh.ncols,
                          "rows": rows, "widths": widths})
sys.stdout.write(json.dumps(out))
)PY";

// A Python with xlrd: $CANTEEN_PYTHON, the system's python3, then the PATH's.
QString pythonWithXlrd()
{
    // The search runs once per process and its result is kept, an empty one included.
    static const QString found = [] {
        QStringList candidates;
        const QString env = qEnvironmentVariable("CANTEEN_PYTHON");
        if (!env.isEmpty())
            candidates << env;
        candidates << "/usr/bin/python3" << "python3" << "python";
        for (const QString& p : candidates) {
            QProcess proc;
            proc.start(p, {"-c", "import xlrd"});
            if (proc.waitForFinished(30000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0)
                return p;
        }
        return QString();
    }();
    return found;
}

} // namespace

QJsonObject readWorkbook(const QString& path, bool valuesOnly)
{
    const QString python = pythonWithXlrd();
    if (python.isEmpty()) {
        ADD_FAILURE() << "no Python with xlrd found (install python3-xlrd or set CANTEEN_PYTHON)";
        return {};
    }
    QProcess proc;
    // After -c, sys.argv[0] is "-c" itself, so the path arrives as argv[1] and "values" as
    // argv[2].
    QStringList args{"-c", kScript, path};
    if (valuesOnly)
        args << "values";
    proc.start(python, args);
    // The limit is five minutes; an interpreter that cannot be started also ends here.
    if (!proc.waitForFinished(300000)) {
        ADD_FAILURE() << "xlrd did not finish";
        return {};
    }
    const QByteArray out = proc.readAllStandardOutput();
    if (proc.exitCode() != 0) {
        ADD_FAILURE() << "xlrd failed on " << path.toStdString() << ":\n" << proc.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &err);
    if (err.error != QJsonParseError::NoError) {
        ADD_FAILURE() << "bad JSON from xlrd: " << err.errorString().toStdString();
        return {};
    }
    return doc.object();
}
