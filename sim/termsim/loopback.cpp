// Loopback blocks of runs. A run (a test program, a demo's simulator) plays
// its terminals in a block 127.A.B.0/24 of its own, so that runs on one
// machine never answer each other's gathers. It claims the block by
// listening on host 1, port 20000 (just below the block's serial lines) for
// as long as it lives; a block whose claim is taken belongs to another run.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include "sim/protocol.h"
#include "sim/termsim/termsim.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
using ClaimSocket = SOCKET;
constexpr ClaimSocket kNoClaim = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using ClaimSocket = int;
constexpr ClaimSocket kNoClaim = -1;
#endif

namespace canteen::sim {

namespace {

QMutex g_mutex;
QSet<QString> g_claimed; // blocks this process holds
QString g_runBlock;

void closeClaim(ClaimSocket s)
{
#if defined(_WIN32)
    closesocket(s);
#else
    ::close(s);
#endif
}

// A listening socket on the block's claim endpoint, or kNoClaim when that is
// taken (or cannot be made).
ClaimSocket listenOnClaim(const QString& block)
{
#if defined(_WIN32)
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return kNoClaim;
    ClaimSocket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#else
    // Not passed on to the programs this process starts: the claim ends with it.
    ClaimSocket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
#endif
    if (s == kNoClaim)
        return kNoClaim;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(driver::kSerialLineBasePort));
    const QByteArray host = (block + QStringLiteral(".1")).toLatin1();
    if (inet_pton(AF_INET, host.constData(), &address.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, 1) != 0) {
        closeClaim(s);
        return kNoClaim;
    }
    return s;
}

bool claimLocked(const QString& block)
{
    if (g_claimed.contains(block))
        return true;
    const ClaimSocket s = listenOnClaim(block);
    if (s == kNoClaim)
        return false;
    g_claimed.insert(block); // the socket stays open until the process ends
    return true;
}

QString randomBlock()
{
    QRandomGenerator& rng = *QRandomGenerator::system();
    // 127.0.x.y stays with addresses written by hand.
    return QStringLiteral("127.%1.%2").arg(1 + rng.bounded(254)).arg(rng.bounded(256));
}

} // namespace

bool claimLoopbackBlock(const QString& block, QString* error)
{
    if (!driver::isLoopbackBlock(block.toStdString())) {
        if (error)
            *error = QStringLiteral("%1 is not a loopback block 127.A.B").arg(block);
        return false;
    }
    QMutexLocker guard(&g_mutex);
    if (claimLocked(block))
        return true;
    if (error)
        *error = QStringLiteral("the loopback addresses %1.* are in use by another run").arg(block);
    return false;
}

QString pickFreeLoopbackBlock()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString block = randomBlock();
        const ClaimSocket s = listenOnClaim(block);
        if (s != kNoClaim) {
            closeClaim(s);
            return block;
        }
    }
    return QString();
}

QString runLoopbackBlock()
{
    QMutexLocker guard(&g_mutex);
    if (!g_runBlock.isEmpty())
        return g_runBlock;
    // Given by the run that started this program: that run holds it.
    const QByteArray given = qgetenv(driver::kLoopbackBlockVariable);
    if (driver::isLoopbackBlock(given.toStdString())) {
        g_runBlock = QString::fromLatin1(given);
        return g_runBlock;
    }
    for (int attempt = 0; attempt < 64 && g_runBlock.isEmpty(); ++attempt) {
        const QString block = randomBlock();
        if (claimLocked(block))
            g_runBlock = block;
    }
    // Without any free claim (something holds port 20000 on every address)
    // the run still gets a block of its own by chance.
    if (g_runBlock.isEmpty())
        g_runBlock = randomBlock();
    // The drivers this process loads and the programs it starts use it too.
    qputenv(driver::kLoopbackBlockVariable, g_runBlock.toLatin1());
    return g_runBlock;
}

QString runLoopbackAddress(int host)
{
    return runLoopbackBlock() + QLatin1Char('.') + QString::number(host);
}

} // namespace canteen::sim
