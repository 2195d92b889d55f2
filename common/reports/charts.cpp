#include "common/reports/charts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHash>
#include <QLayout>
#include <QLegend>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QRegularExpression>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <map>

#include "common/reports/chart_texts.h"
#include "platform/db/dataset.h"

namespace canteen::common {

namespace {

const QString kTotalLabel = QStringLiteral("合计");

// The four meal periods, as the summaries name their count columns.
struct MealColumn {
    const char* countField;
    ChartText name;
};
constexpr MealColumn kMealColumns[] = {
    {"早餐次数", ChartText::Breakfast},
    {"午餐次数", ChartText::Lunch},
    {"晚餐次数", ChartText::Dinner},
    {"夜宵次数", ChartText::Snack},
};

bool hasFields(const db::Dataset& ds, std::initializer_list<const char*> names)
{
    return std::all_of(names.begin(), names.end(), [&](const char* n) { return ds.fieldIndex(QString::fromUtf8(n)) >= 0; });
}

int field(const db::Dataset& ds, const char* name)
{
    return ds.fieldIndex(QString::fromUtf8(name));
}

// Rows of `ds` that are not the total row (its first column "合计").
QVector<int> detailRows(const db::Dataset& ds)
{
    QVector<int> rows;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.valueAt(r, 0).toString().trimmed() != kTotalLabel)
            rows << r;
    return rows;
}

ChartData dayCanteenMoney(const db::Dataset& ds)
{
    ChartData d;
    d.kind = ChartKind::DayCanteenMoney;
    d.title = chartText(ChartText::DayCanteenTitle);
    const int day = field(ds, "日期"), canteen = field(ds, "食堂名称");
    const int recharge = field(ds, "充值金额"), spent = field(ds, "消费金额");
    QHash<QString, int> dayIndex;
    QStringList canteens;
    QHash<QString, QPair<QVector<double>, QVector<double>>> byCanteen; // consumption, recharges
    const QVector<int> rows = detailRows(ds);
    for (int r : rows) {
        const QString dy = ds.valueAt(r, day).toString();
        if (!dayIndex.contains(dy)) {
            dayIndex.insert(dy, d.categories.size());
            d.categories << dy;
        }
        const QString c = ds.valueAt(r, canteen).toString();
        if (!canteens.contains(c))
            canteens << c;
    }
    for (const QString& c : canteens)
        byCanteen[c] = {QVector<double>(d.categories.size(), 0.0), QVector<double>(d.categories.size(), 0.0)};
    for (int r : rows) {
        auto& sums = byCanteen[ds.valueAt(r, canteen).toString()];
        const int i = dayIndex.value(ds.valueAt(r, day).toString());
        // Consumption is money out of the cards (negative); drawn as spent.
        sums.first[i] += -ds.valueAt(r, spent).toDouble();
        sums.second[i] += ds.valueAt(r, recharge).toDouble();
    }
    for (const QString& c : canteens) {
        d.series << ChartSeries{c + QLatin1Char(' ') + chartText(ChartText::Consumption), byCanteen[c].first};
        d.series << ChartSeries{c + QLatin1Char(' ') + chartText(ChartText::Recharges), byCanteen[c].second};
    }
    return d;
}

ChartData mealsStacked(const db::Dataset& ds)
{
    ChartData d;
    d.kind = ChartKind::MealsStacked;
    d.title = chartText(ds.field(0).name == QStringLiteral("部门") ? ChartText::DepartmentMealsTitle : ChartText::DayMealsTitle);
    const QVector<int> rows = detailRows(ds);
    for (int r : rows)
        d.categories << ds.valueAt(r, 0).toString();
    for (const MealColumn& m : kMealColumns) {
        ChartSeries s{chartText(m.name), {}};
        const int f = field(ds, m.countField);
        for (int r : rows)
            s.values << ds.valueAt(r, f).toDouble();
        d.series << s;
    }
    return d;
}

ChartData earlyLunchShare(const db::Dataset& ds)
{
    ChartData d;
    d.kind = ChartKind::EarlyLunchShare;
    d.title = chartText(ChartText::EarlyLunchTitle);
    const int name = field(ds, "姓名"), number = field(ds, "工号"), early = field(ds, "提前次数");
    ChartSeries s{chartText(ChartText::EarlyLunches), {}};
    for (int r : detailRows(ds)) {
        d.categories << ds.valueAt(r, name).toString() + QStringLiteral(" (") + ds.valueAt(r, number).toString() +
                            QLatin1Char(')');
        s.values << ds.valueAt(r, early).toDouble();
    }
    d.series << s;
    return d;
}

QString chartFont()
{
    return QStringLiteral("WenQuanYi Micro Hei");
}

} // namespace

double ChartData::total(const QString& seriesName) const
{
    double sum = 0;
    for (const ChartSeries& s : series)
        if (s.name == seriesName)
            for (double v : s.values)
                sum += v;
    return sum;
}

ChartData ResultChartData(const db::Dataset& rows)
{
    if (!rows.isOpen() || rows.fieldCount() == 0)
        return {};
    if (hasFields(rows, {"日期", "食堂名称", "充值金额", "消费金额"}))
        return dayCanteenMoney(rows);
    if (hasFields(rows, {"早餐次数", "午餐次数", "晚餐次数", "夜宵次数"}))
        return mealsStacked(rows);
    if (hasFields(rows, {"姓名", "工号", "提前次数"}))
        return earlyLunchShare(rows);
    return {};
}

ChartData MealOrderChartData(const db::Dataset& byCanteen)
{
    ChartData d;
    if (!byCanteen.isOpen())
        return d;
    d.kind = ChartKind::MealOrdersPerDay;
    d.title = chartText(ChartText::MealOrdersTitle);
    const int day = byCanteen.fieldIndex(QStringLiteral("rq"));
    const int meal = byCanteen.fieldIndex(QStringLiteral("cc"));
    const int count = byCanteen.fieldIndex(QStringLiteral("sjcs"));
    std::map<QString, std::array<double, 4>> perDay; // meal days sort as text
    for (int r = 0; r < byCanteen.recordCount(); ++r) {
        const auto m = byCanteen.valueAt(r, meal).toInt();
        if (m < 0 || m > 3)
            continue;
        perDay[byCanteen.valueAt(r, day).toString()][m] += byCanteen.valueAt(r, count).toDouble();
    }
    for (int m = 0; m < 4; ++m) {
        ChartSeries s{chartText(kMealColumns[m].name), {}};
        for (const auto& [dy, meals] : perDay)
            s.values << meals[m];
        d.series << s;
    }
    for (const auto& entry : perDay)
        d.categories << entry.first;
    return d;
}

namespace {

QChart* makeChart(const ChartData& data)
{
    auto* chart = new QChart;
    chart->setTitle(data.title);
    QFont titleFont(chartFont(), 12);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->setFont(QFont(chartFont(), 9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    if (data.isEmpty())
        return chart;

    if (data.kind == ChartKind::EarlyLunchShare) {
        auto* pie = new QPieSeries;
        const ChartSeries& s = data.series.first();
        double sum = 0;
        QVector<int> order;
        for (int i = 0; i < data.categories.size(); ++i)
            if (s.values[i] > 0) {
                order << i;
                sum += s.values[i];
            }
        // The persons with most early lunches each get a slice, the rest one together.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return s.values[a] > s.values[b]; });
        constexpr int kSlices = 15;
        const auto addSlice = [&](const QString& label, double value) {
            QPieSlice* slice = pie->append(label, value);
            slice->setLabel(QStringLiteral("%1 %2%").arg(label).arg(100.0 * value / sum, 0, 'f', 1));
            slice->setLabelFont(QFont(chartFont(), 8));
            // Small slices are named in the legend only, where they can be read.
            slice->setLabelVisible(value / sum >= 0.03);
        };
        double rest = 0;
        for (int k = 0; k < order.size(); ++k) {
            if (k < kSlices || order.size() == kSlices + 1)
                addSlice(data.categories[order[k]], s.values[order[k]]);
            else
                rest += s.values[order[k]];
        }
        if (rest > 0)
            addSlice(chartText(ChartText::Others).arg(order.size() - kSlices), rest);
        pie->setPieSize(0.7);
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
        return chart;
    }

    const bool stacked = data.kind != ChartKind::DayCanteenMoney;
    QAbstractBarSeries* bars =
        stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries) : static_cast<QAbstractBarSeries*>(new QBarSeries);
    double top = 0;
    QVector<double> stackHeight(data.categories.size(), 0.0);
    for (const ChartSeries& s : data.series) {
        auto* set = new QBarSet(s.name);
        for (int i = 0; i < s.values.size(); ++i) {
            *set << s.values[i];
            stackHeight[i] = stacked ? stackHeight[i] + s.values[i] : std::max(stackHeight[i], s.values[i]);
        }
        bars->append(set);
    }
    for (double h : stackHeight)
        top = std::max(top, h);
    chart->addSeries(bars);

    auto* axisX = new QBarCategoryAxis;
    QStringList labels = data.categories;
    // Days of one year are labelled "MM-dd", the year in the title.
    static const QRegularExpression day(QStringLiteral("^(\\d{4})-(\\d{2}-\\d{2})$"));
    QString year;
    const bool days = std::all_of(labels.begin(), labels.end(), [&](const QString& l) {
        const QRegularExpressionMatch m = day.match(l);
        if (!m.hasMatch() || (!year.isEmpty() && year != m.captured(1)))
            return false;
        year = m.captured(1);
        return true;
    });
    if (days) {
        for (QString& l : labels)
            l = l.mid(5);
        chart->setTitle(data.title + QStringLiteral(" (") + year + QLatin1Char(')'));
    }
    // A long range keeps every tenth day's label, the others blank.
    if (labels.size() > 31)
        for (int i = 0; i < labels.size(); ++i)
            if (i % 10 != 0)
                labels[i] = QString(i, QLatin1Char(' ')); // distinct blank labels
    axisX->append(labels);
    axisX->setLabelsFont(QFont(chartFont(), 8));
    if (labels.size() > 12)
        axisX->setLabelsAngle(-90);
    chart->addAxis(axisX, Qt::AlignBottom);
    bars->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, top > 0 ? top * 1.1 : 1);
    axisY->setLabelFormat(data.kind == ChartKind::DayCanteenMoney ? QStringLiteral("%.2f") : QStringLiteral("%d"));
    axisY->setLabelsFont(QFont(chartFont(), 8));
    axisY->applyNiceNumbers();
    chart->addAxis(axisY, Qt::AlignLeft);
    bars->attachAxis(axisY);
    return chart;
}

} // namespace

QWidget* MakeChartView(const ChartData& data, QWidget* parent)
{
    auto* view = new QChartView(makeChart(data), parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void ShowChartIn(QWidget& page, const ChartData& data)
{
    QLayout* layout = page.layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(MakeChartView(data, &page));
}

QImage RenderChart(const ChartData& data, const QSize& size)
{
    QChartView view(makeChart(data));
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.chart()->resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.scene()->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace canteen::common
