#include "platform/ui/modal_runner.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace canteen::ui {

namespace {
QtModalRunner g_qt;
ModalRunner* g_current = nullptr;

// Ends a local event loop when the watched widget hides or goes away.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget& w, QEventLoop& loop) : loop_(loop) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide || e->type() == QEvent::Close)
            loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
};

QString windowName(const QWidget& w)
{
    return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
}

void settle()
{
    // Deliver pending show, layout and paint events of a window just shown.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int resultOf(QWidget& window)
{
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        return dialog->result();
    const QVariant v = window.property("modalResult");
    return v.isValid() ? v.toInt() : 0;
}

void closeIfOpen(QWidget& window)
{
    if (!window.isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
}
} // namespace

ModalRunner::~ModalRunner() = default;

ModalRunner& ModalRunner::current()
{
    return g_current ? *g_current : g_qt;
}

void ModalRunner::install(ModalRunner* runner)
{
    g_current = runner;
}

int QtModalRunner::run(QWidget& window)
{
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        return dialog->exec();
    QPointer<QWidget> guard(&window);
    const Qt::WindowModality before = window.windowModality();
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    CloseWatcher watcher(window, loop);
    window.show();
    if (window.isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return 0;
    window.removeEventFilter(&watcher);
    window.setWindowModality(before);
    return resultOf(window);
}

ScriptedModalRunner& ScriptedModalRunner::then(Handler handler)
{
    handlers_.push_back(std::move(handler));
    return *this;
}

int ScriptedModalRunner::run(QWidget& window)
{
    windows_ << windowName(window);
    titles_ << window.windowTitle();
    Handler handler;
    if (!handlers_.empty()) {
        handler = std::move(handlers_.front());
        handlers_.pop_front();
    } else if (fallback_) {
        handler = fallback_;
    } else {
        problems_ << QStringLiteral("unscripted window: %1 \"%2\"").arg(windowName(window), window.windowTitle());
    }
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->setResult(QDialog::Rejected);
    QPointer<QWidget> guard(&window);
    window.show();
    settle();
    if (handler && guard)
        handler(window);
    if (!guard)
        return 0;
    closeIfOpen(window);
    return resultOf(window);
}

int HeadlessModalRunner::run(QWidget& window)
{
    QPointer<QWidget> guard(&window);
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->setResult(QDialog::Rejected);
    window.show();
    settle();
    if (beforeGrab_ && guard) {
        beforeGrab_(window);
        settle();
    }
    if (!guard)
        return 0;
    if (!path_.isEmpty() && window.isVisible()) {
        ++count_;
        QString target = path_;
        if (count_ > 1) {
            const QFileInfo info(path_);
            target = info.dir().filePath(QStringLiteral("%1-%2.%3")
                                             .arg(info.completeBaseName())
                                             .arg(count_)
                                             .arg(info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix()));
        }
        if (grabWindowToPng(window, target))
            written_ << target;
    }
    closeIfOpen(window);
    return resultOf(window);
}

ScopedModalRunner::ScopedModalRunner(ModalRunner& runner) : previous_(g_current)
{
    g_current = &runner;
}

ScopedModalRunner::~ScopedModalRunner()
{
    g_current = previous_;
}

bool grabToPng(QWidget& widget, const QString& path)
{
    const QPixmap pixmap = widget.grab();
    if (pixmap.isNull())
        return false;
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    return pixmap.save(path, "PNG");
}

bool grabWindowToPng(QWidget& window, const QString& path)
{
    const QPixmap content = window.grab();
    if (content.isNull())
        return false;
    // Without a window system there is no frame: draw a caption bar with the
    // window's title above its content, as a user would see it.
    const int bar = 30;
    QImage image(content.width(), content.height() + bar, QImage::Format_ARGB32);
    image.fill(QColor(0x2b, 0x57, 0x9a));
    QPainter painter(&image);
    painter.drawPixmap(0, bar, content);
    QFont font = window.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 0, image.width() - 20, bar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.end();
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    return image.save(path, "PNG");
}

} // namespace canteen::ui
