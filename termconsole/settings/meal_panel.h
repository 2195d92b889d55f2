#pragma once

#include <functional>

namespace canteen::termconsole {

class RecordPanel;

// The meal-period and meal-order pages edit the same rows of cycanci: no
// row is added or deleted, a posted row is checked as a whole, and after a
// post the period steps run with the meal-order page's cross-day choice.
struct MealPanelLinks {
    std::function<bool()> crossDay;
    std::function<void()> afterPeriodsPosted; // other pages that show the periods
    std::function<void()> rowShown;           // the page's own field rules
};
void SetupMealPeriodPanel(RecordPanel* panel, MealPanelLinks links);

} // namespace canteen::termconsole
