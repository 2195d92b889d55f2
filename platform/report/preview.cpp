/*
 * Shows a report one page at a time in a dialog with zoom, paging, search, print and PDF buttons.
 * Paging, zooming and searching set members such as page_, zoom_, fit_ and highlight_ and then
 * call refresh(), which renders the current page to an image, marks the search hits and updates
 * the page label and buttons. Page indices count from 0 inside and from 1 on screen. Printing and
 * PDF export go straight to the Report, so zoom and highlight never reach the paper. The window
 * holds the Report by reference, so the report must outlive it.
 */
#include "platform/report/preview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/report/report.h"
#include "platform/text/fill.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::report {

namespace {
// Zoom 1.0 means this many pixels per inch. Divided by 25.4 it gives about 3.78 pixels per
// millimetre, so an A4 page 210 mm wide is about 794 pixels wide.
constexpr double kScreenDpi = 96.0;
// These limits hold for a zoom set by hand and for one computed by a fit mode alike.
constexpr double kMinZoom = 0.2;
constexpr double kMaxZoom = 5.0;
} // namespace

// Builds the widgets from left to right in the tool bar, then the page view and the status line.
// The order in the bar is the order of the addTo() calls.
PreviewWindow::PreviewWindow(Report& report, QWidget* parent) : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("TfrmPreview"));
    setWindowTitle(report.reportTemplate().title.isEmpty() ? QStringLiteral("打印预览")
                                                           : QStringLiteral("打印预览 - ") + report.reportTemplate().title);
    resize(1000, 720);

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    root->addLayout(bar);

    // Hands the button back after adding it to the bar, so that it can be created, placed and
    // connected in one expression.
    auto addTo = [&](QToolButton* b) {
        bar->addWidget(b);
        return b;
    };
    connect(addTo(addButton("btnZoomIn", QStringLiteral("放大"), QStringLiteral("放大显示"))), &QToolButton::clicked, this,
            &PreviewWindow::zoomIn);
    connect(addTo(addButton("btnZoomOut", QStringLiteral("缩小"), QStringLiteral("缩小显示"))), &QToolButton::clicked, this,
            &PreviewWindow::zoomOut);
    connect(addTo(addButton("btnFitWidth", QStringLiteral("页宽"), QStringLiteral("按页宽显示"))), &QToolButton::clicked, this,
            &PreviewWindow::fitWidth);
    connect(addTo(addButton("btnFitPage", QStringLiteral("整页"), QStringLiteral("显示整页"))), &QToolButton::clicked, this,
            &PreviewWindow::fitPage);
    bar->addSpacing(12);
    connect(addTo(addButton("btnFirst", QStringLiteral("首页"), QStringLiteral("第一页"))), &QToolButton::clicked, this,
            &PreviewWindow::firstPage);
    connect(addTo(addButton("btnPrev", QStringLiteral("上页"), QStringLiteral("上一页"))), &QToolButton::clicked, this,
            &PreviewWindow::previousPage);
    lblPage_ = new QLabel(this);
    lblPage_->setObjectName(QStringLiteral("lblPage"));
    lblPage_->setMinimumWidth(90);
    lblPage_->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblPage_);
    connect(addTo(addButton("btnNext", QStringLiteral("下页"), QStringLiteral("下一页"))), &QToolButton::clicked, this,
            &PreviewWindow::nextPage);
    connect(addTo(addButton("btnLast", QStringLiteral("末页"), QStringLiteral("最后一页"))), &QToolButton::clicked, this,
            &PreviewWindow::lastPage);
    bar->addSpacing(12);
    connect(addTo(addButton("btnPrint", QStringLiteral("打印"), QStringLiteral("打印报表"))), &QToolButton::clicked, this,
            &PreviewWindow::printReport);
    connect(addTo(addButton("btnSavePdf", QStringLiteral("保存PDF"), QStringLiteral("另存为 PDF 文件"))), &QToolButton::clicked,
            this, &PreviewWindow::savePdf);
    bar->addSpacing(12);
    edtFind_ = new QLineEdit(this);
    edtFind_->setObjectName(QStringLiteral("edtFind"));
    edtFind_->setPlaceholderText(QStringLiteral("查找内容"));
    edtFind_->setMaximumWidth(160);
    bar->addWidget(edtFind_);
    auto* btnFind = addTo(addButton("btnFind", QStringLiteral("查找"), QStringLiteral("查找下一处")));
    // The text is read when the button is clicked, not when it is connected. Enter in the field
    // does the same, so pressing it repeatedly steps through the matching pages.
    connect(btnFind, &QToolButton::clicked, this, [this] { find(edtFind_->text()); });
    connect(edtFind_, &QLineEdit::returnPressed, this, [this] { find(edtFind_->text()); });
    bar->addStretch(1);
    connect(addTo(addButton("btnExit", QStringLiteral("退出"), QStringLiteral("关闭预览"))), &QToolButton::clicked, this,
            &QDialog::reject);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pageView"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // Needs no parent here because setWidget() takes ownership. The scroll area does not resize
    // the label by itself, so refresh() sets its size to that of the image.
    pageLabel_ = new QLabel;
    pageLabel_->setObjectName(QStringLiteral("pageImage"));
    scroll_->setWidget(pageLabel_);
    root->addWidget(scroll_, 1);

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    root->addWidget(lblStatus_);

    // Default runner, replaceable through setPrintRunner(). The upper limit is held at 1 or more
    // so that the dialog gets a valid page range.
    printRunner_ = [this](QPrinter& printer, int pages) {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, std::max(1, pages));
        return ui::ModalRunner::current().run(dialog) == QDialog::Accepted;
    };
    // Must stay last: refresh() uses the labels, the scroll area and the paging buttons without
    // checking that they exist.
    refresh();
}

PreviewWindow::~PreviewWindow() = default;

// The object name is more than a label: refresh() looks up the four paging buttons by it, so a
// renamed button must be renamed there too.
QToolButton* PreviewWindow::addButton(const char* objectName, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

int PreviewWindow::pageCount() const
{
    return report_.pageCount();
}

QImage PreviewWindow::shownImage() const
{
    return shown_;
}

// Any index may be passed: with 3 pages, 5 becomes 2 and -1 becomes 0. The previous and next slots
// rely on this. The inner max keeps the upper bound from falling below the lower one, which
// std::clamp does not allow.
void PreviewWindow::goToPage(int page)
{
    const int count = pageCount();
    page_ = std::clamp(page, 0, std::max(0, count - 1));
    refresh();
}

void PreviewWindow::firstPage()
{
    goToPage(0);
}
void PreviewWindow::previousPage()
{
    goToPage(page_ - 1);
}
void PreviewWindow::nextPage()
{
    goToPage(page_ + 1);
}
void PreviewWindow::lastPage()
{
    goToPage(pageCount() - 1);
}

// Leaves the fit mode first; otherwise refresh() would overwrite the requested zoom with a fitted
// one.
void PreviewWindow::setZoom(double zoom)
{
    fit_ = Fit::None;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    refresh();
}

// Steps from the zoom in effect, including one that a fit mode computed. At 4.5 a step in would
// give 5.625 and is held at 5.0; a step out from there gives 4.0.
void PreviewWindow::zoomIn()
{
    setZoom(zoom_ * 1.25);
}
void PreviewWindow::zoomOut()
{
    setZoom(zoom_ / 1.25);
}

// Sets the mode and leaves the arithmetic to refresh(), so the zoom follows the window size until
// setZoom() ends the fit.
void PreviewWindow::fitWidth()
{
    fit_ = Fit::Width;
    refresh();
}

void PreviewWindow::fitPage()
{
    fit_ = Fit::Page;
    refresh();
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A fixed zoom does not depend on the window size, so the page is rendered again just for the
    // fit modes.
    if (fit_ != Fit::None)
        refresh();
}

// The constructor's refresh() ran before the layout had given the view its size, so a fitted zoom
// is computed again once the dialog is shown.
void PreviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (fit_ != Fit::None)
        refresh();
}

bool PreviewWindow::find(const QString& text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return false;
    // highlight_ doubles as the memory of the last successful search. Repeating it on page index 2
    // starts at index 3, while a new text starts at index 2 itself.
    const bool again = wanted.compare(highlight_, Qt::CaseInsensitive) == 0;
    const int count = pageCount();
    const int start = again ? page_ + 1 : page_;
    int found = report_.findText(wanted, start);
    // The second pass starts at the first page and so takes in the current one again: a text on a
    // single page is found there each time. With start at 0 the first pass has covered everything.
    if (found < 0 && start > 0)
        found = report_.findText(wanted, 0);
    if (found < 0) {
        // Forgetting the text removes the old marks and makes the next search count as a new one.
        highlight_.clear();
        lblStatus_->setText(QStringLiteral("未找到“%1”").arg(wanted));
        refresh();
        return false;
    }
    highlight_ = wanted;
    page_ = std::clamp(found, 0, std::max(0, count - 1));
    lblStatus_->setText(text::fill(QStringLiteral("“%1”在第 %2 页"), wanted, found + 1));
    refresh();
    return true;
}

bool PreviewWindow::printReport()
{
    // Report::print() uses the template title just when no document name is set, so the file name
    // given here comes first.
    QPrinter printer(QPrinter::HighResolution);
    if (!report_.fileName().isEmpty())
        printer.setDocName(QFileInfo(report_.fileName()).completeBaseName());
    // A cancelled dialog ends quietly, without an error message.
    if (!printRunner_ || !printRunner_(printer, pageCount()))
        return false;
    try {
        report_.print(printer);
    } catch (const ReportError& e) {
        reportError(e.message());
        return false;
    }
    lblStatus_->setText(QStringLiteral("已发送到打印机"));
    return true;
}

bool PreviewWindow::savePdf()
{
    // The suggested name is the title, else the template's file name without its suffix, else
    // "report".
    QString suggested = report_.reportTemplate().title;
    if (suggested.isEmpty() && !report_.fileName().isEmpty())
        suggested = QFileInfo(report_.fileName()).completeBaseName();
    if (suggested.isEmpty())
        suggested = QStringLiteral("report");
    QString path =
        ui::Prompter::current()
            .saveFile(QStringLiteral("保存为 PDF 文件"), suggested + QStringLiteral(".pdf"), QStringLiteral("PDF 文件|*.pdf"))
            .value_or(QString());
    if (path.isEmpty())
        return false;
    // The check ignores case: "a.PDF" is kept, while "a" becomes "a.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    try {
        report_.exportPdf(path);
    } catch (const ReportError& e) {
        reportError(e.message());
        return false;
    }
    lblStatus_->setText(QStringLiteral("已保存 %1").arg(path));
    return true;
}

void PreviewWindow::reportError(const QString& message)
{
    lblStatus_->setText(message);
    ui::Prompter::current().error(ui::kSystemTitle, message);
}

// Brings the window in line with the members. The order matters: a fitted zoom decides the
// resolution, the image is rendered at it, the marks are painted on the image, and the label takes
// the result.
void PreviewWindow::refresh()
{
    const int count = pageCount();
    const QSizeF paper = report_.paperSize();
    if (fit_ != Fit::None && scroll_) {
        // The room inside the view's frame, from the view's own size: its
        // viewport keeps a stale size until the view has had its resize
        // event, which comes after the dialog's when the dialog is shown.
        // A vertical scroll bar is allowed for so that a page fitted to the
        // width never needs a horizontal one.
        const int frame = 2 * scroll_->frameWidth();
        const int bar = scroll_->verticalScrollBar()->sizeHint().width();
        const QSize view(scroll_->width() - frame - bar, scroll_->height() - frame);
        const double pxPerMm = kScreenDpi / 25.4;
        // Twelve pixels are left free around the page. The floor of 50 keeps the zoom positive
        // while the view is still tiny. A view 812 pixels wide leaves 800, which for A4 gives a
        // zoom of about 1.01.
        const double w = std::max(50, view.width() - 12) / (paper.width() * pxPerMm);
        const double h = std::max(50, view.height() - 12) / (paper.height() * pxPerMm);
        // Fitting the whole page takes the smaller ratio, so that both width and height fit.
        zoom_ = std::clamp(fit_ == Fit::Width ? w : std::min(w, h), kMinZoom, kMaxZoom);
    }
    const double dpi = kScreenDpi * zoom_;
    shown_ = report_.renderPage(page_, dpi);
    QRectF firstMark;
    // The bound check keeps pages().at() in range.
    if (!highlight_.isEmpty() && page_ < count) {
        QPainter p(&shown_);
        const double ppm = dpi / 25.4;
        // Partly transparent, as it is painted over text that is already drawn.
        QColor mark(255, 220, 0, 110);
        for (const PageItem& item : report_.pages().at(page_).items) {
            if (!item.text.contains(highlight_, Qt::CaseInsensitive))
                continue;
            const QRectF& r = item.rect;
            // Items are placed in millimetres; this is the same scale at which the page was
            // rendered.
            const QRectF px(r.left() * ppm, r.top() * ppm, r.width() * ppm, r.height() * ppm);
            p.fillRect(px, mark);
            if (firstMark.isNull())
                firstMark = px;
        }
    }
    pageLabel_->setPixmap(QPixmap::fromImage(shown_));
    pageLabel_->resize(shown_.size());
    // Comes after the label has its new size, because the scroll range depends on it.
    if (!firstMark.isNull())
        scroll_->ensureVisible(int(firstMark.center().x()), int(firstMark.center().y()), 80, 80);
    lblPage_->setText(QStringLiteral("%1 / %2").arg(count ? page_ + 1 : 0).arg(count));
    findChild<QToolButton*>(QStringLiteral("btnFirst"))->setEnabled(page_ > 0);
    findChild<QToolButton*>(QStringLiteral("btnPrev"))->setEnabled(page_ > 0);
    findChild<QToolButton*>(QStringLiteral("btnNext"))->setEnabled(page_ + 1 < count);
    findChild<QToolButton*>(QStringLiteral("btnLast"))->setEnabled(page_ + 1 < count);
}

// The window lives on the stack, so the runner must not return before the dialog is finished.
int showPreview(Report& report, QWidget* parent)
{
    PreviewWindow window(report, parent);
    return ui::ModalRunner::current().run(window);
}

} // namespace canteen::report
