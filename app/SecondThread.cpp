/*
 * Runs cover and photo loading on a worker thread that this object owns and lives on. start(),
 * called on the application object's thread, snapshots the loader options, sign-in state and API
 * address, then launches the thread. threadStarted() then opens the library connection and builds
 * the network manager and loaders there, and threadFinished() deletes the loaders and manager on
 * that same thread. Sign-in changes arrive through onIsAuthorizedChanged(), which drops repeats
 * and relays the rest to the loaders.
 */
#include "app/SecondThread.h"

#include "api/BookCoversLoader.h"
#include "api/PersonPhotoLoader.h"
#include "app/Tarnolix.h"
#include "app/TextTablesOnce.h"
#include "core/Exception.h"
#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <exception>
#include <mutex>
#include <thread>

namespace {

std::mutex s_loaderOptionsMutex;
SecondThread::LoaderOptions s_loaderOptions;

} // namespace

void SecondThread::setLoaderOptions(const LoaderOptions& options)
{
    std::lock_guard<std::mutex> lock(s_loaderOptionsMutex);
    s_loaderOptions = options;
}

SecondThread::LoaderOptions SecondThread::loaderOptions()
{
    std::lock_guard<std::mutex> lock(s_loaderOptionsMutex);
    // The copy is made before the lock is released, so a concurrent setLoaderOptions() cannot
    // leave the caller with half-written options.
    return s_loaderOptions;
}

SecondThread::SecondThread(QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("TarnolixSecondThread"));
    // QThread emits started and finished from the thread itself, so with this object living there
    // both slots run on the worker.
    moveToThread(m_thread);
    connect(m_thread, &QThread::started, this, &SecondThread::threadStarted);
    connect(m_thread, &QThread::finished, this, &SecondThread::threadFinished);
}

SecondThread::~SecondThread()
{
    m_thread->quit();
    // threadFinished() has run by the time this returns, so the loaders are gone before the
    // connection is released below.
    m_thread->wait();
    delete m_thread;
    m_database.reset();
}

void SecondThread::start()
{
    // Read and connected on the application object's thread, before any
    // later change is emitted there: the loaders start from the state
    // read here and hear every change after it.
    m_options = loaderOptions();
    if (Tarnolix* app = Tarnolix::instance()) {
        m_authorized = app->isAuthorized();
        if (app->api())
            m_apiBaseUrl = QUrl(app->api()->baseUrl());
        connect(app, &Tarnolix::isAuthorizedChanged, this, &SecondThread::onIsAuthorizedChanged,
                Qt::UniqueConnection);
    }
    // Reached without an application object or API, or with an empty base URL.
    if (m_apiBaseUrl.isEmpty())
        m_apiBaseUrl = ServerConfig::load(Settings::current()).apiOrigin();
    m_thread->start(QThread::InheritPriority);
}

void SecondThread::threadStarted()
{
    initTextTablesOnce();
    try {
        DatabasePool* pool = databasePool();
        if (!pool)
            throw Exception("No library database is open(0x8B51D2E6)");
        m_database = pool->database(std::this_thread::get_id(), true, DatabasePool::kWriterBusyTimeoutMs);
        m_database->setWaitCursorOnTransaction(false);
    } catch (const std::exception& e) {
        // A throw after the assignment would leave a connection set; clearing it makes the check
        // below skip the loaders.
        m_database.reset();
        qWarning("SecondThread: Open database error: %s", e.what());
        if (Tarnolix* app = Tarnolix::instance())
            app->postShowError(
                QCoreApplication::translate("SecondThread", "Не удалось открыть базу данных! Поиск может не работать!"));
    }
    // Made even when the library failed to open, and here rather than in the constructor so that
    // it belongs to this thread.
    if (!m_networkAccessManager)
        m_networkAccessManager = new QNetworkAccessManager;
    if (!m_database)
        return;
    if (!m_coversLoader) {
        m_coversLoader = new BookCoversLoader(m_networkAccessManager, m_database, m_options.covers);
        followSignIn(m_coversLoader);
    }
    if (!m_photoLoader) {
        m_photoLoader = new PersonPhotoLoader(m_networkAccessManager, m_database, m_options.photos, m_apiBaseUrl);
        followSignIn(m_photoLoader);
    }
}

void SecondThread::followSignIn(ImageQueueLoader* loader)
{
    connect(this, &SecondThread::isAuthorizedChanged, loader, &ImageQueueLoader::onIsAuthorizedChanged);
    // A sign-in that predates the loader is never signalled again, because onIsAuthorizedChanged()
    // drops a repeated true.
    if (m_authorized)
        loader->onIsAuthorizedChanged(true);
}

void SecondThread::threadFinished()
{
    // The loaders own their pending replies, which must not outlive the
    // manager they came from.
    delete m_coversLoader;
    m_coversLoader = nullptr;
    delete m_photoLoader;
    m_photoLoader = nullptr;
    delete m_networkAccessManager;
    m_networkAccessManager = nullptr;
}

void SecondThread::onIsAuthorizedChanged(bool isAuthorized)
{
    if (isAuthorized == m_authorized)
        return;
    // Stored before the signal, so a slot that calls isAuthorized() sees the new state.
    m_authorized = isAuthorized;
    emit isAuthorizedChanged(isAuthorized);
}
