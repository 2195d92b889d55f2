#pragma once

#include <QWidget>

class QPushButton;

namespace canteen::termconsole {

class RecordPanel;
struct MealPanelLinks;

// "就餐时段": the meal periods' times, fixed amounts and the extra charge
// for an unordered meal, and "检查就餐" (are the periods continuous?).
class MealPage : public QWidget {
    Q_OBJECT
public:
    MealPage(const MealPanelLinks& links, QWidget* parent = nullptr);

    void checkMealPeriods();
    // The extra charge is editable only while a row that allows it is edited.
    void applyRules();

    RecordPanel* panel = nullptr;
    QPushButton* btnCheckMeal = nullptr;
};

} // namespace canteen::termconsole
