// A site's own values of the keys, masks and codes the system agrees on.
#include <gtest/gtest.h>

#include "domain/site/config.h"
#include "test_site.h"

using namespace canteen;

namespace {

class SiteSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { domain::setSiteSettings(shipped); }
    const domain::SiteSettings shipped = domain::siteSettings();
    testsupport::TestSite site{false};
};

TEST_F(SiteSettingsTest, SiteValuesReplaceTheDefaultsAndBadOnesAreIgnored)
{
    site.setConfig(QStringLiteral("Site"), QStringLiteral("OperatorRecordKey"), QStringLiteral("3C"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("TerminalPasswordMask"), QStringLiteral("0102030405ff"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("CardIssuerAddress"), QStringLiteral("127.0.0.9"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("TerminalCodePage"), QStringLiteral("utf-8"));
    ASSERT_TRUE(domain::LoadSiteSettings(site.configPath()));
    EXPECT_EQ(domain::siteSettings().terminalCodePage, text::CodePage::Utf8);
    EXPECT_EQ(domain::siteSettings().operatorRecordKey, 0x3C);
    EXPECT_EQ(domain::siteSettings().terminalPasswordMask.toHex(), QByteArray("0102030405ff"));
    EXPECT_EQ(domain::siteSettings().cardIssuerDefaultAddress, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(domain::siteSettings().fkWebKeyDefault, shipped.fkWebKeyDefault);

    domain::setSiteSettings(shipped);
    site.setConfig(QStringLiteral("Site"), QStringLiteral("OperatorRecordKey"), QStringLiteral("3C5"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("TerminalPasswordMask"), QStringLiteral("01020304"));
    site.setConfig(QStringLiteral("Site"), QStringLiteral("TerminalCodePage"), QStringLiteral("Big5"));
    ASSERT_TRUE(domain::LoadSiteSettings(site.configPath()));
    EXPECT_EQ(domain::siteSettings().terminalCodePage, text::CodePage::Gbk);
    EXPECT_EQ(domain::siteSettings().operatorRecordKey, shipped.operatorRecordKey);
    EXPECT_EQ(domain::siteSettings().terminalPasswordMask, shipped.terminalPasswordMask);
    EXPECT_FALSE(domain::LoadSiteSettings(site.path(QStringLiteral("none.ini"))));
}

} // namespace
