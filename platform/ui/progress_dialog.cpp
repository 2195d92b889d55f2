#include "platform/ui/progress_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace canteen::ui {

namespace {
QPointer<ProgressDialogBase> g_receiver;
} // namespace

ProgressDialogBase::ProgressDialogBase(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setModal(false);
    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setStyleSheet(QStringLiteral("color: red;"));
    label2_ = new QLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    label2_->setStyleSheet(QStringLiteral("color: blue;"));
    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btExit_ = new QPushButton(QStringLiteral("确定"), this);
    btExit_->setObjectName(QStringLiteral("btExit"));
    connect(btExit_, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(label1_);
    top->addWidget(label2_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btExit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(memo1_, 1);
    layout->addLayout(bottom);
    resize(480, 320);

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    g_receiver = this;
}

ProgressDialogBase::~ProgressDialogBase() = default;

void ProgressDialogBase::begin(const QString& caption, const QString& operationText)
{
    g_receiver = this;
    setWindowTitle(caption);
    setOperationText(operationText);
    label2_->clear();
    clearLines();
    setCloseEnabled(false);
    show();
    raise();
    pump();
}

void ProgressDialogBase::finish()
{
    setCloseEnabled(true);
    pump();
}

void ProgressDialogBase::setOperationText(const QString& text)
{
    label1_->setText(text);
}

QString ProgressDialogBase::operationText() const
{
    return label1_->text();
}

void ProgressDialogBase::setProgressText(const QString& text)
{
    label2_->setText(text);
    // Drivers report every hundred records; painting each of them would cost
    // a long gather a good part of its time. The text is painted at once
    // unless it was painted less than 100 ms ago (the next one, or the
    // timer's tick, shows the newest).
    if (progressPainted_.isValid() && progressPainted_.elapsed() < kProgressFrameMs)
        return;
    progressPainted_.start();
    label2_->repaint();
    handleEvents();
}

QString ProgressDialogBase::progressText() const
{
    return label2_->text();
}

void ProgressDialogBase::addLine(const QString& line)
{
    memo1_->appendPlainText(line);
    memo1_->verticalScrollBar()->setValue(memo1_->verticalScrollBar()->maximum());
    emit lineAdded(line);
}

void ProgressDialogBase::addLines(const QStringList& lines)
{
    for (const auto& l : lines)
        addLine(l);
}

void ProgressDialogBase::clearLines()
{
    memo1_->clear();
}

QStringList ProgressDialogBase::lines() const
{
    const QString text = memo1_->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

void ProgressDialogBase::setCloseEnabled(bool enabled)
{
    btExit_->setEnabled(enabled);
}

bool ProgressDialogBase::isCloseEnabled() const
{
    return btExit_->isEnabled();
}

void ProgressDialogBase::pump()
{
    if (!pumping_ && isVisible())
        update();
    handleEvents();
}

void ProgressDialogBase::handleEvents()
{
    // A timer tick inside processEvents() must not pump again.
    if (pumping_)
        return;
    pumping_ = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    pumping_ = false;
}

void ProgressDialogBase::setLink(const QString& address, int port, const QString& driverPath)
{
    address_ = address;
    port_ = port;
    driverPath_ = driverPath;
}

ProgressDialogBase* ProgressDialogBase::receiver()
{
    return g_receiver;
}

bool ProgressDialogBase::deliverCopyData(qint64 code, const QString& text)
{
    ProgressDialogBase* target = g_receiver;
    if (!target)
        return false;
    target->copyData(code, text);
    return true;
}

void ProgressDialogBase::copyData(qint64 code, const QString& text)
{
    if (code == kProgressTextCode)
        setProgressText(text);
    else if (code == kReopenLinkCode && !address_.isEmpty() && port_ > 0)
        reopenLink();
}

void ProgressDialogBase::tick()
{
    label2_->update();
    pump();
}

void ProgressDialogBase::closeEvent(QCloseEvent* event)
{
    // While the operation runs the close button is disabled; the window
    // manager's close is refused as well, so the operation keeps its window.
    if (!btExit_->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProgressDialogBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !btExit_->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace canteen::ui
