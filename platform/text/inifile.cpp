#include "platform/text/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace canteen::text {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b).toString();
}

QString fold(const QString& name)
{
    return trimBlanks(name).toCaseFolded();
}

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

bool validSectionName(const QString& section)
{
    const QString t = trimBlanks(section);
    return !t.isEmpty() && !hasLineBreak(t) && !t.contains(QLatin1Char(']'));
}

bool validKeyName(const QString& key)
{
    const QString t = trimBlanks(key);
    return !t.isEmpty() && !hasLineBreak(t) && !t.contains(QLatin1Char('=')) && !t.startsWith(QLatin1Char('[')) &&
           !t.startsWith(QLatin1Char(';'));
}

} // namespace

QByteArray defaultLineEnding()
{
#if defined(_WIN32)
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

IniFile::IniFile() : lineEnding_(defaultLineEnding()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(const IniFile&) = default;
IniFile& IniFile::operator=(const IniFile&) = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

bool IniFile::load(const QString& path, CodePage plainCodePage)
{
    *this = IniFile();
    path_ = path;
    QFile file(path);
    if (!file.exists()) {
        codePage_ = plainCodePage;
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        codePage_ = plainCodePage;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error_ = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    fileExists_ = true;
    parse(bytes, plainCodePage);
    return true;
}

IniFile IniFile::fromBytes(const QByteArray& bytes, CodePage plainCodePage)
{
    IniFile ini;
    ini.parse(bytes, plainCodePage);
    return ini;
}

void IniFile::parse(const QByteArray& bytes, CodePage plainCodePage)
{
    lines_.clear();
    codePage_ = isAscii(bytes) ? plainCodePage : detectCodePage(bytes);
    lineEnding_.clear();
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    while (pos < n) {
        const qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            // A last line may end in a lone CR.
            const qsizetype end = bytes.endsWith('\r') ? n - 1 : n;
            line.raw = bytes.sliced(pos, end - pos);
            line.ending = bytes.sliced(end);
            pos = n;
        } else {
            qsizetype end = nl;
            if (end > pos && bytes[end - 1] == '\r')
                --end;
            line.raw = bytes.sliced(pos, end - pos);
            line.ending = bytes.sliced(end, nl + 1 - end);
            pos = nl + 1;
        }
        if (lineEnding_.isEmpty() && !line.ending.isEmpty())
            lineEnding_ = line.ending;
        parseLine(line, lines_.empty());
        lines_.push_back(std::move(line));
    }
    if (lineEnding_.isEmpty())
        lineEnding_ = defaultLineEnding();
    modified_ = false;
    reindex();
}

void IniFile::parseLine(Line& line, bool first) const
{
    QByteArrayView raw(line.raw);
    if (first && hasUtf8Bom(raw))
        raw = raw.sliced(3);
    const QString text = decode(raw, codePage_);
    qsizetype b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    const QStringView rest = QStringView(text).sliced(b);
    line.kind = LineKind::Other;
    line.name.clear();
    line.value.clear();
    line.valueOffset = 0;
    if (rest.startsWith(QLatin1Char('['))) {
        qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            close = rest.size();
        line.kind = LineKind::Section;
        line.name = trimBlanks(rest.sliced(1, close - 1));
        return;
    }
    if (rest.startsWith(QLatin1Char(';')))
        return;
    const qsizetype eq = rest.indexOf(QLatin1Char('='));
    if (eq < 0)
        return;
    const QString key = trimBlanks(rest.first(eq));
    if (key.isEmpty())
        return;
    line.kind = LineKind::Key;
    line.name = key;
    line.value = trimBlanks(rest.sliced(eq + 1));
    // '=' is never part of a multi-byte character in UTF-8 or GBK, so the
    // first '=' byte is the first '=' of the text.
    line.valueOffset = static_cast<int>(line.raw.indexOf('=')) + 1;
}

void IniFile::reindex()
{
    sections_.clear();
    sectionLookup_.clear();
    int current = -1; // section receiving keys; -1 before the first or in a repeated one
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const Line& line = lines_[i];
        if (line.kind == LineKind::Section) {
            const QString folded = line.name.toCaseFolded();
            if (sectionLookup_.contains(folded)) {
                current = -1;
            } else {
                SectionIndex s;
                s.name = line.name;
                s.header = i;
                s.lastKeyOrHeader = i;
                sections_.push_back(std::move(s));
                current = static_cast<int>(sections_.size()) - 1;
                sectionLookup_.insert(folded, current);
            }
            continue;
        }
        if (current < 0)
            continue;
        SectionIndex& s = sections_[current];
        s.end = i + 1;
        if (line.kind == LineKind::Key) {
            s.lastKeyOrHeader = i;
            const QString folded = line.name.toCaseFolded();
            if (!s.keys.contains(folded)) {
                s.keys.insert(folded, i);
                s.keyOrder.append(line.name);
            }
        }
    }
}

const IniFile::SectionIndex* IniFile::findSection(const QString& section) const
{
    const auto it = sectionLookup_.constFind(fold(section));
    return it == sectionLookup_.constEnd() ? nullptr : &sections_[*it];
}

int IniFile::findKey(const QString& section, const QString& key) const
{
    const SectionIndex* s = findSection(section);
    if (!s)
        return -1;
    return s->keys.value(fold(key), -1);
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.ending;
    }
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const SectionIndex& s : sections_)
        out.append(s.name);
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::keys(const QString& section) const
{
    const SectionIndex* s = findSection(section);
    return s ? s->keyOrder : QStringList();
}

QList<QPair<QString, QString>> IniFile::entries(const QString& section) const
{
    QList<QPair<QString, QString>> out;
    const SectionIndex* s = findSection(section);
    if (!s)
        return out;
    for (const QString& key : s->keyOrder) {
        const Line& line = lines_[s->keys.value(key.toCaseFolded())];
        out.append({line.name, line.value});
    }
    return out;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, bool* exists) const
{
    const int i = findKey(section, key);
    if (exists)
        *exists = i >= 0;
    return i >= 0 ? lines_[i].value : QString();
}

QString IniFile::valueOr(const QString& section, const QString& key, const QString& defaultValue) const
{
    bool exists = false;
    QString v = value(section, key, &exists);
    return exists ? v : defaultValue;
}

void IniFile::fixLastEnding()
{
    if (!lines_.empty() && lines_.back().ending.isEmpty())
        lines_.back().ending = lineEnding_;
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    error_.clear();
    if (!validSectionName(section) || !validKeyName(key)) {
        error_ = QStringLiteral("invalid section or key name");
        return false;
    }
    if (hasLineBreak(value)) {
        error_ = QStringLiteral("a value cannot hold a line break");
        return false;
    }
    bool ok = true;
    const QByteArray encodedValue = encode(value, codePage_, &ok);
    if (!ok) {
        error_ = QStringLiteral("the value cannot be written in %1").arg(codePageName(codePage_));
        return false;
    }

    const int existing = findKey(section, key);
    if (existing >= 0) {
        Line& line = lines_[existing];
        QByteArray raw = line.raw.left(line.valueOffset) + encodedValue;
        if (raw == line.raw)
            return true;
        line.raw = std::move(raw);
        line.value = trimBlanks(value);
        modified_ = true;
        return true;
    }

    bool okKey = true;
    const QByteArray keyBytes = encode(trimBlanks(key), codePage_, &okKey);
    Line keyLine;
    keyLine.raw = keyBytes + '=' + encodedValue;
    keyLine.ending = lineEnding_;
    keyLine.kind = LineKind::Key;
    keyLine.name = trimBlanks(key);
    keyLine.value = trimBlanks(value);
    keyLine.valueOffset = static_cast<int>(keyBytes.size()) + 1;

    if (const SectionIndex* s = findSection(section)) {
        if (!okKey) {
            error_ = QStringLiteral("the key cannot be written in %1").arg(codePageName(codePage_));
            return false;
        }
        const int after = s->lastKeyOrHeader;
        if (lines_[after].ending.isEmpty())
            lines_[after].ending = lineEnding_;
        lines_.insert(lines_.begin() + after + 1, std::move(keyLine));
    } else {
        bool okSection = true;
        const QString name = trimBlanks(section);
        const QByteArray header = '[' + encode(name, codePage_, &okSection) + ']';
        if (!okKey || !okSection) {
            error_ = QStringLiteral("the name cannot be written in %1").arg(codePageName(codePage_));
            return false;
        }
        fixLastEnding();
        if (!lines_.empty()) {
            const Line& last = lines_.back();
            QByteArrayView raw(last.raw);
            if (lines_.size() == 1 && hasUtf8Bom(raw))
                raw = raw.sliced(3);
            if (!decode(raw, codePage_).trimmed().isEmpty()) {
                Line blank;
                blank.ending = lineEnding_;
                lines_.push_back(std::move(blank));
            }
        }
        Line headerLine;
        headerLine.raw = header;
        headerLine.ending = lineEnding_;
        headerLine.kind = LineKind::Section;
        headerLine.name = name;
        lines_.push_back(std::move(headerLine));
        lines_.push_back(std::move(keyLine));
    }
    modified_ = true;
    reindex();
    return true;
}

bool IniFile::removeKey(const QString& section, const QString& key)
{
    const int i = findKey(section, key);
    if (i < 0)
        return false;
    lines_.erase(lines_.begin() + i);
    modified_ = true;
    reindex();
    return true;
}

bool IniFile::save()
{
    if (path_.isEmpty()) {
        error_ = QStringLiteral("no file to save to");
        return false;
    }
    return saveAs(path_);
}

bool IniFile::saveAs(const QString& path)
{
    error_.clear();
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = toBytes();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error_ = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    path_ = path;
    fileExists_ = true;
    modified_ = false;
    return true;
}

bool readIniValue(const QString& path, const QString& section, const QString& key, QString* value, CodePage plainCodePage)
{
    IniFile ini;
    bool exists = false;
    QString v;
    if (ini.load(path, plainCodePage))
        v = ini.value(section, key, &exists);
    if (value)
        *value = exists ? v : QString();
    return exists;
}

bool writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value, QString* error,
                   CodePage plainCodePage)
{
    IniFile ini;
    bool ok = ini.load(path, plainCodePage) && ini.setValue(section, key, value);
    if (ok && (ini.isModified() || !ini.fileExists()))
        ok = ini.save();
    if (!ok && error)
        *error = ini.errorString();
    return ok;
}

} // namespace canteen::text
