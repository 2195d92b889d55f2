// The terminal administration in English: with Language=2 the window, its
// terminal tree, the registry, the seven settings pages, the organisations,
// the maintenance console, the history gathering and the wait window show
// no Chinese character in their visible texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

#include "common/dialogs.h"
#include "common/localise.h"
#include "domain/common/dbhelpers.h"
#include "domain/site/config.h"
#include "english_texts.h"
#include "platform/ui/check_tree.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "termconsole/gather_his_date.h"
#include "termconsole/main_window.h"
#include "termconsole/orgs/console_window.h"
#include "termconsole/orgs/orgs_window.h"
#include "termconsole/registry/registry_window.h"
#include "termconsole/settings/card_class_page.h"
#include "termconsole/settings/settings_window.h"
#include "termconsole/terminal_actions.h"
#include "test_app.h"
#include "test_site.h"

using namespace canteen;
using namespace canteen::termconsole;

namespace {

// Fixture for walking windows with the language switched to English. Each walk adds what it finds
// to found instead of failing at once, so one run reports all leftover Chinese texts together when
// a test finally expects found to be empty. The demo data holds Chinese names of its own, so a
// text counts only after those names are taken out.
class TermEnglish : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::app();
        domain::SetDbKind(1);
        schema::fillDemoData(site.db(), 1, QDate(2026, 12, 30));
        // Saved here and put back in TearDown, because the setting lives outside the fixture and
        // would otherwise carry over into later tests.
        kept = domain::Module().settings.languageName;
        domain::Module().settings.languageName = QStringLiteral("English");
    }
    void TearDown() override
    {
        domain::Module().settings.languageName = kept;
        domain::SetDbKind(0);
    }

    // The Chinese `window` shows, then of each of its tree items.
    void walk(QWidget& window)
    {
        seen << window.objectName();
        // A text listed as Chinese is tested again without the site's names, since a label that
        // merely quotes a terminal or location is allowed.
        for (const QString& text : testsupport::chineseTexts(window))
            if (testsupport::hasChinese(withoutSiteNames(text)))
                found << text;
        for (QTreeWidget* tree : window.findChildren<QTreeWidget*>()) {
            // Visibility is judged relative to the window, so a tree on a page that is not showing
            // is left out.
            if (!tree->isVisibleTo(&window))
                continue;
            // The iterator also reaches nested items and those under collapsed parents.
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < tree->columnCount(); ++c)
                    if (testsupport::hasChinese(withoutSiteNames((*it)->text(c))))
                        found << window.objectName() + QStringLiteral(" tree: ") + (*it)->text(c);
        }
    }
    // `text` without the names the site gave its terminals, locations,
    // organisations and card classes (the site's data, not the system's texts).
    QString withoutSiteNames(QString text)
    {
        // The names are read once, at the first text checked, and kept for the rest of the test; a
        // name added to the database later would not be taken out.
        if (siteNames.isEmpty()) {
            for (const char* sql : {"select DevType from cyDevice", "select QyName from cyQiYu", "select JGName from cyJG",
                                    "select ClassName from cyCardClass"}) {
                auto ds = site.db().query(QString::fromLatin1(sql));
                for (int r = 0; r < ds->recordCount(); ++r)
                    siteNames << ds->valueAt(r, 0).toString().trimmed();
            }
            // Longest first, so a name inside another goes with it.
            std::sort(siteNames.begin(), siteNames.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        }
        // The order matters here: with the names AB and ABC, removing AB first would leave C
        // behind, to be reported as a system text.
        for (const QString& name : siteNames)
            if (!name.isEmpty())
                text.remove(name);
        return text;
    }
    // Goes through all records from the start each time, so a second call may list a message
    // twice. That does no harm, as the tests only ask whether found is empty.
    void walkMessages()
    {
        for (const auto& m : prompter.records())
            if (testsupport::hasChinese(withoutSiteNames(m.title + m.text)))
                found << QStringLiteral("message: ") + m.title + QLatin1Char(' ') + m.text;
    }

    QString kept;
    testsupport::TestSite site;
    // Prompter and runner are declared before their guards: members are destroyed in reverse
    // order, so each guard goes while the object it refers to still exists.
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter prompterGuard{prompter};
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner runnerGuard{runner};
    QStringList found, seen, siteNames;
};

TEST_F(TermEnglish, TheAdministrationWindowAndItsTerminalTreeShowEnglish)
{
    // Declared before the window, so it is still in force when the window is destroyed.
    common::ScopedLocalising localising;
    Tfrm_TermConsole w;
    w.attachConnection(&site.db());
    common::LocaliseWindow(w);
    w.setWindowTitle(QStringLiteral("Terminal administration")); // the host's caption
    w.show();
    QApplication::processEvents();
    // Called directly, so the test need not wait for the timer to fire.
    w.Timer1Timer();
    walkMessages();
    // An assertion that stops the test, because the lines below use the first top-level item and
    // its first child.
    ASSERT_GT(w.tree()->topLevelItemCount(), 0) << found.join(QLatin1Char('\n')).toStdString();
    ASSERT_GT(w.tree()->topLevelItem(0)->childCount(), 0); // the demo site's terminals
    walk(w);
    // The single-terminal commands: nothing chosen, then a terminal chosen and
    // the question answered no.
    for (const auto& command : {&Tfrm_TermConsole::miTimeClick, &Tfrm_TermConsole::miParamClick, &Tfrm_TermConsole::miGatherClick,
                                &Tfrm_TermConsole::miBlackClick, &Tfrm_TermConsole::miInitClick}) {
        w.tree()->setCurrentItem(w.tree()->topLevelItem(0));
        (w.*command)();
        w.tree()->setCurrentItem(w.tree()->topLevelItem(0)->child(0));
        // The answer is queued before the command that will ask for it.
        prompter.answer(ui::Answer::No);
        (w.*command)();
    }
    // Five commands, each run twice, give 10 messages. The records are not cleared in between, so
    // this also shows that opening the window raised none.
    EXPECT_EQ(prompter.records().size(), 10);
    walkMessages();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TermEnglish, TheRegistrySettingsOrganisationsAndConsoleShowEnglish)
{
    common::ScopedLocalising localising;
    // The handler must be queued before the call that opens the modal window, which is what runs
    // it.
    runner.then([&](QWidget& registry) {
        walk(registry);
        auto& r = static_cast<TfrmZdSet&>(registry);
        // The row is put into editing and the window walked again, so texts that appear only while
        // editing are covered; cancelRow then drops the edit.
        r.QY.moveTo(1);
        r.Panel->editRow();
        walk(registry);
        r.Panel->cancelRow();
    });
    OpenTerminalRegistry(nullptr, site.db());
    for (int page = kBasePage; page <= kOtherPage; ++page) {
        // Capturing page by reference works because the handler runs inside the
        // OpenCanteenSettings call of the same pass.
        runner.then([&](QWidget& settings) {
            auto& s = static_cast<Tfrm_Cy_SetParam&>(settings);
            // A class is selected first, so the page is walked with a current item.
            if (page == kCardClassPage)
                s.cardClassPage->tvClass->setCurrentItem(s.cardClassPage->tvClass->topLevelItem(0));
            walk(settings);
        });
        OpenCanteenSettings(nullptr, site.db(), page);
    }
    runner.then([&](QWidget& orgs) { walk(orgs); });
    OpenOrganisations(nullptr, site.db());
    // The administrator-code prompt, refused; then the console itself.
    runner.then([&](QWidget& ask) { walk(ask); });
    OpenMaintenanceConsole(nullptr, site.db());
    TFsql console;
    console.attachConnection(&site.db());
    common::LocaliseWindow(console);
    console.show();
    console.loadTables();
    console.openTable(QStringLiteral("cyDevice"));
    walk(console);
    TfrmGatherHisDate history(site.db(), QStringLiteral("admin"));
    common::LocaliseWindow(history);
    history.show();
    QApplication::processEvents();
    walk(history);
    walkMessages();
    // Checked beside found, since found would also be empty if a window had never been walked.
    EXPECT_TRUE(runner.problems().isEmpty()) << runner.problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

} // namespace
