#include "domain/site/config.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "domain/common/dbhelpers.h"
#include "domain/site/messages.h"
#include "platform/core/host_environment.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/text/filenames.h"
#include "platform/text/inifile.h"

namespace canteen::domain {

namespace {

const QString kConfig = QStringLiteral("Config");

SiteSettings& siteSettingsStore()
{
    static SiteSettings settings;
    return settings;
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool toWholeNumber(const QString& text, int* value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

} // namespace

// ---- site settings -----------------------------------------------------------------

const SiteSettings& siteSettings()
{
    return siteSettingsStore();
}

void setSiteSettings(const SiteSettings& settings)
{
    siteSettingsStore() = settings;
}

bool LoadSiteSettings(const QString& configPath)
{
    text::IniFile ini;
    if (!ini.load(configPath, siteSettings().configCodePage) || !ini.fileExists())
        return false;
    SiteSettings s = siteSettings();
    const QString section = QString::fromLatin1(kSiteSection);
    bool exists = false;
    const QString key = ini.value(section, QStringLiteral("OperatorRecordKey"), &exists).trimmed();
    bool ok = false;
    const uint k = key.toUInt(&ok, 16);
    if (exists && ok && key.size() == 2 && k <= 0xff)
        s.operatorRecordKey = static_cast<quint8>(k);
    const QString mask = ini.value(section, QStringLiteral("TerminalPasswordMask"), &exists).trimmed();
    static const QRegularExpression hex12(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    if (exists && hex12.match(mask).hasMatch())
        s.terminalPasswordMask = QByteArray::fromHex(mask.toLatin1());
    const QString webKey = ini.value(section, QStringLiteral("FKWebKEYDefault"), &exists);
    if (exists && !webKey.isEmpty())
        s.fkWebKeyDefault = webKey;
    const QString issuer = ini.value(section, QStringLiteral("CardIssuerAddress"), &exists).trimmed();
    if (exists && !issuer.isEmpty())
        s.cardIssuerDefaultAddress = issuer;
    const QString codePage = ini.value(section, QStringLiteral("TerminalCodePage"), &exists).trimmed();
    text::CodePage cp = s.terminalCodePage;
    if (exists && text::parseCodePage(codePage, &cp))
        s.terminalCodePage = cp;
    setSiteSettings(s);
    return true;
}

// ---- Config.ini -------------------------------------------------------------------------

QString HostFolder()
{
    return HostEnvironment::hostFolder();
}

QString ConfigPath()
{
    return text::pathNoCase(HostFolder(), QStringLiteral("Config.ini"));
}

bool ReadConfigValue(const QString& filePath, const QString& section, const QString& key, QString& value)
{
    return text::readIniValue(filePath, section, key, &value, siteSettings().configCodePage);
}

bool WriteConfigValue(const QString& filePath, const QString& section, const QString& key, const QString& value)
{
    return text::writeIniValue(filePath, section, key, value, nullptr, siteSettings().configCodePage);
}

QString LanguageName(const QString& languageValue)
{
    const QString v = languageValue.trimmed();
    if (v == QLatin1String("1"))
        return QStringLiteral("Chinese");
    if (v == QLatin1String("2"))
        return QStringLiteral("English");
    return {};
}

QList<QPair<QString, QString>> OtherModuleDefaults()
{
    return {
        {"FirstRun", "1"},
        {"WGType", "2"},
        {"rzbd_enable", "0"},
        {"FKDispNum", "0"},
        {"FKPrnEWM", "0"},
        {"FKAutoPrn", "0"},
        {"fscore", "0.65"},
        {"FKMJQX", "0"},
        {"FKMJQXXZ", "0"},
        {"EmpJCMJQX", "1"},
        {"FKReaderType", "1"},
        {"FKReaderPort", "1001"},
        {"FKCapIndex", "0"},
        {"FKCapIndexFBL", "0"},
        {"FKDZJC", "0"},
        {"FKWebUrl", ""},
        {"FKWebKEY", siteSettings().fkWebKeyDefault},
        {"FKEnterID", "1001"},
        {"FKMustConfirm", "0"},
        {"FKGetInfo", "0"},
        {"FKGetInfoSec", "5"},
        {"FKWGDevSN", ""},
        {"FKWGDevIP", ""},
        {"FKInType", "1"},
        {"FKOutType", "1"},
        {"FKInOutSFZ", "0"},
        {"FKYyxxLX", "1"},
    };
}

// ---- loading ----------------------------------------------------------------------------------

namespace {

void fillOtherModuleKeys(text::IniFile& ini, OtherModuleKeys& out, QString& firstRun)
{
    out = OtherModuleKeys();
    for (const auto& [key, defaultValue] : OtherModuleDefaults()) {
        bool exists = false;
        QString v = ini.value(kConfig, key, &exists);
        if (!exists) {
            v = defaultValue;
            if (key == QLatin1String("FirstRun")) {
                // read only: the host decides about its first run
            } else if (key == QLatin1String("FKGetInfoSec")) {
                // The other modules of the suite have always found the
                // default under this name while reading FKGetInfoSec.
                ini.setValue(kConfig, QStringLiteral("FKGetInfoMins"), defaultValue);
            } else {
                ini.setValue(kConfig, key, defaultValue);
            }
        }
        out.values.insert(key, v);
    }
    firstRun = out.values.value(QStringLiteral("FirstRun"));

    bool ok = false;
    const double fscore = out.values.value(QStringLiteral("fscore")).trimmed().toDouble(&ok);
    out.fscore = !ok ? 0.65 : (fscore <= 0.51 ? 0.51 : fscore);
    if (!toWholeNumber(out.values.value(QStringLiteral("FKReaderPort")), &out.fkReaderPort))
        out.fkReaderPort = 1001;
    if (!toWholeNumber(out.values.value(QStringLiteral("FKCapIndex")), &out.fkCapIndex))
        out.fkCapIndex = 0;
    if (!toWholeNumber(out.values.value(QStringLiteral("FKCapIndexFBL")), &out.fkCapIndexFBL))
        out.fkCapIndexFBL = 0;
    if (!toWholeNumber(out.values.value(QStringLiteral("FKDZJC")), &out.fkDzjc))
        out.fkDzjc = 1;
    out.fkGetInfo =
        out.values.value(QStringLiteral("FKYyxxLX")) != QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
    out.values.insert(QStringLiteral("FKGetInfo"), out.fkGetInfo);
}

} // namespace

void LoadSettings(bool reportPlugin, ModuleState& state, MessageTable& messages)
{
    Settings& s = state.settings;
    s = Settings();
    const QString path = ConfigPath();
    if (!QFileInfo::exists(path))
        return;
    s.configFound = true;

    text::IniFile ini;
    if (!ini.load(path, siteSettings().configCodePage))
        return;
    // Defaults go back into the file in one write when the reading is done.
    struct SaveWhenChanged {
        text::IniFile& ini;
        ~SaveWhenChanged()
        {
            if (ini.isModified())
                ini.save();
        }
    } saver{ini};

    bool hasDbType = false, hasLanguage = false, hasSkin = false;
    const QString dbType = ini.value(kConfig, QStringLiteral("DB_type"), &hasDbType);
    const QString language = ini.value(kConfig, QStringLiteral("Language"), &hasLanguage);
    if (!hasDbType || !hasLanguage)
        return;
    s.skinNo = ini.value(kConfig, QStringLiteral("Skin_NO"), &hasSkin);
    if (!hasSkin) {
        s.skinNo = QStringLiteral("01");
        ini.setValue(kConfig, QStringLiteral("Skin_NO"), s.skinNo);
    }
    int kind = 0;
    if (!toWholeNumber(dbType, &kind))
        return;
    s.dbKind = kind;
    s.languageName = LanguageName(language);
    s.loaded = true;
    messages = LoadLanguageMessages(s.languageName, QString::fromLatin1(kSharedMessageSection),
                                    messages.capacity() > 0 ? messages.capacity() : kSharedMessageCapacity);
    state.companyName = messages.at(18);
    state.operatorValues.OperatorName = messages.at(19);

    if (reportPlugin)
        fillOtherModuleKeys(ini, s.otherModules, s.firstRun);
}

ModuleState& Module()
{
    static ModuleState state;
    return state;
}

void LoadSettings(bool reportPlugin)
{
    LoadSiteSettings(ConfigPath());
    LoadSettings(reportPlugin, Module(), SharedMessages());
    SetDbKind(Module().settings.dbKind);
}

// ---- operator record ------------------------------------------------------------------------------

std::optional<QStringList> DecodeOperatorRecord(const QString& hexText, quint8 key)
{
    const QString hex = hexText.trimmed();
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : hex)
        if (!isHexDigit(c))
            return std::nullopt;
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ key);
    bool ok = false;
    const QString text = text::decode(bytes, text::detectCodePage(bytes), &ok);
    if (!ok)
        return std::nullopt;
    const QStringList fields = SplitText(text, QStringLiteral("|"));
    if (fields.size() != 6)
        return std::nullopt;
    return fields;
}

std::optional<QString> EncodeOperatorRecord(const QStringList& fields, quint8 key)
{
    if (fields.size() != 6)
        return std::nullopt;
    for (const QString& f : fields)
        if (f.contains(QLatin1Char('|')))
            return std::nullopt;
    QByteArray bytes = fields.join(QLatin1Char('|')).toUtf8();
    for (char& b : bytes)
        b = static_cast<char>(static_cast<quint8>(b) ^ key);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

OperatorRecordResult LoadOperatorRecord(OperatorValues& values, const ConfigErrorReport& report, const SiteSettings& site)
{
    auto fail = [&](OperatorRecordStatus status) {
        if (status == OperatorRecordStatus::ConfigReadError && report)
            report(QString::fromLatin1(kConfigErrorText), QString::fromLatin1(kConfigErrorTitle));
        return OperatorRecordResult{status};
    };

    const QString path = ConfigPath();
    if (!QFileInfo::exists(path))
        return fail(OperatorRecordStatus::NoConfigFile);
    text::IniFile ini;
    if (!ini.load(path, siteSettings().configCodePage))
        return fail(OperatorRecordStatus::ConfigReadError);
    bool hasDebug = false;
    const QString debug = ini.value(kConfig, QStringLiteral("debug"), &hasDebug);
    if (!hasDebug || !toWholeNumber(debug, nullptr))
        return fail(OperatorRecordStatus::ConfigReadError);

    bool hasRecord = false;
    const QString record = ini.value(kConfig, QStringLiteral("czyxx"), &hasRecord);
    if (!hasRecord)
        return fail(OperatorRecordStatus::NoRecord);
    const std::optional<QStringList> fields = DecodeOperatorRecord(record, site.operatorRecordKey);
    if (!fields)
        return fail(OperatorRecordStatus::Undecodable);
    bool ok = false;
    const int roleKind = fields->at(4).toInt(&ok);
    if (!ok)
        return fail(OperatorRecordStatus::Undecodable);

    values.OperatorId = fields->at(0);
    values.OperatorNumber = fields->at(1);
    values.OperatorName = fields->at(2);
    values.DeptScope = fields->at(3);
    values.RoleKind = roleKind;
    return OperatorRecordResult{OperatorRecordStatus::Valid};
}

OperatorRecordResult LoadOperatorRecord(const ConfigErrorReport& report)
{
    const OperatorRecordResult result = LoadOperatorRecord(Module().operatorValues, report);
    Module().operatorRecordValid = result.valid();
    return result;
}

// ---- small routines -------------------------------------------------------------------------------

QStringList SplitText(const QString& text, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return {text};
    return text.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool CardIssuerLink(db::Connection& connection, QString& address, int& port, int& machineNumber)
{
    text::IniFile ini;
    if (!ini.load(ConfigPath(), siteSettings().configCodePage))
        return false;
    bool exists = false;
    int number = 0;
    const QString jh = ini.value(QStringLiteral("cy_para"), QStringLiteral("FKJ_JH"), &exists);
    if (exists && toWholeNumber(jh, &number)) {
        machineNumber = number;
        address = QStringLiteral("COM1");
        port = 19200;
    } else {
        machineNumber = 0;
    }

    const std::unique_ptr<db::Dataset> rows =
        connection.query(QStringLiteral("Select IP, Port, JH, xh From cyDevice Where jh=") + QString::number(machineNumber) +
                         QStringLiteral(" Order By DeviceNO"));
    if (rows && rows->recordCount() > 0) {
        const int ip = rows->requireField(QStringLiteral("IP"));
        const int portField = rows->requireField(QStringLiteral("Port"));
        const int jhField = rows->requireField(QStringLiteral("JH"));
        // The last row, the highest DeviceNO, counts.
        for (int i = 0; i < rows->recordCount(); ++i) {
            address = rows->valueAt(i, ip).toString().trimmed();
            port = static_cast<int>(rows->valueAt(i, portField).toInt());
            machineNumber = static_cast<int>(rows->valueAt(i, jhField).toInt());
        }
        return true;
    }
    address = siteSettings().cardIssuerDefaultAddress;
    port = 8090;
    machineNumber = 1;
    return false;
}

} // namespace canteen::domain
