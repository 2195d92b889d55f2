#pragma once

#include "platform/db/dataset.h"
#include "termconsole/crform/record_panel.h"

class QComboBox;
class QPushButton;

namespace canteen::termconsole {

// "设备位置": the terminals' locations, each with its organisation.
class LocationPage : public RecordPanel {
    Q_OBJECT
public:
    explicit LocationPage(QWidget* parent = nullptr);

    void setConnection(db::Connection* connection);
    void load();
    // Fills the organisation choice again, keeping the row's choice.
    void reloadOrganisations();
    // "...": the organisation list, then the choice filled again.
    void editOrganisations();

    QComboBox* cbJG = nullptr;
    QPushButton* btnJG = nullptr;
    db::Dataset dsJG;
};

} // namespace canteen::termconsole
