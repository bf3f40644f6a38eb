#pragma once
// Brings a favorites exchange file into the reader's library below a chosen
// folder, all or nothing: every folder and favorite is a new copy (new
// UUIDs, the import's time of change), queued for synchronisation as added
// and announced through the favorites service. Nothing is written unless
// every favorite still matches the local text of its book and the file's
// folders form a tree. GUI thread, with the GUI thread's connection.

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class FavoritesImportData;

class FavoritesImporter : public QObject
{
    Q_OBJECT

public:
    explicit FavoritesImporter(QObject* parent = nullptr);
    ~FavoritesImporter() override;

    // Reads the URL's local file; a failure keeps the file loaded before.
    Q_INVOKABLE bool loadFavorites(const QUrl& file);
    // Imports the loaded file into the folder, or at the top level for the
    // empty text. The loaded file stays as it was read, so the same file can
    // be imported again, into this folder or another.
    Q_INVOKABLE bool import(const QString& favoriteFolderUuid);

private:
    std::shared_ptr<const FavoritesImportData> m_data;
};
