#pragma once
// The console reporter of the benchmarks that compare rows: it keeps each
// row's wall-clock and CPU time (the medians when repeated) so that a
// summary can print the ratios after the run.

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double wall = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = rowName(run.run_name.str());
            const Times times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[name] = times;
            else if (run.run_type == Run::RT_Iteration)
                m_single[name].push_back(times);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The row's times per iteration; zeros when it did not run.
    Times times(const std::string& name) const
    {
        if (const auto it = m_median.find(name); it != m_median.end())
            return it->second;
        const auto it = m_single.find(name);
        if (it == m_single.end() || it->second.empty())
            return {};
        std::vector<double> wall, cpu;
        for (const Times& t : it->second) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        return {middle(wall), middle(cpu)};
    }

private:
    // "Row/fixture/real_time" and the like: the row's name without the
    // timing suffix that UseRealTime adds.
    static std::string rowName(const std::string& full)
    {
        const std::string suffix = "/real_time";
        if (full.size() > suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0)
            return full.substr(0, full.size() - suffix.size());
        return full;
    }

    static double middle(std::vector<double> values)
    {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, Times> m_median;
    std::map<std::string, std::vector<Times>> m_single;
};

// One library's row of a summary, without its line end: ours and bare by
// the wall clock with their ratio (beside `goal`, counted, unless it is 0),
// then by CPU time with theirs.
inline void printWallAndCpu(const char* library, const MedianReporter::Times& ours, const MedianReporter::Times& bare,
                            double goal)
{
    const double ratio = bare.wall > 0 ? ours.wall / bare.wall : 0;
    char wall[64];
    std::snprintf(wall, sizeof wall, "%.2fx (no goal)", ratio);
    std::printf("%-12s %10.1f %10.1f %-30s %10.1f %10.1f %6.2fx", library, ours.wall, bare.wall,
                goal > 0 ? ratioAtMost(ours.wall, bare.wall, goal).c_str() : wall, ours.cpu, bare.cpu,
                bare.cpu > 0 ? ours.cpu / bare.cpu : 0.0);
}

} // namespace bench
