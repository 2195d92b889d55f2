#include "common/reports/chart_texts.h"

#include <iterator>

#include "domain/site/config.h"
#include "domain/site/messages.h"

namespace canteen::common {

namespace {

struct Entry {
    const char* key;
    const char* chinese;
};

// In the order of ChartText.
constexpr Entry kTexts[] = {
    {"Tab", "图表"},
    {"DayCanteenTitle", "每日各食堂消费与充值"},
    {"DayMealsTitle", "每日各餐次就餐次数"},
    {"DepartmentMealsTitle", "各部门各餐次就餐次数"},
    {"EarlyLunchTitle", "午餐提前消费人员占比"},
    {"MealOrdersTitle", "每日报餐次数"},
    {"Consumption", "消费金额"},
    {"Recharges", "充值金额"},
    {"EarlyLunches", "提前次数"},
    {"Breakfast", "早餐"},
    {"Lunch", "午餐"},
    {"Dinner", "晚餐"},
    {"Snack", "夜宵"},
    {"Grid", "表格"},
    {"Others", "其他%1人"},
};

} // namespace

QString chartText(ChartText text)
{
    const auto index = static_cast<std::size_t>(text);
    static_assert(std::size(kTexts) == static_cast<std::size_t>(ChartText::Others) + 1);
    const Entry& e = kTexts[index];
    bool exists = false;
    const QString replaced = domain::LanguageSection(domain::Module().settings.languageName, QStringLiteral("Charts"))
                                 .value(QString::fromLatin1(e.key), &exists);
    return exists && !replaced.isEmpty() ? replaced : QString::fromUtf8(e.chinese);
}

} // namespace canteen::common
