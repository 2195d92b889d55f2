// The canteen settings: clamps, the security password, meal periods, set
// meals, locations, keys and the card test, on their own and through the window.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "domain/common/dbhelpers.h"
#include "domain/site/canteen_settings.h"
#include "domain/terminals/bridge.h"
#include "domain/terminals/terminal_run.h"
#include "platform/core/owner_lock.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/data_grid.h"
#include "sim/termsim/termsim.h"
#include "termconsole/crform/record_panel.h"
#include "termconsole/settings/card_class_page.h"
#include "termconsole/settings/location_page.h"
#include "termconsole/settings/meal_order_page.h"
#include "termconsole/settings/meal_page.h"
#include "termconsole/settings/other_page.h"
#include "termconsole/settings/set_meal_page.h"
#include "termconsole/settings/settings_queries.h"
#include "termconsole/settings/settings_window.h"
#include "termconsole_fixture.h"
#include "tests/corpus/corpus_reader.h"

using namespace canteen;
using namespace canteen::termconsole;
using namespace canteen::domain;
using canteen::termconsole::test::TermConsoleTest;

namespace {

// ---- rules on their own ------------------------------------------------------------------

TEST(SettingsRules, CardClassLimitsAreClamped)
{
    // A null value means the text is refused rather than clamped. Too much does not go to the
    // nearest limit: for MaxJeOnce 999999.99 is kept, but 1000000 falls to 900000.00. The
    // whole-number fields do stop at their limits, 1440 for Xfjg and 255 for DayOnce. A zk that is
    // too large falls to 0.00, and the marker decides what is too large: 100000 passes only with
    // it, 200000 not even then.
    const struct {
        const char* field;
        const char* text;
        bool marker;
        const char* value; // nullptr: refused
    } cases[] = {
        {"MaxJeOnce", "1500000", false, "900000.00"},
        {"MaxJeOnce", "1000000", false, "900000.00"},
        {"MaxJeOnce", "999999.99", false, "999999.99"},
        {"MaxJeOnce", "-5", false, "0.00"},
        {"DayTotal", "2000000", false, "900000.00"},
        {"CardJeMin", "12.5", false, "12.50"},
        {"CardJeMax", "1e3", false, "1000.00"},
        {"MaxJeOnce", "abc", false, nullptr},
        {"MaxJeOnce", "", false, nullptr},
        {"MaxJeOnce", "1.234", false, nullptr},
        {"Xfjg", "2000", false, "1440"},
        {"Xfjg", "-3", false, "0"},
        {"Xfjg", "1.5", false, nullptr},
        {"DayOnce", "300", false, "255"},
        {"DayOnce", "12", false, "12"},
        {"DayOnce", "", false, nullptr},
        {"zk", "100000", false, "0.00"},
        {"zk", "100000", true, "100000.00"},
        {"zk", "200000", true, "0.00"},
        {"zk", "5.5", false, "5.50"},
        {"zk", "99000", false, "99000.00"},
        {"zk", "x", true, nullptr},
    };
    for (const auto& c : cases) {
        const ClampResult r = ClampCardClassLimit(QString::fromLatin1(c.field), QString::fromLatin1(c.text), c.marker);
        // value_or() lets an unexpected refusal show up as a readable mismatch instead of
        // dereferencing an empty optional.
        if (c.value) {
            EXPECT_EQ(r.value.value_or("refused"), QString::fromLatin1(c.value)) << c.field << " " << c.text;
        } else {
            EXPECT_FALSE(r.value) << c.field << " " << c.text;
            // A refusal must begin with the field's label, because the message is all that tells
            // the user which limit was wrong.
            EXPECT_TRUE(r.message.startsWith(CardClassLimitLabel(QString::fromLatin1(c.field)))) << r.message.toStdString();
        }
    }
}

TEST(SettingsRules, SecurityPasswordDenyListAndConfirmation)
{
    // The two entries are compared without regard to case, so abcdef and ABCDEF match. A denied
    // word made of letters gives Refused, not NotNumeric, so the deny list has to win over the
    // question about letters. Entries that differ, and lengths other than six, are refused as
    // well.
    const struct {
        const char* first;
        const char* second;
        PasswordVerdict verdict;
    } cases[] = {
        {"135790", "135790", PasswordVerdict::Accepted},
        {"abcdef", "ABCDEF", PasswordVerdict::NotNumeric},
        {"111111", "111111", PasswordVerdict::Refused},
        {"999999", "999999", PasswordVerdict::Refused},
        {"012345", "012345", PasswordVerdict::Refused},
        {"123456", "123456", PasswordVerdict::Refused},
        {"654321", "654321", PasswordVerdict::Refused},
        {"******", "******", PasswordVerdict::Refused},
        {"aaaaaa", "aaaaaa", PasswordVerdict::Refused},
        {"system", "SYSTEM", PasswordVerdict::Refused},
        {"WJ5736", "WJ5736", PasswordVerdict::Refused},
        {"zkvrt8", "zkvrt8", PasswordVerdict::Refused},
        {"PL8153", "PL8153", PasswordVerdict::Refused},
        {"135790", "135791", PasswordVerdict::Refused},
        {"13579", "13579", PasswordVerdict::Refused},
        {"1357900", "1357900", PasswordVerdict::Refused},
        {"", "", PasswordVerdict::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSecurityPassword(QString::fromLatin1(c.first), QString::fromLatin1(c.second)), c.verdict) << c.first;
}

// The terminals take six bytes: anything but six single-byte printable
// characters, or a blank at either end, is refused however it is typed.
TEST(SettingsRules, SecurityPasswordIsSixSingleBytePrintableCharacters)
{
    // Length in characters is not enough: 密码1234 is six characters but ten bytes in UTF-8, and
    // ab12é4 is six characters but seven bytes.
    const struct {
        const char* typed;
        PasswordVerdict verdict;
    } cases[] = {
        {"密码密码密码", PasswordVerdict::Refused}, {"密码1234", PasswordVerdict::Refused}, {"ab12é4", PasswordVerdict::Refused},
        {"ßabcd", PasswordVerdict::Refused},        // six capitals once upper-cased, five typed
        {"２４６８１３", PasswordVerdict::Refused}, // full-width digits
        {" 24681", PasswordVerdict::Refused},       {"24681 ", PasswordVerdict::Refused},   {"246\t13", PasswordVerdict::Refused},
        {"24 813", PasswordVerdict::NotNumeric}, // a blank inside is a character like any other
        {"a#1-B!", PasswordVerdict::NotNumeric},    {"246813", PasswordVerdict::Accepted},
    };
    for (const auto& c : cases) {
        // The table holds UTF-8 text. fromLatin1(), which serves the other tables, would turn each
        // byte into a character of its own and so test different lengths.
        const QString typed = QString::fromUtf8(c.typed);
        // The same text is given twice, so a refusal can only come from the text itself and not
        // from a failed confirmation.
        EXPECT_EQ(CheckSecurityPassword(typed, typed), c.verdict) << c.typed;
        // This table holds no denied word, so Refused stands for a malformed password in each row
        // and the two functions must agree.
        EXPECT_EQ(IsWellFormedSecurityPassword(typed), c.verdict != PasswordVerdict::Refused) << c.typed;
    }
}

TEST(SettingsRules, MealPeriodsMustCoverTheDay)
{
    using P = QList<QPair<QString, QString>>;
    // A period includes its last minute, so the next one begins a minute after it ends: 09:59 is
    // followed by 10:00. The last period runs over midnight and its 05:59 has to meet the 06:00 of
    // the first.
    const P day = {{"06:00", "09:59"}, {"10:00", "13:59"}, {"14:00", "19:59"}, {"20:00", "05:59"}};
    EXPECT_EQ(CheckMealPeriodsContinuous(day), PeriodsVerdict::Continuous);
    // An empty list has a verdict of its own, so that the window can ask for periods instead of
    // reporting a gap.
    EXPECT_EQ(CheckMealPeriodsContinuous({}), PeriodsVerdict::NoPeriods);
    // A one-minute gap after each period in turn, and an overlap.
    for (int i = 0; i < day.size(); ++i) {
        // Work on a fresh copy each time, so that exactly one edge is wrong. For i = 0 the end
        // moves from 09:59 to 09:58 and the minute 09:59 belongs to no period; for i = 3 the gap
        // lies at the join between the last period and the first.
        P gap = day;
        const QTime end = QTime::fromString(gap[i].second, "HH:mm").addSecs(-60);
        gap[i].second = end.toString("HH:mm");
        EXPECT_EQ(CheckMealPeriodsContinuous(gap), PeriodsVerdict::NotContinuous) << i;
        P overlap = day;
        // Here the end moves from 09:59 to 10:00, so that minute is claimed by two periods.
        overlap[i].second = QTime::fromString(day[i].second, "HH:mm").addSecs(60).toString("HH:mm");
        EXPECT_EQ(CheckMealPeriodsContinuous(overlap), PeriodsVerdict::NotContinuous) << i;
    }
    // A single period has to join up with itself: the minute after 23:59 is its own begin, 00:00.
    EXPECT_EQ(CheckMealPeriodsContinuous({{"00:00", "23:59"}}), PeriodsVerdict::Continuous);
    // A text that is not a time gives NotContinuous, so the check copes with unreadable values
    // without failing.
    EXPECT_EQ(CheckMealPeriodsContinuous({{"6:00", "xx"}}), PeriodsVerdict::NotContinuous);
}

TEST(SettingsRules, TimesAndKeys)
{
    // Blanks around the time are dropped and the hour is padded to two digits. Seconds are cut
    // off, not rounded, so 06:05:59 stays 06:05.
    EXPECT_EQ(NormaliseTime(" 6:05 ").value_or("-"), "06:05");
    EXPECT_EQ(NormaliseTime("06:05:59").value_or("-"), "06:05");
    EXPECT_FALSE(NormaliseTime("25:00"));
    EXPECT_FALSE(NormaliseTime(""));
    EXPECT_FALSE(NormaliseTime("abc"));

    // Box i is character i of the stored text, counted from the left, so clearing box 12 puts the
    // 0 in the thirteenth place. Both directions are checked, since a text that is built one way
    // and read the other would move keys to other boxes.
    QList<bool> keys(16, true);
    keys[12] = false;
    EXPECT_EQ(BuildKeyValue(keys), "1111111111110111");
    EXPECT_EQ(KeyBoxes("1111111111110111").value(), keys);
    // A text of the wrong length gives no list at all rather than one filled up with guesses.
    EXPECT_FALSE(KeyBoxes("111"));
    EXPECT_EQ(KeyCaptions().size(), 16);
}

// The statements the pages send stand in the statement corpus as they are
// sent, so the corpus run checks them on the embedded database.
TEST(SettingsRules, ThePagesStatementsAreInTheCorpus)
{
    const QStringList corpus = testsupport::corpusTexts(QStringLiteral(CANTEEN_SOURCE_DIR "/tests/corpus/settings.sql"));
    // Stop here if nothing was read. Otherwise the loop would report each statement as missing and
    // hide the real cause.
    ASSERT_FALSE(corpus.isEmpty());
    // The loop variable is a copy because replace() changes the string in place. Line ends are
    // brought to a plain line feed so that the comparison does not depend on how the source was
    // checked out.
    for (QString s : settings_sql::All())
        EXPECT_TRUE(corpus.contains(s.replace(QLatin1String("\r\n"), QLatin1String("\n"))))
            << "not in the corpus: " << s.toStdString();
}

TEST(SettingsRules, CardTestTextHasALinePerSector)
{
    // An empty optional stands for a sector that could not be read. Sectors 0 to 2 carry text and
    // 3 to 15 do not, which gives the 13 lines counted at the end.
    QList<std::optional<QString>> sectors;
    for (int s = 0; s < 16; ++s)
        sectors << (s < 3 ? std::optional<QString>(QStringLiteral("DATA%1").arg(s)) : std::nullopt);
    const QString text = CardTestText(sectors);
    const QStringList lines = text.split('\n');
    // One heading and sixteen sectors make 17 lines, so sector n stands in line n + 1. The
    // assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], "测试结果：");
    EXPECT_EQ(lines[1], "第00区: DATA0");
    EXPECT_EQ(lines[16], "第15区: 已加密或已损坏");
    EXPECT_EQ(lines.filter(QRegularExpression("已加密或已损坏$")).size(), 13);
}

// ---- the window -----------------------------------------------------------------------------

class SettingsTest : public TermConsoleTest {
protected:
    // Builds a window on the fixture's database. The connection has to be attached before load(),
    // which fills the pages. The window is not shown, so tests that use it this way ask isHidden()
    // and not isVisible(). The caller owns the window, and a second call gives a new one that sees
    // what the first has stored.
    std::unique_ptr<Tfrm_Cy_SetParam> open()
    {
        auto w = std::make_unique<Tfrm_Cy_SetParam>();
        w->attachConnection(&site.db());
        w->load();
        return w;
    }
    // Reads the stored value from the table itself, so that a test checks what was written and not
    // what the window happens to show.
    QString param(const char* name)
    {
        return scalar(QStringLiteral("select ParaValue from cyParam where ParaName = '%1'").arg(name));
    }
    // Takes the class number, which starts at 1, while the tree counts its rows from 0. A class
    // has to be selected before its fields are used, since the group of fields is disabled until
    // then.
    void selectClass(Tfrm_Cy_SetParam& w, int n)
    {
        w.cardClassPage->tvClass->setCurrentItem(w.cardClassPage->tvClass->topLevelItem(n - 1));
    }
    // The edits stand in the same order as CardClassLimitFields(), so the position of the name is
    // the index of the edit. The name must be in that list, because indexOf() gives -1 for any
    // other.
    QLineEdit* limit(Tfrm_Cy_SetParam& w, const char* field)
    {
        return w.cardClassPage->edtLimits[int(CardClassLimitFields().indexOf(QString::fromLatin1(field)))];
    }
    // The field name goes into the statement as a column name, so pass only column names written
    // out in the tests.
    QString classValue(const char* field, int n = 1)
    {
        return scalar(QStringLiteral("select %1 from cyCardClass where ClassNO = %2").arg(field).arg(n));
    }
    // Finds the edit through the panel's binding of field names to widgets. The result is null if
    // the field is bound to some other kind of widget, so use it only for fields with a line edit.
    static QLineEdit* edit(RecordPanel* p, const char* field)
    {
        return qobject_cast<QLineEdit*>(p->Fields.widget(QString::fromLatin1(field)));
    }
};

TEST_F(SettingsTest, PagesAndTheirButtons)
{
    auto w = open();
    QStringList pages;
    for (int i = 0; i < w->PSet->count(); ++i)
        pages << w->PSet->tabText(i);
    // The order matters as much as the captions: the loop below and the tests that switch pages
    // address the tabs by index.
    EXPECT_EQ(pages, (QStringList{"基础参数", "设置卡类", "设备位置", "就餐时段", "报餐时段", "套餐设置", "其它设置"}));
    EXPECT_EQ(w->windowTitle(), "设置餐饮参数");
    for (int i = 0; i < 7; ++i) {
        w->PSet->setCurrentIndex(i);
        // Only the first two pages have the OK button. isHidden() tells whether the button itself
        // was hidden; isVisible() would be false throughout, as the window is not on screen.
        EXPECT_EQ(!w->btnOK->isHidden(), i < 2) << i;
    }
    EXPECT_TRUE(w->basePage->btnCardTest->isHidden());
    w->basePage->toggleCardTest();
    EXPECT_FALSE(w->basePage->btnCardTest->isHidden());
    w->basePage->toggleCardTest();
    EXPECT_TRUE(w->basePage->btnCardTest->isHidden());
    EXPECT_EQ(w->basePage->edtPwd1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->basePage->edtPwd2->echoMode(), QLineEdit::Password);
    w->basePage->edtPwd1->setText("abc123");
    // Qt takes the mask character from the style, so this pins the asterisk as well as the masking
    // itself.
    EXPECT_EQ(w->basePage->edtPwd1->displayText(), "******");
    EXPECT_TRUE(w->basePage->edtCompany->isReadOnly());
    EXPECT_EQ(w->basePage->edtCompany->text(), "本单位");
    EXPECT_TRUE(w->basePage->chkTCP->isChecked());
    EXPECT_FALSE(w->basePage->chkSerial->isChecked());
    EXPECT_EQ(w->basePage->dtpYXRQ->date(), QDate(2030, 12, 31));
}

// The pages of records in browse mode and the company name: read-only, and
// they look it; a field being edited looks editable.
TEST_F(SettingsTest, ReadOnlyFieldsLookReadOnly)
{
    auto w = open();
    w->show();
    EXPECT_FALSE(looksEditable(w->basePage->edtCompany));
    EXPECT_TRUE(looksEditable(w->basePage->edtPwd1));
    // The pages of meal periods show their rows once visited.
    for (int i = 0; i < w->PSet->count(); ++i)
        w->PSet->setCurrentIndex(i);
    // The type is spelled out because the pages are of different classes, from which a plain
    // braced list could not deduce a common one. The meal page holds its panel as a member, while
    // the others are used as panels themselves.
    for (RecordPanel* panel :
         std::initializer_list<RecordPanel*>{w->locationPage, w->mealPage->panel, w->mealOrderPage, w->setMealPage}) {
        const QList<QLineEdit*> edits = panel->findChildren<QLineEdit*>();
        int readOnly = 0;
        for (QLineEdit* e : edits) {
            if (!e->isReadOnly())
                continue;
            ++readOnly;
            EXPECT_FALSE(looksEditable(e)) << panel->objectName().toStdString() << " " << e->objectName().toStdString();
        }
        // Without this count the loop would also pass on a page that has no read-only edit at all.
        EXPECT_GT(readOnly, 0) << panel->objectName().toStdString();
    }
    w->locationPage->editRow();
    ASSERT_TRUE(w->locationPage->editing());
    int editable = 0;
    for (QLineEdit* e : w->locationPage->findChildren<QLineEdit*>()) {
        // While a row is being edited, the look of each edit must follow its read-only state in
        // both directions.
        EXPECT_EQ(looksEditable(e), !e->isReadOnly()) << e->objectName().toStdString();
        editable += e->isReadOnly() ? 0 : 1;
    }
    EXPECT_GT(editable, 0);
    // The location code stays closed even during an edit. It is the key of the row and is filled
    // in by the page when a row is inserted.
    EXPECT_FALSE(looksEditable(w->locationPage->findChild<QLineEdit*>(QStringLiteral("edtQYNO"))));
    w->locationPage->cancelRow();
}

TEST_F(SettingsTest, SchemaUpkeepCreatesTheSetMeals)
{
    // With the table gone, opening the window has to create it again and fill it with one set meal
    // for each letter from A to Z.
    exec("drop table cytcsz");
    auto w = open();
    EXPECT_EQ(count("select count(*) from cytcsz"), 26);
    EXPECT_EQ(scalar("select tcmc from cytcsz where tcbh = 'Z'"), "套餐Z");
    // The page already has the new rows in the same opening, so the upkeep must run before the
    // page opens its query.
    EXPECT_EQ(w->setMealPage->QY.recordCount(), 26);
}

TEST_F(SettingsTest, FirstOpeningOnAnEmptyCardClassTable)
{
    // Opening the window on an empty table has to add the eight classes, each named after its
    // number.
    exec("delete from cyCardClass");
    auto w = open();
    ASSERT_EQ(count("select count(*) from cyCardClass"), 8);
    EXPECT_EQ(classValue("ClassName", 3), "3卡类");
    ASSERT_EQ(w->cardClassPage->tvClass->topLevelItemCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w->cardClassPage->tvClass->topLevelItem(i)->text(0), QStringLiteral("%1卡类").arg(i + 1));
    // No class is selected after opening. The data set stays empty and the group disabled until
    // one is chosen, so nothing can be typed without a row to store it in.
    EXPECT_TRUE(w->cardClassPage->dsClass.isEmpty());
    EXPECT_FALSE(w->cardClassPage->gbClass->isEnabled());
    selectClass(*w, 2);
    EXPECT_TRUE(w->cardClassPage->gbClass->isEnabled());
    EXPECT_EQ(w->cardClassPage->edtClassName->text(), "2卡类");
}

TEST_F(SettingsTest, SecurityPasswordOfLettersAfterTwoQuestions)
{
    auto w = open();
    w->basePage->edtPwd1->setText("abcdef");
    w->basePage->edtPwd2->setText("ABCDEF");
    // Answers are queued in the order in which the questions come: Yes to going on in spite of the
    // letters, then Ok to the warning that the password cannot be changed later.
    prompter.answer(ui::Answer::Yes).answer(ui::Answer::Ok);
    w->basePage->saveSecurityPassword();
    EXPECT_EQ(prompter.texts(), (QStringList{"密码必须为数字，不能包含字母，请重新输入!", "确认要继续吗？",
                                             "安全密码一旦确认，将不可修改，\r\r确认要继续吗？", "密码已经生效!"}));
    // The password is stored in capitals and then as Base64, so abcdef becomes ABCDEF and then
    // QUJDREVG.
    EXPECT_EQ(param("SYSMM"), "QUJDREVG");
    EXPECT_TRUE(domain::SecurityPasswordSet(con()));
    EXPECT_FALSE(w->basePage->edtPwd1->isEnabled());
    EXPECT_TRUE(w->basePage->btnSavePwd->isHidden());

    // Once set, a new window shows it disabled.
    auto again = open();
    EXPECT_FALSE(again->basePage->edtPwd2->isEnabled());
    EXPECT_TRUE(again->basePage->btnSavePwd->isHidden());
}

TEST_F(SettingsTest, WeakOrMistypedPasswordsAreRefused)
{
    auto w = open();
    // One digit repeated, two entries that differ, nothing at all, and seven digits. Each has to
    // end in the same single message, before any question is asked, which is why no answer is
    // queued.
    for (auto [a, b] : {std::pair{"888888", "888888"}, {"135790", "135709"}, {"", ""}, {"1357901", "1357901"}}) {
        prompter.clear();
        w->basePage->edtPwd1->setText(a);
        w->basePage->edtPwd2->setText(b);
        w->basePage->saveSecurityPassword();
        EXPECT_EQ(prompter.texts(), QStringList{"密码无效或为弱密码，请重新输入6位密码!"}) << a;
    }
    // Cancel at the last question, No after the letters warning.
    prompter.clear();
    w->basePage->edtPwd1->setText("246813");
    w->basePage->edtPwd2->setText("246813");
    // Digits skip the question about letters, so this Cancel meets the final one. The No further
    // down meets the question about letters. The texts are not cleared in between, so the last
    // check covers both attempts.
    prompter.answer(ui::Answer::Cancel);
    w->basePage->saveSecurityPassword();
    w->basePage->edtPwd1->setText("qwerty");
    w->basePage->edtPwd2->setText("qwerty");
    prompter.answer(ui::Answer::No);
    w->basePage->saveSecurityPassword();
    EXPECT_EQ(param("SYSMM"), "");
    EXPECT_FALSE(prompter.texts().contains("密码已经生效!"));
}

// Six Chinese characters are refused with the window's text, even by a
// user who would answer every question; nothing is written.
TEST_F(SettingsTest, PasswordOfWideCharactersIsRefusedAndNothingIsWritten)
{
    auto w = open();
    for (const char* typed : {"密码密码密码", " 24681", "24681 "}) {
        prompter.clear();
        prompter.answer(ui::Answer::Yes).answer(ui::Answer::Ok);
        w->basePage->edtPwd1->setText(QString::fromUtf8(typed));
        w->basePage->edtPwd2->setText(QString::fromUtf8(typed));
        w->basePage->saveSecurityPassword();
        EXPECT_EQ(prompter.texts(), QStringList{"密码无效或为弱密码，请重新输入6位密码!"}) << typed;
        // value(0) gives a default record when the list is empty, so a missing message fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(prompter.records().value(0).kind, ui::MessageKind::Information);
        EXPECT_EQ(param("SYSMM"), "") << typed;
        EXPECT_TRUE(w->basePage->btnSavePwd->isEnabled());
    }
    EXPECT_EQ(domain::SecurityPasswordState(con()), domain::StoredPasswordState::NotSet);
}

// A site where an older version stored six wide characters is told so on
// opening and may set a valid password again, once.
TEST_F(SettingsTest, AnUnusableStoredPasswordIsToldAndCanBeSetAgain)
{
    // Six Chinese characters are 18 bytes in UTF-8 and 24 characters in Base64. The text decodes
    // without error, so only a check of the decoded password can tell that it is unusable.
    exec(QStringLiteral("update cyParam set ParaValue = '%1' where ParaName = 'SYSMM'")
             .arg(QString::fromLatin1(QStringLiteral("密码密码密码").toUtf8().toBase64())));
    ASSERT_EQ(domain::SecurityPasswordState(con()), domain::StoredPasswordState::Unusable);
    auto w = open();
    // This has to be an assertion, because first() below needs a record.
    ASSERT_EQ(prompter.records().size(), 1);
    EXPECT_EQ(prompter.records().first().kind, ui::MessageKind::Warning);
    EXPECT_EQ(prompter.records().first().text, kUnusablePasswordSettingsText);
    EXPECT_TRUE(w->basePage->edtPwd1->isEnabled());
    EXPECT_TRUE(w->basePage->btnSavePwd->isEnabled());
    EXPECT_FALSE(w->basePage->btnSavePwd->isHidden());
    EXPECT_FALSE(w->basePage->lblPwdState->isHidden());

    prompter.clear();
    w->basePage->edtPwd1->setText("246813");
    w->basePage->edtPwd2->setText("246813");
    // One answer is enough here: a password of digits brings up only the final question.
    prompter.answer(ui::Answer::Ok);
    w->basePage->saveSecurityPassword();
    EXPECT_EQ(lastText(), "密码已经生效!");
    EXPECT_EQ(param("SYSMM"), QString::fromLatin1(QByteArray("246813").toBase64()));
    EXPECT_EQ(domain::SecurityPasswordState(con()), domain::StoredPasswordState::Usable);
    // Saving updates the open window too: the notice goes away and the fields close without the
    // window being opened again.
    EXPECT_TRUE(w->basePage->lblPwdState->isHidden());
    EXPECT_FALSE(w->basePage->edtPwd1->isEnabled());

    // Now set: the next opening says nothing and keeps it.
    prompter.clear();
    auto again = open();
    EXPECT_TRUE(prompter.records().isEmpty());
    EXPECT_FALSE(again->basePage->edtPwd1->isEnabled());
    EXPECT_TRUE(again->basePage->btnSavePwd->isHidden());
}

TEST_F(SettingsTest, MissingPasswordRowIsCreatedAndOnlyAStoredPasswordIsReported)
{
    // With the row gone, an update alone would change nothing, so the password is stored only if
    // the row is created as well.
    exec("delete from cyParam where ParaName = 'SYSMM'");
    auto w = open();
    w->basePage->edtPwd1->setText("246813");
    w->basePage->edtPwd2->setText("246813");
    prompter.answer(ui::Answer::Ok);
    w->basePage->saveSecurityPassword();
    EXPECT_EQ(lastText(), "密码已经生效!");
    EXPECT_EQ(param("SYSMM"), QString::fromLatin1(QByteArray("246813").toBase64()));

    // A failing store reports the server's error, never success.
    exec("delete from cyParam where ParaName = 'SYSMM'");
    // Open the window while the table still exists and drop it afterwards, so that the failure
    // falls on the save and not on the loading.
    auto failing = open();
    exec("drop table cyParam");
    prompter.clear();
    failing->basePage->edtPwd1->setText("246813");
    failing->basePage->edtPwd2->setText("246813");
    prompter.answer(ui::Answer::Ok);
    failing->basePage->saveSecurityPassword();
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_FALSE(prompter.texts().contains("密码已经生效!"));
    // The button stays usable after a failed save, so that the user can try again.
    EXPECT_TRUE(failing->basePage->btnSavePwd->isEnabled());
}

TEST_F(SettingsTest, CardValidityDateRowIsCreatedWhenMissing)
{
    exec("delete from cyParam where ParaName = 'CardYXRQ'");
    auto w = open();
    // Changing the date stores it at once, without a save button. The first change has to cope
    // with the missing row; the second finds it and must replace the value.
    w->basePage->dtpYXRQ->setDate(QDate(2031, 6, 30));
    EXPECT_EQ(param("CardYXRQ"), "2031-06-30");
    w->basePage->dtpYXRQ->setDate(QDate(2032, 1, 1));
    EXPECT_EQ(param("CardYXRQ"), "2032-01-01");
    EXPECT_TRUE(prompter.records().isEmpty());
}

TEST_F(SettingsTest, LinkKindAndCardIssuerGoToConfig)
{
    exec("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D001', 65021, 'P001', '发卡机', 'COM1', "
         "19200, 'WT08', 'WT08')");
    exec("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D002', 10002, 'P001', '餐饮机', 'COM2', "
         "19200, 'K256', 'K256')");
    exec("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D003', 10003, 'P001', '餐饮机', "
         "'192.168.1.10', 8090, 'RK730', 'RK730')");
    // The issuer is configured before the window opens, since opening is what selects it in the
    // list.
    site.setConfig("cy_para", "FKJ_JH", "10002");
    auto w = open();
    // D001 and D002, both on COM ports, are offered as issuers. D003, which has a network address,
    // is not.
    EXPECT_EQ(w->basePage->cbFKJ->count(), 2);
    EXPECT_EQ(w->basePage->cbFKJ->currentText(), "10002");
    w->basePage->setLinkKind(false);
    QString v;
    domain::ReadConfigValue(site.configPath(), "cy_para", "TCP", v);
    // The value reads the other way round from its name: 1 under TCP stands for the serial link.
    EXPECT_EQ(v, "1");
    EXPECT_TRUE(w->basePage->chkSerial->isChecked());
    EXPECT_FALSE(w->basePage->chkTCP->isChecked());
    // Serial link and an issuer other than 65021: no disabling of the management cards.
    EXPECT_FALSE(w->basePage->btnDisableRecharge->isEnabled());
    w->basePage->cbFKJ->setCurrentIndex(0);
    // The box is moved first and the handler is then called with the same index, as after a choice
    // by the user. Over the serial link the button depends on the issuer, so choosing 65021
    // enables it.
    w->basePage->chooseCardIssuer(0);
    domain::ReadConfigValue(site.configPath(), "cy_para", "FKJ_JH", v);
    EXPECT_EQ(v, "65021");
    EXPECT_TRUE(w->basePage->btnDisableRecharge->isEnabled());
}

TEST_F(SettingsTest, CardClassFieldsAreClampedAndPosted)
{
    // Remove a marker left in the folder, because its presence alone would let the discount of
    // 100000 through.
    QFile::remove(site.path("tk2.frf"));
    auto w = open();
    selectClass(*w, 1);
    const struct {
        const char* field;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"MaxJeOnce", "1500000", "900000.00"}, {"Xfjg", "2000", "1440"},      {"DayOnce", "300", "255"}, {"zk", "100000", "0.00"},
        {"CardJeMin", "-2", "0.00"},           {"DayTotal", "88.80", "88.80"}};
    for (const auto& c : cases) {
        limit(*w, c.field)->setText(c.typed);
        // Leaving a field is what saves it: the text is clamped, written to the row and put back
        // into the edit in its stored form. Typing 2000 into Xfjg thus leaves 1440 in both places.
        EXPECT_TRUE(w->cardClassPage->cardClassFieldLeft(c.field)) << c.field;
        EXPECT_EQ(classValue(c.field), c.stored) << c.field;
        EXPECT_EQ(limit(*w, c.field)->text(), c.stored) << c.field;
    }
    // With the marker file the larger discount stays.
    QFile marker(site.path("tk2.frf"));
    // An empty file is enough. The window is already open at this point, so the marker has to be
    // looked up when the field is checked and not once on opening.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    limit(*w, "zk")->setText("100000");
    EXPECT_TRUE(w->cardClassPage->cardClassFieldLeft("zk"));
    EXPECT_EQ(classValue("zk"), "100000.00");
}

TEST_F(SettingsTest, CardClassBadInputIsRefusedAndNothingIsWritten)
{
    auto w = open();
    selectClass(*w, 1);
    // Start from a value that is not zero, so that a refused text stored as zero would be noticed.
    limit(*w, "MaxJeOnce")->setText("12.00");
    ASSERT_TRUE(w->cardClassPage->cardClassFieldLeft("MaxJeOnce"));
    for (const char* field : {"DayOnce", "MaxJeOnce", "DayTotal", "CardJeMin", "CardJeMax", "Xfjg", "zk"})
        for (const char* typed : {"", "abc", "1.2.3"}) {
            const QString before = classValue(field);
            prompter.clear();
            limit(*w, field)->setText(typed);
            EXPECT_FALSE(w->cardClassPage->cardClassFieldLeft(field)) << field << " " << typed;
            // One message for each refused field: neither silence nor a second message for the
            // same mistake.
            EXPECT_EQ(prompter.texts().size(), 1);
            EXPECT_EQ(classValue(field), before) << field;
        }
    prompter.clear();
    // A name made only of blanks counts as empty.
    w->cardClassPage->edtClassName->setText("   ");
    EXPECT_FALSE(w->cardClassPage->cardClassFieldLeft("ClassName"));
    EXPECT_EQ(lastText(), "卡类名称不能为空！");
    w->cardClassPage->edtClassName->setText(QString(20, QChar(0x6559)));
    EXPECT_FALSE(w->cardClassPage->cardClassFieldLeft("ClassName"));
    EXPECT_EQ(classValue("ClassName"), "1卡类");

    w->cardClassPage->edtClassName->setText("教师");
    EXPECT_TRUE(w->cardClassPage->cardClassFieldLeft("ClassName"));
    EXPECT_EQ(classValue("ClassName"), "教师");
    // The tree shows the new name straight away, without the window being loaded again.
    EXPECT_EQ(w->cardClassPage->tvClass->topLevelItem(0)->text(0), "教师");
}

TEST_F(SettingsTest, MealPeriodCheckAndPostSteps)
{
    auto w = open();
    w->PSet->setCurrentIndex(kMealPage);
    w->mealPage->checkMealPeriods();
    EXPECT_EQ(lastText(), "餐次时间正确！");

    RecordPanel* p = w->mealPage->panel;
    ASSERT_TRUE(p->QY.locate("XH", "C002"));
    p->editRow();
    // The end moves to a minute before 15:59, which leaves a gap in front of the next period.
    edit(p, "EndTime")->setText("15:58");
    w->mealPage->checkMealPeriods(); // posts the pending edit first
    EXPECT_EQ(lastText(), "餐次时间不连续，请重新设置！");
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(scalar("select EndTime from cycanci where XH = 'C002'"), "15:58");
    // Posting and checking must leave the user on the row that was being edited, not back on the
    // first one.
    EXPECT_EQ(FieldText(p->QY.value("XH")), "C002");

    p->editRow();
    edit(p, "EndTime")->setText("15:59");
    edit(p, "BeginTime")->setText("0:00");
    // Posting does not look at the other periods: this row now overlaps C001, which begins at
    // 06:00, and is stored all the same. Only checkMealPeriods() compares the rows with each
    // other.
    ASSERT_TRUE(p->postRow()) << lastText().toStdString();
    // Midnight as a begin becomes one minute past it.
    EXPECT_EQ(scalar("select BeginTime from cycanci where XH = 'C002'"), "00:01");

    // The rows are deleted behind the window's back, so the check has to read the table and not
    // the rows already on the page.
    exec("delete from cycanci");
    w->mealPage->checkMealPeriods();
    EXPECT_EQ(lastText(), "没有餐次, 请设置餐次记录！");
}

TEST_F(SettingsTest, CrossDayOrdersRewriteTheOrderWindows)
{
    auto w = open();
    w->PSet->setCurrentIndex(kMealOrderPage);
    RecordPanel* p = w->mealOrderPage;
    ASSERT_TRUE(p->QY.locate("XH", "C001"));
    p->editRow();
    w->mealOrderPage->chkCrossDay->setChecked(true);
    // The times are closed for typing while the box is checked, as posting works them out itself.
    EXPECT_FALSE(edit(p, "bcBeginTime")->isEnabled());
    ASSERT_TRUE(p->postRow()) << lastText().toStdString();
    // The box is set on one row, but it holds for all four periods.
    EXPECT_EQ(count("select count(*) from cycanci where bcyxkc = 1"), 4);
    EXPECT_EQ(scalar("select bcBeginTime from cycanci where XH = 'C001'"), "00:00");
    // The order window closes half an hour before the meal: C001 begins at 06:00, so its orders
    // end at 05:30.
    EXPECT_EQ(scalar("select bcEndTime from cycanci where XH = 'C001'"), "05:30");
    EXPECT_EQ(scalar("select bcEndTime from cycanci where XH = 'C003'"), "15:30");
    EXPECT_EQ(FieldText(p->QY.value("XH")), "C001");
}

TEST_F(SettingsTest, MealPeriodBadInputAndRefusedRows)
{
    auto w = open();
    w->PSet->setCurrentIndex(kMealPage);
    RecordPanel* p = w->mealPage->panel;
    // The cases run on the first row, C001. A null message marks the one case that has to be
    // stored, an empty bak. AutoDE is tried just past its limit of 100. The long name has eleven
    // Chinese characters, which count as 22 against the limit of 20.
    const struct {
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"CCName", "", "餐次名称不能为空！"},
        {"BeginTime", "", "开始时间不能为空！"},
        {"EndTime", "", "结束时间不能为空！"},
        {"BeginTime", "25:00", "时间格式无效！"},
        {"EndTime", "abc", "时间格式无效！"},
        {"AutoDE", "x", "自动定额金额必须是数字！"},
        {"AutoDE", "101", "自动定额金额必须在0到100之间！"},
        {"CCName", "早餐早餐早餐早餐早餐早", "餐次名称不能超过20个字符（10个汉字）！"},
        {"bak", "", nullptr},
    };
    for (const auto& c : cases) {
        p->editRow();
        edit(p, c.field)->setText(c.typed);
        if (!c.message) {
            EXPECT_TRUE(p->postRow()) << lastText().toStdString();
            continue;
        }
        EXPECT_FALSE(p->postRow()) << c.field;
        EXPECT_EQ(lastText(), QString::fromUtf8(c.message)) << c.field;
        EXPECT_EQ(scalar("select BeginTime from cycanci where XH = 'C001'"), "06:00");
        EXPECT_EQ(scalar("select CCName from cycanci where XH = 'C001'"), "早餐");
        // A refused post leaves the row in edit mode, so it has to be cancelled before the next
        // case begins.
        p->cancelRow();
    }
    w->PSet->setCurrentIndex(kMealOrderPage);
    RecordPanel* o = w->mealOrderPage;
    o->editRow();
    edit(o, "bcBeginTime")->setText("x");
    EXPECT_FALSE(o->postRow());
    EXPECT_EQ(lastText(), "报餐开始时间错误！");
    // There is no second editRow(), because the row is still being edited after the refusal. The
    // time has to be put right first, or its message would come up again in place of the one about
    // the minutes.
    edit(o, "bcBeginTime")->setText("0:01");
    edit(o, "bctqfz")->setText("300");
    EXPECT_FALSE(o->postRow());
    EXPECT_EQ(lastText(), "提前报餐分钟数必须在0到240之间！");
    o->cancelRow();

    p->insertRow();
    EXPECT_EQ(lastText(), "目前不支持新增餐次！");
    // The refused insert must not leave the panel in edit mode with an empty row.
    EXPECT_FALSE(p->editing());
    EXPECT_FALSE(p->deleteRow());
    EXPECT_EQ(lastText(), "只允许修改不能删除！");
    EXPECT_EQ(count("select count(*) from cycanci"), 4);
}

TEST_F(SettingsTest, SetMealsCanOnlyBeEdited)
{
    auto w = open();
    RecordPanel* p = w->setMealPage;
    p->insertRow();
    EXPECT_EQ(lastText(), "只允许修改不能新建和删除！");
    EXPECT_FALSE(p->deleteRow());
    EXPECT_EQ(count("select count(*) from cytcsz"), 26);
    // A blank name counts as empty. An empty price and one that is no number get the same message
    // as a negative one, while a price with three decimals is refused rather than rounded.
    const struct {
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {{"tcmc", " ", "套餐称不能为空！"},
                 {"tcje", "-1", "套餐价格不能小于零！"},
                 {"tcje", "", "套餐价格不能小于零！"},
                 {"tcje", "abc", "套餐价格不能小于零！"},
                 {"bDate", "", "开始时间不能为空！"},
                 {"eDate", "", "结束时间不能为空！"},
                 {"eDate", "2030-13-45", "日期格式无效！"},
                 {"tcje", "1.234", "套餐价格最多两位小数！"},
                 {"tcmc", "套餐套餐套餐套餐套餐套餐套餐套餐套餐套餐套餐套餐套餐", "套餐名称不能超过50个字符（25个汉字）！"}};
    for (const auto& c : cases) {
        p->editRow();
        edit(p, c.field)->setText(c.typed);
        EXPECT_FALSE(p->postRow()) << c.field;
        EXPECT_EQ(lastText(), QString::fromUtf8(c.message)) << c.field << " " << c.typed;
        p->cancelRow();
    }
    EXPECT_EQ(scalar("select tcje from cytcsz where tcbh = 'A'"), "0.00");
    p->editRow();
    edit(p, "tcmc")->setText("红烧肉套餐");
    edit(p, "tcje")->setText("12.50");
    ASSERT_TRUE(p->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select tcmc from cytcsz where tcbh = 'A'"), "红烧肉套餐");
    EXPECT_EQ(scalar("select tcje from cytcsz where tcbh = 'A'"), "12.50");
}

TEST_F(SettingsTest, LocationsGetCodesAndAreKeptWhileInUse)
{
    // This device stands at location P001, which is what later keeps that location from being
    // deleted.
    exec("insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D001', 10002, 'P001', '餐饮机', "
         "'192.168.1.10', 8090, 'RK730', 'RK730')");
    auto w = open();
    RecordPanel* p = w->locationPage;
    EXPECT_EQ(p->grid->cellText(0, 2), "一食堂");
    p->insertRow();
    // The page suggests the next free code; with P001 as the only location that is P002.
    EXPECT_EQ(edit(p, "QYNO")->text(), "P002");
    EXPECT_FALSE(p->postRow());
    EXPECT_EQ(lastText(), "位置名称不能为空！");
    // Eleven Chinese characters count as 22, over the limit of 20. An organisation is chosen as
    // well, so that the length is the only thing wrong.
    edit(p, "QyName")->setText("二楼二楼二楼二楼二楼二");
    w->locationPage->cbJG->setCurrentIndex(0);
    EXPECT_FALSE(p->postRow());
    EXPECT_EQ(lastText(), "位置名称不能超过20个字符（10个汉字）！");
    edit(p, "QyName")->setText("二楼");
    // Index -1 means that nothing is chosen. The name is valid by now, so the check gets as far as
    // the organisation.
    w->locationPage->cbJG->setCurrentIndex(-1);
    EXPECT_FALSE(p->postRow());
    EXPECT_EQ(lastText(), "所属机构不能为空！");
    EXPECT_EQ(count("select count(*) from cyQiYu"), 1);
    w->locationPage->cbJG->setCurrentIndex(0);
    ASSERT_TRUE(p->postRow()) << lastText().toStdString();
    EXPECT_EQ(scalar("select JGNO from cyQiYu where QYNO = 'P002'"), "G001");

    ASSERT_TRUE(p->QY.locate("QYNO", "P001"));
    // The question is answered with Ok, so it must be the check for use that stops the deletion,
    // not the user.
    prompter.answer(ui::Answer::Ok);
    EXPECT_FALSE(p->deleteRow());
    EXPECT_EQ(lastText(), "P001这条记录已被使用，不能删除！");
    ASSERT_TRUE(p->QY.locate("QYNO", "P002"));
    prompter.answer(ui::Answer::Ok);
    EXPECT_TRUE(p->deleteRow());
    EXPECT_EQ(count("select count(*) from cyQiYu"), 1);
}

TEST_F(SettingsTest, KeysAndReceiptTextsAreSaved)
{
    // Without a stored value all boxes start unchecked, and closing the window has to create the
    // row.
    exec("delete from cyParam where ParaName = 'bKeyValue'");
    auto w = open();
    for (auto* box : w->otherPage->chkKeys)
        EXPECT_FALSE(box->isChecked());
    for (int i : {0, 1, 12, 15})
        w->otherPage->chkKeys[i]->setChecked(true);
    w->otherPage->edtPrintTitle->setText("一食堂小票");
    w->otherPage->receiptFieldLeft("PRINT_TITLE");
    // Closing by way of reject() saves the keys too; accept() does the same further down. Boxes 0,
    // 1, 12 and 15 give 1100000000001001, and adding box 13 turns the ending 1001 into 1101.
    w->reject();
    EXPECT_EQ(param("bKeyValue"), "1100000000001001");
    QString v;
    domain::ReadConfigValue(site.configPath(), "cy_para", "PRINT_TITLE", v);
    EXPECT_EQ(v, "一食堂小票");

    auto again = open();
    EXPECT_TRUE(again->otherPage->chkKeys[12]->isChecked());
    EXPECT_FALSE(again->otherPage->chkKeys[13]->isChecked());
    EXPECT_EQ(again->otherPage->edtPrintTitle->text(), "一食堂小票");
    again->otherPage->chkKeys[13]->setChecked(true);
    again->accept();
    EXPECT_EQ(param("bKeyValue"), "1100000000001101");
}

TEST_F(SettingsTest, DisablingManagementCardsNeedsTheAdministratorCode)
{
    // One card of level 9 and one of level 1. Only the first may end up with State 1, which shows
    // that ordinary cards are left alone.
    exec("insert into cyCard(kh, CardLevel, State) values(1, 9, 0)");
    exec("insert into cyCard(kh, CardLevel, State) values(10001, 1, 0)");
    auto w = open();
    prompter.answer(ui::Answer::Yes);
    answerAdminCode("WRONG");
    w->basePage->disableRecharge();
    EXPECT_EQ(count("select count(*) from cyCard where State = 1"), 0);
    // After No the administrator code is not asked for, so none is prepared here.
    prompter.answer(ui::Answer::No);
    w->basePage->disableRecharge();
    EXPECT_EQ(count("select count(*) from cyCard where State = 1"), 0);
    prompter.answer(ui::Answer::Yes);
    // Blanks around the code are ignored.
    answerAdminCode(" zkvrt8461 ");
    w->basePage->disableRecharge();
    EXPECT_EQ(count("select count(*) from cyCard where State = 1"), 1);
    EXPECT_EQ(scalar("select State from cyCard where kh = 1"), "1");
    EXPECT_TRUE(lastText().startsWith("操作完成，请同步黑名单使管理卡在终端失效！"));
}

TEST_F(SettingsTest, CardTestReadsSixteenSectors)
{
    site.setConfig("cy_para", "FKJ_JH", "65021");
    auto w = open();
    // The configuration names an issuer, but cyDevice has no row for it yet, so the test ends
    // before any terminal is contacted.
    w->basePage->cardTest();
    EXPECT_EQ(prompter.last()->title, "验证管理卡");
    EXPECT_EQ(lastText(), "获取发卡机参数失败，请设定发卡机！");

    QString error;
    ASSERT_TRUE(sim::installDrivers(site.folder() + QStringLiteral("CY"), &error)) << error.toStdString();
    sim::TermSim terminals;
    // The simulator is started on port 0 and its real port is asked for afterwards, so it has to
    // run before the device row can be written.
    ASSERT_TRUE(terminals.start({{65021, "WT08", "127.0.0.12", 0, "发卡机", QString()}}, &error)) << error.toStdString();
    exec(QStringLiteral(
             "insert into cyDevice(DeviceNO, JH, PZNO, DevType, IP, Port, xh2, xh) values('D001', 65021, 'P001', '发卡机', "
             "'127.0.0.12', %1, 'WT08', 'WT08')")
             .arg(terminals.port(65021)));
    sim::SimCard card;
    card.number = 1;
    card.classCode = 85;
    // Bit n stands for sector n. 0xFFF8 has bits 0 to 2 clear and 3 to 15 set, which makes 13
    // sectors unreadable.
    card.unreadableSectors = 0xFFF8; // sectors 3 to 15
    terminals.setCard(65021, card);
    // The window was opened before the device row existed, so the card test has to look the issuer
    // up again on each run.
    w->basePage->cardTest();
    EXPECT_EQ(prompter.last()->title, "读卡信息");
    const QStringList lines = lastText().split('\n');
    ASSERT_EQ(lines.size(), 17) << lastText().toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("已加密或已损坏$")).size(), 13);
    EXPECT_TRUE(lines[1].startsWith("第00区: 0000000001"));
    // The driver library is loaded only for the run and has to be released afterwards, and after a
    // failed run as well.
    EXPECT_FALSE(domain::DriverLibraryLoaded());

    // Another run (the gathering service, a job) holds the issuer: the
    // window waits for it and, when the wait ends, leaves the issuer alone.
    OwnerLock other;
    // The lock's name is made from the address and port of the terminal, so it is the one the
    // window asks for. The text names the holder, its process and the time; the window shows them
    // in its message.
    ASSERT_EQ(other.tryTake(TerminalLockFolder(), TerminalLockName(QStringLiteral("127.0.0.12"), terminals.port(65021)),
                            "canteen-svc\n1\n2026-03-31 10:00:00\n"),
              OwnerLock::Result::Taken);
    const int waitLimit = TerminalWaitLimit();
    // With a limit of 0 the window gives up at once instead of holding up the test. The limit is
    // shared by the whole program, so the old value is put back right after the call.
    SetTerminalWaitLimit(0);
    const int before = terminals.terminal(65021).operations.size();
    w->basePage->cardTest();
    SetTerminalWaitLimit(waitLimit);
    // The same number of operations as before proves that nothing was sent to an issuer held by
    // someone else.
    EXPECT_EQ(terminals.terminal(65021).operations.size(), before);
    EXPECT_TRUE(lastText().startsWith("127.0.0.12 发卡机正被其他程序使用，请稍后再试！\n占用者：canteen-svc（进程 1，"))
        << lastText().toStdString();
    // The lock has to go first, or the next run would report the issuer as in use and not as
    // unreachable.
    other.release();

    terminals.stop();
    w->basePage->cardTest();
    EXPECT_EQ(lastText(), "127.0.0.12 发卡机通信失败！");
    EXPECT_FALSE(domain::DriverLibraryLoaded());
}

} // namespace

namespace {

TEST_F(SettingsTest, ClosingPostsPendingEditsOrStaysOpen)
{
    auto w = open();
    // The window has to be shown here, since the test tells open from closed by isVisible().
    w->show();
    RecordPanel* p = w->setMealPage;
    p->editRow();
    edit(p, "tcje")->setText("-3");
    w->reject();
    EXPECT_EQ(lastText(), "套餐价格不能小于零！");
    EXPECT_TRUE(w->isVisible());
    // Closing brings the page with the refused row to the front, so that the user sees what the
    // message is about.
    EXPECT_EQ(w->PSet->currentIndex(), kSetMealPage);
    // The row is still in edit mode after the refused close, so the price can simply be corrected.
    // The second close posts it.
    edit(p, "tcje")->setText("8.00");
    w->reject();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(scalar("select tcje from cytcsz where tcbh = 'A'"), "8.00");
}

} // namespace

namespace {

TEST_F(SettingsTest, OrganisationButtonReloadsTheList)
{
    auto w = open();
    // The callback is registered before the call that opens the window and runs while that window
    // is open. It adds the organisation directly in the table, so the page learns of it only by
    // reading the list again.
    runner.then([this](QWidget& orgs) {
        EXPECT_EQ(orgs.windowTitle(), "设置机构信息");
        exec("insert into cyJG(JGBh, JGName) values('G002', '二食堂')");
    });
    w->locationPage->editOrganisations();
    EXPECT_EQ(w->locationPage->cbJG->count(), 2);
    // Reloading must not move the choice to the new entry.
    EXPECT_EQ(w->locationPage->cbJG->currentText(), "一食堂");
}

} // namespace

namespace {

TEST_F(SettingsTest, AServerErrorInACheckIsShownAndNothingIsDeleted)
{
    auto w = open();
    // The table is dropped after the window has loaded, so that the check for devices at the
    // location is what fails. A failed check must not be taken for "not in use", or the location
    // would be deleted.
    exec("drop table cyDevice");
    prompter.answer(ui::Answer::Ok);
    EXPECT_FALSE(w->locationPage->deleteRow());
    EXPECT_EQ(prompter.last()->kind, ui::MessageKind::Error);
    EXPECT_EQ(count("select count(*) from cyQiYu"), 1);
}

} // namespace
