#pragma once

#include <QDialog>
#include <QStringList>

#include "platform/core/export.h"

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
class CANTEEN_API ProgressDialogBase : public QDialog {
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
    // The progress text; repainted at once and pending events handled.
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
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* label1_;
    QLabel* label2_;
    QPlainTextEdit* memo1_;
    QPushButton* btExit_;
    QTimer* timer_;
    bool pumping_ = false;
};

} // namespace canteen::ui
