#include "common/reports/busy_run.h"

#include <cstring>

#include "common/localise.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

#include "domain/ledger/consolidation.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/ui/wait_cursor.h"

namespace canteen::common {

QString StatusText(const char* text)
{
    static const struct {
        const char* text;
        const char* key;
    } keys[] = {
        {kConsolidatingText, "Consolidating"}, {kConsolidationStepText, "ConsolidationStep"},
        {kQueryingText, "Querying"},           {kSummarisingText, "Summarising"},
        {kRowsReadText, "RowsRead"},           {kRecordCountText, "RecordCount"},
        {kSelectedCountText, "SelectedCount"},
    };
    for (const auto& k : keys)
        if (std::strcmp(k.text, text) == 0) {
            // A language file's values lose their trailing blanks; the count follows one.
            QString t = Tx("Texts", k.key, text);
            if (text[std::strlen(text) - 1] == ' ' && !t.endsWith(QLatin1Char(' ')))
                t += QLatin1Char(' ');
            return t;
        }
    return QString::fromUtf8(text);
}

void BusyRun::setCommands(QList<QWidget*> commands)
{
    commands_.clear();
    for (QWidget* w : commands)
        commands_ << QPointer<QWidget>(w);
}

void BusyRun::run(const std::function<void()>& step)
{
    ui::WaitCursor cursor;
    if (depth_++ == 0) {
        stop_ = false;
        closeAfter_ = false;
        lastPump_ = QDateTime();
        lastStatementPump_ = QDateTime();
        for (const auto& w : commands_)
            if (w)
                w->setEnabled(false);
        // Another program writing to the database: the status line says
        // that the step waits for it. No events are handled meanwhile.
        if (connection_) {
            connection_->setBusyNotice([line = status_](const QString& text) {
                if (line) {
                    line->setText(text);
                    line->repaint();
                }
            });
            // Inside a long statement too the window handles its events
            // at the pace of pump(), and a close stops the statement.
            connection_->setProgressHook([this] {
                pumpInStatement();
                return !stop_;
            });
        }
    }
    const auto restore = qScopeGuard([this] {
        if (--depth_ > 0)
            return;
        if (connection_) {
            connection_->setBusyNotice({});
            connection_->setProgressHook({});
        }
        for (const auto& w : commands_)
            if (w)
                w->setEnabled(true);
        if (stop_ && closeAfter_ && window_)
            QTimer::singleShot(0, window_.data(), [w = window_] {
                if (w)
                    w->close();
            });
    });
    try {
        step();
    } catch (const db::StatementStopped&) {
        // Stopped as asked (for a close, the window closes after), with
        // nothing to report. Inner runs pass it on to the outermost one.
        if (depth_ > 1 || !stop_)
            throw;
    }
}

void BusyRun::showProgress(const QString& text)
{
    if (status_)
        status_->setText(text);
    pump();
}

std::function<void(const domain::ConsolidationStep&)> BusyRun::consolidationProgress()
{
    return [this](const domain::ConsolidationStep& step) {
        showProgress(StatusText(kConsolidationStepText).arg(step.number).arg(domain::ConsolidationStepNames().size()));
    };
}

void BusyRun::pump()
{
    if (pumping_)
        return;
    // The time comes from the program's clock, so a test decides when a
    // pump is due; a clock set back does not hold pumps off.
    const QDateTime now = Clock::current().now();
    if (lastPump_.isValid()) {
        const qint64 since = lastPump_.msecsTo(now);
        if (since >= 0 && since < kPumpEveryMs)
            return;
    }
    lastPump_ = now;
    pumping_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    pumping_ = false;
}

void BusyRun::pumpInStatement()
{
    if (pumping_)
        return;
    // Paced on its own, and only when no other pump ran lately: the steps'
    // own pumps (progress texts, pages of rows) keep their pace.
    const QDateTime now = Clock::current().now();
    const auto due = [&now](const QDateTime& last) {
        if (!last.isValid())
            return true;
        const qint64 since = last.msecsTo(now);
        return since < 0 || since >= kPumpEveryMs;
    };
    if (!due(lastPump_) || !due(lastStatementPump_))
        return;
    lastStatementPump_ = now;
    pumping_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    pumping_ = false;
}

void BusyRun::pumpNow()
{
    lastPump_ = QDateTime();
    pump();
}

bool BusyRun::deferClose()
{
    if (!requestStop())
        return false;
    closeAfter_ = true;
    return true;
}

bool BusyRun::requestStop()
{
    if (!busy())
        return false;
    stop_ = true;
    return true;
}

} // namespace canteen::common
