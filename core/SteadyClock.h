#pragma once
// A steady clock's readings, for the stage times a run logs: only their
// differences mean anything, and Lucene's wall-clock milliseconds go through
// a calendar conversion on every call, a cost every run paid several times.

#include <chrono>
#include <cstdint>

namespace tarnolix {

inline int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline int64_t steadyMilliseconds()
{
    return steadyNanoseconds() / 1000000;
}

} // namespace tarnolix
