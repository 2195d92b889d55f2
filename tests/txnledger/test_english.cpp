// The transaction reports in English: with Language=2 every window and
// dialog they open shows no Chinese character in its visible texts, every
// key of Chinese.ini has its English, and with Language=1 the windows keep
// the system's Chinese texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "common/localise.h"
#include "common/reports/early_lunch_window.h"
#include "common/reports/print.h"
#include "common/reports/results_window.h"
#include "domain/site/config.h"
#include "english_texts.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/text/inifile.h"
#include "platform/ui/data_grid.h"
#include "txn_fixture.h"
#include "txnledger/meal_order_window.h"

using namespace canteen;

namespace {

class EnglishTest : public testsupport::TxnWindowTest {
protected:
    void SetUp() override
    {
        prepare({QStringLiteral("tests/txnledger/golden/base.sql"), QStringLiteral("tests/txnledger/meal_orders/fixture.sql")});
        kept = domain::Module().settings.languageName;
        domain::Module().settings.languageName = QStringLiteral("English");
    }
    void TearDown() override { domain::Module().settings.languageName = kept; }

    // Checks the window shown, then closes it.
    std::function<void(QWidget&)> check(QStringList& found, QStringList& seen)
    {
        return [&found, &seen](QWidget& w) {
            seen << w.objectName();
            found << testsupport::chineseTexts(w);
        };
    }

    QString kept;
};

TEST_F(EnglishTest, EveryWindowOfTheTransactionReportsShowsEnglish)
{
    common::ScopedLocalising localising;
    QStringList found, seen;
    auto w = openMay();
    common::LocaliseWindow(*w);
    w->show();
    found << testsupport::chineseTexts(*w);
    // The summaries in the window's grids and the anomaly list.
    for (int mode = 1; mode <= 4; ++mode) {
        w->SetViewMode(mode);
        found << testsupport::chineseTexts(*w);
    }
    w->SetViewMode(0);
    // The results window (with its chart and print preview), the meal-order
    // summary, the column chooser, the field query.
    runner.then([&](QWidget& results) {
        check(found, seen)(results);
        auto& r = static_cast<common::TfrmRepEX&>(results);
        for (const QString& t : {r.chart().title, r.chart().series.value(0).name})
            if (testsupport::hasChinese(t))
                found << QStringLiteral("chart: ") + t;
        runner.then(check(found, seen));
        r.ToolButton7->click();
    });
    w->ComboBox2->setCurrentIndex(3);
    w->doSummary();
    runner.then(check(found, seen));
    w->doMealOrderSummary();
    runner.then(check(found, seen));
    w->doChooseColumns();
    w->doQuery();
    runner.then(check(found, seen));
    w->doFieldQuery();
    runner.then(check(found, seen));
    w->doPrint();
    // The early-lunch list.
    common::TfrmRqSet list;
    list.setConnection(&site.db());
    common::LocaliseWindow(list);
    found << testsupport::chineseTexts(list);
    // Messages: a summary without a kind.
    w->ComboBox2->setCurrentIndex(-1);
    w->doSummary();
    for (const auto& m : prompter.records())
        if (testsupport::hasChinese(m.title + m.text))
            found << QStringLiteral("message: ") + m.title + QStringLiteral(" ") + m.text;

    EXPECT_GE(seen.size(), 5) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// The system's texts the summaries write into their rows ("合计：",
// "押金合计：", "未消餐") show in English in every grid they reach; the rows
// keep them.
TEST_F(EnglishTest, TheSummariesRowTextsShowEnglish)
{
    text::IniFile chinese;
    chinese.load(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Language/Chinese.ini"));
    const QStringList rowTexts = chinese.keys(QStringLiteral("Rows"));
    ASSERT_TRUE(rowTexts.contains(QStringLiteral("押金合计：")));
    common::ScopedLocalising localising;
    auto w = openMay();
    common::LocaliseWindow(*w);
    w->show();
    QStringList shown, kept;
    const auto cells = [&](QWidget& window) {
        for (ui::DataGrid* grid : window.findChildren<ui::DataGrid*>()) {
            if (!grid->isVisibleTo(&window))
                continue;
            for (int r = 0; r < grid->gridModel()->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c) {
                    if (rowTexts.contains(grid->cellText(r, c).trimmed()))
                        shown << window.objectName() + QLatin1Char(' ') + grid->objectName() + QStringLiteral(": ") +
                                     grid->cellText(r, c);
                    if (rowTexts.contains(grid->displayText(r, c).trimmed()))
                        kept << grid->displayText(r, c).trimmed();
                }
        }
    };
    runner.setFallback(cells);
    for (int kind = 0; kind < w->ComboBox2->count(); ++kind) {
        w->ComboBox2->setCurrentIndex(kind);
        w->doSummary();
        cells(*w);
    }
    w->doMealOrderSummary();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    // The rows hold the system's texts: the summaries did write some.
    EXPECT_FALSE(kept.isEmpty());
}

// A report template's title, column titles, sums labels and fixed texts in
// English, the figures and names as they are.
TEST_F(EnglishTest, TheReportTemplatesTextsShowEnglish)
{
    QStringList found;
    const QDir folder(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Rpt/CY"));
    for (const QString& name : folder.entryList({QStringLiteral("*.frf")})) {
        report::Report rpt;
        rpt.load(folder.filePath(name));
        common::FillReportTexts(rpt, QDate(2026, 5, 1), QDate(2026, 5, 31));
        const report::Template& t = rpt.reportTemplate();
        QStringList texts{t.title};
        for (const report::Column& c : t.columns)
            texts << c.title;
        for (const report::Band& b : t.bands) {
            texts << b.label;
            for (const report::TextObject& o : b.objects)
                if (o.name != QLatin1String("Memo_GSName") && o.name != QLatin1String("Memo_Maker"))
                    texts << o.text;
        }
        for (const QString& text : texts)
            if (testsupport::hasChinese(text))
                found << name + QStringLiteral(": ") + text;
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// With the Chinese language file the windows keep their texts as designed.
TEST_F(EnglishTest, TheChineseFileKeepsTheSystemsTexts)
{
    domain::Module().settings.languageName = QStringLiteral("Chinese");
    const auto texts = [](QWidget& w) {
        QStringList all;
        for (const auto& [key, text] : common::FormTexts(w))
            all << key + QLatin1Char('=') + text;
        return all;
    };
    auto w = openMay();
    common::TfrmRqSet list;
    TfrmBccx orders;
    common::TfrmRepEX results;
    for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&list), static_cast<QWidget*>(&orders),
                            static_cast<QWidget*>(&results)}) {
        const QStringList designed = texts(*window);
        common::LocaliseWindow(*window);
        EXPECT_EQ(texts(*window).join(QLatin1Char('\n')).toStdString(), designed.join(QLatin1Char('\n')).toStdString())
            << window->objectName().toStdString();
    }
}

// Qt's own texts (the standard buttons of its dialogs) follow the language.
TEST(QtTranslations, StandardButtonsFollowTheLanguage)
{
    testsupport::app();
    const auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    common::InstallQtTranslations(QStringLiteral("Chinese"));
    EXPECT_TRUE(testsupport::hasChinese(cancelText())) << cancelText().toStdString();
    common::InstallQtTranslations(QStringLiteral("English"));
    EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

// Every key of the Chinese language file has its English.
TEST(LanguageFiles, EveryChineseKeyHasItsEnglish)
{
    const auto read = [](const char* name) {
        text::IniFile f;
        f.load(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Language/") + QString::fromLatin1(name));
        return f;
    };
    const text::IniFile chinese = read("Chinese.ini");
    const text::IniFile english = read("English.ini");
    QStringList missing;
    int keys = 0;
    for (const QString& section : chinese.sections())
        for (const QString& key : chinese.keys(section)) {
            ++keys;
            if (english.value(section, key).trimmed().isEmpty() && !chinese.value(section, key).trimmed().isEmpty())
                missing << section + QLatin1Char('/') + key;
            else if (testsupport::hasChinese(english.value(section, key)))
                missing << section + QLatin1Char('/') + key + QStringLiteral(" (still Chinese)");
        }
    EXPECT_GT(keys, 100);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
