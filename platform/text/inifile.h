#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/export.h"

namespace canteen::text {

// An initialisation file read and written by the rules of the Windows
// profile functions:
//   - "[name]" starts a section; "key=value" lines belong to the section
//     above them; lines before the first section, lines starting with ';'
//     and lines without '=' are kept but carry no key;
//   - section names and keys are compared without regard to case; the
//     first section and the first key of a name count;
//   - the value is the text after the first '=', with blanks (spaces and
//     tabs) at both ends removed; quotes and backslashes mean nothing.
// The file is read in its code page (a UTF-8 byte-order mark or valid
// UTF-8 text: UTF-8, else GBK; a file of plain ASCII, and a new file, take
// the code page given to load()) and written back in it. Every line keeps
// its bytes and its line end (CRLF or LF) unless its own key is written;
// new lines take the line end of the file's first line.
class CANTEEN_TEXT_API IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&);
    IniFile& operator=(const IniFile&);
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    // Reads the file at `path`. A missing file gives an empty document
    // (save() creates it) and returns true; false when the file exists but
    // cannot be read (errorString()). `plainCodePage` is the code page of a
    // file whose bytes are all ASCII, and of a new file.
    bool load(const QString& path, CodePage plainCodePage = CodePage::Utf8);
    // Reads a document from bytes (no file behind it until saveAs()).
    static IniFile fromBytes(const QByteArray& bytes, CodePage plainCodePage = CodePage::Utf8);

    // Writes the document to the file it was loaded from, replacing the
    // file only once the whole text is written. False with errorString().
    bool save();
    bool saveAs(const QString& path);

    QString path() const { return path_; }
    // True when load() found the file (or a save has created it).
    bool fileExists() const { return fileExists_; }
    CodePage codePage() const { return codePage_; }
    // "\r\n" or "\n": the line end of new lines.
    QByteArray lineEnding() const { return lineEnding_; }
    bool isModified() const { return modified_; }
    QString errorString() const { return error_; }
    // The document as it would be saved.
    QByteArray toBytes() const;

    // Section names as written, in file order, each name once.
    QStringList sections() const;
    bool hasSection(const QString& section) const;
    // Keys of the section as written, in file order, each key once.
    QStringList keys(const QString& section) const;
    // Key/value pairs of the section in file order (first of each key).
    QList<QPair<QString, QString>> entries(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    // The value, or "" when the key is missing; `exists` tells the two apart.
    QString value(const QString& section, const QString& key, bool* exists = nullptr) const;
    QString valueOr(const QString& section, const QString& key, const QString& defaultValue) const;

    // Writes a value: an existing key keeps everything up to its '=' and
    // gets the new value; a new key goes after the last key of its section;
    // a new section goes at the end of the file. False (nothing changed)
    // when the section or key is not a valid name, the value holds a line
    // break, or the value cannot be written in the file's code page.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Removes the key's line; false when there was none.
    bool removeKey(const QString& section, const QString& key);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        QByteArray raw;    // bytes without the line end
        QByteArray ending; // "\r\n", "\n" or "" (last line without one)
        LineKind kind = LineKind::Other;
        QString name;        // section name or key, blanks trimmed
        QString value;       // value of a key line
        int valueOffset = 0; // bytes of `raw` up to and including '='
    };
    struct SectionIndex {
        QString name;
        int header = -1;          // line of "[name]"
        int lastKeyOrHeader = -1; // where a new key goes after
        int end = -1;             // one past its last line
        QHash<QString, int> keys; // folded key -> first key line
        QStringList keyOrder;
    };

    void parse(const QByteArray& bytes, CodePage plainCodePage);
    void parseLine(Line& line, bool first) const;
    void reindex();
    const SectionIndex* findSection(const QString& section) const;
    int findKey(const QString& section, const QString& key) const;
    void fixLastEnding();

    QString path_;
    bool fileExists_ = false;
    CodePage codePage_ = CodePage::Utf8;
    QByteArray lineEnding_;
    bool modified_ = false;
    QString error_;
    std::vector<Line> lines_;
    std::vector<SectionIndex> sections_;
    QHash<QString, int> sectionLookup_; // folded name -> first section
};

// The line end of new files: "\r\n" on Windows, "\n" elsewhere.
CANTEEN_TEXT_API QByteArray defaultLineEnding();

// One value, as GetPrivateProfileString gives it: true when the key exists
// (also when its value is empty), false with "" when the file, the section
// or the key is missing or the file cannot be read.
CANTEEN_TEXT_API bool readIniValue(const QString& path, const QString& section, const QString& key, QString* value,
                                   CodePage plainCodePage = CodePage::Utf8);
// One value, as WritePrivateProfileString writes it: creates the file when
// missing. False, with the reason in `error`, when it cannot be written.
CANTEEN_TEXT_API bool writeIniValue(const QString& path, const QString& section, const QString& key, const QString& value,
                                    QString* error = nullptr, CodePage plainCodePage = CodePage::Utf8);

} // namespace canteen::text
