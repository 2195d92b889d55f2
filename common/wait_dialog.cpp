/*
 * Shows the progress of terminal runs in one shared dialog and passes driver messages on to it. A
 * dialog installs itself as the driver message handler while it lives, so driver texts and reopen
 * requests arrive there during a run. WaitDialogSink logs a run and forwards it to a dialog it
 * holds by reference; RunWaitDialogSink wraps it and fetches the shared dialog only in beginRun,
 * which therefore has to come before the other calls for them to have an effect.
 */
#include "common/wait_dialog.h"

#include <QLabel>
#include <QPointer>

#include "domain/terminals/bridge.h"
#include "platform/core/site_log.h"

namespace canteen::common {

using namespace canteen::domain;

namespace {
// Becomes null by itself when the dialog's parent deletes it, so the next WaitDialog() call builds
// a new one.
QPointer<TfrmWait> g_waitDialog;
}

TfrmWait::TfrmWait(QWidget* parent) : ui::ProgressDialogBase(parent)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("手动采集数据"));
    setOperationText(QStringLiteral("正在采集数据，请等待..."));
    progressLabel()->clear();
    setLink(QString(), 0, QString());
    // The handler captures this object, so the destructor must take it out again. The handler it
    // replaced is kept for that moment, which makes nested dialogs work when they are destroyed in
    // reverse order of creation.
    previousHandler_ = setDriverMessageHandler([this](int code, const QString& text) { driverMessage(code, text); });
}

TfrmWait::~TfrmWait()
{
    setDriverMessageHandler(std::move(previousHandler_));
}

void TfrmWait::driverMessage(int code, const QString& text)
{
    copyData(code, text);
}

// Tries "OpenComm" at most twice with the address and port of the current link and stops at the
// first success. Every try counts: a request that fails both times adds 2 to reopenAttempts_.
void TfrmWait::reopenLink()
{
    const QByteArray in = DriverInText({linkAddress(), QString::number(linkPort())});
    for (int attempt = 0; attempt < 2; ++attempt) {
        ++reopenAttempts_;
        QByteArray reply;
        if (CallDriver(driverPath(), QStringLiteral("OpenComm"), &in, &reply, 256))
            return;
    }
}

// The owner matters only when the dialog is created; a later call with another owner gets the same
// dialog under its first parent.
TfrmWait* WaitDialog(QWidget* owner)
{
    if (!g_waitDialog)
        g_waitDialog = new TfrmWait(owner);
    return g_waitDialog;
}

TfrmWait* ExistingWaitDialog()
{
    return g_waitDialog;
}

void FreeWaitDialog()
{
    // Deleting a null pointer does nothing, so this may be called when no dialog exists.
    delete g_waitDialog.data();
    g_waitDialog = nullptr;
}

// Each run and its result lines also go to the site's log.
void WaitDialogSink::beginRun(const QString& caption, const QString& operationText)
{
    caption_ = caption;
    qCInfo(lcTerminal).noquote() << QStringLiteral("%1 started: %2").arg(caption, operationText);
    dialog_.begin(caption, operationText);
}
void WaitDialogSink::addLine(const QString& line)
{
    qCInfo(lcTerminal).noquote() << line;
    dialog_.addLine(line);
}
void WaitDialogSink::setOperationText(const QString& text)
{
    dialog_.setOperationText(text);
}
void WaitDialogSink::setLink(const QString& address, int port, const QString& driverPath)
{
    dialog_.setLink(address, port, driverPath);
}
// pump() repaints the dialog and handles pending events: a repaint() before
// it would paint the dialog twice.
void WaitDialogSink::processEvents()
{
    dialog_.pump();
}
void WaitDialogSink::endRun()
{
    qCInfo(lcTerminal).noquote() << QStringLiteral("%1 ended").arg(caption_);
    dialog_.finish();
}

void RunWaitDialogSink::beginRun(const QString& caption, const QString& operationText)
{
    dialog_ = WaitDialog(owner_);
    // The inner sink keeps a reference to the dialog, so it is built anew for each run; one left
    // from an earlier run may refer to a deleted dialog.
    inner_.emplace(*dialog_);
    inner_->beginRun(caption, operationText);
}
void RunWaitDialogSink::addLine(const QString& line)
{
    if (reachable())
        inner_->addLine(line);
}
void RunWaitDialogSink::setOperationText(const QString& text)
{
    if (reachable())
        inner_->setOperationText(text);
}
void RunWaitDialogSink::setLink(const QString& address, int port, const QString& driverPath)
{
    if (reachable())
        inner_->setLink(address, port, driverPath);
}
void RunWaitDialogSink::processEvents()
{
    if (reachable())
        inner_->processEvents();
}
void RunWaitDialogSink::endRun()
{
    if (!reachable())
        return;
    // The driver's progress text of the last terminal does not outlast the run.
    dialog_->progressLabel()->clear();
    inner_->endRun();
}

} // namespace canteen::common
