#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace canteen::common {

// ---- field query ---------------------------------------------------------------

// "字段查询": a comparison and a value for one grid column. The comparison
// words are those BuildCondition understands.
class TForm_message : public QDialog {
    Q_OBJECT
public:
    explicit TForm_message(QWidget* parent = nullptr);

    // The comparison words in list order ("等于" first, preset).
    static QStringList comparisons();

    QString comparison() const;
    QString value() const;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// `AskFieldQuery`: shows the field query with the field title, the current
// value and the group caption; true when it closed with OK, with the chosen
// comparison word and the value as typed.
bool AskFieldQuery(const QString& fieldTitle, const QString& currentValue, const QString& groupCaption, QString& comparison,
                   QString& value);

// ---- column chooser ----------------------------------------------------------

// "选择栏目": one check box per row of a grid-layout table (columns cap and
// sorh), five to a line; OK writes each box's state to its row's sorh.
class TfrmSelField : public QDialog {
    Q_OBJECT
public:
    // Geometry of the boxes and the frame around them.
    static constexpr int kBoxesPerLine = 5;
    static constexpr int kBoxLeft = 24;
    static constexpr int kBoxStepX = 99;
    static constexpr int kBoxTop = 35;
    static constexpr int kBoxStepY = 24;
    static constexpr int kButtonGap = 17;
    static constexpr int kWindowExtra = 80;

    explicit TfrmSelField(QWidget* parent = nullptr);

    // The statement whose rows the dialog shows; run when it is shown.
    void setStatement(db::Connection& connection, const QString& statement);
    // Runs the statement and builds the boxes (done on show). A refused
    // statement shows the server's message and leaves the dialog empty, with
    // OK disabled; false then.
    bool load();

    const QList<QCheckBox*>& boxes() const { return boxes_; }
    int lineCount() const;
    // OK: writes each box's state to its row's sorh, row by row, and closes
    // with OK. A refused write shows the server's message and the dialog
    // stays open.
    void accept() override;
    // Whenever the dialog closes, the query is closed.
    void done(int result) override;

    db::Dataset Query1;
    QGroupBox* GroupBox1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAll = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void toggleAll();
    void layoutFrame();

    db::Connection* connection_ = nullptr;
    QString statement_;
    QList<QCheckBox*> boxes_;
};

// `ChooseColumns`: shows the column chooser on the rows of `statement` (a
// grid-layout table); true when it closed with OK after the choices were
// written to those rows.
bool ChooseColumns(db::Connection& connection, const QString& statement);

// ---- password prompt -----------------------------------------------------------

// "验证": asks for a code before a destructive operation; one attempt per showing.
class TForm_Ask : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Ask(QWidget* parent = nullptr);

    // The code the entry must match (compared trimmed and in capitals). An
    // empty expected code matches nothing.
    void setExpectedCode(const QString& code) { expected_ = code; }
    // Or a check of the entry (trimmed, in capitals) against a code the
    // caller holds only as a hash.
    void setCodeCheck(std::function<bool(const QString&)> check) { check_ = std::move(check); }

    // OK: compares the entry; a wrong code shows "密码错误！  " and closes
    // with Cancel. The field is emptied either way.
    void accept() override;
    void reject() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QString expected_;
    std::function<bool(const QString&)> check_;
};

// `AskAdminCode`: shows the prompt; true only when the entered code matched.
bool AskAdminCode(const QString& expectedCode);
// The same with the site's administrator code (domain/site/admin_code.h: the
// site's own when it set one, else the shipped one). A database error is
// shown and counts as a wrong code.
bool AskAdminCode(db::Connection& connection);

} // namespace canteen::common
