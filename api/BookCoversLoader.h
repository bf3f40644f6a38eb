#pragma once
// Loads the covers that the library names only by reference: book after book
// from the database's cover queue, the book's own cover first, then one per
// language edition, one image at a time, into the library where the cover
// requests of the "tarnolix" scheme find them. Lives on the second thread
// and works only while the reader is signed in.

#include "api/ImageFetch.h"
#include "core/TarnolixConstants.h"

#include <QString>

#include <memory>
#include <vector>

class BookCoversLoader : public ImageQueueLoader
{
    Q_OBJECT

public:
    // Made on the thread it works on, with that thread's network manager
    // (not owned) and connection.
    BookCoversLoader(QNetworkAccessManager* manager, std::shared_ptr<TarnolixDB> database,
                     const ImageLoaderOptions& options, QObject* parent = nullptr);
    ~BookCoversLoader() override;

    // Fetches one cover of the current book (language 0: the book's own).
    void loadCover(const QString& reference, int language);

public slots:
    void booksForLoadCoversChanged();
    void loadNextBookCovers();
    void loadNextCover();
    void replyFinished();

private:
    int m_currentBookId = 0;
    // Taken from the back.
    std::vector<TarnolixConstants::Language> m_languages;
};
