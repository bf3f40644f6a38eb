#pragma once
// Every goal of every benchmark goes through here: its figure printed beside
// the goal with "met" or "not met", and the verdict kept in the process's
// tally, from which the benchmark takes its exit status (goalsExitStatus):
// non-zero when any goal is not met or none was checked. A missing figure
// (0, below 0 or not a number: a side that did not run, a line that did not
// come, a bare time of nothing) never meets its goal, nor do two sides'
// results that differ or that are nothing: a counter that counted nothing
// did not run.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

class GoalTally
{
public:
    void record(bool met)
    {
        ++m_checked;
        if (!met)
            ++m_missed;
    }
    int checked() const { return m_checked; }
    int missed() const { return m_missed; }

private:
    int m_checked = 0;
    int m_missed = 0;
};

// The process's tally.
inline GoalTally& goalTally()
{
    static GoalTally tally;
    return tally;
}

inline const char* verdict(bool met)
{
    return met ? "met" : "not met";
}

// A figure that was measured.
inline bool present(double value)
{
    return std::isfinite(value) && value > 0;
}

inline bool meetsAtMost(double value, double limit)
{
    return present(value) && value <= limit;
}

inline bool meetsAtLeast(double value, double limit)
{
    return present(value) && value >= limit;
}

namespace detail {

inline std::string checked(double value, bool met, const char* relation, double limit, const char* unit)
{
    goalTally().record(met);
    char text[160];
    if (present(value))
        std::snprintf(text, sizeof text, "%.2f%s (goal %s %.2f%s: %s)", value, unit, relation, limit, unit,
                      verdict(met));
    else
        std::snprintf(text, sizeof text, "no figure (goal %s %.2f%s: not met)", relation, limit, unit);
    return text;
}

} // namespace detail

// "1.23x (goal <= 1.30x: met)"; `unit` follows both numbers. Counted.
inline std::string atMost(double value, double limit, const char* unit = "x")
{
    return detail::checked(value, meetsAtMost(value, limit), "<=", limit, unit);
}

// "0.71x (goal >= 0.60x: met)". Counted.
inline std::string atLeast(double value, double limit, const char* unit = "x")
{
    return detail::checked(value, meetsAtLeast(value, limit), ">=", limit, unit);
}

// Ours over bare against `limit`: a missing figure on either side is no
// ratio, and not met. Counted.
inline std::string ratioAtMost(double ours, double bare, double limit)
{
    return atMost(present(ours) && present(bare) ? ours / bare : 0.0, limit);
}

// A goal settled elsewhere (a child process, a check of the figures
// themselves), printed as "what: met" and counted.
inline bool outcome(const char* what, bool met)
{
    goalTally().record(met);
    std::printf("%s: %s\n", what, verdict(met));
    return met;
}

// A figure from a counter (bytes allocated, rows written, hits found): zero
// or less means it did not count.
inline bool counted(long long value)
{
    return value > 0;
}

// Two sides' results (texts, bytes, lists) compared whole: equal, and
// neither empty, since a side that did not run gives nothing.
template <typename Result>
inline bool sameAndPresent(const Result& ours, const Result& bare)
{
    return ours.size() > 0 && bare.size() > 0 && ours == bare;
}

// "what: met" when both sides' results are the same and not empty; counted.
template <typename Result>
inline bool sameResults(const char* what, const Result& ours, const Result& bare)
{
    return outcome(what, sameAndPresent(ours, bare));
}

// "what: ours 200, bare 200 (expected 200): met" when both sides counted
// something, the same, and `expected` when it is above 0. Counted.
inline bool sameCount(const char* what, long long ours, long long bare, long long expected = 0)
{
    const bool met = counted(ours) && ours == bare && (expected <= 0 || ours == expected);
    goalTally().record(met);
    if (expected > 0)
        std::printf("%s: ours %lld, bare %lld (expected %lld): %s\n", what, ours, bare, expected, verdict(met));
    else
        std::printf("%s: ours %lld, bare %lld: %s\n", what, ours, bare, verdict(met));
    return met;
}

// The benchmark's last line and its exit status: 0 when at least one goal
// was checked and every one was met.
inline int goalsExitStatus()
{
    const GoalTally& tally = goalTally();
    if (tally.checked() == 0)
        std::printf("Goals: none checked (not met)\n");
    else if (tally.missed() == 0)
        std::printf("Goals: all %d met\n", tally.checked());
    else
        std::printf("Goals: %d of %d not met\n", tally.missed(), tally.checked());
    std::fflush(stdout);
    return tally.checked() > 0 && tally.missed() == 0 ? 0 : 1;
}

// The machine's load averages over 1, 5 and 15 minutes, as uptime prints
// them: beside every figure, since others may share the machine.
inline std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
    return text;
}

} // namespace bench
