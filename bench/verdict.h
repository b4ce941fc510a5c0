#pragma once

// The line every benchmark ends with for each of its targets, in one form,
// so that bench/run.sh can gather them and anyone sees at a glance what is
// met:
//   TARGET <what>: <measured>; target <target>: met|MISSED
// and a figure reported beside them without a target of its own as
//   FIGURE <what>: <measured>; no target
// A benchmark records its lines while it runs (the last run of a benchmark
// function wins) and prints them after the table.

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class Verdicts
{
public:
    static void record(const QString &what, const QString &measured, const QString &target, bool met)
    {
        keep(what, QStringLiteral("TARGET %1: %2; target %3: %4")
                       .arg(what, measured, target, met ? QStringLiteral("met") : QStringLiteral("MISSED")));
    }

    static void note(const QString &what, const QString &measured)
    {
        keep(what, QStringLiteral("FIGURE %1: %2; no target").arg(what, measured));
    }

    // Printed in the order first recorded.
    static void print()
    {
        std::map<int, std::string> sorted;
        for (const auto &[what, line] : lines())
            sorted[order()[what]] = line;
        for (const auto &[index, line] : sorted)
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    static void keep(const QString &what, const QString &line)
    {
        lines()[what.toStdString()] = line.toUtf8().toStdString();
        order().try_emplace(what.toStdString(), int(order().size()));
    }

    static std::map<std::string, std::string> &lines()
    {
        static std::map<std::string, std::string> m;
        return m;
    }
    static std::map<std::string, int> &order()
    {
        static std::map<std::string, int> m;
        return m;
    }
};

// "12.3 ms", "4.56 ms", "11.9 µs", "655 ns": a time in milliseconds, in the
// unit and with the precision a reader needs.
inline QString millis(double ms)
{
    if (ms < 0.001)
        return QString::number(ms * 1e6, 'f', 0) + QStringLiteral(" ns");
    if (ms < 0.1)
        return QString::number(ms * 1e3, 'f', 1) + QStringLiteral(" µs");
    return QString::number(ms, 'f', ms < 10 ? 2 : 1) + QStringLiteral(" ms");
}

// The console's table, and a verdict for each benchmark given a target here:
// its mean time per iteration (the manual time where it keeps one) under a
// number of milliseconds, or within a factor of another benchmark's; given
// neither, its time as a figure.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    struct Target
    {
        std::string benchmark; // its name as the table shows it, up to the first '/' after it
        QString what;
        double underMs = 0;      // 0: none
        std::string baseline;  // empty: none (with no time either: a figure without a target)
        double withinFactor = 0;
    };

    // The table without colours, so that the verdicts after it start their lines.
    explicit TargetReporter(std::vector<Target> targets)
        : benchmark::ConsoleReporter(OO_Tabular), m_targets(std::move(targets))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            m_ms[run.benchmark_name()] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1000;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Target &t : m_targets) {
            const double *ms = find(t.benchmark);
            if (!ms)
                continue;
            if (t.underMs <= 0 && t.baseline.empty())
                Verdicts::note(t.what, QStringLiteral("%1 on average").arg(millis(*ms)));
            if (t.underMs > 0)
                Verdicts::record(t.what, QStringLiteral("%1 on average").arg(millis(*ms)),
                                 QStringLiteral("under %1").arg(millis(t.underMs)), *ms < t.underMs);
            if (const double *bare = t.baseline.empty() ? nullptr : find(t.baseline)) {
                const double ratio = *ms / *bare;
                Verdicts::record(t.what, QStringLiteral("%1, bare %2, ratio %3")
                                             .arg(millis(*ms), millis(*bare))
                                             .arg(ratio, 0, 'f', 2),
                                 QStringLiteral("within %1x").arg(t.withinFactor), ratio <= t.withinFactor);
            }
        }
        Verdicts::print();
    }

private:
    const double *find(const std::string &benchmark) const
    {
        for (const auto &[name, ms] : m_ms) {
            if (name == benchmark || name.rfind(benchmark + '/', 0) == 0)
                return &ms;
        }
        return nullptr;
    }

    std::vector<Target> m_targets;
    std::map<std::string, double> m_ms;
};
