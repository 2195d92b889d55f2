/*
 * Gives the tests one QApplication per process and in-memory datasets in place of database
 * queries. The columns from transactionColumns() name fields of transactions() and turn its czy
 * numbers into names through the dataset passed in, for which operators() has the matching fields.
 * The rows are chosen so that footers, lookups and value names have known results.
 */
#pragma once

// Shared pieces of the ui tests: the application object and a small
// transaction dataset with the grid columns the report windows use.

#include <QApplication>
#include <QDateTime>

#include "platform/db/dataset.h"
#include "platform/ui/data_grid.h"

namespace canteen::ui::test {

// Builds the application at the first call and returns the same one afterwards. It is not deleted,
// so it lives until the process ends.
inline QApplication& app()
{
    // QApplication keeps references to argc and argv, so they have to outlive it; hence static
    // storage.
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    // Read by Qt when the application is constructed, so it has to be set before that. A platform
    // already chosen in the environment is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        QFont f = QApplication::font();
        // The Chinese font goes first and the previous family stays as the fallback.
        f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), f.family()});
        QApplication::setFont(f);
        return a;
    }();
    return *instance;
}

// The text has to be a valid decimal number, because the parse result is dereferenced directly.
inline db::Decimal money(const char* text)
{
    return *db::Decimal::parse(QString::fromUtf8(text));
}

// bm_name, Name, kh, rq, je, ye, ssje, czy, HasCZ
inline std::unique_ptr<db::Dataset> transactions()
{
    using db::Field;
    using db::FieldType;
    QVector<Field> fields = {
        {QStringLiteral("bm_name"), FieldType::Text, 50},
        {QStringLiteral("Name"), FieldType::Text, 20},
        {QStringLiteral("kh"), FieldType::Integer},
        {QStringLiteral("rq"), FieldType::DateTime},
        {QStringLiteral("je"), FieldType::Decimal, 0, 18, 2},
        {QStringLiteral("ye"), FieldType::Decimal, 0, 18, 2},
        {QStringLiteral("ssje"), FieldType::Decimal, 0, 18, 2},
        {QStringLiteral("czy"), FieldType::Integer},
        {QStringLiteral("HasCZ"), FieldType::Integer},
    };
    auto ds = std::make_unique<db::Dataset>(fields);
    const QDateTime t0(QDate(2024, 5, 1), QTime(11, 30));
    // Known totals over the four rows: je adds up to -0.30 and ssje to 20.00. The czy values 7 and
    // 0 have no entry in operators(), so a lookup also meets numbers without a name.
    ds->appendRow({"财务部", "张三", 10001, t0, money("-0.10"), money("12.30"), money("0.00"), 1, 0});
    ds->appendRow({"财务部", "李四", 10002, t0.addSecs(60), money("-0.10"), money("0.00"), money("0.00"), 2, 1});
    ds->appendRow({"后勤部", "王五", 10003, t0.addDays(1), money("-0.10"), money("5.00"), money("20.00"), 7, 1});
    ds->appendRow({"后勤部", "赵六", 10004, t0.addDays(2), money("0.00"), money("5.00"), money("0.00"), 0, 0});
    return ds;
}

// The operator list: management cards and their holders.
inline std::unique_ptr<db::Dataset> operators()
{
    using db::Field;
    using db::FieldType;
    auto ds = std::make_unique<db::Dataset>(
        QVector<Field>{{QStringLiteral("name"), FieldType::Text}, {QStringLiteral("kh"), FieldType::Integer}});
    ds->appendRow({"管理员", 1});
    ds->appendRow({"收银一", 2});
    return ds;
}

// The "Operator" column has no field of its own: it takes czy, finds the row of ops with that kh
// and shows its name, so czy 2 reads "收银一".
inline QVector<GridColumn> transactionColumns(const db::Dataset& ops)
{
    return {
        GridColumn("bm_name", "部门", 90).withFooter(Footer::fixed("合计", Qt::red, Qt::AlignCenter)),
        GridColumn("Name", "姓名", 70),
        GridColumn("kh", "卡号", 70).withFooter(Footer::count()),
        GridColumn("rq", "交易日期", 130).withFormat("yyyy-MM-dd HH:mm"),
        GridColumn("je", "交易金额", 80).withFormat("0.00").withFooter(Footer::sum()),
        GridColumn("ye", "余额", 80).withFormat("0.00"),
        GridColumn("ssje", "实收金额", 80).withFormat("0.00").withFooter(Footer::sum()),
        GridColumn("Operator", "操作员", 80).lookupIn("czy", ops, "kh", "name").noTitleButton(),
        GridColumn("HasCZ", "是否圈存", 80).withNames({{0, "未圈存"}, {1, "已圈存"}}),
    };
}

} // namespace canteen::ui::test
