#pragma once

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace canteen::db {
class Connection;
}

namespace canteen::domain {
struct ConsolidationStep;
}

namespace canteen::common {

// Rows handed to a ledger grid per page of a paged fetch.
inline constexpr int kFetchPageRows = 2000;

// The texts of a ledger window's status line while a long step runs.
inline constexpr char kConsolidatingText[] = "正在整理交易数据…";
inline constexpr char kConsolidationStepText[] = "正在整理交易数据… %1/%2";
inline constexpr char kQueryingText[] = "正在查询，请稍候...";
inline constexpr char kSummarisingText[] = "正在汇总，请稍候...";
inline constexpr char kRowsReadText[] = "已读取 %1 条…";

// The counts under a ledger window's grid and its person tree.
inline constexpr char kRecordCountText[] = "记录数量 = ";
inline constexpr char kSelectedCountText[] = "已选择人数 = ";

// One of the texts above in the module's language (the language file's
// section "Texts"); the text itself when the file does not give it.
QString StatusText(const char* text);

// A long step of a ledger window on the GUI thread (opening steps, a
// consolidation, a query read in pages). While it runs the window's commands
// are disabled and the wait cursor shows; between the step's parts pump()
// handles pending events, as the progress dialog does, so the window
// repaints its progress and takes input (a close, a scroll) without a second
// command starting; the connection's progress hook pumps the same way inside
// long statements. A close asked for meanwhile stops the step at its next
// page, or the statement running, and closes the window after.
class BusyRun {
public:
    explicit BusyRun(QWidget& window) : window_(&window) {}

    // The panels disabled while a step runs; a control inside one that is
    // disabled on its own stays disabled after.
    void setCommands(QList<QWidget*> commands);
    // The line that shows the progress of a step.
    void setStatusLine(QLabel* line) { status_ = line; }
    // While a step runs, this connection's waits for another writer of the
    // database are announced in the status line.
    void setConnection(db::Connection* connection) { connection_ = connection; }

    // Runs `step`; nested runs run inside the outer one. The controls and the
    // cursor return on every exit path, exceptions included.
    void run(const std::function<void()>& step);
    bool busy() const { return depth_ > 0; }

    // Puts `text` in the status line and pumps: it is painted at once unless
    // a pump ran less than 100 ms ago (the next one shows the newest text).
    void showProgress(const QString& text);
    // For the consolidation: after each step, "正在整理交易数据… n/17" and a pump.
    std::function<void(const domain::ConsolidationStep&)> consolidationProgress();

    // Handles pending events: the first call of a run at once, later calls
    // when 100 ms have passed on the program's clock since the last one.
    void pump();
    // The same at once, whenever the last pump ran (the first rows of a query).
    void pumpNow();
    // Inside a long statement (the connection's progress hook): handles
    // pending events when 100 ms have passed since any pump.
    void pumpInStatement();

    // While a step runs: asks it to stop and the window to close after it;
    // true then (the caller ignores this close). False when idle.
    bool deferClose();
    // While a step runs: asks it to stop, the window staying open (a stop
    // button); true then. False when idle.
    bool requestStop();
    // True once a stop (or a close) was asked for during the running step,
    // and after it until the next step starts.
    bool stopRequested() const { return stop_; }

    static constexpr int kPumpEveryMs = 100;

private:
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> commands_;
    QPointer<QLabel> status_;
    db::Connection* connection_ = nullptr;
    int depth_ = 0;
    bool stop_ = false;
    bool closeAfter_ = false;
    bool pumping_ = false;
    QDateTime lastPump_;
    QDateTime lastStatementPump_;
};

} // namespace canteen::common
