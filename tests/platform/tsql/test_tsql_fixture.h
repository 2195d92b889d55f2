#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/sqlite/sqlite_connection.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace canteen::db::testing {

// A statement written as SQL Server's reference describes it, with its
// documented outcome.
struct DocumentedCase {
    const char* rule; // the documented rule and its page
    const char* sql;
    const char* value;           // the first row, fields joined by '|'; nullptr: `error`
    const char* error = nullptr; // the start of the statement's error
};

// A fresh database file per test, the clock fixed at 2023-06-02 10:30.
class TsqlTest : public ::testing::Test {
protected:
    // Each case gives its value, or fails with its error.
    void checkCases(const std::vector<DocumentedCase>& cases)
    {
        for (const DocumentedCase& c : cases) {
            if (c.value) {
                QString got;
                try {
                    got = one(QString::fromUtf8(c.sql));
                } catch (const DbError& e) {
                    got = QStringLiteral("error: ") + e.message();
                }
                EXPECT_EQ(got, QString::fromUtf8(c.value)) << c.rule << "\n  " << c.sql;
            } else {
                const QString e = errorOf(QString::fromUtf8(c.sql));
                EXPECT_TRUE(e.startsWith(QString::fromUtf8(c.error)))
                    << c.rule << "\n  " << c.sql << "\n  gave: " << e.toStdString();
            }
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        conn = std::make_unique<SqliteConnection>(dir.filePath("t.db"));
    }

    // Rows of a query as text: fields separated by '|', null as "NULL".
    QStringList rows(const QString& sql, const Params& params = {})
    {
        auto ds = conn->query(sql, params);
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ds->fieldCount(); ++c) {
                const Value v = ds->valueAt(r, c);
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            }
            out << cells.join('|');
        }
        return out;
    }
    QString one(const QString& sql, const Params& params = {})
    {
        const QStringList r = rows(sql, params);
        return r.isEmpty() ? QStringLiteral("<no row>") : r.first();
    }
    // The message of the DbError a batch throws; "" when it runs.
    QString errorOf(const QString& sql)
    {
        try {
            conn->execute(sql);
        } catch (const DbError& e) {
            return e.message();
        }
        return QString();
    }

    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2023, 6, 2), QTime(10, 30))};
    ScopedClock clockGuard{clock};
    std::unique_ptr<SqliteConnection> conn;
};

} // namespace canteen::db::testing
