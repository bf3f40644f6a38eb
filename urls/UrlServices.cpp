/*
 * Holds the pointer to the installed services in an atomic, so threads can read it without a lock;
 * the pointer does not own them.
 */
#include "urls/UrlServices.h"

#include "core/Exception.h"

#include <atomic>

namespace {

std::atomic<UrlServices*> g_currentUrlServices{nullptr};

} // namespace

UrlServices::~UrlServices()
{
    UrlServices* self = this;
    // Clears the pointer only while it still names this object, so destroying replaced services
    // leaves their successor installed.
    g_currentUrlServices.compare_exchange_strong(self, nullptr);
}

UrlServices* UrlServices::current()
{
    return g_currentUrlServices.load();
}

void UrlServices::setCurrent(UrlServices* services)
{
    g_currentUrlServices.store(services);
}

UrlServices& urlServices()
{
    UrlServices* services = UrlServices::current();
    if (!services)
        throw Exception("URL services are not installed");
    return *services;
}
