#pragma once
// What the URL model needs of the program-wide objects, which it may not
// reach directly: the GUI thread's library connection, the reader's error
// notice and the glossary tree. PageServices extends it: installing page
// services installs them as these too.

#include <QString>

#include <memory>

class GlossaryContainer;
class TarnolixDB;

class UrlServices
{
public:
    virtual ~UrlServices();

    // GUI thread only: the GUI thread's open library connection. Throws
    // Exception when no account library is open.
    virtual TarnolixDB& guiDatabase() = 0;

    // GUI thread only: tells the reader about an error.
    virtual void showError(const QString& message) = 0;

    // Any thread: the glossary tree in its lookup form; null while none is
    // loaded.
    virtual std::shared_ptr<const GlossaryContainer> glossaryContainer() = 0;

    // Null when none is installed.
    static UrlServices* current();
    static void setCurrent(UrlServices* services);
};

// The current services; throws Exception when none is installed.
UrlServices& urlServices();
