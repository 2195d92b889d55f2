#pragma once

#include <QList>
#include <QWidget>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

class QGroupBox;
class QLineEdit;
class QTreeWidgetItem;

namespace canteen::ui {
class CheckTree;
}

namespace canteen::termconsole {

// "设置卡类": the card classes in a tree, the chosen one's name and limits
// in fields that post when left.
class CardClassPage : public QWidget {
    Q_OBJECT
public:
    explicit CardClassPage(QWidget* parent = nullptr);

    void setConnection(db::Connection* connection);
    void load();
    void selectCardClass(QTreeWidgetItem* item);
    // A card-class field was left: checks, clamps and posts it; false when refused.
    bool cardClassFieldLeft(const QString& field);
    // Posts every field of the chosen class; false when one is refused.
    bool postFields();

    ui::CheckTree* tvClass = nullptr;
    QGroupBox* gbClass = nullptr;
    QLineEdit* edtClassName = nullptr;
    QList<QLineEdit*> edtLimits; // in CardClassLimitFields() order
    db::Dataset dsClass;

private:
    bool markerFile() const;

    db::Connection* con_ = nullptr;
};

} // namespace canteen::termconsole
