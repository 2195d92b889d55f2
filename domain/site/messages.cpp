/*
 * Finds a language file, reads one section of it and serves its texts by key or by message number.
 * A language name becomes a path, the file's section becomes a SectionTexts, and LoadMessages
 * copies the numbered keys from that into a MessageTable. A missing file gives an empty section
 * and so an empty table, without an error. The shared table is a single static object that Message
 * and DisplayMessage read, so it must be filled before they can return loaded texts.
 */
#include "domain/site/messages.h"

#include "domain/site/config.h"
#include "platform/text/filenames.h"
#include "platform/text/inifile.h"

namespace canteen::domain {

// ---- MessageTable ----------------------------------------------------------------

MessageTable::MessageTable(int capacity) : slots_(qMax(0, capacity) + 1) {}

QString MessageTable::at(int n) const
{
    return n >= 1 && n < slots_.size() ? slots_[n] : QString();
}

bool MessageTable::set(int n, const QString& text)
{
    if (n < 1 || n >= slots_.size())
        return false;
    slots_[n] = text;
    // LoadMessages sets slots upwards from 1 without gaps, which is what makes slots 1 to count()
    // all hold text.
    if (!text.isEmpty() && n > count_)
        count_ = n;
    return true;
}

void MessageTable::clear()
{
    // The slots are emptied one by one and the vector keeps its size, since capacity() is derived
    // from it.
    for (QString& s : slots_)
        s.clear();
    count_ = 0;
}

// ---- SectionTexts ---------------------------------------------------------------------

SectionTexts::SectionTexts(const text::IniFile& file, const QString& section)
{
    for (const auto& [key, value] : file.entries(section)) {
        // The folded key serves the lookup and keys_ keeps the spelling of the file. If two
        // spellings of one key come in, the later text replaces the earlier one, while keys_ lists
        // both.
        values_.insert(key.toCaseFolded(), value);
        keys_.append(key);
    }
}

bool SectionTexts::contains(const QString& key) const
{
    return values_.contains(key.trimmed().toCaseFolded());
}

QString SectionTexts::value(const QString& key, bool* exists) const
{
    const auto it = values_.constFind(key.trimmed().toCaseFolded());
    if (exists)
        *exists = it != values_.constEnd();
    return it != values_.constEnd() ? *it : QString();
}

// ---- loading --------------------------------------------------------------------------------

int LoadMessages(const SectionTexts& section, MessageTable& table)
{
    table.clear();
    int n = 1;
    for (; n <= table.capacity(); ++n) {
        // A text of blanks alone counts as missing and ends the loading. With MSG1, MSG2 and MSG4
        // in the section, the loop stops at 3, returns 2 and does not reach MSG4.
        const QString text = section.value(QStringLiteral("MSG") + QString::number(n)).trimmed();
        if (text.isEmpty())
            break;
        table.set(n, text);
    }
    return n - 1;
}

QString LanguageFilePath(const QString& languageName)
{
    const QString name = languageName.trimmed();
    // The name has to be a plain file name within Language/, so one with a slash, a backslash or
    // two dots in a row gets the same empty answer as a blank one.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return {};
    return text::findPathNoCase(HostFolder(), QStringLiteral("Language/") + name + QStringLiteral(".ini"));
}

SectionTexts LanguageSection(const QString& languageName, const QString& section)
{
    const QString path = LanguageFilePath(languageName);
    if (path.isEmpty())
        return {};
    text::IniFile file;
    if (!file.load(path))
        return {};
    return SectionTexts(file, section);
}

MessageTable LoadLanguageMessages(const QString& languageName, const QString& section, int capacity)
{
    MessageTable table(capacity);
    LoadMessages(LanguageSection(languageName, section), table);
    return table;
}

MessageTable& SharedMessages()
{
    static MessageTable table(kSharedMessageCapacity);
    return table;
}

QString Message(int n)
{
    return SharedMessages().at(n);
}

QString DisplayMessage(int n)
{
    const QString text = Message(n);
    return text.isEmpty() ? QStringLiteral("MSG") + QString::number(n) : text;
}

} // namespace canteen::domain
