// Exports 200,000 transaction-like rows × 12 columns (text, numbers, times)
// to .xls and prints the time, the peak memory and the file size.
//   bench_xls [rows [folder to keep the files in]]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

#include "platform/db/dataset.h"
#include "platform/xls/xls_writer.h"

using namespace canteen;
using db::Decimal;
using db::Value;

namespace {

// Resident and peak memory in MiB from /proc (Linux); -1 elsewhere.
double procStatusMiB(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of 0, so the text is read in one go instead of looping until
    // atEnd(). A line such as "VmRSS:   20480 kB" loses its key, is trimmed to "20480 kB" and
    // yields 20480 / 1024 = 20 MiB.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // Reached when no line starts with the key. If both readings fail, report() prints -1 for each
    // and a difference of 0.
    return -1;
}

// Lets the peak figure start again from the current size (Linux).
bool resetPeak()
{
    // The byte may sit in QFile's buffer until f closes on return, which is still before the
    // caller starts its timer. When the file cannot be opened, the peak goes on covering the whole
    // process so far.
    QFile f("/proc/self/clear_refs");
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Position is what ties this list to the data: entry c is filled by case c of the cell function in
// main. The second export also derives its dataset fields from it. Adding a column means a new
// case there, and changing the 12 in the row loop and in the printed text.
QVector<xls::Column> columns()
{
    using K = xls::ColumnKind;
    return {
        {"部门", K::Text, "", true, 0, "bm_name"},  {"姓名", K::Text, "", true, 0, "Name"},
        {"人员编号", K::Text, "", true, 0, "gh"},   {"卡号", K::Integer, "", true, 0, "kh"},
        {"卡类别", K::Text, "", true, 0, "klb"},    {"交易日期", K::DateTime, "yyyy-MM-dd HH:mm", true, 0, "rq"},
        {"类型", K::Text, "", true, 0, "jylx"},     {"交易金额", K::Number, "0.00", true, 0, "je"},
        {"余额", K::Number, "0.00", true, 0, "ye"}, {"实收金额", K::Number, "0.00", true, 0, "ssje"},
        {"机号", K::Integer, "", true, 0, "jh"},    {"流水号", K::Integer, "", true, 0, "lsh"},
    };
}

void report(const char* what, int rows, qint64 ms, double peakMiB, double baseMiB, const QString& path)
{
    const qint64 bytes = QFileInfo(path).size();
    // A run under 1 ms would divide by zero, so it shows 0 rows/s. Otherwise 200,000 rows in 800
    // ms give 250,000 rows/s; the 1000.0 keeps the product in floating point, clear of int
    // overflow.
    std::printf(
        "%-28s %7d rows x 12 cols: %6lld ms  %8.0f rows/s  file %6.1f MiB  peak RSS %6.1f MiB (%+.1f MiB over %.1f before)\n",
        what, rows, static_cast<long long>(ms), ms > 0 ? rows * 1000.0 / ms : 0.0, bytes / 1048576.0, peakMiB, peakMiB - baseMiB,
        baseMiB);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    // Removes its folder, with the files in it, when main returns. Only files written to a folder
    // given as second argument stay, and that folder is not created here.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path());

    static const char* depts[] = {"财务部", "人事部", "信息中心", "后勤服务部", "生产一车间", "生产二车间", "销售部"};
    static const char* types[] = {"消费", "充值", "补助", "退款", "报餐", "取消报餐"};
    static const char* surnames = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗";
    static const char* given = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华";
    const QString sn = QString::fromUtf8(surnames), gv = QString::fromUtf8(given);
    const QDateTime start(QDate(2026, 1, 1), QTime(6, 0));

    // Depends on r and c alone, so both exports get the same rows. Row 1 gives person 7919 % 5000
    // = 2919: 财务部, 罗芳明, G002919, card 12920, 临时卡, 37 s after the start, 充值. It captures main's
    // locals by reference, so no copy of it may outlive them.
    auto cell = [&](int r, int c) -> Value {
        const int person = (r * 7919) % 5000;
        switch (c) {
        case 0: return depts[person % 7];
        case 1: return QString(sn.at(person % sn.size())) + gv.at(person / sn.size() % gv.size()) + gv.at(person % gv.size());
        case 2: return QString("G%1").arg(person, 6, 10, QChar('0'));
        case 3: return 10001 + person;
        case 4: return person % 3 == 0 ? Value("临时卡") : Value("职工卡");
        case 5: return start.addSecs(qint64(r) * 37);
        case 6: return types[r % 6];
        case 7: return Decimal(-((r % 40) * 50 + 150), 2);
        case 8: return Decimal(100000 - (r % 997) * 13, 2);
        // Every fifth row, starting with row 0, has an empty value, so the export also meets blank
        // cells in a number column.
        case 9: return r % 5 == 0 ? Value() : Value(Decimal((r % 40) * 50, 2));
        case 10: return 1 + r % 60;
        default: return r + 1;
        }
    };

    // 1. Rows generated on request: the writer's own cost.
    {
        xls::Table t;
        t.columns = columns();
        t.rowCount = rows;
        t.value = cell;
        const QString path = dir.filePath("generated.xls");
        // Read before the peak is reset, so that the peak less this base is the growth during the
        // export.
        const double base = procStatusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        xls::writeWorkbook(path, t);
        // The arguments are evaluated before report() runs, so looking up the file size and
        // printing are not part of the time.
        report("generated rows", rows, timer.elapsed(), procStatusMiB("VmHWM:"), base, path);
    }

    // 2. The same rows from an in-memory dataset, as the report windows export them.
    {
        QVector<db::Field> fields;
        for (const xls::Column& c : columns()) {
            db::Field f;
            f.name = c.field;
            // Whatever is not Text, Integer or Number ends up as DateTime, so a further kind used
            // in columns() needs its own branch here.
            f.type = c.kind == xls::ColumnKind::Text      ? db::FieldType::Text
                     : c.kind == xls::ColumnKind::Integer ? db::FieldType::Integer
                     : c.kind == xls::ColumnKind::Number  ? db::FieldType::Decimal
                                                          : db::FieldType::DateTime;
            // Two decimals, matching the scale of the Decimal values the cell function returns.
            f.scale = c.kind == xls::ColumnKind::Number ? 2 : 0;
            fields.append(f);
        }
        db::Dataset ds(fields);
        ds.reserveRows(rows);
        for (int r = 0; r < rows; ++r) {
            QVector<Value> row;
            row.reserve(12);
            for (int c = 0; c < 12; ++c)
                row.append(cell(r, c));
            ds.appendRow(std::move(row));
        }
        const QString path = dir.filePath("dataset.xls");
        // Taken once the dataset is filled: its memory belongs to the base, and the growth printed
        // is that of the export alone. Filling it is outside the timing as well, while
        // datasetTable() is inside.
        const double base = procStatusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        xls::writeWorkbook(path, xls::datasetTable(ds, columns()));
        report("dataset rows", rows, timer.elapsed(), procStatusMiB("VmHWM:"), base, path);
    }
    return 0;
}
