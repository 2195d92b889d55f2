#pragma once

#include "termconsole/crform/crform.h"

class QLineEdit;

namespace canteen::termconsole {

// "设置机构信息": the organisations (cyJG) on the list-and-detail window.
class TfrmSeJG : public TCRForm {
    Q_OBJECT
public:
    explicit TfrmSeJG(QWidget* parent = nullptr);

    QLineEdit* edtJGBh = nullptr;
    QLineEdit* edtJGName = nullptr;
};

// Shows the organisation list modally on the connection.
void OpenOrganisations(QWidget* parent, db::Connection& connection);

} // namespace canteen::termconsole
