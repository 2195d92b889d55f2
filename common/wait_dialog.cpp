#include "common/wait_dialog.h"

#include <QLabel>
#include <QPointer>

#include "common/bridge.h"

namespace canteen::common {

namespace {
QPointer<TfrmWait> g_waitDialog;
}

TfrmWait::TfrmWait(QWidget* parent) : ui::ProgressDialogBase(parent)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("手动采集数据"));
    setOperationText(QStringLiteral("正在采集数据，请等待..."));
    progressLabel()->clear();
    setLink(QString(), 0, QString());
    previousHandler_ = setDriverMessageHandler([this](int code, const QString& text) { driverMessage(code, text); });
}

TfrmWait::~TfrmWait() { setDriverMessageHandler(std::move(previousHandler_)); }

void TfrmWait::driverMessage(int code, const QString& text) { copyData(code, text); }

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

TfrmWait* WaitDialog(QWidget* owner)
{
    if (!g_waitDialog)
        g_waitDialog = new TfrmWait(owner);
    return g_waitDialog;
}

TfrmWait* ExistingWaitDialog() { return g_waitDialog; }

void FreeWaitDialog()
{
    delete g_waitDialog.data();
    g_waitDialog = nullptr;
}

} // namespace canteen::common
