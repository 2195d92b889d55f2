#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace canteen::common {

// Rows handed to a ledger grid per page of a paged fetch.
inline constexpr int kFetchPageRows = 2000;

// A long step of a ledger window on the GUI thread (opening steps, a query
// read in pages). While it runs the window's commands are disabled and the
// wait cursor shows; between the step's parts pump() handles pending events,
// as the progress dialog does, so the window repaints and takes input (a
// close, a scroll) without a second command starting. A close asked for
// meanwhile stops the step at its next page and closes the window after.
class BusyRun {
public:
    explicit BusyRun(QWidget& window) : window_(&window) {}

    // The panels disabled while a step runs; a control inside one that is
    // disabled on its own stays disabled after.
    void setCommands(QList<QWidget*> commands);

    // Runs `step`; nested runs run inside the outer one. The controls and the
    // cursor return on every exit path, exceptions included.
    void run(const std::function<void()>& step);
    bool busy() const { return depth_ > 0; }

    // Handles pending events: the first call of a run at once, later calls
    // at most every 100 ms.
    void pump();

    // While a step runs: asks it to stop and the window to close after it;
    // true then (the caller ignores this close). False when idle.
    bool deferClose();
    // True once a close was asked for during the running step.
    bool stopRequested() const { return stop_; }

private:
    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> commands_;
    int depth_ = 0;
    bool stop_ = false;
    bool pumping_ = false;
    QElapsedTimer sincePump_;
};

} // namespace canteen::common
