#include "termconsole/crform/field_bindings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace canteen::termconsole {

using db::Value;

QString FieldText(const Value& value)
{
    if (value.type() == db::ValueType::DateTime) {
        const QDateTime t = value.toDateTime();
        return t.toString(t.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value.toString().trimmed();
}

void FieldBindings::bindText(QLineEdit* edit, const QString& field)
{
    bindings_.append({Kind::Text, edit, field});
}
void FieldBindings::bindCheck(QCheckBox* box, const QString& field)
{
    bindings_.append({Kind::Check, box, field});
}
void FieldBindings::bindChoice(QComboBox* box, const QString& field)
{
    bindings_.append({Kind::Choice, box, field});
}
void FieldBindings::bindLookup(QComboBox* box, const QString& field)
{
    bindings_.append({Kind::Lookup, box, field});
}

const FieldBindings::Binding* FieldBindings::find(const QString& field) const
{
    for (const Binding& b : bindings_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

QWidget* FieldBindings::widget(const QString& field) const
{
    const Binding* b = find(field);
    return b ? b->widget : nullptr;
}

void FieldBindings::keepReadOnly(const QString& field)
{
    for (Binding& b : bindings_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            b.readOnly = true;
}

void FieldBindings::load(const db::Dataset& ds, bool blank)
{
    const bool none = blank || !ds.isOpen() || ds.isEmpty();
    for (const Binding& b : bindings_) {
        const int index = ds.fieldIndex(b.field);
        const Value v = (none || index < 0) ? Value() : ds.value(index);
        setText(b.field, b.kind == Kind::Check ? (v.toBool() ? QStringLiteral("1") : QStringLiteral("0")) : FieldText(v));
    }
}

void FieldBindings::setText(const QString& field, const QString& text)
{
    const Binding* b = find(field);
    if (!b)
        return;
    switch (b->kind) {
    case Kind::Text: static_cast<QLineEdit*>(b->widget)->setText(text); break;
    case Kind::Check:
        static_cast<QCheckBox*>(b->widget)->setChecked(text == QLatin1String("1") ||
                                                       text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        break;
    case Kind::Choice: {
        auto* box = static_cast<QComboBox*>(b->widget);
        // A choice whose items carry the stored text shows another (the language's).
        const int at = box->findData(text);
        box->setCurrentIndex(at >= 0 ? at : box->findText(text));
        break;
    }
    case Kind::Lookup: {
        auto* box = static_cast<QComboBox*>(b->widget);
        int found = -1;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toString().trimmed().compare(text, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        box->setCurrentIndex(found);
        break;
    }
    }
}

QString FieldBindings::text(const QString& field) const
{
    const Binding* b = find(field);
    if (!b)
        return QString();
    switch (b->kind) {
    case Kind::Text: return static_cast<QLineEdit*>(b->widget)->text();
    case Kind::Check: return static_cast<QCheckBox*>(b->widget)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case Kind::Choice: {
        auto* box = static_cast<QComboBox*>(b->widget);
        return box->currentData().isValid() ? box->currentData().toString() : box->currentText();
    }
    case Kind::Lookup: {
        auto* box = static_cast<QComboBox*>(b->widget);
        return box->currentIndex() < 0 ? QString() : box->currentData().toString().trimmed();
    }
    }
    return QString();
}

QHash<QString, QString> FieldBindings::texts() const
{
    QHash<QString, QString> out;
    for (const Binding& b : bindings_)
        out.insert(b.field, text(b.field));
    return out;
}

void FieldBindings::store(db::Dataset& ds, const QHash<QString, QString>& texts) const
{
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const int index = ds.fieldIndex(it.key());
        if (index < 0 || ds.field(index).autoIncrement)
            continue;
        const QString& t = it.value();
        Value v;
        switch (ds.field(index).type) {
        case db::FieldType::Integer:
        case db::FieldType::Bool: v = Value(static_cast<std::int64_t>(t.trimmed().toLongLong())); break;
        case db::FieldType::Decimal:
            v = Value(db::Decimal::parse(t.trimmed()).value_or(db::Decimal()).rescaled(ds.field(index).scale));
            break;
        case db::FieldType::Double: v = Value(t.trimmed().toDouble()); break;
        default: v = Value(t); break;
        }
        ds.setValue(index, v);
    }
}

void FieldBindings::setEditable(bool editable)
{
    for (const Binding& b : bindings_) {
        const bool on = editable && !b.readOnly;
        if (auto* edit = qobject_cast<QLineEdit*>(b.widget))
            ShowReadOnly(edit, !on);
        else
            b.widget->setEnabled(on);
    }
}

void ShowReadOnly(QLineEdit* edit, bool readOnly)
{
    edit->setReadOnly(readOnly);
    QPalette palette = edit->palette();
    const QPalette standard = QApplication::palette(edit);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base,
                         readOnly ? standard.color(group, QPalette::Window) : standard.color(group, QPalette::Base));
    edit->setPalette(palette);
}

} // namespace canteen::termconsole
