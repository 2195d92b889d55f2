#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/db/connection.h"

// The store of gathered terminal records: checks and converts each 51-character
// record, stages it in the terminal's table, merges the staged rows into
// cyBillRecord without duplicates and only then lets the terminal drop them.

namespace canteen::domain {

using canteen::db::Connection;

// Administration plug-in: an existing staging table is used with its rows
// and dropped after a merge. Report plug-ins: emptied before use and after.
enum class StoreVariant { Administration, Report };

// The variant of this module (Administration unless set).
StoreVariant CurrentStoreVariant();
void SetStoreVariant(StoreVariant variant);

// A terminal reports at most this many records (its record memory).
constexpr long long kMaxTerminalRecords = 65535;

// ---- record texts ----------------------------------------------------------------

// Month-counter decoding of a record's two-digit year and month, read at `today`.
void DecodeMonthCounter(int& year, int& month, const QDate& today);

enum class MappedTarget { Staging, Question };
// The type mapping: 20 is taken as 0; then 5 -> 5, above 8 -> cyQuestion
// unchanged, else t + 5 (so 20 and 0 end as 5, a subsidy).
int MapRecordType(int type, MappedTarget* target);

// The eight values of a record.
struct RecordRow {
    int typeId = 0;
    MappedTarget target = MappedTarget::Staging;
    qint64 kh = 0;
    qint64 serial = 0;
    double value = 0;
    double left = 0;
    qint64 macId = 0;
    qint64 manageCard = 0;
    QString dateTime; // "yyyy-MM-dd HH:mm"
};

enum class RecordVerdict {
    Row,        // a row for the staging table or cyQuestion
    Invalid,    // type 99: logged as "无效数据"
    BadDate,    // no valid date and time: logged as "数据错误"
    NotNumeric, // a value field is not a number: the insert fails
};

// `StoreRecord`'s reading of a record: its type, its date and time, and its
// value fields converted.
RecordVerdict ParseRecord(const QString& text, const QDate& today, RecordRow& row);

// How `ReplayLoggedRecords` reads a logged record: the row, or nullopt when
// the record is skipped.
std::optional<RecordRow> ParseReplayRecord(const QString& text, const QDate& today);

// The reply of "GatherDevRecords": header numbers and the records.
struct GatherReply {
    bool ok = false; // a header of three whole numbers was read
    long long machine = 0;
    long long delivered = -1;
    long long releaseAddress = 0;
    QStringList records; // the items after the header, in order
};
GatherReply ParseGatherReply(const QByteArray& reply);

// ---- staging table names ---------------------------------------------------------

// "cy_" + DeviceNO + "_" + machine number.
QString StagingTableName(const QString& deviceNo, long long machine);
// The name as a delimited identifier: [name] with "]" written "]]".
QString DelimitedName(const QString& name);

// ---- the store --------------------------------------------------------------------

bool EnsureStagingTable(Connection& con, const QString& name);
bool EnsureStagingTable(Connection& con, const QString& name, StoreVariant variant);
bool StoreRecord(Connection& con, const QString& record, const QString& stagingName);
bool MergeStaging(Connection& con, const QString& name);
bool MergeStaging(Connection& con, const QString& name, StoreVariant variant);

// Why a gather of one terminal failed.
enum class GatherProblem {
    None,
    Database,       // a statement failed (the server's message)
    StorageFull,    // the database or its disk is full
    CountUnread,    // "GetDevRecordCount" failed or gave no number
    TooManyRecords, // the terminal counts more records than one gather takes
    TransferFailed, // "GatherDevRecords" failed, or its reply was cut short
    BadHeader,      // the reply's header cannot be read
    RecordsMissing, // fewer records than the header announces
    ShortDelivery,  // the terminal handed over fewer records than it counts
    BadRecord,      // a record whose values are not numbers
    ReleaseRefused, // the records are stored, the terminal did not drop them
};
struct GatherFailure {
    GatherProblem problem = GatherProblem::None;
    QString text; // the reason in words, for the result list and a job's error output
};
// True for a server message that says the database or its disk is full.
bool IsStorageFull(const QString& serverMessage);

// Gathers one terminal whose link is open. `machine` may be replaced by the
// number the terminal reports; `recordCount` is the delivered count (-1 when
// none was read). On failure `failure` (when given) says why.
bool GatherTerminal(const QString& libraryPath, Connection& con, int& machine, const QString& stagingName, int& recordCount,
                    GatherFailure* failure = nullptr);

bool GatherTerminalHistory(const QString& libraryPath, Connection& con, int machine, const QString& stagingName, int lastPoint,
                           int firstPoint, int& recordCount);
// Records a history range covers: last - first, or 65536 - first + last when
// the ring has wrapped (last below first).
long long HistoryRangeRecords(long long firstPoint, long long lastPoint);

// Replays logged unreadable records after log id `startId`. `lastId`
// receives the id of the last log row of the last batch that merged (it
// keeps `startId` when none did), so a batch whose merge failed is read
// again by the next run. Returns the number of rows merged.
int ReplayLoggedRecords(Connection& con, qint64 startId, qint64& lastId);

bool IsBlackCard(Connection& con, qint64 cardNumber);

} // namespace canteen::domain
