// canteen-addrtool: sets the address and machine number of simulated
// terminals, as the terminal maker's address tools do for real ones. A demo
// site carries it in its CY folder as NetAddrTool (terminals on a network)
// and SerialTool (terminals on a serial line); the administration window
// starts it with "修改IP/机号".
//
//   NetAddrTool [--control 127.0.0.1:PORT]                     the window
//   NetAddrTool [--control …] --list                            the terminals, one a line
//   NetAddrTool [--control …] --set JH ADDRESS PORT NEWJH       one change
//   NetAddrTool [--control …] --screenshot FILE.png             the window, rendered
//
// It talks to the terminal simulator's control port; without --control it
// reads "127.0.0.1:PORT" from the file termsim.control beside the program
// (the demo writes it there). Only 127.0.0.1 is accepted.

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/core/command_line.h"
#include "platform/ui/modal_runner.h"

namespace {

// One command line to the simulator, one answer line back.
class Control {
public:
    // Returns true once the socket is connected and writes to error only on failure, so main can
    // ignore the result and test error for emptiness instead. The endpoint is checked in full
    // before the socket is touched.
    bool connect(const QString& endpoint, QString* error)
    {
        const QString host = endpoint.section(QLatin1Char(':'), 0, 0);
        bool ok = false;
        const int port = endpoint.section(QLatin1Char(':'), 1, 1).toInt(&ok);
        if (host != QLatin1String("127.0.0.1") || !ok || port <= 0 || port > 65535) {
            *error = QStringLiteral("模拟器控制地址无效：%1").arg(endpoint);
            return false;
        }
        socket_.connectToHost(host, static_cast<quint16>(port));
        // Blocks for up to 3 seconds. The waiting calls of the socket work without a running event
        // loop, which matters because --list and --set finish before app.exec() is reached.
        if (!socket_.waitForConnected(3000)) {
            *error = QStringLiteral("无法连接模拟器 %1：%2").arg(endpoint, socket_.errorString());
            return false;
        }
        return true;
    }
    // One blocking exchange: the newline ends the command and the answer is read up to its own
    // newline. Failure comes back as text starting with "ERR", the same shape as a refusal, so
    // callers test only for a leading "OK".
    QString ask(const QString& command)
    {
        socket_.write((command + QLatin1Char('\n')).toUtf8());
        socket_.flush();
        // An answer may arrive in pieces, so this waits until a whole line is buffered. The 5
        // seconds count from the latest piece, not from the start of the command. On a socket that
        // never connected the wait fails at once.
        while (!socket_.canReadLine())
            if (!socket_.waitForReadyRead(5000))
                return QStringLiteral("ERR no answer");
        return QString::fromUtf8(socket_.readLine()).trimmed();
    }

private:
    QTcpSocket socket_;
};

// One row of the list. The text before the colon of an endpoint lands in address, which the window
// heads as an IP address or as a serial port depending on its mode.
struct Terminal {
    int jh = 0;
    QString model;
    QString address;
    int port = 0;
};

// "OK 10002@127.0.0.11:8090 …", then the model of each from "state JH".
QList<Terminal> listTerminals(Control& control)
{
    QList<Terminal> out;
    const QString answer = control.ask(QStringLiteral("list"));
    // An answer without "OK", including the timeout text of ask, gives an empty list rather than
    // an error. A bare "OK" gives an empty list too, because the empty parts are skipped below.
    if (!answer.startsWith(QLatin1String("OK")))
        return out;
    for (const QString& item : answer.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Terminal t;
        t.jh = item.section(QLatin1Char('@'), 0, 0).toInt();
        const QString endpoint = item.section(QLatin1Char('@'), 1);
        t.address = endpoint.section(QLatin1Char(':'), 0, 0);
        t.port = endpoint.section(QLatin1Char(':'), 1, 1).toInt();
        // The list answer carries no model, so each terminal costs one more exchange on the same
        // connection. The model stays empty when no field of the state answer starts with
        // "model=".
        const QString state = control.ask(QStringLiteral("state %1").arg(t.jh));
        for (const QString& field : state.split(QLatin1Char(' ')))
            if (field.startsWith(QLatin1String("model=")))
                t.model = field.mid(6);
        out << t;
    }
    return out;
}

QString setAddress(Control& control, int jh, const QString& address, int port, int newJh)
{
    return control.ask(QStringLiteral("move %1 %2 %3 %4").arg(jh).arg(address).arg(port).arg(newJh));
}

// The window over a borrowed connection: the Control passed in must outlive it. Table row r always
// stands for terminals_[r], and both pick and applyChange rely on that, so sorting the table would
// need another mapping.
class ToolWindow : public QWidget {
public:
    ToolWindow(Control& control, bool serial) : control_(control)
    {
        // The serial flag changes only the object name, the title and two captions. The commands
        // sent are the same in both modes.
        setObjectName(serial ? QStringLiteral("SerialTool") : QStringLiteral("NetAddrTool"));
        setWindowTitle(serial ? QStringLiteral("串口设备机号设置") : QStringLiteral("网络设备地址设置"));
        table_ = new QTableWidget(0, 4, this);
        table_->setHorizontalHeaderLabels({QStringLiteral("机号"), QStringLiteral("型号"),
                                           serial ? QStringLiteral("串口") : QStringLiteral("IP地址"), QStringLiteral("端口")});
        table_->horizontalHeader()->setStretchLastSection(true);
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::SingleSelection);
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->verticalHeader()->hide();
        address_ = new QLineEdit(this);
        port_ = new QLineEdit(this);
        jh_ = new QLineEdit(this);
        status_ = new QLabel(this);
        auto* search = new QPushButton(QStringLiteral("搜索设备"), this);
        auto* apply = new QPushButton(QStringLiteral("修改"), this);
        auto* quit = new QPushButton(QStringLiteral("退出"), this);
        auto* fields = new QGridLayout;
        fields->addWidget(new QLabel(serial ? QStringLiteral("新串口:") : QStringLiteral("新IP地址:"), this), 0, 0);
        fields->addWidget(address_, 0, 1);
        fields->addWidget(new QLabel(QStringLiteral("新端口:"), this), 0, 2);
        fields->addWidget(port_, 0, 3);
        fields->addWidget(new QLabel(QStringLiteral("新机号:"), this), 1, 0);
        fields->addWidget(jh_, 1, 1);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(status_, 1);
        buttons->addWidget(search);
        buttons->addWidget(apply);
        buttons->addWidget(quit);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(table_, 1);
        layout->addLayout(fields);
        layout->addLayout(buttons);
        resize(520, 360);
        QObject::connect(search, &QPushButton::clicked, this, [this] { refresh(); });
        QObject::connect(apply, &QPushButton::clicked, this, [this] { applyChange(); });
        QObject::connect(quit, &QPushButton::clicked, this, &QWidget::close);
        // Selecting a row copies its values into the three fields, so a user edits only what
        // should change and the rest is sent back as it was.
        QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { pick(); });
    }

    void refresh()
    {
        // The list is replaced before the table is resized, so a selection change caused by the
        // resize already finds the new terminals in pick.
        terminals_ = listTerminals(control_);
        table_->setRowCount(terminals_.size());
        for (int r = 0; r < terminals_.size(); ++r) {
            const Terminal& t = terminals_[r];
            const QStringList cells = {QString::number(t.jh), t.model, t.address, QString::number(t.port)};
            for (int c = 0; c < cells.size(); ++c)
                table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        status_->setText(QStringLiteral("找到 %1 台设备").arg(terminals_.size()));
    }

    void showStatus(const QString& text) { status_->setText(text); }

private:
    void pick()
    {
        const int r = table_->currentRow();
        // The current row is -1 when nothing is chosen; the fields then keep their text.
        if (r < 0 || r >= terminals_.size())
            return;
        address_->setText(terminals_[r].address);
        port_->setText(QString::number(terminals_[r].port));
        jh_->setText(QString::number(terminals_[r].jh));
    }
    void applyChange()
    {
        const int r = table_->currentRow();
        if (r < 0 || r >= terminals_.size()) {
            status_->setText(QStringLiteral("请先选择设备"));
            return;
        }
        bool okPort = false, okJh = false;
        const int port = port_->text().trimmed().toInt(&okPort);
        const int jh = jh_->text().trimmed().toInt(&okJh);
        // The port has only to parse as a whole number, while the machine number must also be
        // above zero. Nothing is sent when either test fails.
        if (!okPort || !okJh || jh <= 0) {
            status_->setText(QStringLiteral("端口和机号须为数字"));
            return;
        }
        // The old machine number comes from the list as last read, not from the edit field, which
        // holds the new one. It must be read before refresh replaces the list.
        const QString answer = setAddress(control_, terminals_[r].jh, address_->text().trimmed(), port, jh);
        refresh();
        // Set after refresh, because refresh writes the device count into the same label and would
        // hide the result. Dropping 3 characters removes "OK " and dropping 4 removes "ERR ", so a
        // timeout shows as "no answer".
        status_->setText(answer.startsWith(QLatin1String("OK")) ? QStringLiteral("修改成功：%1").arg(answer.mid(3))
                                                                : QStringLiteral("修改失败：%1").arg(answer.mid(4)));
    }

    Control& control_;
    QList<Terminal> terminals_;
    QTableWidget* table_;
    QLineEdit* address_;
    QLineEdit* port_;
    QLineEdit* jh_;
    QLabel* status_;
};

} // namespace

// Runs that print and exit (help, version, --list, --set) need no display.
bool printsOnly(int argc, char** argv)
{
    if (canteen::AsksForHelpOrVersion(argc, argv))
        return true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // The parser accepts a value as the next argument or after an equals sign, hence both
        // forms of --set; --list takes no value.
        if (a == "--list" || a == "--set" || a.startsWith("--set="))
            return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    canteen::InstallQuietMessageHandler();
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value already in the environment is left alone.
    if (printsOnly(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("canteen-addrtool"));
    QApplication::setApplicationVersion(canteen::ProjectVersion());
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Address tool for the simulated terminals.\n"
                       "Exit status: 0 done; 1 the simulator refused the change (--set) or the screenshot failed; "
                       "2 wrong arguments or no simulator to talk to."));
    const canteen::StandardOptions standard = canteen::AddStandardOptions(parser);
    const QCommandLineOption controlOpt(QStringLiteral("control"), QStringLiteral("Simulator control endpoint."),
                                        QStringLiteral("127.0.0.1:PORT"));
    const QCommandLineOption listOpt(QStringLiteral("list"), QStringLiteral("Print the terminals and exit."));
    const QCommandLineOption setOpt(QStringLiteral("set"), QStringLiteral("Change one terminal: JH,ADDRESS,PORT,NEWJH."),
                                    QStringLiteral("JH,ADDRESS,PORT,NEWJH"));
    const QCommandLineOption shotOpt(QStringLiteral("screenshot"), QStringLiteral("Render the window to a PNG."),
                                     QStringLiteral("FILE"));
    parser.addOptions({controlOpt, listOpt, setOpt, shotOpt});
    parser.process(app);
    canteen::ShowHelpIfAsked(parser, standard);
    QTextStream out(stdout), err(stderr);

    QString endpoint = parser.value(controlOpt);
    // An explicit --control wins and the file is then not read. A file that is absent or holds
    // only white space leaves the endpoint empty, which is reported below.
    if (endpoint.isEmpty()) {
        QFile f(QCoreApplication::applicationDirPath() + QStringLiteral("/termsim.control"));
        if (f.open(QIODevice::ReadOnly))
            endpoint = QString::fromUtf8(f.readAll()).trimmed();
    }
    Control control;
    QString error;
    if (endpoint.isEmpty())
        error = QStringLiteral("找不到模拟器控制地址（termsim.control）");
    else
        control.connect(endpoint, &error);
    // Only the printing commands stop here. The window still opens without a simulator and shows
    // the error in its status line.
    if (!error.isEmpty() && (parser.isSet(listOpt) || parser.isSet(setOpt))) {
        err << error << Qt::endl;
        return 2;
    }
    if (parser.isSet(listOpt)) {
        for (const Terminal& t : listTerminals(control))
            out << t.jh << ' ' << t.model << ' ' << t.address << ':' << t.port << Qt::endl;
        return 0;
    }
    if (parser.isSet(setOpt)) {
        const QStringList v = parser.value(setOpt).split(QLatin1Char(','));
        if (v.size() != 4) {
            err << "--set JH,ADDRESS,PORT,NEWJH" << Qt::endl;
            return 2;
        }
        const QString answer = setAddress(control, v[0].toInt(), v[1], v[2].toInt(), v[3].toInt());
        out << answer << Qt::endl;
        // The answer is printed either way; a refusal and a timeout both give status 1.
        return answer.startsWith(QLatin1String("OK")) ? 0 : 1;
    }
    // The mode follows the name of the running program, in any letter case: SerialTool gives the
    // serial window, NetAddrTool the network one.
    const bool serial =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().contains(QLatin1String("serial"), Qt::CaseInsensitive);
    ToolWindow window(control, serial);
    if (error.isEmpty())
        window.refresh();
    else
        window.showStatus(error);
    if (parser.isSet(shotOpt)) {
        window.show();
        // Handles the pending show and layout events before the window is rendered, since the
        // event loop is never entered on this path.
        QApplication::processEvents();
        return canteen::ui::grabWindowToPng(window, parser.value(shotOpt)) ? 0 : 1;
    }
    window.show();
    return app.exec();
}
