#pragma once

#include <QString>

class QWidget;

namespace canteen::domain {
class MessageTable;
}

namespace canteen::common {


// `LocaliseForm`: the window's texts from its section of the language file
// (section = the window's object name, keys "<control>.Caption",
// "<control>.Hint", "<list>.Caption<i>", "<combo>.items",
// "<grid>.<field>"), and its numbered messages (MSG1, MSG2, …) into
// `messages`. A missing key leaves the text as designed.
void LocaliseForm(QWidget& window, domain::MessageTable& messages, const QString& languageName);

} // namespace canteen::common
