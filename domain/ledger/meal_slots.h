#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace canteen::domain {

// Meal slots of meal orders: slot = 4 × day offset + meal, meal 1 breakfast,
// 2 lunch, 3 dinner, 4 late-night snack, day offset 0 to 6 from the day of
// the order.

// Slots run from 1 to this.
inline constexpr int kMealSlotCount = 28;

// "早餐", "午餐", "晚餐", "夜宵" for the meals 1 to 4; "" otherwise.
QString MealName(int meal);

// The slot's name for 1 to 28: "当日早餐" … "后日夜宵" for the first three
// days, then the meal with the day in full-width parentheses ("早餐（4）" …
// "夜宵（7）"); "" outside 1 to 28.
QString MealSlotName(int bc);

// The day a slot ordered on `orderDay` is meant for: (bc − 1) div 4 days later.
QDate MealSlotDay(const QDate& orderDay, int bc);

// The remark the detail lists show for a row: for a meal order or its
// cancellation (types 11, 12) with a slot, the meal's day "yyyy-MM-dd"
// followed by its meal name; "" for every other row.
QString MealOrderRemark(int type, int bc, const QDateTime& rq);

} // namespace canteen::domain
