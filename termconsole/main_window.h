#pragma once

#include <QDialog>
#include <QIcon>
#include <functional>

#include "domain/terminals/terminal_run.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Main window of the TermConsole plug-in: every terminal with its address
// and state, refreshed every three seconds, and the terminal operations for
// all terminals (buttons) or the one selected in the list (pop-up menu).
// While an operation runs the operation buttons and the menu are disabled,
// so a second one cannot start on the same driver bridge.
class Tfrm_TermConsole : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TermConsole(QWidget* owner = nullptr);
    ~Tfrm_TermConsole() override;

    // Binds the window and its datasets to the host's connection.
    void attachConnection(canteen::db::Connection* connection);
    // Runs before the window is shown: the security password must be set.
    bool prepare();

    // Node pictures: root, paused terminal, terminal, line.
    enum Picture { RootPicture = 0, PausedPicture = 1, TerminalPicture = 2, LinePicture = 3 };
    // Idle ticks after which the window closes itself.
    static constexpr int kIdleLimit = 200;

    // ---- handlers (public so that tests drive the window as a user would) ----
    void FormShow(); // schema upgrade, list, timer
    void BuildList();
    void Timer1Timer(); // one tick
    void ListClicked(); // a click on the list
    void btnSetIPClick();
    void btnDeviceClick();
    void btnSetParamClick();
    void btnTimeClick();
    void btnParamClick();
    void btnBlackClick();
    void btnGatherClick();
    void btnInitClick();
    void btnHistoryClick();
    void btnExitClick();
    void btnRK730Click();
    void btnK256Click();
    void miTimeClick();
    void miParamClick();
    void miGatherClick();
    void miBlackClick();
    void miInitClick();

    QTreeWidget* tree() const { return TreeView1; }
    QMenu* popupMenu() const { return PopupMenu1; }
    QTimer* timer() const { return Timer1; }
    int idleCount() const { return idleCount_; }
    // The machine number a pop-up action works on; 0 outside one.
    int selectedMachine() const { return selectedMachine_; }
    bool operationRunning() const { return running_; }
    // The device number kept with a terminal node ("" for other nodes).
    static QString nodeDeviceNo(const QTreeWidgetItem* node);
    static int nodePicture(const QTreeWidgetItem* node);

    canteen::db::Connection* ADOCon = nullptr;
    canteen::db::Dataset SB;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Operation;
    using SingleAction = canteen::domain::SingleTerminalRun;

    void buildControls();
    QGroupBox* makeGroup(const QString& title, const QStringList& lines, const QList<QPushButton*>& buttons);
    void setOperationsEnabled(bool enabled);
    void singleAction(SingleAction action);
    // Runs `body` as one operation (Operation below); its error is shown.
    void guarded(const std::function<void()>& body, bool pauseService = false);
    enum class TerminalRun { Gather, Time, Blacklist };
    // Runs a terminal operation (machine 0: all terminals) with the progress dialog as its sink.
    void runTerminals(TerminalRun run, int machine);
    void readTestTerminal(bool clock);
    void setPicture(QTreeWidgetItem* node, Picture picture);
    void showError(const std::exception_ptr& error);

    QTreeWidget* TreeView1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* btnSetIP = nullptr;
    QPushButton* btnDevice = nullptr;
    QPushButton* btnSetParam = nullptr;
    QPushButton* btnTime = nullptr;
    QPushButton* btnParam = nullptr;
    QPushButton* btnBlack = nullptr;
    QPushButton* btnGather = nullptr;
    QPushButton* btnInit = nullptr;
    QPushButton* btnHistory = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnRK730 = nullptr;
    QPushButton* btnK256 = nullptr;
    QIcon pictures_[4];
    int idleCount_ = 0;
    int selectedMachine_ = 0;
    bool running_ = false;
    bool shown_ = false;
};
