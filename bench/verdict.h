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

#include <cstdio>
#include <map>
#include <string>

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

// "12.3 ms", with the precision a reader needs.
inline QString millis(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 2 : 1) + QStringLiteral(" ms");
}
