#pragma once
// What the page code needs of the program-wide objects, which it may not
// reach directly: what the URL model needs (the GUI thread's library
// connection, the reader's error notice, the glossary tree), the reader's
// other notices and the shared page generator. The application object
// installs its implementation when it is made and removes it when it goes;
// tests install their own.

#include "urls/UrlServices.h"

#include <QString>

#include <memory>

class HTMLCreator;

class PageServices : public UrlServices
{
public:
    ~PageServices() override;

    // Any thread: showError later, on the GUI thread. By default through
    // the services installed when the notice arrives.
    virtual void postShowError(const QString& message);

    // GUI thread only: a notice that is no error. By default shown as an
    // error, so that it is never lost.
    virtual void showMessage(const QString& message) { showError(message); }

    // GUI thread only: the page generator of the open account runtime; null
    // while none is open (and in services that have none).
    virtual std::shared_ptr<const HTMLCreator> htmlCreator() { return nullptr; }

    // Null when none is installed. Installing services installs them as
    // the URL model's too.
    static PageServices* current();
    static void setCurrent(PageServices* services);
};

// The current services; throws Exception when none is installed.
PageServices& pageServices();
