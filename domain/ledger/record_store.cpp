/*
 * Moves card terminal records from the driver into the database: the fixed-width texts are parsed,
 * staged in a table per transfer, merged into cyBillRecord and then released on the terminal.
 * Types above 8, other than 20, bypass staging and go to cyQuestion. The order stage, merge, make
 * durable, release must hold, since a released record can no longer be fetched by the normal
 * gather. History ranges and logged records take the same staging and merge path without a
 * release. The public store functions wrap internal versions that also fill in a GatherFailure.
 */
#include "domain/ledger/record_store.h"

#include <QDateTime>
#include <QVector>

#include "domain/common/dbhelpers.h"
#include "domain/common/sqltext.h"
#include "domain/terminals/bridge.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/dynlib/driver_abi.h"

namespace canteen::domain {

using db::DbError;
using db::Params;
using db::Value;

namespace {

// Process-wide default for the calls that take no variant and for both gathers; it decides whether
// a staging table is emptied or dropped after use.
StoreVariant g_variant = StoreVariant::Administration;

// rowParams must list its values in this same order. Id is left out, so that the merge's distinct
// can see two staged copies of one record as equal.
const QString kColumns = QStringLiteral("nTypeID, nValue, nLeft, nMacID, nKh, strDateTime, nSerial, nManageCard");

// A whole number in a fixed-width field: digits only, as terminals write
// them. A blank or a sign is damage, not a number.
bool fieldNumber(const QString& text, int from, int width, qint64& out)
{
    // A text that ends inside the field is refused, and out keeps its former value on every
    // failure. The widest field read here has 10 digits, so the sum cannot overflow.
    if (from + width > text.size())
        return false;
    qint64 n = 0;
    for (QChar c : QStringView(text).mid(from, width)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    out = n;
    return true;
}

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// strDateTime of a record with its month counter decoded; empty when the
// fields do not give a valid date and time.
QString recordDateTime(const QString& text, const QDate& today)
{
    qint64 yy = 0, mm = 0, dd = 0, hh = 0, mi = 0;
    // Characters 31 to 40 hold year, month, day, hour and minute with two digits each.
    if (!fieldNumber(text, 31, 2, yy) || !fieldNumber(text, 33, 2, mm) || !fieldNumber(text, 35, 2, dd) ||
        !fieldNumber(text, 37, 2, hh) || !fieldNumber(text, 39, 2, mi))
        return QString();
    int year = static_cast<int>(yy), month = static_cast<int>(mm);
    // Decoding has to come before the validity check, because a wrapped counter can carry a month
    // of 0 that becomes valid only once decoded.
    DecodeMonthCounter(year, month, today);
    const QString result = QStringLiteral("20") + twoDigits(year) + QLatin1Char('-') + twoDigits(month) + QLatin1Char('-') +
                           twoDigits(dd) + QLatin1Char(' ') + twoDigits(hh) + QLatin1Char(':') + twoDigits(mi);
    // "yyyy-MM-dd hh:mm" has 16 characters, the width of strDateTime in the staging table.
    if (result.size() != 16)
        return QString();
    const bool valid = QDate::isValid(2000 + year, month, static_cast<int>(dd)) && hh < 24 && mi < 60;
    return valid ? result : QString();
}

// The value fields of a record as StoreRecord converts them; false when one
// is not a number.
bool recordValues(const QString& text, RecordRow& row)
{
    qint64 manager = 0, kh = 0, left = 0, amount = 0, serial = 0, mac = 0;
    // Manager card at 0 to 2, card at 3 to 12, balance at 15 to 22, amount at 23 to 30, serial at
    // 41 to 45, machine at 46 to 50. The type at 13 and 14 is read by the callers. All fields are
    // read before the row is touched, so a damaged one leaves the row as it was.
    if (!fieldNumber(text, 0, 3, manager) || !fieldNumber(text, 3, 10, kh) || !fieldNumber(text, 15, 8, left) ||
        !fieldNumber(text, 23, 8, amount) || !fieldNumber(text, 41, 5, serial) || !fieldNumber(text, 46, 5, mac))
        return false;
    row.manageCard = manager;
    row.kh = kh;
    // Amounts arrive in hundredths: "00001250" becomes 12.5.
    row.left = static_cast<double>(left) / 100.0;
    row.value = static_cast<double>(amount) / 100.0;
    row.serial = serial;
    row.macId = mac;
    return true;
}

Params rowParams(const RecordRow& row)
{
    // The order follows kColumns; a value out of place would land in the wrong column.
    return Params{Value(row.typeId),
                  Value(row.value),
                  Value(row.left),
                  Value(std::int64_t(row.macId)),
                  Value(std::int64_t(row.kh)),
                  Value(row.dateTime),
                  Value(std::int64_t(row.serial)),
                  Value(std::int64_t(row.manageCard))};
}

QString insertStatement(const RecordRow& row, const QString& stagingName)
{
    // A question row is written straight to cyQuestion, so it is not counted by stagedCount and
    // takes no part in the merge.
    const QString target = row.target == MappedTarget::Question ? QStringLiteral("cyQuestion") : DelimitedName(stagingName);
    return QStringLiteral("Insert Into ") + target + QLatin1Char('(') + kColumns +
           QStringLiteral(") Values(?, ?, ?, ?, ?, ?, ?, ?)");
}

QString emptyStatement(const QString& name, StoreVariant variant)
{
    // Truncating keeps the table for the next batch, while dropping it makes the next gather
    // create it again.
    return (variant == StoreVariant::Report ? QStringLiteral("truncate Table ") : QStringLiteral("drop table ")) +
           DelimitedName(name);
}

// MergeStaging's merge of the staged rows into cyBillRecord, without its
// transaction.
void mergeRows(Connection& con, const QString& name, StoreVariant variant, qint64 staged)
{
    const QString table = DelimitedName(name);
    // distinct folds copies staged twice, as after a repeated delivery, and the not exists test
    // skips records that cyBillRecord already holds with the same card, serial and time. Together
    // they let the same transfer be merged again without doubling it.
    con.execute(QStringLiteral("insert into cyBillRecord(") + kColumns + QStringLiteral(") select distinct ") + kColumns +
                QStringLiteral(" from ") + table +
                QStringLiteral(" A where not exists (select 1 from cyBillRecord B where B.nKh = A.nKh and "
                               "B.nSerial = A.nSerial and B.strDateTime = A.strDateTime)"));
    // Emptying belongs to the caller's transaction: if a later step fails, the rollback brings the
    // staged rows back along with undoing the insert.
    con.execute(emptyStatement(name, variant));
    // The number logged is that of the staged rows, including duplicates the insert left out.
    WriteLog(con, name + QStringLiteral(", 采集成功, 记录数:") + QString::number(staged), QStringLiteral("采集数据"),
             QStringLiteral("9"));
}

qint64 stagedCount(Connection& con, const QString& name)
{
    auto ds = con.query(QStringLiteral("SELECT Count(*) as NN FROM ") + DelimitedName(name));
    return ds->isEmpty() ? 0 : ds->valueAt(0, 0).toInt();
}

void rollbackQuietly(Connection& con)
{
    // Called while another error is being handled, so a failing rollback is swallowed and the
    // first error stays the one reported. The transaction test covers a begin that itself failed.
    try {
        if (con.inTransaction())
            con.rollback();
    } catch (const DbError&) {}
}

QDate today()
{
    return Clock::current().now().date();
}

} // namespace

StoreVariant CurrentStoreVariant()
{
    return g_variant;
}
void SetStoreVariant(StoreVariant variant)
{
    g_variant = variant;
}

// ---- record texts ------------------------------------------------------------------

void DecodeMonthCounter(int& year, int& month, const QDate& now)
{
    // Both dates become months counted from 2000, and the terminal's count wraps at 256. With
    // today in April 2021 (21*12+4 = 256) or later, a record count below 250 has wrapped. Year 0
    // and month 4 give 4: (4+255)/12 = 21 and (4+255)%12+1 = 8, so August 2021. Counts from 250
    // on, October 2020 onwards, are taken as written. From August 2042 (512) the decoding no
    // longer applies.
    const int current = (now.year() % 100) * 12 + now.month();
    const int rec = year * 12 + month;
    if (current >= 256 && current < 512 && rec < 250) {
        year = (rec + 255) / 12;
        month = (rec + 255) % 12 + 1;
    }
}

int MapRecordType(int type, MappedTarget* target)
{
    // Types 0 to 8 move up by 5, except 5 itself: 1 becomes 6 and 3 becomes 8. Higher ones keep
    // their code and go to cyQuestion, so 20 must be replaced before that test or it would be
    // parked too.
    MappedTarget t = MappedTarget::Staging;
    int result;
    // A subsidy terminal writes 20: taken as 0, it goes on to the step that
    // adds 5, and ends as 5 like the other subsidies.
    if (type == 20)
        type = 0;
    if (type == 5)
        result = 5;
    else if (type > 8) {
        result = type;
        t = MappedTarget::Question;
    } else
        result = type + 5;
    if (target)
        *target = t;
    return result;
}

RecordVerdict ParseRecord(const QString& text, const QDate& now, RecordRow& row)
{
    // Type 99 is sorted out before any other field is read, so such a record is Invalid whatever
    // else it holds, and row is left untouched.
    if (text.mid(13, 2) == QLatin1String("99"))
        return RecordVerdict::Invalid;
    qint64 type = 0;
    // The outcome is kept back until the date has been checked: a record with both a bad date and
    // a bad type must come out as BadDate, which storeRecord logs and passes over, whereas
    // NotNumeric stops the whole transfer.
    const bool typeOk = fieldNumber(text, 13, 2, type);
    row = RecordRow();
    row.dateTime = recordDateTime(text, now);
    if (row.dateTime.isEmpty())
        return RecordVerdict::BadDate;
    if (!typeOk || !recordValues(text, row))
        return RecordVerdict::NotNumeric;
    row.typeId = MapRecordType(static_cast<int>(type), &row.target);
    return RecordVerdict::Row;
}

std::optional<RecordRow> ParseReplayRecord(const QString& text, const QDate& now)
{
    // The replay is stricter than ParseRecord: the length must match exactly, a raw year of 00 is
    // refused, and so are card numbers from 100001 up.
    if (text.size() != driver::kRecordLength)
        return std::nullopt;
    if (text.mid(31, 2) == QLatin1String("00"))
        return std::nullopt;
    qint64 card = 0;
    if (!fieldNumber(text, 3, 10, card) || card >= 100001)
        return std::nullopt;
    qint64 type = 0, rawYear = 0;
    if (!fieldNumber(text, 13, 2, type) || !fieldNumber(text, 31, 2, rawYear))
        return std::nullopt;
    // ParseRecord turns type 99 away; here the type is rebuilt from the number at characters 1 and
    // 2 and the machine. With 70 there and machine 60012 the type is 6, which MapRecordType makes
    // 11; with machine 12 it is 1, which becomes 6. Below 65 it is 3, stored as 8, and above 90
    // the record is dropped.
    if (type == 99) {
        if (rawYear < 21)
            return std::nullopt;
        qint64 m = 0, machine = 0;
        if (!fieldNumber(text, 1, 2, m) || !fieldNumber(text, 46, 5, machine))
            return std::nullopt;
        if (m < 65)
            type = 3;
        else if (m <= 90)
            type = machine >= 60000 ? 6 : 1;
        else
            return std::nullopt;
    }
    RecordRow row;
    row.dateTime = recordDateTime(text, now);
    if (row.dateTime.isEmpty() || !recordValues(text, row))
        return std::nullopt;
    row.typeId = MapRecordType(static_cast<int>(type), &row.target);
    return row;
}

GatherReply ParseGatherReply(const QByteArray& reply)
{
    GatherReply result;
    QList<QByteArray> items = reply.split('|');
    if (items.isEmpty())
        return result;
    QByteArray header = items.takeFirst();
    // Both closing brackets are made alike so that one split separates the numbers:
    // "[12][3][4096]" gives 12, 3 and 4096, and the empty piece after the last bracket is skipped.
    header.replace('}', ']');
    QVector<long long> numbers;
    for (const QByteArray& part : header.split(']')) {
        int at = 0;
        while (at < part.size() && (part[at] == ' ' || part[at] == '[' || part[at] == '{'))
            ++at;
        const QByteArray digits = part.mid(at);
        if (digits.isEmpty())
            continue;
        long long v = 0;
        bool ok = false;
        // Whole numbers only: an optional minus and at most 18 digits.
        const QByteArray body = digits.startsWith('-') ? digits.mid(1) : digits;
        // Any number of 18 digits fits a long long, so the conversion cannot overflow.
        if (!body.isEmpty() && body.size() <= 18) {
            ok = true;
            for (char c : body)
                ok = ok && c >= '0' && c <= '9';
            if (ok)
                v = digits.toLongLong(&ok);
        }
        // A malformed piece or a fourth number clears the list, and the count check below then
        // rejects the whole reply.
        if (!ok || numbers.size() == 3) {
            numbers.clear();
            break;
        }
        numbers.push_back(v);
    }
    if (numbers.size() != 3)
        return result;
    result.ok = true;
    result.machine = numbers[0];
    result.delivered = numbers[1];
    result.releaseAddress = numbers[2];
    // Latin-1 turns each byte into one character, so the fixed field positions stay valid even in
    // a damaged record. A trailing '|' would add an empty record and so upset the caller's count
    // check.
    for (const QByteArray& item : items)
        result.records.push_back(QString::fromLatin1(item));
    return result;
}

// ---- names ---------------------------------------------------------------------------

QString StagingTableName(const QString& deviceNo, long long machine)
{
    return QStringLiteral("cy_") + deviceNo + QLatin1Char('_') + QString::number(machine);
}

QString DelimitedName(const QString& name)
{
    QString inner = name;
    // A closing bracket is doubled so that it cannot end the name early: a]b becomes [a]]b].
    inner.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

// ---- the store ---------------------------------------------------------------------------

bool EnsureStagingTable(Connection& con, const QString& name)
{
    return EnsureStagingTable(con, name, g_variant);
}

namespace {

// A database failure of the store, said as the reason of a failed gather.
void dbFailure(GatherFailure* failure, const QString& message)
{
    // The public wrappers pass no failure object, so the reason is dropped there.
    if (!failure)
        return;
    if (IsStorageFull(message)) {
        failure->problem = GatherProblem::StorageFull;
        failure->text = QStringLiteral("数据库空间已满，记录留在设备中：") + message;
    } else {
        failure->problem = GatherProblem::Database;
        failure->text = QStringLiteral("数据库写入失败：") + message;
    }
}

// Declared ahead because the public wrappers come before the definitions in this file.
bool ensureStaging(Connection& con, const QString& name, StoreVariant variant, GatherFailure* failure);
bool storeRecord(Connection& con, const QString& record, const QString& stagingName, GatherFailure* failure);
bool mergeStaging(Connection& con, const QString& name, StoreVariant variant, GatherFailure* failure);

} // namespace

// The log message is matched in two parts because the database name stands between them.
bool IsStorageFull(const QString& message)
{
    // SQLite's full database or disk, a full disk reported by the system,
    // SQL Server's full filegroup or transaction log.
    return message.contains(QLatin1String("database or disk is full"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("filegroup is full"), Qt::CaseInsensitive) ||
           (message.contains(QLatin1String("transaction log for database"), Qt::CaseInsensitive) &&
            message.contains(QLatin1String("is full"), Qt::CaseInsensitive));
}

bool EnsureStagingTable(Connection& con, const QString& name, StoreVariant variant)
{
    return ensureStaging(con, name, variant, nullptr);
}

namespace {

bool ensureStaging(Connection& con, const QString& name, StoreVariant variant, GatherFailure* failure)
{
    // An existing table is emptied for the Report variant. Otherwise its rows stay, so what an
    // interrupted run left staged is merged with the next transfer. A DbError from this branch
    // passes to the caller; only a failed creation is turned into false.
    if (TableInList(con, name)) {
        if (variant == StoreVariant::Report)
            con.execute(QStringLiteral("truncate Table ") + DelimitedName(name));
        return true;
    }
    try {
        con.execute(QStringLiteral("CREATE TABLE ") + DelimitedName(name) +
                    QStringLiteral(" ([Id] [int] not null primary key IDENTITY(1,1), [nTypeID] [int] not null, "
                                   "[nKh] [int] not null, [nSerial] [int] not null, [nValue] [float] not null, "
                                   "[nLeft] [float] not null, [nMacID] [int] not null, [nManageCard] [int] not null, "
                                   "[strDateTime] [varchar] (16) COLLATE Chinese_PRC_CI_AS NOT NULL)"));
    } catch (const DbError& e) {
        dbFailure(failure, e.message());
        return false;
    }
    return true;
}

} // namespace

bool StoreRecord(Connection& con, const QString& record, const QString& stagingName)
{
    return storeRecord(con, record, stagingName, nullptr);
}

namespace {

bool storeRecord(Connection& con, const QString& record, const QString& stagingName, GatherFailure* failure)
{
    RecordRow row;
    const RecordVerdict verdict = ParseRecord(record, today(), row);
    try {
        // Both verdicts count as handled: the full text goes to the log with code 99, the type
        // ReplayLoggedRecords selects, and returning true lets the rest of the transfer go on.
        if (verdict == RecordVerdict::Invalid || verdict == RecordVerdict::BadDate) {
            WriteLog(con, record, verdict == RecordVerdict::Invalid ? QStringLiteral("无效数据") : QStringLiteral("数据错误"),
                     QStringLiteral("99"));
            return true;
        }
    } catch (const DbError& e) {
        dbFailure(failure, e.message());
        return false; // the record is neither stored nor logged: the run stops before the release
    }
    // Unlike a bad date, an unreadable field fails the record, so stageTransfer undoes the batch
    // and GatherTerminal stops before the release.
    if (verdict == RecordVerdict::NotNumeric) {
        if (failure) {
            failure->problem = GatherProblem::BadRecord;
            failure->text = QStringLiteral("记录无法读取：") + record.left(60);
        }
        return false;
    }
    // In its own transaction, unless the caller stages a whole transfer in one.
    const bool own = !con.inTransaction();
    try {
        if (own)
            con.begin();
        con.execute(insertStatement(row, stagingName), rowParams(row));
        if (own)
            con.commit();
    } catch (const DbError& e) {
        // A transaction opened by the caller is left alone here; stageTransfer rolls it back when
        // it sees false.
        if (own)
            rollbackQuietly(con);
        dbFailure(failure, e.message());
        return false;
    }
    return true;
}

// Stages the records of one transfer in a single transaction: all of them
// or none (a failure leaves them on the terminal for the next run).
bool stageTransfer(Connection& con, const QStringList& records, const QString& stagingName, GatherFailure* failure)
{
    try {
        // With the transaction open, storeRecord finds itself inside one and neither commits nor
        // rolls back by itself.
        con.begin();
    } catch (const DbError& e) {
        dbFailure(failure, e.message());
        return false;
    }
    for (const QString& record : records) {
        if (!storeRecord(con, record, stagingName, failure)) {
            rollbackQuietly(con);
            return false;
        }
    }
    try {
        con.commit();
    } catch (const DbError& e) {
        rollbackQuietly(con);
        dbFailure(failure, e.message());
        return false;
    }
    return true;
}

} // namespace

bool MergeStaging(Connection& con, const QString& name)
{
    return MergeStaging(con, name, g_variant);
}

bool MergeStaging(Connection& con, const QString& name, StoreVariant variant)
{
    return mergeStaging(con, name, variant, nullptr);
}

namespace {

bool mergeStaging(Connection& con, const QString& name, StoreVariant variant, GatherFailure* failure)
{
    try {
        const qint64 n = stagedCount(con, name);
        // Nothing is staged when the transfer was empty or its records all went to cyQuestion or
        // the log. The table is still truncated or dropped, but no success entry is logged.
        if (n == 0) {
            con.execute(emptyStatement(name, variant));
            return true;
        }
        con.begin();
        mergeRows(con, name, variant, n);
        con.commit();
    } catch (const DbError& e) {
        // After the rollback the rows are still staged and cyBillRecord is unchanged.
        rollbackQuietly(con);
        dbFailure(failure, e.message());
        return false;
    }
    return true;
}

} // namespace

bool GatherTerminal(const QString& libraryPath, Connection& con, int& machine, const QString& stagingName, int& recordCount,
                    GatherFailure* failure)
{
    GatherFailure ignored;
    // A local object stands in for a missing one, so the steps below can set the reason without
    // testing for null.
    GatherFailure& why = failure ? *failure : ignored;
    why = GatherFailure();
    auto fail = [&why](GatherProblem problem, const QString& text) {
        why.problem = problem;
        why.text = text;
        return false;
    };
    // Stays -1 until the outcome of the transfer is known. Once records are staged it holds their
    // number, even if a later step returns false.
    recordCount = -1;
    if (!ensureStaging(con, stagingName, g_variant, &why))
        return false;

    QByteArray reply;
    QByteArray in = DriverInText({QString::number(machine)});
    long long expected = -1;
    if (CallDriver(libraryPath, QStringLiteral("GetDevRecordCount"), &in, &reply, driver::kReplyBufferSize)) {
        bool ok = false;
        expected = reply.trimmed().toLongLong(&ok);
        if (!ok)
            expected = -1;
    }
    // Covers a refused call, a reply that is not a number and a negative count alike.
    if (expected < 0)
        return fail(GatherProblem::CountUnread, QStringLiteral("读取设备记录数失败"));
    // A count beyond what a terminal holds is not believed: no buffer is
    // sized from it.
    if (expected > kMaxTerminalRecords)
        return fail(
            GatherProblem::TooManyRecords,
            QStringLiteral("设备报告%1条记录，超过一次采集的上限%2条，记录留在设备中").arg(expected).arg(kMaxTerminalRecords));

    Clock::current().sleep(100);
    const std::size_t size = driver::transferReplySize(expected);
    in = DriverInText({QString::number(machine), QString::number(expected)});
    GatherReply got;
    if (!CallDriver(libraryPath, QStringLiteral("GatherDevRecords"), &in, &reply, size))
        return fail(GatherProblem::TransferFailed, QStringLiteral("接收记录失败：设备拒绝或连接中断"));
    // A reply that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(reply.size()) + 1 >= size)
        return fail(GatherProblem::TransferFailed, QStringLiteral("接收记录失败：回复超出缓冲区"));
    got = ParseGatherReply(reply);
    // A header that could not be parsed is treated like a negative count. The machine number is
    // checked against the int range before the cast below.
    const long long delivered = got.ok ? got.delivered : -1;
    if (delivered < 0 || delivered > kMaxTerminalRecords || got.machine < 0 || got.machine > 0x7FFFFFFF)
        return fail(GatherProblem::BadHeader, QStringLiteral("设备回复的记录头无法读取"));
    // The caller's machine number is replaced by the one the terminal reports, and the release
    // call further down uses it.
    machine = static_cast<int>(got.machine);

    // The merge still runs, so rows an earlier run left in a kept staging table reach
    // cyBillRecord; there is nothing to release.
    if (delivered == 0) {
        recordCount = 0;
        return mergeStaging(con, stagingName, g_variant, &why);
    }
    // Every record the header announces must be there: the release address
    // covers them all.
    if (got.records.size() != delivered)
        return fail(GatherProblem::RecordsMissing,
                    QStringLiteral("设备回复%1条记录，记录头为%2条").arg(got.records.size()).arg(delivered));
    if (!stageTransfer(con, got.records, stagingName, &why))
        return false;
    recordCount = static_cast<int>(delivered);
    // The records are already staged here but neither merged nor released. If the table is kept,
    // the next gather stages them again and the merge folds the equal copies.
    if (delivered != expected)
        return fail(GatherProblem::ShortDelivery,
                    QStringLiteral("设备交出%1条记录，与其记录数%2条不符，记录留在设备中").arg(delivered).arg(expected));

    // Nothing is released before it is durably in cyBillRecord. Should the
    // release then fail, the next gather delivers the same records again and
    // the merge's duplicate key keeps them single.
    if (!mergeStaging(con, stagingName, g_variant, &why))
        return false;
    try {
        con.makeDurable();
    } catch (const DbError& e) {
        dbFailure(&why, e.message());
        return false;
    }
    in = DriverInText({QString::number(machine), QString::number(got.releaseAddress)});
    // A refusal returns false although the records are stored; the reason ReleaseRefused and
    // recordCount tell this case from a lost transfer.
    if (!CallDriver(libraryPath, QStringLiteral("DelDevRecordAddr"), &in, &reply, driver::kReplyBufferSize))
        return fail(GatherProblem::ReleaseRefused, QStringLiteral("记录已入库，设备未确认释放，下次采集不会重复入库"));
    return true;
}

long long HistoryRangeRecords(long long firstPoint, long long lastPoint)
{
    // Record points run in a ring of 65536. From 65530 to 4 the range wraps: 65536 - 65530 + 4 =
    // 10 records. Equal points give 0, not a full round.
    return lastPoint < firstPoint ? 65536 - firstPoint + lastPoint : lastPoint - firstPoint;
}

bool GatherTerminalHistory(const QString& libraryPath, Connection& con, int machine, const QString& stagingName, int lastPoint,
                           int firstPoint, int& recordCount)
{
    recordCount = -1;
    if (!EnsureStagingTable(con, stagingName))
        return false;
    // The wrap arithmetic of HistoryRangeRecords holds only for points within the ring, 0 to
    // 65535.
    if (firstPoint < 0 || firstPoint > 65535 || lastPoint < 0 || lastPoint > 65535)
        return false;
    const long long expected = HistoryRangeRecords(firstPoint, lastPoint);
    Clock::current().sleep(100);
    // Sized for the range, and never below what the driver contract lets a
    // driver write for it.
    const long long sizing = std::max(expected, driver::historyExpectedRecords(firstPoint, lastPoint));
    const std::size_t size = driver::transferReplySize(sizing);
    QByteArray reply;
    const QByteArray in = DriverInText({QString::number(machine), QString::number(firstPoint), QString::number(lastPoint)});
    if (!CallDriver(libraryPath, QStringLiteral("GatherDevHistoryData"), &in, &reply, size))
        return false;
    if (static_cast<std::size_t>(reply.size()) + 1 >= size)
        return false;
    QStringList records;
    // Splitting an empty reply would give one empty item, which would count as a record.
    if (!reply.isEmpty())
        for (const QByteArray& item : reply.split('|'))
            records.push_back(QString::fromLatin1(item));
    // More records than the range holds are refused, but fewer are accepted: no release follows,
    // so nothing on the terminal depends on the count.
    if (records.size() > expected)
        return false;
    if (!stageTransfer(con, records, stagingName, nullptr))
        return false;
    recordCount = static_cast<int>(records.size());
    return MergeStaging(con, stagingName);
}

int ReplayLoggedRecords(Connection& con, qint64 startId, qint64& lastId)
{
    // Set first, so that a run ending before its first batch makes the next one start from the
    // same id.
    lastId = startId;
    const QString staging = QStringLiteral("cy_ErrLog_data");
    // The Report variant empties the table at the start and truncates it after each batch.
    // Dropping it would leave the next batch without a table to insert into.
    if (!EnsureStagingTable(con, staging, StoreVariant::Report))
        return 0;
    // lastId serves as the resume point, so the rows must come in ascending id order; otherwise a
    // failed batch could leave lower ids behind it unread.
    auto ds = con.query(QStringLiteral("select * from cylog where rq > '2021-01-01' and type=99 and id>") +
                        QString::number(startId) + QStringLiteral(" order by id"));
    const int idField = ds->requireField(QStringLiteral("id"));
    const int evenField = ds->requireField(QStringLiteral("even"));
    const QDate now = today();

    int merged = 0;
    QVector<RecordRow> batch;
    qint64 batchLastId = startId;
    // Writes the batch and merges it in one transaction, so that a failure
    // leaves neither staged rows nor cyQuestion rows behind and the next run
    // reads the batch again.
    auto flush = [&]() -> bool {
        try {
            con.begin();
            for (const RecordRow& row : batch)
                con.execute(insertStatement(row, staging), rowParams(row));
            const qint64 n = stagedCount(con, staging);
            // A batch made up of question rows alone leaves staging empty; its cyQuestion inserts
            // are still committed below.
            if (n > 0)
                mergeRows(con, staging, StoreVariant::Report, n);
            con.commit();
        } catch (const DbError&) {
            rollbackQuietly(con);
            return false;
        }
        // Counts the records written, including those sent to cyQuestion and those the merge found
        // already present. It and lastId move only after the commit.
        merged += static_cast<int>(batch.size());
        lastId = batchLastId;
        batch.clear();
        return true;
    };

    for (int r = 0; r < ds->recordCount(); ++r) {
        // Advances for rows that are skipped as well, so that unusable log entries are not read
        // again by the next run.
        batchLastId = ds->valueAt(r, idField).toInt();
        const QString even = ds->valueAt(r, evenField).toString();
        if (even.size() == driver::kRecordLength) {
            if (auto row = ParseReplayRecord(even, now))
                batch.push_back(*row);
        }
        // A batch is written once it reaches 501 rows. If that fails, merged and lastId still
        // describe the batches committed before it.
        if (batch.size() > 500 && !flush())
            return merged;
    }
    // Runs even with an empty batch, because it also moves lastId past skipped rows at the end of
    // the log.
    if (!flush())
        return merged;
    return merged;
}

bool IsBlackCard(Connection& con, qint64 cardNumber)
{
    // A card listed with a state other than 1 or 3 does not count as black.
    auto ds = con.query(QStringLiteral("Select KH From cyBlackCard WHERE State in (1,3) and kh =") + QString::number(cardNumber));
    return !ds->isEmpty();
}

} // namespace canteen::domain
