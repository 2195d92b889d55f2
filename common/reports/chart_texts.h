#pragma once

#include <QString>

namespace canteen::common {

// The texts of the charts; the language file's section "Charts" may
// replace them (key: the name in the table of chart_texts.cpp).
enum class ChartText {
    Tab,
    DayCanteenTitle,
    DayMealsTitle,
    DepartmentMealsTitle,
    EarlyLunchTitle,
    MealOrdersTitle,
    Consumption,
    Recharges,
    EarlyLunches,
    Breakfast,
    Lunch,
    Dinner,
    Snack,
    Grid,
    Others,
};

QString chartText(ChartText text);

} // namespace canteen::common
