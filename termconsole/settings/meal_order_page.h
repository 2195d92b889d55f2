#pragma once

#include "termconsole/crform/record_panel.h"

class QCheckBox;

namespace canteen::termconsole {

struct MealPanelLinks;

// "报餐时段": when each meal may be ordered, how far ahead, the amount held
// back and the orders per meal; a cross-day order has no order times.
class MealOrderPage : public RecordPanel {
    Q_OBJECT
public:
    MealOrderPage(const MealPanelLinks& links, QWidget* parent = nullptr);

    void applyRules();

    QCheckBox* chkCrossDay = nullptr;
};

} // namespace canteen::termconsole
