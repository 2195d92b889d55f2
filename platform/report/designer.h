#pragma once

#include <QDialog>
#include <QObject>
#include <QStringList>
#include <functional>

#include "platform/report/export.h"
#include "platform/report/preview.h"
#include "platform/report/template.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace canteen::db {
class Dataset;
}

namespace canteen::report {

// The template being designed and every edit the designer makes, apart
// from any widget. Edits mark the model modified and emit changed().
class CANTEEN_REPORT_API DesignerModel : public QObject {
    Q_OBJECT
public:
    explicit DesignerModel(QObject* parent = nullptr);

    // Opens `path`; a missing file starts a new template that save() will
    // create there. Throws ReportError for a file that cannot be read.
    void open(const QString& path);
    void setTemplate(Template t, const QString& path = {});
    void save();                      // throws ReportError
    void saveAs(const QString& path); // throws ReportError
    const QString& path() const { return path_; }
    bool isModified() const { return modified_; }

    const Template& reportTemplate() const { return template_; }
    // Field names offered for columns and group footers.
    void setFieldNames(QStringList names) { fieldNames_ = std::move(names); }
    const QStringList& fieldNames() const { return fieldNames_; }

    // --- report and page ---------------------------------------------------
    void setTitle(const QString& title);
    void setPage(const PageSetup& page);
    void setFont(const FontSpec& font);
    void setGridLines(bool on);

    // --- bands: indices into reportTemplate().bands ---------------------------
    // Adds the band when missing; returns its index.
    int addBand(BandType type);
    void removeBand(int band);
    void setBand(int band, double height, const QString& groupField, const QString& label, double sumRowHeight);

    // --- text objects -----------------------------------------------------
    // Adds an object named Memo1, Memo2, … (the first unused); returns its index.
    int addObject(int band, const QString& text = {});
    void removeObject(int band, int object);
    void setObject(int band, int object, const TextObject& value);
    void setObjectText(int band, int object, const QString& text);
    void moveObject(int band, int object, const QPointF& topLeft);
    // Where an object is, by name without regard to case; false if none.
    bool findObject(const QString& name, int* band, int* object) const;

    // --- columns ----------------------------------------------------------
    int addColumn(const Column& column);
    void removeColumn(int column);
    void setColumn(int column, const Column& value);
    void moveColumn(int from, int to);

signals:
    void changed();

private:
    void touch();
    void checkBand(int band) const;
    void checkObject(int band, int object) const;
    void checkColumn(int column) const;

    Template template_;
    QString path_;
    QStringList fieldNames_;
    bool modified_ = false;
};

class DesignCanvas;

// The designer window: a tree of the page setup, columns, bands and their
// objects, a canvas of the page (click to select, drag to move objects),
// property fields for the selection, and save / preview.
class CANTEEN_REPORT_API DesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DesignerWindow(QWidget* parent = nullptr);
    ~DesignerWindow() override;

    DesignerModel& model() { return model_; }
    // Opens a template file (see DesignerModel::open); errors reach the user.
    bool openFile(const QString& path);
    // Fields and sample rows for the column list and the preview.
    void setDataset(const db::Dataset* dataset);

    // Selection, as the tree and the canvas show it.
    enum class Kind { None, Page, Columns, Column, Band, Object };
    struct Selection {
        Kind kind = Kind::None;
        int band = -1;
        int index = -1; // column or object
    };
    Selection selection() const { return selection_; }
    void select(Selection s);

public slots:
    bool save();
    bool saveAs();
    void addText();
    void addColumn();
    void addBand(int type);
    void deleteSelected();
    void moveColumnLeft();
    void moveColumnRight();
    void preview();

protected:
    void done(int result) override;

private:
    void rebuildTree();
    void showProperties();
    void applyProperties();
    void reportError(const QString& message);
    void updateCaption();

    DesignerModel model_;
    const db::Dataset* dataset_ = nullptr;
    Selection selection_;
    bool loadingProps_ = false;

    QTreeWidget* tree_ = nullptr;
    DesignCanvas* canvas_ = nullptr;
    QStackedWidget* props_ = nullptr;
    // page
    QLineEdit* edtTitle_ = nullptr;
    QComboBox* cbPaper_ = nullptr;
    QComboBox* cbOrientation_ = nullptr;
    QDoubleSpinBox* spnPaperW_ = nullptr;
    QDoubleSpinBox* spnPaperH_ = nullptr;
    QDoubleSpinBox* spnMargin_[4] = {};
    QLineEdit* edtFontFamily_ = nullptr;
    QDoubleSpinBox* spnFontSize_ = nullptr;
    QCheckBox* chkGrid_ = nullptr;
    // band
    QDoubleSpinBox* spnBandHeight_ = nullptr;
    QComboBox* cbGroupField_ = nullptr;
    QLineEdit* edtBandLabel_ = nullptr;
    QDoubleSpinBox* spnSumRow_ = nullptr;
    // object
    QLineEdit* edtObjName_ = nullptr;
    QPlainTextEdit* edtObjText_ = nullptr;
    QDoubleSpinBox* spnObj_[4] = {};
    QLineEdit* edtObjFont_ = nullptr;
    QDoubleSpinBox* spnObjFontSize_ = nullptr;
    QCheckBox* chkObjBold_ = nullptr;
    QCheckBox* chkObjItalic_ = nullptr;
    QComboBox* cbObjAlign_ = nullptr;
    QCheckBox* chkObjFrame_ = nullptr;
    QCheckBox* chkObjWrap_ = nullptr;
    // column
    QComboBox* cbColField_ = nullptr;
    QLineEdit* edtColTitle_ = nullptr;
    QDoubleSpinBox* spnColWidth_ = nullptr;
    QComboBox* cbColAlign_ = nullptr;
    QComboBox* cbColFormat_ = nullptr;
    QCheckBox* chkColSum_ = nullptr;
    QCheckBox* chkColBlankZero_ = nullptr;
    QLineEdit* edtColMap_ = nullptr;
    QLineEdit* edtColBlankUnless_ = nullptr;
};

// Opens the designer on `path` over `dataset` (may be null) through the
// modal runner in force. Closing with unsaved edits asks (Yes saves, No
// drops, Cancel stays); file dialogs and errors go through the Prompter.
CANTEEN_REPORT_API int showDesigner(const QString& path, const db::Dataset* dataset, QWidget* parent = nullptr);

} // namespace canteen::report
