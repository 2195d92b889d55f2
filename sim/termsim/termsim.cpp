/*
 * Plays canteen card terminals over loopback TCP, so that driver code can gather records, send
 * parameters and meet injected faults without hardware. Worker owns the listeners on a thread of
 * its own and passes each received line to Shared, which looks up the terminal by machine number
 * and endpoint and changes its state under one mutex. TermSim starts and stops that thread and
 * offers the same state to the caller's thread. A link must send HELLO before any operation. Fills
 * and added records go to both a terminal's held records and its history ring, and keep the cards'
 * balances and serials in step.
 */
#include "sim/termsim/termsim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/dynlib/driver_abi.h"
#include "platform/text/codepage.h"
#include "sim/protocol.h"
#include "sim/termsim/params.h"

namespace canteen::sim {

using driver::fromHex;
using driver::toHex;

namespace {

// Size of the history ring. Points run from 1 to this number, which fits the two bytes
// GetDevHistoryPoint gives each of them.
constexpr int kHistoryCapacity = 32000;
// Operation lines beyond this many are still carried out but no longer logged, which bounds the
// log in a long run.
constexpr int kMaxOperationsLogged = 20000;

// The device type is checked before the model: a meal-order terminal gets "K6.D" plus the model's
// last character, so an RK840 becomes "K6.D0". Any other unknown model gets "K6.00".
QString defaultVersion(const QString& model, const QString& devType)
{
    const QString m = model.trimmed().toUpper();
    if (devType == QStringLiteral("报餐机"))
        return QStringLiteral("K6.D") + m.right(1);
    static const QMap<QString, QString> versions = {
        {"RK730", "K7.30"}, {"RK840", "K8.40"}, {"DK840", "K8.41"}, {"K731", "K7.31"}, {"K741", "K7.41"},  {"K743", "K7.43"},
        {"K745", "K7.45"},  {"K256", "K2.56"},  {"K290", "K2.90"},  {"K960", "Z9.K6"}, {"WK730", "W7.W3"}, {"WK840", "W8.W4"},
        {"DN840", "W8.W5"}, {"W715", "W7.W1"},  {"W725", "W7.W2"},  {"W6", "W6.W0"},   {"WT08", "W0.T8"},
    };
    return versions.value(m, QStringLiteral("K6.00"));
}

// Models whose transfer header line ends in "C"; the others get "S".
bool curlyHeader(const QString& model)
{
    const QString m = model.trimmed().toUpper();
    return m == "K256" || m == "K290" || m == "K960" || m == "WT08";
}

// Endpoint of a terminal: COMn is host 1 of the run's loopback block, port 20000+n.
bool endpointOf(const TerminalConfig& c, QHostAddress& address, int& port)
{
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const QString ip = c.ip.trimmed();
    auto m = com.match(ip);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // The pattern lets COM0 to COM999 through, so the range is checked here.
        if (n < 1 || n > 255)
            return false;
        address = QHostAddress(QString::fromStdString(driver::serialLineHost()));
        port = driver::kSerialLineBasePort + n;
        return true;
    }
    QHostAddress a;
    if (!a.setAddress(ip) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if ((a.toIPv4Address() >> 24) != 127)
        return false;
    // Port 0 is allowed: the system then picks a free port, and start records the one that was
    // bound.
    if (c.port < 0 || c.port > 65535)
        return false;
    address = a;
    port = c.port;
    return true;
}

// A link belongs to a terminal when their keys are equal strings, so the listeners, start and
// moveTerminal must all build the key here.
QString endpointKey(const QHostAddress& a, int port)
{
    return a.toString() + QLatin1Char(':') + QString::number(port);
}

bool toNumber(const std::string& s, long long& v)
{
    return driver::parseInteger(s, v);
}

QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The payload travels as hex digits, so raw bytes such as a newline or a space cannot break the
// line protocol.
std::string okLine(const QByteArray& payload = {})
{
    return "OK " + toHex(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size()))) + "\n";
}

std::string errLine(const char* word)
{
    return std::string("ERR ") + word + "\n";
}

// Spoils only the text about to be sent; the stored record is untouched. BadDate first pads or
// cuts to the full record length so that offsets 33 to 36 exist, Letters keeps the length but has
// no digits, and Short stops at 30 characters.
QString garbageRecord(GarbageKind kind, const QString& original, QRandomGenerator& rng)
{
    switch (kind) {
    case GarbageKind::BadDate: {
        QString r = original.leftJustified(driver::kRecordLength, QLatin1Char('0'), true);
        r.replace(33, 4, QStringLiteral("1332")); // month 13, day 32
        return r;
    }
    case GarbageKind::Letters: {
        QString r;
        for (int i = 0; i < driver::kRecordLength; ++i)
            r.append(QChar('A' + static_cast<int>(rng.bounded(26))));
        return r;
    }
    case GarbageKind::Short: return original.left(30);
    }
    return original;
}

} // namespace

// ------------------------------------------------------------ terminal state

QDateTime TerminalState::now() const
{
    // Only the difference to the program's clock is stored, so a terminal that was set an hour
    // ahead keeps running an hour ahead.
    return Clock::current().now().addMSecs(clockOffsetMs);
}

QString TerminalState::version() const
{
    // A version set in the configuration wins over the one derived from model and device type.
    return config.version.isEmpty() ? defaultVersion(config.model, config.devType) : config.version;
}

// The first letter of the version, so a terminal given another version changes family too.
QChar TerminalState::familyLetter() const
{
    const QString v = version();
    return v.isEmpty() ? QChar('K') : v.at(0);
}

// XORs each stored byte with the mask byte at its place, for at most six bytes. The cast keeps
// bytes above 0x7F from being sign-extended before the XOR.
QString TerminalState::passwordText() const
{
    QString out;
    for (int i = 0; i < password.size() && i < 6; ++i)
        out.append(QChar(static_cast<unsigned char>(password.at(i)) ^ driver::kTerminalPasswordMask[i]));
    return out;
}

// The title is held as the raw bytes received and is decoded from GBK only when asked for.
QString TerminalState::receiptTitleText() const
{
    return text::decode(receiptTitle, text::CodePage::Gbk);
}

QString TerminalState::receiptFooterText() const
{
    return text::decode(receiptFooter, text::CodePage::Gbk);
}

// ------------------------------------------------------------ shared state

struct TermSim::Shared {
    // Guards every field of this struct and is not recursive. hello, handle, answerLost,
    // afterOperation and control lock it themselves; find, account, appendRecord, transfer and
    // fill expect the caller to hold it, and locking again inside them would deadlock.
    mutable QMutex mutex;
    QMap<int, TerminalState> terminals;
    QMap<int, QString> endpointOfTerminal; // jh -> "ip:port"
    // The "move" command (TermSim::moveTerminal), set while the simulator runs.
    std::function<QString(const QStringList&)> moveCommand;
    // Heard after each operation on a terminal, before its answer goes out.
    std::function<void(int, const QString&)> operationHook;
    // The fixed seed makes the random letters of garbage records the same from run to run.
    QRandomGenerator garbageRng{20240601u};
    // The fleet's cards (by number) and the ones fills pick from.
    QMap<qint64, FleetCard> cards;
    // These two lists hold numbers only; the cards' balances and serials live in `cards`.
    QList<qint64> staffCards;
    QList<qint64> managementCards;

    Shared() { setCards(defaultCards()); }

    // Cards 1 to 4 are management cards and 10001 to 10300 are staff cards. A balance of -1 means
    // not decided yet; the first fill event that picks the card gives it an opening balance.
    static QList<FleetCard> defaultCards()
    {
        QList<FleetCard> list;
        for (qint64 kh = 1; kh <= 4; ++kh)
            list.append({kh, 0, 0, true, QDateTime()});
        for (qint64 kh = 10001; kh <= 10300; ++kh)
            list.append({kh, 0, -1, false, QDateTime()});
        return list;
    }

    // Replaces the fleet and rebuilds both pick lists with it, so that each number a fill can draw
    // has an entry in `cards`.
    void setCards(const QList<FleetCard>& list)
    {
        cards.clear();
        staffCards.clear();
        managementCards.clear();
        for (const FleetCard& c : list) {
            cards.insert(c.number, c);
            (c.management ? managementCards : staffCards).append(c.number);
        }
    }

    // Creates an unknown card on first use. It does not join staffCards, so a card known only from
    // an added record is never drawn by a fill.
    FleetCard& account(qint64 number)
    {
        auto it = cards.find(number);
        if (it == cards.end())
            it = cards.insert(number, FleetCard{number, 0, -1, false, QDateTime()});
        return *it;
    }

    // Serials fill a five-digit field, so 99999 is followed by 1; 0 is left for a card that has no
    // transaction yet.
    static int nextSerialAfter(int serial) { return serial >= 99999 ? 1 : serial + 1; }

    // `close` ends the link after `data` has gone out. Empty data with close set is a link that
    // drops without any answer.
    struct Reply {
        std::string data;
        bool close = false;
    };

    // The pointer leads into the map and is good only while the lock is held, since moving a
    // terminal or restarting removes entries.
    TerminalState* find(int jh)
    {
        auto it = terminals.find(jh);
        return it == terminals.end() ? nullptr : &*it;
    }

    // Consumes one strike of a fault.
    static void strike(TerminalState& t, int index)
    {
        // A positive count goes down by one and the fault is removed at 0; a negative count lasts
        // until the faults are cleared. Callers must read the fault's amount before the strike,
        // because the entry may be gone afterwards.
        Fault& f = t.faults[index];
        if (f.times > 0 && --f.times == 0)
            t.faults.removeAt(index);
    }

    // Returns the first match in the order the faults were injected, or -1. Without arguments the
    // kind alone decides; with `op` the fault must name that operation; with `anyOp` a fault that
    // names none matches as well.
    static int findFault(const TerminalState& t, FaultKind kind, const QString& op = QString(), bool anyOp = false)
    {
        for (int i = 0; i < t.faults.size(); ++i) {
            const Fault& f = t.faults[i];
            if (f.kind != kind)
                continue;
            if (anyOp && f.operation.isEmpty())
                return i;
            if (!op.isEmpty() && f.operation.compare(op, Qt::CaseInsensitive) == 0)
                return i;
            if (op.isEmpty() && !anyOp)
                return i;
        }
        return -1;
    }

    // Every record goes to two places: the queue of held records, which the program releases by
    // address, and the history ring, which it never empties. The caller advances the serial
    // afterwards, because the record takes the current one.
    void appendRecord(TerminalState& t, const QString& text, const QDateTime& when)
    {
        StoredRecord r;
        r.address = t.nextAddress++;
        r.serial = t.nextSerial;
        r.text = text;
        t.held.append(r);
        if (t.history.size() < kHistoryCapacity) {
            t.history.append(text);
            t.historyTimes.append(when);
        } else {
            // historyTotal counts every record ever stored, so once the ring is full its remainder
            // is the oldest place: record 32001 finds a total of 32000 and overwrites index 0.
            const int at = static_cast<int>(t.historyTotal % kHistoryCapacity);
            t.history[at] = text;
            t.historyTimes[at] = when;
        }
        ++t.historyTotal;
    }

    // The text carries the card's next serial, but neither the card nor the terminal changes. Two
    // calls in a row therefore give the same serial until the record is added.
    QString makeRecord(TerminalState& t, qint64 card, int type, qint64 balance, qint64 amount, const QDateTime& when, int manager)
    {
        return record::format(manager, card, type, balance, amount, when, nextSerialAfter(account(card).serial), t.config.jh);
    }

    // This is the terminal's own counter, kept in StoredRecord; the serial inside the record text
    // is the card's.
    void advanceSerial(TerminalState& t) { t.nextSerial = t.nextSerial >= 99999 ? 1 : t.nextSerial + 1; }

    // HELLO on a new link: false refuses it.
    bool hello(const QString& endpoint, const std::vector<std::string>& words, int& linkedJh)
    {
        QMutexLocker guard(&mutex);
        linkedJh = -1;
        // With a machine number the terminal must exist and be played on the very endpoint the
        // link came in on; knowing the number of a terminal elsewhere is not enough.
        if (words.size() >= 2) {
            std::string jhText;
            long long jh = 0;
            if (!fromHex(words[1], jhText) || !toNumber(jhText, jh))
                return false;
            TerminalState* t = find(static_cast<int>(jh));
            if (!t || endpointOfTerminal.value(t->config.jh) != endpoint)
                return false;
            // The attempt is logged before the fault strikes, so a refused link also shows up
            // among the operations.
            int f = findFault(*t, FaultKind::RefuseLink);
            t->operations.append(QStringLiteral("OpenComm"));
            if (f >= 0) {
                strike(*t, f);
                return false;
            }
            linkedJh = t->config.jh;
            return true;
        }
        // Without a machine number the line itself is opened: it is refused
        // while any terminal on it refuses links.
        bool refuse = false;
        // Goes through all terminals on the line without stopping at the first refusal, so each
        // one logs the attempt and each matching fault loses a strike.
        for (auto it = terminals.begin(); it != terminals.end(); ++it) {
            if (endpointOfTerminal.value(it.key()) != endpoint)
                continue;
            it->operations.append(QStringLiteral("OpenComm"));
            int f = findFault(*it, FaultKind::RefuseLink);
            if (f >= 0) {
                strike(*it, f);
                refuse = true;
            }
        }
        return !refuse;
    }

    Reply handle(const QString& endpoint, const std::string& line);
    // The machine number and operation of an operation line.
    static bool operationOf(const std::string& line, int& jh, QString& op)
    {
        // Reads the line a second time, apart from handle: the operation name is plain text and
        // the machine number is a hex word.
        const std::vector<std::string> words = driver::splitWords(line);
        std::string jhText;
        long long number = -1;
        if (words.size() < 2 || !fromHex(words[1], jhText) || !toNumber(jhText, number))
            return false;
        jh = static_cast<int>(number);
        op = QString::fromStdString(words[0]);
        return true;
    }

    // True when the answer to an operation carried out is to be lost (a
    // LoseAnswer fault strikes).
    bool answerLost(const std::string& line)
    {
        // Asked after handle has run, so the terminal's state has already changed and only the
        // answer disappears. A DropLink fault on an ordinary operation strikes before anything is
        // done.
        int jh = -1;
        QString op;
        if (!operationOf(line, jh, op))
            return false;
        QMutexLocker guard(&mutex);
        TerminalState* t = find(jh);
        const int f = t ? findFault(*t, FaultKind::LoseAnswer, op) : -1;
        if (f < 0)
            return false;
        strike(*t, f);
        return true;
    }

    // Tells the operation hook about an operation line just answered.
    void afterOperation(const std::string& line)
    {
        // The hook is copied under the lock and called without it, so that it may itself call
        // TermSim methods that take the lock.
        std::function<void(int, const QString&)> hook;
        {
            QMutexLocker guard(&mutex);
            hook = operationHook;
        }
        int jh = -1;
        QString op;
        if (hook && operationOf(line, jh, op))
            hook(jh, op);
    }
    Reply transfer(TerminalState& t, const QString& op, const std::vector<std::string>& items);
    QString control(const QString& command);
    int fill(const QList<FillRequest>& requests, QString* error = nullptr);
};

// Works through one line in fixed steps: decode the words, find the terminal, log, apply refuse
// and drop faults, then carry out the operation. The faults come first, so a struck operation
// leaves records and parameters unchanged.
TermSim::Shared::Reply TermSim::Shared::handle(const QString& endpoint, const std::string& line)
{
    std::vector<std::string> words = driver::splitWords(line);
    if (words.empty())
        return {errLine("empty"), false};
    const QString op = QString::fromStdString(words[0]);
    std::vector<std::string> items;
    // Every word after the operation name is hex. The machine number becomes items[0], so item(1)
    // below is the first real argument.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string item;
        if (!fromHex(words[i], item))
            return {errLine("syntax"), false};
        items.push_back(std::move(item));
    }
    long long jh = -1;
    if (items.empty() || !toNumber(items[0], jh))
        return {errLine("machine"), false};

    // Held until the answer is built, so that an operation never sees a terminal half changed by a
    // fill or another link.
    QMutexLocker guard(&mutex);
    TerminalState* tp = find(static_cast<int>(jh));
    if (!tp || endpointOfTerminal.value(tp->config.jh) != endpoint)
        return {errLine("noterminal"), false}; // nobody answers on the line
    TerminalState& t = *tp;
    // Logged before the faults are looked at, so operations that are refused or cut count too.
    if (t.operations.size() < kMaxOperationsLogged)
        t.operations.append(op);

    int f = findFault(t, FaultKind::RefuseOperation, op);
    if (f >= 0) {
        strike(t, f);
        return {errLine("refused"), false};
    }
    // For the two gathers DropLink is left to transfer, where its amount says after how many
    // records the link is cut.
    const bool isTransfer =
        op.compare("GatherDevRecords", Qt::CaseInsensitive) == 0 || op.compare("GatherDevHistoryData", Qt::CaseInsensitive) == 0;
    if (!isTransfer) {
        f = findFault(t, FaultKind::DropLink, op);
        if (f >= 0) {
            strike(t, f);
            return {std::string(), true};
        }
    }
    if (isTransfer)
        return transfer(t, op, items);

    // Names compare without regard to case. An absent argument reads as an empty string, which the
    // length and value checks below then refuse.
    auto is = [&](const char* name) { return op.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    auto item = [&](std::size_t i) { return i < items.size() ? items[i] : std::string(); };
    auto number = [&](std::size_t i, long long& v) { return i < items.size() && toNumber(items[i], v); };
    auto ok = [](const QByteArray& payload = {}) { return Reply{okLine(payload), false}; };
    auto refuse = [](const char* word) { return Reply{errLine(word), false}; };

    // Counts what is still held. Gathering does not lower it; DelDevRecordAddr and InitDevice do.
    if (is("GetDevRecordCount"))
        return ok(QByteArray::number(t.held.size()));
    // Releases everything up to an address. With addresses 1 to 10 held and 6 gathered, address 6
    // drops 1 to 6 while 7 is refused. Asking for 6 again drops nothing and still succeeds.
    if (is("DelDevRecordAddr")) {
        long long address = 0;
        if (!number(1, address) || address < 0)
            return refuse("address");
        // Only records the program has seen may go.
        if (address > static_cast<long long>(t.handedUpTo))
            return refuse("notgathered");
        int dropped = 0;
        while (!t.held.isEmpty() && t.held.first().address <= address) {
            t.held.removeFirst();
            ++dropped;
        }
        t.released += dropped;
        return ok();
    }
    // Translates a time range into ring positions for the history gather that follows. The range
    // is two groups of year, month, day, hour and minute, two digits each.
    if (is("GetDevHistoryPoint")) {
        const std::string range = item(1);
        if (range.size() != 20)
            return refuse("range");
        int v[10];
        for (int i = 0; i < 10; ++i) {
            long long n = 0;
            if (!toNumber(range.substr(static_cast<std::size_t>(i) * 2, 2), n))
                return refuse("range");
            v[i] = static_cast<int>(n);
        }
        // The terminal's own date, not the computer's, decides how a folded year and month is read
        // back.
        const QDate today = t.now().date();
        auto at = [&](int base, int second) {
            int year = 0, month = 0;
            record::decodeYearMonth(v[base], v[base + 1], today, year, month);
            return QDateTime(QDate(year, month, v[base + 2]), QTime(v[base + 3], v[base + 4], second));
        };
        // The end is taken to second 59, so that records of the last minute are included.
        const QDateTime start = at(0, 0), end = at(5, 59);
        if (!start.isValid() || !end.isValid())
            return refuse("range");
        const int size = static_cast<int>(t.history.size());
        // Until the ring has overflowed the oldest record is at index 0; with a total of 32005 it
        // is at index 5, the next place to be overwritten.
        const int begin = t.historyTotal > kHistoryCapacity ? static_cast<int>(t.historyTotal % kHistoryCapacity) : 0;
        int firstPoint = -1, lastPoint = -1;
        for (int i = 0; i < size; ++i) {
            // Goes from oldest to newest, so a range that runs over the end of the array can give
            // a last point below the first one.
            const int index = (begin + i) % size;
            const QDateTime& when = t.historyTimes[index];
            if (when >= start && when <= end) {
                if (firstPoint < 0)
                    firstPoint = index + 1;
                lastPoint = index + 1;
            }
        }
        // The gather takes the points after `first` up to `last`.
        int first = 0, last = 0;
        // The start is moved back by one because the gather excludes it. With no record in range
        // both stay 0, and a gather from 0 to 0 delivers nothing.
        if (firstPoint > 0) {
            first = firstPoint - 1;
            last = lastPoint;
        }
        // High byte first: point 31000 is sent as 0x79 0x18.
        QByteArray reply;
        reply.append(char(first >> 8)).append(char(first & 0xFF)).append(char(last >> 8)).append(char(last & 0xFF));
        return ok(reply);
    }
    // Answers six binary bytes. The year is sent as an offset from 2000 and must fit one byte, so
    // a clock outside 2000 to 2255 is refused.
    if (is("GetDevTime")) {
        const QDateTime n = t.now();
        const int year = n.date().year() - 2000;
        if (year < 0 || year > 255)
            return refuse("clock");
        QByteArray r;
        r.append(char(year)).append(char(n.date().month())).append(char(n.date().day()));
        r.append(char(n.time().hour())).append(char(n.time().minute())).append(char(n.time().second()));
        return ok(r);
    }
    // The first 19 characters are the time and whatever follows is the time key. A command without
    // a key leaves the previous one in place.
    if (is("SetDevTime")) {
        const QString text = QString::fromLatin1(item(1).c_str());
        const QDateTime when = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!when.isValid())
            return refuse("time");
        t.clockOffsetMs = Clock::current().now().msecsTo(when);
        t.timeSet = text.left(19);
        const QString key = text.mid(19).trimmed();
        if (!key.isEmpty())
            t.timeKey = key;
        return ok();
    }
    if (is("GetDevVer"))
        return ok(t.version().toLatin1());
    // For version "K8.40" the answer is "SIMK01".
    if (is("GetDevInfo")) {
        QByteArray r("SIM");
        r.append(t.familyLetter().toLatin1()).append("01");
        return ok(r);
    }
    // Sends the bytes as stored, still under the mask; passwordText is what makes them readable.
    if (is("GetDevPwd"))
        return ok(t.password);
    // Only counted: the held records and the mark of what has been handed over stay as they are.
    if (is("MoveDevFirst")) {
        ++t.moveFirstCount;
        return ok();
    }
    if (is("EmptyDevBlack")) {
        ++t.emptyBlackCount;
        t.blacklist.clear();
        return ok();
    }
    if (is("InitDevice")) {
        // Factory state: every record, list and parameter goes; the security
        // password set just before stays.
        ++t.initCount;
        // nextAddress and handedUpTo must be reset together. If the old mark stayed, new records
        // with low addresses could be deleted before anyone had gathered them. The clock, the
        // presented card and the injected faults are not touched.
        t.held.clear();
        t.history.clear();
        t.historyTimes.clear();
        t.historyTotal = 0;
        t.nextAddress = 1;
        t.handedUpTo = 0;
        t.nextSerial = 1;
        t.blacklist.clear();
        t.xiaoCan = false;
        t.cardClass = 255;
        t.discounts.clear();
        t.autoDE.clear();
        t.limits.clear();
        t.receiptTitle.clear();
        t.receiptFooter.clear();
        t.timeKey.clear();
        return ok();
    }
    // Takes six raw bytes and stores them without removing the mask.
    if (is("SetDevSysPwd")) {
        if (item(1).size() != 6)
            return refuse("length");
        t.password = bytes(item(1));
        return ok();
    }
    if (is("SetDevXiaoCan")) {
        if (item(1) != "0" && item(1) != "1")
            return refuse("value");
        t.xiaoCan = item(1) == "1";
        return ok();
    }
    // Takes the whole byte: a value of 5 has bits 0 and 2 set and so accepts classes 1 and 3.
    if (is("SetDevCardClass")) {
        long long c = 0;
        if (!number(1, c) || c < 0 || c > 255)
            return refuse("value");
        t.cardClass = static_cast<int>(c);
        return ok();
    }
    // Eight bytes, one for each of the classes 1 to 8, stored as one block; it is decoded only
    // when the parameters are read.
    if (is("SetDevZkInfo")) {
        if (item(1).size() != 8)
            return refuse("length");
        t.discounts = bytes(item(1));
        return ok();
    }
    // Each call replaces one of the six slots and leaves the others alone. The slot number is
    // checked before it becomes a map key.
    if (is("SetDevAutoDE")) {
        long long slot = 0;
        if (!number(1, slot) || slot < 0 || slot > 5 || item(2).size() != 8)
            return refuse("value");
        t.autoDE[static_cast<int>(slot)] = bytes(item(2));
        return ok();
    }
    // The entry's first byte is the class number and becomes the key, so sending a class again
    // replaces its limits. The unsigned cast keeps numbers from 128 up from turning into negative
    // keys.
    if (is("SetDevXeInfo")) {
        if (item(1).size() != 20)
            return refuse("length");
        const QByteArray entry = bytes(item(1));
        t.limits[static_cast<unsigned char>(entry.at(0))] = entry;
        return ok();
    }
    // Takes any length, and an argument that was not sent clears its text.
    if (is("SetDevPrtInfo")) {
        t.receiptTitle = bytes(item(1));
        t.receiptFooter = bytes(item(2));
        return ok();
    }
    // Adding a card twice or removing one that is not listed succeeds without effect; only a
    // number that cannot be read or is not positive is refused.
    if (is("AddDevBlackCard") || is("DelDevBlackCard")) {
        long long card = 0;
        if (!number(1, card) || card <= 0)
            return refuse("card");
        if (is("AddDevBlackCard"))
            t.blacklist.insert(card);
        else
            t.blacklist.remove(card);
        return ok();
    }
    // Reads the card lying on the terminal, which is a separate object from the fleet cards that
    // fills use. The balance goes out in hundredths.
    if (is("GetCardCyInfo")) {
        if (!t.card)
            return refuse("nocard");
        const SimCard& c = *t.card;
        const QString text = QStringList{QString::number(c.number),
                                         QString::number(c.classCode),
                                         QString::number(c.state),
                                         QString::number(c.balance),
                                         QString::number(c.serial),
                                         c.expiry.toString("yyyy-MM-dd"),
                                         c.extra}
                                 .join(QLatin1Char(','));
        return ok(text.toLatin1());
    }
    // Sets the balance to the given amount rather than adding to it, and moves the card's serial
    // on by one. The upper bound is the largest amount of eight digits.
    if (is("WriteToCardJe")) {
        long long card = 0, amount = 0;
        if (!t.card)
            return refuse("nocard");
        if (item(1).size() != 6 || !number(2, card) || !number(3, amount) || amount < 0 || amount > 99999999)
            return refuse("value");
        // A card issued with a key of its own answers only to that key; otherwise the terminal's
        // current password bytes are the key. The comparison is on raw, still masked bytes.
        const QByteArray key = t.card->key ? *t.card->key : t.password;
        if (card != t.card->number || bytes(item(1)) != key)
            return refuse("key");
        t.card->balance = amount;
        ++t.card->serial;
        return ok();
    }
    if (is("GetCardQu")) {
        long long sector = 0;
        if (!t.card)
            return refuse("nocard");
        if (!number(1, sector) || sector < 0 || sector > 15)
            return refuse("sector");
        // One bit per sector: sector 3 is unreadable when the value 8 is set in the mask.
        if (t.card->unreadableSectors & (1u << sector))
            return refuse("encrypted");
        QString text = sector < t.card->sectors.size() ? t.card->sectors.at(static_cast<int>(sector)) : QString();
        // A sector without text gets a made-up but repeatable block: card 10001, sector 5 gives
        // "000001000105" followed by F up to 32 characters.
        if (text.isEmpty()) {
            const QString block = QStringLiteral("%1").arg(t.card->number, 10, 10, QLatin1Char('0')) +
                                  QStringLiteral("%1").arg(sector, 2, 10, QLatin1Char('0'));
            text = block.leftJustified(32, QLatin1Char('F'));
        }
        return ok(text.left(200).toLatin1());
    }
    return refuse("unknown");
}

// Builds the whole answer of a gather as text: a header line, one line per record and an end mark.
// It runs under the lock handle holds, and faults change the copy being sent, never the stored
// records.
TermSim::Shared::Reply TermSim::Shared::transfer(TerminalState& t, const QString& op, const std::vector<std::string>& items)
{
    const bool history = op.compare("GatherDevHistoryData", Qt::CaseInsensitive) == 0;
    QStringList records;
    QList<quint32> addresses; // record memory address of each record (0 for history)
    quint32 address = 0;
    if (!history) {
        // The second item is the number of records wanted. Asking for more than are held is not an
        // error; the count is cut down.
        long long requested = 0;
        if (items.size() < 2 || !toNumber(items[1], requested) || requested < 0)
            return {errLine("count"), false};
        long long n = std::min<long long>(requested, t.held.size());
        int f = findFault(t, FaultKind::ShortDelivery);
        if (f >= 0) {
            // The amount is read before the strike, which may remove the fault. The result never
            // goes below zero.
            n = std::max<long long>(0, n - t.faults[f].amount);
            strike(t, f);
        }
        f = findFault(t, FaultKind::ExtraRecords);
        if (f >= 0) {
            // Counted from the number requested, so an extra-records fault replaces the result of
            // a short delivery. A request for 10 with an amount of 3 gives 13 if that many are
            // held.
            n = std::min<long long>(t.held.size(), requested + std::max(0, t.faults[f].amount));
            strike(t, f);
        }
        // Starts at the oldest held record each time. Records stay held until released, so a
        // repeated gather delivers the same ones.
        for (long long i = 0; i < n; ++i) {
            records.append(t.held.at(static_cast<int>(i)).text);
            addresses.append(t.held.at(static_cast<int>(i)).address);
        }
        // The header names the address of the last record delivered. When none is, it names the
        // one before the oldest held, so a release up to it drops nothing.
        if (n > 0)
            address = t.held.at(static_cast<int>(n - 1)).address;
        else
            address = t.held.isEmpty() ? t.nextAddress - 1 : t.held.first().address - 1;
        // Only ever moves forward, and it does so before any cut, so records lost with the link
        // count as handed over and may be released.
        t.handedUpTo = std::max(t.handedUpTo, address);
    } else {
        long long first = 0, last = 0;
        if (items.size() < 3 || !toNumber(items[1], first) || !toNumber(items[2], last) || first < 0 || last < 0 ||
            first > kHistoryCapacity || last > kHistoryCapacity)
            return {errLine("points"), false};
        // Points at which nothing has been stored yet are passed over without an error.
        auto take = [&](long long from, long long to) {
            for (long long p = from; p <= to; ++p)
                if (p >= 1 && p <= t.history.size())
                    records.append(t.history.at(static_cast<int>(p - 1)));
        };
        // A last point below the first means the range runs over the end of the ring: 31998 to 3
        // delivers points 31999, 32000, 1, 2 and 3, oldest first.
        if (last >= first) {
            take(first + 1, last);
        } else {
            take(first + 1, kHistoryCapacity);
            take(1, last);
        }
    }

    int f = findFault(t, FaultKind::Garbage);
    if (f >= 0) {
        // A copy, since its amount and kind are needed while the list may lose the entry to the
        // strike. The first `amount` records of the answer are spoiled.
        const Fault g = t.faults[f];
        for (int i = 0; i < records.size() && i < g.amount; ++i)
            records[i] = garbageRecord(g.garbage, records[i], garbageRng);
        strike(t, f);
    }
    int cutAfter = -1;
    // Here a fault without an operation name matches as well. Its amount is the number of records
    // still sent, so 0 leaves the header alone.
    f = findFault(t, FaultKind::DropLink, op, true);
    if (f >= 0) {
        cutAfter = std::max(0, t.faults[f].amount);
        strike(t, f);
    }

    Reply reply;
    // The header states the full number of records even when the link will be cut, so the receiver
    // can tell an incomplete transfer by the count as well as by the absent END.
    reply.data = "HDR " + std::to_string(t.config.jh) + " " + std::to_string(records.size()) + " " +
                 std::to_string(history ? 0u : address) + (curlyHeader(t.config.model) ? " C\n" : " S\n");
    for (int i = 0; i < records.size(); ++i) {
        if (i == cutAfter) {
            reply.close = true;
            return reply;
        }
        const QByteArray r = records[i].toLatin1();
        reply.data += "REC " + toHex(std::string_view(r.constData(), static_cast<std::size_t>(r.size()))) + " " +
                      std::to_string(i < addresses.size() ? addresses[i] : 0u) + "\n";
    }
    // An amount at or above the number of records still cuts the link: everything arrives except
    // the end mark.
    if (cutAfter >= 0 && cutAfter >= records.size()) {
        reply.close = true; // cut before the end mark
        return reply;
    }
    reply.data += "END\n";
    return reply;
}

namespace {

// The meal periods a fill spreads its transactions over (minutes after
// midnight; the late-night one runs past midnight) and their weights.
struct FillPeriod {
    // Minutes may exceed 1440: 25 * 60 + 59 is 01:59 on the following day.
    int from, to, weight;
    qint64 minAmount, maxAmount; // consumption amounts, hundredths
};
// The weights must add up to 100, the range fillTime draws from. The amounts are multiples of 50,
// so every step of the consumption draw stays within its period's bounds.
constexpr FillPeriod kFillPeriods[] = {
    {6 * 60 + 30, 9 * 60 + 30, 25, 200, 800},    // breakfast
    {10 * 60 + 45, 13 * 60 + 30, 38, 800, 2500}, // lunch
    {16 * 60 + 45, 19 * 60 + 30, 27, 600, 2000}, // dinner
    {22 * 60, 25 * 60 + 59, 10, 500, 1500},      // late-night snack, to 01:59
};

// What a terminal records, by its kind (cyDevice.DevType).
enum class FillKind { Consumption, MealOrder, Recharge, Subsidy, Issuer };

// Compares the device type exactly; an empty or unknown one counts as a consumption terminal.
FillKind fillKindOf(const TerminalConfig& c)
{
    if (c.devType == QStringLiteral("报餐机"))
        return FillKind::MealOrder;
    if (c.devType == QStringLiteral("充值机"))
        return FillKind::Recharge;
    if (c.devType == QStringLiteral("补助机"))
        return FillKind::Subsidy;
    if (c.devType == QStringLiteral("发卡机"))
        return FillKind::Issuer;
    return FillKind::Consumption;
}

// Meal-order prices by meal (breakfast … late-night snack), hundredths.
constexpr qint64 kOrderPrices[] = {300, 1000, 800, 600};
// Recharge amounts, hundredths.
constexpr qint64 kRechargeSums[] = {5000, 10000, 20000};
// A top-up at a consumption terminal for a card short of money.
constexpr qint64 kConsumptionTopUp = 20000;
// Manager codes of unreadable records: what a replay reads them as.
constexpr int kUnreadableRecharge = 50; // a recharge
constexpr int kUnreadableTaking = 70;   // a consumption, or a meal order (slot 6) on a meal-order terminal
constexpr int kUnreadableSkipped = 95;  // nothing: the replay skips it, so it moves no money

// One transaction still to happen. All random values are drawn when the event is made and kept in
// it, so moving the event to another card or time does not disturb the draws of later events.
struct FillEvent {
    QDateTime when;
    QDateTime until; // the terminal's clock: no transaction after it
    int jh = 0;
    int order = 0; // place in its terminal's draw, for a stable order
    int period = 0;
    qint64 card = 0;
    quint32 pick = 0; // the terminal's draws, resolved against the card in time order
    quint32 amount = 0;
    // Serves several choices: the opening balance, where the search for another card starts, the
    // meal ordered, the manager card and the seed for a new time.
    quint32 extra = 0;
    int moves = 0; // times it was moved to a later time or another card
    bool unreadable = false;
};

// Later events compare greater, for a min-heap on the time.
bool laterEvent(const FillEvent& a, const FillEvent& b)
{
    // Ties are broken by machine number and then by draw order, so the same requests always
    // resolve in the same sequence.
    if (a.when != b.when)
        return a.when > b.when;
    return a.jh != b.jh ? a.jh > b.jh : a.order > b.order;
}

// A time within a meal period between `from` and `to`.
QDateTime fillTime(QRandomGenerator& rng, const QDateTime& from, const QDateTime& to, int& period)
{
    // Draws a period by weight, a day and a minute, and tries again when the result falls outside
    // the window. This keeps the times at meals even when the window begins or ends in the middle
    // of one.
    const int days = std::max<qint64>(0, from.date().daysTo(to.date()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        quint32 w = rng.bounded(100);
        period = 0;
        // Subtracts weights until the draw fits: 70 less 25 and less 38 leaves 7, which is below
        // 27, so the period is dinner.
        while (period < 3 && w >= static_cast<quint32>(kFillPeriods[period].weight)) {
            w -= kFillPeriods[period].weight;
            ++period;
        }
        const FillPeriod& p = kFillPeriods[period];
        const QDate day = from.date().addDays(rng.bounded(days + 1));
        const int minute = p.from + static_cast<int>(rng.bounded(static_cast<quint32>(p.to - p.from + 1)));
        // Counted from midnight with addSecs, which carries the late-night minutes into the next
        // day.
        const QDateTime when = QDateTime(day, QTime(0, 0)).addSecs(minute * 60 + rng.bounded(60));
        if (when >= from && when <= to)
            return when;
    }
    // Reached when the window hardly meets any period, such as 14:00 to 15:00. The time is then
    // spread evenly and uses the lunch amounts. The lower bound of 1 keeps the draw valid for an
    // empty window.
    period = 1;
    return from.addSecs(rng.bounded(static_cast<quint32>(std::max<qint64>(1, from.secsTo(to)))));
}

// The minute a record carries (records have no seconds).
QDateTime recordMinute(const QDateTime& t)
{
    // Cards are compared at this precision, or two transactions seconds apart would look ordered
    // here and equal in their records.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// A card may take a transaction at `minute` when its last one lies before it.
bool freeAt(const FleetCard& card, const QDateTime& minute)
{
    // Strictly before, so that no two filled transactions of a card carry the same minute.
    return !card.last.isValid() || card.last < minute;
}

// The first minute after a card's last transaction.
QDateTime firstFreeMinute(const FleetCard& card)
{
    // For a last transaction at 12:05:40 this is 12:06:00.
    return recordMinute(card.last).addSecs(60);
}

// The time of the newest record a terminal ever stored; invalid when none.
QDateTime lastStored(const TerminalState& t)
{
    // The newest place is the total less one, taken round the ring: with 32001 stored it is index
    // 0.
    if (t.historyTotal <= 0 || t.historyTimes.isEmpty())
        return QDateTime();
    const int at = static_cast<int>((t.historyTotal - 1) % kHistoryCapacity);
    return at < t.historyTimes.size() ? t.historyTimes.at(at) : t.historyTimes.last();
}

} // namespace

// Gives every machine number its own fixed seed, so a fill without a seed can be repeated; machine
// 1 gets 0x5EED0001.
quint32 TermSim::defaultFillSeed(int jh)
{
    return 0x5EED0000u ^ static_cast<quint32>(jh);
}

// Checks all requests first, then draws the events of every terminal and resolves them together in
// time order. Returns the number of records stored, or -1 with nothing changed. The caller must
// hold the lock.
int TermSim::Shared::fill(const QList<FillRequest>& requests, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = why;
        return -1;
    };
    // A fill that would leave a terminal holding more records than its
    // memory has, or that asks a card issuer for records, is refused whole.
    QMap<int, qint64> adding;
    // Unknown terminals and counts below 1 are passed over. Several requests for one terminal are
    // added up, so together they cannot exceed its memory.
    for (const FillRequest& r : requests) {
        const TerminalState* t = find(r.jh);
        if (!t || r.count <= 0)
            continue;
        if (fillKindOf(t->config) == FillKind::Issuer)
            return refuse(QStringLiteral("terminal %1 is a card issuer (%2): its transactions are booked at the "
                                         "office, it keeps no records to fill")
                              .arg(r.jh)
                              .arg(t->config.devType));
        // Unreadable records come on top of the count: 500 transactions add 2 more and take 502
        // places.
        adding[r.jh] += r.count + r.count / TermSim::kTransactionsPerUnreadable;
    }
    for (auto it = adding.cbegin(); it != adding.cend(); ++it) {
        const qint64 held = find(it.key())->held.size();
        if (held + it.value() > TermSim::kRecordCapacity)
            return refuse(QStringLiteral("terminal %1 would hold %2 records (%3 held, %4 to add); a terminal's record "
                                         "memory holds at most %5: gather it first, or fill fewer")
                              .arg(it.key())
                              .arg(held + it.value())
                              .arg(held)
                              .arg(it.value())
                              .arg(TermSim::kRecordCapacity));
    }
    // Without staff cards there is nobody to pay; that is a fill of nothing, not a refusal.
    if (staffCards.isEmpty())
        return 0;

    // Each terminal draws its own times, cards and choices from its seed, over
    // its last `days` days but after its own last record.
    std::vector<FillEvent> queue;
    for (const FillRequest& r : requests) {
        TerminalState* t = find(r.jh);
        if (!t || r.count <= 0)
            continue;
        // One generator per request, so the draws for one terminal do not depend on which others
        // are filled with it. The resolved records still can, because the cards are shared.
        QRandomGenerator rng(r.seed);
        const QDateTime now = t->now();
        QDateTime from = now.addDays(-std::max(1, r.days));
        const QDateTime stored = lastStored(*t);
        // New records must not come before the terminal's newest one. The min covers a stored time
        // ahead of the clock, which would otherwise turn the window round.
        if (stored.isValid() && stored > from)
            from = std::min(stored, now);
        const int total = r.count + r.count / TermSim::kTransactionsPerUnreadable;
        for (int i = 0; i < total; ++i) {
            FillEvent e;
            e.jh = r.jh;
            e.order = i;
            e.until = now;
            // The order of these draws is part of what a seed means: swapping two of them changes
            // every fill made with it.
            e.when = fillTime(rng, from, now, e.period);
            e.card = staffCards.at(static_cast<int>(rng.bounded(static_cast<quint32>(staffCards.size()))));
            e.pick = rng.bounded(100);
            e.amount = rng.generate();
            e.extra = rng.generate();
            // One unreadable record after every 250 transactions drawn.
            e.unreadable = i % (TermSim::kTransactionsPerUnreadable + 1) == TermSim::kTransactionsPerUnreadable;
            queue.push_back(e);
        }
    }
    // laterEvent reverses the usual order, so the front of the heap is the earliest event.
    std::make_heap(queue.begin(), queue.end(), laterEvent);

    // The events are resolved in time order, so that a card's serial and
    // balance follow its transactions on every terminal. An event whose card
    // has a later transaction already (in the site's history, or earlier in
    // this resolution) moves to a later time, or to another card when its card
    // has no minute left; an event its card cannot pay goes to a card that can.
    // Open meal orders per card (amount, slot) and the card's last meal, for
    // cancellations and refunds; the cards subsidised in this fill.
    QMap<qint64, QList<QPair<qint64, int>>> orders;
    // Refunds and cancellations refer only to meals and orders of this fill; nothing is looked up
    // in records from before.
    QMap<qint64, qint64> lastMeal;
    QSet<qint64> subsidised;
    auto manager = [&](quint32 draw) {
        return managementCards.isEmpty() ? 0
                                         : static_cast<int>(managementCards.at(static_cast<int>(draw % managementCards.size())));
    };
    // Another card for an event at `minute`, one that `fits`; 0 when none.
    auto otherCard = [&](const FillEvent& e, const QDateTime& minute, const std::function<bool(const FleetCard&)>& fits) {
        // Starts at a place derived from the event and goes once round the list. Using the event's
        // own numbers instead of a generator keeps the result repeatable, and adding the moves
        // starts each new try one place further.
        const int n = static_cast<int>(staffCards.size());
        const int start = static_cast<int>((e.extra + static_cast<quint32>(e.moves)) % static_cast<quint32>(n));
        for (int k = 0; k < n; ++k) {
            const qint64 number = staffCards.at((start + k) % n);
            if (number == e.card)
                continue;
            FleetCard& c = account(number);
            if (freeAt(c, minute) && fits(c))
                return number;
        }
        return qint64(0);
    };
    // Counts the move before queueing. Together with kMaxMoves this is what guarantees that the
    // loop below ends.
    auto requeue = [&](FillEvent e) {
        ++e.moves;
        queue.push_back(e);
        std::push_heap(queue.begin(), queue.end(), laterEvent);
    };
    constexpr int kMaxMoves = 64;
    int added = 0;
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), laterEvent);
        FillEvent e = queue.back();
        queue.pop_back();
        TerminalState& t = *find(e.jh);
        const FillKind kind = fillKindOf(t.config);
        const QDateTime minute = recordMinute(e.when);
        FleetCard& card = account(e.card);
        // Happens as soon as an event names the card, before the checks below compare its balance.
        if (card.balance < 0)
            card.balance = 10000 + 500 * (e.extra % 81); // 100.00 to 500.00
        if (!freeAt(card, minute)) {
            // Another card that is free then; else the card's first free
            // time before the terminal's clock.
            if (e.moves >= kMaxMoves)
                continue; // nowhere to go: the transaction does not happen
            // Another card at the same time is preferred, as it keeps the terminal's spread of
            // times. Only when no card is free does the event look for a later time, and without
            // room before the clock it is dropped.
            const QDateTime next = firstFreeMinute(card);
            if (const qint64 other = otherCard(e, minute, [](const FleetCard&) { return true; })) {
                e.card = other;
                requeue(e);
            } else if (next <= e.until) {
                // Seeded from the event and its number of moves, so each move draws a new time but
                // a repeated fill draws the same ones.
                QRandomGenerator rng(e.extra ^ (0x9E3779B9u * static_cast<quint32>(e.moves + 1)));
                e.when = fillTime(rng, next, e.until, e.period);
                requeue(e);
            }
            continue;
        }

        // Record types used here: 1 consumption, 2 refund, 3 recharge, 6 meal order, 7 order
        // cancelled, 20 subsidy and 99 unreadable.
        int type = 1;
        int managerCode = 0;
        qint64 amount = 0;
        bool takes = false; // the transaction takes money from the card
        bool moves = true;  // it moves money at all
        if (e.unreadable) {
            type = 99;
            if (kind == FillKind::Recharge) {
                // An odd draw gives a code that a replay reads as a transaction, an even one a
                // code it skips, so about half of the unreadable records concern money.
                managerCode = e.extra % 2 ? kUnreadableRecharge : kUnreadableSkipped;
                amount = kRechargeSums[e.amount % 3];
            } else if (kind == FillKind::MealOrder) {
                managerCode = e.extra % 2 ? kUnreadableTaking : kUnreadableSkipped;
                amount = kOrderPrices[1];
                takes = managerCode == kUnreadableTaking;
            } else if (kind == FillKind::Consumption) {
                managerCode = e.extra % 2 ? kUnreadableTaking : kUnreadableSkipped;
                // Gives 200 to 2500 in steps of 50, the overall span of the meal periods up to
                // lunch.
                amount = 200 + 50 * (e.amount % 47);
                takes = managerCode == kUnreadableTaking;
            } else {
                managerCode = kUnreadableSkipped;
                amount = e.amount % 2 ? 10000 : 5000;
            }
            // A card that cannot cover the amount gets the skipped code instead, so an unreadable
            // record never drives a balance below zero.
            if (takes && amount > card.balance) {
                managerCode = kUnreadableSkipped;
                takes = false;
            }
            // Money moves only when a replay will read the record as a
            // transaction: not with code 95, not for a card number above
            // 100000, and not once the month counter has wrapped (a raw
            // year below 21, from April 2021 until 2042).
            int yy = 0, mm = 0;
            // In May 2024 the raw year is 3, so an unreadable record of that month leaves the
            // balance alone whatever its manager code is.
            record::encodeYearMonth(minute.date().year(), minute.date().month(), yy, mm);
            moves = managerCode != kUnreadableSkipped && yy >= 21 && e.card < 100001;
        } else if (kind == FillKind::Consumption) {
            const FillPeriod& period = kFillPeriods[e.period];
            // About one event in twenty is a refund, and only if the card still has a meal of this
            // fill to refund; otherwise the same event becomes a consumption.
            if (e.pick >= 95 && lastMeal.value(e.card) > 0) {
                type = 2; // refund of a wrong deduction: the card's last meal
                amount = lastMeal.value(e.card);
            } else {
                type = 1; // consumption
                takes = true;
                amount =
                    period.minAmount +
                    50 * static_cast<qint64>(e.amount % static_cast<quint32>((period.maxAmount - period.minAmount) / 50 + 1));
            }
        } else if (kind == FillKind::MealOrder) {
            // Takes back the card's most recent open order, with its exact price and slot, so a
            // cancellation always has an order before it.
            if (e.pick >= 85 && !orders.value(e.card).isEmpty()) {
                type = 7; // an order cancelled, refunded
                const QPair<qint64, int> order = orders.value(e.card).last();
                amount = order.first;
                managerCode = 64 + order.second;
            } else {
                type = 6; // a meal ordered for the next day, deducted at once
                const int meal = static_cast<int>(e.extra % 4);
                amount = kOrderPrices[meal];
                // Meals 0 to 3 give codes 69 to 72. Booking stores the code less 64 as the slot,
                // and a cancellation adds the 64 again, so both records carry the same code.
                managerCode = 64 + 4 + 1 + meal;
                takes = true;
            }
        } else if (kind == FillKind::Recharge) {
            type = 3;
            amount = kRechargeSums[e.amount % 3];
            // Below machine number 5000 a recharge carries no manager; from 5000 on one is picked
            // from the management cards.
            managerCode = t.config.jh < 5000 ? 0 : manager(e.extra);
        } else {
            type = 20;
            amount = e.amount % 2 ? 10000 : 5000;
        }
        // A card short of money at a consumption terminal is topped up there
        // first, booked by a management card, as the canteen's cashiers do.
        if (kind == FillKind::Consumption && type == 1 && amount > card.balance && !managementCards.isEmpty()) {
            // The event itself turns into the recharge and the meal is not charged afterwards, so
            // each event still makes exactly one record.
            type = 3;
            amount = kConsumptionTopUp;
            managerCode = manager(e.extra);
            takes = false;
        }
        // Elsewhere a card that cannot pay is refused, and there is one
        // subsidy per card: the transaction goes to another card.
        const bool refused = (takes && amount > card.balance) || (type == 20 && subsidised.contains(e.card));
        if (refused) {
            if (e.moves >= kMaxMoves)
                continue;
            // The other card must be free at that minute and able to pay. A balance not decided
            // yet counts as 10000, the least an opening balance can be, so the card will really
            // have enough.
            const qint64 other = otherCard(e, minute, [&](const FleetCard& c) {
                if (type == 20)
                    return !subsidised.contains(c.number);
                return !takes || (c.balance < 0 ? 10000 : c.balance) >= amount;
            });
            if (other) {
                // The event is worked out again from the start for the new card, and the same
                // draws may then give another type, such as a refund.
                e.card = other;
                requeue(e);
            }
            continue;
        }

        // From here on the event is certain. The card is updated before the text is made, because
        // the record shows the serial and balance after the transaction.
        card.serial = nextSerialAfter(card.serial);
        card.last = minute;
        // An unreadable record that no replay counts still uses up a serial and a minute but
        // leaves the balance as it was.
        if (moves)
            card.balance += takes ? -amount : amount;
        // Remembers what later events can undo. A refund removes the meal, so it cannot be
        // refunded twice; a cancellation removes the last order, the one it was built from.
        if (type == 1)
            lastMeal[e.card] = amount;
        else if (type == 2)
            lastMeal.remove(e.card);
        else if (type == 6)
            orders[e.card].append({amount, managerCode - 64});
        else if (type == 7)
            orders[e.card].removeLast();
        else if (type == 20)
            subsidised.insert(e.card);
        appendRecord(t, record::format(managerCode, e.card, type, card.balance, amount, minute, card.serial, t.config.jh),
                     minute);
        advanceSerial(t);
        ++added;
    }
    // Can be lower than the number asked for, since events without a free card or minute were
    // dropped.
    return added;
}

// Answers one text command with a single line starting with OK or ERR. Except for "list" and
// "move", the second word is the machine number of a terminal that must exist.
QString TermSim::Shared::control(const QString& command)
{
    const QStringList w = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("ERR empty");
    const QString verb = w[0].toLower();
    // Needs the listeners' thread: runs without the lock.
    if (verb == "move")
        return moveCommand ? moveCommand(w) : QStringLiteral("ERR stopped");
    // Taken only after "move" has been handled, since moveTerminal takes the same lock itself.
    QMutexLocker guard(&mutex);
    if (verb == "list") {
        QStringList parts;
        for (auto it = terminals.cbegin(); it != terminals.cend(); ++it)
            parts << QString::number(it.key()) + QLatin1Char('@') + endpointOfTerminal.value(it.key());
        return QStringLiteral("OK ") + parts.join(QLatin1Char(' '));
    }
    if (w.size() < 2)
        return QStringLiteral("ERR machine");
    bool okJh = false;
    const int jh = w[1].toInt(&okJh);
    TerminalState* t = okJh ? find(jh) : nullptr;
    if (!t)
        return QStringLiteral("ERR noterminal");
    // A word that is absent or not a number gives the fallback, so optional arguments never make a
    // command fail by themselves.
    auto arg = [&](int i, int fallback) {
        bool ok = false;
        int v = i < w.size() ? w[i].toInt(&ok) : fallback;
        return ok ? v : fallback;
    };
    if (verb == "state") {
        // `history` counts every record ever stored, including those the ring has overwritten;
        // `held` counts only those not yet released.
        return QStringLiteral("OK jh=%1 model=%2 held=%3 released=%4 history=%5 black=%6 clock=%7 version=%8 faults=%9")
            .arg(jh)
            .arg(t->config.model)
            .arg(t->held.size())
            .arg(t->released)
            .arg(t->historyTotal)
            .arg(t->blacklist.size())
            .arg(t->now().toString("yyyy-MM-ddTHH:mm:ss"))
            .arg(t->version())
            .arg(t->faults.size());
    }
    if (verb == "black") {
        // Sorted because a QSet has no fixed order, and the answer should not change between runs.
        QList<qint64> cards(t->blacklist.cbegin(), t->blacklist.cend());
        std::sort(cards.begin(), cards.end());
        QStringList parts;
        for (qint64 c : cards)
            parts << QString::number(c);
        return (QStringLiteral("OK ") + parts.join(QLatin1Char(' '))).trimmed();
    }
    if (verb == "time")
        return QStringLiteral("OK set=%1 clock=%2")
            .arg(t->timeSet.isEmpty() ? QStringLiteral("-") : QString(t->timeSet).replace(QLatin1Char(' '), QLatin1Char('T')),
                 t->now().toString("yyyy-MM-ddTHH:mm:ss"));
    // Takes count, seed and days. A seed that does not parse falls back to the machine's default,
    // and the days default to 7.
    if (verb == "fill") {
        const int n = arg(2, -1);
        if (n < 0)
            return QStringLiteral("ERR count");
        bool seeded = false;
        const quint32 seed = w.size() > 3 ? w[3].toUInt(&seeded) : 0;
        QString why;
        const int added = fill({{jh, n, seeded ? seed : TermSim::defaultFillSeed(jh), arg(4, 7)}}, &why);
        if (added < 0)
            return QStringLiteral("ERR ") + why;
        return QStringLiteral("OK %1").arg(added);
    }
    if (verb == "clock" && w.size() >= 3) {
        const QDateTime when = QDateTime::fromString(w[2], Qt::ISODate);
        if (!when.isValid())
            return QStringLiteral("ERR time");
        // Converted to an offset at once, so the terminal's clock runs on from the given time.
        t->clockOffsetMs = Clock::current().now().msecsTo(when);
        return QStringLiteral("OK");
    }
    // Given in seconds, kept in milliseconds.
    if (verb == "offset" && w.size() >= 3) {
        bool ok = false;
        const qint64 s = w[2].toLongLong(&ok);
        if (!ok)
            return QStringLiteral("ERR offset");
        t->clockOffsetMs = s * 1000;
        return QStringLiteral("OK");
    }
    if (verb == "card" && w.size() >= 3) {
        if (w[2].compare("none", Qt::CaseInsensitive) == 0) {
            t->card.reset();
            return QStringLiteral("OK");
        }
        if (w.size() < 8)
            return QStringLiteral("ERR card");
        // Filled in completely and checked before it replaces the card on the terminal, so a
        // faulty command leaves the present card lying there.
        SimCard c;
        bool ok1, ok2, ok3, ok4, ok5;
        c.number = w[2].toLongLong(&ok1);
        c.classCode = w[3].toInt(&ok2);
        c.state = w[4].toInt(&ok3);
        c.balance = w[5].toLongLong(&ok4);
        c.serial = w[6].toInt(&ok5);
        c.expiry = QDate::fromString(w[7], "yyyy-MM-dd");
        if (!(ok1 && ok2 && ok3 && ok4 && ok5) || !c.expiry.isValid())
            return QStringLiteral("ERR card");
        // The key the card was issued with (12 hex digits); without it the
        // issuer's own security password.
        if (w.size() >= 9) {
            // QByteArray::fromHex skips characters that are not hex digits, so the key is turned
            // back into text and compared; only twelve real digits survive that.
            const QByteArray key = QByteArray::fromHex(w[8].toLatin1());
            if (w[8].size() != 12 || key.size() != 6 || key.toHex().toUpper() != w[8].toUpper().toLatin1())
                return QStringLiteral("ERR card key");
            c.key = key;
        }
        t->card = c;
        return QStringLiteral("OK");
    }
    if (verb == "clear") {
        t->faults.clear();
        return QStringLiteral("OK");
    }
    // Each kind reads its own words, and the last one is how often it strikes. Leaving that out
    // gives -1, which lasts until "clear".
    if (verb == "fault" && w.size() >= 3) {
        const QString kind = w[2].toLower();
        Fault f;
        if (kind == "refuse-link") {
            f.kind = FaultKind::RefuseLink;
            f.times = arg(3, -1);
        } else if (kind == "refuse-op" && w.size() >= 4) {
            f.kind = FaultKind::RefuseOperation;
            f.operation = w[3];
            f.times = arg(4, -1);
        } else if (kind == "drop" && w.size() >= 4) {
            f.kind = FaultKind::DropLink;
            f.amount = arg(3, 0);
            // The fifth word may be an operation name or the number of strikes: "fault 5 drop 3 2"
            // cuts two gathers after three records each, "fault 5 drop 3 GatherDevRecords 2" only
            // gathers of that name.
            bool numeric = false;
            if (w.size() >= 5)
                w[4].toInt(&numeric);
            if (w.size() >= 5 && !numeric) {
                f.operation = w[4];
                f.times = arg(5, -1);
            } else {
                f.times = arg(4, -1);
            }
        } else if (kind == "short" && w.size() >= 4) {
            f.kind = FaultKind::ShortDelivery;
            f.amount = arg(3, 1);
            f.times = arg(4, -1);
        } else if (kind == "extra" && w.size() >= 4) {
            f.kind = FaultKind::ExtraRecords;
            f.amount = arg(3, 1);
            f.times = arg(4, -1);
        } else if (kind == "garbage" && w.size() >= 4) {
            f.kind = FaultKind::Garbage;
            f.amount = arg(3, 1);
            // The kind of garbage is optional, so the number of strikes moves one word back when a
            // kind is given.
            int next = 4;
            if (w.size() > 4) {
                const QString g = w[4].toLower();
                if (g == "letters" || g == "short" || g == "bad-date") {
                    f.garbage = g == "letters" ? GarbageKind::Letters : g == "short" ? GarbageKind::Short : GarbageKind::BadDate;
                    next = 5;
                }
            }
            f.times = arg(next, -1);
        } else {
            return QStringLiteral("ERR fault");
        }
        // strike would treat 0 like a negative count, as a fault without end, so it is not
        // accepted.
        if (f.times == 0)
            return QStringLiteral("ERR times");
        t->faults.append(f);
        return QStringLiteral("OK");
    }
    return QStringLiteral("ERR command");
}

// ------------------------------------------------------------ network side

// Lives on the simulator's thread: the listeners and their links.
class Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<TermSim::Shared> shared) : shared_(std::move(shared)) {}

    // All or nothing: one endpoint that cannot be bound closes those already open. Ports are added
    // in the order of the endpoints, which start relies on when it looks them up by index.
    bool listen(const QList<QPair<QHostAddress, int>>& endpoints, QList<int>& ports, QString* error)
    {
        for (const auto& e : endpoints) {
            const int port = listenOne(e.first, e.second, error);
            if (!port) {
                closeAll();
                return false;
            }
            ports.append(port);
        }
        return true;
    }

    // One more terminal endpoint; the port bound, or 0.
    int listenOne(const QHostAddress& address, int port, QString* error)
    {
        // The server becomes a child of the worker, so this has to run on the worker's thread.
        auto* server = new QTcpServer(this);
        if (!server->listen(address, static_cast<quint16>(port))) {
            if (error)
                *error =
                    QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server->errorString());
            delete server;
            return 0;
        }
        // Built from the port really bound, not the one asked for, so that a request for port 0
        // still gives the key start stores for the terminal.
        const QString key = endpointKey(address, server->serverPort());
        // One signal may stand for several waiting connections, hence the loop.
        QObject::connect(server, &QTcpServer::newConnection, this, [this, server, key] {
            while (QTcpSocket* s = server->nextPendingConnection())
                serveTerminal(s, key);
        });
        servers_.append(server);
        return server->serverPort();
    }

    // `control` answers each command line (TermSim::control: the
    // parameter commands as well as the shared ones).
    int listenControl(int port, std::function<QString(const QString&)> control)
    {
        auto* server = new QTcpServer(this);
        if (!server->listen(QHostAddress(QStringLiteral("127.0.0.1")), static_cast<quint16>(port))) {
            delete server;
            return 0;
        }
        QObject::connect(server, &QTcpServer::newConnection, this, [this, server, control] {
            while (QTcpSocket* s = server->nextPendingConnection())
                serveControl(s, control);
        });
        servers_.append(server);
        return server->serverPort();
    }

    // Must run on the worker's thread while its event loop is alive, since sockets and servers
    // belong to that thread.
    void closeAll()
    {
        for (QTcpServer* s : servers_)
            s->close();
        qDeleteAll(servers_); // their links are children of the servers
        servers_.clear();
    }

private:
    void serveTerminal(QTcpSocket* socket, const QString& endpoint)
    {
        // The lambda is kept for the life of the link, so the buffer and the greeting state are
        // shared objects rather than locals. TCP may deliver half a line or several at once; an
        // unfinished line waits in the buffer.
        auto buffer = std::make_shared<QByteArray>();
        auto greeted = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, endpoint, buffer, greeted] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype end = buffer->indexOf('\n');
                if (end < 0)
                    break;
                const std::string line = buffer->left(end).toStdString();
                buffer->remove(0, end + 1);
                // The first line must be HELLO and be accepted. Anything else aborts the
                // connection without an answer, as if the terminal were not there.
                if (!*greeted) {
                    std::vector<std::string> words = driver::splitWords(line);
                    int linked = -1;
                    if (words.empty() || words[0] != "HELLO" || !shared_->hello(endpoint, words, linked)) {
                        socket->abort();
                        return;
                    }
                    *greeted = true;
                    socket->write(QByteArray::fromStdString(okLine("CYSIM 1")));
                    continue;
                }
                // The order counts: the state changes first, then the hook hears of it, and only
                // then is it decided whether the answer is lost. A hook can thus inject a fault
                // that swallows the very answer being sent.
                TermSim::Shared::Reply reply = shared_->handle(endpoint, line);
                shared_->afterOperation(line);
                if (shared_->answerLost(line)) {
                    socket->abort();
                    return;
                }
                if (!reply.data.empty())
                    socket->write(reply.data.data(), static_cast<qint64>(reply.data.size()));
                // Lines still waiting in the buffer after this point are not carried out.
                if (reply.close) {
                    socket->disconnectFromHost(); // after what is written
                    return;
                }
            }
        });
    }

    void serveControl(QTcpSocket* socket, const std::function<QString(const QString&)>& control)
    {
        // Every command line gets exactly one answer line in UTF-8, and "quit" ends the link after
        // its farewell has been written.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, control] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype end = buffer->indexOf('\n');
                if (end < 0)
                    break;
                const QString line = QString::fromUtf8(buffer->left(end)).trimmed();
                buffer->remove(0, end + 1);
                if (line.compare("quit", Qt::CaseInsensitive) == 0) {
                    socket->write("OK bye\n");
                    socket->disconnectFromHost();
                    return;
                }
                socket->write((control(line) + QLatin1Char('\n')).toUtf8());
            }
        });
    }

    std::shared_ptr<TermSim::Shared> shared_;
    // Used only on the worker's thread, so it needs no lock.
    QList<QTcpServer*> servers_;
};

// ------------------------------------------------------------ TermSim

TermSim::TermSim() : shared_(std::make_shared<Shared>()) {}

// The thread must have ended before the members go, because its control and move handlers call
// back into this object.
TermSim::~TermSim()
{
    stop();
}

bool TermSim::running() const
{
    return thread_ != nullptr;
}

// Checks the whole list before opening anything, then starts the thread, binds all listeners and
// last puts the terminals in place. A running simulator is stopped first. On failure the reason is
// in *error and nothing is left running.
bool TermSim::start(const QList<TerminalConfig>& terminals, QString* error)
{
    stop();
    if (!QCoreApplication::instance()) {
        // The listeners' thread runs a Qt event loop, which needs one.
        if (error)
            *error = QStringLiteral("the terminal simulator needs a QCoreApplication (or QApplication) object");
        return false;
    }
    QList<QPair<QHostAddress, int>> endpoints;
    QMap<int, int> endpointIndexOf; // jh -> index into endpoints
    QMap<QString, int> seen;        // fixed endpoints shared by several terminals
    for (const TerminalConfig& c : terminals) {
        QHostAddress a;
        int port = 0;
        if (!endpointOf(c, a, port)) {
            if (error)
                *error = QStringLiteral("terminal %1: address %2 is not on loopback").arg(c.jh).arg(c.ip);
            return false;
        }
        // Machine numbers are the keys of the state, so each may occur once.
        if (endpointIndexOf.contains(c.jh)) {
            if (error)
                *error = QStringLiteral("machine number %1 appears twice").arg(c.jh);
            return false;
        }
        const QString key = endpointKey(a, port);
        // Terminals with the same fixed address and port, such as two on COM3, share one listener
        // and are told apart by machine number. Port 0 is never shared: each such terminal gets a
        // port of its own.
        if (port != 0 && seen.contains(key)) {
            endpointIndexOf[c.jh] = seen.value(key);
            continue;
        }
        endpoints.append({a, port});
        endpointIndexOf[c.jh] = endpoints.size() - 1;
        if (port != 0)
            seen[key] = endpoints.size() - 1;
    }

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("termsim"));
    // Created without a parent, as moveToThread requires.
    worker_ = new Worker(shared_);
    worker_->moveToThread(thread_.get());
    thread_->start();
    bool ok = false;
    QList<int> ports;
    QString failure;
    // Blocks until the listeners are open, which is what allows the lambda to use local variables
    // by reference.
    QMetaObject::invokeMethod(
        worker_, [&] { ok = worker_->listen(endpoints, ports, &failure); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = failure;
        // The thread is already running here, so a failed bind needs the full shutdown.
        stop();
        return false;
    }
    QMutexLocker guard(&shared_->mutex);
    // Runs on the simulator's thread when a control link sends "move". It locks through
    // moveTerminal and endpoint, so it must be called without the lock held.
    shared_->moveCommand = [this](const QStringList& w) {
        bool okJh = false, okPort = false, okNew = true;
        const int jh = w.value(1).toInt(&okJh);
        const int port = w.value(3, QStringLiteral("0")).toInt(&okPort);
        const int newJh = w.size() > 4 ? w[4].toInt(&okNew) : jh;
        if (w.size() < 3 || !okJh || !okPort || !okNew || newJh <= 0)
            return QStringLiteral("ERR usage: move JH IP [PORT [NEWJH]]");
        QString error;
        return moveTerminal(jh, w[2], port, newJh, &error) ? QStringLiteral("OK ") + endpoint(newJh)
                                                           : QStringLiteral("ERR ") + error;
    };
    // Every start begins with new terminals. The fleet's cards are not reset, so their balances
    // and serials carry over from the previous run.
    shared_->terminals.clear();
    shared_->endpointOfTerminal.clear();
    for (const TerminalConfig& c : terminals) {
        const int index = endpointIndexOf.value(c.jh);
        TerminalState s;
        s.config = c;
        s.config.model = c.model.trimmed();
        // A terminal on an address reports the port really bound; one on a serial line keeps the
        // configured value, since its TCP port is only a means of playing the line.
        if (!c.ip.trimmed().startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            s.config.port = ports.at(index);
        shared_->terminals.insert(c.jh, s);
        shared_->endpointOfTerminal.insert(c.jh, endpointKey(endpoints.at(index).first, ports.at(index)));
    }
    return true;
}

// Returns the port bound, or 0 when the simulator is not running or the port cannot be had. Port 0
// lets the system choose.
int TermSim::startControl(int port)
{
    if (!worker_)
        return 0;
    int bound = 0;
    // The commands run on the simulator's thread; every one of them only
    // takes the shared lock, and the worker goes before this object does.
    QMetaObject::invokeMethod(
        worker_, [&] { bound = worker_->listenControl(port, [this](const QString& command) { return control(command); }); },
        Qt::BlockingQueuedConnection);
    return bound;
}

// Order matters: the move command goes first, then sockets are closed on their own thread, then
// the thread ends, and only then is the worker deleted. Not to be called on the simulator's
// thread, for instance from the operation hook, because the blocking call would wait for itself.
// Terminals can still be read afterwards.
void TermSim::stop()
{
    if (!thread_)
        return;
    {
        // Released again before the blocking call: the worker may be waiting for this lock, and
        // holding it would stop both threads.
        QMutexLocker guard(&shared_->mutex);
        shared_->moveCommand = nullptr;
    }
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->closeAll(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    worker_ = nullptr;
    thread_.reset();
}

// Gives a terminal another address, port or number while its records, parameters and faults go
// with it. The old listener stays open, but links on it no longer find the terminal there.
bool TermSim::moveTerminal(int jh, const QString& ip, int port, int newJh, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!worker_)
        return fail(QStringLiteral("not running"));
    TerminalConfig c;
    {
        // Held only for the check. Opening a listener waits for the worker's thread, which may
        // itself need the lock.
        QMutexLocker guard(&shared_->mutex);
        const TerminalState* t = shared_->find(jh);
        if (!t)
            return fail(QStringLiteral("no terminal %1").arg(jh));
        if (newJh != jh && shared_->terminals.contains(newJh))
            return fail(QStringLiteral("machine number %1 is taken").arg(newJh));
        c = t->config;
    }
    c.ip = ip.trimmed();
    c.port = port;
    QHostAddress address;
    int wanted = 0;
    if (!endpointOf(c, address, wanted))
        return fail(QStringLiteral("address %1 is not on loopback").arg(ip));
    // An endpoint already played (a shared serial line) takes one more terminal.
    int bound = 0;
    if (wanted != 0) {
        QMutexLocker guard(&shared_->mutex);
        if (shared_->endpointOfTerminal.values().contains(endpointKey(address, wanted)))
            bound = wanted;
    }
    if (!bound) {
        QString why;
        auto listen = [&] { bound = worker_->listenOne(address, wanted, &why); };
        // A "move" from a control link already runs on the worker's thread, where a blocking
        // queued call would never return.
        if (QThread::currentThread() == thread_.get())
            listen();
        else
            QMetaObject::invokeMethod(worker_, listen, Qt::BlockingQueuedConnection);
        if (!bound)
            return fail(why);
    }
    QMutexLocker guard(&shared_->mutex);
    // Looked up again, as the terminal may have been moved while the lock was free.
    if (!shared_->terminals.contains(jh))
        return fail(QStringLiteral("no terminal %1").arg(jh));
    TerminalState s = shared_->terminals.take(jh);
    shared_->endpointOfTerminal.remove(jh);
    s.config.jh = newJh;
    s.config.ip = c.ip;
    if (!c.ip.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        s.config.port = bound;
    shared_->terminals.insert(newJh, s);
    shared_->endpointOfTerminal.insert(newJh, endpointKey(address, bound));
    return true;
}

QList<int> TermSim::machines() const
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->terminals.keys();
}

// Empty for an unknown machine number.
QString TermSim::endpoint(int jh) const
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->endpointOfTerminal.value(jh);
}

// Takes what follows the last colon of the endpoint, or 0 for an unknown terminal.
int TermSim::port(int jh) const
{
    const QString e = endpoint(jh);
    return e.isEmpty() ? 0 : e.section(QLatin1Char(':'), -1).toInt();
}

// Returns a copy, which does not follow later operations. An unknown number gives a default state;
// hasTerminal tells the two apart.
TerminalState TermSim::terminal(int jh) const
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->terminals.value(jh);
}

bool TermSim::hasTerminal(int jh) const
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->terminals.contains(jh);
}

// A refusal shows only as -1 here; fillTerminals also gives the reason.
int TermSim::fillTerminal(int jh, int count, quint32 seed, int days)
{
    return fillTerminals({{jh, count, seed, days}});
}

int TermSim::fillTerminal(int jh, int count)
{
    return fillTerminal(jh, count, defaultFillSeed(jh));
}

// Filling several terminals in one call resolves their events together, so a card used on two of
// them keeps one rising serial and balance across both.
int TermSim::fillTerminals(const QList<FillRequest>& requests, QString* error)
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->fill(requests, error);
}

// Replaces the whole list rather than adding to it.
void TermSim::setBlacklist(int jh, const QSet<qint64>& cards)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        t->blacklist = cards;
}

// Takes effect with the next fill; records already stored keep their texts.
void TermSim::setCards(const QList<FleetCard>& cards)
{
    QMutexLocker guard(&shared_->mutex);
    shared_->setCards(cards);
}

// Unlike account, asking for an unknown card does not create it.
FleetCard TermSim::card(qint64 number) const
{
    QMutexLocker guard(&shared_->mutex);
    return shared_->cards.value(number, FleetCard{number, 0, -1, false, QDateTime()});
}

// Stores the text as given, even when it is no valid record. A well-formed one also brings the
// card up to date, so that later fills continue from its serial and balance.
bool TermSim::addRecord(int jh, const QString& text)
{
    QMutexLocker guard(&shared_->mutex);
    TerminalState* t = shared_->find(jh);
    if (!t)
        return false;
    // The record's own time, when it has one, places it in the history.
    QDateTime when = t->now();
    // Only a text of full length has fields at fixed offsets. Any other, or one with an impossible
    // date, is filed under the terminal's present time.
    if (text.size() == driver::kRecordLength) {
        int year = 0, month = 0;
        record::decodeYearMonth(text.mid(31, 2).toInt(), text.mid(33, 2).toInt(), when.date(), year, month);
        const QDateTime own(QDate(year, month, text.mid(35, 2).toInt()), QTime(text.mid(37, 2).toInt(), text.mid(39, 2).toInt()));
        if (own.isValid())
            when = own;
        // The card's later transactions come after this one.
        bool okCard = false, okSerial = false;
        const qint64 card = text.mid(3, 10).toLongLong(&okCard);
        const int serial = text.mid(41, 5).toInt(&okSerial);
        // An older record added later must not set the card back, so only a higher serial changes
        // it.
        if (okCard && okSerial && serial > shared_->account(card).serial) {
            FleetCard& account = shared_->account(card);
            account.serial = serial;
            bool okBalance = false;
            const qint64 balance = text.mid(15, 8).toLongLong(&okBalance);
            if (okBalance)
                account.balance = balance;
            // The card's last time only moves forward, which keeps filled transactions after it.
            if (own.isValid() && (!account.last.isValid() || own > account.last))
                account.last = own;
        }
    }
    // Stored before the counter moves, since the record takes the terminal's current serial.
    shared_->appendRecord(*t, text, when);
    shared_->advanceSerial(*t);
    return true;
}

// Gives only the text; addRecord is what stores it. The result is empty for an unknown terminal.
QString TermSim::makeRecord(int jh, qint64 card, int type, qint64 balance, qint64 amount, const QDateTime& when, int manager)
{
    QMutexLocker guard(&shared_->mutex);
    TerminalState* t = shared_->find(jh);
    return t ? shared_->makeRecord(*t, card, type, balance, amount, when, manager) : QString();
}

void TermSim::setClock(int jh, const QDateTime& terminalNow)
{
    // The offset is worked out now, so the clock keeps running from the given time instead of
    // standing still.
    setClockOffset(jh, Clock::current().now().msecsTo(terminalNow));
}

void TermSim::setClockOffset(int jh, qint64 milliseconds)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        t->clockOffsetMs = milliseconds;
}

// Passing nullopt takes the card off the terminal.
void TermSim::setCard(int jh, std::optional<SimCard> card)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        t->card = std::move(card);
}

// An empty text returns the terminal to the version derived from its model and device type.
void TermSim::setVersion(int jh, const QString& version)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        t->config.version = version;
}

// Faults with 0 strikes are dropped here for the same reason the control command rejects them.
void TermSim::injectFault(int jh, const Fault& fault)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        if (fault.times != 0)
            t->faults.append(fault);
}

// The hook is called on the simulator's thread without the lock. An empty function turns it off,
// but a call already under way may still finish after this returns.
void TermSim::setOperationHook(std::function<void(int jh, const QString& operation)> hook)
{
    QMutexLocker guard(&shared_->mutex);
    shared_->operationHook = std::move(hook);
}

void TermSim::clearFaults(int jh)
{
    QMutexLocker guard(&shared_->mutex);
    if (TerminalState* t = shared_->find(jh))
        t->faults.clear();
}

// The parameter commands are tried first and outside the lock, since they work through this
// object; whatever they leave unanswered goes to the shared commands.
QString TermSim::control(const QString& command)
{
    if (auto answer = parameterControl(*this, command))
        return *answer;
    return shared_->control(command);
}

// ------------------------------------------------------------ files

QString builtDriverFolder()
{
    // The folder is fixed when the simulator is built.
    return QStringLiteral(CANTEEN_SIM_DRIVER_DIR);
}

// Copies one DLL for each driver model into the folder, creating it if needed. It stops at the
// first failure, and the files copied until then stay.
bool installDrivers(const QString& cyFolder, QString* error)
{
    if (!QDir().mkpath(cyFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(cyFolder);
        return false;
    }
    // The program loads drivers only from a folder nobody else may write.
    const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QFile::setPermissions(cyFolder, QFile::permissions(cyFolder) & ~others);
    for (const char* model : driver::kDriverModels) {
        const QString name = QString::fromLatin1(model) + QStringLiteral(".DLL");
        const QString from = builtDriverFolder() + QLatin1Char('/') + name;
        const QString to = QDir(cyFolder).filePath(name);
        // QFile::copy never overwrites, so the previous file has to go first.
        QFile::remove(to);
        // The copy takes over the source's permissions, so group and other write access is removed
        // from each file as well as from the folder.
        if (!QFile::copy(from, to) || !QFile::setPermissions(to, QFile::permissions(to) & ~others)) {
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
            return false;
        }
    }
    return true;
}

// Reads lines of jh,xh,ip,port with an optional device type and version; empty lines and those
// starting with # are passed over. An unreadable file leaves `out` as it was, while a bad line
// ends the read with the terminals before it already in `out`.
bool readTerminalList(const QString& path, QList<TerminalConfig>& out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    out.clear();
    int lineNo = 0;
    while (!file.atEnd()) {
        // Skipped lines count too, so the number in an error message is the one an editor shows.
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        bool okJh = false, okPort = false;
        TerminalConfig c;
        if (f.size() >= 4) {
            c.jh = f[0].trimmed().toInt(&okJh);
            c.model = f[1].trimmed();
            c.ip = f[2].trimmed();
            c.port = f[3].trimmed().toInt(&okPort);
        }
        // Fewer than four fields leave both flags false and end up here as well. The port's range
        // is checked later, when start works out the endpoint.
        if (!okJh || !okPort || c.jh < 0 || c.jh > 65535) {
            if (error)
                *error = QStringLiteral("%1:%2: expected jh,xh,ip,port").arg(path).arg(lineNo);
            return false;
        }
        if (f.size() >= 5)
            c.devType = f[4].trimmed();
        if (f.size() >= 6)
            c.version = f[5].trimmed();
        out.append(c);
    }
    return true;
}

} // namespace canteen::sim
