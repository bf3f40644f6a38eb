// The account runtime of the application object: opening it once an account
// library is selected, closing it on logout and at exit. Each step names the
// objects it makes.

#include "app/AppIndexWriterHost.h"
#include "app/ClipboardTextFormattingWatcher.h"
#include "app/DebugHelper.h"
#include "app/FavoritesSyncManager.h"
#include "app/IndexingProgressInfo.h"
#include "app/SecondThread.h"
#include "app/Startup.h"
#include "app/Tarnolix.h"
#include "app/TextTablesOnce.h"
#include "app/WindowsEventFilter.h"
#include "core/CrashDumpCreator.h"
#include "core/Exception.h"
#include "core/LocationInfo.h"
#include "core/TarnolixConstants.h"
#include "database/BookTextCipher.h"
#include "database/DatabasePool.h"
#include "database/LibrarySettingsKeys.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "models/GlossaryTreeMngr.h"
#include "pages/HTMLCreator.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/IndexCheck.h"
#include "search/index/IndexWriterThread.h"
#include "search/index/WordByWordIndex.h"
#include "search/searchers/FTSearchThread.h"
#include "search/searchers/SearchIndexLookup.h"
#include "tabs/FTSearchPageStatus.h"
#include "tabs/TabStatus.h"
#include "updates/DatabaseBooksSaver.h"
#include "updates/DatabaseUpdaterPrivate.h"
#include "updates/UpdateCompleter.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <exception>

namespace {

// One-time upgrades: a stored value below the current one runs the upgrade
// once, then the current value is stored.
const char kReloadBooksKey[] = "RELOADBOOKS";
constexpr int kReloadBooksVersion = 22;
const char kReindexKey[] = "REINDEX";
constexpr int kReindexVersion = 14;
const char kUpdateBooksKey[] = "UPDATEBOOKS";
constexpr int kUpdateBooksVersion = 3;

constexpr int kThreadPoolPollMs = 100;

bool upgradeDue(const Settings& settings, const char* key, int version)
{
    return settings.value(QLatin1String(key), 0).toInt() < version;
}

// A run that ended in a crash may have crashed reading a damaged index
// (a damaged segment passes the open and crashes the search that reads
// it): every index of the library is marked, and so checked before it is
// read again, where it opens off the window's thread (the writer threads'
// init, the shared indexes' openings); a damaged one is set aside and built
// anew there.
void markIndexesAfterCrash(const LocationInfo& locations)
{
    if (!CrashDumpCreator::takeCrashMark(locations) || locations.isPreparedLibrary())
        return;
    qWarning("The last run ended in a crash: the search indexes are checked");
    QStringList paths{locations.index2Path(), locations.index3Path()};
    for (quint32 languageId = 1; languageId <= quint32(languageList().size()); ++languageId)
        paths << locations.indexPath(languageId);
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            tarnolix::setCheckMark(path);
    }
}

template <typename T>
void deleteAndClear(T*& object)
{
    delete object;
    object = nullptr;
}

} // namespace

void Tarnolix::tarnolixStartup(std::thread::id guiThread)
{
    // 1-3: refusals leave everything as it is.
    if (m_runtimeReady || m_databasePool)
        throw Exception("Runtime initialization is one-shot");
    if (!m_locationInfo->isAccountSelected())
        throw Exception("Select an authenticated account library before opening workers");
    tarnolixCheckSingleInstance();

    try {
        // 4
        m_locationInfo->freezeLibraryPaths();
        // 5
        initTextTablesOnce();
        // 6: the half of the key pair that the data directory gives.
        m_cipherKeyPair.setIvFromString(m_locationInfo->dataLocation());
        setBookTextCipher(&m_cipherKeyPair);
        // 7
        openLibraryConnection(guiThread);
        // 8
        applyOneTimeUpgrades();
        // 9
        m_secondThread->start();
        // 10
        createUpdateCompleter();
        markIndexesAfterCrash(*m_locationInfo);
        // 11
        startIndexWriters();
        // 12
        createPageGenerator();
        // 13
        createSearchObjects();
        // 14
        installNativeEventFilter();
        // 15
        if (m_updateCompleter)
            m_updateCompleter->start();
        // 16
        createFavoritesServices();
        // 17
        createDebugHelper();
    } catch (...) {
        // Nothing stays half open: the next opening starts from a closed runtime.
        closeAccountRuntime(Teardown::Logout);
        m_secondThread = new SecondThread;
        m_glossaryTreeMngr = new GlossaryTreeMngr;
        GlossaryTreeMngr::setCurrent(m_glossaryTreeMngr);
        throw;
    }
    // 18
    m_runtimeReady = true;
    emit runtimeInitialized();
}

void Tarnolix::createDebugHelper()
{
    m_debugHelper = new DebugHelper(this);
    // The library update engine's own book saver and book retention, on the
    // GUI thread's library.
    // The categories that hold books are marked again after each, as at the
    // end of a library update: the catalogues list only marked ones, so a
    // category emptied by a deletion goes and a new book's category comes.
    // The catalogues hear of the change by queued events, after the marks.
    m_debugHelper->setBookSaver([this](const QString& archivePath) {
        DatabaseBooksSaver::addBook(archivePath, *m_wordByWordIndex);
        currentDatabase()->reloadBooksExists();
    });
    m_debugHelper->setBookDeleter([this](const std::shared_ptr<TarnolixDB>& db, const std::vector<int>& ids) {
        DatabaseUpdaterPrivate::deleteBooks(db, ids, *m_wordByWordIndex);
        db->reloadBooksExists();
        for (const TarnolixConstants::Language language : languageList())
            m_events->emitBooksBaseChanged(language);
    });
}

void Tarnolix::openLibraryConnection(std::thread::id guiThread)
{
    m_databasePool = std::make_unique<DatabasePool>(guiThread, *m_locationInfo);
    setDatabasePool(m_databasePool.get());
    try {
        m_guiDatabase = m_databasePool->database(guiThread, true, DatabasePool::kInteractiveBusyTimeoutMs);
        m_guiDatabase->initialize();
    } catch (const std::exception& e) {
        throw LibraryOpenError(m_locationInfo->databasePath(), exceptionText(e));
    }
}

void Tarnolix::applyOneTimeUpgrades()
{
    if (upgradeDue(*m_settings, kReloadBooksKey, kReloadBooksVersion)) {
        DatabaseUpdaterPrivate::resetStoredStatus(*m_guiDatabase, true);
        m_settings->setValue(QLatin1String(kReloadBooksKey), kReloadBooksVersion);
    }
    if (upgradeDue(*m_settings, kReindexKey, kReindexVersion)) {
        for (const TarnolixConstants::Language language : languageList())
            QDir(m_locationInfo->indexPath(unsigned(language))).removeRecursively();
        m_settings->setValue(QLatin1String(kReindexKey), kReindexVersion);
    }
    if (upgradeDue(*m_settings, kUpdateBooksKey, kUpdateBooksVersion)) {
        DatabaseUpdaterPrivate::resetStoredStatus(*m_guiDatabase, false);
        m_settings->setValue(QLatin1String(kUpdateBooksKey), kUpdateBooksVersion);
    }
}

void Tarnolix::createUpdateCompleter()
{
    if (!UpdateCompleter::isCompletionNeeded(*m_guiDatabase))
        return;
    m_updateCompleter = new UpdateCompleter(this);
    connect(m_updateCompleter, &QObject::destroyed, this, &Tarnolix::updateCompleterDestroyed);
    connect(m_updateCompleter, &UpdateCompleter::finished, this, &Tarnolix::updateCompleterFinished);
    emit updateCompleterChanged();
}

void Tarnolix::startIndexWriters()
{
    m_indexWriterHost = std::make_unique<AppIndexWriterHost>(*this);
    tarnolix::IndexWriterHost::setCurrent(m_indexWriterHost.get());
    m_indexWriterThreads.reserve(languageList().size());
    for (quint32 languageId = 1; languageId <= quint32(languageList().size()); ++languageId) {
        auto* writer = new tarnolix::IndexWriterThread(languageId);
        m_indexWriterThreads.push_back(writer);
        // Its reader's opening (longer as the library grows), the damage
        // check and the start of indexing wait for the first page, as the
        // shared indexes' openings do; a search that comes first waits for them.
        writer->create(true);
    }
}

void Tarnolix::createPageGenerator()
{
    m_htmlCreator = std::make_shared<HTMLCreator>();
    updatePageFrameState();
}

void Tarnolix::updatePageFrameState()
{
    if (!m_htmlCreator)
        return;
    PageFrameState state;
    state.webviewZoomFactor = m_webviewZoomFactor;
    state.colorMode = m_currentColorMode;
    state.showSanskrit = m_settings->showSanskrit();
    state.showDiacritic = m_settings->showDiacritic();
    state.showWordByWord = m_settings->showWordByWord();
    state.showTranslate = m_settings->showTranslate();
    state.showComment = m_settings->showComment();
    m_htmlCreator->setFrameState(state);
}

namespace {

// Opened off the GUI thread, once the first page is shown (below): the
// word-by-word index of a library of 5,000 books takes over 100 ms of the
// processor to open, which the first window need not wait for. A user that
// comes before starts the opening and waits for it (SearchIndex). A library
// whose index cannot be opened (or made) still opens: the opening's failure
// is logged, its searches say what failed, and its next update writes the
// index.
template <class Index>
void deferSharedIndexOpening(Index& index)
{
    index.deferOpening([&index] { index.open(); });
}

// After the first page's load the new-tab page is still made visible by two
// page scripts and drawn: the openings start once that is done.
constexpr int kIndexOpeningDelayMs = 300;

} // namespace

void Tarnolix::createSearchObjects()
{
    // In order: the full-text search manager (with the searchers), the
    // clipboard watcher, the word-by-word index (its opening started), the
    // indexing progress, the glossary index (its opening started).
    tarnolix::setIndexWriterThreadLookup([this](unsigned languageId) { return indexWriterThread(languageId); });
    m_ftSearchThreadManager = new tarnolix::FTSearchThreadManager(this);
    FTSearchPageStatus::setThreadManager(m_ftSearchThreadManager);
    m_clipboardWatcher = new ClipboardTextFormattingWatcher(*this, this);
    m_wordByWordIndex = new tarnolix::WordByWordIndex;
    deferSharedIndexOpening(*m_wordByWordIndex);
    m_indexingProgressInfo = new IndexingProgressInfo(m_indexWriterThreads);
    m_glossaryIndex = new tarnolix::GlossaryIndex;
    deferSharedIndexOpening(*m_glossaryIndex);
    openIndexesAfterFirstPage();
    // The word-by-word and glossary searches and the completions reach the
    // two indexes through the lookup while the runtime holds them.
    tarnolix::setSharedIndexLookup([this](tarnolix::SharedIndex index) -> tarnolix::SearchIndex* {
        if (index == tarnolix::SharedIndex::WordByWord)
            return m_wordByWordIndex;
        return m_glossaryIndex;
    });
}

void Tarnolix::openIndexesAfterFirstPage()
{
    // The current tab's page: its load starts, then ends.
    m_firstPageTabConnection = connect(this, &Tarnolix::curTabStatusChanged, this, [this](TabStatus*, TabStatus* tab) {
        disconnect(m_firstPageLoadConnection);
        if (!tab)
            return;
        m_firstPageLoadConnection = connect(tab, &TabStatus::pageLoadingChanged, this, [this, tab] {
            if (tab->pageLoading())
                return;
            disconnect(m_firstPageTabConnection);
            disconnect(m_firstPageLoadConnection);
            QTimer::singleShot(kIndexOpeningDelayMs, this, &Tarnolix::startDeferredIndexOpenings);
        });
    });
}

void Tarnolix::startDeferredIndexOpenings()
{
    for (QObject* writer : m_indexWriterThreads)
        static_cast<tarnolix::IndexWriterThread*>(writer)->startDeferredInit();
    // Gone with a logout meanwhile.
    if (m_wordByWordIndex)
        m_wordByWordIndex->startDeferredOpening();
    if (m_glossaryIndex)
        m_glossaryIndex->startDeferredOpening();
}

void Tarnolix::installNativeEventFilter()
{
    if (m_settings->useOpenGLES())
        return;
    m_windowsEventFilter = new WindowsEventFilter;
    QAbstractEventDispatcher::instance(thread())->installNativeEventFilter(m_windowsEventFilter);
}

void Tarnolix::createFavoritesServices()
{
    m_favoriteHelper = new FavoriteHelper(m_guiDatabase, this);
    m_favoritesSyncManager = new FavoritesSyncManager(m_settings, m_api, m_guiDatabase, m_favoriteHelper, this);
    // Signed in, and no restart waiting for the program.
    connect(this, &Tarnolix::isAuthorizedChanged, m_favoritesSyncManager, [this](bool isAuthorized) {
        m_favoritesSyncManager->setIsAuthorized(isAuthorized && !m_startupRestartRequired);
    });
}

void Tarnolix::closeAccountRuntime(Teardown kind)
{
    // 1: the account refresh, the favorites synchronisation (its run with it)
    // before the service it follows, then the debug tools.
    delete m_initializer;
    deleteAndClear(m_favoritesSyncManager);
    deleteAndClear(m_favoriteHelper);
    deleteAndClear(m_debugHelper);

    // 2: no pool job may outlive the connections and objects below.
    if (kind == Teardown::Logout) {
        QThreadPool::globalInstance()->waitForDone();
    } else {
        while (QThreadPool::globalInstance()->activeThreadCount() > 0)
            QThread::msleep(kThreadPoolPollMs);
    }

    // 3
    for (QObject* writer : m_indexWriterThreads)
        static_cast<tarnolix::IndexWriterThread*>(writer)->close(false);

    // 4
    if (m_windowsEventFilter) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            dispatcher->removeNativeEventFilter(m_windowsEventFilter);
        deleteAndClear(m_windowsEventFilter);
    }

    // 5: in order the update completer, the glossary index, the indexing
    // progress, the word-by-word index, the clipboard watcher, (at exit) the
    // tab manager, the search manager, the second thread, the glossary tree
    // manager (a catalogue filter still running on the second thread reads
    // it), (at exit) the program updater, then the index writers.
    if (m_updateCompleter) {
        disconnect(m_updateCompleter, nullptr, this, nullptr);
        deleteAndClear(m_updateCompleter);
    }
    tarnolix::setSharedIndexLookup({});
    disconnect(m_firstPageTabConnection);
    disconnect(m_firstPageLoadConnection);
    deleteAndClear(m_glossaryIndex);
    deleteAndClear(m_indexingProgressInfo);
    deleteAndClear(m_wordByWordIndex);
    deleteAndClear(m_clipboardWatcher);
    deleteAndClear(m_ftSearchThreadManager);
    tarnolix::setIndexWriterThreadLookup({});
    deleteAndClear(m_secondThread);
    deleteAndClear(m_glossaryTreeMngr);
    // Each waits for its thread.
    for (QObject* writer : m_indexWriterThreads)
        delete writer;
    m_indexWriterThreads.clear();
    m_indexWriterHost.reset();

    // 6
    m_htmlCreator.reset();
    m_guiDatabase.reset();
    setDatabasePool(nullptr);
    setBookTextCipher(nullptr);
    m_databasePool.reset();
    m_locationInfo->releaseLibraryPaths();
    m_runtimeReady = false;
}

void Tarnolix::logout()
{
    qDebug("Tarnolix::logout");
    if (m_closing)
        return;
    m_closing = true;
    setIsAuthorized(false);
    m_settings->remove(QStringLiteral("Login/Token"));
    m_settings->remove(QStringLiteral("User"));
    m_settings->sync();
    m_api->setToken(QString());
    // QML unloads the main window, which is deleted on a later turn; its web
    // views go at once.
    emit accountRuntimeClosing();
    // The rest follows on the next turn.
    QTimer::singleShot(0, this, &Tarnolix::finishLogout);
}

void Tarnolix::deleteWebViewsOf(QObject* tab)
{
    ::deleteWebViewsOf(tab);
}

void Tarnolix::deleteUnloadedWebViews()
{
    ::deleteUnloadedWebViews();
}

void Tarnolix::finishLogout()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setCurTabStatus(nullptr);
    closeAccountRuntime(Teardown::Logout);
    m_user->clear();
    m_cipherKeyPair.setKeyFromString(QString());
    m_api->reset();
    m_secondThread = new SecondThread;
    m_glossaryTreeMngr = new GlossaryTreeMngr;
    GlossaryTreeMngr::setCurrent(m_glossaryTreeMngr);

    m_startupPhase.clear();
    m_startupError.clear();
    m_startupCompleted = 0;
    m_startupTotal = 0;
    m_startupBusy = false;
    m_startupOfflineAvailable = false;
    m_startupRestartRequired = false;
    m_damagedLibraryPath.clear();
    m_closing = false;

    emit initializerChanged();
    emit updateCompleterChanged();
    emit runtimeInitialized();
    emit startupChanged();
    emit startupLoginRequired();
}
