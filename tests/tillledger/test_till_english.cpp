// The income/expense reports in English: with Language=2 the window, its
// summaries, the results window and the dialogs it opens show no Chinese
// character in their visible texts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QScopeGuard>

#include "common/localise.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "english_texts.h"
#include "scripted_seams.h"
#include "test_app.h"
#include "test_site.h"
#include "till_fixture.h"
#include "tillledger/main_window.h"

using namespace canteen;

namespace {

class TillEnglish : public ::testing::Test, protected testsupport::ScriptedSeams {
protected:
    void SetUp() override
    {
        testsupport::app();
        tilltest::FillLedger(site.db());
        kept = domain::Module().settings.languageName;
        domain::Module().settings.languageName = QStringLiteral("English");
    }
    void TearDown() override { domain::Module().settings.languageName = kept; }
    QString kept;
    testsupport::TestSite site;
};

TEST_F(TillEnglish, TheWindowItsSummariesAndDialogsShowEnglish)
{
    domain::SetDbKind(2);
    const auto kind = qScopeGuard([] { domain::SetDbKind(0); });
    common::ScopedLocalising localising;
    Tfrm_TillLedger w;
    w.attachConnection(&site.db());
    common::LocaliseWindow(w);
    w.setWindowTitle(QStringLiteral("Income/Expense Details")); // the host's caption
    w.openWindow();
    w.bDate->setDate(QDate(2026, 3, 1));
    w.eDate->setDate(QDate(2026, 3, 31));
    w.show();
    QStringList found = testsupport::chineseTexts(w);
    QStringList seen;
    const auto check = [&](QWidget& shown) {
        seen << shown.objectName();
        found << testsupport::chineseTexts(shown);
    };
    // The summary by terminal in the window's grid; the early lunches in the
    // results window; a summary without a kind.
    w.ComboHZ->setCurrentIndex(0);
    w.btEdit->click();
    found << testsupport::chineseTexts(w);
    runner.then(check);
    w.ComboHZ->setCurrentIndex(2);
    w.btEdit->click();
    w.ComboHZ->setCurrentIndex(-1);
    w.btEdit->click();
    for (const auto& m : prompter.records())
        if (testsupport::hasChinese(m.title + m.text))
            found << QStringLiteral("message: ") + m.title + QLatin1Char(' ') + m.text;
    EXPECT_EQ(seen, QStringList{QStringLiteral("frmRepEX")});
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
