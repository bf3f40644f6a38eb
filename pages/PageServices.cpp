/*
 * Holds the program-wide services in one atomic pointer, which owns nothing, so the installed
 * object has to outlive its use by callers of pageServices().
 */
#include "pages/PageServices.h"

#include "core/Exception.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {

std::atomic<PageServices*> g_current{nullptr};

} // namespace

PageServices::~PageServices()
{
    PageServices* self = this;
    // Clears the pointer only while it still names this object, so services installed since then
    // stay in place. The exchange overwrites its first argument on failure, hence the local copy
    // of `this`.
    g_current.compare_exchange_strong(self, nullptr);
}

void PageServices::postShowError(const QString& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("postShowError: no application: %s", qUtf8Printable(message));
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [message] {
            if (PageServices* services = current())
                services->showError(message);
        },
        Qt::QueuedConnection);
}

PageServices* PageServices::current()
{
    return g_current.load();
}

void PageServices::setCurrent(PageServices* services)
{
    g_current.store(services);
    UrlServices::setCurrent(services);
}

PageServices& pageServices()
{
    PageServices* services = PageServices::current();
    if (!services)
        throw Exception("Page services are not installed");
    return *services;
}
