#pragma once
// What the cover and photo loaders share: their timings and size cap, the
// rule for the addresses they fetch, the image format of a reference, one
// image download held in memory within its cap, and the queue loader base
// that follows the reader's sign-in.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class TarnolixDB;

struct ImageLoaderOptions
{
    // Covers and photos are small; anything far larger is not one.
    static constexpr qint64 kDefaultMaxImageBytes = 8LL * 1024 * 1024;

    // The first round after sign-in.
    int signInDelayMs = 12000;
    // The steps while the library update downloads books.
    int bookDownloadStepMs = 10000;
    // After a failure to start a round, and between photo download retries.
    int retryMs = 5000;
    // After a database failure while a round runs.
    int errorPauseMs = 1000;
    // From one book or person to the next.
    int nextItemMs = 10;
    // A reply growing past this many bytes is aborted.
    qint64 maxImageBytes = kDefaultMaxImageBytes;

    static ImageLoaderOptions forCovers() { return ImageLoaderOptions(); }
    static ImageLoaderOptions forPhotos()
    {
        ImageLoaderOptions options;
        options.signInDelayMs = 10000;
        return options;
    }
};

namespace imagefetch {

// Image formats as the library stores them with the bytes.
enum Format : int { NoFormat = 0, Jpeg = 1, Png = 2 };

// The format a lower-cased reference or path ends in.
Format formatOf(const QString& lowerCased);

// Only web images are fetched: a valid http or https URL with a host and no
// user info (a "file:", "qrc:" or "ftp:" reference would read elsewhere).
bool isFetchable(const QUrl& url);

} // namespace imagefetch

// One image GET. It carries no header of ours (no token, no device id),
// follows redirects within its origin only, reads the body as it arrives and
// aborts once it grows past the cap. finished() is emitted once, queued, so
// the receiver may start the next download at once.
class ImageReply : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Running,
        Image,        // HTTP 200 with a non-empty body
        NetworkError, // Qt's error (HTTP errors, refused redirects, ...)
        TooLarge,     // aborted past the cap
        NotAnImage,   // another answer without a network error (3xx, 204, empty 200)
    };

    ImageReply(QNetworkAccessManager& manager, const QUrl& url, qint64 maxBytes, QObject* parent);
    ~ImageReply() override;

    QUrl url() const { return m_url; }
    Outcome outcome() const { return m_outcome; }
    // The image's bytes once the outcome is Image.
    const QByteArray& body() const { return m_body; }
    // The final HTTP status; 0 when none arrived.
    int httpStatus() const { return m_httpStatus; }
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    // Why the outcome is not Image, for the log.
    QString failureText() const { return m_failureText; }

signals:
    void finished();

private:
    void readAvailable();
    void replyFinished();
    void abortTooLarge();

    QNetworkReply* m_reply = nullptr;
    const QUrl m_url;
    const qint64 m_maxBytes;
    QByteArray m_body;
    Outcome m_outcome = Outcome::Running;
    int m_httpStatus = 0;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    QString m_failureText;
};

// A loader that works through one queue of the library, one image at a time,
// on the second thread and only while the reader is signed in.
class ImageQueueLoader : public QObject
{
    Q_OBJECT

public slots:
    // Signing in starts the first round after the sign-in delay; signing
    // out stops the timer, and a reply under way is discarded when it ends.
    // A loader starts signed out: whoever makes it relays the reader's
    // sign-in state, the current one first.
    void onIsAuthorizedChanged(bool isAuthorized);

protected:
    // `name` starts the log lines ("BookCoversLoader").
    ImageQueueLoader(const char* name, QNetworkAccessManager* manager, std::shared_ptr<TarnolixDB> database,
                     const ImageLoaderOptions& options, QObject* parent);
    ~ImageQueueLoader() override;

    // Nothing loads and no round is due.
    bool isIdle(int currentId) const { return m_authorized && currentId == 0 && !m_timer.isActive(); }
    // A round's first step: false (the timer restarted for the next step
    // when the library update downloads books) when it must not run now.
    bool beginRound();
    // A GET of `url` within the cap, owned by this loader.
    ImageReply* fetch(const QUrl& url);
    // The reply that finished (deleted later); null when it is to be
    // discarded, having ended after a sign-out.
    ImageReply* finishedReply();

    const char* const m_name;
    QNetworkAccessManager* const m_manager;
    const std::shared_ptr<TarnolixDB> m_database;
    const ImageLoaderOptions m_options;
    QTimer m_timer;

private:
    bool m_authorized = false;
    // Counts sign-outs: a reply started before one is discarded.
    int m_session = 0;
};
