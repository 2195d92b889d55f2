#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace canteen::text {
class IniFile;
}

namespace canteen::domain {

// Numbered message texts: slots 1 to capacity (slot 0 stays empty).
class MessageTable {
public:
    explicit MessageTable(int capacity = 50);
    int capacity() const { return static_cast<int>(slots_.size()) - 1; }
    // Messages loaded: 1 to count() hold text.
    int count() const { return count_; }
    // The text of message n; "" when it was not loaded or n is out of range.
    QString at(int n) const;
    // Stores message n (1 to capacity); false when n is out of range.
    bool set(int n, const QString& text);
    void clear();

private:
    QVector<QString> slots_;
    int count_ = 0;
};

// The texts of one section of a language file: keys compared without
// regard to case, values as the file holds them.
class SectionTexts {
public:
    SectionTexts() = default;
    SectionTexts(const text::IniFile& file, const QString& section);

    bool isEmpty() const { return values_.isEmpty(); }
    bool contains(const QString& key) const;
    // The text of the key; "" when missing (`exists` tells the two apart).
    QString value(const QString& key, bool* exists = nullptr) const;
    // Keys as written, in file order.
    const QStringList& keys() const { return keys_; }

private:
    QHash<QString, QString> values_; // folded key -> text
    QStringList keys_;
};

inline constexpr int kSharedMessageCapacity = 50;
inline constexpr char kSharedMessageSection[] = "uPublicFunction";
inline constexpr char kTreeMessageSection[] = "TreeDeptUser";

// Fills `table` from keys "MSG1", "MSG2", … of the section, stopping at
// the first missing or empty text or when the table is full. Returns the
// number of messages loaded. Texts are trimmed of blanks as the file is read.
int LoadMessages(const SectionTexts& section, MessageTable& table);

// HostFolder() + "Language/" + name + ".ini", the folder and file matched
// without regard to case; "" when the name is empty or there is no such file.
QString LanguageFilePath(const QString& languageName);

// The section of the language file; empty when the file or section is missing.
SectionTexts LanguageSection(const QString& languageName, const QString& section);

// Messages of a section of the language file ("uPublicFunction" for the
// shared messages, "TreeDeptUser" for the tree, a window's name for its
// messages) in a table of `capacity` slots.
MessageTable LoadLanguageMessages(const QString& languageName, const QString& section, int capacity = kSharedMessageCapacity);

// Window texts: the section named by the window's component name.
inline SectionTexts WindowTexts(const QString& languageName, const QString& windowName)
{
    return LanguageSection(languageName, windowName);
}

// This module's shared messages (loaded by LoadSettings).
MessageTable& SharedMessages();

// Shared message n; "" when the language file does not supply it.
QString Message(int n);
// Shared message n for showing to a user: when the language file does not
// supply it, the placeholder "MSG" + n, which names the key to add.
QString DisplayMessage(int n);

} // namespace canteen::domain
