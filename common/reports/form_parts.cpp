#include "common/reports/form_parts.h"

#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace canteen::common {

QPushButton* AddToolButton(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumWidth(72);
    layout->addWidget(b);
    return b;
}

QDateEdit* AddDatePicker(QWidget* parent, QLayout* layout, const char* name, bool readOnly)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    if (readOnly) {
        d->setReadOnly(true);
        d->setButtonSymbols(QAbstractSpinBox::NoButtons);
    } else {
        d->setCalendarPopup(true);
    }
    d->setMinimumWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + (readOnly ? 16 : 40));
    layout->addWidget(d);
    return d;
}

QLabel* AddLabel(QWidget* parent, QLayout* layout, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    layout->addWidget(l);
    return l;
}

QLabel* MakeStatusPanel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

} // namespace canteen::common
