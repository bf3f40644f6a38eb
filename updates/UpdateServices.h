#pragma once
// What the library and program updates need of the program-wide objects,
// which they may not reach directly: the signed-in account, the program's
// indexes and library connection, the API client, the second thread, the
// catalogue's section order and the reader's error notices. The application
// installs its implementation for its whole life; the update driver and
// tests install their own.

#include "core/SectionsCatalogPositions.h"
#include "core/TarnolixConstants.h"

#include <QString>

#include <memory>

class AutoUpdater;
class LibraryUpdateClient;
class QNetworkAccessManager;
class QObject;
class QThread;
class TarnolixDB;

namespace tarnolix {
class GlossaryIndex;
class WordByWordIndex;
} // namespace tarnolix

class UpdateServices
{
public:
    virtual ~UpdateServices();

    // GUI thread: the signed-in account's token and subscription level.
    virtual QString accountToken() = 0;
    virtual QString subscriptionLevel() = 0;
    // GUI thread: the open library's indexes, null while none is open.
    virtual tarnolix::WordByWordIndex* wordByWordIndex() = 0;
    virtual tarnolix::GlossaryIndex* glossaryIndex() = 0;
    // GUI thread: the GUI thread's library connection, null while none.
    virtual std::shared_ptr<TarnolixDB> guiDatabase() = 0;
    // GUI thread: the thread the completion runs on, null while none.
    virtual QThread* secondThread() = 0;
    // GUI thread: the API client's network manager, null while none.
    virtual QNetworkAccessManager* networkManager() = 0;
    // GUI thread: the running program's version and interface language.
    virtual QString programVersion() = 0;
    virtual TarnolixConstants::Language interfaceLanguage() = 0;
    // GUI thread: the folder the program's data is kept in.
    virtual QString dataLocation() = 0;
    // GUI thread: the program updater, null while none.
    virtual AutoUpdater* autoUpdater() = 0;
    // GUI thread: tells the reader.
    virtual void showError(const QString& message) = 0;

    // The calling thread's API client for one library update run.
    virtual LibraryUpdateClient* createLibraryUpdateClient(QObject* parent) = 0;
    // The sections of `language`'s catalogue in the tree's depth-first
    // order, read through `database` on the calling thread; throws on a
    // failed read.
    virtual SectionsCatalogPositions catalogSectionPositions(const std::shared_ptr<TarnolixDB>& database,
                                                             TarnolixConstants::Language language) = 0;

    // Null when none is installed.
    static UpdateServices* current();
    static void setCurrent(UpdateServices* services);
};

// The current services; throws Exception when none is installed.
UpdateServices& updateServices();
