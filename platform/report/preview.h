#pragma once

#include <QDialog>
#include <functional>

#include "platform/report/export.h"

class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace canteen::report {

class Report;

// Asks for the printer settings; true to print. The default shows the print
// dialog through the modal runner in force; tests set the printer up
// themselves (a PDF file, a page range) in its place.
using PrintRunner = std::function<bool(QPrinter&, int pageCount)>;

// The print preview of a report: zoom, paging, print, save as PDF, find.
class CANTEEN_REPORT_API PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(Report& report, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    void setPrintRunner(PrintRunner runner) { printRunner_ = std::move(runner); }

    Report& report() const { return report_; }
    int currentPage() const { return page_; } // from 0
    int pageCount() const;
    double zoom() const { return zoom_; } // 1.0 = 96 pixels per inch
    QString highlightText() const { return highlight_; }
    // The page as shown (zoom and highlight applied).
    QImage shownImage() const;

public slots:
    void goToPage(int page);
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void setZoom(double zoom);
    void fitWidth();
    void fitPage();
    // Finds `text` from the page after the current one (or the current page
    // for a new text), wrapping to the first page; shows and highlights the
    // page. False when no page holds it.
    bool find(const QString& text);
    bool printReport();
    bool savePdf();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void reportError(const QString& message);
    QToolButton* addButton(const char* objectName, const QString& text, const QString& tip);

    Report& report_;
    int page_ = 0;
    double zoom_ = 1.0;
    enum class Fit { None, Width, Page } fit_ = Fit::Width;
    QString highlight_;
    QImage shown_;
    PrintRunner printRunner_;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* lblPage_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLineEdit* edtFind_ = nullptr;
};

// Fills and previews in one call: opens the preview of `report` through the
// modal runner in force. File dialogs and errors go through the Prompter.
CANTEEN_REPORT_API int showPreview(Report& report, QWidget* parent = nullptr);

} // namespace canteen::report
