#include "termconsole/main_window.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "common/localise.h"
#include "common/wait_dialog.h"
#include "domain/common/dbhelpers.h"
#include "domain/common/errors.h"
#include "domain/common/sqltext.h"
#include "domain/site/config.h"
#include "domain/terminals/blacklist.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/gathering.h"
#include "domain/terminals/terminal_list.h"
#include "domain/terminals/time_sync.h"
#include "platform/db/error.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "termconsole/console/address_tool.h"
#include "termconsole/console/console_hooks.h"

using namespace canteen;
using canteen::domain::GatherSink;
using canteen::ui::kSystemTitle;
using canteen::ui::Prompter;

namespace {

constexpr int kDeviceRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 2;

// The fixed test terminal of the hidden buttons: machine number 10002, at
// the address the registry gives it.
constexpr int kTestMachine = 10002;

// The four node pictures, drawn rather than shipped.
QIcon drawPicture(Tfrm_TermConsole::Picture picture)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case Tfrm_TermConsole::RootPicture:
        p.setPen(QColor(40, 70, 140));
        p.setBrush(QColor(120, 160, 230));
        p.drawRoundedRect(QRectF(1.5, 5.5, 10, 8), 1.5, 1.5);
        p.setBrush(QColor(160, 195, 245));
        p.drawRoundedRect(QRectF(4.5, 2.5, 10, 8), 1.5, 1.5);
        break;
    case Tfrm_TermConsole::PausedPicture:
    case Tfrm_TermConsole::TerminalPicture: {
        const bool paused = picture == Tfrm_TermConsole::PausedPicture;
        p.setPen(QColor(60, 60, 60));
        p.setBrush(paused ? QColor(190, 190, 190) : QColor(225, 225, 225));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1.5, 1.5);
        p.setBrush(paused ? QColor(130, 130, 130) : QColor(60, 170, 90));
        p.drawRect(QRectF(4.5, 3.5, 7, 4));
        if (paused) {
            p.setPen(QPen(QColor(200, 30, 30), 2));
            p.drawLine(QPointF(3, 13), QPointF(13, 3));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(80, 80, 80));
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(4.5 + 2.5 * i, 9.5, 1.5, 1.5));
        }
        break;
    }
    case Tfrm_TermConsole::LinePicture:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 110, 190));
        p.drawEllipse(QRectF(5, 5, 6, 6));
        break;
    }
    return QIcon(pm);
}

} // namespace

// One window operation: the idle count starts again, the timer stops, the
// operation buttons and the menu are disabled and the wait cursor shown;
// on every exit path the selected machine number returns to 0 and all of it
// is restored. With `pauseService` the gathering service is paused for the
// operation's length.
class Tfrm_TermConsole::Operation {
public:
    Operation(Tfrm_TermConsole& window, bool pauseService = false) : w_(window)
    {
        w_.idleCount_ = 0;
        w_.running_ = true;
        w_.Timer1->stop();
        w_.setOperationsEnabled(false);
        if (!pauseService)
            return;
        try {
            domain::PauseGathering(*w_.ADOCon);
        } catch (...) {
            restore();
            throw;
        }
        paused_ = true;
    }
    ~Operation()
    {
        restore();
        if (paused_) {
            try {
                domain::ReleaseGathering(*w_.ADOCon);
            } catch (...) {}
        }
    }

private:
    void restore()
    {
        w_.selectedMachine_ = 0;
        w_.running_ = false;
        w_.Timer1->start();
        w_.setOperationsEnabled(true);
    }

    Tfrm_TermConsole& w_;
    bool paused_ = false;
    ui::WaitCursor cursor_;
};

Tfrm_TermConsole::Tfrm_TermConsole(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_TermConsole"));
    setWindowTitle(QStringLiteral("设备管理"));
    for (int i = 0; i < 4; ++i)
        pictures_[i] = drawPicture(static_cast<Picture>(i));
    buildControls();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_TermConsole::Timer1Timer);
    resize(820, 600);
}

Tfrm_TermConsole::~Tfrm_TermConsole()
{
    common::FreeWaitDialog();
}

void Tfrm_TermConsole::attachConnection(canteen::db::Connection* connection)
{
    ADOCon = connection;
    SB.setConnection(connection);
}

bool Tfrm_TermConsole::prepare()
{
    if (canteen::domain::SecurityPasswordSet(*ADOCon))
        return true;
    canteen::ui::Prompter::current().information(QStringLiteral("系统提示"),
                                                 QStringLiteral("未设置安全秘码，请先设置安全秘码！"));
    return false;
}

QGroupBox* Tfrm_TermConsole::makeGroup(const QString& title, const QStringList& lines, const QList<QPushButton*>& buttons)
{
    auto* group = new QGroupBox(common::Tm(title), this);
    auto* layout = new QVBoxLayout(group);
    // The note as the system breaks its lines, or another language's text wrapped.
    const QString whole = lines.join(QString());
    const QString shown = common::Tm(whole);
    auto* note = new QLabel(shown == whole ? lines.join(QLatin1Char('\n')) : shown, group);
    note->setWordWrap(shown != whole);
    note->setStyleSheet(QStringLiteral("color: #1f3f7f;"));
    layout->addWidget(note);
    auto* row = new QGridLayout;
    for (int i = 0; i < buttons.size(); ++i)
        row->addWidget(buttons[i], i / 2, i % 2);
    layout->addLayout(row);
    return group;
}

void Tfrm_TermConsole::buildControls()
{
    auto button = [this](const char* name, const QString& caption, void (Tfrm_TermConsole::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(120);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    btnSetIP = button("btnSetIP", QStringLiteral("修改IP/机号"), &Tfrm_TermConsole::btnSetIPClick);
    btnDevice = button("btnDevice", QStringLiteral("添加/修改设备"), &Tfrm_TermConsole::btnDeviceClick);
    btnSetParam = button("btnSetParam", QStringLiteral("设置餐饮参数"), &Tfrm_TermConsole::btnSetParamClick);
    btnTime = button("btnTime", QStringLiteral("同步设备时间"), &Tfrm_TermConsole::btnTimeClick);
    btnParam = button("btnParam", QStringLiteral("同步设备参数"), &Tfrm_TermConsole::btnParamClick);
    btnBlack = button("btnBlack", QStringLiteral("同步黑名单"), &Tfrm_TermConsole::btnBlackClick);
    btnGather = button("btnGather", QStringLiteral("采集消费数据"), &Tfrm_TermConsole::btnGatherClick);
    btnInit = button("btnInit", QStringLiteral("初始化设备"), &Tfrm_TermConsole::btnInitClick);
    btnHistory = button("btnHistory", QStringLiteral("采集历史数据"), &Tfrm_TermConsole::btnHistoryClick);
    btnExit = button("btnExit", QStringLiteral("退出"), &Tfrm_TermConsole::btnExitClick);
    btnRK730 = button("btnRK730", QStringLiteral("RK730"), &Tfrm_TermConsole::btnRK730Click);
    btnK256 = button("btnK256", QStringLiteral("K256"), &Tfrm_TermConsole::btnK256Click);
    btnRK730->hide();
    btnK256->hide();

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->viewport()->installEventFilter(this);
    TreeView1->setMinimumWidth(330);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto entry = [this](const char* name, const QString& caption, void (Tfrm_TermConsole::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    entry("miRefresh", QStringLiteral("刷新状态"), nullptr);
    PopupMenu1->addSeparator();
    entry("miTime", QStringLiteral("单机同步时间"), &Tfrm_TermConsole::miTimeClick);
    entry("miParam", QStringLiteral("单机同步参数"), &Tfrm_TermConsole::miParamClick);
    entry("miGather", QStringLiteral("单机采集数据"), &Tfrm_TermConsole::miGatherClick);
    entry("miBlack", QStringLiteral("单机同步黑名单"), &Tfrm_TermConsole::miBlackClick);
    PopupMenu1->addSeparator();
    entry("miInit", QStringLiteral("单机初始化"), &Tfrm_TermConsole::miInitClick);
    connect(TreeView1, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = TreeView1->itemAt(pos))
            TreeView1->setCurrentItem(item);
        PopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
    });

    auto* side = new QVBoxLayout;
    side->addWidget(
        makeGroup(QStringLiteral(" 设置设备参数 "),
                  {QStringLiteral("设备的IP地址和端口默认为出厂值,"), QStringLiteral("正式使用前须设置成与用户网络环"),
                   QStringLiteral("境一致；然后再添加此设备，更换"), QStringLiteral("新机时也需要用到此功能。")},
                  {btnSetIP, btnDevice, btnSetParam}));
    side->addWidget(
        makeGroup(QStringLiteral(" 同步设备信息 "),
                  {QStringLiteral("当设备的时间和电脑的时间相差超过"), QStringLiteral("10分钟时，需要通过同步时间来较正"),
                   QStringLiteral("设备的时差。同步时间前要先把电脑"), QStringLiteral("的日期和时间先调整到标准时间。同"),
                   QStringLiteral("步设备参数是把限额、折扣、卡类信"), QStringLiteral("息等上传到设备中。同步黑名单是把"),
                   QStringLiteral("挂失/解挂卡信息上传到餐饮机中。")},
                  {btnTime, btnParam, btnBlack, btnGather}));
    side->addWidget(
        makeGroup(QStringLiteral(" 恢复出厂设置 "),
                  {QStringLiteral("此操作会将设备中所有数据清除，并"), QStringLiteral("将各项参数恢复到出厂状态。一般用"),
                   QStringLiteral("于对新设备或维修后的设备作初始化，"), QStringLiteral("数据清除后不能恢复，千万要慎重！")},
                  {btnInit, btnHistory}));
    side->addStretch(1);
    auto* exitRow = new QHBoxLayout;
    exitRow->addWidget(btnRK730);
    exitRow->addWidget(btnK256);
    exitRow->addStretch(1);
    exitRow->addWidget(btnExit);
    side->addLayout(exitRow);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(side);
    setOperationsEnabled(true);
}

void Tfrm_TermConsole::setOperationsEnabled(bool enabled)
{
    const termconsole::ConsoleHooks& hooks = termconsole::Hooks();
    for (QPushButton* b : {btnSetIP, btnTime, btnBlack, btnGather, btnExit, btnRK730, btnK256})
        b->setEnabled(enabled);
    btnDevice->setEnabled(enabled && hooks.openRegistry);
    btnSetParam->setEnabled(enabled && hooks.openSettings);
    btnParam->setEnabled(enabled && hooks.syncParameters);
    btnInit->setEnabled(enabled && hooks.initialiseTerminal);
    btnHistory->setEnabled(enabled && hooks.gatherHistory);
    PopupMenu1->setEnabled(enabled);
    PopupMenu1->findChild<QAction*>(QStringLiteral("miParam"))->setEnabled(enabled && hooks.syncParameters);
    PopupMenu1->findChild<QAction*>(QStringLiteral("miInit"))->setEnabled(enabled && hooks.initialiseTerminal);
}

QString Tfrm_TermConsole::nodeDeviceNo(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kDeviceRole).toString() : QString();
}

int Tfrm_TermConsole::nodePicture(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kPictureRole).toInt() : -1;
}

void Tfrm_TermConsole::setPicture(QTreeWidgetItem* node, Picture picture)
{
    if (node->data(0, kPictureRole).toInt() == picture && !node->icon(0).isNull())
        return;
    node->setData(0, kPictureRole, int(picture));
    node->setIcon(0, pictures_[picture]);
}

void Tfrm_TermConsole::showError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const domain::SilentAbort&) {
        return;
    } catch (const db::DbError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    Prompter::current().error(QStringLiteral("错误"), text);
}

// ---- showing, the list, the timer ---------------------------------------------------

void Tfrm_TermConsole::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void Tfrm_TermConsole::FormShow()
{
    try {
        domain::UpgradeTerminalSchema(*ADOCon);
        BuildList();
    } catch (...) {
        showError(std::current_exception());
    }
    Timer1->start();
}

namespace {

// A line under a terminal's node in the module's language: its name and,
// for the two states, the state; the terminal's own values as they are.
QString shownLine(const QString& line)
{
    const int colon = line.indexOf(QLatin1Char(':')) + 1;
    const QString prefix = line.left(colon);
    const QString value = line.mid(colon);
    const bool state = prefix == domain::kInLinePrefix || prefix == domain::kBusyPrefix;
    return common::Tm(prefix) + (state ? common::Tm(value) : value);
}

} // namespace

void Tfrm_TermConsole::BuildList()
{
    const auto rows = domain::ReadTerminalList(*ADOCon);
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();
    auto* root = new QTreeWidgetItem(TreeView1, {common::Tm(QStringLiteral("所有设备"))});
    setPicture(root, RootPicture);
    for (const auto& row : rows) {
        auto* node = new QTreeWidgetItem(root, {row.nodeText()});
        node->setData(0, kDeviceRole, row.deviceNo);
        setPicture(node, row.paused ? PausedPicture : TerminalPicture);
        for (const QString& line : row.lines()) {
            auto* item = new QTreeWidgetItem(node, {shownLine(line)});
            setPicture(item, LinePicture);
        }
    }
    TreeView1->expandAll();
    TreeView1->setCurrentItem(root);
    TreeView1->setUpdatesEnabled(true);
}

void Tfrm_TermConsole::Timer1Timer()
{
    try {
        const auto rows = domain::ReadTerminalList(*ADOCon);
        // Rows are matched to their nodes by the device number the node was
        // built from, so a terminal added or removed since does not shift
        // the states onto other terminals.
        QHash<QString, const domain::TerminalListRow*> byDevice;
        for (const auto& row : rows)
            byDevice.insert(row.deviceNo, &row);
        const QString inLinePrefix = common::Tm(domain::kInLinePrefix);
        const QString busyPrefix = common::Tm(domain::kBusyPrefix);
        QTreeWidgetItem* root = TreeView1->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem* node = root->child(i);
            const domain::TerminalListRow* row = byDevice.value(nodeDeviceNo(node));
            if (!row)
                continue;
            setPicture(node, row->paused ? PausedPicture : TerminalPicture);
            for (int k = 0; k < node->childCount(); ++k) {
                QTreeWidgetItem* line = node->child(k);
                const QString text = line->text(0);
                QString wanted = text;
                if (text.startsWith(inLinePrefix))
                    wanted = inLinePrefix + common::Tm(row->inLine);
                else if (text.startsWith(busyPrefix))
                    wanted = busyPrefix + common::Tm(row->busy);
                if (wanted != text)
                    line->setText(0, wanted);
            }
        }
    } catch (...) {
        showError(std::current_exception());
    }
    if (++idleCount_ > kIdleLimit)
        accept();
}

void Tfrm_TermConsole::ListClicked()
{
    idleCount_ = 0;
}

bool Tfrm_TermConsole::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress)
        ListClicked();
    return QDialog::eventFilter(watched, event);
}

// ---- the operations of all terminals ----------------------------------------------

void Tfrm_TermConsole::guarded(const std::function<void()>& body, bool pauseService)
{
    if (running_)
        return;
    try {
        Operation op(*this, pauseService);
        body();
    } catch (...) {
        showError(std::current_exception());
    }
}

void Tfrm_TermConsole::runTerminals(TerminalRun run, int machine)
{
    common::RunWaitDialogSink sink(this);
    domain::TerminalRunOptions options;
    options.machine = machine;
    bool nothingSelected = false;
    switch (run) {
    case TerminalRun::Gather: nothingSelected = domain::RunGather(*ADOCon, sink, options).nothingSelected; break;
    case TerminalRun::Time: nothingSelected = domain::RunTimeSync(*ADOCon, sink, options).nothingSelected; break;
    case TerminalRun::Blacklist: nothingSelected = domain::RunBlacklist(*ADOCon, sink, options).nothingSelected; break;
    }
    if (nothingSelected)
        Prompter::current().information(kSystemTitle, domain::kNoGatherTerminalText);
}

void Tfrm_TermConsole::btnGatherClick()
{
    guarded([&] { runTerminals(TerminalRun::Gather, 0); });
}

void Tfrm_TermConsole::btnTimeClick()
{
    guarded([&] { runTerminals(TerminalRun::Time, 0); });
}

void Tfrm_TermConsole::btnBlackClick()
{
    guarded([&] { runTerminals(TerminalRun::Blacklist, 0); });
}

void Tfrm_TermConsole::btnParamClick()
{
    if (const auto& hook = termconsole::Hooks().syncParameters)
        guarded([&] { hook(*this, *ADOCon, 0); });
}

void Tfrm_TermConsole::btnInitClick()
{
    const auto& hook = termconsole::Hooks().initialiseTerminal;
    if (!hook)
        return;
    const QTreeWidgetItem* node = TreeView1->currentItem();
    guarded([&] { hook(*this, *ADOCon, nodeDeviceNo(node), node ? node->text(0) : QString()); });
}

void Tfrm_TermConsole::btnHistoryClick()
{
    if (const auto& hook = termconsole::Hooks().gatherHistory)
        guarded([&] { hook(*this, *ADOCon); });
}

void Tfrm_TermConsole::btnDeviceClick()
{
    const auto& hook = termconsole::Hooks().openRegistry;
    if (!hook)
        return;
    guarded(
        [&] {
            domain::RefreshTerminalAddresses(*ADOCon);
            hook(*this, *ADOCon);
            ADOCon->execute(QStringLiteral("update cydevice set xh='WK840' where xh='DN840'"));
            BuildList();
        },
        true);
}

void Tfrm_TermConsole::btnSetParamClick()
{
    const auto& hook = termconsole::Hooks().openSettings;
    if (!hook)
        return;
    // Locations and organisations named in the list may change there.
    guarded(
        [&] {
            hook(*this, *ADOCon);
            BuildList();
        },
        true);
}

void Tfrm_TermConsole::btnSetIPClick()
{
    if (running_)
        return;
    QString tcp;
    try {
        if (!domain::ReadConfigValue(domain::ConfigPath(), QStringLiteral("cy_para"), QStringLiteral("TCP"), tcp) ||
            tcp.trimmed().isEmpty()) {
            Prompter::current().information(kSystemTitle, QStringLiteral("请先在[设置参数]中设定[设备通讯方式]！"));
            return;
        }
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    guarded(
        [&] {
            const QString tool = termconsole::AddressToolPath(tcp.trimmed() == QLatin1String("1"));
            if (!termconsole::StartAddressTool(tool))
                Prompter::current().error(kSystemTitle, QLatin1Char('[') + tool + QLatin1Char(']') +
                                                            common::Tm(QStringLiteral("文件不存在！")));
        },
        true);
}

void Tfrm_TermConsole::btnExitClick()
{
    accept();
}

// Closing: the timer stops, the progress dialog is freed and the gathering
// service released. A running operation keeps the window open (its dialog
// and driver link live on this window's stack).
void Tfrm_TermConsole::done(int result)
{
    if (running_)
        return;
    Timer1->stop();
    common::FreeWaitDialog();
    try {
        domain::ReleaseGathering(*ADOCon);
    } catch (...) {
        showError(std::current_exception());
    }
    QDialog::done(result);
}

// ---- the pop-up menu ------------------------------------------------------------

void Tfrm_TermConsole::singleAction(SingleAction action)
{
    struct Texts {
        QString notSelected;
        QString word;
    };
    static const Texts texts[] = {
        {QStringLiteral("请先选择要同步时间的设备！"), QStringLiteral("同步时间")},
        {QStringLiteral("请先选择要同步参数的设备！"), QStringLiteral("同步参数")},
        {QStringLiteral("请先选择要采集的设备！"), QStringLiteral("采集")},
        {QStringLiteral("请先选择要同步黑名单的设备！"), QStringLiteral("同步黑名单")},
    };
    const Texts& t = texts[static_cast<int>(action)];
    if (running_)
        return;
    idleCount_ = 0;
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node || !node->text(0).startsWith(QLatin1Char('['))) {
        Prompter::current().information(kSystemTitle, t.notSelected);
        return;
    }
    if (!Prompter::current().yes(kSystemTitle,
                                 common::Tm(QStringLiteral("确认要%1%2吗？")).arg(common::Tm(t.word), node->text(0))))
        return;
    guarded([&] {
        domain::RefreshTerminalAddresses(*ADOCon);
        auto ds = ADOCon->query(QStringLiteral("Select IP, Port, JH  From cyDevice Where DeviceNO = ") +
                                domain::QuotedStr(nodeDeviceNo(node)));
        // The terminal was removed since the list was built: nothing to act on
        // (machine number 0 would mean every terminal).
        if (ds->isEmpty()) {
            Prompter::current().information(kSystemTitle, t.notSelected);
            return;
        }
        const int jh = static_cast<int>(ds->valueAt(0, ds->requireField(QStringLiteral("JH"))).toInt());
        const auto refusal = domain::CheckSingleTerminal(*ADOCon, jh, action);
        if (refusal != domain::SingleTerminalRefusal::None) {
            Prompter::current().information(kSystemTitle, refusal == domain::SingleTerminalRefusal::Unknown
                                                              ? t.notSelected
                                                              : domain::SingleTerminalRefusalText(refusal));
            return;
        }
        selectedMachine_ = jh;
        switch (action) {
        case SingleAction::Time: runTerminals(TerminalRun::Time, jh); break;
        case SingleAction::Gather: runTerminals(TerminalRun::Gather, jh); break;
        case SingleAction::Blacklist: runTerminals(TerminalRun::Blacklist, jh); break;
        case SingleAction::Parameters:
            if (const auto& hook = termconsole::Hooks().syncParameters)
                hook(*this, *ADOCon, jh);
            break;
        }
    });
}

void Tfrm_TermConsole::miTimeClick()
{
    singleAction(SingleAction::Time);
}
void Tfrm_TermConsole::miParamClick()
{
    singleAction(SingleAction::Parameters);
}
void Tfrm_TermConsole::miGatherClick()
{
    singleAction(SingleAction::Gather);
}
void Tfrm_TermConsole::miBlackClick()
{
    singleAction(SingleAction::Blacklist);
}
void Tfrm_TermConsole::miInitClick()
{
    btnInitClick();
}

// ---- the hidden test buttons ------------------------------------------------------

void Tfrm_TermConsole::btnRK730Click()
{
    readTestTerminal(true);
}
void Tfrm_TermConsole::btnK256Click()
{
    readTestTerminal(false);
}

void Tfrm_TermConsole::readTestTerminal(bool clock)
{
    guarded([&] {
        auto ds = ADOCon->query(QStringLiteral("Select IP, Port From cyDevice Where JH = ") + QString::number(kTestMachine));
        if (ds->isEmpty())
            return;
        const QString path = domain::DriverPathForModel(clock ? QStringLiteral("RK730") : QStringLiteral("K256"));
        domain::TerminalLink link(path, ds->valueAt(0, 0).toString().trimmed(), static_cast<int>(ds->valueAt(0, 1).toInt()));
        if (!link.isOpen())
            return;
        const QByteArray in = domain::DriverInText({QString::number(kTestMachine)});
        QByteArray reply;
        if (clock) {
            const bool read = domain::CallDriver(path, QStringLiteral("GetDevTime"), &in, &reply, 256);
            const QByteArray raw = read ? domain::UnmaskDriverReply(reply).value_or(QByteArray()) : QByteArray();
            if (raw.size() >= 6) {
                int b[6];
                for (int i = 0; i < 6; ++i)
                    b[i] = static_cast<unsigned char>(raw[i]);
                Prompter::current().information(kSystemTitle, common::Tm(QStringLiteral("成功获取设备时间: %1"))
                                                                  .arg(QString::asprintf("20%.2d-%.2d-%.2d %.2d:%.2d:%.2d", b[0],
                                                                                         b[1], b[2], b[3], b[4], b[5])));
            }
        } else if (domain::CallDriver(path, QStringLiteral("GetDevRecordCount"), &in, &reply, 256)) {
            Prompter::current().information(kSystemTitle,
                                            common::Tm(QStringLiteral("成功获取记录数: %1")).arg(reply.trimmed().toInt()));
        }
        link.close();
    });
}
