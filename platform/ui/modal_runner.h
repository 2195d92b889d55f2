#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/ui/export.h"

class QDialog;
class QWidget;

namespace canteen::ui {

// Shows a window modally and returns its result (QDialog::Accepted,
// Rejected or the value given to done()). Windows open their dialogs and
// sub-windows through the runner in force, never with exec() directly.
class CANTEEN_UI_API ModalRunner {
public:
    virtual ~ModalRunner();
    virtual int run(QWidget& window) = 0;

    // The runner in force: exec() unless another was installed.
    static ModalRunner& current();
    // Installs a runner (nullptr restores the exec() one). The caller keeps it alive.
    static void install(ModalRunner* runner);
};

// Dialogs run exec(); other widgets are shown application-modal and a local
// event loop runs until they are closed. The result of a plain widget is its
// property "modalResult" (an int) when set, else 0.
class CANTEEN_UI_API QtModalRunner : public ModalRunner {
public:
    int run(QWidget& window) override;
};

// For tests: shows the window without blocking, hands it to the next queued
// callback, which drives it (clicks, fields, accept()/done()), then closes it
// if the callback left it open. Nested windows take the next callback.
class CANTEEN_UI_API ScriptedModalRunner : public ModalRunner {
public:
    using Handler = std::function<void(QWidget&)>;

    ScriptedModalRunner& then(Handler handler);
    // Used when the queue is empty; without one, such a window is closed at
    // once (Rejected) and noted in problems().
    void setFallback(Handler handler) { fallback_ = std::move(handler); }

    int run(QWidget& window) override;

    // Object names (or class names when unnamed) of the windows run, in order.
    const QStringList& windows() const { return windows_; }
    const QStringList& titles() const { return titles_; }
    const QStringList& problems() const { return problems_; }
    int pending() const { return static_cast<int>(handlers_.size()); }

private:
    std::deque<Handler> handlers_;
    Handler fallback_;
    QStringList windows_;
    QStringList titles_;
    QStringList problems_;
};

// For rendering without a user: shows the window, lets it lay out and
// paint, writes it to a PNG when a path was given, and closes it (Rejected).
// The first window goes to `pngPath`, later ones to "<base>-2.png", "<base>-3.png", …
class CANTEEN_UI_API HeadlessModalRunner : public ModalRunner {
public:
    explicit HeadlessModalRunner(QString pngPath = QString()) : path_(std::move(pngPath)) {}
    int run(QWidget& window) override;
    // Files written so far.
    const QStringList& written() const { return written_; }
    // Called after the window is shown and before it is grabbed, e.g. to
    // click through a window in a demo.
    void setBeforeGrab(std::function<void(QWidget&)> fn) { beforeGrab_ = std::move(fn); }

private:
    QString path_;
    int count_ = 0;
    QStringList written_;
    std::function<void(QWidget&)> beforeGrab_;
};

// Installs a runner for the lifetime of the guard.
class CANTEEN_UI_API ScopedModalRunner {
public:
    explicit ScopedModalRunner(ModalRunner& runner);
    ~ScopedModalRunner();
    ScopedModalRunner(const ScopedModalRunner&) = delete;
    ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

private:
    ModalRunner* previous_;
};

// Writes a widget as it is drawn now to a PNG; false when it cannot be written.
CANTEEN_UI_API bool grabToPng(QWidget& widget, const QString& path);
// The same for a window, with a caption bar holding its title drawn above
// it (rendered windows have no frame of their own).
CANTEEN_UI_API bool grabWindowToPng(QWidget& window, const QString& path);

} // namespace canteen::ui
