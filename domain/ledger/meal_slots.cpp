/*
 * Splits a meal slot number into day offset and meal by dividing bc - 1 by 4, and builds slot
 * names, dates and remarks from the two parts.
 */
#include "domain/ledger/meal_slots.h"

#include <array>

namespace canteen::domain {

namespace {

const std::array<QString, 4>& mealNames()
{
    static const std::array<QString, 4> names{QStringLiteral("早餐"), QStringLiteral("午餐"), QStringLiteral("晚餐"),
                                              QStringLiteral("夜宵")};
    return names;
}

} // namespace

QString MealName(int meal)
{
    return meal >= 1 && meal <= 4 ? mealNames()[meal - 1] : QString();
}

QString MealSlotName(int bc)
{
    if (bc < 1 || bc > 28)
        return QString();
    // Slot 6 gives day 1 and meal index 1, so 次日午餐; slot 13 gives day 3 and index 0, so 早餐（4）.
    const int day = (bc - 1) / 4;
    const QString& meal = mealNames()[(bc - 1) % 4];
    static const std::array<QString, 3> days{QStringLiteral("当日"), QStringLiteral("次日"), QStringLiteral("后日")};
    if (day < 3)
        return days[day] + meal;
    return meal + QStringLiteral("（") + QString::number(day + 1) + QStringLiteral("）");
}

QDate MealSlotDay(const QDate& orderDay, int bc)
{
    return orderDay.addDays((bc - 1) / 4);
}

QString MealOrderRemark(int type, int bc, const QDateTime& rq)
{
    if (bc <= 0 || (type != 11 && type != 12) || !rq.isValid())
        return QString();
    // Slot 6 on an order of 2024-03-01 gives "2024-03-02午餐".
    return MealSlotDay(rq.date(), bc).toString(QStringLiteral("yyyy-MM-dd")) + MealName((bc - 1) % 4 + 1);
}

} // namespace canteen::domain
