#include "domain/terminal_run.h"

#include "domain/bridge.h"
#include "domain/config.h"
#include "domain/dbhelpers.h"
#include "domain/gathering.h"
#include "platform/db/dataset.h"

#include <exception>

namespace canteen::domain {

SingleTerminalRefusal CheckSingleTerminal(Connection& con, int machine, SingleTerminalRun run)
{
    // A row numbered 0 or below is a terminal, but no run can address it alone.
    const bool present =
        !con.query(QStringLiteral("Select 1 From cyDevice Where JH=") + QString::number(machine))->isEmpty();
    if (run == SingleTerminalRun::Parameters) {
        if (machine == kCardIssuerNumber)
            return SingleTerminalRefusal::NoParameters;
    } else if (!IsLinkedTerminal(con, machine)) {
        return present ? SingleTerminalRefusal::NotLinked : SingleTerminalRefusal::Unknown;
    }
    return present && machine > 0 ? SingleTerminalRefusal::None : SingleTerminalRefusal::Unknown;
}

QString SingleTerminalRefusalText(SingleTerminalRefusal refusal)
{
    switch (refusal) {
    case SingleTerminalRefusal::NotLinked: return kNotForIssuerText;
    case SingleTerminalRefusal::NoParameters: return kNoParametersForIssuerText;
    default: return QString();
    }
}

QString RunOperator(const TerminalRunOptions& options)
{
    return options.operatorName.isEmpty() ? Module().operatorValues.OperatorName : options.operatorName;
}

void RunWithEndSteps(Connection& con, GatherSink& sink, const QString& endLabel, const QString& endLine,
                     const std::function<void(bool& shown)>& body)
{
    bool shown = false;
    auto closing = [&] {
        if (!shown)
            return;
        sink.setOperationText(endLabel);
        sink.addLine(endLine);
        sink.endRun();
    };
    try {
        body(shown);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            closing();
        } catch (...) {
        }
        try {
            ReleaseGathering(con);
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
    closing();
    ReleaseGathering(con);
}

TerminalLink::TerminalLink(const QString& driverPath, const QString& address, int port) : path_(driverPath)
{
    const QByteArray in = DriverInText({address, QString::number(port)});
    QByteArray reply;
    // A failed or raising "OpenComm" still leaves the library loaded: it is closed either way.
    try {
        open_ = CallDriver(path_, QStringLiteral("OpenComm"), &in, &reply, 256);
    } catch (...) {
        try {
            close();
        } catch (...) {
        }
        throw;
    }
}

TerminalLink::~TerminalLink()
{
    if (closed_)
        return;
    try {
        close();
    } catch (...) {
    }
}

bool TerminalLink::call(const QString& operation, const QList<DriverItem>& items, QByteArray* reply)
{
    const QByteArray in = DriverInText(items);
    QByteArray ignored;
    return CallDriver(path_, operation, &in, reply ? reply : &ignored, 256);
}

void TerminalLink::close()
{
    closed_ = true;
    QByteArray reply;
    const QByteArray* noText = nullptr;
    CallDriver(path_, QStringLiteral("CloseComm"), noText, &reply, 256);
}

} // namespace canteen::domain
