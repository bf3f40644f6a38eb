/*
 * Runs two background jobs, one that loads a favorites file and one that writes copies of its
 * records into the database, and reports both on the importer's own thread. loadFavorites must
 * succeed first: it leaves the records in m_data, which import hands to runImport together with
 * the target folder. There the records are copied, trimmed of overlong ones, renumbered, checked
 * for shape and against the books, and finally written in chunks. The job shares a pair of atomic
 * counters with the importer, which a timer reads for the progress properties. Errors cross the
 * threads as text inside an outcome struct, and m_busy keeps the two jobs from overlapping.
 */
#include "favorites/FavoritesImporter.h"

#include "core/Exception.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "favorites/FavoriteLimits.h"
#include "favorites/FavoritesImportData.h"
#include "favorites/FavoritesServices.h"
#include "favorites/FavoritesValidator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using FolderPtr = std::shared_ptr<FavoriteFolder>;
using FavoritePtr = std::shared_ptr<Favorite>;

// Told for a parent that is not in the file and also for a folder loop. The macro only marks the
// text for translation and leaves it as it is; importerText translates it when it is thrown.
const char kParentMissing[] = QT_TRANSLATE_NOOP("FavoritesImporter", "Файл повреждён: parentUuid не существует");

// Rows written per statement batch, between two looks at the progress.
constexpr std::size_t kWriteChunk = 1000;
// The finished handler polls once more by itself, so an import shorter than this interval still
// shows its last count.
constexpr int kProgressPollMs = 100;

// The context must be the same word as in the QT_TRANSLATE_NOOP marks, or the lookup finds nothing
// and the text stays untranslated.
QString importerText(const char* text)
{
    return QCoreApplication::translate("FavoritesImporter", text);
}

template<typename T>
std::vector<std::shared_ptr<T>> copies(const std::vector<std::shared_ptr<T>>& records)
{
    // Copies the records themselves, not just the pointers: a copied vector of shared pointers
    // would let the import renumber the loaded data. No pointer in the list may be null, as each
    // is dereferenced.
    std::vector<std::shared_ptr<T>> result;
    result.reserve(records.size());
    for (const auto& record : records)
        result.push_back(std::make_shared<T>(*record));
    return result;
}

// Folders and favorites whose texts are longer than any a reader writes are
// left out, each with a log line; a folder left out takes what it holds
// along. Answers how many records were left out.
int leaveOutOverlong(std::vector<FolderPtr>& folders, std::vector<FavoritePtr>& favorites)
{
    // Works in three steps: mark the overlong folders, spread the mark to everything below them,
    // then erase. The children are collected for all folders first because the file's order need
    // not put a parent before its subfolders. Example: an overlong folder that holds one subfolder
    // with three favorites gives 5.
    QSet<QUuid> refused;
    QHash<QUuid, std::vector<QUuid>> children;
    for (const FolderPtr& folder : folders) {
        // overCap names the text that is too long, or gives null when the folder fits.
        if (const char* what = FavoriteLimits::overCap(*folder)) {
            qWarning("FavoritesImporter: folder %s left out: its %s is too long", qUtf8Printable(folder->uuid().toString()),
                     what);
            refused.insert(folder->uuid());
        }
        if (!folder->parentUuid().isNull())
            children[folder->parentUuid()].push_back(folder->uuid());
    }
    // Starts from the folders refused for their own texts and goes down. A folder enters the list
    // only when it is newly refused, so the walk ends even when the file's folders form a loop,
    // which is looked for only later.
    std::vector<QUuid> walk(refused.begin(), refused.end());
    while (!walk.empty()) {
        const QUuid folder = walk.back();
        walk.pop_back();
        for (const QUuid& child : children.value(folder)) {
            if (!refused.contains(child)) {
                refused.insert(child);
                walk.push_back(child);
            }
        }
    }
    const std::size_t before = folders.size() + favorites.size();
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [&](const FolderPtr& folder) { return refused.contains(folder->uuid()); }),
                  folders.end());
    favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                   [&](const FavoritePtr& favorite) {
                                       // Favorites of a refused folder go without a log line of
                                       // their own and without a look at their texts; the folder's
                                       // line stands for them.
                                       if (refused.contains(favorite->catalogUuid()))
                                           return true;
                                       const char* what = FavoriteLimits::overCap(*favorite);
                                       if (what)
                                           qWarning("FavoritesImporter: favorite %s left out: its %s is too long",
                                                    qUtf8Printable(favorite->uuid().toString()), what);
                                       return what != nullptr;
                                   }),
                    favorites.end());
    return int(before - folders.size() - favorites.size());
}

// The folders, their parents already renumbered, must form a tree under the
// target: a folder that is its own ancestor would land where no tree reaches
// it, and no synchronisation could place it.
void rejectParentLoops(const std::vector<FolderPtr>& folders)
{
    QHash<QUuid, const FavoriteFolder*> byUuid;
    for (const FolderPtr& folder : folders)
        byUuid.insert(folder->uuid(), folder.get());
    // A folder without a state has not been visited. OnPath marks the walk now under way, Placed a
    // folder whose chain upward is known to end outside the file's folders.
    enum State { OnPath = 1, Placed = 2 };
    QHash<QUuid, int> state;
    for (const FolderPtr& folder : folders) {
        std::vector<QUuid> path;
        QUuid current = folder->uuid();
        // Climbs from parent to parent until it leaves the file's folders or meets one seen
        // before. Since marked folders are not walked again, the whole check takes one visit for
        // each folder.
        while (byUuid.contains(current) && !state.contains(current)) {
            state.insert(current, OnPath);
            path.push_back(current);
            current = byUuid.value(current)->parentUuid();
        }
        // Meeting a folder of the same walk closes a loop. With A under B and B under A, the walk
        // from A marks A, then B, and comes back to A, still OnPath. A target outside the file has
        // no state, which reads as 0 and passes.
        if (state.value(current) == OnPath) {
            qWarning("FavoritesImporter: the file's folder %s lies inside itself",
                     qUtf8Printable(current.toString()));
            throw Exception(importerText(kParentMissing));
        }
        for (const QUuid& placed : path)
            state.insert(placed, Placed);
    }
}

// The level of the target folder in the library (0 for the top level),
// found by walking its parents, never more than one step past the cap.
int targetLevel(TarnolixDB& db, const QUuid& target)
{
    // Example: a target inside a top-level folder takes two steps, so the answer is 2 and the
    // file's outermost folders will stand on level 3. The cap in the loop condition also ends the
    // walk should the library's own parents run in a circle.
    int level = 0;
    for (QUuid folder = target; !folder.isNull() && level <= FavoriteLimits::kMaxFolderDepth; ++level) {
        try {
            folder = db.selectFavoriteFolderParent(folder);
        } catch (const DBNotFound&) {
            // A target that is gone is refused where the rows are written.
            break;
        }
    }
    return level;
}

// Refuses a tree (parents renumbered, no loops) that would put a folder
// deeper than the cap below the target; each folder's level is found once.
void rejectDeepFolders(const std::vector<FolderPtr>& folders, const QUuid& target, int baseLevel)
{
    QHash<QUuid, const FavoriteFolder*> byUuid;
    for (const FolderPtr& folder : folders)
        byUuid.insert(folder->uuid(), folder.get());
    QHash<QUuid, int> level;
    std::vector<QUuid> path;
    for (const FolderPtr& folder : folders) {
        path.clear();
        QUuid current = folder->uuid();
        // Relies on rejectParentLoops having run: in a loop no folder would get a level, and this
        // climb would not end.
        while (!level.contains(current) && current != target && byUuid.contains(current)) {
            path.push_back(current);
            current = byUuid.value(current)->parentUuid();
        }
        // The climb stopped either at a folder whose level is known, which is then taken, or at
        // the target, which counts as baseLevel.
        int depth = level.value(current, baseLevel);
        // The path was gathered from the folder upward, so it is read backwards to number the
        // highest one first. With baseLevel 2 and C inside B inside A, the path is C, B, A and the
        // levels become A 3, B 4, C 5.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            if (++depth > FavoriteLimits::kMaxFolderDepth) {
                qWarning("FavoritesImporter: the file's folders lie deeper than %d levels under the target",
                         FavoriteLimits::kMaxFolderDepth);
                throw Exception(FavoriteLimits::folderDepthError());
            }
            level.insert(*it, depth);
        }
    }
}

// What the reading job hands to the GUI thread: the data, or the message of the exception that
// stopped it. The finished handler looks at the error first.
struct LoadOutcome
{
    std::shared_ptr<const FavoritesImportData> data;
    QString error;
};

// The result of runImport. The two lists are filled only after the commit, so after a failure they
// are empty and nothing can be announced that was not written; leftOut may already be set then,
// but is read only after success.
struct ImportOutcome
{
    QString error;
    std::vector<FolderPtr> folders;
    std::vector<FavoritePtr> favorites;
    int leftOut = 0;
};

// Splits the records so that `done` moves while they are written. 2500 records go out as 1000,
// 1000 and 500, each chunk counted after its write has returned. An empty list calls `write` not
// once.
template<typename T, typename Write>
void writeInChunks(const std::vector<T>& records, std::atomic<int>& done, Write write)
{
    for (std::size_t from = 0; from < records.size(); from += kWriteChunk) {
        const std::size_t to = std::min(records.size(), from + kWriteChunk);
        write(std::vector<T>(records.begin() + std::ptrdiff_t(from), records.begin() + std::ptrdiff_t(to)));
        done += int(to - from);
    }
}

// The import on a worker thread, on that thread's own connection. Every
// check runs before the one transaction that writes.
ImportOutcome runImport(const std::shared_ptr<const FavoritesImportData>& data, const QUuid& target,
                        const std::shared_ptr<const HTMLCreator>& creator, std::atomic<int>& done,
                        std::atomic<int>& total)
{
    ImportOutcome outcome;
    try {
        const std::shared_ptr<TarnolixDB> db = currentDatabase();

        // The import changes copies: the loaded records stay as read.
        std::vector<FolderPtr> folders = copies(data->folders);
        std::vector<FavoritePtr> favorites = copies(data->favorites);
        outcome.leftOut = leaveOutOverlong(folders, favorites);
        // Each favorite counts twice, once when it is checked and once when it is written, and
        // each folder once. 300 favorites and 10 folders make 610 steps. Set after the overlong
        // records are gone, otherwise the count could not reach the total.
        total = int(2 * favorites.size() + folders.size());

        // The folders' shape first: it costs little and refuses a damaged
        // or over-deep file before the favorites' texts are compared.
        QHash<QUuid, QUuid> renumbered;
        renumbered.reserve(int(folders.size()));
        for (const FolderPtr& folder : folders) {
            // A repeated UUID would overwrite its first new number and leave two folders with the
            // same one, and what lies in them could no longer be told apart.
            if (renumbered.contains(folder->uuid())) {
                qWarning("ERROR 0x78746547");
                throw Exception(importerText(QT_TRANSLATE_NOOP("FavoritesImporter", "Файл повреждён: uuid папок дублируются")));
            }
            // New numbers let the same file be imported repeatedly, or beside the folders it came
            // from, without two rows claiming one UUID.
            renumbered.insert(folder->uuid(), QUuid::createUuid());
        }
        // A second pass, because a parent may stand after its child in the file and the map has to
        // be complete first. The map is keyed by the file's UUIDs, which the records lose here;
        // the favorites are led to their folders through it further down.
        for (const FolderPtr& folder : folders) {
            folder->setUuid(renumbered.value(folder->uuid()));
            if (folder->parentUuid().isNull()) {
                // The file's top level lands directly in the target; with no target the parent
                // stays null, which is the library's top level.
                folder->setParentUuid(target);
                continue;
            }
            const auto parent = renumbered.constFind(folder->parentUuid());
            if (parent == renumbered.constEnd())
                throw Exception(importerText(kParentMissing));
            folder->setParentUuid(*parent);
        }
        // The loop check has to come before the depth check, which would climb a loop without end.
        rejectParentLoops(folders);
        rejectDeepFolders(folders, target, targetLevel(*db, target));

        // book id -> language -> favorites, in file order.
        std::map<int, std::map<int, std::vector<const Favorite*>>> groups;
        for (const FavoritePtr& favorite : favorites) {
            // Done before the favorite is grouped and checked, on the import's own copy.
            FavoritesValidator::restorePositions(*db, *favorite);
            // The groups hold plain pointers; `favorites` owns the records and must not lose any
            // until the checks are over. Grouping lets the validator be set up once for each book
            // and language instead of once for each favorite.
            groups[favorite->bookId()][favorite->language()].push_back(favorite.get());
        }
        FavoritesValidator validator(db, creator);
        bool bookMissing = false;
        bool textChanged = false;
        for (const auto& [bookId, languages] : groups) {
            for (const auto& [language, group] : languages) {
                if (!validator.init(bookId, language)) {
                    bookMissing = true;
                    // The favorites of a missing book count as checked, so the progress does not
                    // fall behind.
                    done += int(group.size());
                    continue;
                }
                for (const Favorite* favorite : group) {
                    // A mismatch does not end the loop: a later group may still turn out to have
                    // no book, and the message below depends on both flags.
                    if (!validator.check(*favorite))
                        textChanged = true;
                    ++done;
                }
            }
        }
        if (bookMissing || textChanged) {
            const char* reason = bookMissing && textChanged
                                     ? QT_TRANSLATE_NOOP("FavoritesImporter",
                                                         "нужная книга отсутствует или её содержимое было изменено!")
                                 : bookMissing ? QT_TRANSLATE_NOOP("FavoritesImporter", "нужная книга отсутствует!")
                                               : QT_TRANSLATE_NOOP("FavoritesImporter", "содержимое книги было изменено!");
            throw Exception(importerText(QT_TRANSLATE_NOOP("FavoritesImporter", "Не удалось импортировать избранное: ")) + importerText(reason));
        }

        // Taken once, so that all records of one import carry the same time of change.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const FolderPtr& folder : folders)
            folder->setTimeOfChange(now);
        for (const FavoritePtr& favorite : favorites) {
            favorite->setUuid(QUuid::createUuid());
            favorite->setTimeOfChange(now);
            // The same rule as for folders: without a folder in the file the favorite goes into
            // the target, otherwise the folder's new number is looked up. A folder the file does
            // not contain fails the import before the transaction is opened.
            if (favorite->catalogUuid().isNull()) {
                favorite->setCatalogUuid(target);
                continue;
            }
            const auto folder = renumbered.constFind(favorite->catalogUuid());
            if (folder == renumbered.constEnd())
                throw Exception(importerText(QT_TRANSLATE_NOOP("FavoritesImporter", "Файл повреждён: folderUuid не существует")));
            favorite->setCatalogUuid(*folder);
        }

        DatabaseTransaction transaction(db, "importFavorites");
        // The reader chose the target earlier; a synchronisation may have
        // removed it since.
        if (!target.isNull() && !db->isFavoriteFolderExists(target))
            throw Exception(importerText(QT_TRANSLATE_NOOP("FavoritesImporter", "Папка для импорта больше не существует. Выберите другую папку.")));
        // Folders go first, so a favorite's folder is already written when its own row comes. Each
        // chunk is queued for synchronisation inside the same transaction as its rows.
        writeInChunks(folders, done, [&](const std::vector<FolderPtr>& chunk) {
            db->insertFavoriteCatalogs(chunk);
            db->queueFoldersForSync(chunk, FavoritesSyncItem::Added);
        });
        writeInChunks(favorites, done, [&](const std::vector<FavoritePtr>& chunk) {
            db->insertFavorites(chunk);
            db->queueFavoritesForSync(chunk, FavoritesSyncItem::Added);
        });
        transaction.commit();
        // Only after the commit: an exception before this point leaves the lists empty and sends
        // just its message.
        outcome.folders = std::move(folders);
        outcome.favorites = std::move(favorites);
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    return outcome;
}

} // namespace

FavoritesImporter::FavoritesImporter(QObject* parent) : QObject(parent) {}

FavoritesImporter::~FavoritesImporter() = default;

void FavoritesImporter::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// Carries the worker's counters over to the properties, on the importer's thread. A signal goes
// out only when a number has changed, and without a running import there is nothing to read.
void FavoritesImporter::pollProgress()
{
    if (!m_running)
        return;
    const int done = m_running->done.load();
    const int total = m_running->total.load();
    if (done == m_progress && total == m_progressTotal)
        return;
    m_progress = done;
    m_progressTotal = total;
    emit progressChanged();
}

bool FavoritesImporter::loadFavorites(const QUrl& file)
{
    qDebug() << "FavoritesImporter::loadFavorites" << file;
    if (m_busy) {
        qWarning("FavoritesImporter::loadFavorites: busy");
        return false;
    }
    setBusy(true);
    const QString path = file.toLocalFile();
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    // Connected before setFuture, since a job that ends quickly could otherwise finish unheard.
    connect(watcher, &QFutureWatcher<LoadOutcome>::finished, this, [this, watcher] {
        const LoadOutcome outcome = watcher->result();
        watcher->deleteLater();
        // Not busy any more before loaded() goes out, so that a listener can call import()
        // straight from it.
        setBusy(false);
        if (!outcome.error.isEmpty()) {
            showFavoritesException(Exception(outcome.error));
            emit loaded(false);
            return;
        }
        m_data = outcome.data;
        emit loaded(true);
    });
    // The job captures the path alone and not the importer, which may be destroyed while the file
    // is still being read.
    watcher->setFuture(QtConcurrent::run([path] {
        LoadOutcome outcome;
        try {
            outcome.data = FavoritesImportData::read(path);
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        return outcome;
    }));
    return true;
}

bool FavoritesImporter::import(const QString& favoriteFolderUuid)
{
    qDebug().noquote() << "FavoritesImporter: import to folder:" << favoriteFolderUuid;
    if (m_busy) {
        qWarning("FavoritesImporter::import: busy");
        return false;
    }
    QUuid target;
    std::shared_ptr<const HTMLCreator> creator;
    try {
        if (!m_data)
            throw Exception("ERROR 0x54759411");
        if (!favoriteFolderUuid.isEmpty()) {
            target = QUuid::fromString(favoriteFolderUuid);
            if (target.isNull())
                throw Exception("ERROR 0x54759415");
        }
        // Asked before anything starts, because the new records are announced through this helper.
        if (!favoritesServices().favoriteHelper())
            throw Exception("FavoritesImporter: no favorites service");
        creator = favoritesServices().htmlCreator();
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }

    // Shared with the job, which keeps its own reference: the counters stay valid even when the
    // importer is gone before the job ends. A fresh pair for each import starts both at 0.
    const auto running = std::make_shared<Progress>();
    m_running = running;
    m_progress = 0;
    m_progressTotal = 0;
    emit progressChanged();
    // Created at the first import and kept as a child of the importer; later imports only start it
    // again.
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(kProgressPollMs);
        connect(m_progressTimer, &QTimer::timeout, this, &FavoritesImporter::pollProgress);
    }
    m_progressTimer->start();
    setBusy(true);

    auto* watcher = new QFutureWatcher<ImportOutcome>(this);
    connect(watcher, &QFutureWatcher<ImportOutcome>::finished, this, [this, watcher] {
        const ImportOutcome outcome = watcher->result();
        watcher->deleteLater();
        // A last look while m_running is still set, since the timer is stopped next and the final
        // count might not have been read yet.
        pollProgress();
        m_progressTimer->stop();
        m_running.reset();
        setBusy(false);
        if (!outcome.error.isEmpty()) {
            showFavoritesException(Exception(outcome.error));
            emit imported(false);
            return;
        }
        // The signals below run their listeners at once, so this object can be gone when they
        // return.
        const QPointer<FavoritesImporter> self(this);
        if (FavoriteHelper* helper = FavoritesServices::current() ? favoritesServices().favoriteHelper() : nullptr) {
            emit helper->favoriteFoldersAdded(FavoriteFolderConstArray(outcome.folders.begin(), outcome.folders.end()));
            emit helper->favoritesAdded(FavoriteConstArray(outcome.favorites.begin(), outcome.favorites.end()));
        }
        // A listener may have taken the dialog, and this importer, away.
        if (!self)
            return;
        if (outcome.leftOut > 0 && FavoritesServices::current()) {
            favoritesServices().showInformation(
                tr("Импорт избранного"),
                tr("Не импортировано элементов: %1. Их названия или тексты длиннее, чем бывают у избранного.")
                    .arg(outcome.leftOut));
        }
        emit imported(true);
    });
    // The job gets its own reference to the loaded data, so a load that later replaces m_data does
    // not disturb it.
    watcher->setFuture(QtConcurrent::run([data = m_data, target, creator, running] {
        return runImport(data, target, creator, running->done, running->total);
    }));
    return true;
}
