/*
 * Drives the replaceable parts through which the program asks questions, picks files, runs modal
 * windows, shows a wait cursor and reports progress. Scripted prompters and runners are first
 * queued with replies or handlers, then put in place by a scoped object or called directly, and
 * finally asked for what they recorded and which problems they noted. The headless variants have
 * to return without an operator. Qt needs its application object before widgets exist, so tests
 * that build windows call test::app() first. The progress dialog is also reached through static
 * functions that find the current receiver.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/ui/modal_runner.h"
#include "platform/ui/progress_dialog.h"
#include "platform/ui/prompter.h"
#include "platform/ui/wait_cursor.h"
#include "tests/platform/ui/ui_support.h"

using namespace canteen::ui;

TEST(Prompter, ScriptedAnswersAndRecords)
{
    test::app();
    ScriptedPrompter script;
    // One queue holds answers and file names together, and replies leave it in call order: No goes
    // to yes(), the path to saveFile(), the cancelled file to openFile() and Cancel to question().
    // The information and error messages take nothing from it.
    script.answer(Answer::No).chooseFile("/tmp/x/明细.xls").cancelFile().answer(Answer::Cancel);
    {
        ScopedPrompter scoped(script);
        Prompter& p = Prompter::current();
        // Compares addresses: current() has to hand out the installed object itself.
        EXPECT_EQ(&p, &script);
        p.information(kSystemTitle, QString::fromUtf8("此功能已取消！"));
        p.error(kSystemTitle, QString::fromUtf8("报表文件不存在！"));
        EXPECT_FALSE(p.yes(kSystemTitle, QString::fromUtf8("文件名重复，是否替换！")));
        EXPECT_EQ(
            p.saveFile(QString::fromUtf8("导出"), QString::fromUtf8("消费明细2024-05-01"), QString::fromUtf8("Excel 文件|*.xls")),
            std::optional<QString>(QString::fromUtf8("/tmp/x/明细.xls")));
        EXPECT_EQ(p.openFile(QString::fromUtf8("导入"), "/tmp", "Excel 文件|*.xls"), std::nullopt);
        EXPECT_EQ(p.question("t", "three", QuestionButtons::YesNoCancel, Answer::Yes), Answer::Cancel);
    }
    // The scoped object sits in an inner block, so the script is taken out of use while it still
    // exists; its records can then be read directly.
    EXPECT_NE(&Prompter::current(), &script);

    const auto& r = script.records();
    // Messages that need no reply are recorded too, hence six entries for six calls. The assertion
    // stops the test before the indexes below could run past the list.
    ASSERT_EQ(r.size(), 6);
    EXPECT_EQ(r[0].kind, MessageKind::Information);
    EXPECT_EQ(r[0].title, QString::fromUtf8("系统提示"));
    EXPECT_EQ(r[0].text, QString::fromUtf8("此功能已取消！"));
    EXPECT_EQ(r[1].kind, MessageKind::Error);
    EXPECT_EQ(r[2].kind, MessageKind::Question);
    EXPECT_EQ(r[2].answer, "no");
    EXPECT_EQ(r[3].kind, MessageKind::SaveFile);
    // For a file dialog the recorded text is the proposed name, not the caption.
    EXPECT_EQ(r[3].text, QString::fromUtf8("消费明细2024-05-01"));
    // A cancelled file dialog and a question answered with Cancel leave the same word in the
    // record.
    EXPECT_EQ(r[4].answer, "cancel");
    EXPECT_EQ(r[5].answer, "cancel");
    // Filters are kept in the caller's pipe form, before any conversion to Qt's syntax.
    EXPECT_EQ(script.fileFilters(), (QStringList{QString::fromUtf8("Excel 文件|*.xls"), QString::fromUtf8("Excel 文件|*.xls")}));
    // yes() counts as a question, so it and the three-button question() make two.
    EXPECT_EQ(script.recordsOf(MessageKind::Question).size(), 2);
    EXPECT_TRUE(script.problems().isEmpty());
    EXPECT_EQ(script.pending(), 0);
}

TEST(Prompter, UnscriptedOrMismatchedRepliesAreProblems)
{
    ScriptedPrompter script;
    // Nothing queued: the default button, noted as a problem.
    EXPECT_EQ(script.question("t", "q1", QuestionButtons::YesNo, Answer::No), Answer::No);
    // A file queued where a question comes, and an answer that is not offered.
    script.chooseFile("a.xls").answer(Answer::Ok);
    // The file name does not fit a question, so the default Yes comes back. The misplaced reply is
    // still used up: left in the queue, "a.xls" would be returned by the saveFile() call below,
    // which has to give nothing.
    EXPECT_EQ(script.question("t", "q2"), Answer::Yes);
    // Ok is queued but the buttons are Yes and No, so the default No is returned instead.
    EXPECT_EQ(script.question("t", "q3", QuestionButtons::YesNo, Answer::No), Answer::No);
    script.answer(Answer::Yes);
    EXPECT_EQ(script.saveFile("c", "n", "Excel 文件|*.xls"), std::nullopt);
    // One problem for each call above: an empty queue, a file for a question, an answer that is
    // not offered, and an answer for a file dialog.
    EXPECT_EQ(script.problems().size(), 4);
}

TEST(Prompter, HeadlessAnswersWithTheDefaultButton)
{
    HeadlessPrompter p;
    EXPECT_EQ(p.question("t", "q", QuestionButtons::YesNo, Answer::No), Answer::No);
    EXPECT_EQ(p.question("t", "q", QuestionButtons::YesNoCancel, Answer::Cancel), Answer::Cancel);
    // A default that is not offered falls back to the first button.
    EXPECT_EQ(p.question("t", "q", QuestionButtons::OkCancel, Answer::Yes), Answer::Ok);
    // With nobody to pick a file the dialog counts as cancelled, even though a name was proposed.
    EXPECT_EQ(p.saveFile("c", "name", "Excel 文件|*.xls"), std::nullopt);
}

TEST(Prompter, FileFilters)
{
    struct Case {
        const char* pipe;
        const char* qt;
        const char* suffix;
        const char* secondSuffix; // of the second kind
    } cases[] = {
        {"Excel 文件|*.xls", "Excel 文件 (*.xls)", "xls", ""},
        {"Excel 文件|*.xls|Excel 2007 文件|*.xlsx", "Excel 文件 (*.xls);;Excel 2007 文件 (*.xlsx)", "xls", "xlsx"},
        {"文本|*.txt;*.csv|所有文件|*.*", "文本 (*.txt *.csv);;所有文件 (*.*)", "txt", ""},
        {"报表|*.frf", "报表 (*.frf)", "frf", ""},
        {"所有文件|*.*", "所有文件 (*.*)", "", ""},
        {"", "", "", ""},
    };
    // Every case goes through the same three conversions. Label and patterns alternate between the
    // pipes; Qt wants "label (patterns)", pairs joined by ";;" and patterns parted by spaces, so
    // "*.txt;*.csv" turns into "(*.txt *.csv)".
    for (const auto& c : cases) {
        EXPECT_EQ(qtFileFilter(QString::fromUtf8(c.pipe)), QString::fromUtf8(c.qt)) << c.pipe;
        // The first pattern of a kind decides: "*.txt;*.csv" gives "txt", while "*.*" names no
        // extension and gives an empty text.
        EXPECT_EQ(defaultSuffix(QString::fromUtf8(c.pipe)), QString::fromUtf8(c.suffix)) << c.pipe;
        // Index 1 asks for the second pair. A filter with a single pair, or an empty one, answers
        // with an empty text instead of failing.
        EXPECT_EQ(defaultSuffix(QString::fromUtf8(c.pipe), 1), QString::fromUtf8(c.secondSuffix)) << c.pipe;
    }
}

namespace {
// A dialog with an OK button that opens a nested dialog when asked.
struct AskDialog : QDialog {
    // The object name is what the runner lists in windows(), and the title derived from it is what
    // titles() returns, so the two can be told apart.
    explicit AskDialog(const QString& name)
    {
        setObjectName(name);
        setWindowTitle(name + " title");
        ok = new QPushButton("OK", this);
        auto* l = new QVBoxLayout(this);
        l->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    // Owned by the dialog as its child; kept here so that handlers can click it.
    QPushButton* ok;
};
} // namespace

TEST(ModalRunner, ScriptedHandlersDriveWindowsInOrder)
{
    test::app();
    ScriptedModalRunner runner;
    ScopedModalRunner scoped(runner);
    int nestedResult = -1;
    runner
        .then([&](QWidget& w) {
            EXPECT_TRUE(w.isVisible());
            AskDialog nested("TForm_Ask");
            // Runs while the first handler is still busy, so this call takes the second handler.
            // Handlers are therefore used up as windows open, not as they close, and done(7) has
            // returned before the outer window is accepted.
            nestedResult = ModalRunner::current().run(nested);
            static_cast<AskDialog&>(w).ok->click();
        })
        .then([](QWidget& w) { static_cast<QDialog&>(w).done(7); })
        .then([](QWidget&) {}); // leaves the window open: the runner closes it

    AskDialog outer("TfrmSelField");
    EXPECT_EQ(ModalRunner::current().run(outer), QDialog::Accepted);
    EXPECT_EQ(nestedResult, 7);
    EXPECT_FALSE(outer.isVisible());
    AskDialog third("TForm_message");
    // The third handler returns without closing its window; the runner then closes it, which
    // counts as a rejection.
    EXPECT_EQ(ModalRunner::current().run(third), QDialog::Rejected);
    EXPECT_FALSE(third.isVisible());
    // Listed in opening order: the outer window comes first although the nested one finished
    // earlier.
    EXPECT_EQ(runner.windows(), (QStringList{"TfrmSelField", "TForm_Ask", "TForm_message"}));
    EXPECT_EQ(runner.titles().first(), "TfrmSelField title");
    EXPECT_TRUE(runner.problems().isEmpty());

    // A window nobody scripted is closed at once and reported.
    AskDialog extra("extra");
    EXPECT_EQ(runner.run(extra), QDialog::Rejected);
    EXPECT_EQ(runner.problems().size(), 1);

    // A plain widget reports its "modalResult" property.
    QWidget plain;
    runner.then([](QWidget& w) { w.setProperty("modalResult", 1); });
    // A QWidget has no result code of its own, so the number set by the handler travels through
    // the dynamic property.
    EXPECT_EQ(runner.run(plain), 1);
    EXPECT_FALSE(plain.isVisible());
}

TEST(ModalRunner, HeadlessWritesPngsAndCloses)
{
    test::app();
    QTemporaryDir dir;
    // The "shots" folder does not exist yet, so the runner has to create it before saving.
    const QString path = dir.filePath("shots/window.png");
    HeadlessModalRunner runner(path);
    AskDialog a("a"), b("b");
    a.resize(200, 120);
    EXPECT_EQ(runner.run(a), QDialog::Rejected);
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(runner.run(b), QDialog::Rejected);
    // Later windows get a number before the extension, so that the second picture does not
    // overwrite the first.
    ASSERT_EQ(runner.written(), (QStringList{path, dir.filePath("shots/window-2.png")}));
    const QImage img(path);
    ASSERT_FALSE(img.isNull());
    // The window's content under a 30-pixel caption bar.
    EXPECT_EQ(img.size(), QSize(a.width(), a.height() + 30) * a.devicePixelRatio());
    // The point lies inside the caption bar, so this checks the bar's colour and not the dialog's
    // content.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(0x2b, 0x57, 0x9a));
}

TEST(WaitCursor, RestoredOnEveryPath)
{
    test::app();
    // Override cursors form a stack shared by the whole process; one left over from elsewhere
    // would spoil the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        WaitCursor outer;
        {
            WaitCursor inner(Qt::BusyCursor);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        }
        // The end of the inner block took away just its own cursor, which brings the outer one
        // back.
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Leaves the block by unwinding, so the destructor of outer has to restore the cursor.
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    WaitCursor early;
    early.release();
    // A repeated release has to be harmless, and so does the destructor that follows at the end of
    // the test.
    early.release();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ProgressDialog, OperationLifecycle)
{
    test::app();
    ProgressDialogBase dialog;
    // Text from before the operation; begin() has to clear it, as the check for empty lines shows.
    dialog.addLine("left over");
    dialog.begin(QString::fromUtf8("同步时间"), QString::fromUtf8("正在同步时间，请等待..."));
    EXPECT_TRUE(dialog.isVisible());
    // The window is shown without blocking: begin() returns at once and the caller goes on to feed
    // it progress.
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("同步时间"));
    // Child widgets are looked up by object name, so renaming Label1, Label2, Memo1 or btExit in
    // the dialog breaks these tests through a null pointer.
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(), QString::fromUtf8("正在同步时间，请等待..."));
    EXPECT_TRUE(dialog.lines().isEmpty());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btExit")->isEnabled());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);

    dialog.setProgressText("3/10");
    EXPECT_EQ(dialog.findChild<QLabel*>("Label2")->text(), "3/10");
    dialog.addLine(QString::fromUtf8("1号机：成功"));
    dialog.addLines({QString::fromUtf8("2号机：失败"), QString::fromUtf8("3号机：成功")});
    EXPECT_EQ(dialog.lines().size(), 3);
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>("Memo1")->isReadOnly());

    // The window cannot be closed while the operation runs.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    dialog.finish();
    // finish() permits closing but leaves the window open, so the result can be read until the
    // operator presses the button.
    EXPECT_TRUE(dialog.isCloseEnabled());
    dialog.findChild<QPushButton*>("btExit")->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing keeps the collected lines; it is begin() that empties them.
    EXPECT_EQ(dialog.lines().last(), QString::fromUtf8("3号机：成功"));
    EXPECT_EQ(dialog.timer()->interval(), 1000);
}

namespace {
// Counts the requests instead of opening a connection, so the tests can see when the base class
// decides to reopen.
struct LinkDialog : ProgressDialogBase {
    int reopened = 0;
    void reopenLink() override { ++reopened; }
};
} // namespace

TEST(ProgressDialog, CopyDataMessages)
{
    test::app();
    // No dialog exists at this point, so the message has no receiver and the call reports false.
    // This relies on earlier dialogs having withdrawn as receiver when they were destroyed.
    EXPECT_FALSE(ProgressDialogBase::deliverCopyData(ProgressDialogBase::kProgressTextCode, "lost"));
    LinkDialog dialog;
    // Construction alone makes the dialog the receiver; begin() has not been called yet.
    EXPECT_EQ(ProgressDialogBase::receiver(), &dialog);
    EXPECT_TRUE(dialog.linkAddress().isEmpty());
    EXPECT_EQ(dialog.linkPort(), 0);
    dialog.begin("c", "op");
    ASSERT_TRUE(ProgressDialogBase::deliverCopyData(888999, QString::fromUtf8("正在读取 12/40")));
    EXPECT_EQ(dialog.progressText(), QString::fromUtf8("正在读取 12/40"));
    // Without an address the request to reopen the link does nothing.
    ProgressDialogBase::deliverCopyData(999999, "");
    EXPECT_EQ(dialog.reopened, 0);
    dialog.setLink("127.0.0.11", 0, "CY/X.DLL");
    ProgressDialogBase::deliverCopyData(999999, "");
    // An address with port 0 is still incomplete: both parts have to be set before the request has
    // an effect.
    EXPECT_EQ(dialog.reopened, 0);
    dialog.setLink("127.0.0.11", 8090, "CY/X.DLL");
    ProgressDialogBase::deliverCopyData(999999, "");
    EXPECT_EQ(dialog.reopened, 1);
    // An unknown code changes neither the progress text nor the reopen count.
    ProgressDialogBase::deliverCopyData(123, "ignored");
    EXPECT_EQ(dialog.progressText(), QString::fromUtf8("正在读取 12/40"));
    EXPECT_EQ(dialog.reopened, 1);
}

// The Qt save dialog offers every kind of the filter, and a name typed
// without an extension gets that of the kind chosen. With CANTEEN_SHOT_DIR
// set, the dialog is also drawn to save_dialog.png there for looking at.
TEST(Prompter, SaveDialogOffersEachKindWithItsExtension)
{
    test::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString filter = QString::fromUtf8("Excel 文件|*.xls|Excel 2007 文件|*.xlsx");
    struct Case {
        int kind; // index of the filter's pair chosen
        const char* typed;
        const char* expected;
    } cases[] = {
        {0, "明细", "明细.xls"},
        {1, "明细", "明细.xlsx"},
        {1, "年报.xls", "年报.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QStringList offered;
        // saveFile() below blocks in its own event loop, so the operator's part is queued
        // beforehand and runs once that loop turns. The locals captured by reference are still
        // alive then, because saveFile() has not returned.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // A failed assertion here leaves just the lambda, not the surrounding test.
            ASSERT_NE(dialog, nullptr);
            // Copied out now, because the dialog is gone by the time the list is compared.
            offered = dialog->nameFilters();
            dialog->selectNameFilter(offered.value(c.kind));
            // QFileDialog announces a filter chosen by the operator; selecting it here does not.
            emit dialog->filterSelected(offered.value(c.kind));
            dialog->selectFile(QString::fromUtf8(c.typed));
            const QString shots = qEnvironmentVariable("CANTEEN_SHOT_DIR");
            if (!shots.isEmpty() && c.kind == 1)
                grabWindowToPng(*dialog, shots + "/save_dialog.png");
            // The override is protected in QFileDialog but public in QDialog; the call is virtual,
            // so the cast still reaches QFileDialog's version.
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, as the Save button
        });
        QtPrompter prompter;
        const std::optional<QString> chosen = prompter.saveFile("导出数据", dir.filePath("x"), filter);
        EXPECT_EQ(offered, (QStringList{QString::fromUtf8("Excel 文件 (*.xls)"), QString::fromUtf8("Excel 2007 文件 (*.xlsx)")}));
        ASSERT_TRUE(chosen.has_value());
        // The directory is left out of the comparison. The third case shows that a typed extension
        // wins over the kind chosen: "年报.xls" stays as it is although the .xlsx kind is selected.
        EXPECT_EQ(QFileInfo(*chosen).fileName(), QString::fromUtf8(c.expected));
    }
}
