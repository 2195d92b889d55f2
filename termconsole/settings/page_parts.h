#pragma once

#include <QString>

#include "domain/common/row_checks.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace canteen::termconsole {

class RecordPanel;

// What the pages of the settings window build their fields with and how
// they refuse an input.
QLineEdit* SettingsLineEdit(QWidget* parent, const QString& name);
QPushButton* SettingsButton(QWidget* parent, const QString& name, const QString& text);
QCheckBox* SettingsCheckBox(QWidget* parent, const QString& name, const QString& text);
// Tells the refusal and puts the focus on its field.
void RefuseField(RecordPanel* panel, const domain::Refusal& refusal);
// The texts of the current row for every field, overlaid with the panel's fields.
domain::RowTexts CurrentRowTexts(const RecordPanel& panel, const domain::RowTexts& fields);

// A key of Config.ini's [cy_para] section; false when it is absent.
bool ReadCanteenKey(const QString& key, QString& value);
// Writes the key; says "Config.ini 无法写入！" when it cannot.
void WriteCanteenKey(const QString& key, const QString& value);

} // namespace canteen::termconsole
