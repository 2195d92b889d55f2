#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "platform/db/dataset.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace canteen::termconsole {

// Edit fields bound to the fields of a dataset's current row. The window
// reads what the user typed as texts, checks them, and only then writes
// them into the row, so that a refused value never reaches the dataset.
class FieldBindings {
public:
    // A line edit shows the field's text (decimals with their scale).
    void bindText(QLineEdit* edit, const QString& field);
    // A check box: ticked for a value other than 0; text "1" or "0".
    void bindCheck(QCheckBox* box, const QString& field);
    // A drop-down list of texts: the entry equal to the value (none when no
    // entry is); the text is the chosen entry.
    void bindChoice(QComboBox* box, const QString& field);
    // A look-up list: entries carry the key as their item data; the text
    // is the chosen entry's key.
    void bindLookup(QComboBox* box, const QString& field);

    // Shows the current row (empty fields when there is none, or for `blank`).
    void load(const db::Dataset& ds, bool blank = false);
    // The texts the fields hold now, by field name.
    QHash<QString, QString> texts() const;
    QString text(const QString& field) const;
    // Puts a text into the field's widget (a value set by the window's rules).
    void setText(const QString& field, const QString& text);
    // Writes the given texts into the current row of `ds` (in edit or insert
    // state), converted to the fields' types. Fields the dataset does not
    // have are skipped.
    void store(db::Dataset& ds, const QHash<QString, QString>& texts) const;
    // Enables or disables every bound widget (`alwaysReadOnly` ones stay read-only).
    void setEditable(bool editable);
    void keepReadOnly(const QString& field);

    QWidget* widget(const QString& field) const;

private:
    enum class Kind { Text, Check, Choice, Lookup };
    struct Binding {
        Kind kind;
        QWidget* widget;
        QString field;
        bool readOnly = false;
    };
    const Binding* find(const QString& field) const;
    QList<Binding> bindings_;
};

// Makes `edit` read-only or editable and shows which: Qt paints a read-only
// line edit white like an editable one, so a read-only one gets the
// window's background.
void ShowReadOnly(QLineEdit* edit, bool readOnly);

// The text of a value as an edit field shows it.
QString FieldText(const db::Value& value);

} // namespace canteen::termconsole
