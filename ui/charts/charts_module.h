#pragma once

// Between the program and its charts module (praktika_charts, built on Qt
// Charts and loaded from beside the program when a window first draws a
// chart): the module's one entry point hands out a table of its calls.

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <vector>

class QWidget;

namespace charts::module {

// Raised whenever the table changes, so that a module left over from another
// build is refused rather than called wrongly.
constexpr int Version = 1;

// One hand-in on a student's chart.
struct Point
{
    QDate date;
    int correct = 0;
};

struct Calls
{
    int version; // first, so that any module's can be read
    // A chart view with an empty chart, owned by parent.
    QWidget *(*createView)(QWidget *parent);
    // The drill's words due on each of the coming days, as a new view
    // without a parent.
    QWidget *(*dueDays)(const std::vector<int> &days);
    // The class's hand-ins by their number of right answers (0 to 20), in view.
    void (*showScores)(QWidget *view, const std::array<int, 21> &counts, const QString &title);
    // One student's hand-ins over time, in view.
    void (*showHistory)(QWidget *view, const QString &name, const QList<Point> &points, const QString &title);
};

using Entry = const Calls *(*)();
inline constexpr char EntryName[] = "praktika_charts_calls";
inline constexpr char FileName[] = "praktika_charts";

} // namespace charts::module
