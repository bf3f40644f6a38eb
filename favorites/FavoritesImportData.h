#pragma once
// The contents of one favorites exchange file (".tlxf"): folders and
// favorites as two typed JSON tables, "favoriteCatalogs" and "favorites".
// The file keeps only what identifies a favorite in any copy of the library
// (book, language, section slugs, text offsets, texts); section codes and
// indexes, times of change and sync state stay behind. A file comes from
// elsewhere: reading trusts nothing in it and builds its result only once
// all of it has been read.

#include "core/FavoriteRecords.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TarnolixDB;

class FavoritesImportData
{
public:
    using FolderList = std::vector<std::shared_ptr<FavoriteFolder>>;
    using FavoriteList = std::vector<std::shared_ptr<Favorite>>;

    // Larger files are refused before a byte of them is read.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    FavoritesImportData(FolderList folders, FavoriteList favorites);

    // The file at `path`. Every failure is an Exception with the reader's
    // message.
    static std::shared_ptr<FavoritesImportData> read(const QString& path);
    // The same from the file's bytes; `path` only names the file in messages.
    static std::shared_ptr<FavoritesImportData> fromJson(const QByteArray& json, const QString& path);

    // Completes the favorites that lack a slug, title, note or text from
    // their rows (the records change), then replaces the file at `path` as a
    // whole: a failure leaves an existing file as it was. `db` may be null
    // when every favorite is complete.
    void write(const std::shared_ptr<TarnolixDB>& db, const QString& path);
    // The file's bytes: compact, keys in ascending order. An absent note or
    // text is written as null, an absent title as the empty text; a position
    // without slug throws Exception "ERROR 0xC4876413".
    QByteArray toJson() const;

    FolderList folders;
    FavoriteList favorites;
};
