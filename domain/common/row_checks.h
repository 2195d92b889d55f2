#pragma once

#include <QHash>
#include <QString>
#include <optional>

// What the save checks of the TermConsole windows share: a refusal with its
// message and the field that gets the focus, and the length of a text as
// the database's code page counts it.

namespace canteen::domain {

// One row as texts by column name; check boxes as "1"/"0".
using RowTexts = QHash<QString, QString>;

enum class Severity { Information, Error };

struct Refusal {
    QString message;
    Severity severity = Severity::Information;
    QString focusField; // empty: none
};

// Bytes of a text in the database's code page (a Chinese character takes two).
int TextBytes(const QString& text);

// A refusal when the field's text is longer than the column holds:
// label + "不能超过N个字符（M个汉字）！".
std::optional<Refusal> TooLong(const RowTexts& row, const QString& field, const QString& label, int bytes);

} // namespace canteen::domain
