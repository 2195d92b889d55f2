// The administrator code: salted hashes in the site's database, the
// shipped one until the site sets its own; Config.ini has no say.
#include <gtest/gtest.h>

#include <QFile>

#include "domain/site/admin_code.h"
#include "domain/site/config.h"
#include "platform/core/clock.h"
#include "platform/core/password_hash.h"
#include "platform/db/dataset.h"
#include "test_site.h"

using namespace canteen;
using namespace canteen::domain;

namespace {

class AdminCodeTest : public ::testing::Test {
protected:
    testsupport::TestSite site;
    FixedClock clock{QDateTime(QDate(2026, 11, 3), QTime(9, 30))};
    ScopedClock clockGuard{clock};

    QString rows()
    {
        auto ds = site.db().query(QStringLiteral("select CodeKind, SetBy, SetTime from cyAdminCode order by CodeKind"));
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->valueAt(r, 0).toString() + QLatin1Char('|') + ds->valueAt(r, 1).toString() + QLatin1Char('|') +
                       ds->valueAt(r, 2).toString().left(16);
        return out.join(QLatin1Char('\n'));
    }
    QString hashOf(const char* kind)
    {
        auto ds = site.db().query(QStringLiteral("select CodeHash from cyAdminCode where CodeKind = ?"),
                                  {db::Value(QString::fromLatin1(kind))});
        return ds->isEmpty() ? QString() : ds->valueAt(0, 0).toString();
    }
    QByteArray configBytes()
    {
        QFile f(site.configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(AdminCodeTest, ShippedCodeUntilTheSiteSetsItsOwn)
{
    EXPECT_TRUE(AdminCodeIsDefault(site.db()));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral(" zkvrt8461 ")));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QString()));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("   ")));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT846")));

    const QByteArray configBefore = configBytes();
    SetAdminCode(site.db(), QStringLiteral(" new7code "), QStringLiteral("0021"));
    EXPECT_FALSE(AdminCodeIsDefault(site.db()));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("NEW7CODE")));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("new7code")));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT8461")));
    // Only a salted hash is kept, in the database; the file stays as it was.
    EXPECT_FALSE(hashOf("site").contains(QStringLiteral("NEW7CODE"), Qt::CaseInsensitive));
    EXPECT_TRUE(secretMatchesHash(QStringLiteral("NEW7CODE"), hashOf("site")));
    EXPECT_EQ(configBytes(), configBefore);
    EXPECT_EQ(rows(), QStringLiteral("default||\nsite|0021|2026-11-03 09:30"));

    // Set again: one site row, the newest code.
    SetAdminCode(site.db(), QStringLiteral("third-code"), QString());
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("THIRD-CODE")));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("NEW7CODE")));
    EXPECT_EQ(rows(), QStringLiteral("default||\nsite||2026-11-03 09:30"));
    EXPECT_FALSE(secretMatchesHash(QStringLiteral("NEW9"), QStringLiteral("plain-text")));
}

// Config.ini is the operators' file: a hash written into it changes nothing
// once the database keeps the code.
TEST_F(AdminCodeTest, AHashInConfigIniOpensNothing)
{
    site.setConfig(QStringLiteral("Site"), QStringLiteral("AdminCodeHash"), makeSecretHash(QStringLiteral("OPERATOR1"), 1000));
    ASSERT_TRUE(LoadSiteSettings(site.configPath()));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("OPERATOR1")));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT8461")));
    EXPECT_TRUE(AdminCodeIsDefault(site.db()));
}

// A database made before the table existed gets it with the same shipped
// row the schema writes; a code an older version kept in Config.ini is
// carried over once, and the file's key emptied.
TEST_F(AdminCodeTest, UpgradeOfAnOlderDatabase)
{
    const QString seeded = hashOf("default");
    ASSERT_FALSE(seeded.isEmpty());
    EXPECT_TRUE(secretMatchesHash(QStringLiteral("ZKVRT8461"), seeded));

    site.db().execute(QStringLiteral("drop table cyAdminCode"));
    EXPECT_TRUE(AdminCodeIsDefault(site.db()));
    EXPECT_EQ(hashOf("default"), seeded);
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT8461")));

    site.db().execute(QStringLiteral("drop table cyAdminCode"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("AdminCodeHash"), makeSecretHash(QStringLiteral("OLDSITE9"), 1000));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("oldsite9")));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT8461")));
    EXPECT_FALSE(AdminCodeIsDefault(site.db()));
    QString left;
    ASSERT_TRUE(ReadConfigValue(site.configPath(), QStringLiteral("Site"), QStringLiteral("AdminCodeHash"), left));
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(rows(), QStringLiteral("default||\nsite|Config.ini|2026-11-03 09:30"));

    // Later edits of the file change nothing.
    site.setConfig(QStringLiteral("Site"), QStringLiteral("AdminCodeHash"), makeSecretHash(QStringLiteral("OPERATOR1"), 1000));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("OPERATOR1")));
    EXPECT_TRUE(AdminCodeMatches(site.db(), QStringLiteral("OLDSITE9")));
}

// Rows deleted by hand leave nothing that matches: the guarded operations
// stay closed rather than open.
TEST_F(AdminCodeTest, AnEmptiedTableMatchesNothing)
{
    site.db().execute(QStringLiteral("delete from cyAdminCode"));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("ZKVRT8461")));
    site.db().execute(QStringLiteral("insert into cyAdminCode(CodeKind, CodeHash) values('site', 'NEW7CODE')"));
    EXPECT_FALSE(AdminCodeMatches(site.db(), QStringLiteral("NEW7CODE"))); // a clear text is no hash
}

TEST_F(AdminCodeTest, NewCodesThatAreRefused)
{
    struct Case {
        const char* code;
        bool refused;
    } cases[] = {
        {"new7code", false},
        {"  ab12cd  ", false},
        {"a b c d", false},
        {"abc12", true},                             // too short
        {"123456789012345678901234567890123", true}, // 33 characters
        {"密码密码密码", true},
        {"abc\tdef", true},
        {"zkvrt8461", true}, // the shipped code
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!AdminCodeRefusal(site.db(), QString::fromUtf8(c.code)).isEmpty(), c.refused) << c.code;
}

} // namespace
