#pragma once
// A figure beside its goal, with "met" or "not met", for every benchmark
// that has one. A missing figure (0 or less) never meets its goal.

#include <cstdio>
#include <fstream>
#include <string>

namespace bench {

inline const char* verdict(bool met)
{
    return met ? "met" : "not met";
}

// "1.23x (goal <= 1.30x: met)"; `unit` follows both numbers.
inline std::string atMost(double value, double limit, const char* unit = "x")
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f%s (goal <= %.2f%s: %s)", value, unit, limit, unit,
                  verdict(value > 0 && value <= limit));
    return text;
}

// "0.71x (goal >= 0.60x: met)".
inline std::string atLeast(double value, double limit, const char* unit = "x")
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f%s (goal >= %.2f%s: %s)", value, unit, limit, unit,
                  verdict(value > 0 && value >= limit));
    return text;
}

inline bool meetsAtMost(double value, double limit)
{
    return value > 0 && value <= limit;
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
