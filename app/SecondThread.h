#pragma once
// The second worker thread: background work that needs the library off the
// GUI thread (cover and photo loading among it) runs here, on the thread's
// own library connection and network manager. The object lives on its
// thread; it is made without a parent (an object with one cannot move) and
// is deleted by the application object, whose thread this is not.

#include "api/ImageFetch.h"

#include <QObject>
#include <QUrl>

#include <memory>

class BookCoversLoader;
class ImageQueueLoader;
class PersonPhotoLoader;
class QNetworkAccessManager;
class QThread;
class TarnolixDB;

class SecondThread : public QObject
{
    Q_OBJECT

public:
    // The cover and photo loaders' timings and caps.
    struct LoaderOptions
    {
        ImageLoaderOptions covers = ImageLoaderOptions::forCovers();
        ImageLoaderOptions photos = ImageLoaderOptions::forPhotos();
    };
    // Those of second threads started from now on (tests shorten the intervals).
    static void setLoaderOptions(const LoaderOptions& options);
    static LoaderOptions loaderOptions();

    explicit SecondThread(QObject* parent = nullptr);
    // Quits the thread and waits for it without a time limit.
    ~SecondThread() override;

    // Starts the thread with the priority of the caller. On the application
    // object's thread: takes the loader options, the application object's
    // sign-in state and API base URL, and follows the sign-in from then on.
    void start();

    QThread* workerThread() const { return m_thread; }
    // Both only on the second thread; empty until it started (the
    // connection also when it could not be opened).
    std::shared_ptr<TarnolixDB> database() const { return m_database; }
    QNetworkAccessManager* networkAccessManager() const { return m_networkAccessManager; }
    // Only on the second thread; null unless the connection opened.
    BookCoversLoader* coversLoader() const { return m_coversLoader; }
    PersonPhotoLoader* photoLoader() const { return m_photoLoader; }

    // What the loaders are made with (on the second thread once it runs).
    const ImageLoaderOptions& coverOptions() const { return m_options.covers; }
    const ImageLoaderOptions& photoOptions() const { return m_options.photos; }
    bool isAuthorized() const { return m_authorized; }
    // Where relative photo references point: the account API's origin.
    QUrl apiBaseUrl() const { return m_apiBaseUrl; }

signals:
    // The application object's sign-in state, relayed on this thread in the
    // order it changed, so a loader made here misses no change.
    void isAuthorizedChanged(bool isAuthorized);

public slots:
    void threadStarted();
    void threadFinished();
    void onIsAuthorizedChanged(bool isAuthorized);

private:
    // A loader made here follows the sign-in from its current state on;
    // on this thread no change can come between.
    void followSignIn(ImageQueueLoader* loader);

    QThread* m_thread;
    LoaderOptions m_options;
    bool m_authorized = false;
    QUrl m_apiBaseUrl;
    std::shared_ptr<TarnolixDB> m_database;
    QNetworkAccessManager* m_networkAccessManager = nullptr;
    BookCoversLoader* m_coversLoader = nullptr;
    PersonPhotoLoader* m_photoLoader = nullptr;
};
