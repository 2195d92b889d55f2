#pragma once

#include "termconsole/crform/record_panel.h"

namespace canteen::termconsole {

// "套餐设置": the set meals' names, prices, dates and meals; rows are
// changed, never added or deleted.
class SetMealPage : public RecordPanel {
    Q_OBJECT
public:
    explicit SetMealPage(QWidget* parent = nullptr);
};

} // namespace canteen::termconsole
