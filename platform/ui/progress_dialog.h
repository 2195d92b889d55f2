#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include "platform/ui/export.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace canteen::ui {

// The window of long operations on the GUI thread: an operation line
// (`Label1`, red), a progress text beside it (`Label2`, blue), a read-only
// list of result lines (`Memo1`) and a close button (`btExit`, "确定").
// It stays on top, has no system buttons, and is shown without being modal;
// a one-second timer and pump() repaint it and handle pending events so it
// stays alive while the operation runs on the same thread.
class CANTEEN_UI_API ProgressDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialogBase(QWidget* parent = nullptr);
    ~ProgressDialogBase() override;

    // Prepares the dialog for an operation: caption, operation line, empty
    // list, progress text cleared, close button disabled; shows it.
    void begin(const QString& caption, const QString& operationText);
    // Enables the close button; the lines stay for the user to read.
    void finish();

    void setOperationText(const QString& text);
    QString operationText() const;
    // The progress text; repainted at once and pending events handled
    // (at most every 100 ms).
    void setProgressText(const QString& text);
    QString progressText() const;

    void addLine(const QString& line);
    void addLines(const QStringList& lines);
    void clearLines();
    QStringList lines() const;

    void setCloseEnabled(bool enabled);
    bool isCloseEnabled() const;

    // Repaints the progress text and the dialog and handles pending events.
    void pump();

    // The terminal link the operation is working on (empty address and port
    // 0 after creation); the drivers' request to reopen the link uses it.
    void setLink(const QString& address, int port, const QString& driverPath);
    const QString& linkAddress() const { return address_; }
    int linkPort() const { return port_; }
    const QString& driverPath() const { return driverPath_; }

    // Codes of the drivers' copy-data messages.
    static constexpr qint64 kReopenLinkCode = 999999;
    static constexpr qint64 kProgressTextCode = 888999;
    // The dialog that receives the drivers' copy-data messages: the one
    // created or begun last that still exists.
    static ProgressDialogBase* receiver();
    // Hands a copy-data message (code and its text, already decoded) to
    // receiver() at once, as the window message is sent; false when there is
    // no receiver.
    static bool deliverCopyData(qint64 code, const QString& text);

    QLabel* operationLabel() const { return label1_; }
    QLabel* progressLabel() const { return label2_; }
    QPlainTextEdit* memo() const { return memo1_; }
    QPushButton* closeButton() const { return btExit_; }
    QTimer* timer() const { return timer_; }

signals:
    void lineAdded(const QString& line);

protected:
    // Timer tick (once a second): pump() by default.
    virtual void tick();
    // A copy-data message: kProgressTextCode shows the text in Label2 at once;
    // kReopenLinkCode calls reopenLink() when an address and a port above 0
    // are set; other codes are ignored.
    virtual void copyData(qint64 code, const QString& text);
    // Opens the terminal link again (the terminal code knows how).
    virtual void reopenLink() {}
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Pending events handled, once at a time (no repaint of the dialog).
    void handleEvents();

    QLabel* label1_;
    QLabel* label2_;
    QPlainTextEdit* memo1_;
    QPushButton* btExit_;
    QTimer* timer_;
    bool pumping_ = false;
    static constexpr int kProgressFrameMs = 100;
    QElapsedTimer progressPainted_;
    QString address_;
    int port_ = 0;
    QString driverPath_;
};

} // namespace canteen::ui
