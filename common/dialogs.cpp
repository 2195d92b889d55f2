/*
 * Puts up three small modal dialogs: a comparison and value for one grid column, a chooser for the
 * columns to show, and a code prompt. Callers use the free functions, which build the dialog on
 * the stack, run it through ModalRunner and take only Accepted as a yes. The column chooser works
 * on the database itself: it loads its rows when shown, keeps check box i tied to row i and writes
 * the states back before it closes with OK. A DbError from these queries is shown through Prompter
 * instead of reaching the caller.
 */
#include "common/dialogs.h"

#include "common/localise.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "common/entry.h"
#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "platform/db/error.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"

namespace canteen::common {

using namespace canteen::domain;

using ui::ModalRunner;
using ui::Prompter;

namespace {

// CustomizeWindowHint switches off Qt's default title bar set, so just the title and the close
// button named here are asked for.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// The window the small dialogs belong to: the plug-in's main window during
// a call, else the active window.
QWidget* ownerWindow()
{
    if (QWidget* main = MainWindow())
        return main;
    // Null when no window of the application is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // the Enter key. With this off, Enter goes to the button the caller marks with setDefault.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- TForm_message -------------------------------------------------------------

TForm_message::TForm_message(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("Form_message"));
    setWindowTitle(QStringLiteral("字段查询"));

    GroupBox1 = new QGroupBox(QStringLiteral(" 查询条件 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(10, 8, 310, 116);

    Label1 = new QLabel(GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 26, 278, 18);

    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->addItems(comparisons());
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setGeometry(16, 50, 278, 24);

    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(16, 82, 278, 24);

    btnOK = button(this, "btnOK", QStringLiteral("确定(&Y)"), QRect(152, 136, 80, 26));
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("取消(N)"), QRect(240, 136, 80, 26));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(330, 172);
}

QStringList TForm_message::comparisons()
{
    // The position of a word is its identity: the combo box is filled in this order and
    // comparison() maps the index back through the same list.
    return {QStringLiteral("等于"),   QStringLiteral("模糊"),     QStringLiteral("在两个值之间"), QStringLiteral("为空"),
            QStringLiteral("不为空"), QStringLiteral("大于等于"), QStringLiteral("小于等于")};
}

// By its place in the list: the texts shown may be those of another language.
QString TForm_message::comparison() const
{
    // Index 1 yields 模糊 whatever text the box shows. The shown text is used only when the index is
    // outside the list, such as -1 for no selection.
    return comparisons().value(ComboBox1->currentIndex(), ComboBox1->currentText());
}

QString TForm_message::value() const
{
    return Edit1->text();
}

bool AskFieldQuery(const QString& fieldTitle, const QString& currentValue, const QString& groupCaption, QString& comparison,
                   QString& value)
{
    TForm_message dialog(ownerWindow());
    dialog.Label1->setText(fieldTitle);
    dialog.Edit1->setText(currentValue);
    dialog.GroupBox1->setTitle(Tm(groupCaption));
    // On Cancel the function leaves before the assignments, so the caller's comparison and value
    // keep what they held.
    if (ModalRunner::current().run(dialog) != QDialog::Accepted)
        return false;
    comparison = dialog.comparison();
    value = dialog.value();
    return true;
}

// ---- TfrmSelField ------------------------------------------------------------

namespace {
constexpr int kFrameLeft = 8;
constexpr int kFrameTop = 8;
constexpr int kBoxWidth = 97;
constexpr int kBoxHeight = 17;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// 24 + 99 * 5 + 16 = 535, which makes the window 551 wide. The fifth box ends at 24 + 99 * 4 + 97
// = 517, inside the frame.
constexpr int kFrameWidth = TfrmSelField::kBoxLeft + TfrmSelField::kBoxStepX * TfrmSelField::kBoxesPerLine + 16;
constexpr int kWindowWidth = kFrameLeft * 2 + kFrameWidth;
} // namespace

TfrmSelField::TfrmSelField(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("frmSelField"));
    setWindowTitle(QStringLiteral("选择栏目"));
    Query1.setObjectName(QStringLiteral("Query1"));

    GroupBox1 = new QGroupBox(QStringLiteral(" 显示(隐藏)栏目 "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    btnAll = button(this, "btnAll", QStringLiteral("全选"), QRect());
    btnOK = button(this, "btnOK", QStringLiteral("确定"), QRect());
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("取消"), QRect());
    connect(btnAll, &QPushButton::clicked, this, &TfrmSelField::toggleAll);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The three buttons were made with empty rectangles and get their places here; with no boxes
    // yet the frame is just kBoxTop high.
    layoutFrame();
}

void TfrmSelField::setStatement(db::Connection& connection, const QString& statement)
{
    // Only the address is kept and the statement runs later, on show, so the connection must live
    // as long as the dialog may load.
    connection_ = &connection;
    statement_ = statement;
}

int TfrmSelField::lineCount() const
{
    // Rounds up: 10 boxes need 2 lines, 11 need (11 + 4) / 5 = 3, and none need 0.
    return (static_cast<int>(boxes_.size()) + kBoxesPerLine - 1) / kBoxesPerLine;
}

// Can be called again: it drops the old boxes and rebuilds them from a fresh run of the statement.
// Without a connection it returns false and shows no message.
bool TfrmSelField::load()
{
    qDeleteAll(boxes_);
    boxes_.clear();
    bool loaded = false;
    if (connection_) {
        try {
            Query1.close();
            Query1.open(*connection_, statement_);
            const int cap = Query1.requireField(QStringLiteral("cap"));
            const int sorh = Query1.requireField(QStringLiteral("sorh"));
            const int rows = Query1.recordCount();
            for (int i = 0; i < rows; ++i) {
                auto* box = new QCheckBox(Query1.valueAt(i, cap).toString().trimmed(), GroupBox1);
                box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
                box->setGeometry(kBoxLeft + kBoxStepX * (i % kBoxesPerLine), kBoxTop + kBoxStepY * (i / kBoxesPerLine), kBoxWidth,
                                 kBoxHeight);
                box->setChecked(Query1.valueAt(i, sorh).toBool());
                // A child added to a parent that is already visible stays hidden until shown, and
                // load() normally runs from showEvent.
                box->show();
                boxes_.append(box);
            }
            loaded = true;
        } catch (const db::DbError& e) {
            // An error may come after some boxes were made. They are removed and the query closed,
            // so no half list is offered and accept() finds nothing to write.
            qDeleteAll(boxes_);
            boxes_.clear();
            Query1.close();
            Prompter::current().error(ui::kSystemTitle, e.message());
        }
    }
    btnOK->setEnabled(loaded);
    // The first box alone decides the caption: when it is ticked the button offers to clear all,
    // even if others are not.
    btnAll->setText(Tm(!boxes_.isEmpty() && boxes_.first()->isChecked() ? QStringLiteral("全不选") : QStringLiteral("全选")));
    layoutFrame();
    return loaded;
}

void TfrmSelField::layoutFrame()
{
    // With 11 boxes: 3 lines, frame 35 + 72 = 107 high, buttons at 8 + 107 + 17 = 132 and a window
    // height of 107 + 80 = 187.
    const int frameHeight = kBoxTop + kBoxStepY * lineCount();
    GroupBox1->setGeometry(kFrameLeft, kFrameTop, kFrameWidth, frameHeight);
    const int buttonTop = kFrameTop + frameHeight + kButtonGap;
    btnAll->setGeometry(kFrameLeft + 8, buttonTop, kButtonWidth, kButtonHeight);
    btnCancel->setGeometry(kWindowWidth - kFrameLeft - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    // Measured from btnCancel, which therefore has to be placed first: Cancel stands at 460 and OK
    // at 460 - 10 - 75 = 375.
    btnOK->setGeometry(btnCancel->x() - 10 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    setFixedSize(kWindowWidth, frameHeight + kWindowExtra);
}

void TfrmSelField::toggleAll()
{
    // The caption is the only record of what the next click does. It was set through Tm, so it has
    // to be compared with the Tm text too; the raw word would not match in another language.
    const bool clear = btnAll->text() == Tm(QStringLiteral("全不选"));
    for (QCheckBox* box : boxes_)
        box->setChecked(!clear);
    btnAll->setText(Tm(clear ? QStringLiteral("全选") : QStringLiteral("全不选")));
}

void TfrmSelField::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // Loading again then would throw away ticks not yet saved.
    if (event->spontaneous())
        return;
    load();
    // Centred only after load(), which fixes the window size from the number of lines.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmSelField::accept()
{
    // No open query means nothing was loaded; the dialog stays open and nothing is written.
    if (!Query1.isOpen())
        return;
    try {
        const int sorh = Query1.requireField(QStringLiteral("sorh"));
        // Box i belongs to row i because load() made them in that order; the smaller count keeps
        // both indexes in range.
        const int rows = std::min(static_cast<int>(boxes_.size()), Query1.recordCount());
        for (int i = 0; i < rows; ++i) {
            Query1.moveTo(i);
            Query1.edit();
            Query1.setValue(sorh, db::Value(boxes_.at(i)->isChecked()));
            Query1.post();
        }
    } catch (const db::DbError& e) {
        // The error may have struck between edit() and post(), so a pending edit is dropped. Rows
        // posted earlier in the loop are not undone here, and another OK starts again from row 0.
        if (Query1.state() != db::Dataset::State::Browse)
            Query1.cancel();
        Prompter::current().error(ui::kSystemTitle, e.message());
        return;
    }
    QDialog::accept();
}

// QDialog's accept() and reject() both end here, as does the close button by way of reject(), so
// one override covers each way out. accept() writes its rows before this point, while the query is
// still open.
void TfrmSelField::done(int result)
{
    Query1.close();
    QDialog::done(result);
}

bool ChooseColumns(db::Connection& connection, const QString& statement)
{
    TfrmSelField dialog(ownerWindow());
    dialog.setStatement(connection, statement);
    return ModalRunner::current().run(dialog) == QDialog::Accepted;
}

// ---- TForm_Ask -------------------------------------------------------------------

TForm_Ask::TForm_Ask(QWidget* parent) : QDialog(parent, kDialogFlags)
{
    setObjectName(QStringLiteral("Form_Ask"));
    setWindowTitle(QStringLiteral("验证"));

    Label1 = new QLabel(QStringLiteral("该功能涉及数据安全性，非授权人员不得操作。 "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 16, 320, 18);

    Label2 = new QLabel(QStringLiteral("密码"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 52, 40, 18);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Edit1->setGeometry(60, 48, 200, 24);

    btnOK = button(this, "btnOK", QStringLiteral("确定"), QRect(100, 92, 75, 25));
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("取消"), QRect(185, 92, 75, 25));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(350, 132);
}

void TForm_Ask::accept()
{
    const QString entered = Edit1->text().trimmed().toUpper();
    // The entry is copied first, then wiped before the comparison, so the field is already empty
    // while the error message is up.
    Edit1->clear();
    const QString expected = expected_.trimmed().toUpper();
    // A check function, when set, takes precedence and the expected code is not looked at. Both
    // sides are trimmed and in capitals, so " ab12 " matches "AB12".
    const bool matched = check_ ? check_(entered) : (!expected.isEmpty() && entered == expected);
    if (matched) {
        QDialog::accept();
        return;
    }
    Prompter::current().information(ui::kSystemTitle, QStringLiteral("密码错误！  "));
    // Closes as Cancel after the message, so a caller cannot tell a wrong code from a cancelled
    // prompt.
    reject();
}

void TForm_Ask::reject()
{
    Edit1->clear();
    QDialog::reject();
}

bool AskAdminCode(const QString& expectedCode)
{
    TForm_Ask dialog(ownerWindow());
    dialog.setExpectedCode(expectedCode);
    return ModalRunner::current().run(dialog) == QDialog::Accepted;
}

bool AskAdminCode(db::Connection& connection)
{
    TForm_Ask dialog(ownerWindow());
    // Capturing the connection by reference holds because the dialog and its check live on this
    // function's stack, within the caller's use of the connection.
    dialog.setCodeCheck([&connection](const QString& entered) {
        try {
            return domain::AdminCodeMatches(connection, entered);
        } catch (const db::DbError& e) {
            Prompter::current().error(ui::kSystemTitle, e.message());
            // Returning false leads accept() into its mismatch branch, so the wrong-code message
            // follows the database message and the prompt closes.
            return false;
        }
    });
    return ModalRunner::current().run(dialog) == QDialog::Accepted;
}

} // namespace canteen::common
