#include "termconsole/crform/crform.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace canteen::termconsole {

namespace {
RecordPanel* makePanel()
{
    return new RecordPanel;
}
} // namespace

TCRForm::TCRForm(QWidget* parent)
    : QDialog(parent), Panel(makePanel()), QY(Panel->QY), Fields(Panel->Fields), DBGridEh1(Panel->grid), gbInfo(Panel->box)
{
    setObjectName(QStringLiteral("CRForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel);
    resize(760, 480);
}

void TCRForm::attachConnection(db::Connection* connection)
{
    ADOCon = connection;
    Panel->setConnection(connection);
}

void TCRForm::done(int result)
{
    if (!Panel->postPending())
        return;
    QDialog::done(result);
}

void TCRForm::showEvent(QShowEvent* event)
{
    if (!Panel->isOpened())
        Panel->open();
    QDialog::showEvent(event);
}

} // namespace canteen::termconsole
