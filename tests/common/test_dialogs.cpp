// The field query, the column chooser and the password prompt, driven
// through the scripted modal runner.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/dialogs.h"
#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "platform/core/password_hash.h"
#include "platform/db/dataset.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;
using common::TForm_Ask;
using common::TForm_message;
using common::TfrmSelField;

namespace {

// Every test follows one pattern: a script is queued with runner.then, then the function under
// test opens its dialog and the runner hands that window to the script. The script inspects the
// widgets and clicks a button to end the dialog. Afterwards the test checks the return value, the
// windows and problems kept by the runner, and the messages kept by the prompter.
class DialogTest : public ::testing::Test {
protected:
    // Declared first because Qt needs the application object to exist before any widget is
    // constructed.
    QApplication& application = testsupport::app();
    ui::ScriptedPrompter prompter;
    // Each guard is declared after the object it refers to. Members are destroyed in reverse
    // order, so the guard goes while its prompter or runner still exists.
    ui::ScopedPrompter prompterGuard{prompter};
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner runnerGuard{runner};
};

// Gives a script typed access to the dialog's widgets. A window of another class throws with its
// object name, so the script stops there instead of going on with a null pointer.
template <class Dialog>
Dialog& as(QWidget& w)
{
    auto* d = qobject_cast<Dialog*>(&w);
    if (!d)
        throw std::runtime_error("unexpected window " + w.objectName().toStdString());
    return *d;
}

// ---- field query -------------------------------------------------------------

TEST_F(DialogTest, FieldQueryReturnsTheChosenComparisonAndValue)
{
    // Queued before the call because AskFieldQuery runs the dialog inside itself; the script's
    // checks therefore happen before it returns.
    runner.then([](QWidget& w) {
        auto& d = as<TForm_message>(w);
        EXPECT_EQ(d.Label1->text(), QStringLiteral("卡号"));
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("100"));
        EXPECT_EQ(d.GroupBox1->title(), QStringLiteral(" 按卡号 "));
        // Joining the items into one string checks their number, order and wording in a single
        // comparison.
        QStringList items;
        for (int i = 0; i < d.ComboBox1->count(); ++i)
            items << d.ComboBox1->itemText(i);
        EXPECT_EQ(items.join(QLatin1Char('|')), QStringLiteral("等于|模糊|在两个值之间|为空|不为空|大于等于|小于等于"));
        EXPECT_EQ(d.ComboBox1->currentText(), QStringLiteral("等于"));
        EXPECT_EQ(d.btnOK->text(), QStringLiteral("确定(&Y)"));
        EXPECT_TRUE(d.btnOK->isDefault());
        EXPECT_EQ(d.btnCancel->text(), QStringLiteral("取消(N)"));
        // Index 2 is the third entry, the range comparison. The caller must get back its text, not
        // its index.
        d.ComboBox1->setCurrentIndex(2);
        d.Edit1->setText(QStringLiteral("1,5"));
        d.btnOK->click();
    });
    // Both outputs start with a marker, so the expectations below prove that accepting the dialog
    // wrote to each of them.
    QString comparison = QStringLiteral("unchanged");
    QString value = QStringLiteral("unchanged");
    EXPECT_TRUE(
        common::AskFieldQuery(QStringLiteral("卡号"), QStringLiteral("100"), QStringLiteral(" 按卡号 "), comparison, value));
    EXPECT_EQ(comparison, QStringLiteral("在两个值之间"));
    EXPECT_EQ(value, QStringLiteral("1,5"));
    // Checked before the second dialog opens, because the runner adds each window to the same
    // list.
    EXPECT_EQ(runner.windows(), QStringList{QStringLiteral("Form_message")});
    EXPECT_EQ(runner.titles(), QStringList{QStringLiteral("字段查询")});

    // Cancel: false, the outputs untouched.
    runner.then([](QWidget& w) {
        auto& d = as<TForm_message>(w);
        // The text is changed before cancelling, so a dialog that copied its edit field out
        // regardless would turn the value into 9 and fail below.
        d.Edit1->setText(QStringLiteral("9"));
        d.btnCancel->click();
    });
    EXPECT_FALSE(common::AskFieldQuery(QStringLiteral("卡号"), QString(), QStringLiteral(" 查询条件 "), comparison, value));
    EXPECT_EQ(value, QStringLiteral("1,5"));
    EXPECT_TRUE(runner.problems().isEmpty());
}

TEST_F(DialogTest, FieldQueryDesignTexts)
{
    // Built directly and never shown, so these are the texts the constructor sets before
    // AskFieldQuery puts the caller's label, value and group title in.
    TForm_message d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("字段查询"));
    EXPECT_EQ(d.GroupBox1->title(), QStringLiteral(" 查询条件 "));
    EXPECT_EQ(d.comparison(), QStringLiteral("等于"));
}

// ---- column chooser ----------------------------------------------------------

class ColumnChooserTest : public DialogTest {
protected:
    // A layout table of `count` columns; sorh from `shown` (cycled).
    void SetUp() override
    {
        // The sorh column holds whether a layout column is shown, and xh fixes the order. The
        // plain create needs the table to be absent when a test starts.
        site.db().execute(
            QStringLiteral("create table cyRepSZ_test (xh int primary key, zd varchar(10) not null, cap varchar(10) not null, "
                           "width int not null, sorh bit not null)"));
    }

    // Fills the table with captions numbered from 1 and xh in steps of ten. The shown pattern
    // repeats: seven columns from {true, false} give 1,0,1,0,1,0,1. It must not be empty when
    // count is above zero, since the index is taken modulo its size.
    void makeLayout(int count, const QList<bool>& shown)
    {
        // One test calls this several times, and the xh values start at 0 each time, so old rows
        // would clash with the primary key.
        site.db().execute(QStringLiteral("delete from cyRepSZ_test"));
        // The marker %2 occurs twice and one arg call replaces both, so field name and caption
        // carry the same number, such as f3 and 栏目3.
        for (int i = 0; i < count; ++i)
            site.db().execute(QStringLiteral("insert into cyRepSZ_test(xh, zd, cap, width, sorh) values(%1, 'f%2', "
                                             "'栏目%2', 80, %3)")
                                  .arg(i * 10)
                                  .arg(i + 1)
                                  .arg(shown.at(i % shown.size()) ? 1 : 0));
    }

    // Reads the flags from the database rather than from a dialog. Ordering by xh makes entry i
    // belong to the same column as box i.
    QList<bool> stored()
    {
        QList<bool> out;
        auto ds = site.db().query(QStringLiteral("select sorh from cyRepSZ_test order by xh"));
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, 0).toBool();
        return out;
    }

    static QList<bool> ticks(const TfrmSelField& d)
    {
        QList<bool> out;
        for (QCheckBox* box : d.boxes())
            out << box->isChecked();
        return out;
    }

    // The order by clause ties box i to row i, which the position, caption and write-back checks
    // all depend on.
    const QString statement = QStringLiteral("select * from cyRepSZ_test order by xh");
    testsupport::TestSite site;
};

TEST_F(ColumnChooserTest, BoxesFiveToALineAndTheFrameAroundThem)
{
    // Lines are the rows divided by five, rounded up, and the frame is 35 plus 24 for each line:
    // 11 rows need 3 lines and 35 + 72 = 107. The counts 5, 10 and 11 sit on the edges where a
    // line is just full or just begun.
    struct Case {
        int rows;
        int lines;
        int frameHeight;
    } cases[] = {{7, 2, 83}, {5, 1, 59}, {10, 2, 83}, {11, 3, 107}, {1, 1, 59}, {0, 0, 35}};
    for (const auto& c : cases) {
        makeLayout(c.rows, {true});
        // Capturing the loop's case by reference works because the script runs within this same
        // pass, inside ChooseColumns.
        runner.then([&](QWidget& w) {
            auto& d = as<TfrmSelField>(w);
            // A failed ASSERT leaves only this script, not the test. It still keeps the loop below
            // from indexing past the list of boxes.
            ASSERT_EQ(d.boxes().size(), c.rows);
            EXPECT_EQ(d.lineCount(), c.lines);
            EXPECT_EQ(d.GroupBox1->height(), c.frameHeight);
            EXPECT_EQ(d.height(), c.frameHeight + 80);
            // The buttons move with the frame: for 7 rows they sit 83 + 17 = 100 below its top
            // edge.
            for (QPushButton* b : {d.btnOK, d.btnCancel, d.btnAll})
                EXPECT_EQ(b->y(), d.GroupBox1->y() + c.frameHeight + 17) << b->objectName().toStdString();
            for (int i = 0; i < c.rows; ++i) {
                QCheckBox* box = d.boxes().at(i);
                EXPECT_EQ(box->parentWidget(), d.GroupBox1);
                EXPECT_EQ(box->pos(), QPoint(24 + 99 * (i % 5), 35 + 24 * (i / 5))) << "box " << i;
                EXPECT_EQ(box->text(), QStringLiteral("栏目%1").arg(i + 1));
            }
            d.btnCancel->click();
        });
        EXPECT_FALSE(common::ChooseColumns(site.db(), statement)) << c.rows << " rows";
    }
    EXPECT_TRUE(runner.problems().isEmpty());
    // A layout with no rows is among the cases, so an empty result opens an empty dialog without
    // any message.
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(ColumnChooserTest, ToggleCaptionFollowsTheFirstBox)
{
    // Cycling three flags over seven columns leaves four ticked and three not, with the first one
    // unticked.
    makeLayout(7, {false, true, true}); // first column hidden
    runner.then([&](QWidget& w) {
        auto& d = as<TfrmSelField>(w);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("选择栏目"));
        EXPECT_EQ(d.GroupBox1->title(), QStringLiteral(" 显示(隐藏)栏目 "));
        EXPECT_EQ(ticks(d), (QList<bool>{false, true, true, false, true, true, false}));
        // Four of the seven boxes are ticked, yet the button offers to tick all: the first box
        // decides, not the majority.
        EXPECT_EQ(d.btnAll->text(), QStringLiteral("全选"));
        d.btnAll->click();
        EXPECT_EQ(ticks(d), QList<bool>(7, true));
        EXPECT_EQ(d.btnAll->text(), QStringLiteral("全不选"));
        d.btnAll->click();
        EXPECT_EQ(ticks(d), QList<bool>(7, false));
        EXPECT_EQ(d.btnAll->text(), QStringLiteral("全选"));
        d.btnCancel->click();
    });
    EXPECT_FALSE(common::ChooseColumns(site.db(), statement));

    // Now only the first column changes to shown while the fourth and seventh stay hidden, so the
    // opposite caption can come only from the first box.
    site.db().execute(QStringLiteral("update cyRepSZ_test set sorh = 1 where xh = 0"));
    runner.then([&](QWidget& w) {
        EXPECT_EQ(as<TfrmSelField>(w).btnAll->text(), QStringLiteral("全不选"));
        as<TfrmSelField>(w).btnCancel->click();
    });
    EXPECT_FALSE(common::ChooseColumns(site.db(), statement));
}

TEST_F(ColumnChooserTest, OkWritesEveryBoxCancelWritesNothing)
{
    makeLayout(7, {true, false});
    const QList<bool> before{true, false, true, false, true, false, true};
    ASSERT_EQ(stored(), before);
    // Differs from the stored flags at positions 0, 1, 3, 4 and 6, in both directions, and agrees
    // at 2 and 5. A write that only sets or only clears flags would be caught.
    const QList<bool> chosen{false, true, true, true, false, false, false};
    // Shared by both scripts, so the cancelled and the accepted dialog hold the same ticks and
    // differ only in the button clicked.
    auto choose = [&](QWidget& w) {
        auto& d = as<TfrmSelField>(w);
        for (int i = 0; i < chosen.size(); ++i)
            d.boxes().at(i)->setChecked(chosen.at(i));
    };

    runner.then([&](QWidget& w) {
        choose(w);
        as<TfrmSelField>(w).btnCancel->click();
    });
    EXPECT_FALSE(common::ChooseColumns(site.db(), statement));
    EXPECT_EQ(stored(), before);

    runner.then([&](QWidget& w) {
        choose(w);
        as<TfrmSelField>(w).btnOK->click();
        // Checked inside the script, right after the click: OK has already hidden the window and
        // closed its query before ChooseColumns returns.
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(as<TfrmSelField>(w).Query1.isOpen());
    });
    EXPECT_TRUE(common::ChooseColumns(site.db(), statement));
    EXPECT_EQ(stored(), chosen);
    EXPECT_TRUE(runner.problems().isEmpty());
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(ColumnChooserTest, RefusedStatementShowsTheServersMessageAndAnEmptyDialog)
{
    runner.then([&](QWidget& w) {
        auto& d = as<TfrmSelField>(w);
        EXPECT_TRUE(d.boxes().isEmpty());
        EXPECT_FALSE(d.btnOK->isEnabled());
        // The same height as a layout with no rows: 35 with no line added.
        EXPECT_EQ(d.GroupBox1->height(), 35);
        d.btnOK->click(); // disabled: nothing happens
        EXPECT_TRUE(w.isVisible());
        // With OK disabled the dialog is left through Cancel, so the call below reports false.
        d.btnCancel->click();
    });
    EXPECT_FALSE(common::ChooseColumns(site.db(), QStringLiteral("select cap, sorh from cyRepSZ_missing")));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(prompter.records().size(), 1);
    const auto& r = prompter.records().first();
    EXPECT_EQ(r.kind, ui::MessageKind::Error);
    EXPECT_EQ(r.title, ui::kSystemTitle);
    // The wording belongs to the database server, so the check only looks for the table's name, in
    // either case.
    EXPECT_TRUE(r.text.contains(QStringLiteral("cyRepSZ_missing"), Qt::CaseInsensitive)) << r.text.toStdString();
}

// ---- password prompt -----------------------------------------------------------

TEST_F(DialogTest, AdminCodeIsComparedTrimmedInCapitals)
{
    // Both sides are trimmed and capitalised before comparison. The last row shows why emptiness
    // is tested after trimming: three blanks and two blanks both become empty and so equal, yet
    // access is refused.
    struct Case {
        const char* entered;
        const char* expected;
        bool accepted;
    } cases[] = {
        {" zkvrt8461 ", "ZKVRT8461", true},
        {"ZKVRT8461", "ZKVRT8461", true},
        {"ZkVrT8461\t", "ZKVRT8461", true},
        {"zkvrt8461", " zkvrt8461", true}, // a site's code in small letters still matches
        {"ZKVRT846", "ZKVRT8461", false},
        {"ZKVRT84611", "ZKVRT8461", false},
        {"", "ZKVRT8461", false},
        {"", "", false}, // an empty code never grants access
        {"   ", "  ", false},
    };
    for (const auto& c : cases) {
        // The prompter keeps its records between dialogs, so it is cleared to let each case count
        // its own messages.
        prompter.clear();
        bool emptiedAfterOk = false;
        runner.then([&](QWidget& w) {
            auto& d = as<TForm_Ask>(w);
            EXPECT_EQ(d.Edit1->echoMode(), QLineEdit::Password);
            d.Edit1->setText(QString::fromUtf8(c.entered));
            d.btnOK->click();
            // Read while the dialog still exists. The typed code must be gone after OK whether or
            // not it was accepted.
            emptiedAfterOk = d.Edit1->text().isEmpty();
            EXPECT_FALSE(w.isVisible());
        });
        EXPECT_EQ(common::AskAdminCode(QString::fromUtf8(c.expected)), c.accepted) << '"' << c.entered << '"';
        EXPECT_TRUE(emptiedAfterOk) << c.entered;
        if (c.accepted) {
            EXPECT_TRUE(prompter.records().isEmpty()) << c.entered;
        } else {
            ASSERT_EQ(prompter.records().size(), 1) << c.entered;
            EXPECT_EQ(prompter.records().first().kind, ui::MessageKind::Information);
            EXPECT_EQ(prompter.records().first().title, QStringLiteral("系统提示"));
            EXPECT_EQ(prompter.records().first().text, QStringLiteral("密码错误！  "));
        }
    }
    EXPECT_TRUE(runner.problems().isEmpty());
}

TEST_F(DialogTest, AdminCodeCancelAndDesignTexts)
{
    runner.then([](QWidget& w) {
        auto& d = as<TForm_Ask>(w);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("验证"));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("该功能涉及数据安全性，非授权人员不得操作。 "));
        EXPECT_EQ(d.Label2->text(), QStringLiteral("密码"));
        EXPECT_EQ(d.btnOK->text(), QStringLiteral("确定"));
        EXPECT_EQ(d.btnCancel->text(), QStringLiteral("取消"));
        // A matching code is typed before cancelling, so the refusal below comes from the button
        // and not from the text.
        d.Edit1->setText(QStringLiteral("ZKVRT8461"));
        d.btnCancel->click();
        EXPECT_TRUE(d.Edit1->text().isEmpty());
    });
    EXPECT_FALSE(common::AskAdminCode(QStringLiteral("ZKVRT8461")));
    // Cancelling is silent; the wrong-password message belongs to OK only.
    EXPECT_TRUE(prompter.records().isEmpty());

    // With the site's database the code in force is expected: the shipped
    // one until the site sets its own, then only that one.
    testsupport::TestSite site;
    // From here on the overload taking a connection is used, which finds the expected code itself
    // instead of being given it.
    runner.then([](QWidget& w) {
        as<TForm_Ask>(w).Edit1->setText(QStringLiteral("zkvrt8461"));
        as<TForm_Ask>(w).btnOK->click();
    });
    EXPECT_TRUE(common::AskAdminCode(site.db()));
    EXPECT_EQ(runner.windows(), (QStringList{QStringLiteral("Form_Ask"), QStringLiteral("Form_Ask")}));

    // Changing the code takes effect on the next prompt: the code accepted just above must now be
    // refused, and the new one is trimmed and capitalised like any other.
    domain::SetAdminCode(site.db(), QStringLiteral("OWN2024"), QStringLiteral("test"));
    for (const auto& [entered, accepted] : {std::pair{"zkvrt8461", false}, std::pair{" own2024 ", true}}) {
        // The init-capture makes an ordinary copy, because C++17 does not let a lambda capture a
        // structured binding directly.
        runner.then([entered = entered](QWidget& w) {
            as<TForm_Ask>(w).Edit1->setText(QString::fromLatin1(entered));
            as<TForm_Ask>(w).btnOK->click();
        });
        EXPECT_EQ(common::AskAdminCode(site.db()), accepted) << entered;
    }
}

} // namespace
