// The charts module: the windows' charts through Qt Charts, apart from the
// program so that start-up loads neither it nor the OpenGL libraries it
// pulls in.
#include "ui/charts/charts_module.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

namespace {

// Handed out as a plain QWidget, so that the program needs no Qt Charts types. The view owns its
// chart, and parent owns the view.
QWidget *createView(QWidget *parent)
{
    auto *view = new QChartView(new QChart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

// The chart shown in view from now on; the one before it goes.
void replaceChart(QWidget *view, QChart *chart)
{
    // The cast holds only for views made by this module. setChart() hands the previous chart back
    // to the caller, so it must be fetched first and deleted afterwards.
    auto *chartView = static_cast<QChartView *>(view);
    QChart *old = chartView->chart();
    chartView->setChart(chart);
    delete old;
}

// The index in days is the number of days from today. The view comes back without a parent, so the
// caller has to take ownership of it.
QWidget *dueDays(const std::vector<int> &days)
{
    auto *set = new QBarSet(QStringLiteral("Слова"));
    QStringList labels;
    int most = 0;
    for (size_t d = 0; d < days.size(); ++d) {
        *set << days[d];
        most = std::max(most, days[d]);
        // Categories must differ: the days between the marked ones are blanks of different lengths.
        labels << (d % 5 == 0 ? QString::number(d) : QString(QChar(0x200b)).repeated(qsizetype(d)));
    }
    set->setColor(QColor(0x2e, 0x7d, 0x32));
    auto *series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.8);
    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setTitleText(QStringLiteral("дней от сегодня"));
    QFont small = x->labelsFont();
    small.setPixelSize(9);
    x->setLabelsFont(small);
    auto *y = new QValueAxis;
    // Leaves about a fifth of headroom above the tallest bar: 20 words give 0 to 25. With no words
    // due, or an empty list, the axis still runs to 4. applyNiceNumbers() may then widen the range
    // to round steps.
    y->setRange(0, std::max(4, most + most / 5 + 1));
    y->setLabelFormat(QStringLiteral("%d"));
    y->applyNiceNumbers();
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // An axis can be attached only after both it and the series were added to the chart.
    series->attachAxis(x);
    series->attachAxis(y);
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

void showScores(QWidget *view, const std::array<int, 21> &counts, const QString &title)
{
    auto *chart = new QChart;
    auto *set = new QBarSet(QStringLiteral("Сдач"));
    QStringList categories;
    int most = 0;
    for (int k = 0; k <= 20; ++k) {
        *set << counts[size_t(k)];
        categories << QString::number(k);
        most = std::max(most, counts[size_t(k)]);
    }
    auto *series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(QStringLiteral("Верных ответов из 20"));
    // Whole numbers on the axis: at most ten steps of a whole size.
    const int step = std::max(1, (most + 9) / 10);
    // The top is the first multiple of step that reaches most, so every tick is a whole number.
    // For most = 23, step is 3 and top 24, with 9 ticks; for 0, step and top are both 1, with 2
    // ticks.
    const int top = std::max(1, (most + step - 1) / step) * step;
    auto *y = new QValueAxis;
    y->setRange(0, top);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTickCount(top / step + 1);
    y->setTitleText(QStringLiteral("Сдач"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->hide();
    chart->setTitle(title);
    replaceChart(view, chart);
}

// The line joins the points in the order given, while the date range is found from the earliest
// and latest, whatever the order. With no points the date axis gets no range.
void showHistory(QWidget *view, const QString &name, const QList<charts::module::Point> &points, const QString &title)
{
    auto *chart = new QChart;
    auto *line = new QLineSeries;
    line->setName(name);
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    line->setPointLabelsFormat(QStringLiteral("@yPoint"));
    QDateTime first, last;
    for (const charts::module::Point &p : points) {
        const QDateTime at = p.date.startOfDay();
        // QDateTimeAxis places values by milliseconds since the epoch.
        line->append(double(at.toMSecsSinceEpoch()), p.correct);
        if (!first.isValid() || at < first)
            first = at;
        if (!last.isValid() || at > last)
            last = at;
    }
    chart->addSeries(line);
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("dd.MM.yyyy"));
    x->setTitleText(QStringLiteral("Дата сдачи"));
    if (first.isValid()) {
        // One day on either side, so that a single hand-in stands inside the axis.
        x->setRange(first.addDays(-1), last.addDays(1));
        // One tick per day while that fits, never more than 7. A single hand-in gives 3: the day
        // before, the day, the day after. Hand-ins ten days apart would give 13 and are held at 7.
        x->setTickCount(int(std::clamp<qint64>(first.daysTo(last) + 3, 2, 7)));
    }
    auto *y = new QValueAxis;
    y->setRange(0, 20);
    // Five ticks put the labels at 0, 5, 10, 15 and 20.
    y->setTickCount(5);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTitleText(QStringLiteral("Верных ответов"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    line->attachAxis(x);
    line->attachAxis(y);
    chart->legend()->hide();
    chart->setTitle(title);
    // Last, so that the view goes from one finished chart to the next.
    replaceChart(view, chart);
}

} // namespace

// C linkage keeps the name unmangled, so that the program can resolve it by EntryName; the two
// must stay the same.
extern "C" Q_DECL_EXPORT const charts::module::Calls *praktika_charts_calls()
{
    // Static, because the program keeps the pointer after the call. The functions must stand in
    // the order of the fields of Calls.
    static const charts::module::Calls calls{charts::module::Version, &createView, &dueDays, &showScores,
                                             &showHistory};
    return &calls;
}
