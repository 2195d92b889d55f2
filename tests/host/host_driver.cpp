// Built only into the test build of the host (canteen-host-driven): when the
// application object is made and CANTEEN_DRIVE_OUT names a folder, a script
// thread drives the real windows as a person does — keys and clicks
// delivered as input events to the widgets, the message boxes and file
// dialogs answered by their buttons — through one office day: log in, the
// terminal operations, the transaction reports with a refund at the card
// issuer, export and print, the income/expense reports. After each step the
// screen is saved as a PNG; what the grids show is written to figures.txt
// (key, tab, value) and each grid to a TSV file, for the test to check.
//
// The script thread never touches a widget itself: it asks the GUI thread
// (a queued call it waits for, with a timeout) to look, and posts the
// clicks and keys without waiting, since a click may open a modal window
// whose loop only returns once the script has closed it.
//
// Environment: CANTEEN_DRIVE_OUT (folder), CANTEEN_DRIVE_USER and
// CANTEEN_DRIVE_PASSWORD (the login), CANTEEN_DRIVE_CONTROL (the
// simulator's control port, host:port), CANTEEN_DRIVE_ISSUER (the card
// issuer's machine number), CANTEEN_DRIVE_CARDKEY (the key the site's cards
// carry, 12 hex digits).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSemaphore>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/ui/data_grid.h"

namespace {

using canteen::db::Dataset;
using canteen::ui::DataGrid;

// Ends the script: the helpers throw it when a widget is missing, a wait runs out or the simulator
// refuses a command, and Script::run turns its text into the "result" figure. The text is UTF-8,
// because toStdString makes it so and run reads it back with fromUtf8; that keeps Chinese captions
// readable.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An unset variable comes back as an empty string, which startDriver takes as the sign to leave
// the application alone.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// ---- the GUI thread, asked from the script thread ---------------------------------------

// Runs `f` on the GUI thread and returns its result; fails when the GUI
// thread does not get to it within `timeoutMs` (a window that hangs).
template <class F>
auto onGui(F f, int timeoutMs = 60000) -> decltype(f())
{
    using R = decltype(f());
    // An optional cannot hold void, so `f` has to return something; lambdas called only for their
    // effect return true. The optional also spares the result type a default constructor.
    struct State {
        QSemaphore done;
        std::optional<R> value;
        std::exception_ptr error;
    };
    // Owned by both sides: when the wait below times out, the queued call may still be pending,
    // and its copy of the pointer keeps the semaphore and the result slot alive until it has run.
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        qApp,
        [state, f] {
            // An exception must not travel up into the Qt event loop. It is carried across and
            // thrown again on the script thread, where the script's own handler sees it.
            try {
                state->value = f();
            } catch (...) {
                state->error = std::current_exception();
            }
            // Comes last, after the value or the error is stored: once the script thread has
            // acquired the semaphore it reads both without further locking.
            state->done.release();
        },
        Qt::QueuedConnection);
    // For the script thread only. On the GUI thread this would block the very loop that has to
    // deliver the queued call, and end in the timeout.
    if (!state->done.tryAcquire(1, timeoutMs))
        throw Failure("the windows did not answer within " + std::to_string(timeoutMs / 1000) + " s");
    if (state->error)
        std::rethrow_exception(state->error);
    return *state->value;
}

// Posts `f` to the GUI thread without waiting for it.
template <class F>
void post(F f)
{
    // Queued even when the caller is already on the GUI thread, as the click helpers are inside
    // onGui: `f` waits for a later event, so the asking call can finish first and the script
    // thread goes on even if `f` then sits in a modal loop.
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

// Visible top-level windows, "objectName(title)" each, for failure texts.
QString visibleWindows()
{
    QStringList list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            list << QStringLiteral("%1[%2]").arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                           : w->objectName(),
                                                 w->windowTitle());
    return list.join(QStringLiteral(", "));
}

// Matches the object name or the class name; the second is how the file dialog is found. Hidden
// windows do not count, because a closed window may still exist as an object. Pop-up menus are
// top-level widgets too, so the context menu is found the same way. Like visibleBox and childOf it
// touches widgets and belongs on the GUI thread.
QWidget* topWindow(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->objectName() == name || QLatin1String(w->metaObject()->className()) == name))
            return w;
    return nullptr;
}

// The cast also accepts classes derived from QMessageBox. With several boxes open the first in
// Qt's list is taken.
QMessageBox* visibleBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Searches all levels below the window. Null stands for three cases alike: no such visible window,
// no child of that name, or a child that is not a T; callers test one pointer for all of them.
template <class T = QWidget>
T* childOf(const QString& window, const QString& name)
{
    QWidget* w = topWindow(window);
    return w ? w->findChild<T*>(name) : nullptr;
}

// The busy signs every long step of the windows shows: the wait cursor and
// disabled commands.
bool idle()
{
    // Only the cursor is asked here. Whether a command is enabled is checked by click and by the
    // waits for particular buttons.
    return QApplication::overrideCursor() == nullptr;
}

// ---- the script ------------------------------------------------------------------------

class Script {
public:
    // Making the grids folder also makes the output folder above it, which has to exist before
    // figures.txt can be opened in it. Truncating drops the figures of an earlier run.
    Script() : out_(env("CANTEEN_DRIVE_OUT")), figures_(out_ + QStringLiteral("/figures.txt"))
    {
        QDir().mkpath(out_ + QStringLiteral("/grids"));
        figures_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }

    // The steps share one session: login brings up frmHost, the console and both ledgers are
    // opened from its module buttons and close again before the next step, and logout clicks in it
    // last. An exception in one step skips the rest, so "result" reads "done" only when each of
    // them returned.
    void run()
    {
        try {
            login();
            termConsole();
            txnLedger();
            tillLedger();
            logout();
            put(QStringLiteral("result"), QStringLiteral("done"));
        } catch (const std::exception& e) {
            put(QStringLiteral("result"), QStringLiteral("failed: ") + QString::fromUtf8(e.what()));
            // The GUI thread may be the very thing that hangs, so listing the windows gets 5
            // seconds instead of 60, and a second failure here is swallowed. The result line is
            // already on disk by then, and the process still has to reach its exit.
            try {
                put(QStringLiteral("windows"), onGui([] { return visibleWindows(); }, 5000));
                shot(QStringLiteral("failure"));
            } catch (...) {}
            // std::_Exit runs no destructors and need not flush open streams, so the figures and
            // the standard streams are flushed by hand before it.
            figures_.flush();
            std::fprintf(stderr, "driver: %s\n", e.what());
            std::fflush(nullptr);
            // The windows may be anywhere in their modal loops: end the process.
            std::_Exit(4);
        }
        figures_.flush();
    }

private:
    // ---- primitives -------------------------------------------------------------------

    void put(const QString& key, const QString& value)
    {
        // One figure is one line: a line break inside the value is written as a backslash and an
        // n, so a log of three lines still takes a single line in the file.
        figures_.write(
            (key + QLatin1Char('\t') + QString(value).replace(QLatin1Char('\n'), QLatin1String("\\n")) + QLatin1Char('\n'))
                .toUtf8());
        // Flushed each time, so the figures gathered so far survive when a later step hangs or the
        // process is ended.
        figures_.flush();
    }

    void step(const QString& text)
    {
        // Printed before the step begins and flushed, so the log names the step under way when
        // nothing more comes.
        std::printf("step: %s\n", qPrintable(text));
        std::fflush(stdout);
    }

    // Waits until `cond` holds on the GUI thread. A message box nobody
    // expected ends the script with its text.
    template <class F>
    void waitFor(const QString& what, F cond, int timeoutMs = 60000, bool boxesAllowed = false)
    {
        // Polls: each round is one call to the GUI thread, then a pause of 100 ms. `cond` runs on
        // the GUI thread and may look at widgets. It is tried at least once, and the time limit is
        // compared only between rounds; a GUI thread that stops answering is caught by onGui's own
        // limit instead, so the real wait can exceed `timeoutMs`.
        QElapsedTimer t;
        t.start();
        while (true) {
            // The box and the condition are looked at in the same call, and the box comes first:
            // an unexpected one ends the script even when the condition already holds. The answer
            // is "yes", empty for not yet, or "box:" with title and text; a box titled Error
            // saying "no card" gives "box:Error: no card", and mid(4) below cuts the prefix off
            // again.
            const QString state = onGui([&] {
                if (!boxesAllowed)
                    if (QMessageBox* box = visibleBox())
                        return QStringLiteral("box:") + box->windowTitle() + QStringLiteral(": ") + box->text();
                return cond() ? QStringLiteral("yes") : QString();
            });
            if (state == QLatin1String("yes"))
                return;
            if (state.startsWith(QLatin1String("box:")))
                throw Failure(QStringLiteral("waiting for %1, a message box: %2").arg(what, state.mid(4)).toStdString());
            if (t.elapsed() > timeoutMs)
                throw Failure(QStringLiteral("no %1 within %2 s (windows: %3)")
                                  .arg(what)
                                  .arg(timeoutMs / 1000)
                                  .arg(onGui([] { return visibleWindows(); }))
                                  .toStdString());
            QThread::msleep(100);
        }
    }

    // Because waitFor watches for boxes, a window that fails to open with a message ends the
    // script with that message rather than with a timeout.
    void waitWindow(const QString& name, int timeoutMs = 60000)
    {
        waitFor(
            QStringLiteral("window ") + name, [&] { return topWindow(name) != nullptr; }, timeoutMs);
    }

    // Gone means no longer visible; a window that is only hidden and kept for later counts as
    // closed.
    void waitGone(const QString& name, int timeoutMs = 30000)
    {
        waitFor(
            QStringLiteral("closing of ") + name, [&] { return topWindow(name) == nullptr; }, timeoutMs);
    }

    // Waits until the window's long step (wait cursor) is over.
    void waitIdle(const QString& what, int timeoutMs = 120000)
    {
        // The click that starts the step was only posted. Without this pause the first look could
        // come before the wait cursor is set and take the step for finished before it began.
        QThread::msleep(150);
        waitFor(
            what, [] { return idle(); }, timeoutMs);
    }

    // A left click in the middle of `name` inside window `window`.
    void click(const QString& window, const QString& name)
    {
        // Returns once the click is posted, not when it has taken effect, so the caller has to
        // wait for what the click should bring about. Visible and enabled are checked first
        // because Qt drops clicks on a disabled widget, and the script would otherwise notice only
        // at a later timeout.
        const bool found = onGui([&] {
            QWidget* w = childOf(window, name);
            if (!w || !w->isVisible() || !w->isEnabled())
                return false;
            // The widget may be deleted between this look and the posted click, for instance with
            // its window; the QPointer is then null and the click is dropped.
            post([p = QPointer<QWidget>(w)] {
                if (p)
                    QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->rect().center());
            });
            return true;
        });
        if (!found)
            throw Failure(QStringLiteral("no enabled %1 in %2 (windows: %3)")
                              .arg(name, window, onGui([] { return visibleWindows(); }))
                              .toStdString());
    }

    // Clicks the button of `window` whose text starts with `text`.
    void clickText(const QString& window, const QString& text)
    {
        // For buttons found by their caption. Comparing only the start lets a caption carry an
        // ending, such as a shortcut letter in brackets. The first visible and enabled match is
        // clicked, so `text` has to be distinct enough within the window.
        const bool found = onGui([&] {
            QWidget* w = topWindow(window);
            if (!w)
                return false;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && b->text().startsWith(text)) {
                    post([p = QPointer<QAbstractButton>(b)] {
                        if (p)
                            QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->rect().center());
                    });
                    return true;
                }
            return false;
        });
        if (!found)
            throw Failure(QStringLiteral("no button %1 in %2").arg(text, window).toStdString());
    }

    // Types `text` into a line edit, replacing what it held.
    void type(const QString& window, const QString& name, const QString& text)
    {
        // Visibility and enabled state are not checked here, unlike in click. A field that takes
        // no input shows up in the wait for the text below.
        const bool found = onGui([&] {
            QWidget* w = childOf(window, name);
            if (!w)
                return false;
            post([p = QPointer<QWidget>(w), text] {
                if (!p)
                    return;
                // The order matters: the click gives the field the focus, Ctrl+A with Delete
                // empties it, and only then are the characters typed one by one, so the field's
                // own key handling and validators run as for a person.
                QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->rect().center());
                QTest::keyClick(p, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(p, Qt::Key_Delete);
                QTest::keyClicks(p, text);
            });
            return true;
        });
        if (!found)
            throw Failure(QStringLiteral("no field %1 in %2").arg(name, window).toStdString());
        // Holds the script until the field has exactly this text, so the next click does not work
        // on half-typed input. QLineEdit::text gives the real characters even when a password
        // field shows dots. A field that reformats its input would run into the timeout here.
        waitFor(QStringLiteral("the text in ") + name, [&] {
            auto* e = childOf<QLineEdit>(window, name);
            return e && e->text() == text;
        });
    }

    // Chooses item `index` of a combo box with the keyboard: Home, then Down.
    void choose(const QString& window, const QString& name, int index)
    {
        // An index past the end fails at once with its own message; the keys would stop at the
        // last item and the wait below would only time out.
        const bool found = onGui([&] {
            auto* c = childOf<QComboBox>(window, name);
            if (!c || !c->isEnabled() || index >= c->count())
                return false;
            post([p = QPointer<QComboBox>(c), index] {
                if (!p)
                    return;
                p->setFocus(Qt::TabFocusReason);
                // Home makes the result independent of the present item: from item 3 to item 7 the
                // box goes to 0 and then seven times down. The box passes through the items
                // between, so whatever the window does on a change of item happens for each of
                // them.
                QTest::keyClick(p, Qt::Key_Home);
                for (int i = 0; i < index; ++i)
                    QTest::keyClick(p, Qt::Key_Down);
            });
            return true;
        });
        if (!found)
            throw Failure(QStringLiteral("no item %1 in %2 of %3").arg(index).arg(name, window).toStdString());
        waitFor(QStringLiteral("item %1 of %2").arg(index).arg(name), [&] {
            auto* c = childOf<QComboBox>(window, name);
            return c && c->currentIndex() == index;
        });
    }

    QString comboText(const QString& window, const QString& name)
    {
        // A missing combo box gives an empty string and not a failure.
        return onGui([&] {
            auto* c = childOf<QComboBox>(window, name);
            return c ? c->currentText() : QString();
        });
    }

    // Answers the message box that shows up with the button starting with
    // `button`; its text is returned.
    QString answerBox(const QString& what, const QString& button, int timeoutMs = 60000)
    {
        // Boxes are allowed in this wait and in the closing one, because here the box is what is
        // waited for; with the default it would end the script as unexpected.
        waitFor(
            what, [] { return visibleBox() != nullptr; }, timeoutMs, true);
        // Gives the box time to be laid out and painted before it is read and photographed.
        QThread::msleep(150);
        const QString text = onGui([] { return visibleBox() ? visibleBox()->text() : QString(); });
        shot(QStringLiteral("box"));
        // The box is looked up again, since it was free to close while this thread slept and took
        // the picture.
        const bool clicked = onGui([&] {
            QMessageBox* box = visibleBox();
            if (!box)
                return false;
            for (QAbstractButton* b : box->buttons())
                if (b->text().startsWith(button)) {
                    post([p = QPointer<QAbstractButton>(b)] {
                        if (p)
                            QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->rect().center());
                    });
                    return true;
                }
            return false;
        });
        if (!clicked)
            throw Failure(QStringLiteral("the box \"%1\" has no button %2").arg(text, button).toStdString());
        // Waits until no box at all is visible. A second box that follows the first and stays open
        // therefore fails here after 10 seconds, and has to be answered by an answerBox call of
        // its own.
        waitFor(
            QStringLiteral("the box to close"), [] { return visibleBox() == nullptr; }, 10000, true);
        return text;
    }

    // Types `path` into the file dialog that shows up and presses Return.
    void chooseFile(const QString& path)
    {
        // Works with Qt's own file dialog, found by its class name; the name field looked up below
        // is a child widget of that dialog, which a dialog drawn by the platform would not offer.
        waitFor(QStringLiteral("the file dialog"), [] { return topWindow(QStringLiteral("QFileDialog")) != nullptr; });
        QThread::msleep(300);
        shot(QStringLiteral("file-dialog"));
        const bool typed = onGui([&] {
            auto* d = qobject_cast<QFileDialog*>(topWindow(QStringLiteral("QFileDialog")));
            auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!edit)
                return false;
            post([p = QPointer<QLineEdit>(edit), path] {
                if (!p)
                    return;
                // Focus and selection are set directly instead of by a click, then the old name is
                // deleted. Return goes in the same posted call as the path, so nothing can come
                // between typing and accepting.
                p->setFocus(Qt::TabFocusReason);
                p->selectAll();
                QTest::keyClick(p, Qt::Key_Delete);
                QTest::keyClicks(p, path);
                QTest::keyClick(p, Qt::Key_Return);
            });
            return true;
        });
        if (!typed)
            throw Failure("the file dialog has no name field");
        // A dialog that does not accept the path stays open and fails here, and so does a message
        // box raised over it, since waitFor does not expect one.
        waitGone(QStringLiteral("QFileDialog"));
    }

    // The screen as it is now, as the next numbered PNG.
    void shot(const QString& name)
    {
        // Lets windows that have just opened or changed settle before the picture.
        QThread::msleep(250);
        // Counted up before use and padded to two digits, so the files sort in the order they were
        // taken: the first three are 01-login.png, 02-login-typed.png and 03-host.png.
        const QString path = QStringLiteral("%1/%2-%3.png").arg(out_).arg(++shots_, 2, 10, QLatin1Char('0')).arg(name);
        const bool ok = onGui([&] {
            // Handles pending paint events first, so the picture shows the present state of the
            // widgets.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QScreen* screen = QGuiApplication::primaryScreen();
            // Window 0 stands for the whole screen, so dialogs and menus over the main window are
            // in the picture. A picture that cannot be saved is only noted in the log and does not
            // stop the script.
            return screen && screen->grabWindow(0).save(path);
        });
        std::printf("screenshot: %s%s\n", qPrintable(path), ok ? "" : " (not written)");
        std::fflush(stdout);
    }

    // One command to the terminal simulator's control port.
    QString control(const QString& command)
    {
        // Each command has its own connection, closed with "quit". The socket is used from the
        // script thread, which runs no event loop, hence the blocking waitFor calls.
        const QString address = env("CANTEEN_DRIVE_CONTROL");
        QTcpSocket s;
        s.connectToHost(address.section(QLatin1Char(':'), 0, 0), address.section(QLatin1Char(':'), 1).toUShort());
        if (!s.waitForConnected(5000))
            throw Failure("the simulator's control port does not answer: " + address.toStdString());
        s.write((command + QLatin1Char('\n')).toUtf8());
        QByteArray reply;
        // A reply may arrive in pieces, so reading goes on to the line break. After 5 seconds of
        // silence the loop stops with what has come; an empty reply then fails the OK check below.
        while (!reply.contains('\n') && s.waitForReadyRead(5000))
            reply += s.readAll();
        s.write("quit\n");
        s.waitForBytesWritten(1000);
        const QString answer = QString::fromUtf8(reply).trimmed();
        // Written before the reply is judged, so a refusal is on record too. The key is only the
        // first word of the command, so the three "card" commands of the refund give three lines
        // with the key control.card.
        put(QStringLiteral("control.") + command.section(QLatin1Char(' '), 0, 0), command + QStringLiteral(" -> ") + answer);
        if (!answer.startsWith(QLatin1String("OK")))
            throw Failure(("the simulator refused " + command + ": " + answer).toStdString());
        return answer;
    }

    // What a grid of `window` shows: its rows (as a TSV file), its footers,
    // and per column the sum of its numbers in hundredths, of all rows and
    // of all rows but the last (summaries end with their own total row).
    void dumpGrid(const QString& key, const QString& window, const QString& gridName)
    {
        // Everything is read in one call on the GUI thread, so the file, the footers and the sums
        // belong to the same state of the dataset. The call returns the finished lines of figures,
        // or "missing" when there is no grid or no open dataset; the failure for that is thrown on
        // the script thread.
        const QString text = onGui([&] {
            auto* g = childOf<DataGrid>(window, gridName);
            if (!g || !g->dataset() || !g->dataset()->isOpen())
                return QStringLiteral("missing");
            Dataset& ds = *g->dataset();
            QString figures;
            QFile tsv(out_ + QStringLiteral("/grids/") + key + QStringLiteral(".tsv"));
            tsv.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QStringList head;
            // The heading line has the field names, the same ones the figure keys below end in.
            for (int c = 0; c < g->columnCount(); ++c)
                head << g->gridColumn(c).field;
            tsv.write((head.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
            for (int r = 0; r < ds.recordCount(); ++r) {
                QStringList cells;
                // The file gets the text as the grid shows it, while the sums below are taken from
                // the dataset's values, so display formatting has no influence on them.
                for (int c = 0; c < g->columnCount(); ++c)
                    cells << g->cellText(r, c);
                tsv.write((cells.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
            }
            figures += key + QStringLiteral(".rows\t") + QString::number(ds.recordCount()) + QLatin1Char('\n');
            for (int c = 0; c < g->columnCount(); ++c) {
                const QString field = g->gridColumn(c).field;
                const QString footer = g->footerText(c);
                if (!footer.isEmpty())
                    figures += key + QStringLiteral(".footer.") + field + QLatin1Char('\t') + footer + QLatin1Char('\n');
                // A column whose field is not in the dataset still has its footer reported, but
                // gets no sums.
                const int f = ds.fieldIndex(field);
                if (f < 0)
                    continue;
                qint64 all = 0;
                qint64 last = 0; // of the last row; empty counts 0
                // An empty dataset gives no sum lines at all, only its row count and footers. A
                // column with rows but only nulls does count as numeric and reports zeros.
                bool numeric = ds.recordCount() > 0;
                for (int r = 0; r < ds.recordCount() && numeric; ++r) {
                    const canteen::db::Value v = ds.valueAt(r, f);
                    // Set back for each row, so that a null in the last row leaves 0 here and not
                    // the amount of the row before it.
                    last = 0;
                    if (v.isNull())
                        continue;
                    bool ok = false;
                    const qint64 units = v.toDecimal(2, &ok).units();
                    if (!ok) {
                        // One value that does not convert makes the whole column text; it is left
                        // out rather than reported with part of its sum.
                        numeric = false;
                        break;
                    }
                    all += units;
                    last = units;
                }
                if (!numeric)
                    continue;
                figures += key + QStringLiteral(".sum.") + field + QLatin1Char('\t') + QString::number(all) + QLatin1Char('\n');
                // For a summary with rows 5.00 and 7.50 and a total row 12.50, the sum is 2500,
                // the last 1250 and the sum without the last 1250. When the total row is right,
                // sumButLast and last agree.
                figures += key + QStringLiteral(".sumButLast.") + field + QLatin1Char('\t') + QString::number(all - last) +
                           QLatin1Char('\n');
                figures += key + QStringLiteral(".last.") + field + QLatin1Char('\t') + QString::number(last) + QLatin1Char('\n');
            }
            // Per transaction type, when the rows are transactions: the sums
            // and counts the summaries are made of.
            const int type = ds.fieldIndex(QStringLiteral("type"));
            const int je = ds.fieldIndex(QStringLiteral("je"));
            // Only a dataset with both fields gets these lines; the summaries without them skip
            // the block.
            if (type >= 0 && je >= 0) {
                // A QMap keeps its keys sorted, so the lines come out in ascending order of type
                // whatever the order of the rows.
                QMap<qint64, std::pair<qint64, int>> byType;
                for (int r = 0; r < ds.recordCount(); ++r) {
                    auto& t = byType[ds.valueAt(r, type).toInt()];
                    t.first += ds.valueAt(r, je).toDecimal(2).units();
                    t.second += 1;
                }
                // Two rows of type 6 with -5.00 and -3.50 give KEY.type.6.je with -850 and
                // KEY.type.6.count with 2. The key and the type each stand twice in the pattern,
                // and each arg call fills both places of its number.
                for (auto it = byType.cbegin(); it != byType.cend(); ++it)
                    figures += QStringLiteral("%1.type.%2.je\t%3\n%1.type.%2.count\t%4\n")
                                   .arg(key)
                                   .arg(it.key())
                                   .arg(it.value().first)
                                   .arg(it.value().second);
            }
            return figures;
        });
        if (text == QLatin1String("missing"))
            throw Failure(QStringLiteral("grid %1 of %2 shows nothing").arg(gridName, window).toStdString());
        figures_.write(text.toUtf8());
        figures_.flush();
    }

    QString textOf(const QString& window, const QString& name)
    {
        // The widget is taken by name alone and its kind is found by trying the casts in turn. A
        // missing widget or another kind gives an empty string, so the figure is written empty and
        // the script goes on.
        return onGui([&] {
            QWidget* w = childOf(window, name);
            if (auto* l = qobject_cast<QLabel*>(w))
                return l->text();
            if (auto* e = qobject_cast<QLineEdit*>(w))
                return e->text();
            if (auto* e = qobject_cast<QPlainTextEdit*>(w))
                return e->toPlainText();
            if (auto* e = qobject_cast<QTextEdit*>(w))
                return e->toPlainText();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                return b->text();
            return QString();
        });
    }

    // ---- the day ----------------------------------------------------------------------

    void login()
    {
        step(QStringLiteral("log in"));
        // The login window is the first thing waited for, since the script starts with the first
        // round of events and may be ahead of it.
        waitWindow(QStringLiteral("frmLogin"), 30000);
        shot(QStringLiteral("login"));
        type(QStringLiteral("frmLogin"), QStringLiteral("edtUser"), env("CANTEEN_DRIVE_USER"));
        type(QStringLiteral("frmLogin"), QStringLiteral("edtPassword"), env("CANTEEN_DRIVE_PASSWORD"));
        shot(QStringLiteral("login-typed"));
        clickText(QStringLiteral("frmLogin"), QStringLiteral("登录"));
        // A refused login that raises a message box ends the script here with the text of that
        // box.
        waitWindow(QStringLiteral("frmHost"));
        shot(QStringLiteral("host"));
    }

    void termConsole()
    {
        const QString w = QStringLiteral("frm_TermConsole");
        step(QStringLiteral("TermConsole"));
        click(QStringLiteral("frmHost"), QStringLiteral("btnModule702"));
        waitWindow(w);
        // An existing tree is not enough: the list counts as loaded only when the first root has
        // at least one child. The number of terminals written next is the number of children of
        // that root.
        waitFor(QStringLiteral("the terminal list"), [&] {
            auto* t = childOf<QTreeWidget>(w, QStringLiteral("TreeView1"));
            return t && t->topLevelItemCount() > 0 && t->topLevelItem(0)->childCount() > 0;
        });
        put(QStringLiteral("console.terminals"), onGui([&] {
                return QString::number(childOf<QTreeWidget>(w, QStringLiteral("TreeView1"))->topLevelItem(0)->childCount());
            }));
        shot(QStringLiteral("termconsole"));
        // One terminal operation: the object name of its button, the name used in figures and
        // pictures, and the closing text that Label1 must show exactly.
        struct Op {
            const char* button;
            const char* key;
            const char* endLabel;
        };
        const Op ops[] = {
            {"btnGather", "gather", "采集操作结束, 采集结果如下："},
            {"btnTime", "time", "同步时间操作结束, 结果如下："},
            {"btnBlack", "blacklist", "同步操作结束, 采集结果如下："},
            {"btnParam", "params", "同步参数操作结束, 结果如下："},
        };
        for (const Op& op : ops) {
            step(QStringLiteral("TermConsole ") + QLatin1String(op.key));
            click(w, QLatin1String(op.button));
            const QString end = QString::fromUtf8(op.endLabel);
            waitFor(
                QStringLiteral("the end of ") + QLatin1String(op.key),
                [&] {
                    QWidget* d = topWindow(QStringLiteral("frmWait"));
                    auto* ok = d ? d->findChild<QAbstractButton*>(QStringLiteral("btExit")) : nullptr;
                    auto* label = d ? d->findChild<QLabel*>(QStringLiteral("Label1")) : nullptr;
                    // All of these have to hold at once: the exit button enabled, the label at
                    // this operation's own closing text, and the wait cursor gone. The text ties
                    // the end to the right operation.
                    return ok && ok->isEnabled() && label && label->text() == end && idle();
                },
                120000);
            // The log has to be read before btExit is clicked; once frmWait is closed, textOf no
            // longer finds it and would give an empty string.
            put(QStringLiteral("console.") + QLatin1String(op.key) + QStringLiteral(".log"),
                textOf(QStringLiteral("frmWait"), QStringLiteral("Memo1")));
            shot(QStringLiteral("termconsole-") + QLatin1String(op.key));
            click(QStringLiteral("frmWait"), QStringLiteral("btExit"));
            // The next operation uses a window of the same name, so this one has to be gone before
            // the next button is clicked, or its leftovers could be taken for the new one.
            waitGone(QStringLiteral("frmWait"));
        }
        click(w, QStringLiteral("btnExit"));
        waitGone(w);
    }

    // Ticks the root of the person tree (everybody) with the space key.
    void checkEverybody(const QString& w)
    {
        const bool found = onGui([&] {
            auto* t = childOf<QTreeWidget>(w, QStringLiteral("TreeView1"));
            if (!t || t->topLevelItemCount() == 0)
                return false;
            QTreeWidgetItem* root = t->topLevelItem(0);
            // Space toggles the box, so pressing it on a root that is already ticked would untick
            // everybody.
            if (root->checkState(0) == Qt::Checked)
                return true;
            post([p = QPointer<QTreeWidget>(t)] {
                if (!p)
                    return;
                QTreeWidgetItem* r = p->topLevelItem(0);
                const QRect rect = p->visualItemRect(r);
                // The click lands 4 pixels from the right end of the row, away from the check box
                // at its start: it only makes the root the current item, and the space key then
                // does the ticking once.
                QTest::mouseClick(p->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.right() - 4, rect.center().y()));
                QTest::keyClick(p->viewport(), Qt::Key_Space);
            });
            return true;
        });
        if (!found)
            throw Failure("no person tree");
        waitFor(QStringLiteral("everybody ticked"), [&] {
            auto* t = childOf<QTreeWidget>(w, QStringLiteral("TreeView1"));
            return t && t->topLevelItem(0)->checkState(0) == Qt::Checked;
        });
        // Gives the label StaRS time to follow the tick before its text is recorded.
        QThread::msleep(200);
        put(QStringLiteral("txn.persons"), textOf(w, QStringLiteral("StaRS")));
    }

    // Runs one query and records it: the status text as KEY.status, then the rows and sums through
    // dumpGrid. Filters such as the category have to be chosen before the call.
    void query(const QString& w, const QString& key, const QString& grid)
    {
        click(w, QStringLiteral("btCel"));
        // The dataset may still be open from the query before, so the check for an open dataset
        // alone would pass at once; it is this wait that covers the new query.
        waitIdle(QStringLiteral("the query of ") + key);
        waitFor(QStringLiteral("the rows of ") + key, [&] {
            auto* g = childOf<DataGrid>(w, grid);
            return g && g->dataset() && g->dataset()->isOpen();
        });
        put(key + QStringLiteral(".status"), textOf(w, QStringLiteral("StatusBar2")));
        dumpGrid(key, w, grid);
    }

    // Expects frmHost to be open and leaves it as the only window of the two, so that tillLedger
    // can start from it. The parts build on each other: the persons ticked at the start serve all
    // queries, and refund and exportAndPrint work in the window opened here.
    void txnLedger()
    {
        const QString w = QStringLiteral("frm_TxnLedger");
        step(QStringLiteral("TxnLedger"));
        click(QStringLiteral("frmHost"), QStringLiteral("btnModule732"));
        waitWindow(w, 120000);
        waitIdle(QStringLiteral("the opening steps of TxnLedger"), 180000);
        checkEverybody(w);
        // The date is read through the widget's "date" property, so the script does not need to
        // know the class of the date field. It is written in ISO form, which does not depend on
        // the locale.
        put(QStringLiteral("txn.from"),
            onGui([&] { return childOf<QWidget>(w, QStringLiteral("bDate"))->property("date").toDate().toString(Qt::ISODate); }));
        put(QStringLiteral("txn.to"),
            onGui([&] { return childOf<QWidget>(w, QStringLiteral("eDate"))->property("date").toDate().toString(Qt::ISODate); }));
        shot(QStringLiteral("txnledger"));

        // The month's detail: everything, then consumption only.
        step(QStringLiteral("TxnLedger detail"));
        choose(w, QStringLiteral("ComboBox1"), 0);
        query(w, QStringLiteral("txn.detail.all"), QStringLiteral("DBGrid"));
        shot(QStringLiteral("txn-detail-all"));
        choose(w, QStringLiteral("ComboBox1"), 7);
        // The category is chosen by position, so its caption is recorded for the test to see which
        // one item 7 really was.
        put(QStringLiteral("txn.category.7"), comboText(w, QStringLiteral("ComboBox1")));
        query(w, QStringLiteral("txn.detail.consumption"), QStringLiteral("DBGrid"));
        shot(QStringLiteral("txn-detail-consumption"));

        // Every summary of "汇总方式：".
        const int kinds = onGui([&] { return childOf<QComboBox>(w, QStringLiteral("ComboBox2"))->count(); });
        // The number of summaries is read from the combo box, so a new item is run as well. An
        // added item has index 3 or more and is then expected to open the results window.
        for (int k = 0; k < kinds; ++k) {
            choose(w, QStringLiteral("ComboBox2"), k);
            const QString name = comboText(w, QStringLiteral("ComboBox2"));
            step(QStringLiteral("TxnLedger summary ") + name);
            const QString key = QStringLiteral("txn.summary.%1").arg(k);
            put(key + QStringLiteral(".name"), name);
            click(w, QStringLiteral("btEdit"));
            // Items from 3 on open their result in frmRepEX; the first three show it in the ledger
            // window itself, each in its own grid.
            if (k >= 3) {
                waitWindow(QStringLiteral("frmRepEX"), 120000);
                waitIdle(QStringLiteral("the summary ") + name);
                dumpGrid(key, QStringLiteral("frmRepEX"), QStringLiteral("DBGrid"));
                shot(QStringLiteral("txn-summary-%1").arg(k));
                click(QStringLiteral("frmRepEX"), QStringLiteral("ToolButton4"));
                // Each of these summaries uses a window of the same name, so it has to be closed
                // before the next one is waited for.
                waitGone(QStringLiteral("frmRepEX"));
            } else {
                // The person meal summary may first ask about persons no longer on file.
                QThread::msleep(300);
                // The question is optional, so it is looked for once and not waited for. It has to
                // be answered before waitIdle, which would take the open box for an unexpected one
                // and end the script.
                if (onGui([] { return visibleBox() != nullptr; }))
                    put(key + QStringLiteral(".question"), answerBox(QStringLiteral("the question"), QStringLiteral("是")));
                waitIdle(QStringLiteral("the summary ") + name);
                // Summaries 0, 1 and 2 are shown in DBGrid2, DBGrid3 and DBGrid4.
                const QString grid = QStringLiteral("DBGrid%1").arg(k + 2);
                waitFor(QStringLiteral("the rows of ") + name, [&] {
                    auto* g = childOf<DataGrid>(w, grid);
                    // The grid has to be visible as well: a dataset that is open in a hidden grid
                    // does not mean that this summary is being shown.
                    return g && g->isVisible() && g->dataset() && g->dataset()->isOpen();
                });
                dumpGrid(key, w, grid);
                shot(QStringLiteral("txn-summary-%1").arg(k));
            }
        }

        // The meal-order summary window, each of its tabs.
        step(QStringLiteral("TxnLedger meal-order summary"));
        click(w, QStringLiteral("btnBCHZ"));
        waitWindow(QStringLiteral("frmBccx"), 120000);
        waitIdle(QStringLiteral("the meal-order summary"));
        const int tabs =
            onGui([] { return childOf<QTabWidget>(QStringLiteral("frmBccx"), QStringLiteral("RzPageBc"))->count(); });
        for (int t = 0; t < tabs; ++t) {
            // Returns the object name of the tab's page. The page is the grid itself, so this name
            // is what dumpGrid looks for; the chart page is the one exception, told apart by its
            // name below.
            const QString grid = onGui([t] {
                auto* tabsWidget = childOf<QTabWidget>(QStringLiteral("frmBccx"), QStringLiteral("RzPageBc"));
                // The tab already in front is not clicked. For the others the click is only
                // posted, so the name returned belongs to tab `t` by number, not to the tab in
                // front at that moment.
                if (tabsWidget->currentIndex() != t) {
                    // The tab bar's own tab, clicked.
                    QTabBar* bar = tabsWidget->tabBar();
                    post([p = QPointer<QTabBar>(bar), t] {
                        if (p)
                            QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->tabRect(t).center());
                    });
                }
                return tabsWidget->widget(t)->objectName();
            });
            // Waits for the tab to change before waitIdle, so that the idle check applies to the
            // new tab and its loading.
            waitFor(QStringLiteral("meal-order tab %1").arg(t), [t] {
                auto* tabsWidget = childOf<QTabWidget>(QStringLiteral("frmBccx"), QStringLiteral("RzPageBc"));
                return tabsWidget && tabsWidget->currentIndex() == t;
            });
            waitIdle(QStringLiteral("meal-order tab %1").arg(t));
            // The chart tab has no grid: it is looked at.
            if (grid != QStringLiteral("tabChart"))
                dumpGrid(QStringLiteral("txn.mealorder.%1").arg(t), QStringLiteral("frmBccx"), grid);
            shot(QStringLiteral("txn-mealorder-%1").arg(t));
        }
        click(QStringLiteral("frmBccx"), QStringLiteral("btnClose"));
        waitGone(QStringLiteral("frmBccx"));

        // The refund comes before the export on purpose of order: it ends by querying category 0
        // again, so the ledger is back on the full detail, with the refund in it, when the export
        // and the print begin.
        refund(w);
        exportAndPrint(w);

        click(w, QStringLiteral("ToolButton4"));
        waitGone(w);
    }

    // A consumption of the last days refunded at the card issuer: the
    // management card and then the customer's card on the issuer, the
    // card read, the amount typed, "退款".
    void refund(const QString& w)
    {
        step(QStringLiteral("TxnLedger refund"));
        choose(w, QStringLiteral("ComboBox1"), 7);
        query(w, QStringLiteral("txn.refund.before"), QStringLiteral("DBGrid"));
        // The card whose last row is a consumption of the last days.
        struct Pick {
            // Stays -1 when no row fits, which ends the script below.
            int row = -1;
            qint64 card = 0;
            qint64 amount = 0; // hundredths, positive
            qint64 balance = 0;
            qint64 serial = 0;
        };
        // The application's own clock decides what the last days are, and the cards' expiry date
        // is counted from the same moment.
        const QDateTime now = canteen::Clock::current().now();
        const Pick pick = onGui([&] {
            Pick p;
            auto* g = childOf<DataGrid>(w, QStringLiteral("DBGrid"));
            Dataset& ds = *g->dataset();
            const int kh = ds.requireField(QStringLiteral("kh"));
            const int type = ds.requireField(QStringLiteral("type"));
            const int rq = ds.requireField(QStringLiteral("rq"));
            const int je = ds.requireField(QStringLiteral("je"));
            const int ye = ds.requireField(QStringLiteral("ye"));
            const int lsh = ds.requireField(QStringLiteral("lsh"));
            // Goes from the last row upwards and stops at the first fit, so the pick is the
            // matching row furthest down.
            for (int r = ds.recordCount() - 1; r >= 0; --r) {
                const qint64 card = ds.valueAt(r, kh).toInt();
                // A row is the last of its card when the next row has another kh or there is none;
                // this relies on the rows of one card standing together. With kh 5, 5, 7 the rows
                // 1 and 2 qualify. The last row is needed because its balance and serial are
                // written to the simulated card later.
                const bool lastOfCard = r + 1 == ds.recordCount() || ds.valueAt(r + 1, kh).toInt() != card;
                if (!lastOfCard || ds.valueAt(r, type).toInt() != 6)
                    continue;
                const QDateTime when = ds.valueAt(r, rq).toDateTime();
                // Consumption is stored as a negative amount, so the sign is turned: -12.50
                // becomes 1250. Anything that is not positive after that is passed over.
                const qint64 amount = -ds.valueAt(r, je).toDecimal(2).units();
                // Accepts the three days up to now; rows dated later than now are skipped too.
                if (when < now.addDays(-3) || when > now || amount <= 0)
                    continue;
                p = {r, card, amount, ds.valueAt(r, ye).toDecimal(2).units(), ds.valueAt(r, lsh).toInt()};
                break;
            }
            return p;
        });
        if (pick.row < 0)
            throw Failure("no consumption of the last days to refund");
        put(QStringLiteral("refund.card"), QString::number(pick.card));
        put(QStringLiteral("refund.amount"), QString::number(pick.amount));
        const QString issuer = env("CANTEEN_DRIVE_ISSUER");
        const QString expiry = now.date().addYears(2).toString(Qt::ISODate);
        // The first card has to be on the issuer before the refund dialog is opened from the menu.
        control(QStringLiteral("card %1 1 85 1 0 0 %2").arg(issuer, expiry));

        // The row clicked, then the grid's context menu, "扣错退款".
        onGui([&] {
            auto* g = childOf<DataGrid>(w, QStringLiteral("DBGrid"));
            // Any cell of the row would select it; the Name column gives one to aim at.
            const QModelIndex index = g->model()->index(pick.row, g->columnIndex(QStringLiteral("Name")));
            // The row may be out of view, and a click needs a place inside the viewport, so the
            // grid is scrolled first. The rectangle is asked for in the posted call, after the
            // scrolling.
            g->scrollTo(index);
            post([p = QPointer<DataGrid>(g), index] {
                if (!p)
                    return;
                const QPoint at = p->visualRect(index).center();
                QTest::mouseClick(p->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                // The click before it selects the row, then the menu event is sent to the viewport
                // directly, with the position both in the viewport and on the screen. The whole is
                // posted because the menu may run a loop of its own until an entry is chosen.
                QContextMenuEvent menu(QContextMenuEvent::Mouse, at, p->viewport()->mapToGlobal(at));
                QApplication::sendEvent(p->viewport(), &menu);
            });
            return true;
        });
        waitFor(QStringLiteral("the pop-up menu"), [] { return topWindow(QStringLiteral("PopupMenu1")) != nullptr; });
        shot(QStringLiteral("txn-refund-menu"));
        const bool chosen = onGui([] {
            auto* menu = qobject_cast<QMenu*>(topWindow(QStringLiteral("PopupMenu1")));
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("扣错退款")) {
                    // A menu entry is an action and not a widget, so there is nothing to find by
                    // name: the menu itself is clicked at the middle of the entry's rectangle.
                    post([p = QPointer<QMenu>(menu), a] {
                        if (p)
                            QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, p->actionGeometry(a).center());
                    });
                    return true;
                }
            return false;
        });
        if (!chosen)
            throw Failure("no 扣错退款 in the pop-up menu");
        waitWindow(QStringLiteral("Fkctk"));
        waitIdle(QStringLiteral("the refund dialog"));
        shot(QStringLiteral("txn-refund-open"));
        // Replaces the first card by the customer's, now that the dialog is open. Balance and
        // serial come from the picked row, so the card agrees with the last entry the ledger has
        // for it. Amounts go over in hundredths.
        control(QStringLiteral("card %1 %2 1 1 %3 %4 %5 %6")
                    .arg(issuer)
                    .arg(pick.card)
                    .arg(pick.balance)
                    .arg(pick.serial)
                    .arg(expiry, env("CANTEEN_DRIVE_CARDKEY")));
        click(QStringLiteral("Fkctk"), QStringLiteral("btnRC"));
        // btnTK becoming enabled is the sign that the card was read; a click before that would
        // find no enabled button and end the script.
        waitFor(QStringLiteral("the card read"), [] {
            auto* b = childOf<QAbstractButton>(QStringLiteral("Fkctk"), QStringLiteral("btnTK"));
            return b && b->isEnabled() && idle();
        });
        shot(QStringLiteral("txn-refund-read"));
        // Made from whole numbers, so nothing is rounded: 1205 gives 12 and 5, and the padding to
        // two digits makes it "12.05" and not "12.5".
        const QString amount = QStringLiteral("%1.%2").arg(pick.amount / 100).arg(pick.amount % 100, 2, 10, QLatin1Char('0'));
        type(QStringLiteral("Fkctk"), QStringLiteral("edtST"), amount);
        click(QStringLiteral("Fkctk"), QStringLiteral("btnTK"));
        // A failure text ends the wait as well as success, so a failed refund does not sit out the
        // timeout. The script goes on in both cases; what happened is in refund.info for the test
        // to judge.
        waitFor(QStringLiteral("the refund"), [] {
            auto* info = childOf<QPlainTextEdit>(QStringLiteral("Fkctk"), QStringLiteral("Info1"));
            return info && idle() &&
                   (info->toPlainText().contains(QStringLiteral("退款成功")) ||
                    info->toPlainText().contains(QStringLiteral("失败")));
        });
        put(QStringLiteral("refund.info"), textOf(QStringLiteral("Fkctk"), QStringLiteral("Info1")));
        shot(QStringLiteral("txn-refund-done"));
        click(QStringLiteral("Fkctk"), QStringLiteral("btnExit"));
        waitGone(QStringLiteral("Fkctk"));
        // Takes the card off the issuer, so it is left empty after the refund.
        control(QStringLiteral("card %1 none").arg(issuer));

        // The detail again: the refund is one more row.
        query(w, QStringLiteral("txn.refund.after"), QStringLiteral("DBGrid"));
        // The query just above still ran with category 7, which makes it comparable with
        // txn.refund.before. Now category 0 is chosen again for the full detail.
        choose(w, QStringLiteral("ComboBox1"), 0);
        query(w, QStringLiteral("txn.detail.after"), QStringLiteral("DBGrid"));
        shot(QStringLiteral("txn-detail-after-refund"));
    }

    void exportAndPrint(const QString& w)
    {
        step(QStringLiteral("TxnLedger export"));
        const QString workbook = out_ + QStringLiteral("/txn-detail.xls");
        // A workbook left by an earlier run would satisfy the check for the file below, whether or
        // not the export wrote one.
        QFile::remove(workbook);
        click(w, QStringLiteral("ToolButton1"));
        chooseFile(workbook);
        waitIdle(QStringLiteral("the export"));
        // The wait cursor alone does not prove that anything was written, so the file itself is
        // looked for too.
        waitFor(QStringLiteral("the workbook"), [&] { return QFile::exists(workbook); });
        put(QStringLiteral("txn.export.path"), workbook);

        step(QStringLiteral("TxnLedger print"));
        const QString pdf = out_ + QStringLiteral("/txn-detail.pdf");
        QFile::remove(pdf);
        click(w, QStringLiteral("ToolButton7"));
        waitWindow(QStringLiteral("TfrmPreview"), 120000);
        waitIdle(QStringLiteral("the preview"));
        // Read before the script turns to the last page, so it is the label as the preview opened.
        put(QStringLiteral("txn.print.pages"), textOf(QStringLiteral("TfrmPreview"), QStringLiteral("lblPage")));
        // The page at the window's width, then the last page with the totals.
        clickText(QStringLiteral("TfrmPreview"), QStringLiteral("页宽"));
        shot(QStringLiteral("txn-print-preview"));
        clickText(QStringLiteral("TfrmPreview"), QStringLiteral("末页"));
        waitFor(QStringLiteral("the last page"), [] {
            auto* l = childOf<QLabel>(QStringLiteral("TfrmPreview"), QStringLiteral("lblPage"));
            // The label has the form page/pages: "3/3" is the last page, "1/3" is not. Blanks
            // around the numbers are trimmed before they are compared.
            return l && l->text().section(QLatin1Char('/'), 0, 0).trimmed() == l->text().section(QLatin1Char('/'), 1).trimmed();
        });
        shot(QStringLiteral("txn-print-last-page"));
        click(QStringLiteral("TfrmPreview"), QStringLiteral("btnSavePdf"));
        chooseFile(pdf);
        waitIdle(QStringLiteral("the PDF"));
        // A file can exist before its content is written, so an empty one does not count yet.
        waitFor(QStringLiteral("the PDF"), [&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; });
        put(QStringLiteral("txn.print.path"), pdf);
        // Escape closes the preview, as a person would.
        onGui([] {
            // The QPointer is taken while onGui runs; if the preview is gone when the key is due,
            // nothing is sent and waitGone finds it closed.
            post([p = QPointer<QWidget>(topWindow(QStringLiteral("TfrmPreview")))] {
                if (p)
                    QTest::keyClick(p, Qt::Key_Escape);
            });
            return true;
        });
        waitGone(QStringLiteral("TfrmPreview"));
    }

    // The same course as txnLedger, but without a person tree: open, wait for the opening steps,
    // record the dates, query the detail, then the two summaries. It reuses query, so the figures
    // have the same form under keys that start with till.
    void tillLedger()
    {
        const QString w = QStringLiteral("frm_TillLedger");
        step(QStringLiteral("TillLedger"));
        click(QStringLiteral("frmHost"), QStringLiteral("btnModule733"));
        waitWindow(w, 120000);
        waitIdle(QStringLiteral("the opening steps of TillLedger"), 180000);
        put(QStringLiteral("till.from"),
            onGui([&] { return childOf<QWidget>(w, QStringLiteral("bDate"))->property("date").toDate().toString(Qt::ISODate); }));
        put(QStringLiteral("till.to"),
            onGui([&] { return childOf<QWidget>(w, QStringLiteral("eDate"))->property("date").toDate().toString(Qt::ISODate); }));
        shot(QStringLiteral("tillledger"));
        step(QStringLiteral("TillLedger detail"));
        query(w, QStringLiteral("till.detail"), QStringLiteral("DBGrid"));
        shot(QStringLiteral("till-detail"));
        // The summary by terminal and meal period in the window, by day and
        // canteen in the results window.
        for (int k = 0; k < 2; ++k) {
            choose(w, QStringLiteral("ComboHZ"), k);
            const QString name = comboText(w, QStringLiteral("ComboHZ"));
            step(QStringLiteral("TillLedger summary ") + name);
            const QString key = QStringLiteral("till.summary.%1").arg(k);
            put(key + QStringLiteral(".name"), name);
            click(w, QStringLiteral("btEdit"));
            // The first summary is shown in DBGrid2 of the ledger window, the second in frmRepEX,
            // which has to be closed before the ledger can be.
            if (k == 0) {
                waitIdle(QStringLiteral("the summary ") + name);
                waitFor(QStringLiteral("the rows of ") + name, [&] {
                    auto* g = childOf<DataGrid>(w, QStringLiteral("DBGrid2"));
                    return g && g->isVisible() && g->dataset() && g->dataset()->isOpen();
                });
                dumpGrid(key, w, QStringLiteral("DBGrid2"));
                shot(QStringLiteral("till-summary-%1").arg(k));
            } else {
                waitWindow(QStringLiteral("frmRepEX"), 120000);
                waitIdle(QStringLiteral("the summary ") + name);
                dumpGrid(key, QStringLiteral("frmRepEX"), QStringLiteral("DBGrid"));
                shot(QStringLiteral("till-summary-%1").arg(k));
                click(QStringLiteral("frmRepEX"), QStringLiteral("ToolButton4"));
                waitGone(QStringLiteral("frmRepEX"));
            }
        }
        click(w, QStringLiteral("ToolButton4"));
        waitGone(w);
    }

    void logout()
    {
        step(QStringLiteral("log out"));
        shot(QStringLiteral("host-end"));
        // The click is posted and nothing is waited for afterwards: the GUI thread may be on its
        // way out, and a question put to it could go unanswered. The picture is therefore taken
        // before the click.
        clickText(QStringLiteral("frmHost"), QStringLiteral("退出"));
    }

    // Has to stay declared before figures_, whose path is built from it in the constructor;
    // members are initialised in the order of declaration.
    QString out_;
    QFile figures_;
    // Pictures taken so far; shot counts it up on the script thread.
    int shots_ = 0;
};

class DriverThread : public QThread {
protected:
    void run() override
    {
        // Made inside run, so the script and its output file are created, used and closed on this
        // thread. The thread object itself belongs to the GUI thread.
        Script script;
        script.run();
    }
};

// Called while the application object is being constructed, so it may only look at the environment
// and schedule the start; no window exists yet.
void startDriver()
{
    if (env("CANTEEN_DRIVE_OUT").isEmpty())
        return;
    // Started from the first round of events, once the application is whole.
    QTimer::singleShot(0, qApp, [] {
        auto* thread = new DriverThread;
        // On quitting, the GUI thread waits up to 5 seconds for the script to finish its last
        // figures. The wait is limited because a script that is itself waiting for the GUI thread
        // would otherwise hold up the exit.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, thread, [thread] { thread->wait(5000); });
        thread->start();
    });
}

} // namespace

// Registers the function with Qt, which calls it when the application object is made. Linking this
// source into the program is enough; main needs no call to it.
Q_COREAPP_STARTUP_FUNCTION(startDriver)
