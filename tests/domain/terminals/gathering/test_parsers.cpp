// Property tests of the record parser and the transfer reply parser: random
// and damaged input never crashes them and never yields a row the text
// does not say; damaged replies handed over by a terminal never lead to a
// wrong row or to a release of records that did not arrive.

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include "domain/ledger/record_store.h"
#include "domain/terminals/bridge.h"
#include "store_fixture.h"

using namespace canteen;
using namespace canteen::domain;
using canteen::storetest::StoreEnv;

namespace {

// A column of the fixed-width record text: a zero-based offset and a length in characters. The
// columns below end at 51, the full record length. The gap from 31 to 41 between kAmount and
// kSerial is the time, which the damage test reads as five two-digit pairs.
struct Field {
    int from, width;
};
constexpr Field kManager{0, 3}, kCard{3, 10}, kType{13, 2}, kLeft{15, 8}, kAmount{23, 8}, kSerial{41, 5}, kMachine{46, 5};

// Compares with ASCII '0' to '9', so digits of other scripts, signs and blanks fail. An empty
// string fails too, so a column beyond the end of a short text can't pass as a number.
bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Builds a well-formed record with a date from 2021-05-01 up to the day before today, so today
// must lie after that start. The time has whole minutes only, which lets callers compare it with a
// row's minute-precision dateTime. If when is given, it receives the time used.
QString randomRecord(QRandomGenerator& rng, const QDate& today, QDateTime* when = nullptr)
{
    const QDateTime t(QDate(2021, 5, 1).addDays(rng.bounded(qint64(QDate(2021, 5, 1).daysTo(today)))),
                      QTime(rng.bounded(24), rng.bounded(60)));
    if (when)
        *when = t;
    // The index bound below must stay equal to the number of entries here. Type 99 is left out
    // because the damage test expects an Invalid verdict for it alone.
    const int types[] = {0, 1, 2, 3, 5, 6, 7, 8, 12, 20};
    return sim::record::format(rng.bounded(1000), 10001 + rng.bounded(300), types[rng.bounded(10)], rng.bounded(10000000),
                               rng.bounded(10000000), t, rng.bounded(1, 99999), rng.bounded(1, 65535));
}

// Applies one to four edits: three in five overwrite a character, one in five cuts the tail, one
// in five inserts. An overwrite may pick the character already there, so the result can still be a
// sound record.
QString mutate(QString text, QRandomGenerator& rng)
{
    // Besides digits this offers blanks, signs, the reply's own separators, a control character
    // and characters outside ASCII.
    const QString alphabet = QStringLiteral("0123456789 -+AZaz|[]{}.\t\x01\u00e9\u4e2d");
    const int edits = 1 + rng.bounded(4);
    for (int e = 0; e < edits; ++e) {
        switch (rng.bounded(5)) {
        case 0:
        case 1:
        case 2:
            if (!text.isEmpty())
                text[rng.bounded(text.size())] = alphabet[rng.bounded(alphabet.size())];
            break;
        // The bound of size + 1 allows a cut that removes nothing, and keeps the bound above zero
        // once the text is empty.
        case 3: text.truncate(rng.bounded(text.size() + 1)); break;
        default: text.insert(rng.bounded(text.size() + 1), alphabet[rng.bounded(alphabet.size())]); break;
        }
    }
    return text;
}

TEST(RecordParser, SoundRecordsGiveTheirValues)
{
    QRandomGenerator rng(11);
    const QDate today(2026, 12, 31);
    for (int i = 0; i < 5000; ++i) {
        QDateTime when;
        const QString text = randomRecord(rng, today, &when);
        RecordRow row;
        // Stops the test at the first refusal, because the fields of a refused row would say
        // nothing.
        ASSERT_EQ(ParseRecord(text, today, row), RecordVerdict::Row) << text.toStdString();
        EXPECT_EQ(row.dateTime, when.toString("yyyy-MM-dd HH:mm")) << text.toStdString();
        EXPECT_EQ(row.kh, text.mid(3, 10).toLongLong());
        EXPECT_EQ(row.serial, text.mid(41, 5).toLongLong());
        // The text holds hundredths and the row a fraction: 1250 in the column is 12.5 in the row.
        // Rounding after the multiplication keeps floating-point error out of the comparison.
        EXPECT_EQ(qRound64(row.value * 100), text.mid(23, 8).toLongLong());
    }
}

TEST(RecordParser, DamagedRecordsNeverGiveAWrongRow)
{
    QRandomGenerator rng(12);
    const QDate today(2026, 12, 31);
    int rows = 0;
    for (int i = 0; i < 50000; ++i) {
        const QString text = mutate(randomRecord(rng, today), rng);
        RecordRow row;
        const RecordVerdict v = ParseRecord(text, today, row);
        if (v == RecordVerdict::Invalid) {
            // Invalid is reserved for type 99, which only a mutation can produce here. Other
            // refusals are accepted below without asking for the reason.
            EXPECT_EQ(text.mid(13, 2), "99");
            continue;
        }
        if (v != RecordVerdict::Row)
            continue;
        ++rows;
        // A row only from fields that are numbers; values as written.
        for (Field f : {kManager, kCard, kType, kLeft, kAmount, kSerial, kMachine}) {
            const QString s = text.mid(f.from, f.width);
            // mid() returns a shorter string at the end of the text, and three digits of a
            // five-digit column would still pass allDigits, so the width is checked first.
            ASSERT_EQ(s.size(), f.width) << text.toStdString();
            ASSERT_TRUE(allDigits(s)) << text.toStdString();
        }
        for (int at : {31, 33, 35, 37, 39})
            ASSERT_TRUE(allDigits(text.mid(at, 2))) << text.toStdString();
        EXPECT_EQ(row.kh, text.mid(3, 10).trimmed().toLongLong()) << text.toStdString();
        EXPECT_EQ(row.serial, text.mid(41, 5).trimmed().toLongLong()) << text.toStdString();
        EXPECT_EQ(row.macId, text.mid(46, 5).trimmed().toLongLong()) << text.toStdString();
        EXPECT_EQ(qRound64(row.left * 100), text.mid(15, 8).trimmed().toLongLong()) << text.toStdString();
        // Digits alone don't make a date: day 31 in a 30-day month has to be refused by the
        // parser, not passed on in a row.
        const QDateTime t = QDateTime::fromString(row.dateTime, "yyyy-MM-dd HH:mm");
        ASSERT_TRUE(t.isValid()) << text.toStdString();
        // Offsets 8, 11 and 14 of yyyy-MM-dd HH:mm are day, hour and minute, matched with text
        // columns 35, 37 and 39.
        EXPECT_EQ(row.dateTime.mid(8, 2), text.mid(35, 2)) << text.toStdString();
        EXPECT_EQ(row.dateTime.mid(11, 2), text.mid(37, 2)) << text.toStdString();
        EXPECT_EQ(row.dateTime.mid(14, 2), text.mid(39, 2)) << text.toStdString();
        // Replay accepts only 51 characters.
        if (text.size() != 51) {
            EXPECT_FALSE(ParseReplayRecord(text, today).has_value());
        }
    }
    // Without this floor a parser that refused everything would pass the test.
    EXPECT_GT(rows, 1000); // the mutations leave many records readable
}

// Brackets and braces may be mixed and blanks may stand between the groups, but not inside a
// number. Each '|' opens a record, so a lone trailing one yields one empty record. The announced
// count need not match the records present: a count of 2 with one record still parses, and
// comparing them is left to the caller.
TEST(GatherReplyParser, HeaderForms)
{
    struct Case {
        QByteArray reply;
        bool ok;
        long long machine, count, address;
        int records;
    } cases[] = {
        {"[10002][2][77]|a|b", true, 10002, 2, 77, 2},
        {"{10002}{2}{77}|a|b", true, 10002, 2, 77, 2},
        {" [10002] [2]  [77]|a", true, 10002, 2, 77, 1},
        {"[10002}{0]{77]", true, 10002, 0, 77, 0},
        {"[10002][0][77]|", true, 10002, 0, 77, 1},
        {"[10002][-1][77]", true, 10002, -1, 77, 0},
        {"[10002][2]|a|b", false, 0, -1, 0, 0},
        {"[10002][2][77][5]|a", false, 0, -1, 0, 0},
        {"[10002][x][77]|a", false, 0, -1, 0, 0},
        {"[10002][2 ][77]|a", false, 0, -1, 0, 0},
        {"[99999999999999999999][2][77]", false, 0, -1, 0, 0},
        {"", false, 0, -1, 0, 0},
        {"|||", false, 0, -1, 0, 0},
        {"garbage", false, 0, -1, 0, 0},
    };
    for (const auto& c : cases) {
        const GatherReply g = ParseGatherReply(c.reply);
        EXPECT_EQ(g.ok, c.ok) << c.reply.constData();
        EXPECT_EQ(g.delivered, c.count) << c.reply.constData();
        // After a failed parse only delivered is defined for this test, as -1. A header announcing
        // -1 gives the same value with ok set, so callers have to look at ok.
        if (c.ok) {
            EXPECT_EQ(g.machine, c.machine) << c.reply.constData();
            EXPECT_EQ(g.releaseAddress, c.address) << c.reply.constData();
            EXPECT_EQ(g.records.size(), c.records) << c.reply.constData();
        }
    }
}

TEST(GatherReplyParser, RandomBytesNeverCrash)
{
    QRandomGenerator rng(13);
    const QByteArray alphabet("0123456789[]{}| -x\xff\x01");
    for (int i = 0; i < 100000; ++i) {
        // Lengths run from 0 to 39, so the empty reply is covered as well.
        QByteArray reply(rng.bounded(40), '\0');
        for (char& c : reply)
            c = alphabet[rng.bounded(alphabet.size())];
        const GatherReply g = ParseGatherReply(reply);
        // Whatever the bytes are, an accepted reply has as many records as separators, and a
        // refused one reports -1.
        if (g.ok)
            ASSERT_EQ(g.records.size(), reply.count('|')) << reply.toHex().constData();
        else
            ASSERT_EQ(g.delivered, -1);
    }
}

// Damaged transfers handed over by a scripted terminal: no wrong row, and
// a release only when every announced record arrived.
class DamagedTransfers : public ::testing::Test, public StoreEnv {};

TEST_F(DamagedTransfers, NoWrongRowAndNoReleaseOfMissingRecords)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(STORE_THROWING_DRIVER), site.folder() + "CY/FAKE.DLL"));
    const QString path = DriverPathForModel("FAKE");
    QRandomGenerator rng(14);
    const QDate today = clock.now().date();
    // Texts are added before any damage, so a record later dropped or garbled is still listed. The
    // final check therefore asks only that stored rows are sound, not that every sound record was
    // stored.
    QSet<QString> sound; // every sound record text handed over
    int releases = 0, expectedReleases = 0;
    for (int i = 0; i < 300; ++i) {
        const int n = 1 + rng.bounded(8);
        QList<QByteArray> records;
        for (int r = 0; r < n; ++r) {
            const QString text = randomRecord(rng, today);
            sound.insert(text);
            records << text.toLatin1();
        }
        // Terminal, announced count and release address: round 5 with two records starts with
        // [7][2][1005].
        QByteArray header = "[7][" + QByteArray::number(n) + "][" + QByteArray::number(1000 + i) + "]";
        QByteArray reply = header + "|" + records.join('|');
        // True means a release is required. False only means it isn't, since some damage leaves
        // the transfer whole.
        bool releasable = true;
        switch (rng.bounded(5)) {
        case 0: break;
        case 1: // cut anywhere
            // The bound excludes the full size, so at least one byte is lost.
            reply.truncate(rng.bounded(reply.size()));
            releasable = false;
            break;
        case 2: // one record missing
            records.removeAt(rng.bounded(records.size()));
            // With no record left the '|' has to go too, or the parser would count one empty
            // record and a transfer of one would look complete.
            reply = header + (records.isEmpty() ? QByteArray() : "|" + records.join('|'));
            releasable = false;
            break;
        case 3: // bytes garbled inside the records
            for (int k = 0; k < 3; ++k)
                reply[header.size() + 1 + rng.bounded(reply.size() - header.size() - 1)] = "X |]"[rng.bounded(4)];
            releasable = false;
            break;
        default: // garbled header
            // The replacement may be the '[' that was already there, which leaves the reply
            // undamaged.
            reply[rng.bounded(header.size())] = "x|-["[rng.bounded(4)];
            releasable = false;
            break;
        }
        // The scripted driver takes its count and reply from the environment, so both are set
        // before the gather.
        qputenv("STORE_FAKE_COUNT", QByteArray::number(n));
        qputenv("STORE_FAKE_REPLY", reply);
        int machine = 7, count = 0;
        // The driver's release report is read before and after the gather, and a change in the
        // part before the first ':' counts as a release. Comparing the two needs no reset between
        // rounds.
        const QByteArray before = [&] {
            QByteArray r;
            const QByteArray in("7");
            CallDriver(path, "store_fake_released", &in, &r, 256);
            return r;
        }();
        const bool ok = GatherTerminal(path, db(), machine, "cy_F_7", count);
        QByteArray after;
        const QByteArray in("7");
        CallDriver(path, "store_fake_released", &in, &after, 256);
        const bool released = after.split(':').value(0) != before.split(':').value(0);
        if (released)
            ++releases;
        if (releasable) {
            ++expectedReleases;
            EXPECT_TRUE(ok && released) << reply.constData();
        }
        // A reply cut short or missing records is never released; garbled
        // bytes may leave a whole, readable transfer (then it is released).
        if (!releasable && released) {
            // Parses the same reply again: a release in a damaged round is accepted only if the
            // header still announces n and n records are present.
            const GatherReply g = ParseGatherReply(reply);
            EXPECT_TRUE(g.ok && g.delivered == n && g.records.size() == n) << reply.constData();
        }
    }
    // Not an equality, because garbled rounds may rightly release as well.
    EXPECT_EQ(releases >= expectedReleases, true);
    // Every row in cyBillRecord is one of the sound records, field for field.
    auto ds = db().query("select nKh, nSerial, strDateTime, nMacID, nValue, nLeft, nManageCard, nTypeID from cyBillRecord");
    // Keys are built in the column order of the query above, with amounts as whole hundredths so
    // that both sides give the same text. Only rows with the Staging target are entered, so any
    // other row found in cyBillRecord counts as wrong.
    QSet<QString> soundRows;
    for (const QString& text : sound) {
        RecordRow row;
        if (ParseRecord(text, today, row) == RecordVerdict::Row && row.target == MappedTarget::Staging)
            soundRows.insert(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                 .arg(row.kh)
                                 .arg(row.serial)
                                 .arg(row.dateTime)
                                 .arg(row.macId)
                                 .arg(qRound64(row.value * 100))
                                 .arg(qRound64(row.left * 100))
                                 .arg(row.manageCard)
                                 .arg(row.typeId));
    }
    int wrong = 0;
    for (int r = 0; r < ds->recordCount(); ++r) {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                .arg(ds->valueAt(r, 0).toInt())
                                .arg(ds->valueAt(r, 1).toInt())
                                .arg(ds->valueAt(r, 2).toString())
                                .arg(ds->valueAt(r, 3).toInt())
                                .arg(qRound64(ds->valueAt(r, 4).toDouble() * 100))
                                .arg(qRound64(ds->valueAt(r, 5).toDouble() * 100))
                                .arg(ds->valueAt(r, 6).toInt())
                                .arg(ds->valueAt(r, 7).toInt());
        if (!soundRows.contains(key))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // Guards against an empty table passing the check. About 60 of the 300 rounds are undamaged
    // and average 4.5 records, some 270 in all, though not every type need land here.
    EXPECT_GT(ds->recordCount(), 100);
}

} // namespace
