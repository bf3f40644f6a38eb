/*
 * Carries one favorites request from its settings to stored results on the calling thread.
 * search() admits one run at a time, stores the settings and makes a status object; run() then
 * chooses a folder listing, a listing by books or a text search, and each of these ends in
 * storeResults(). Publishing is the last step, so a run that fails before it leaves the earlier
 * results in place. States and errors reach the searcher's own thread by queued calls, while the
 * getters read the shared members under their mutexes.
 */
#include "search/searchers/FavoritesSearcher.h"

#include "core/Exception.h"
#include "core/QueuedCursorGuard.h"
#include "core/TextNormalization.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"

#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <exception>

using C = TarnolixConstants;

namespace tarnolix {

// The type is registered before a search can start, because Qt cannot copy an argument of an
// unregistered type into a queued connection.
FavoritesSearcher::FavoritesSearcher(QObject* parent)
    : Searcher(parent)
{
    // Page kinds hear the status through queued connections.
    qRegisterMetaType<TarnolixConstants::SearchStatus>("TarnolixConstants::SearchStatus");
}

FavoritesSearcher::~FavoritesSearcher() = default;

SearchSettingsConstPtr FavoritesSearcher::searchSettings() const
{
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

std::shared_ptr<SearchResults2> FavoritesSearcher::searchResults() const
{
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return m_results;
}

std::shared_ptr<FavoritesSearchResults> FavoritesSearcher::takeResults()
{
    // Moving the pointer out leaves m_results null, so searchResults() and a second takeResults()
    // give null until another run stores results.
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    return std::move(m_results);
}

void FavoritesSearcher::getNumberOfResults(int&, int&, int&)
{
    qDebug("FavoritesSearcher::getNumberOfResults not supported");
}

void FavoritesSearcher::postStatus(C::SearchStatus status)
{
    // Dropped with the searcher when it goes before the call is delivered.
    QMetaObject::invokeMethod(this, [this, status] { setStatus(status); }, Qt::QueuedConnection);
}

void FavoritesSearcher::postError(const QString& text)
{
    // Queued calls posted to one object arrive in order, so listeners get the error before the
    // InvalidSearchStatus that search() posts after it.
    QMetaObject::invokeMethod(this, [this, text] { emit error(text); }, Qt::QueuedConnection);
}

bool FavoritesSearcher::search(SearchSettingsConstPtr settings)
{
    // The state the base holds is the GUI thread's and arrives there late;
    // this flag is what the run itself sets.
    if (m_running.exchange(true))
        throw Exception("ERROR 0x84526489");
    // Made after the check, so a refused second call does not clear the flag of the run that holds
    // it. As the first local it is destroyed last, and the flag falls once the mutex is released
    // and the cursor guard is gone.
    struct Running
    {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{m_running};

    std::lock_guard<std::mutex> lock(m_searchMutex);
    const QueuedCursorGuard cursor(Qt::BusyCursor);
    try {
        postStatus(C::Searching);
        {
            // The cast gives null for settings of another kind and for a null pointer; both fail
            // before m_settings is touched.
            auto own = std::dynamic_pointer_cast<const FavoritesSearchSettings>(settings);
            if (!own)
                throw Exception("ERROR 0x88796581");
            std::lock_guard<std::mutex> settingsLock(m_settingsMutex);
            m_settings = std::move(own);
        }
        {
            std::lock_guard<std::mutex> statusLock(m_searchStatusMutex);
            m_searchStatus = std::make_shared<FavoritesSearchStatus>(settings);
        }
        run();
        postStatus(C::SearchFinished);
        return true;
    } catch (const Exception& e) {
        qWarning("FavoritesSearcher error: %s", e.what());
        postError(e.message());
    } catch (const std::exception& e) {
        qWarning("FavoritesSearcher error: %s", e.what());
        postError(QString::fromUtf8(e.what()));
    }
    postStatus(C::InvalidSearchStatus);
    return false;
}

void FavoritesSearcher::run()
{
    // The copied pointer keeps the settings alive for the whole run, so the lock need not be held
    // during the queries and searchSettings() does not wait for them.
    std::shared_ptr<const FavoritesSearchSettings> settings;
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        settings = m_settings;
    }
    // The node is looked at first, so it wins if a text is set as well.
    if (const auto& catalog = settings->catalog()) {
        if (catalog->catalogTab == C::AllFavorites)
            allFavorites(*catalog);
        else if (catalog->catalogTab == C::FavoritesByBooks)
            favoritesByBooks(settings->language(), *catalog);
        else
            throw Exception("ERROR 0x87414579");
    } else if (const auto& text = settings->text()) {
        searchByText(*text);
    } else {
        throw Exception("ERROR 0x87414578");
    }
}

void FavoritesSearcher::allFavorites(const FavoritesSearchSettings::Catalog& catalog)
{
    const HierarchyItems& path = catalog.path;
    if (path.empty())
        throw Exception("ERROR 0x87414580");
    if (path.back().first != C::FavoriteFolder)
        throw Exception("ERROR 0x87414581");
    // Not a uuid (an empty value too): the root, which only a path of one
    // element may name.
    const QUuid folder(path.back().second.toString());
    // A last element with a readable uuid is listed at whatever depth it stands. With two elements
    // and a last value that is no uuid, this throws instead of listing the root.
    if (folder.isNull() && path.size() != 1)
        throw Exception("ERROR 0x87414582");

    TarnolixDB& db = *currentDatabase();
    FavoritesSearchResults::FolderList folders;
    for (auto& record : db.selectFavoriteFolders(folder))
        folders.emplace_back(std::move(record));
    FavoritesSearchResults::FavoriteList favorites;
    // The root goes to this query as std::nullopt, not as the null uuid that the folder query
    // gets.
    const auto rows = folder.isNull() ? db.selectFavoritesInFolder(std::nullopt, true, 0)
                                      : db.selectFavoritesInFolder(folder, false, 0);
    favorites.reserve(rows.size());
    for (const auto& row : rows)
        favorites.emplace_back(row);
    qDebug("FavoritesSearcher::allFavorites: foundFolders=%d foundFavorites=%d", int(folders.size()),
           int(favorites.size()));
    storeResults(std::move(folders), {}, std::move(favorites));
}

void FavoritesSearcher::favoritesByBooks(C::Language language, const FavoritesSearchSettings::Catalog& catalog)
{
    const HierarchyItems& path = catalog.path;
    TarnolixDB& db = *currentDatabase();
    FavoritesSearchResults::BookList books;
    FavoritesSearchResults::FavoriteList favorites;
    if (path.empty()) {
        for (auto& book : db.selectBooksWithFavorites(language))
            books.emplace_back(std::move(book));
    } else if (path.back().first == C::Book) {
        for (const auto& favorite : db.selectFavoritesOfBook(path.back().second.toInt(), language))
            favorites.emplace_back(favorite);
    } else if (path.back().first == C::Section) {
        // The last element gives the section code but not the book, so the id comes from the Book
        // element of the same path.
        const auto book = std::find_if(path.begin(), path.end(),
                                       [](const HierarchyItem& item) { return item.first == C::Book; });
        if (book == path.end())
            throw Exception("ERROR 0x66745130");
        const QString code = path.back().second.toString();
        // The codes must be equal, and just the start of the selection counts: a favorite that
        // begins in an earlier section and reaches into this one is left out.
        for (const auto& favorite : db.selectFavoritesOfBook(book->second.toInt(), language)) {
            if (favorite->startSelectedPosition().sectionCode() == code)
                favorites.emplace_back(favorite);
        }
    } else {
        throw Exception("ERROR 0x66745131");
    }
    qDebug("FavoritesSearcher::favoritesByBooks: foundBooks=%d foundFavorites=%d", int(books.size()),
           int(favorites.size()));
    storeResults({}, std::move(books), std::move(favorites));
}

void FavoritesSearcher::searchByText(const QString& text)
{
    // The language is taken from the typed text; the one in the settings plays no part here.
    const C::Language language = detectTextLanguage(text);
    // Normalised once, by the first query, for both.
    TarnolixDB::FavoritesFilterText filter{false, text};
    TarnolixDB& db = *currentDatabase();
    FavoritesSearchResults::FolderList folders;
    for (auto& folder : db.selectAllFavoriteFolders(language, filter))
        folders.emplace_back(std::move(folder));
    FavoritesSearchResults::FavoriteList favorites;
    for (const auto& favorite : db.selectFavoriteTexts(language, filter))
        favorites.emplace_back(favorite);
    qDebug("FavoritesSearcher::searchByText: foundFolders=%d foundFavorites=%d", int(folders.size()),
           int(favorites.size()));
    storeResults(std::move(folders), {}, std::move(favorites));
}

void FavoritesSearcher::storeResults(FavoritesSearchResults::FolderList folders,
                                     FavoritesSearchResults::BookList books,
                                     FavoritesSearchResults::FavoriteList favorites)
{
    std::shared_ptr<FavoritesSearchStatus> status;
    {
        std::lock_guard<std::mutex> lock(m_searchStatusMutex);
        status = m_searchStatus;
    }
    auto results = FavoritesSearchResults::create(status);
    results->setFolders(std::move(folders));
    results->setBooks(std::move(books));
    results->setFavorites(std::move(favorites));
    // The object is filled before the lock is taken, so a reader gets either the previous results
    // or the finished new ones.
    std::lock_guard<std::mutex> lock(m_resultsMutex);
    m_results = std::move(results);
}

} // namespace tarnolix
