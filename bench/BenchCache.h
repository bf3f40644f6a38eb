#pragma once
// Where benchmarks keep what is slow to make (generated libraries, their
// indexes) from run to run: $TARNOLIX_BENCH_CACHE, else "bench-cache" beside
// the executable.

#include <QCoreApplication>
#include <QString>

namespace bench {

inline QString cacheRoot()
{
    const QString configured = qEnvironmentVariable("TARNOLIX_BENCH_CACHE");
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/bench-cache") : configured;
}

} // namespace bench
