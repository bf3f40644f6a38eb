#include "favorites/FavoritesImporter.h"

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoritesImportData.h"
#include "favorites/FavoritesServices.h"
#include "favorites/FavoritesValidator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <QtDebug>

#include <map>
#include <vector>

namespace {

using FolderPtr = std::shared_ptr<FavoriteFolder>;
using FavoritePtr = std::shared_ptr<Favorite>;

const char kParentMissing[] = QT_TRANSLATE_NOOP("FavoritesImporter", "Файл повреждён: parentUuid не существует");

template<typename T>
std::vector<std::shared_ptr<T>> copies(const std::vector<std::shared_ptr<T>>& records)
{
    std::vector<std::shared_ptr<T>> result;
    result.reserve(records.size());
    for (const auto& record : records)
        result.push_back(std::make_shared<T>(*record));
    return result;
}

// The folders, their parents already renumbered, must form a tree under the
// target: a folder that is its own ancestor would land where no tree reaches
// it, and no synchronisation could place it.
void rejectParentLoops(const std::vector<FolderPtr>& folders)
{
    QHash<QUuid, const FavoriteFolder*> byUuid;
    for (const FolderPtr& folder : folders)
        byUuid.insert(folder->uuid(), folder.get());
    enum State { OnPath = 1, Placed = 2 };
    QHash<QUuid, int> state;
    for (const FolderPtr& folder : folders) {
        std::vector<QUuid> path;
        QUuid current = folder->uuid();
        while (byUuid.contains(current) && !state.contains(current)) {
            state.insert(current, OnPath);
            path.push_back(current);
            current = byUuid.value(current)->parentUuid();
        }
        if (state.value(current) == OnPath) {
            qWarning("FavoritesImporter: the file's folder %s lies inside itself",
                     qUtf8Printable(current.toString()));
            throw Exception(QCoreApplication::translate("FavoritesImporter", kParentMissing));
        }
        for (const QUuid& placed : path)
            state.insert(placed, Placed);
    }
}

} // namespace

FavoritesImporter::FavoritesImporter(QObject* parent) : QObject(parent) {}

FavoritesImporter::~FavoritesImporter() = default;

bool FavoritesImporter::loadFavorites(const QUrl& file)
{
    qDebug() << "FavoritesImporter::loadFavorites" << file;
    try {
        m_data = FavoritesImportData::read(file.toLocalFile());
        return true;
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }
}

bool FavoritesImporter::import(const QString& favoriteFolderUuid)
{
    qDebug().noquote() << "FavoritesImporter: import to folder:" << favoriteFolderUuid;
    try {
        if (!m_data)
            throw Exception("ERROR 0x54759411");
        QUuid target;
        if (!favoriteFolderUuid.isEmpty()) {
            target = QUuid::fromString(favoriteFolderUuid);
            if (target.isNull())
                throw Exception("ERROR 0x54759415");
        }
        const std::shared_ptr<TarnolixDB> db = currentDatabase();

        // The import changes copies: the loaded records stay as read.
        const std::vector<FolderPtr> folders = copies(m_data->folders);
        const std::vector<FavoritePtr> favorites = copies(m_data->favorites);

        // book id -> language -> favorites, in file order.
        std::map<int, std::map<int, std::vector<const Favorite*>>> groups;
        for (const FavoritePtr& favorite : favorites) {
            FavoritesValidator::restorePositions(*db, *favorite);
            groups[favorite->bookId()][favorite->language()].push_back(favorite.get());
        }
        FavoritesValidator validator(db);
        bool bookMissing = false;
        bool textChanged = false;
        for (const auto& [bookId, languages] : groups) {
            for (const auto& [language, group] : languages) {
                if (!validator.init(bookId, language)) {
                    bookMissing = true;
                    continue;
                }
                for (const Favorite* favorite : group) {
                    if (!validator.check(*favorite))
                        textChanged = true;
                }
            }
        }
        if (bookMissing || textChanged) {
            const QString reason = bookMissing && textChanged
                                       ? tr("нужная книга отсутствует или её содержимое было изменено!")
                                       : bookMissing ? tr("нужная книга отсутствует!")
                                                     : tr("содержимое книги было изменено!");
            throw Exception(tr("Не удалось импортировать избранное: ") + reason);
        }

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QHash<QUuid, QUuid> renumbered;
        for (const FolderPtr& folder : folders) {
            if (renumbered.contains(folder->uuid())) {
                qWarning("ERROR 0x78746547");
                throw Exception(tr("Файл повреждён: uuid папок дублируются"));
            }
            const QUuid fresh = QUuid::createUuid();
            renumbered.insert(folder->uuid(), fresh);
            folder->setUuid(fresh);
            folder->setTimeOfChange(now);
        }
        for (const FolderPtr& folder : folders) {
            if (folder->parentUuid().isNull()) {
                folder->setParentUuid(target);
                continue;
            }
            const auto parent = renumbered.constFind(folder->parentUuid());
            if (parent == renumbered.constEnd())
                throw Exception(tr(kParentMissing));
            folder->setParentUuid(*parent);
        }
        rejectParentLoops(folders);
        for (const FavoritePtr& favorite : favorites) {
            favorite->setUuid(QUuid::createUuid());
            favorite->setTimeOfChange(now);
            if (favorite->catalogUuid().isNull()) {
                favorite->setCatalogUuid(target);
                continue;
            }
            const auto folder = renumbered.constFind(favorite->catalogUuid());
            if (folder == renumbered.constEnd())
                throw Exception(tr("Файл повреждён: folderUuid не существует"));
            favorite->setCatalogUuid(*folder);
        }

        FavoriteHelper* helper = favoritesServices().favoriteHelper();
        if (!helper)
            throw Exception("FavoritesImporter: no favorites service");
        DatabaseTransaction transaction(db, "importFavorites");
        // The reader chose the target earlier; a synchronisation may have
        // removed it since.
        if (!target.isNull() && !db->isFavoriteFolderExists(target))
            throw Exception(tr("Папка для импорта больше не существует. Выберите другую папку."));
        db->insertFavoriteCatalogs(folders);
        db->insertFavorites(favorites);
        db->queueFoldersForSync(folders, FavoritesSyncItem::Added);
        db->queueFavoritesForSync(favorites, FavoritesSyncItem::Added);
        transaction.commit();

        emit helper->favoriteFoldersAdded(FavoriteFolderConstArray(folders.begin(), folders.end()));
        emit helper->favoritesAdded(FavoriteConstArray(favorites.begin(), favorites.end()));
        return true;
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }
}
