#pragma once
// SearchServices for tests: the error and other notices collected, a posted
// error delivered when the GUI thread's events are next processed. Installed
// while it lives.

#include "search/searchers/SearchServices.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

namespace tarnolix::test {

class FakeSearchServices final : public SearchServices
{
public:
    FakeSearchServices() { SearchServices::setCurrent(this); }

    void showError(const QString& message) override { errors << message; }
    void postShowError(const QString& message) override
    {
        // Looked up on delivery: the services may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [message] {
                if (SearchServices* services = SearchServices::current())
                    services->showError(message);
            },
            Qt::QueuedConnection);
    }
    void showMessage(const QString& message) override { messages << message; }

    QStringList errors;
    QStringList messages;
};

} // namespace tarnolix::test
