#pragma once

#include <QList>
#include <QWidget>

#include "platform/db/connection.h"

class QCheckBox;
class QLineEdit;

namespace canteen::termconsole {

// "其它设置": the receipt's title and end (Config.ini) and the keys of the
// meal-order terminals (cyParam bKeyValue).
class OtherPage : public QWidget {
    Q_OBJECT
public:
    explicit OtherPage(QWidget* parent = nullptr);

    void setConnection(db::Connection* connection) { con_ = connection; }
    void load();
    void receiptFieldLeft(const QString& key);
    // Saves the receipt's texts and the keys.
    void save();

    QLineEdit* edtPrintTitle = nullptr;
    QLineEdit* edtPrintEnd = nullptr;
    QList<QCheckBox*> chkKeys;

private:
    db::Connection* con_ = nullptr;
};

} // namespace canteen::termconsole
