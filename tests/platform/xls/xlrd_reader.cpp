/*
 * Runs embedded Python scripts in a child process and hands what they find in an .xls or .xlsx
 * workbook back to the C++ tests. The path and options go in as arguments, the script prints one
 * JSON text on standard output, and Qt parses it into an object or a list of strings. runPython
 * sits under both public readers: it asks pythonWithXlrd for an interpreter and turns a failed
 * launch or run into a test failure with empty output. The callers then map empty output to their
 * own empty object or error entry. Two plain file helpers stand beside this and use no Python.
 */
#include "xlrd_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The cell fonts, formats and column widths exist in xlrd only after opening with formatting_info,
// so the values mode skips that option together with everything that needs it. A date is stored as
// a number, and b.datemode says from which epoch it counts, so the conversion must take it from
// the workbook. Column numbers become strings because JSON object keys have to be strings.
// json.dumps escapes non-ASCII characters, so Chinese text does not depend on the encoding of
// Python's standard output.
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

// The same shape from an .xlsx through openpyxl; a cell's type is that of
// xlrd (a number under a date format is a date), widths in 1/256 chars.
const char* kXlsxScript = R"PY(
import sys, json, openpyxl
values_only = len(sys.argv) > 2 and sys.argv[2] == "values"
b = openpyxl.load_workbook(sys.argv[1], read_only=values_only)
out = {"sheets": []}
for sh in b.worksheets:
    rows = []
    ncols = 0
    for cells in sh.iter_rows():
        row = []
        for cell in cells:
            v = cell.value
            if v is None:
                t, v = 0, ""
            elif cell.is_date:
                t, v = 3, v.isoformat(sep=' ')
            elif isinstance(v, (int, float)) and not isinstance(v, bool):
                t, v = 2, float(v)
            else:
                t, v = 1, str(v)
            row.append(v if values_only else [t, v, cell.number_format, bool(cell.font.b)])
        while row and (row[-1] == "" if values_only else row[-1][0] == 0):
            row.pop()
        ncols = max(ncols, len(row))
        rows.append(row)
    while rows and not rows[-1]:
        rows.pop()
    for row in rows:
        row.extend(["" if values_only else [0, "", "General", False]] * (ncols - len(row)))
    widths = {}
    if not values_only:
        for key, dim in sh.column_dimensions.items():
            if dim.width:
                for c in range(dim.min, dim.max + 1):
                    widths[str(c - 1)] = int(round(dim.width * 256))
    out["sheets"].append({"name": sh.title, "nrows": len(rows), "ncols": ncols,
                          "rows": rows, "widths": widths})
sys.stdout.write(json.dumps(out))
)PY";

// Walks the BIFF records of the workbook stream and lists what a strict
// reader would object to.
const char* kStructureScript = R"PY(
import sys, json, struct, xlrd
from xlrd import compdoc
data = open(sys.argv[1], 'rb').read()
cd = compdoc.CompDoc(data, logfile=open('/dev/null', 'w') if sys.platform != 'win32' else sys.stderr)
ws = cd.get_named_stream('Workbook')
problems = []
if ws is None:
    print(json.dumps(["no Workbook stream"])); sys.exit(0)
if len(ws) < 4096:
    problems.append("workbook stream shorter than 4096 bytes: %d" % len(ws))
sst = None

def records(pos):
    out = []
    while pos + 4 <= len(ws):
        rt, ln = struct.unpack_from('<HH', ws, pos)
        if ln > 8224: problems.append("record 0x%04X at %d longer than 8224" % (rt, pos))
        out.append((rt, pos, ws[pos + 4:pos + 4 + ln]))
        pos += 4 + ln
        if rt == 0x000A: break
    return out

glob = records(0)
for i, (rt, pos, body) in enumerate(glob):
    if rt == 0x00FC:
        tab = [body]
        for rt2, _, body2 in glob[i + 1:]:
            if rt2 != 0x003C: break
            tab.append(body2)
        sst = xlrd.book.unpack_SST_table(tab, struct.unpack_from('<I', body, 4)[0])[0]
if sst is None:
    print(json.dumps(["no SST"])); sys.exit(0)
starts = {pos: rt for rt, pos, _ in glob}
if glob[0][0] != 0x0809 or struct.unpack_from('<HH', glob[0][2])[1] != 5: problems.append("globals do not start with BOF")
sheets = []
for rt, pos, body in glob:
    if rt == 0x0042 and struct.unpack_from('<H', body)[0] != 1200: problems.append("codepage is not 1200")
    if rt == 0x0085: sheets.append(struct.unpack_from('<I', body)[0])
    if rt == 0x00FC:
        total, unique = struct.unpack_from('<II', body)
        if unique != len(sst): problems.append("SST unique %d, read %d" % (unique, len(sst)))
    if rt == 0x00FF:
        dsst = struct.unpack_from('<H', body)[0]
        n = (len(body) - 2) // 8
        if dsst * n < len(sst): problems.append("EXTSST covers %d of %d strings" % (dsst * n, len(sst)))
        for k in range(n):
            ib, cb, _ = struct.unpack_from('<IHH', body, 2 + 8 * k)
            if starts.get(ib - cb) not in (0x00FC, 0x003C): problems.append("EXTSST bucket %d: no SST/CONTINUE record at %d" % (k, ib - cb))
            elif struct.unpack_from('<H', ws, ib)[0] != len(sst[k * dsst]): problems.append("EXTSST bucket %d points elsewhere" % k)
total_labels = 0
for s, off in enumerate(sheets):
    recs = records(off)
    if recs[0][0] != 0x0809 or struct.unpack_from('<HH', recs[0][2])[1] != 0x10: problems.append("sheet %d: BOUNDSHEET offset %d is not a worksheet BOF" % (s, off)); continue
    if recs[-1][0] != 0x000A: problems.append("sheet %d has no EOF" % s)
    dims = None; rows = {}; cells = {}
    at = {pos: (rt, body) for rt, pos, body in recs}
    index = [b for rt, _, b in recs if rt == 0x020B]
    if len(index) != 1 or recs[1][0] != 0x020B: problems.append("sheet %d: INDEX is not the record after BOF" % s)
    else:
        ib = index[0]
        if at.get(struct.unpack_from('<I', ib, 12)[0], (0,))[0] != 0x0055: problems.append("sheet %d: INDEX does not point at DEFCOLWIDTH" % s)
        dbcells = [struct.unpack_from('<I', ib, 16 + 4 * k)[0] for k in range((len(ib) - 16) // 4)]
        if len(dbcells) != sum(1 for rt, _, _ in recs if rt == 0x00D7): problems.append("sheet %d: INDEX lists %d of the DBCELLs" % (s, len(dbcells)))
        for d in dbcells:
            rt, db = at.get(d, (0, b''))
            if rt != 0x00D7: problems.append("sheet %d: INDEX entry %d is no DBCELL" % (s, d)); break
            first_row = d - struct.unpack_from('<I', db)[0]
            if at.get(first_row, (0,))[0] != 0x0208: problems.append("sheet %d: DBCELL at %d does not point at a ROW" % (s, d)); break
            nrow = (len(db) - 4) // 2
            cellpos = first_row + 20
            for k in range(nrow):
                cellpos += struct.unpack_from('<H', db, 4 + 2 * k)[0]
                rrt, rb = at.get(cellpos, (0, b''))
                row_rec = at.get(first_row + 20 * k, (0, b''))
                if rrt not in (0x00FD, 0x0203, 0x027E) or row_rec[0] != 0x0208 or struct.unpack_from('<H', rb)[0] != struct.unpack_from('<H', row_rec[1])[0]:
                    problems.append("sheet %d: DBCELL at %d, row %d: offset does not lead to the row's first cell" % (s, d, k)); break
    for rt, pos, body in recs:
        if rt == 0x0200: dims = struct.unpack_from('<IIHH', body)
        elif rt == 0x0208:
            r, c0, c1 = struct.unpack_from('<HHH', body); rows[r] = (c0, c1)
        elif rt in (0x00FD, 0x0203, 0x027E):
            r, c = struct.unpack_from('<HH', body)
            if r not in rows: problems.append("sheet %d: cell %d,%d before its ROW record" % (s, r, c))
            lo, hi = cells.get(r, (c, c + 1)); cells[r] = (min(lo, c), max(hi, c + 1))
            if rt == 0x00FD: total_labels += 1
    if dims is None: problems.append("sheet %d: no DIMENSIONS" % s); continue
    if cells:
        want = (0, max(cells) + 1, 0, max(h for _, h in cells.values()))
        if dims != want: problems.append("sheet %d: DIMENSIONS %s, cells span %s" % (s, dims, want))
    for r, span in cells.items():
        if rows.get(r) != span: problems.append("sheet %d row %d: ROW span %s, cells %s" % (s, r, rows.get(r), span)); break
for rt, pos, body in glob:
    if rt == 0x00FC and struct.unpack_from('<I', body)[0] != total_labels: problems.append("SST total %d, labels %d" % (struct.unpack_from('<I', body)[0], total_labels))
print(json.dumps(problems))
)PY";

// A Python with xlrd and openpyxl: $CANTEEN_PYTHON, the system's python3, then the PATH's.
QString pythonWithXlrd()
{
    // The static local is initialised by one call of the lambda, so the interpreters are probed
    // once per process. A search that found nothing is remembered as well, as an empty string.
    static const QString found = [] {
        QStringList candidates;
        const QString env = qEnvironmentVariable("CANTEEN_PYTHON");
        // Unset and set-but-empty look the same here, and neither may put an empty program name
        // into the list.
        if (!env.isEmpty())
            candidates << env;
        // These stay in the list even when the variable is set: an interpreter that cannot import
        // both modules is passed over and the next one gets its turn.
        candidates << "/usr/bin/python3"
                   << "python3"
                   << "python";
        for (const QString& p : candidates) {
            QProcess proc;
            proc.start(p, {"-c", "import xlrd, openpyxl"});
            // waitForFinished is also false when the program could not be started, so an absent
            // interpreter simply fails the test. A failed import ends Python with exit code 1. The
            // exit status is checked first because the exit code means nothing after a crash.
            if (proc.waitForFinished(30000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0)
                return p;
        }
        return QString();
    }();
    return found;
}

} // namespace

namespace {

// Runs the interpreter with the given arguments and returns its standard output. ADD_FAILURE marks
// the test as failed but does not leave it, so callers go on running and must cope with the empty
// array returned on each failure.
QByteArray runPython(const QStringList& args)
{
    const QString python = pythonWithXlrd();
    if (python.isEmpty()) {
        ADD_FAILURE() << "no Python with xlrd and openpyxl found (install python3-xlrd and python3-openpyxl, or set "
                         "CANTEEN_PYTHON)";
        return {};
    }
    QProcess proc;
    proc.start(python, args);
    // The limit is 300000 ms, or five minutes. On this path the process may still be running; the
    // QProcess destructor kills it when the function returns.
    if (!proc.waitForFinished(300000)) {
        ADD_FAILURE() << "python did not finish";
        return {};
    }
    // An uncaught Python exception gives exit code 1 and a traceback on standard error, which goes
    // into the message. Without this check, whatever was printed before would be taken for a
    // result.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        ADD_FAILURE() << "python failed:\n" << proc.readAllStandardError().toStdString();
        return {};
    }
    return proc.readAllStandardOutput();
}

} // namespace

// The script prints a JSON array on its early exits too, such as ["no SST"] with exit code 0, so
// an array means that it reached one of its verdicts. Two of its sums: cells in rows 0 to 4 and
// columns 0 to 2 call for DIMENSIONS (0, 5, 0, 3), as the upper bounds are exclusive; an EXTSST
// with 3 buckets of 8 strings covers 24 and is reported for a table of 25.
QStringList checkStructure(const QString& path)
{
    const QByteArray out = runPython({"-c", kStructureScript, path});
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    // Empty output parses to a null document. It must not become an empty list, since that is how
    // a file without problems is reported.
    if (!doc.isArray())
        return {"no result from the structure check"};
    QStringList problems;
    for (const QJsonValue& v : doc.array())
        problems << v.toString();
    return problems;
}

// Chooses the script by the file's suffix and not by its content. The .xlsx script drops trailing
// empties per row and then pads the rows to the widest one, so rows of 3 and 1 cells both come
// back with 3. Its widths are scaled to xlrd's unit and zero-based: 8.5 characters in openpyxl's
// column 1 become 2176 under key "0".
QJsonObject readWorkbook(const QString& path, bool valuesOnly)
{
    const bool xlsx = path.endsWith(".xlsx", Qt::CaseInsensitive);
    QStringList args{"-c", xlsx ? kXlsxScript : kScript, path};
    // With -c Python puts "-c" into argv[0], which makes the path argv[1] and this word argv[2].
    // The scripts compare it literally.
    if (valuesOnly)
        args << "values";
    const QByteArray out = runPython(args);
    // A successful run prints at least an object, so empty output means that runPython has
    // recorded the failure already; parsing it would only add a second, misleading one.
    if (out.isEmpty())
        return {};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &err);
    if (err.error != QJsonParseError::NoError) {
        ADD_FAILURE() << "bad JSON from xlrd: " << err.errorString().toStdString();
        return {};
    }
    return doc.object();
}

// Replaces an existing file, as WriteOnly truncates it, but does not create the directory. Bytes
// go out without newline translation because Text mode is not set. An empty array gives an empty
// file and true; a failed open or a short write gives false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An empty file and one that cannot be opened both give an empty array.
QByteArray fileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
