#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

#include "domain/ledger/record_store.h"
#include "platform/core/clock.h"
#include "platform/db/connection.h"
#include "platform/ui/modal_runner.h"
#include "platform/ui/prompter.h"
#include "schema/schema.h"
#include "test_app.h"
#include "test_site.h"
#include "txnledger/main_window.h"

namespace canteen::testsupport {

// Runs a T-SQL script file (batches separated by GO lines) on a connection.
inline void runScriptFile(db::Connection& connection, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("cannot read ") + path);
    for (const QString& batch : schema::splitBatches(QString::fromUtf8(f.readAll())))
        connection.execute(batch);
}

// What the transaction window tests share: a fresh site, the clock fixed at
// 2026-06-10 10:00, a scripted prompter and modal runner installed while the
// test lives; prepare() runs the test's fixture scripts (paths below the
// source folder) and openMay() shows the window over May.
class TxnWindowTest : public ::testing::Test {
protected:
    void prepare(const QStringList& scripts)
    {
        app();
        domain::SetStoreVariant(domain::StoreVariant::Report);
        for (const QString& script : scripts)
            runScriptFile(site.db(), QStringLiteral(CANTEEN_SOURCE_DIR "/") + script);
    }
    std::unique_ptr<Tfrm_TxnLedger> openMay()
    {
        auto w = std::make_unique<Tfrm_TxnLedger>();
        w->attachConnection(&site.db());
        w->doShow();
        w->setDateRange(QDate(2026, 5, 1), QDate(2026, 5, 31));
        return w;
    }

    TestSite site;
    FixedClock clock{QDateTime(QDate(2026, 6, 10), QTime(10, 0))};
    ScopedClock useClock{clock};
    ui::ScriptedPrompter prompter;
    ui::ScopedPrompter usePrompter{prompter};
    ui::ScriptedModalRunner runner;
    ui::ScopedModalRunner useRunner{runner};
};

} // namespace canteen::testsupport
