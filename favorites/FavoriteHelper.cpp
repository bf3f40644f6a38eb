/*
 * Turns requests that carry uuids as text and page positions as variants into checked database
 * writes, and then into signals. A change is parsed and checked first, then written, and announced
 * last, so a signal describes what is already stored. Methods that take uuids as text catch
 * exceptions and show them to the reader, while addFolder and updateFolder let them through to
 * their callers. Folder removals share a queue: its front entry runs on a worker thread and comes
 * back through a future watcher, which starts the next one. The folder filter keeps its latest
 * result behind a mutex.
 */
#include "favorites/FavoriteHelper.h"

#include "core/Exception.h"
#include "core/TarnolixText.h"
#include "core/TextNormalization.h"
#include "database/DatabasePool.h"
#include "database/DatabaseTransaction.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteLimits.h"
#include "favorites/FavoritesServices.h"
#include "favorites/FavoritesValidator.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QMetaEnum>
#include <QMetaType>
#include <QSet>
#include <QVariantMap>
#include <QtConcurrent>
#include <QtDebug>

#include <set>

using L = TarnolixConstants::Language;

namespace {

// The reader gets this one message for every position that cannot be used; the ERROR codes written
// to the log tell the cases apart.
const char kCannotCreate[] = "Не удалось создать закладку";

// Empty text stands for "no folder" and becomes the null uuid; getFavoriteInfo makes the opposite
// conversion. Text that cannot be parsed gives the null uuid as well, so callers that need a real
// uuid must test for null themselves.
QUuid folderFromString(const QString& text)
{
    return text.isEmpty() ? QUuid() : QUuid::fromString(text);
}

// For log lines only. valueToKey returns null for a number outside the enumeration, and "?" takes
// its place so that callers always have a string to print.
const char* languageName(int language)
{
    const char* name = QMetaEnum::fromType<L>().valueToKey(language);
    return name ? name : "?";
}

// One key of a page position map; a missing or unconvertible value leaves
// `out` as it was.
template<typename T>
bool getValue(const QVariantMap& map, const char* key, T& out)
{
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.constEnd()) {
        qWarning("SelectedPosition::getValue: \"%s\" not exists in map", key);
        return false;
    }
    // A copy, because convert() changes the variant in place and the map is const.
    QVariant value = *it;
    // canConvert judges mostly by the types, while convert reports whether this very value could
    // be turned into a T: the text "abc" passes the first test for int and fails the second.
    if (!value.canConvert<T>() || !value.convert(qMetaTypeId<T>())) {
        qWarning("SelectedPosition::getValue: \"%s\" not can convert", key);
        return false;
    }
    out = value.value<T>();
    return true;
}

// A position as the page script reports it: the section element's code and
// index, its whole HTML and an offset in that HTML.
void selectedPositionFromVariant(const QVariant& variant, SelectedPosition& position, QString& html)
{
    // A value that is no map leaves both the position and html as the caller passed them.
    // addFavorite passes fresh objects, so html is then empty.
    if (!variant.canConvert<QVariantMap>()) {
        qWarning("selectedPositionFromVariant: Is not map");
        return;
    }
    const QVariantMap map = variant.toMap();
    // A wrong size is only logged. The four keys are still looked up one by one, so an extra key
    // does no harm and a missing one costs just its own field.
    if (map.size() != 4)
        qWarning() << "selectedPositionFromVariant: Map size != 4. Map:" << variant;

    QString code = position.sectionCode();
    if (getValue(map, "sectionCode", code))
        position.setSectionCode(code);
    int offset = position.offset();
    if (getValue(map, "offset", offset))
        position.setOffset(offset);
    // The 0 never reaches the position: setSectionIndex runs only after a successful read, so a
    // missing index keeps what the position already had.
    qint64 index = 0;
    if (getValue(map, "sectionIndex", index))
        position.setSectionIndex(static_cast<quint64>(index));
    if (!getValue(map, "html", html))
        html.clear();
}

// The section's slug, which must name that one section of the edition.
QString uniqueSlug(TarnolixDB& db, L language, int bookId, const QString& code)
{
    // The two calls take the book id and the language in opposite order.
    QString slug = db.selectSectionSlug(bookId, language, code);
    FavoritesValidator::checkUniqueSectionSlug(db, language, bookId, slug);
    return slug;
}

// The text offset of an HTML offset of the page.
int textOffset(const QString& html, int offset, const char* error)
{
    // Here -1 is the sign that the offset has no counterpart in the text. The code in `error` goes
    // to the log, the general message to the reader.
    const int position = TarnolixText::getAbsolutePosition(html, offset);
    if (position == -1) {
        qWarning("%s", error);
        throw Exception(kCannotCreate);
    }
    return position;
}

// What the reader typed is refused whole, never stored cut.
void refuseLongTexts(const QString& title, const QString& note)
{
    // An empty string means that both texts fit; any other value is the very message shown to the
    // reader. The invokable favoriteTextsError asks the same function, so a check made before
    // saving agrees with the one made while saving.
    const QString error = FavoriteLimits::favoriteTextsError(title, note);
    if (!error.isEmpty())
        throw Exception(error);
}

// addFolder and updateFolder both call this before they write, which covers renaming too, since
// renameFolder goes through updateFolder.
void refuseLongName(const QString& name)
{
    const QString error = FavoriteLimits::folderNameError(name);
    if (!error.isEmpty())
        throw Exception(error);
}

// A vector of pointers to T does not convert to a vector of pointers to const T, so the pointers
// are converted one by one. The records themselves are shared, not copied.
template<typename T>
std::vector<std::shared_ptr<const T>> constArray(const std::vector<std::shared_ptr<T>>& records)
{
    return std::vector<std::shared_ptr<const T>>(records.begin(), records.end());
}

} // namespace

FavoriteHelper::FavoriteHelper(std::shared_ptr<TarnolixDB> db, QObject* parent) : QObject(parent), m_db(std::move(db))
{
    registerMetaTypes();
}

FavoriteHelper::~FavoriteHelper() = default;

void FavoriteHelper::registerMetaTypes()
{
    // A queued connection finds an argument's type by its name, so these strings must stay spelled
    // as in the signal declarations. folderDeleted needs no entry here, as QUuid and bool are
    // already known to Qt.
    qRegisterMetaType<FavoriteConstArray>("FavoriteConstArray");
    qRegisterMetaType<FavoriteFolderConstArray>("FavoriteFolderConstArray");
    qRegisterMetaType<ChangedFavorites>("ChangedFavorites");
}

// The path is the book's name, followed by the section's name if it has one: book "A" with section
// "B" gives "A • B", with an unnamed section just "A". After a failure the result is an invalid
// QVariant rather than a map.
QVariant FavoriteHelper::getBookSectionName(int bookId, int language, const QString& sectionCode)
{
    try {
        const auto lang = static_cast<L>(language);
        const auto info = m_db->selectBookInfo(bookId, lang);
        const QString bookName = info->name;
        QString sectionPath = bookName;
        const auto [section, sectionBookId] = m_db->selectBookSection(sectionCode, lang);
        // The section was looked up by code and language alone, so it may belong to another book;
        // its name must not be joined to this book's name.
        if (sectionBookId != bookId)
            throw Exception("Error 0x8123f451: Wrong bookId");
        if (!section->name.isEmpty())
            sectionPath = bookName + QStringLiteral(" \u2022 ") + section->name;
        return QVariantMap{{QStringLiteral("bookName"), bookName}, {QStringLiteral("sectionPath"), sectionPath}};
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return {};
    }
}

QString FavoriteHelper::favoriteTextsError(const QString& title, const QString& note) const
{
    return FavoriteLimits::favoriteTextsError(title, note);
}

// A failed query also answers false, after the error has been shown, so false alone does not prove
// that the title is free.
bool FavoriteHelper::hasFavoriteWithTitle(const QString& title, const QString& ignoreFavoriteUuid)
{
    try {
        const bool exists = m_db->isFavoriteTitleExists(title, folderFromString(ignoreFavoriteUuid));
        qDebug("hasFavoriteWithTitle=%d", exists);
        return exists;
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return false;
    }
}

QVariant FavoriteHelper::getFavoriteTitleAndNote(const QString& favoriteUuid)
{
    try {
        const auto [title, note] = m_db->selectFavoriteTitleNote(QUuid::fromString(favoriteUuid));
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("note"), note}};
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return {};
    }
}

// The whole record is built and checked before the transaction opens: text lengths, section slugs,
// order of the offsets and their conversion. A failure in any of these jumps to the handler at the
// end, with nothing written and no signal sent.
void FavoriteHelper::addFavorite(int bookId, int language, const QVariant& startSelectedPositionV,
                                 const QVariant& endSelectedPositionV, const QString& favoriteTitle,
                                 const QString& favoriteNote, const QString& favoriteText,
                                 const QString& favoriteFolder)
{
    try {
        const auto lang = static_cast<L>(language);
        auto favorite = std::make_shared<Favorite>();
        favorite->setUuid(QUuid::createUuid());
        qDebug() << "FavoriteHelper::addFavorite: uuid=" << favorite->uuid() << "bookId =" << bookId
                 << "language =" << languageName(language) << "selectedStartPosition =" << startSelectedPositionV
                 << "selectedEndPosition =" << endSelectedPositionV << "favoriteTitle =" << favoriteTitle
                 << "favoriteNote =" << favoriteNote << "favoriteFolder =" << favoriteFolder
                 << "favoriteText:" << favoriteText;

        refuseLongTexts(favoriteTitle, favoriteNote);
        favorite->setCatalogUuid(folderFromString(favoriteFolder));
        favorite->setBookId(bookId);
        favorite->setLanguage(lang);
        favorite->setTitle(favoriteTitle);
        favorite->setNote(favoriteNote);
        favorite->setFavoriteText(favoriteText);
        favorite->setTimeOfChange(QDateTime::currentMSecsSinceEpoch());

        // References into the record itself: what is set through start and end below is what
        // insertFavorite stores.
        SelectedPosition& start = favorite->startSelectedPosition();
        SelectedPosition& end = favorite->endSelectedPosition();
        QString startHtml;
        QString endHtml;
        selectedPositionFromVariant(startSelectedPositionV, start, startHtml);
        selectedPositionFromVariant(endSelectedPositionV, end, endHtml);
        qDebug() << "\nstartSelectedPosition:" << start << "html:" << startHtml;
        qDebug() << "\nendSelectedPosition:" << end << "html:" << endHtml;

        // Sections are compared by code. When they are equal the slug is looked up and checked
        // once and then reused for the end.
        const bool oneSection = start.sectionCode() == end.sectionCode();
        start.setSectionSlug(uniqueSlug(*m_db, lang, bookId, start.sectionCode()));
        if (oneSection) {
            // Only within one section can the page offsets be compared.
            if (end.offset() <= start.offset()) {
                // An empty selection is refused along with a reversed one: start 120 and end 120
                // fails, start 120 and end 121 passes. Both numbers are still HTML offsets at this
                // point.
                qWarning("ERROR 0x858f96f2");
                throw Exception(kCannotCreate);
            }
            end.setSectionSlug(start.sectionSlug());
        } else {
            end.setSectionSlug(uniqueSlug(*m_db, lang, bookId, end.sectionCode()));
        }

        qDebug("processSelected...");
        // Replaces the HTML offset with the text offset in the same field, so this must run
        // exactly once per position and after the comparison above. Each end is converted with the
        // HTML reported for that end.
        start.setOffset(textOffset(startHtml, start.offset(), "ERROR 0x858f961c"));
        end.setOffset(textOffset(endHtml, end.offset(), "ERROR 0x858f961d"));
        qDebug() << "oneSection =" << oneSection << start << end;

        // The favorite and its journal row commit together; otherwise a stored favorite could miss
        // its synchronisation, or the journal could name one that does not exist.
        DatabaseTransaction transaction(m_db, "addFavorite");
        m_db->insertFavorite(*favorite);
        m_db->upsertFavoriteSyncItem(*favorite, FavoritesSyncItem::Added);
        transaction.commit();

        emit favoritesAdded(FavoriteConstArray{favorite});
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

// The uuids are written without braces, a form QUuid::fromString reads back, so the page can pass
// them to the other methods unchanged. A favorite outside any folder gets an empty folderUuid,
// which updateFavorite understands as "no folder".
QVariant FavoriteHelper::getFavoriteInfo(const QString& favoriteUuid)
{
    try {
        const auto favorite =
            m_db->selectFavorite(QUuid::fromString(favoriteUuid), TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote);
        const QUuid& folder = favorite->catalogUuid();
        return QVariantMap{
            {QStringLiteral("uuid"), favorite->uuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("folderUuid"), folder.isNull() ? QString() : folder.toString(QUuid::WithoutBraces)},
            {QStringLiteral("bookId"), favorite->bookId()},
            {QStringLiteral("language"), static_cast<int>(favorite->language())},
            {QStringLiteral("sectionCode"), favorite->startSelectedPosition().sectionCode()},
            {QStringLiteral("title"), favorite->title().value_or(QString())},
            {QStringLiteral("note"), favorite->note().value_or(QString())},
        };
    } catch (const std::exception& e) {
        qWarning("getFavoriteInfo: %s", e.what());
        // There may be no current services object; the error is then only in the log.
        if (FavoritesServices* services = FavoritesServices::current())
            services->showError(QString::fromUtf8(e.what()));
        return {};
    }
}

void FavoriteHelper::updateFavorite(const QString& favoriteUuid, const QString& favoriteTitle,
                                    const QString& favoriteNote, const QString& favoriteFolder)
{
    try {
        qDebug() << "FavoriteHelper::updateFavorite: favoriteUuid =" << favoriteUuid
                 << "favoriteTitle =" << favoriteTitle << "favoriteNote =" << favoriteNote
                 << "favoriteFolder =" << favoriteFolder;
        const QUuid uuid = QUuid::fromString(favoriteUuid);
        // fromString answers unreadable text with the null uuid, which names no favorite.
        if (uuid.isNull())
            throw Exception("ERROR 0xF1477494");
        refuseLongTexts(favoriteTitle, favoriteNote);
        // Title and note are requested because both are compared below and both belong to the old
        // record that listeners receive.
        const std::shared_ptr<const Favorite> stored =
            m_db->selectFavorite(uuid, TarnolixDB::FavoriteTitle | TarnolixDB::FavoriteNote);

        const QUuid folder = folderFromString(favoriteFolder);
        const bool folderChanged = stored->catalogUuid() != folder;
        // Title and note are optionals, and one without a value differs from every string, even an
        // empty one.
        const bool titleChanged = stored->title() != favoriteTitle;
        const bool noteChanged = stored->note() != favoriteNote;
        if (!folderChanged && !titleChanged && !noteChanged) {
            qDebug("FavoriteHelper::updateFavorite: not changed");
            return;
        }

        // Carries the time of change and only those fields that differ. If just the note was
        // edited, timeOfChange and note are set and the folder and title stay unset.
        TarnolixDB::FavoriteUpdate update;
        update.timeOfChange = QDateTime::currentMSecsSinceEpoch();
        if (folderChanged)
            update.catalogUuid = folder;
        if (titleChanged)
            update.title = favoriteTitle;
        if (noteChanged)
            update.note = favoriteNote;
        m_db->updateFavoriteFields(uuid, update);

        // A copy, since the signal pairs the old record with the new one and `stored` must keep
        // the old values. The time is taken from `update`, so the announced record carries the
        // same time as the stored one.
        auto changed = std::make_shared<Favorite>(*stored);
        changed->setCatalogUuid(folder);
        changed->setTitle(favoriteTitle);
        changed->setNote(favoriteNote);
        changed->setTimeOfChange(*update.timeOfChange);
        emit favoritesChanged(ChangedFavorites{{stored, changed}});
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

void FavoriteHelper::deleteFavorite(const QString& favoriteUuid)
{
    try {
        DatabaseTransaction transaction(m_db, "deleteFavorite");
        // Read before the deletion, because the journal row and the signal both need the record
        // once its row is gone. The 0 requests neither title nor note.
        const auto favorite = m_db->selectFavorite(QUuid::fromString(favoriteUuid), 0);
        m_db->deleteFavorite(favorite->uuid());
        m_db->upsertFavoriteSyncItem(*favorite, FavoritesSyncItem::Deleted);
        transaction.commit();
        emit favoritesDeleted(FavoriteConstArray{favorite});
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

void FavoriteHelper::deleteBookFavorites(int bookId, int language)
{
    try {
        qDebug() << "FavoriteHelper::deleteBookFavorites: bookId =" << bookId << "language ="
                 << languageName(language);
        // The records read here serve three times: for the uuids to delete, for the journal rows
        // and for the signal after the commit.
        const auto favorites = m_db->selectFavoritesOfBook(bookId, static_cast<L>(language));
        qDebug("FavoriteHelper::deleteBookFavorites: found %d favorites", static_cast<int>(favorites.size()));
        std::vector<QUuid> uuids;
        uuids.reserve(favorites.size());
        for (const auto& favorite : favorites)
            uuids.push_back(favorite->uuid());

        // The library refuses an empty list; the page still hears the (empty) answer.
        if (!uuids.empty()) {
            DatabaseTransaction transaction(m_db, "deleteBookFavorites");
            m_db->deleteFavorites(uuids);
            m_db->queueFavoritesForSync(favorites, FavoritesSyncItem::Deleted);
            transaction.commit();
        }
        emit favoritesDeleted(constArray(favorites));
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

// An empty name may mean a failure that has already been shown to the reader.
QString FavoriteHelper::getFolderName(const QString& favoriteFolderUuid)
{
    try {
        return m_db->selectFavoriteFolder(QUuid::fromString(favoriteFolderUuid))->name();
    } catch (const std::exception& e) {
        showFavoritesException(e);
        return {};
    }
}

void FavoriteHelper::renameFolder(const QString& favoriteFolderUuid, const QString& newName)
{
    try {
        qDebug() << "FavoriteHelper::renameFolder: favoriteFolderUuid =" << favoriteFolderUuid
                 << "newName =" << newName;
        const auto folder = m_db->selectFavoriteFolder(QUuid::fromString(favoriteFolderUuid));
        // An unchanged name ends here, so the folder gets no new time of change and no signal goes
        // out.
        if (folder->name() == newName) {
            qDebug("FavoriteHelper::renameFolder: not changed");
            return;
        }
        folder->setName(newName);
        updateFolder(folder);
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

// Returns before the folder is gone. The catch covers only queueing and starting; a failure on the
// worker comes back later and, as the handler is empty, is shown by startFolderRemoval.
void FavoriteHelper::removeFolder(const QString& favoriteFolderUuid)
{
    try {
        deleteFolder(QUuid::fromString(favoriteFolderUuid), {});
    } catch (const std::exception& e) {
        showFavoritesException(e);
    }
}

// The record returned is the same object that listeners receive through the signal, so callers
// should not modify it; updateFolder makes a changed copy instead.
std::shared_ptr<FavoriteFolder> FavoriteHelper::addFolder(const QUuid& parentUuid, const QString& name)
{
    refuseLongName(name);
    auto folder = std::make_shared<FavoriteFolder>();
    folder->setUuid(QUuid::createUuid());
    folder->setParentUuid(parentUuid);
    folder->setName(name);
    folder->setTimeOfChange(QDateTime::currentMSecsSinceEpoch());

    DatabaseTransaction transaction(m_db, "addFolder");
    m_db->insertFavoriteFolder(*folder);
    m_db->upsertFolderSyncItem(FavoritesSyncItem(folder->uuid(), FavoritesSyncItem::Added));
    transaction.commit();

    emit favoriteFoldersAdded(FavoriteFolderConstArray{folder});
    return folder;
}

namespace {

// What the worker hands back to the GUI thread. An empty error means success; otherwise the two
// lists are empty.
struct RemovedFolder
{
    QString error;
    TarnolixDB::FavoriteList favorites;
    std::vector<std::shared_ptr<FavoriteFolder>> folders;
};

// The cascade of a folder's removal, in one transaction on `db`.
RemovedFolder removeFolderCascade(TarnolixDB& db, const QUuid& folderUuid)
{
    RemovedFolder removed;
    // shared_from_this requires that `db` is already owned by a shared_ptr; the worker creates it
    // with make_shared.
    DatabaseTransaction transaction(db.shared_from_this(), "deleteFolder");
    std::vector<QUuid> folderIds{folderUuid};
    // The subfolders from one read of the folders, made only when there are
    // any: a read per folder would go through all of them each time.
    QHash<QUuid, std::vector<QUuid>> children;
    if (!db.selectFavoriteFolderIds(folderUuid).empty()) {
        for (const auto& folder : db.selectEveryFavoriteFolder()) {
            // A folder with a null parent lies at the top level and is nobody's child.
            if (!folder->parentUuid().isNull())
                children[folder->parentUuid()].push_back(folder->uuid());
        }
    }
    // Starts with the removed folder itself, so a loop that leads back to it ends there. With A
    // and B as each other's parents the list becomes A, B and stops.
    QSet<QUuid> seen{folderUuid};
    std::vector<QUuid> favoriteIds;
    // Breadth first: the list grows while it is walked. A folder met again
    // (parents that loop, from another device) is not walked twice.
    for (size_t i = 0; i < folderIds.size(); ++i) {
        // A copy, not a reference: push_back below may reallocate the list. With B and C in A, and
        // D in B, the list grows from A to A, B, C and then to A, B, C, D.
        const QUuid folder = folderIds[i];
        // value() gives an empty list for a folder without subfolders and, unlike operator[], adds
        // no entry to the map.
        for (const QUuid& child : children.value(folder)) {
            if (!seen.contains(child)) {
                seen.insert(child);
                folderIds.push_back(child);
            }
        }
        for (const QUuid& favorite : db.selectFavoriteIdsInFolder(folder))
            favoriteIds.push_back(favorite);
    }

    // deleteFavorites refuses an empty list, so folders without favorites skip this step. The
    // records are read first because the signal needs them after their rows are gone.
    if (!favoriteIds.empty()) {
        removed.favorites = db.selectFavoritesByIds(favoriteIds, 0);
        db.deleteFavorites(favoriteIds);
        db.queueFavoriteIdsForSync(favoriteIds, FavoritesSyncItem::Deleted);
    }
    // Needs no test for emptiness, since the list holds at least the removed folder. Here too the
    // records are read before they are deleted.
    removed.folders = db.selectFavoriteFoldersByIds(folderIds);
    db.deleteFavoriteFolders(folderIds);
    db.queueFolderIdsForSync(folderIds, FavoritesSyncItem::Deleted);
    transaction.commit();
    return removed;
}

} // namespace

void FavoriteHelper::deleteFolder(const QUuid& folderUuid, FailureHandler onFailure)
{
    // A running removal keeps its entry at the front until it has finished. A size of 1 therefore
    // means that nothing was running and this one must be started; a second request makes the size
    // 2 and waits.
    m_removals.push_back(FolderRemoval{folderUuid, std::move(onFailure)});
    if (m_removals.size() == 1)
        startFolderRemoval();
}

void FavoriteHelper::startFolderRemoval()
{
    const QUuid folderUuid = m_removals.front().folder;
    // The worker opens the same library file by this path.
    const QString path = m_db->sqlDatabase().databaseName();
    auto* watcher = new QFutureWatcher<RemovedFolder>(this);
    // Connected before the future is set, so that even a removal that ends at once is noticed.
    // With `this` as context the handler runs on this object's thread and may touch m_removals and
    // emit signals.
    connect(watcher, &QFutureWatcher<RemovedFolder>::finished, this, [this, watcher, folderUuid] {
        const RemovedFolder removed = watcher->result();
        watcher->deleteLater();
        // Moved out before pop_front destroys the entry that holds it.
        const FailureHandler onFailure = std::move(m_removals.front().onFailure);
        m_removals.pop_front();
        // The queue is settled before any handler or signal runs, so a listener may call
        // deleteFolder again: with an empty queue its removal starts at once, otherwise it waits
        // its turn.
        if (!m_removals.empty())
            startFolderRemoval();
        if (!removed.error.isEmpty()) {
            const Exception failure(removed.error);
            if (onFailure)
                onFailure(failure);
            else
                showFavoritesException(failure);
            emit folderDeleted(folderUuid, false);
            return;
        }
        // An empty list is not announced here, unlike in deleteBookFavorites; folderDeleted below
        // goes out in any case.
        if (!removed.favorites.empty())
            emit favoritesDeleted(constArray(removed.favorites));
        if (!removed.folders.empty())
            emit favoriteFoldersDeleted(constArray(removed.folders));
        emit folderDeleted(folderUuid, true);
    });
    // A connection of its own: the window's one stays free for the reader.
    watcher->setFuture(QtConcurrent::run([path, folderUuid] {
        // Runs on a pool thread and uses only the captured copies, never this object or m_db: a Qt
        // SQL connection may be used only on the thread that created it, so the database is opened
        // here.
        RemovedFolder removed;
        try {
            const auto db = std::make_shared<TarnolixDB>();
            db->open(path, DatabasePool::kInteractiveBusyTimeoutMs);
            db->setWaitCursorOnTransaction(false);
            removed = removeFolderCascade(*db, folderUuid);
        } catch (const std::exception& e) {
            removed = RemovedFolder();
            // The message is copied into the result because the exception ends with this block. A
            // filled error makes the handler skip both deletion signals.
            removed.error = QString::fromUtf8(e.what());
        }
        return removed;
    }));
}

std::shared_ptr<const FavoriteFolder> FavoriteHelper::updateFolder(const std::shared_ptr<const FavoriteFolder>& folder)
{
    // Throws before anything is written. `folder` is dereferenced without a test, so it must not
    // be null.
    refuseLongName(folder->name());
    // Listeners may hold the record given: the stored state is a new one.
    auto changed = std::make_shared<FavoriteFolder>(*folder);
    changed->setTimeOfChange(QDateTime::currentMSecsSinceEpoch());
    m_db->updateFavoriteFolder(*changed);
    emit favoriteFoldersChanged(FavoriteFolderConstArray{changed});
    return changed;
}

void FavoriteHelper::search(const QString& text)
{
    // Held during the whole query, so searchResult and resetSearch called from another thread wait
    // until the search is over.
    std::lock_guard<std::mutex> lock(m_searchMutex);
    // Dropped before the query: if that throws, searchResult returns null instead of the folders
    // of an earlier text.
    m_searchResult.reset();
    auto result = std::make_shared<SearchResust>();
    TarnolixDB::FavoritesFilterText filter;
    filter.text = text;
    // Uses currentDatabase() instead of m_db, because m_db's connection belongs to the GUI thread.
    result->folders = currentDatabase()->selectAllFavoriteFolders(detectTextLanguage(text), filter);
    m_searchResult = std::move(result);
}

void FavoriteHelper::resetSearch()
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    m_searchResult.reset();
}

std::shared_ptr<FavoriteHelper::SearchResust> FavoriteHelper::searchResult()
{
    std::lock_guard<std::mutex> lock(m_searchMutex);
    // The caller gets shared ownership, so its result stays valid when a later search or
    // resetSearch replaces the member.
    return m_searchResult;
}
