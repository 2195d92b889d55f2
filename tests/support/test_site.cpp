#include "test_site.h"

#include <QDirIterator>
#include <stdexcept>

#include "schema/schema.h"

namespace canteen::testsupport {

namespace {
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        QDir().mkpath(QFileInfo(dst).absolutePath());
        QFile::copy(src, dst);
    }
}
} // namespace

TestSite::TestSite(bool withSchema)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    folder_ = dir_.path() + QLatin1Char('/');
    copyTree(QStringLiteral(CANTEEN_SOURCE_DIR "/site/Language"), folder_ + QStringLiteral("Language"));
    QFile config(configPath());
    config.open(QIODevice::WriteOnly);
    config.write("[Config]\r\nDB_type=1\r\nLanguage=1\r\nSkin_NO=01\r\ndebug=0\r\n\r\n[cy_para]\r\nTCP=0\r\n");
    config.close();
    HostEnvironment::setHostFolder(folder_);
    HostEnvironment::setTempFolder(folder_ + QStringLiteral("tmp"));
    QDir().mkpath(folder_ + QStringLiteral("tmp"));
    connection_ = db::openConnection(QStringLiteral("sqlite:") + databasePath());
    if (withSchema)
        schema::createDatabase(*connection_);
}

TestSite::~TestSite()
{
    connection_.reset();
    HostEnvironment::setHostFolder(QString());
    HostEnvironment::setTempFolder(QString());
}

void TestSite::setConfig(const QString& section, const QString& key, const QString& value)
{
    text::writeIniValue(configPath(), section, key, value);
}

void TestSite::removeConfig(const QString& section, const QString& key)
{
    text::IniFile ini;
    ini.load(configPath());
    ini.removeKey(section, key);
    ini.save();
}

} // namespace canteen::testsupport
