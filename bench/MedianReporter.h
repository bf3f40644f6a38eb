#pragma once
// The console reporter of the benchmarks that compare rows: it runs the
// rows round by round, each side going first in every other round, and
// keeps each row's wall-clock and CPU times so that a summary can print the
// ratios after the run.

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

    // Rows compared with each other, by name ("Ours/realistic"), in the
    // order of a round that goes forward.
    using Rows = std::vector<std::string>;

    // Runs every group of rows `rounds` times, one pass of each row a
    // round: in their order in even rounds and reversed in odd ones, so
    // that each side goes first in every other round (Google Benchmark's
    // own interleaving leaves the order to chance). Without
    // --benchmark_repetitions each round gives one time per row.
    void runAlternating(const std::vector<Rows>& groups, int rounds)
    {
        for (const Rows& group : groups) {
            for (const std::string& row : group)
                m_nameWidth = std::max(m_nameWidth, row.size() + std::strlen("/real_time"));
        }
        for (int round = 0; round < rounds; ++round) {
            for (Rows order : groups) {
                if (round % 2 == 1)
                    std::reverse(order.begin(), order.end());
                for (const std::string& row : order)
                    benchmark::RunSpecifiedBenchmarks(this, "^" + escaped(row) + "(/real_time)?$");
            }
        }
    }

    // Each run of RunSpecifiedBenchmarks reports the machine again: once is
    // enough, with the columns wide enough for every row.
    bool ReportContext(const Context& context) override
    {
        if (!m_contextShown) {
            m_contextShown = true;
            if (!ConsoleReporter::ReportContext(context))
                return false;
        }
        name_field_width_ = std::max({name_field_width_, context.name_field_width, m_nameWidth});
        return true;
    }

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

    // The row's fastest time of all its runs (on a shared machine other
    // work only ever adds time); zeros when it did not run.
    Times fastest(const std::string& name) const
    {
        const auto it = m_single.find(name);
        if (it == m_single.end() || it->second.empty())
            return {};
        Times best = it->second.front();
        for (const Times& t : it->second) {
            best.wall = std::min(best.wall, t.wall);
            best.cpu = std::min(best.cpu, t.cpu);
        }
        return best;
    }

private:
    static std::string escaped(const std::string& name)
    {
        std::string out;
        for (const char c : name) {
            if (std::strchr("\\^$.|?*+()[]{}", c))
                out += '\\';
            out += c;
        }
        return out;
    }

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
    std::size_t m_nameWidth = 0;
    bool m_contextShown = false;
};

// Takes "--rounds=N" out of the arguments: the rounds of runAlternating,
// `fallback` without it, 0 when it is not a positive number.
inline int takeRounds(std::vector<char*>& args, int fallback)
{
    const char prefix[] = "--rounds=";
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        if (std::strncmp(*it, prefix, sizeof prefix - 1) == 0) {
            const int rounds = std::atoi(*it + sizeof prefix - 1);
            args.erase(it);
            return std::max(rounds, 0);
        }
    }
    return fallback;
}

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

// The summary of rows compared without a goal: each pair's ours and bare
// medians, in the rows' own unit, with their ratios.
inline void printWithoutGoals(const MedianReporter& reporter, const std::vector<MedianReporter::Rows>& pairs)
{
    std::printf("\nMedian of the rounds, in each row's unit; no goal\n%-32s %12s %12s %7s %12s %12s %7s\n", "ours",
                "ours wall", "bare wall", "ratio", "ours CPU", "bare CPU", "ratio");
    for (const MedianReporter::Rows& pair : pairs) {
        if (pair.size() != 2)
            continue;
        const MedianReporter::Times ours = reporter.times(pair[0]);
        const MedianReporter::Times bare = reporter.times(pair[1]);
        std::printf("%-32s %12.3f %12.3f %6.2fx %12.3f %12.3f %6.2fx\n", pair[0].c_str(), ours.wall, bare.wall,
                    bare.wall > 0 ? ours.wall / bare.wall : 0.0, ours.cpu, bare.cpu,
                    bare.cpu > 0 ? ours.cpu / bare.cpu : 0.0);
    }
}

// The whole main of a benchmark whose pairs have no goal: `rounds` rounds
// (or --rounds=N) of each pair, the sides taking turns at going first, then
// their summary.
inline int runWithoutGoals(int argc, char** argv, const std::vector<MedianReporter::Rows>& pairs, int rounds = 4)
{
    std::vector<char*> args(argv, argv + argc);
    rounds = takeRounds(args, rounds);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    reporter.runAlternating(pairs, rounds);
    printWithoutGoals(reporter, pairs);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
