/*
 * Drives the report preview and designer windows the way a user would, finding child widgets by
 * object name, clicking them, and reading the outcome from the windows, the saved template or the
 * text of the PDF written. Questions, file choices and modal windows are answered by a scripted
 * prompter and a scripted modal runner, so nothing waits for a person. Answers and window handlers
 * are queued first and used up by the action that follows, which makes the order of those lines
 * part of each scenario. Templates that a designer opens are copied into a temporary folder, so
 * the site's own files stay untouched.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/report/designer.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "tests/platform/report/report_test_util.h"
#include "tests/platform/report/sample_data.h"

using namespace canteen;
using namespace canteen::report;
using canteen::report::testing::sampleDataset;

namespace {

// The ASSERT leaves only this helper when the button is missing; the calling test carries on with
// a recorded failure. QToolButton::click() does nothing on a disabled button, so a click without
// effect can also mean the button was disabled.
void click(QWidget& window, const char* name)
{
    auto* b = window.findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

} // namespace

TEST(PreviewWindow, PagesZoomsFindsPrintsAndSaves)
{
    QTemporaryDir dir;
    Report report;
    report.load(siteFile("Rpt/CY/cyRSBC.frf"));
    // 150 rows are needed twice: they fill more than two pages, and the search below looks for the
    // text of row 150.
    auto ds = sampleDataset(report.reportTemplate(), 150);
    report.setDataset(*ds);
    // Replaced before the window is built; the saved PDF is later searched for this text to show
    // that the replacement reaches the output.
    report.setObjectText(QStringLiteral("Memo_GSName"), QStringLiteral("预览公司"));

    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    PreviewWindow window(report);
    const int pages = window.pageCount();
    // With just two pages, going back from the last page would land on page 0, the same as First,
    // and the print range 2 to 3 would not exist.
    ASSERT_GT(pages, 2);
    auto* lblPage = window.findChild<QLabel*>(QStringLiteral("lblPage"));
    ASSERT_NE(lblPage, nullptr);
    // The label counts pages from 1, while currentPage() counts from 0.
    EXPECT_EQ(lblPage->text(), QStringLiteral("1 / %1").arg(pages));

    click(window, "btnNext");
    EXPECT_EQ(window.currentPage(), 1);
    click(window, "btnLast");
    EXPECT_EQ(window.currentPage(), pages - 1);
    EXPECT_FALSE(window.findChild<QToolButton*>(QStringLiteral("btnNext"))->isEnabled());
    click(window, "btnPrev");
    EXPECT_EQ(window.currentPage(), pages - 2);
    click(window, "btnFirst");
    EXPECT_EQ(window.currentPage(), 0);

    // A fixed zoom gives a known reference width. One step in must be wider than it; the two steps
    // out have to undo that step and then go below the reference.
    window.setZoom(1.0);
    const int width = window.shownImage().width();
    click(window, "btnZoomIn");
    EXPECT_GT(window.shownImage().width(), width);
    click(window, "btnZoomOut");
    click(window, "btnZoomOut");
    EXPECT_LT(window.shownImage().width(), width);

    // Find: the last row is on the last page, which is shown and marked.
    auto* edtFind = window.findChild<QLineEdit*>(QStringLiteral("edtFind"));
    ASSERT_NE(edtFind, nullptr);
    window.setZoom(1.0);
    const QImage plain = window.shownImage();
    edtFind->setText(QStringLiteral("name-150"));
    click(window, "btnFind");
    EXPECT_EQ(window.currentPage(), pages - 1);
    EXPECT_EQ(window.highlightText(), QStringLiteral("name-150"));
    // Rendered straight from the report, so it carries no search mark; the image in the window has
    // to differ from it.
    QImage unmarked = report.renderPage(pages - 1, 96);
    EXPECT_NE(window.shownImage(), unmarked);
    // A failed search returns false and reports through the status label rather than a message
    // box.
    EXPECT_FALSE(window.find(QStringLiteral("not in the report")));
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text().contains(QStringLiteral("未找到")));
    (void)plain;

    // Save as PDF: the file dialog proposes the report's title.
    prompter.chooseFile(dir.filePath(QStringLiteral("saved"))); // ".pdf" is added
    click(window, "btnSavePdf");
    ASSERT_NE(prompter.last(), nullptr);
    EXPECT_EQ(prompter.last()->text, QStringLiteral("报餐异常明细表.pdf"));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("saved.pdf"))));
    EXPECT_TRUE(pdfText(dir.filePath(QStringLiteral("saved.pdf"))).contains(QStringLiteral("预览公司")));
    // A cancelled file choice makes savePdf() return false, and the check further down shows that
    // it is not recorded as an error.
    prompter.cancelFile();
    EXPECT_FALSE(window.savePdf());

    // Print through the injected runner: pages 2 to 3 to a PDF printer.
    int offered = 0;
    // The runner takes the place of the print dialog: it receives the printer and the page count,
    // sets the printer up, and returns true to go ahead with printing.
    window.setPrintRunner([&](QPrinter& printer, int count) {
        offered = count;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        printer.setPrintRange(QPrinter::PageRange);
        // The range counts from 1, so 2 to 3 means the pages with indexes 1 and 2. The checks
        // below look for both page numbers and for the absence of their neighbours 1 and 4.
        printer.setFromTo(2, 3);
        return true;
    });
    click(window, "btnPrint");
    EXPECT_EQ(offered, pages);
    const QString printed = pdfText(dir.filePath(QStringLiteral("printed.pdf")));
    EXPECT_TRUE(squeezed(printed).contains(QStringLiteral("第2页"))) << printed.toStdString();
    EXPECT_TRUE(squeezed(printed).contains(QStringLiteral("第3页")));
    EXPECT_FALSE(squeezed(printed).contains(QStringLiteral("第1页")));
    EXPECT_FALSE(squeezed(printed).contains(QStringLiteral("第4页")));
    // Returning false stands for a cancelled dialog: printReport() reports false without an error
    // message.
    window.setPrintRunner([](QPrinter&, int) { return false; });
    EXPECT_FALSE(window.printReport());
    EXPECT_TRUE(prompter.recordsOf(ui::MessageKind::Error).isEmpty());
    EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join(u'\n').toStdString();

    // showPreview runs through the modal runner.
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner(runner);
    int shown = 0;
    runner.then([&](QWidget& w) {
        // Counted because an expectation inside a handler that never runs would pass unnoticed.
        ++shown;
        EXPECT_NE(w.findChild<QToolButton*>(QStringLiteral("btnExit")), nullptr);
    });
    showPreview(report);
    EXPECT_EQ(shown, 1);
}

TEST(DesignerWindow, EditsThroughWidgetsAndAsksBeforeDroppingThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyBMHZ.frf"));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyBMHZ.frf"), path));
    // QFile::copy carries the permissions over, so a copy of a read-only template could not be
    // saved without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Loaded before any edit, as the baseline for the unsaved, saved and untouched parts compared
    // below.
    const Template original = Template::load(path);
    auto ds = sampleDataset(original, 4);

    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    DesignerWindow window;
    window.setDataset(ds.get());
    ASSERT_TRUE(window.openFile(path));
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeBands"));
    ASSERT_NE(tree, nullptr);
    EXPECT_GE(tree->topLevelItemCount(), 2 + original.bands.size());

    // Edit an object's text and position through its property fields.
    int band = -1, object = -1;
    ASSERT_TRUE(window.model().findObject(QStringLiteral("Memo_Title"), &band, &object));
    // The property fields act on the current selection, so select() has to come before the fields
    // are changed.
    window.select({DesignerWindow::Kind::Object, band, object});
    window.findChild<QPlainTextEdit*>(QStringLiteral("edtObjText"))->setPlainText(QStringLiteral("部门汇总（新）"));
    window.findChild<QDoubleSpinBox*>(QStringLiteral("spnObjY"))->setValue(9.5);
    window.findChild<QCheckBox*>(QStringLiteral("chkObjItalic"))->setChecked(true);
    // A column: title, width and sum.
    window.select({DesignerWindow::Kind::Column, -1, 2});
    auto* title = window.findChild<QLineEdit*>(QStringLiteral("edtColTitle"));
    title->setText(QStringLiteral("类型"));
    // QLineEdit sends textEdited for typed input but not for setText(), so the signal is emitted
    // by hand to imitate typing.
    emit title->textEdited(title->text());
    window.findChild<QDoubleSpinBox*>(QStringLiteral("spnColWidth"))->setValue(30);
    window.findChild<QCheckBox*>(QStringLiteral("chkColSum"))->setChecked(false);
    EXPECT_TRUE(window.model().isModified());
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("*")));

    // The canvas paints without trouble.
    EXPECT_FALSE(window.grab().isNull());

    // Closing asks; Cancel keeps the window and the edits, Yes saves.
    prompter.answer(ui::Answer::Cancel);
    // Shown first, since otherwise isVisible() could not tell a window kept open by Cancel from
    // one that was closed.
    window.show();
    click(window, "btnClose");
    EXPECT_TRUE(window.isVisible());
    // After Cancel the file still equals the baseline: the edits live in the window's model alone
    // until Yes is answered.
    EXPECT_EQ(Template::load(path), original);
    prompter.answer(ui::Answer::Yes);
    click(window, "btnClose");
    EXPECT_FALSE(window.isVisible());
    // One question for each of the two close attempts.
    EXPECT_EQ(prompter.recordsOf(ui::MessageKind::Question).size(), 2);
    EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join(u'\n').toStdString();

    const Template saved = Template::load(path);
    const TextObject* t = saved.object(QStringLiteral("Memo_Title"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, QStringLiteral("部门汇总（新）"));
    EXPECT_DOUBLE_EQ(t->rect.y(), 9.5);
    EXPECT_TRUE(t->font.italic);
    EXPECT_EQ(saved.columns[2].title, QStringLiteral("类型"));
    EXPECT_DOUBLE_EQ(saved.columns[2].width, 30);
    EXPECT_FALSE(saved.columns[2].sum);
    // The neighbouring column must come through the save unchanged.
    EXPECT_EQ(saved.columns[3], original.columns[3]);

    // Adding and deleting through the tool bar.
    window.select({DesignerWindow::Kind::Band, band, -1});
    click(window, "btnAddText");
    // The new text object becomes the selection, which is why Delete, clicked next, removes that
    // object and brings the count back.
    EXPECT_EQ(window.selection().kind, DesignerWindow::Kind::Object);
    EXPECT_EQ(window.model().reportTemplate().bands[band].objects.size(), original.bands[band].objects.size() + 1);
    click(window, "btnDelete");
    EXPECT_EQ(window.model().reportTemplate().bands[band].objects.size(), original.bands[band].objects.size());
    window.select({DesignerWindow::Kind::Column, -1, 0});
    click(window, "btnAddColumn");
    EXPECT_EQ(window.model().reportTemplate().columns.size(), original.columns.size() + 1);

    // Preview from the designer shows the edited template.
    bool previewed = false;
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner(runner);
    runner.then([&](QWidget& w) {
        auto* preview = dynamic_cast<PreviewWindow*>(&w);
        EXPECT_NE(preview, nullptr);
        if (preview)
            previewed = preview->pageCount() == 1;
    });
    click(window, "btnPreview");
    EXPECT_TRUE(previewed);
}

// Shown, the preview fills the width of its view with the page, and "整页"
// shows the whole page; also once the window is made smaller.
TEST(PreviewWindow, OpensFittedToThePageWidth)
{
    Report report;
    report.load(siteFile("Rpt/CY/cyRSBC.frf"));
    auto ds = sampleDataset(report.reportTemplate(), 20);
    report.setDataset(*ds);
    PreviewWindow window(report);
    auto* view = window.findChild<QScrollArea*>(QStringLiteral("pageView"));
    ASSERT_NE(view, nullptr);
    window.show();
    // QSize() is invalid, so the first pass keeps the size the window opened with; the second
    // shrinks it to 800 by 560.
    for (const QSize size : {QSize(), QSize(800, 560)}) {
        if (size.isValid())
            window.resize(size);
        // Layout and resize handling can post further events, so several rounds run before the
        // viewport is measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QSize room = view->viewport()->size();
        SCOPED_TRACE(QStringLiteral("view %1x%2").arg(room.width()).arg(room.height()).toStdString());
        // The image may fall short of the viewport by up to 40 pixels but not exceed it: with 760
        // pixels of room, widths from 720 to 760 pass.
        EXPECT_LE(window.shownImage().width(), room.width());
        EXPECT_GE(window.shownImage().width(), room.width() - 40);
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        click(window, "btnFitPage");
        EXPECT_LE(window.shownImage().height(), room.height());
        EXPECT_GE(window.shownImage().height(), room.height() - 40);
        // Back to fitting the width, so that the next pass tests how that mode follows the resize.
        click(window, "btnFitWidth");
    }
}

TEST(DesignerWindow, ShowDesignerRunsModallyOverTheDataset)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyRSBC.frf"));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyRSBC.frf"), path));
    const Template t = Template::load(path);
    auto ds = sampleDataset(t, 2);
    // Must be 1 right after showDesigner() returns, which proves that the checks in the handler
    // ran.
    int runs = 0;
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner(runner);
    runner.then([&](QWidget& w) {
        ++runs;
        auto* designer = dynamic_cast<DesignerWindow*>(&w);
        EXPECT_NE(designer, nullptr);
        if (designer) {
            EXPECT_EQ(designer->model().path(), path);
            EXPECT_EQ(designer->model().fieldNames().size(), ds->fieldCount());
        }
    });
    showDesigner(path, ds.get());
    EXPECT_EQ(runs, 1);
}

TEST(ReportWindows, DefaultDialogsGoThroughPrompterAndModalRunner)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyRSHZ.frf"));
    ASSERT_TRUE(QFile::copy(siteFile("Rpt/CY/cyRSHZ.frf"), path));
    // Writable, so that the unchanged title at the end is due to the answer No and not to a file
    // that could not be written.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Report report;
    report.load(path);
    auto ds = sampleDataset(report.reportTemplate(), 3);
    report.setDataset(*ds);

    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter(prompter);
    // Two choices are queued and taken in order: the first savePdf() gets the writable path, the
    // second the missing folder.
    prompter.chooseFile(dir.filePath(QStringLiteral("by-prompter.pdf")));
    prompter.chooseFile(QStringLiteral("/nonexistent-folder/x.pdf"));
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner(runner);
    runner.then([&](QWidget& w) {
        auto* preview = dynamic_cast<PreviewWindow*>(&w);
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->savePdf());
        EXPECT_FALSE(preview->savePdf()); // the folder does not exist
        // The print dialog runs through the runner too; it is cancelled here.
        runner.then([](QWidget& dialog) { dynamic_cast<QDialog&>(dialog).reject(); });
        EXPECT_FALSE(preview->printReport());
    });
    showPreview(report);
    EXPECT_TRUE(runner.problems().isEmpty()) << runner.problems().join(u'\n').toStdString();
    // The preview and the print dialog it opened.
    EXPECT_EQ(runner.windows().size(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("by-prompter.pdf"))));
    // The failed save accounts for the single error; neither the successful save nor the cancelled
    // print adds one.
    ASSERT_EQ(prompter.recordsOf(ui::MessageKind::Error).size(), 1);
    EXPECT_EQ(prompter.recordsOf(ui::MessageKind::Error).first().title, QStringLiteral("系统提示"));
    EXPECT_TRUE(prompter.recordsOf(ui::MessageKind::Error).first().text.contains(QStringLiteral("x.pdf")));
    EXPECT_EQ(prompter.fileFilters().first(), QStringLiteral("PDF 文件|*.pdf"));

    // The designer asks through the Prompter before dropping edits; No drops them.
    prompter.answer(ui::Answer::No);
    runner.then([&](QWidget& w) {
        auto* designer = dynamic_cast<DesignerWindow*>(&w);
        ASSERT_NE(designer, nullptr);
        // Changing the model marks it as modified, so the reject() that follows has to ask first.
        designer->model().setTitle(QStringLiteral("不保存的标题"));
        designer->reject();
    });
    showDesigner(path, ds.get());
    EXPECT_TRUE(prompter.problems().isEmpty()) << prompter.problems().join(u'\n').toStdString();
    ASSERT_EQ(prompter.recordsOf(ui::MessageKind::Question).size(), 1);
    EXPECT_EQ(prompter.recordsOf(ui::MessageKind::Question).first().text, QStringLiteral("报表已修改，是否保存？"));
    // Read from disk again: the new title existed in the designer's model and was dropped with it.
    EXPECT_EQ(Template::load(path).title, QStringLiteral("人员就餐汇总表"));
}
