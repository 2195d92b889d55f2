// Times the client-side filter and sort of a 200,000-row dataset (the size a
// year of a site's transactions reaches) and the cost of edits under them.
#include <QElapsedTimer>
#include <cstdio>
#include <random>

#include "platform/db/dataset.h"

using namespace canteen::db;

namespace {

// scale matters for Decimal columns; the others leave it at 0.
Field field(const char* name, FieldType type, int scale = 0)
{
    Field f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.scale = scale;
    return f;
}

template <typename F>
double timed(const char* what, F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("%-48s %9.1f ms\n", what, ms);
    return ms;
}

} // namespace

int main()
{
    const int rows = 200000;
    Dataset ds({field("id", FieldType::Integer), field("name", FieldType::Text), field("je", FieldType::Decimal, 2),
                field("rq", FieldType::DateTime), field("jh", FieldType::Integer)});
    // A fixed seed gives the same rows on each run. The steps below build on each other: filter
    // and sort stay in force until changed, so their order is part of what is measured.
    std::mt19937 rng(7);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    timed("fill 200000 rows", [&] {
        ds.reserveRows(rows);
        for (int i = 0; i < rows; ++i)
            ds.appendRow({i, QStringLiteral("staff %1 ").arg(rng() % 5000), Decimal(std::int64_t(rng() % 100000) - 50000, 2),
                          start.addSecs(std::int64_t(rng() % (366 * 86400))), int(rng() % 60)});
    });
    // About half the rows pass each condition, so roughly 50,000 stay visible.
    timed("filter je>=0 and jh<30", [&] { ds.setFilter(QStringLiteral("je>=0 and jh<30")); });
    std::printf("  visible rows: %d\n", ds.recordCount());
    timed("filter on text: name='staff 42'", [&] { ds.setFilter(QStringLiteral("name='staff 42'")); });
    // Start times cover the 366 days of 2024; the explicit 23:59:59 keeps the last day of March in
    // the range.
    timed("filter datetime range (one month)",
          [&] { ds.setFilter(QStringLiteral("rq>='2024-03-01' and rq<='2024-03-31 23:59:59'")); });
    timed("clear filter", [&] { ds.setFilter(QString()); });
    timed("sort by name ASC", [&] { ds.setSort(QStringLiteral("name ASC")); });
    timed("sort by je DESC, rq", [&] { ds.setSort(QStringLiteral("je DESC, rq")); });
    timed("sort by rq with filter jh=5", [&] {
        ds.setFilter(QStringLiteral("jh=5"));
        ds.setSort(QStringLiteral("rq"));
    });
    // The filter jh=5 and the sort by rq still hold, leaving about 3,300 rows. Column 2 is je,
    // which neither uses, so an edited row stays visible and in place.
    timed("1000 batch edits under filter and sort", [&] {
        for (int i = 0; i < 1000; ++i) {
            ds.moveTo(i % ds.recordCount());
            ds.setValue(2, Value(Decimal(i, 2)));
            ds.post();
        }
    });
    // Deleting the first visible row brings the next one to position 0.
    timed("100 deletes under filter and sort", [&] {
        for (int i = 0; i < 100; ++i) {
            ds.moveTo(0);
            ds.deleteRecord();
        }
    });
    return 0;
}
