#pragma once
// Exports favorites to an exchange file in two steps: a collecting call
// gathers a set (everything, one folder's contents, one book's favorites or
// one favorite) and publishes its size, and once the reader has confirmed
// and chosen a file, doExport writes the set there. Every call answers false
// after the reader was told why. GUI thread, under the wait cursor.

#include "core/FavoriteRecords.h"
#include "core/TarnolixConstants.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class TarnolixDB;

class FavoritesExporter : public QObject
{
    Q_OBJECT
    // Folders plus favorites of the last successful collection.
    Q_PROPERTY(int totalExportedElements READ totalExportedElements NOTIFY totalExportedElementsChanged)

public:
    explicit FavoritesExporter(QObject* parent = nullptr);
    ~FavoritesExporter() override;

    int totalExportedElements() const { return m_totalExportedElements; }

    Q_INVOKABLE bool exportAllFavorites();
    // The folder's contents at every depth, without the folder itself: its
    // subfolders and its own favorites come to the top of the file.
    Q_INVOKABLE bool exportFavoriteFolder(const QString& favoriteFolderUuid);
    Q_INVOKABLE bool exportFavoritesFromBook(int bookId, TarnolixConstants::Language language);
    Q_INVOKABLE bool exportFavorite(const QString& favoriteUuid);
    // Writes the collected set, which is gone afterwards, to the URL's local
    // file and tells the reader how many items it wrote.
    Q_INVOKABLE bool doExport(const QUrl& file);

signals:
    void totalExportedElementsChanged();

private:
    // The frame of the collecting calls: log, wait cursor, a fresh
    // connection and empty vectors, `collect`, then the new total.
    bool collectWith(const QString& call, const std::function<void(TarnolixDB&)>& collect);
    void collectFolder(TarnolixDB& db, const QString& favoriteFolderUuid);

    int m_totalExportedElements = 0;
    std::shared_ptr<TarnolixDB> m_db;
    std::vector<std::shared_ptr<FavoriteFolder>> m_folders;
    std::vector<std::shared_ptr<Favorite>> m_favorites;
};
