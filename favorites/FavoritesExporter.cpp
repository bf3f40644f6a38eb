/*
 * Gathers folders and favorites from the library into two vectors, then writes them out. The
 * collecting calls run through collectWith, which empties the vectors, lets a lambda refill them
 * and publishes their combined size; doExport moves the vectors into a FavoritesImportData and has
 * it write the file. The connection used for collecting stays in m_db, because writing may still
 * have to load parts of the favorites, so a collecting call must come before doExport. Exports of
 * less than the whole library clear references to folders they leave out.
 */
#include "favorites/FavoritesExporter.h"

#include "core/Exception.h"
#include "core/OverrideCursorGuard.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesImportData.h"
#include "favorites/FavoritesServices.h"

#include <QUuid>
#include <QtDebug>

#include <deque>
#include <set>

namespace {

constexpr TarnolixDB::FavoriteColumns kAllParts = TarnolixDB::FavoriteSectionSlugs | TarnolixDB::FavoriteTitle
                                                  | TarnolixDB::FavoriteNote | TarnolixDB::FavoriteQuotedText;

} // namespace

FavoritesExporter::FavoritesExporter(QObject* parent) : QObject(parent) {}

FavoritesExporter::~FavoritesExporter() = default;

bool FavoritesExporter::collectWith(const QString& call, const std::function<void(TarnolixDB&)>& collect)
{
    qDebug().noquote() << call;
    OverrideCursorGuard cursor(Qt::WaitCursor);
    try {
        m_db = currentDatabase();
        // Emptied before collecting, so a set that was gathered but not written does not mix with
        // the new one.
        m_folders.clear();
        m_favorites.clear();
        collect(*m_db);
        const int total = static_cast<int>(m_folders.size() + m_favorites.size());
        // The signal is sent only when the number changes: two collections of 5 items in a row
        // notify once. A collection that throws leaves the earlier total in place.
        if (total != m_totalExportedElements) {
            m_totalExportedElements = total;
            emit totalExportedElementsChanged();
        }
        return true;
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }
}

bool FavoritesExporter::exportAllFavorites()
{
    return collectWith(QStringLiteral("exportAllFavorites"), [this](TarnolixDB& db) {
        m_folders = db.selectEveryFavoriteFolder();
        m_favorites = db.selectFavoritesInFolder(std::nullopt, false, kAllParts);
    });
}

bool FavoritesExporter::exportFavoriteFolder(const QString& favoriteFolderUuid)
{
    return collectWith(QStringLiteral("exportFavoriteFolder %1").arg(favoriteFolderUuid),
                       [&](TarnolixDB& db) { collectFolder(db, favoriteFolderUuid); });
}

// Collects what lies under the chosen folder. If A is chosen and holds B, which holds C with a
// favorite in it, the set gets B with its parent cleared and C still under B; A itself is not
// added.
void FavoritesExporter::collectFolder(TarnolixDB& db, const QString& favoriteFolderUuid)
{
    const QUuid chosen = QUuid::fromString(favoriteFolderUuid);
    if (chosen.isNull())
        throw Exception("ERROR 0xF4571246");

    // Breadth first from the chosen folder. Folders whose parents loop (left
    // by an old synchronisation) are walked once each.
    std::deque<std::shared_ptr<FavoriteFolder>> queue{db.selectFavoriteFolder(chosen)};
    // The chosen folder counts as seen from the start, so a loop leading back to it cannot bring
    // it into the export.
    std::set<QUuid> seen{chosen};
    while (!queue.empty()) {
        const std::shared_ptr<FavoriteFolder> folder = queue.front();
        queue.pop_front();
        const bool isChosen = folder->uuid() == chosen;
        auto favorites = db.selectFavoritesInFolder(folder->uuid(), false, kAllParts);
        std::vector<std::shared_ptr<FavoriteFolder>> children;
        for (auto& child : db.selectFavoriteFolders(folder->uuid())) {
            // insert reports false for a folder already met; skipping it here is what lets the
            // queue run dry.
            if (seen.insert(child->uuid()).second)
                children.push_back(std::move(child));
            else
                qWarning("exportFavoriteFolder: folder %s met again, its parents loop",
                         qUtf8Printable(child->uuid().toString()));
        }

        // A subfolder with no favorites and no newly met children is dropped from the export; for
        // the chosen folder the same state is an error shown to the reader.
        if (favorites.empty() && children.empty()) {
            if (isChosen)
                throw Exception(tr("Нечего экспортировать!"));
            continue;
        }
        queue.insert(queue.end(), children.begin(), children.end());
        if (isChosen) {
            // The chosen folder is not in the file, so its own favorites must not refer to it; a
            // null folder puts them at the top level.
            for (const auto& favorite : favorites)
                favorite->setCatalogUuid(QUuid());
        } else {
            if (folder->parentUuid() == chosen)
                folder->setParentUuid(QUuid());
            m_folders.push_back(folder);
        }
        m_favorites.insert(m_favorites.end(), favorites.begin(), favorites.end());
    }
}

bool FavoritesExporter::exportFavoritesFromBook(int bookId, TarnolixConstants::Language language)
{
    return collectWith(QStringLiteral("exportFavoritesFromBook %1 %2").arg(bookId).arg(languageToString(language)),
                       [&](TarnolixDB& db) {
                           // Positions only: the file's other parts are read as it is written.
                           m_favorites = db.selectFavoritesOfBook(bookId, language);
                           // No folders are collected here, so a folder reference would point to
                           // nothing in the file.
                           for (const auto& favorite : m_favorites)
                               favorite->setCatalogUuid(QUuid());
                       });
}

bool FavoritesExporter::exportFavorite(const QString& favoriteUuid)
{
    return collectWith(QStringLiteral("exportFavorite %1").arg(favoriteUuid), [&](TarnolixDB& db) {
        auto favorite = db.selectFavorite(QUuid::fromString(favoriteUuid), kAllParts);
        favorite->setCatalogUuid(QUuid());
        m_favorites = {std::move(favorite)};
    });
}

bool FavoritesExporter::doExport(const QUrl& file)
{
    qDebug() << "doExport" << file;
    OverrideCursorGuard cursor(Qt::WaitCursor);
    try {
        FavoritesImportData data(std::move(m_folders), std::move(m_favorites));
        // A moved-from vector is only promised to be in a valid state; clearing makes both surely
        // empty.
        m_folders.clear();
        m_favorites.clear();
        data.write(m_db, file.toLocalFile());
        // What was written: a second export of one collection writes nothing.
        const auto written = static_cast<qulonglong>(data.folders.size() + data.favorites.size());
        // write leaves the vectors of `data` in place, so their sizes are still the written
        // counts.
        favoritesServices().showInformation(tr("Экспорт завершён!"), tr("Экспортировано элементов: %1").arg(written));
        return true;
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }
}
