/*
 * Holds the keys of a site's Config.ini as one list, writes a new file from that list and checks
 * an existing file. The writer walks the list in order and opens a heading whenever the section
 * name changes, so the keys of one section must stand next to each other. The check does not go
 * through the list but tests four settings by hand, so marking a key as required there does not
 * add a check by itself. Problems come back as texts, and an empty list means that none was found.
 */
#include "domain/site/site_config.h"

#include <QDir>
#include <QFileInfo>

#include "domain/site/config.h"
#include "platform/text/codepage.h"
#include "platform/text/filenames.h"
#include "platform/text/inifile.h"

namespace canteen::domain {

namespace {

const QString kConfigSection = QStringLiteral("Config");

// Section and key names are plain Latin characters, but the comments are Chinese literals and have
// to be read as UTF-8 to come out right.
SiteConfigKey key(const char* section, const char* name, const QString& value, const char* comment, bool required = false)
{
    return {QString::fromLatin1(section), QString::fromLatin1(name), value, QString::fromUtf8(comment), required};
}

// A whole number as the plug-ins read one (blanks around it allowed).
bool isWholeNumber(const QString& text)
{
    bool ok = false;
    // toInt also fails on empty text, on fractions and on values beyond the range of int, so "1.5"
    // and "3000000000" are refused, while " 0 " passes.
    text.trimmed().toInt(&ok);
    return ok;
}

// The quotes make an empty or blank value visible in a problem text.
QString quoted(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

QList<SiteConfigKey> SiteConfigKeys()
{
    QList<SiteConfigKey> keys = {
        key("Config", "DB_type", QStringLiteral("1"),
            "数据库类型（必填）：1 按连接的表清单判断表是否存在（内嵌数据库），2 查询 sysobjects（SQL Server）", true),
        key("Config", "Language", QStringLiteral("1"),
            "语言（必填）：1 中文（Language\\Chinese.ini），2 英文（Language\\English.ini）", true),
        key("Config", "Skin_NO", QStringLiteral("01"), "窗口皮肤编号"),
        key("Config", "debug", QStringLiteral("0"),
            "调试标志（必填，整数；缺少或不是整数时各模块提示 Config.ini File Read Error!）", true),
    };
    // The keys the report modules fill in for the suite's other modules.
    bool first = true;
    // Just the first of these keys carries the comment, which then heads the whole run. The others
    // have an empty one, for which the writer puts out no comment line.
    for (const auto& [name, value] : OtherModuleDefaults()) {
        keys << SiteConfigKey{kConfigSection, name, value,
                              first ? QStringLiteral("以下各键属于套件的其他模块：报表模块缺少时写入这些默认值，本系统不使用其值")
                                    : QString(),
                              false};
        first = false;
    }
    // This key still belongs to [Config] and so has to come before the cy_para keys. Placed after
    // them, it would open a second [Config] heading.
    keys << key("Config", "FKGetInfoMins", QStringLiteral("5"), "其他模块按此名读取的 FKGetInfoSec 默认值")
         << key("cy_para", "FKJ_JH", QStringLiteral("0"), "用作发卡机的终端机号（0：无）")
         << key("cy_para", "TCP", QStringLiteral("0"), "设备通讯方式：0 TCP/IP，1 串口")
         << key("cy_para", "PRINT_TITLE", QString(), "带打印机终端的小票抬头")
         << key("cy_para", "PRINT_END", QString(), "带打印机终端的小票结尾")
         << key("cy_para", "LastLogID", QStringLiteral("0"), "日志重放位置（报表窗口维护）")
         << key("app_para", "sbcsdm", QStringLiteral("1"), "终端型号系列：1 或 2（缺少或为空时为 1）")
         << key("Database", "Connection", QStringLiteral("sqlite:canteen.db"),
                "数据库：sqlite:文件（相对站点目录）或 odbc:连接串（其中的 {password} 取自环境变量 CANTEEN_DB_PASSWORD）")
         << key("Service", "GatherSeconds", QStringLiteral("300"), "采集服务（canteen-svc）每轮采集的间隔，秒")
         << key("Service", "BackupTime", QStringLiteral("02:00"), "采集服务每日备份内嵌数据库的时刻 HH:mm（为空：不备份）")
         << key("Service", "BackupKeep", QStringLiteral("7"), "保留最新的备份份数")
         << key("Service", "BackupFolder", QStringLiteral("backup"), "备份目录（相对站点目录）");
    return keys;
}

QByteArray NewSiteConfigBytes()
{
    QStringList lines;
    lines << QStringLiteral("; 餐饮系统站点配置 Config.ini（canteen-host --new-site 写入）")
          << QStringLiteral("; Windows 初始化文件：[节]，键=值，分号开头的行为注释；编码 GBK")
          << QStringLiteral("; 当前操作员记录（[Config] czyxx）由主程序登录时写入，不必手填");
    QString section;
    for (const SiteConfigKey& k : SiteConfigKeys()) {
        // The section starts out empty, so the first key opens a heading as well, set apart from
        // the introductory lines by a blank one.
        if (k.section != section) {
            if (!section.isEmpty() || !lines.isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + k.section + QLatin1Char(']');
            section = k.section;
        }
        if (!k.comment.isEmpty())
            lines << QStringLiteral("; ") + k.comment;
        // A key without a value still gets its line, such as PRINT_TITLE=, ready to be filled in.
        lines << k.key + QLatin1Char('=') + k.value;
    }
    const SiteSettings defaults;
    // The [Site] keys are appended as comment lines and not as list entries, so a new file has the
    // heading but sets none of them.
    lines << QString() << QStringLiteral("[Site]") << QStringLiteral("; 站点自己的取值（可选；缺少或格式不对时用内置值）：")
          << QStringLiteral(";   OperatorRecordKey=两位十六进制，操作员记录的异或键（须与主程序一致）")
          << QStringLiteral(";   TerminalPasswordMask=十二位十六进制，安全密码的掩码（须与终端固件一致）")
          << QStringLiteral(";   FKWebKEYDefault=其他模块 FKWebKEY 的默认值")
          << QStringLiteral(";   CardIssuerAddress=登记表中没有发卡机时的网络地址")
          << QStringLiteral(";   TerminalCodePage=GBK 或 UTF-8，传给终端驱动的文字的编码");
    QByteArray bytes;
    // Each line ends in CR LF whatever the platform, the last one included. The third introductory
    // line names GBK as the encoding, so that text and this code page must change together.
    for (const QString& line : lines)
        bytes += text::encode(line, text::CodePage::Gbk) + "\r\n";
    return bytes;
}

QStringList SiteConfigProblems(const QString& siteFolder)
{
    QString folder = QDir::fromNativeSeparators(siteFolder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The name is matched in any letter case, so a file called config.ini is found too.
    const QString path = text::findPathNoCase(folder, QStringLiteral("Config.ini"));
    // Without the file there is nothing further to test, so this problem is returned alone, as is
    // an unreadable file below.
    if (path.isEmpty())
        return {QStringLiteral("Config.ini missing in %1").arg(QDir::toNativeSeparators(folder))};
    text::IniFile ini;
    // The message gives the loader's own error text if there is one, and otherwise speaks of read
    // permission.
    if (!ini.load(path) || !QFileInfo(path).isReadable())
        return {QStringLiteral("Config.ini: cannot be read (%1)")
                    .arg(ini.errorString().isEmpty() ? QStringLiteral("no read permission") : ini.errorString())};

    QStringList problems;
    const auto value = [&](const QString& section, const QString& name, bool* exists) {
        return ini.value(section, name, exists);
    };
    const auto missing = [](const QString& section, const QString& name) {
        return QStringLiteral("Config.ini: [%1] %2 missing").arg(section, name);
    };

    // One flag serves all the reads below and each read overwrites it, so it has to be tested
    // before the next value is fetched.
    bool exists = false;
    // A key that is present but empty does not count as missing. It fails the comparison with 1
    // and 2 and is reported with its quoted value.
    const QString dbType = value(kConfigSection, QStringLiteral("DB_type"), &exists);
    if (!exists)
        problems << missing(kConfigSection, QStringLiteral("DB_type"));
    else if (dbType.trimmed() != QLatin1String("1") && dbType.trimmed() != QLatin1String("2"))
        problems << QStringLiteral("Config.ini: [Config] DB_type is %1, not 1 (embedded database) or 2 (SQL Server)")
                        .arg(quoted(dbType));

    const QString language = value(kConfigSection, QStringLiteral("Language"), &exists);
    if (!exists) {
        problems << missing(kConfigSection, QStringLiteral("Language"));
    } else {
        // If LanguageName gives no name for the setting, no file is looked for and nothing is
        // reported. Otherwise the file must exist under Language/, in any letter case.
        const QString name = LanguageName(language.trimmed());
        if (!name.isEmpty() &&
            text::findPathNoCase(folder, QStringLiteral("Language/") + name + QStringLiteral(".ini")).isEmpty())
            problems << QStringLiteral("Language/%1.ini missing in %2 (Config.ini: [Config] Language=%3)")
                            .arg(name, QDir::toNativeSeparators(folder), language.trimmed());
    }

    // The plug-ins refuse every entry with their own message here.
    const QString readError = QString::fromLatin1(kConfigErrorText) + QLatin1Char(' ');
    // Blanks around the number are allowed, but an empty value is reported as not a whole number.
    const QString debug = value(kConfigSection, QStringLiteral("debug"), &exists);
    if (!exists)
        problems << readError + missing(kConfigSection, QStringLiteral("debug"));
    else if (!isWholeNumber(debug))
        problems << readError + QStringLiteral("Config.ini: [Config] debug is %1, not a whole number").arg(quoted(debug));

    // A missing or blank entry is no problem, because Site::connectionText then falls back to
    // sqlite:canteen.db. Just the prefix is tested, so a database file that does not exist goes
    // unreported here.
    const QString connection = value(QStringLiteral("Database"), QStringLiteral("Connection"), &exists).trimmed();
    if (exists && !connection.isEmpty() && !connection.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) &&
        !connection.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive))
        // Not quoted: a connection string may hold a password.
        problems << QStringLiteral("Config.ini: [Database] Connection is neither sqlite:FILE nor odbc:CONNECTION-STRING");
    return problems;
}

} // namespace canteen::domain
