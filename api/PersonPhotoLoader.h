#pragma once
// Loads the photos that the library names only by reference: person after
// person from the database's photo queue, one image at a time, into the
// library where the photo requests of the "tarnolix" scheme find them. A
// relative reference is fetched from the account API's origin. Lives on the
// second thread and works only while the reader is signed in.

#include "api/ImageFetch.h"

#include <QString>
#include <QUrl>

#include <memory>

class PersonPhotoLoader : public ImageQueueLoader
{
    Q_OBJECT

public:
    // As BookCoversLoader; relative references resolve against
    // `apiBaseUrl`, the account API's origin.
    PersonPhotoLoader(QNetworkAccessManager* manager, std::shared_ptr<TarnolixDB> database,
                      const ImageLoaderOptions& options, const QUrl& apiBaseUrl, QObject* parent = nullptr);
    ~PersonPhotoLoader() override;

    // No current person, the timer restarted with `delayMs`.
    void scheduleRetry(int delayMs);
    // The address a photo reference is fetched from: an absolute reference
    // as it stands, a relative one against `base`; empty unless it is an
    // http or https URL with a host and no user info.
    static QUrl resolvePhotoUrl(const QString& reference, const QUrl& base);

public slots:
    void rersonForLoadPhotoChanged();
    void loadNextPhoto();
    void replyFinished();

private:
    // Takes the current person off the queue and goes on to the next one.
    void skipCurrent();

    const QUrl m_base;
    int m_currentPersonId = 0;
    // The current person's photo reference as stored.
    QString m_currentSource;
};
