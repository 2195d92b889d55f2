/*
 * Brings the terminals' settings in line with the database: time, security password, card class,
 * discounts, quotas, limits and receipt texts. RunParameterSync builds one ParamTables for the
 * whole run, then opens each selected terminal and lets TerminalTurn send the steps that its model
 * and reported version call for. A turn gives two answers: its result says whether the run may go
 * on, and its status says whether this terminal succeeded. SendSecurityPassword may empty a
 * terminal's blacklist and then adjusts cyBlackCard to match. Lines go to the sink and log rows
 * through WriteLog.
 */
#include "domain/terminals/param_sync.h"

#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "domain/terminals/time_sync.h"
#include "platform/core/clock.h"
#include "platform/db/dataset.h"

namespace canteen::domain {

namespace {

const QString kCaption = QStringLiteral("同步设备参数");
const QString kRunningLabel = QStringLiteral("正在同步参数，请等待...");
const QString kEndLabel = QStringLiteral("同步参数操作结束, 结果如下：");
const QString kEndLine = QStringLiteral("同步操作结束");
constexpr int kEmptyBlacklistWaitMs = 2000;

QString number(long long v)
{
    return QString::number(v);
}

// Masked bytes as one in-text item.
DriverItem masked(const QByteArray& raw)
{
    return DriverItem::maskedBytes(raw);
}

QChar charAt(const QString& text, int index)
{
    // A version text may be shorter than the position asked for; the null character returned then
    // equals no letter, so such a test simply fails.
    return index < text.size() ? text.at(index) : QChar();
}

// The columns of a selected terminal that its turn reads.
struct TerminalRow {
    QString ip;
    int port = 0;
    int jh = 0;
    // Must be trimmed, since the turn compares it exactly with fixed model names.
    QString model;
    bool xiaoCan = false;
    int cardClass = 255;
    bool autoDE = false;
};

// One terminal's turn. Result: false when a refused step stops the run.
class TerminalTurn {
public:
    TerminalTurn(Connection& con, GatherSink& sink, const ParamTables& tables, const QString& op, const QString& printTitle,
                 const QString& printEnd)
        : con_(con), sink_(sink), tables_(tables), op_(op), printTitle_(printTitle), printEnd_(printEnd)
    {}

    // The terminal's steps from opening its link to the receipt texts;
    // `status` false when a step failed.
    bool run(TerminalLink& link, const TerminalRow& t, bool& status)
    {
        begin(t);
        const QString J = number(t.jh);
        QByteArray reply;
        if (!link.isOpen()) {
            log(QStringLiteral("通信失败"));
            line(QStringLiteral("通信失败..."));
            // An unreachable terminal fails only itself: status is false, but the result true lets
            // the run go on to the next one.
            status = false;
            return true;
        }
        // Decides whether this terminal receives the time, the card class and the discounts; the
        // other steps do not depend on it.
        const bool linked = IsLinkedTerminal(con_, t.jh);
        if (!t.model.startsWith(QLatin1Char('W')) && linked) {
            if (link.call(QStringLiteral("SetDevTime"), {J, TerminalTimeText()})) {
                log(QStringLiteral("号机设置时间成功"));
            } else {
                line(QStringLiteral("设置时间失败..."));
                log(QStringLiteral("号机设置时间失败"));
                // A failed time setting marks the terminal as failed without ending its turn, so
                // the remaining parameters are still sent.
                status = false;
            }
        }
        QString version;
        if (link.call(QStringLiteral("GetDevVer"), {J}, &reply))
            version = QString::fromLatin1(reply).trimmed();
        else
            status = false;
        // The version's first letter picks the steps: Z gets no password, K gets the password and
        // all that follows, another letter gets the password and nothing more. If the version
        // could not be read it stays empty, and the turn ends below with neither.
        const bool zFamily = version.startsWith(QLatin1Char('Z'));
        if (!version.isEmpty() && !zFamily && !SendSecurityPassword(con_, link, t.jh, tables_.password))
            return stop(QStringLiteral("设置安全密码失败..."));
        if (!zFamily && !version.startsWith(QLatin1Char('K')))
            return true;

        // The version is compared as text, character by character: "K6.0" comes after "K5.0" and
        // is sent the mode, "K5.0" itself is not. Since Z sorts after K, the comparison alone
        // would admit the Z family too, which is why it is excluded by name. The driver is called
        // only when the tests before it hold; a refusal then stops the whole run.
        if (version > QLatin1String("K5.0") && charAt(version, 3) != QLatin1Char('D') && !zFamily &&
            !link.call(QStringLiteral("SetDevXiaoCan"), {J, t.xiaoCan ? "1" : "0"}))
            return stop(QStringLiteral("同步消餐模式失败..."));
        if (linked) {
            // Refused card classes, like refused discounts, are both logged and shown, and they
            // end the run for the terminals still to come.
            if (!link.call(QStringLiteral("SetDevCardClass"), {J, number(t.cardClass)})) {
                log(QStringLiteral("同步卡类失败"));
                return stop(QStringLiteral("同步设备卡类失败..."));
            }
            log(QStringLiteral("同步卡类成功"));
            if (!link.call(QStringLiteral("SetDevZkInfo"), {J, masked(tables_.discounts)})) {
                log(QStringLiteral("同步折扣失败"));
                return stop(QStringLiteral("同步折扣失败..."));
            }
            log(QStringLiteral("同步折扣成功"));
        }
        if (version.startsWith(QLatin1Char('K'))) {
            // Looks at the second and fourth characters: "K62D" takes the meal order table, while
            // "K52D" and "K620" take the periods table. A version too short for either position
            // takes the periods.
            const bool mealOrder = charAt(version, 1) > QLatin1Char('5') && charAt(version, 3) == QLatin1Char('D');
            if (mealOrder) {
                // Sent whether or not the terminal is linked, and its result is not looked at, so
                // a refusal here does not fail the terminal.
                if (!tables_.keyText.isEmpty())
                    link.call(QStringLiteral("SetDevTime"), {J, ExtendedTimeText(Clock::current().now(), tables_.keyText)});
                if (!sendSlots(link, J, tables_.mealOrders))
                    return stop(QStringLiteral("同步报餐失败..."));
            } else {
                if (!sendSlots(link, J, tables_.periods))
                    return stop(QStringLiteral("同步自动定额失败..."));
                // With AutoDE off, slot 0 is written as well, after the numbered slots, and
                // carries the first period, the same entry that slot 1 received.
                if (!t.autoDE && !link.call(QStringLiteral("SetDevAutoDE"), {J, "0", masked(TableEntry(tables_.periods, 0))}))
                    return stop(QStringLiteral("同步自动定额失败..."));
            }
            log(status ? QStringLiteral("同步自动定额成功") : QStringLiteral("同步自动定额失败"));
        }
        // Reached by both the Z and the K versions. The entries go one by one, so a refusal in the
        // middle leaves the earlier card classes already changed on the terminal.
        for (int i = 0; i < kCardClassCount; ++i)
            if (!link.call(QStringLiteral("SetDevXeInfo"), {J, masked(TableEntry(tables_.cardClasses, i, kCardClassEntrySize))}))
                return stop(QStringLiteral("同步限额参数失败..."));
        log(status ? QStringLiteral("同步限额成功") : QStringLiteral("同步限额失败"));
        // Only these two models are given the receipt texts, and a refusal is not counted against
        // the terminal.
        if (t.model == QLatin1String("K256") || t.model == QLatin1String("K290"))
            link.call(QStringLiteral("SetDevPrtInfo"), {J, printTitle_, printEnd_});
        return true;
    }

    // The terminal that log rows and lines name.
    void begin(const TerminalRow& t)
    {
        // Must run before log or line is used for a terminal; until then both would name the one
        // before it.
        a_ = t.ip;
        j_ = QString::number(t.jh);
    }
    void log(const QString& what) { WriteLog(con_, a_ + QLatin1Char(',') + j_ + what, op_, QStringLiteral("1")); }
    void line(const QString& what) { sink_.addLine(a_ + QLatin1Char('[') + j_ + QLatin1Char(']') + what); }

private:
    bool stop(const QString& what)
    {
        // Gives the reason as a line and returns false, so that a step can end the turn and the
        // run in one statement.
        line(what);
        return false;
    }

    bool sendSlots(TerminalLink& link, const QString& J, const QByteArray& table)
    {
        // Slots count from 1 and table entries from 0: slot 1 carries entry 0, slot 2 entry 1. The
        // first refusal ends the sending, with the earlier slots already written.
        for (int slot = 1; slot <= kAutoDESlots; ++slot)
            if (!link.call(QStringLiteral("SetDevAutoDE"), {J, number(slot), masked(TableEntry(table, slot - 1))}))
                return false;
        return true;
    }

    // The references below are not owned, so everything handed to the constructor must outlive the
    // turn. A string literal for one of the texts would make a temporary that is gone after
    // construction; RunParameterSync passes its own locals.
    Connection& con_;
    GatherSink& sink_;
    const ParamTables& tables_;
    const QString& op_;
    const QString& printTitle_;
    const QString& printEnd_;
    QString a_, j_;
};

QString readPrintText(const char* key)
{
    // Starts empty, so a key for which no value is filled in yields an empty text.
    QString value;
    ReadConfigValue(ConfigPath(), QStringLiteral("cy_para"), QString::fromLatin1(key), value);
    return value;
}

} // namespace

QString ParamSyncSelection(int machine)
{
    // A single machine is selected by number alone, whatever its type, which is why
    // RunParameterSync tests the type again in its loop. Paused terminals are selected too, so
    // that the run can name them as skipped.
    if (machine > 0)
        return QStringLiteral("Select * From cyDevice where jh=") + QString::number(machine);
    // Where devType is NULL, the condition is unknown for numbers below 255 and SQL drops the row;
    // from 255 on the row is kept.
    return QStringLiteral("Select * From cyDevice where not(devType='补助机' and jh <255)");
}

QString TableProblemText(TableProblem problem)
{
    // There is no default case, so a compiler can warn when a new problem has no text. None leaves
    // the switch and gives an empty text.
    switch (problem) {
    case TableProblem::TooManyPeriods: return kTooManyPeriodsText;
    case TableProblem::CardClassCount: return kCardClassTableText;
    case TableProblem::UnusablePassword: return kUnusablePasswordRunText;
    case TableProblem::None: break;
    }
    return QString();
}

bool SendSecurityPassword(Connection& con, TerminalLink& link, int machine, const QByteArray& password)
{
    const QString J = number(machine);
    QByteArray reply;
    if (!link.call(QStringLiteral("GetDevInfo"), {J}, &reply))
        return false;
    // A reply that cannot be unmasked counts as empty, so the branch below is skipped and the
    // password is sent directly.
    const QByteArray info = UnmaskDriverReply(reply).value_or(QByteArray());
    if (info.size() >= 4 && info.at(3) == 'K') {
        if (!link.call(QStringLiteral("GetDevPwd"), {J}, &reply))
            return false;
        // A terminal that already holds the password is left alone. Without this test every run
        // would empty its blacklist and have all cards sent again. Only the first six bytes are
        // compared, so a longer password could not match.
        if (UnmaskDriverReply(reply).value_or(QByteArray()).left(6) == password)
            return true;
        // The blacklist is emptied only after MoveDevFirst succeeded, and cyBlackCard is touched
        // only after both did; otherwise the table could claim a blacklist is gone that the
        // terminal still holds.
        if (!link.call(QStringLiteral("MoveDevFirst"), {J}) || !link.call(QStringLiteral("EmptyDevBlack"), {J}))
            return false;
        // The terminal's blacklist is gone: every card it held is sent again
        // by the next blacklist run, and pending removals are done.
        con.execute(QStringLiteral("update cyBlackCard set state = 1 where state = 0 and jh = ") + QString::number(machine));
        con.execute(QStringLiteral("delete from cyBlackCard where state = 2 and jh = ") + QString::number(machine));
        // Leaves two seconds between emptying the blacklist and sending the new password.
        Clock::current().sleep(kEmptyBlacklistWaitMs);
    }
    // If this last call fails, the table changes above remain; they still agree with the terminal,
    // whose blacklist was emptied.
    return link.call(QStringLiteral("SetDevSysPwd"), {J, masked(password)});
}

ParamSyncOutcome RunParameterSync(Connection& con, GatherSink& sink, const ParamSyncOptions& options)
{
    ParamSyncOutcome outcome;
    const QString op = RunOperator(options);
    // Only a dialog this run began is finished by the end steps: a run that
    // stopped before (no terminal, a table problem, a password error) leaves
    // an older dialog's lines as they were.
    RunWithEndSteps(con, sink, kEndLabel, kEndLine, [&](bool& shown) {
        const QString printTitle = readPrintText("PRINT_TITLE");
        const QString printEnd = readPrintText("PRINT_END");
        PauseGathering(con);
        RefreshTerminalAddresses(con);
        // Follows the address refresh, so that the links are opened with the newly resolved
        // addresses.
        auto rows = con.query(ParamSyncSelection(options.machine));
        outcome.selected = rows->recordCount();
        const int fIp = rows->requireField(QStringLiteral("IP"));
        const int fPort = rows->requireField(QStringLiteral("Port"));
        const int fJh = rows->requireField(QStringLiteral("JH"));
        const int fPause = rows->requireField(QStringLiteral("PauseUse"));
        const int fType = rows->requireField(QStringLiteral("DevType"));
        const int fXh = rows->requireField(QStringLiteral("xh"));
        const int fXiaoCan = rows->requireField(QStringLiteral("XiaoCan"));
        const int fClass = rows->requireField(QStringLiteral("CardClass"));
        const int fAuto = rows->requireField(QStringLiteral("AutoDE"));

        ParamTables tables;
        // The first selected row supplies the model and XiaoCan value for building the tables,
        // which are then shared by every terminal of the run. With no row they are empty and
        // false.
        const QString firstModel = outcome.selected > 0 ? rows->valueAt(0, fXh).toString().trimmed() : QString();
        const bool firstXiaoCan = outcome.selected > 0 && rows->valueAt(0, fXiaoCan).toBool();
        // Called even when nothing was selected, so the outcome can report a table problem and an
        // empty selection together.
        outcome.tableProblem = BuildParamTables(con, firstModel, firstXiaoCan, tables);
        outcome.nothingSelected = outcome.selected == 0;
        // Leaves before the dialog is begun and before any terminal is opened, so faulty tables
        // reach no device.
        if (outcome.tableProblem != TableProblem::None || outcome.nothingSelected)
            return;
        sink.beginRun(kCaption, kRunningLabel);
        shown = outcome.sinkOpened = true;
        sink.addLine(QStringLiteral("共") + QString::number(outcome.selected) + QStringLiteral("台餐饮设备"));
        sink.processEvents();
        TerminalTurn turn(con, sink, tables, op, printTitle, printEnd);
        for (int r = 0; r < outcome.selected && !outcome.stopped; ++r) {
            TerminalRow t;
            t.ip = rows->valueAt(r, fIp).toString().trimmed();
            t.port = static_cast<int>(rows->valueAt(r, fPort).toInt());
            t.jh = static_cast<int>(rows->valueAt(r, fJh).toInt());
            t.model = rows->valueAt(r, fXh).toString().trimmed();
            t.xiaoCan = rows->valueAt(r, fXiaoCan).toBool();
            t.cardClass = static_cast<int>(rows->valueAt(r, fClass).toInt());
            t.autoDE = rows->valueAt(r, fAuto).toBool();
            // Needed besides the selection's own condition, because a run for one machine selects
            // by number only. Such rows stay in selected but count as neither synced nor failed,
            // and no line is shown.
            if (t.jh == kCardIssuerNumber ||
                (t.jh < 255 && rows->valueAt(r, fType).toString().trimmed() == QStringLiteral("补助机")))
                continue;
            PauseGathering(con);
            turn.begin(t);
            sink.addLine(QStringLiteral("正在同步") + t.ip + QStringLiteral("机号[") + QString::number(t.jh) +
                         QStringLiteral("]餐饮设备..."));
            // A paused terminal is named in a line and not passed over silently; no link is opened
            // to it.
            if (rows->valueAt(r, fPause).toBool()) {
                sink.addLine(QStringLiteral("因设备") + t.ip + QLatin1Char('[') + QString::number(t.jh) +
                             QStringLiteral("]已被暂停使用，系统跳过此设备的参数同步！"));
                continue;
            }
            const QString path = DriverPathForModel(t.model);
            sink.setLink(t.ip, t.port, path);
            const QString terminal = t.ip + QLatin1Char('[') + QString::number(t.jh) + QLatin1Char(']');
            TerminalLink link(path, t.ip, t.port, WaitIn(sink, terminal, kCaption));
            if (SkippedBusy(link, sink, terminal, kRunningLabel, outcome.busy))
                continue;
            bool status = true;
            const bool goOn = turn.run(link, t, status);
            // Asked before the link is closed, while a closed link still means that opening
            // failed. The reason thereby follows the line the turn has just added.
            if (!link.isOpen())
                sink.failureReason(terminal, LinkProblemText(link));
            link.close();
            if (!link.isOpen())
                ++outcome.unreachable;
            // The refused step has already written its own line, so no general failure line is
            // added; setting stopped ends the loop and the remaining terminals are not opened.
            if (!goOn) {
                outcome.stopped = true;
                ++outcome.failed;
            } else if (status) {
                ++outcome.synced;
                turn.line(QStringLiteral("同步设备参数成功！"));
            } else {
                ++outcome.failed;
                turn.line(QStringLiteral("同步设备参数失败！"));
            }
            sink.processEvents();
        }
    });
    return outcome;
}

} // namespace canteen::domain
