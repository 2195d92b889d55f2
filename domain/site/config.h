#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/text/codepage.h"

namespace canteen::db {
class Connection;
}

namespace canteen::domain {

class MessageTable;

// ---- site settings -------------------------------------------------------------

// Keys and built-in texts that the host, the plug-ins and the terminals
// must agree on. One place holds their defaults; a site may set others.
struct SiteSettings {
    // One-byte exclusive-or key of the operator record (`czyxx`).
    quint8 operatorRecordKey = 0xA7;
    // Six-byte mask of the terminal password (the terminals' firmware uses the same).
    QByteArray terminalPasswordMask = QByteArray::fromHex("C39EB4D78AE5");
    // Default of `FKWebKEY`, written for other modules of the suite.
    QString fkWebKeyDefault = QStringLiteral("CyWeb736");
    // Network address of the card issuer when the registry has none.
    QString cardIssuerDefaultAddress = QStringLiteral("127.0.0.1");
    // Code page of configuration files that are new or plain ASCII (files
    // with other text keep the code page they are in).
    text::CodePage configCodePage = text::CodePage::Utf8;
    // Code page of the texts passed to terminal drivers: the site's ANSI
    // code page, which the drivers and terminals read.
    text::CodePage terminalCodePage = text::CodePage::Gbk;
};

// This module's site settings (the defaults above until set).
const SiteSettings& siteSettings();
void setSiteSettings(const SiteSettings& settings);

// Section of Config.ini that holds a site's own values of the settings
// above: OperatorRecordKey (two hex digits), TerminalPasswordMask (twelve
// hex digits), FKWebKEYDefault, CardIssuerAddress,
// TerminalCodePage ("GBK" or "UTF-8", parseCodePage). A key
// that is missing or malformed keeps the built-in default. (The
// administrator code is not among them: it lives in the database,
// domain/site/admin_code.h.)
inline constexpr char kSiteSection[] = "Site";
// Reads them from the file into this module's settings; false when the
// file cannot be read (the settings stay as they were).
bool LoadSiteSettings(const QString& configPath);

// ---- Config.ini ------------------------------------------------------------------

// `HostFolder`: the host folder with a trailing separator (the host
// environment's: the host program's folder unless the host or a test set
// another).
QString HostFolder();
// HostFolder() + "Config.ini"; an existing file of that name in another
// case is used as it is.
QString ConfigPath();

// True with the stored text when the key exists (also when it is empty);
// false with an empty value when the file, section or key is missing or
// the file cannot be read.
bool ReadConfigValue(const QString& filePath, const QString& section, const QString& key, QString& value);
// Writes one value, creating the file when missing; false when it cannot
// be written. Every other byte of the file stays as it was.
bool WriteConfigValue(const QString& filePath, const QString& section, const QString& key, const QString& value);

// ---- settings read at loading ---------------------------------------------------------

// Keys of section "Config" that the report plug-ins fill in for other
// modules of the suite, and the three values they parse.
struct OtherModuleKeys {
    QMap<QString, QString> values; // key -> value read (or default written)
    double fscore = 0.65;
    int fkReaderPort = 1001;
    int fkCapIndex = 0;
    int fkCapIndexFBL = 0;
    int fkDzjc = 0;
    QString fkGetInfo = QStringLiteral("0");
};

struct Settings {
    bool configFound = false; // Config.ini exists
    bool loaded = false;      // DB_type and Language read, DB_type a whole number
    int dbKind = 0;           // `DbKind`: 1 table list, 2 catalog, 0 not loaded
    QString languageName;     // "Chinese", "English" or ""
    QString skinNo;
    QString firstRun = QStringLiteral("1");
    OtherModuleKeys otherModules; // report plug-ins only
};

// The language name of a `Language` value: "1" Chinese, "2" English, else "".
QString LanguageName(const QString& languageValue);

// The keys of other modules in their order, with their defaults
// (`FKWebKEY` from the site settings).
QList<QPair<QString, QString>> OtherModuleDefaults();

// ---- operator values ---------------------------------------------------------------------

struct OperatorValues {
    QString OperatorId = QStringLiteral("1201");
    QString OperatorNumber = QStringLiteral("admin");
    QString OperatorName; // shared message 19 until a record is read
    QString DeptScope = QStringLiteral("0");
    int RoleKind = 0;
};

enum class OperatorRecordStatus {
    Valid,           // `czyxx` decoded; the operator values hold it
    NoConfigFile,    // no Config.ini
    ConfigReadError, // `debug` missing or not a whole number, or the file unreadable
    NoRecord,        // no `czyxx`
    Undecodable,     // `czyxx` is not a record of six fields with a numeric role kind
};

struct OperatorRecordResult {
    OperatorRecordStatus status = OperatorRecordStatus::NoRecord;
    // Only a decoded record lets a window open.
    bool valid() const { return status == OperatorRecordStatus::Valid; }
};

inline constexpr char kConfigErrorText[] = "Config.ini File Read Error!";
inline constexpr char kConfigErrorTitle[] = "Error";

// Receives the configuration error (text, title) for the caller to show.
using ConfigErrorReport = std::function<void(const QString& text, const QString& title)>;

// The six fields of an operator record: hex digit pairs, each byte combined
// with `key` by exclusive-or, split at "|". nullopt when the text is not
// such a record (odd length, a non-hex digit, not exactly six fields).
std::optional<QStringList> DecodeOperatorRecord(const QString& hexText, quint8 key);
// The inverse, for the host: six fields, none holding "|"; nullopt otherwise.
// Digits are upper case; the text is taken as UTF-8 bytes.
std::optional<QString> EncodeOperatorRecord(const QStringList& fields, quint8 key);

// ---- the module's values -----------------------------------------------------------------

// The values this plug-in keeps between calls.
struct ModuleState {
    Settings settings;
    OperatorValues operatorValues;
    bool operatorRecordValid = false; // the last LoadOperatorRecord decoded a record
    QString companyName;              // kept company name (shared message 18 until checked)
};

ModuleState& Module();

// `LoadSettings`: reads the host folder's Config.ini into `state`, loads
// the shared messages of the language into `messages`, presets the company
// name and `OperatorName`, and (report plug-ins) fills in the other modules'
// keys.
void LoadSettings(bool reportPlugin, ModuleState& state, MessageTable& messages);
// The same on this module's values and shared messages; also sets the
// database kind of the existence probes.
void LoadSettings(bool reportPlugin);

// `LoadOperatorRecord`: reads `debug` and `czyxx`. A configuration error
// goes to `report` (when given). The operator values change only when a
// whole record is decoded.
OperatorRecordResult LoadOperatorRecord(OperatorValues& values, const ConfigErrorReport& report,
                                        const SiteSettings& site = siteSettings());
// The same on this module's values; records the outcome in operatorRecordValid.
OperatorRecordResult LoadOperatorRecord(const ConfigErrorReport& report);

// ---- small routines ---------------------------------------------------------------------

// The parts between delimiters in order; empty parts count and the part
// after the last delimiter is always there ("a|b|" gives "a", "b", "").
QStringList SplitText(const QString& text, const QString& delimiter);

// `CardIssuerLink`: the link of the terminal that serves as card issuer
// (`FKJ_JH` of section "cy_para"). True when the registry holds it; false
// with the default network address when not, or (nothing changed) when
// Config.ini cannot be read. Database errors pass to the caller.
bool CardIssuerLink(db::Connection& connection, QString& address, int& port, int& machineNumber);

} // namespace canteen::domain
