// Terminals of a site: the rows of cyDevice in the database its Config.ini names.

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "domain/site/site.h"
#include "sim/termsim/termsim.h"

#if CANTEEN_SIM_HAVE_DB
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/error.h"
#endif

namespace canteen::sim {

namespace {

// The site of a folder, as the host and the jobs see it; empty, with the
// reason in *error, when the folder does not exist or its embedded database
// file is missing.
std::optional<domain::Site> siteOf(const QString& siteDir, QString* error)
{
    // QDir and QFileInfo are asked before any connection is tried, so a mistyped folder gives a
    // plain reason rather than a database error.
    if (!QDir(siteDir).exists()) {
        if (error)
            *error = QStringLiteral("no site folder %1").arg(siteDir);
        return std::nullopt;
    }
    // An empty databaseFile() passes: only a file that is named and absent stops the read here.
    // The message shows the path relative to the site folder when it lies inside it.
    domain::Site site(siteDir);
    const QString file = site.databaseFile();
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        if (error) {
            const QString name = file.startsWith(site.folder()) ? file.mid(site.folder().size()) : file;
            *error = QStringLiteral("no database (%1) in %2").arg(name, siteDir);
        }
        return std::nullopt;
    }
    return site;
}

[[maybe_unused]] bool playable(const QString& ip)
{
    static const QRegularExpression com(QStringLiteral("^COM\\d{1,3}$"), QRegularExpression::CaseInsensitiveOption);
    if (com.match(ip).hasMatch())
        return true;
    QHostAddress a;
    return a.setAddress(ip) && a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 127;
}

// Runs `read` on the site's database. False, with the reason in *error,
// when the site has none, it cannot be opened or a statement fails.
template <typename Read>
bool readSiteDatabase(const QString& siteDir, QString* error, Read&& read, const QString& hint = QString())
{
    // Every reader of this file goes through here, so folder and database errors are reported the
    // same way.
    const std::optional<domain::Site> site = siteOf(siteDir, error);
    if (!site)
        return false;
#if CANTEEN_SIM_HAVE_DB
    Q_UNUSED(hint);
    try {
        // The connection lives only as long as `read` runs. An exception from connecting or from
        // `read` ends in *error and false, but what `read` has already put in the caller's
        // container stays there.
        auto connection = site->connect();
        read(*connection);
        return true;
    } catch (const db::DbError& e) {
        if (error)
            *error = e.message();
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
#else
    Q_UNUSED(read);
    if (error)
        *error = site->databaseFile().isEmpty()
                     ? QStringLiteral("this build has no database access%1").arg(hint)
                     : QStringLiteral("this build has no database access%1 (found %2)").arg(hint, site->databaseFile());
    return false;
#endif
}

} // namespace

bool readSiteTerminals(const QString& siteDir, QList<TerminalConfig>& out, QString* error, QStringList* skipped)
{
    out.clear();
    return readSiteDatabase(
        siteDir, error,
        [&](auto& connection) {
            auto rows = connection.query(QStringLiteral("Select JH, xh, IP, Port, DevType From cyDevice Order By JH"));
            for (int r = 0; r < rows->recordCount(); ++r) {
                TerminalConfig c;
                c.jh = static_cast<int>(rows->valueAt(r, 0).toInt());
                c.model = rows->valueAt(r, 1).toString().trimmed();
                c.ip = rows->valueAt(r, 2).toString().trimmed();
                c.port = static_cast<int>(rows->valueAt(r, 3).toInt());
                c.devType = rows->valueAt(r, 4).toString().trimmed();
                if (!playable(c.ip)) {
                    if (skipped)
                        skipped->append(QStringLiteral("%1 (%2)").arg(c.jh).arg(c.ip));
                    continue;
                }
                out.append(c);
            }
        },
        QStringLiteral("; use --terminals FILE"));
}

bool readSiteCards(const QString& siteDir, QList<FleetCard>& out, QString* error)
{
    // Works in two passes: first the newest standing of each card over all transaction tables,
    // then the card rows, each corrected by that standing.
    out.clear();
    return readSiteDatabase(siteDir, error, [&](auto& connection) {
        // Where each card stands: the serial of its newest transaction and
        // the balance after it, over the transactions and every source not
        // yet consolidated into them; and the time of its latest one. 99999
        // marks a card replaced at closing.
        struct Standing {
            // The serial starts at 0, so only rows with a positive serial set a standing; a
            // balance of -1 says none did.
            int serial = 0;
            qint64 balance = -1;
            QDateTime last;
        };
        QMap<qint64, Standing> standing;
        struct Source {
            const char* table;
            const char* card;
            const char* serial;
            const char* balance;
            const char* time;
            const char* where; // rows that count, columns written as "x."
        };
        const Source sources[] = {
            {"cyBill", "kh", "lsh", "ye", "rq", "x.lsh < 99999"},
            {"cyBillRecord", "nKh", "nSerial", "nLeft", "strDateTime", "1 = 1"},
            {"cyQuestion", "nKh", "nSerial", "nLeft", "strDateTime", "1 = 1"},
            {"cyCZ", "Kh", "lsh", "newje", "jyrq", "1 = 1"},
            {"cyBZ", "Kh", "lsh", "ye", "czrq", "x.hasbz = 1 and x.lsh > 0"},
        };
        // The inner query finds each card's highest serial and latest time, and the join back
        // fetches the balance of the row with that serial. The filter is applied again outside,
        // since a row the inner query ignored could carry the same serial.
        for (const Source& s : sources) {
            const QString where = QLatin1String(s.where);
            const QString sql =
                QStringLiteral("Select a.%2, a.%3, a.%4, b.t From %1 a Inner Join (Select x.%2 as k, Max(x.%3) as m, "
                               "Max(x.%5) as t From %1 x Where %6 Group By x.%2) b On a.%2 = b.k And a.%3 = b.m Where %7")
                    .arg(QLatin1String(s.table), QLatin1String(s.card), QLatin1String(s.serial), QLatin1String(s.balance),
                         QLatin1String(s.time), where, QString(where).replace(QLatin1String("x."), QLatin1String("a.")));
            auto rows = connection.query(sql);
            for (int r = 0; r < rows->recordCount(); ++r) {
                Standing& st = standing[rows->valueAt(r, 0).toInt()];
                const int serial = static_cast<int>(rows->valueAt(r, 1).toInt());
                // Strictly greater, so on equal serials the source listed first wins.
                if (serial > st.serial) {
                    st.serial = serial;
                    // Rounds instead of truncating: 0.29 * 100 is 28.999… as a double and has to
                    // become 29.
                    st.balance = qRound64(rows->valueAt(r, 2).toDouble() * 100);
                }
                // The latest time is kept apart from the serial, since it may come from another
                // table than the newest balance.
                const QDateTime t = rows->valueAt(r, 3).toDateTime();
                if (t.isValid() && (!st.last.isValid() || t > st.last))
                    st.last = t;
            }
        }
        auto rows = connection.query(QStringLiteral("Select kh, CardLevel, YE, lsh From cyCard Where State = 0 Order By kh"));
        for (int r = 0; r < rows->recordCount(); ++r) {
            FleetCard c;
            c.number = rows->valueAt(r, 0).toInt();
            c.management = rows->valueAt(r, 1).toInt() == 9;
            c.balance = qRound64(rows->valueAt(r, 2).toDouble() * 100);
            c.serial = static_cast<int>(rows->valueAt(r, 3).toInt());
            const Standing st = standing.value(c.number);
            // On equal serials the transaction's balance wins over the card row's. With serial 12
            // in cyCard and 15 in the transactions the card continues from 15; a card row that is
            // ahead keeps its own figures.
            if (st.serial >= c.serial && st.balance >= 0) {
                c.serial = st.serial;
                c.balance = st.balance;
            }
            c.last = st.last;
            out.append(c);
        }
    });
}

// The cards are handed over only after a complete read, so a failed one leaves the simulator's
// fleet as it was.
bool useSiteCards(TermSim& sim, const QString& siteDir, QString* error)
{
    QList<FleetCard> cards;
    if (!readSiteCards(siteDir, cards, error))
        return false;
    // A site without staff cards keeps the simulator's own.
    if (std::any_of(cards.cbegin(), cards.cend(), [](const FleetCard& c) { return !c.management; }))
        sim.setCards(cards);
    return true;
}

// Only terminals with at least one matching row get an entry, and a card listed twice for a
// terminal counts once.
bool readSiteBlacklists(const QString& siteDir, QMap<int, QSet<qint64>>& out, QString* error)
{
    out.clear();
    return readSiteDatabase(siteDir, error, [&](auto& connection) {
        auto rows = connection.query(QStringLiteral("Select jh, kh From cyBlackCard Where state in (0, 2)"));
        for (int r = 0; r < rows->recordCount(); ++r)
            out[static_cast<int>(rows->valueAt(r, 0).toInt())].insert(rows->valueAt(r, 1).toInt());
    });
}

namespace {

bool useSiteBlacklists(TermSim& sim, const QString& siteDir, QString* error)
{
    QMap<int, QSet<qint64>> lists;
    if (!readSiteBlacklists(siteDir, lists, error))
        return false;
    // Machine numbers that are not being played are ignored by setBlacklist.
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        sim.setBlacklist(it.key(), it.value());
    return true;
}

} // namespace

// The order matters: start builds every terminal afresh, so the blacklists can only be set after
// it. When reading the cards or blacklists fails, false is returned with the listeners already
// running.
bool TermSim::startSite(const QString& siteDir, QString* error)
{
    QList<TerminalConfig> list;
    return readSiteTerminals(siteDir, list, error) && start(list, error) && useSiteCards(*this, siteDir, error) &&
           useSiteBlacklists(*this, siteDir, error);
}

} // namespace canteen::sim
