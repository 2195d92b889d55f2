#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace canteen::db {
class Dataset;
}

namespace canteen::common {

// What a summary is drawn as.
enum class ChartKind {
    None,
    DayCanteenMoney,  // by day: consumption and recharges of each canteen, side by side
    MealsStacked,     // by day or department: the meals of each meal period, stacked
    EarlyLunchShare,  // early lunches: each person's share of them
    MealOrdersPerDay, // meal orders: the meals ordered per day, stacked by meal
};

struct ChartSeries {
    QString name;
    QVector<double> values; // one per category
};

// A chart as numbers: its categories (days, departments, persons) and the
// series over them, taken from the rows a grid shows.
struct ChartData {
    ChartKind kind = ChartKind::None;
    QString title;
    QStringList categories;
    QVector<ChartSeries> series;

    bool isEmpty() const { return kind == ChartKind::None || categories.isEmpty(); }
    // The sum of one series over every category (0 when there is none of that name).
    double total(const QString& seriesName) const;
};

// The chart of a results-window summary, from its dataset's rows as the
// grid shows them; the kind follows from the summary's columns, the total
// row ("合计" in the first column) is left out. None for a summary that has
// no chart.
ChartData ResultChartData(const db::Dataset& rows);
// The meals ordered per day, stacked by meal, from the rows of the
// meal-order summary by canteen (rq, stmc, cc, sjcs).
ChartData MealOrderChartData(const db::Dataset& byCanteen);

// The chart as a widget (a chart view) and as a picture for printing.
QWidget* MakeChartView(const ChartData& data, QWidget* parent);
// Replaces what `page` (a tab with a box layout) shows by the chart.
void ShowChartIn(QWidget& page, const ChartData& data);
QImage RenderChart(const ChartData& data, const QSize& size = QSize(1200, 720));

} // namespace canteen::common
