#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

// The terminal simulator: plays terminals on loopback for the simulated
// driver libraries (sim/driver). Every terminal keeps what a real one keeps
// (clock, records with serial numbers and addresses, history memory,
// blacklist, parameters, a card on the issuer's reader) and can be told to
// fail in chosen ways. Tests run it in-process; canteen-termsim runs it for a
// site. The listeners run on a thread of their own, so a driver called on the
// test's thread can block on its socket; every method here is thread-safe.

namespace canteen::sim {

// One terminal to play.
struct TerminalConfig {
    int jh = 0;      // machine number
    QString model;   // driver model (cyDevice.xh), e.g. "RK730"
    QString ip;      // 127.x.y.z, or a serial port "COMn" (127.0.0.1:20000+n)
    int port = 0;    // TCP port; 0 picks a free one at start. Ignored for COMn.
    QString devType; // cyDevice.DevType; "报餐机" gives a meal-order version
    QString version; // empty: the model's default
};

// A card lying on a card issuer's reader.
struct SimCard {
    qint64 number = 0;
    int classCode = 1;  // 1, 2, 4 … 128; 85 for a management card
    int state = 1;      // 1 valid, 2 locked by an interrupted transaction
    qint64 balance = 0; // hundredths
    int serial = 0;     // the card's transaction serial number
    QDate expiry;
    QString extra = QStringLiteral("0");
    std::optional<QByteArray> key; // 6 bytes; unset: the issuer's security password
    QStringList sectors;           // 16 texts; empty: generated
    quint16 unreadableSectors = 0; // bit n: sector n encrypted or damaged
};

enum class FaultKind {
    RefuseLink,      // the link is closed at once: OpenComm fails
    RefuseOperation, // `operation` is answered with a refusal
    DropLink,        // a transfer is cut after `amount` records (or `operation` is cut before its answer)
    ShortDelivery,   // GatherDevRecords delivers `amount` records fewer than the terminal counts
    Garbage,         // the first `amount` records of a transfer arrive unreadable
    ExtraRecords,    // GatherDevRecords sends `amount` held records more than asked for
    LoseAnswer,      // `operation` is carried out, then the link is cut before its answer
};

enum class GarbageKind {
    BadDate, // 51 digits, but month 13 and day 32
    Letters, // 51 letters
    Short,   // a record cut to 30 characters
};

struct Fault {
    FaultKind kind = FaultKind::RefuseOperation;
    QString operation; // RefuseOperation, and optionally DropLink: the operation name (any case)
    int amount = 0;
    GarbageKind garbage = GarbageKind::BadDate;
    int times = -1; // how often it strikes; -1 until cleared
};

// A card of the fleet: its transaction serial counts the card's own
// transactions on every terminal (the `lsh` of its transactions), and its
// balance follows them.
struct FleetCard {
    qint64 number = 0;
    int serial = 0;          // the serial of its last transaction
    qint64 balance = -1;     // hundredths; -1: unknown, a fill opens it with 100.00 to 500.00
    bool management = false; // a management card: it books recharges, it does not pay
    QDateTime last;          // time of its last transaction; invalid: none known
};

// One terminal's part of a fill.
struct FillRequest {
    int jh = 0;
    int count = 0; // transactions; unreadable records come on top (FillTerminal)
    quint32 seed = 0;
    int days = 7;
};

struct StoredRecord {
    quint32 address = 0; // place in the terminal's record memory
    int serial = 0;      // the terminal's own record number (the text carries the card's serial)
    QString text;        // 51 characters
};

// Everything a terminal holds, as tests observe it.
struct TerminalState {
    TerminalConfig config;
    qint64 clockOffsetMs = 0; // terminal clock minus machine clock
    QList<StoredRecord> held; // not yet released, address ascending
    quint32 nextAddress = 1;
    quint32 handedUpTo = 0; // highest address handed over by a gather
    int nextSerial = 1;     // the terminal's next record number
    int released = 0;       // records dropped by DelDevRecordAddr
    QStringList history;    // history memory: point p is history[p - 1]
    QVector<QDateTime> historyTimes;
    qint64 historyTotal = 0; // records ever stored since the last initialisation
    QSet<qint64> blacklist;
    QByteArray password = QByteArray(6, '\0'); // as received by SetDevSysPwd (unmasked by the driver)
    bool xiaoCan = false;
    int cardClass = 255;
    QByteArray discounts;         // 8 bytes
    QMap<int, QByteArray> autoDE; // slot 0-5 -> 8 bytes
    QMap<int, QByteArray> limits; // card class number (byte 0) -> 20 bytes
    QByteArray receiptTitle;
    QByteArray receiptFooter;
    QString timeKey; // groups after the time of an extended SetDevTime
    QString timeSet; // the "yyyy-MM-dd HH:mm:ss" text of the last SetDevTime
    int initCount = 0;
    int moveFirstCount = 0;
    int emptyBlackCount = 0;
    std::optional<SimCard> card;
    QList<Fault> faults;
    QStringList operations; // every request received, by operation name

    QDateTime now() const;
    QString version() const;      // version text (GetDevVer)
    QChar familyLetter() const;   // fourth byte of GetDevInfo
    QString passwordText() const; // the password decoded with the terminals' six-byte mask
    // The receipt texts as the terminal prints them: it reads GBK (invalid
    // bytes become U+FFFD).
    QString receiptTitleText() const;
    QString receiptFooterText() const;
};

// ---- loopback addresses of a run (loopback.cpp)
//
// A run plays its terminals in a block 127.A.B.0/24 of its own and holds it
// while it lives, so that runs on one machine (several test programs, a demo
// and a test) never answer each other's gathers. Serial lines COMn are played
// on host 1 of the block (driver::serialLineHost()).

// This run's block "127.A.B": the one CANTEEN_LOOPBACK_BLOCK names (the run
// that started this program holds it), else a free one claimed now and set in
// the environment for the drivers and programs this process starts.
QString runLoopbackBlock();
// runLoopbackBlock() + "." + host, e.g. runLoopbackAddress(11).
QString runLoopbackAddress(int host);
// Claims a block for this process (true when it already holds it); false
// when another run holds it.
bool claimLoopbackBlock(const QString& block, QString* error = nullptr);
// A block that no run holds at this moment, not claimed; empty when none
// was found.
QString pickFreeLoopbackBlock();

// Where the simulated driver libraries were built (CY/<model>.DLL).
QString builtDriverFolder();
// Copies every simulated driver library into a site's CY folder (created when
// missing). False when a file could not be written.
bool installDrivers(const QString& cyFolder, QString* error = nullptr);

// Reads terminals from a list file: one "jh,xh,ip,port[,devtype[,version]]"
// a line; blank lines and lines starting with "#" are skipped.
bool readTerminalList(const QString& path, QList<TerminalConfig>& out, QString* error = nullptr);

// Reads the terminals of a site's database (cyDevice): the one DIR's
// Config.ini names, as the host opens it (library canteen_termsim_site). Terminals whose address is not on loopback or a
// serial port are left out and named in `skipped`.
bool readSiteTerminals(const QString& siteDir, QList<TerminalConfig>& out, QString* error = nullptr,
                       QStringList* skipped = nullptr);
// The site's cards in use (cyCard State 0), each with its balance (YE) and
// the highest serial the database holds for it (cyBill, cyBillRecord), so
// that the simulated fleet goes on where the site stands.
bool readSiteCards(const QString& siteDir, QList<FleetCard>& out, QString* error = nullptr);
class TermSim;
// readSiteCards into the simulator's cards (a site without staff cards keeps
// the simulator's own).
bool useSiteCards(TermSim& sim, const QString& siteDir, QString* error = nullptr);
// The cards each terminal holds on its blacklist by the site's cyBlackCard:
// the rows sent to it (state 0) and those whose removal is still to be sent
// (state 2).
bool readSiteBlacklists(const QString& siteDir, QMap<int, QSet<qint64>>& out, QString* error = nullptr);

class Worker;

class TermSim {
public:
    TermSim();
    ~TermSim();
    TermSim(const TermSim&) = delete;
    TermSim& operator=(const TermSim&) = delete;

    // Starts one listener per endpoint (terminals on one serial port share it).
    // Needs an application object (QCoreApplication or QApplication).
    bool start(const QList<TerminalConfig>& terminals, QString* error = nullptr);
    // The terminals, cards and blacklists of a site's database
    // (readSiteTerminals, readSiteCards, readSiteBlacklists; library
    // canteen_termsim_site).
    bool startSite(const QString& siteDir, QString* error = nullptr);
    // Listens for control commands (control()) on 127.0.0.1:port; 0 picks one.
    // Returns the port, or 0 on failure.
    int startControl(int port = 0);
    void stop();
    bool running() const;

    QList<int> machines() const;
    // The endpoint a terminal listens on (port as bound), or empty.
    QString endpoint(int jh) const;
    int port(int jh) const;

    // A copy of the terminal's state; an empty config.model when unknown.
    TerminalState terminal(int jh) const;
    bool hasTerminal(int jh) const;

    // Records. A fill adds `count` transactions over the last `days` days of
    // the terminal's clock, in time order and after the terminal's last
    // record, of the kinds its kind of terminal (`devType`) records:
    //   consumption terminal (餐饮机, or no kind given): consumptions (type
    //     01) in the four meal periods, the late-night one crossing midnight,
    //     and refunds of a wrong deduction (02); a card short of money is
    //     topped up there first (03, booked by a management card);
    //   meal-order terminal (报餐机): meal orders (06), deducted at once, and
    //     cancellations (07) of them, with the meal slot as manager code
    //     64 + slot;
    //   recharge terminal (充值机): recharges (03), booked by a management
    //     card, or self-service (manager code 0) on terminals below 5000;
    //   subsidy terminal (补助机): subsidies (20), one per card and fill.
    // Besides them, one unreadable record (type 99) per 250 transactions:
    // one of the terminal's own transactions whose type was lost, with the
    // manager code by which a replay reads it (50 a recharge, 70 a
    // consumption or meal order) or skips it (95, moving no money).
    // Each transaction continues its card's history: the card's next serial,
    // a minute after its last transaction, its balance moved by the amount;
    // a card that cannot pay is refused and another one pays. So a card's
    // serial order is its time order and no two transactions ever share
    // (card, serial, minute). Returns the records added, or -1 (with the
    // reason in `error`) when the fill is refused: a card issuer keeps no
    // records, and no terminal may hold more than kRecordCapacity records.
    int fillTerminal(int jh, int count, quint32 seed, int days = 7);
    // With the terminal's own seed (defaultFillSeed).
    int fillTerminal(int jh, int count);
    // Several terminals at once: a card's serials then follow the time order
    // over all of them.
    int fillTerminals(const QList<FillRequest>& requests, QString* error = nullptr);
    static quint32 defaultFillSeed(int jh);
    static constexpr int kTransactionsPerUnreadable = 250;
    // A terminal's record memory: the records it holds (the record store
    // refuses a count above it).
    static constexpr int kRecordCapacity = 65535;

    // The cards fills pick from: the site's cards (startSite), else 10001 to
    // 10300 with management cards 1 to 4. Setting them replaces the list.
    void setCards(const QList<FleetCard>& cards);
    // Replaces the cards on a terminal's blacklist.
    void setBlacklist(int jh, const QSet<qint64>& cards);
    FleetCard card(qint64 number) const;

    bool addRecord(int jh, const QString& text); // any text, stored as given
    // A record of the card's next serial (not taken until the record is added).
    QString makeRecord(int jh, qint64 card, int type, qint64 balance, qint64 amount, const QDateTime& when, int manager = 0);

    // Clock and card.
    void setClock(int jh, const QDateTime& terminalNow);
    void setClockOffset(int jh, qint64 milliseconds);
    void setCard(int jh, std::optional<SimCard> card);
    void setVersion(int jh, const QString& version);

    // What an address tool does: the terminal answers at a new address
    // (port 0: any free one; ignored for COMn) and, when `newJh` differs,
    // under a new machine number. False (with the reason) when the address is
    // not on loopback, cannot be listened on, or the number is taken.
    bool moveTerminal(int jh, const QString& ip, int port, int newJh, QString* error = nullptr);

    // Faults.
    void injectFault(int jh, const Fault& fault);
    void clearFaults(int jh);
    // Called on the simulator's thread after each operation a terminal has
    // carried out (its state already changed), before the answer is sent:
    // a test acts at that moment (stops the caller, fills its disk).
    void setOperationHook(std::function<void(int jh, const QString& operation)> hook);

    // One control command; the answer starts with "OK" or "ERR". Commands:
    //   list | state JH | fill JH N [SEED [DAYS]] (SEED: the terminal's own)
    //   clock JH yyyy-MM-ddTHH:mm:ss
    //   offset JH SECONDS | card JH none | card JH KH CLASS STATE BALANCE SERIAL yyyy-MM-dd
    //   fault JH refuse-link [TIMES] | fault JH refuse-op OP [TIMES]
    //   fault JH drop AFTER [OP] [TIMES] | fault JH short MISSING [TIMES]
    //   fault JH garbage COUNT [bad-date|letters|short] [TIMES] | fault JH extra N [TIMES]
    //   move JH IP [PORT [NEWJH]]
    //   clear JH | black JH (the cards on the list, ascending) | time JH (last time set, and the clock)
    QString control(const QString& command);

private:
    friend class Worker;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<class QThread> thread_;
    Worker* worker_ = nullptr;
};

// Record texts (also used by tests that build their own records).
namespace record {
// Terminal encoding of a year and month (the month counter wraps from April 2021 on).
void encodeYearMonth(int year, int month, int& yy, int& mm);
// Inverse, read at `now`.
void decodeYearMonth(int yy, int mm, const QDate& now, int& year, int& month);
QString format(int manager, qint64 card, int type, qint64 balance, qint64 amount, const QDateTime& when, int serial, int machine);
// A 20-digit history range from start to end (minutes).
QString historyRange(const QDateTime& start, const QDateTime& end);
} // namespace record

} // namespace canteen::sim
