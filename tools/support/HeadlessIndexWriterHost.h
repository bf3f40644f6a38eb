#pragma once
// The application, as the index writer threads of a driver or benchmark
// see it: a signed-in reader with both keys, no update completer, and a
// library update running only while the caller says so; errors go to stderr.

#include "search/index/IndexWriterHost.h"

#include <atomic>
#include <cstdio>

namespace toolsupport {

class HeadlessIndexWriterHost : public tarnolix::IndexWriterHost
{
public:
    bool isAuthorized() const override { return true; }
    bool updateCompleterExists() const override { return false; }
    bool bookTextKeysReady() const override { return true; }
    bool isDatabaseUpdating() const override { return databaseUpdating.load(); }
    void postShowError(const QString& message) override
    {
        std::fprintf(stderr, "error shown: %s\n", qUtf8Printable(message));
    }

    std::atomic<bool> databaseUpdating{false};
};

} // namespace toolsupport
