#pragma once

#include <QPointer>
#include <optional>

#include "domain/terminals/gathering.h"
#include "platform/core/driver_channel.h"
#include "platform/ui/progress_dialog.h"

namespace canteen::common {

// `TfrmWait`: the progress dialog of terminal operations. While it exists it
// receives the drivers' messages (platform/core/driver_channel.h): progress
// texts in Label2, and the request to reopen a dropped link, which it sends
// as "OpenComm" to the driver of the terminal in its link.
class TfrmWait : public ui::ProgressDialogBase {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* parent = nullptr);
    ~TfrmWait() override;

    // A driver message, as the channel hands it over.
    void driverMessage(int code, const QString& text);
    // How often the dialog sent "OpenComm" for a reopen request.
    int reopenAttempts() const { return reopenAttempts_; }

protected:
    void reopenLink() override;

private:
    DriverMessageHandler previousHandler_;
    int reopenAttempts_ = 0;
};

// The module's progress dialog: created on first use with `owner` as its
// parent, reused afterwards; nullptr after FreeWaitDialog().
TfrmWait* WaitDialog(QWidget* owner = nullptr);
TfrmWait* ExistingWaitDialog();
void FreeWaitDialog();

// The progress dialog as the sink of a gather run.
class WaitDialogSink : public domain::GatherSink {
public:
    explicit WaitDialogSink(TfrmWait& dialog) : dialog_(dialog) {}
    void beginRun(const QString& caption, const QString& operationText) override;
    void addLine(const QString& line) override;
    void setOperationText(const QString& text) override;
    void setLink(const QString& address, int port, const QString& driverPath) override;
    void processEvents() override;
    void endRun() override;

private:
    TfrmWait& dialog_;
    QString caption_;
};

// The progress dialog as the sink of a run that may end before it shows
// anything (nothing selected, a table refused): the module's dialog is
// created or reused only when the run begins, and every later call reaches
// it only when this run began it and it still exists (it may be freed with
// its owner meanwhile), so a run that never began leaves an older dialog's
// lines as they were.
class RunWaitDialogSink : public domain::GatherSink {
public:
    explicit RunWaitDialogSink(QWidget* owner) : owner_(owner) {}
    void beginRun(const QString& caption, const QString& operationText) override;
    void addLine(const QString& line) override;
    void setOperationText(const QString& text) override;
    void setLink(const QString& address, int port, const QString& driverPath) override;
    void processEvents() override;
    void endRun() override;
    // The dialog this run began, or nullptr.
    TfrmWait* dialog() const { return dialog_; }

private:
    bool reachable() const { return inner_ && dialog_; }
    QWidget* owner_;
    QPointer<TfrmWait> dialog_;
    std::optional<WaitDialogSink> inner_;
};

} // namespace canteen::common
