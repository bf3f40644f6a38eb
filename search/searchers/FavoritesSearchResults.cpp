/*
 * Holds the found folders, books and favorites and loads what a page shows of each when it is
 * first asked for. An accessor looks at a cached value or valid flag, and on a miss queries
 * currentDatabase() and keeps the answer in the entry. Addresses go through a UrlCreatorImpl kept
 * per entry. The results class removes and updates entries by uuid; an updated favorite gives up
 * its cached address and path when its start section or language has changed.
 */
#include "search/searchers/FavoritesSearchResults.h"

#include "database/DatabasePool.h"
#include "database/ItemPathBuilder.h"
#include "database/TarnolixDB.h"
#include "urls/UrlCreatorImpl.h"

#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <stdexcept>

using C = TarnolixConstants;

namespace tarnolix {

namespace {

// The cached address when it was made for `tabId`; else `creator` (made
// when missing) filled by `fill`, set to the tab and written as text.
template <typename Fill>
const QString& cachedUrl(std::unique_ptr<UrlCreatorImpl>& creator, QString& url, int tabId, Fill fill)
{
    // One address is kept per entry: asking for tab 3, then 5, then 3 again builds it three times.
    // The reference returned is the entry's own string, so a call for another tab changes what an
    // earlier caller refers to.
    if (!url.isEmpty() && creator && creator->tabId() == tabId)
        return url;
    if (!creator)
        creator = std::make_unique<UrlCreatorImpl>();
    fill(*creator);
    creator->setTabId(tabId);
    url = creator->toString();
    return url;
}

// stable_partition moves the doomed entries whole to the tail, so their uuids can still be read
// before the erase; std::remove_if could leave moved-from entries there, with null record
// pointers. Entries A, B, C, D with uuids {D, B} become A, C, and the result is B, D. A uuid that
// matches no entry is not reported.
template <typename Entry, typename UuidOf>
std::vector<QUuid> removeByUuid(std::vector<Entry>& entries, const std::vector<QUuid>& uuids, UuidOf uuidOf)
{
    const QSet<QUuid> doomed(uuids.begin(), uuids.end());
    const auto kept = std::stable_partition(entries.begin(), entries.end(),
                                            [&](const Entry& entry) { return !doomed.contains(uuidOf(entry)); });
    std::vector<QUuid> removed;
    for (auto it = kept; it != entries.end(); ++it)
        removed.push_back(uuidOf(*it));
    entries.erase(kept, entries.end());
    return removed;
}

} // namespace

// Folders ------------------------------------------------------------------

FavoritesFoundFolder::FavoritesFoundFolder(std::shared_ptr<const FavoriteFolder> folder)
    : m_folder(std::move(folder))
{
}

// Defaulted here because the header only declares UrlCreatorImpl, and destroying the unique_ptr
// needs the complete type. That pointer also makes entries move-only, so the lists move them when
// they grow or erase.
FavoritesFoundFolder::FavoritesFoundFolder(FavoritesFoundFolder&&) noexcept = default;
FavoritesFoundFolder& FavoritesFoundFolder::operator=(FavoritesFoundFolder&&) noexcept = default;
FavoritesFoundFolder::~FavoritesFoundFolder() = default;

const QString& FavoritesFoundFolder::url(int tabId)
{
    return cachedUrl(m_urlCreator, m_url, tabId, [this](UrlCreatorImpl& creator) {
        // The favorites tree is one for every language.
        creator.createPath(*currentDatabase(), C::English, C::AllFavorites,
                           m_folder->uuid().toString(QUuid::WithoutBraces), C::FavoriteFolder);
    });
}

int FavoritesFoundFolder::itemsCount()
{
    // A flag marks the count as read, since 0 is a valid count for an empty folder. Two child
    // folders and five favorites give 7.
    if (!m_itemsCountValid) {
        TarnolixDB& db = *currentDatabase();
        m_itemsCount = db.selectFavoriteFoldersCount(m_folder->uuid()) + db.selectFavoritesCountInFolder(m_folder->uuid());
        m_itemsCountValid = true;
    }
    return m_itemsCount;
}

// Books --------------------------------------------------------------------

FavoritesFoundBook::FavoritesFoundBook(std::shared_ptr<const BookInfo> book)
    : m_book(std::move(book))
{
}

FavoritesFoundBook::FavoritesFoundBook(FavoritesFoundBook&&) noexcept = default;
FavoritesFoundBook& FavoritesFoundBook::operator=(FavoritesFoundBook&&) noexcept = default;
FavoritesFoundBook::~FavoritesFoundBook() = default;

const QString& FavoritesFoundBook::url(int tabId)
{
    return cachedUrl(m_urlCreator, m_url, tabId, [this](UrlCreatorImpl& creator) {
        creator.createPath(*currentDatabase(), m_book->language, C::FavoritesByBooks, m_book->bookId, C::Book);
    });
}

int FavoritesFoundBook::favoritesCount()
{
    if (!m_favoritesCountValid) {
        m_favoritesCount = currentDatabase()->selectFavoritesCountOfBook(m_book->bookId, m_book->language);
        m_favoritesCountValid = true;
    }
    return m_favoritesCount;
}

QString FavoritesFoundBook::getAuthorSpiritalName()
{
    if (!m_author) {
        TarnolixDB& db = *currentDatabase();
        const std::vector<int> ids = db.selectBookAuthorIds(m_book->bookId, m_book->language);
        if (ids.empty()) {
            qWarning("FavoritesFoundBook::getAuthorSpiritalName: author not found");
            return QString();
        }
        auto author = db.selectPersonName(m_book->language, ids.front());
        // A name read for one language holds that language only: the others
        // are read too when the book's is missing, for the fall-back below.
        if (author->spiritualName[m_book->language].isEmpty()) {
            // The operator[] in the test above adds an empty entry when the language is absent, so
            // a missing name and an empty one both lead here. Each other language costs one query.
            for (C::Language language : languageList()) {
                if (language != m_book->language)
                    author->spiritualName[language] = db.selectPersonName(language, ids.front())->spiritualName[language];
            }
        }
        // Kept once complete: if one of the queries throws, m_author stays unset and the next call
        // starts over.
        m_author = std::move(author);
    }
    const LanguageNames& names = m_author->spiritualName;
    const auto own = names.find(m_book->language);
    if (own != names.end() && !own->second.isEmpty())
        return own->second;
    return names.empty() ? QString() : names.begin()->second;
}

// Favorites ----------------------------------------------------------------

FavoritesFoundFavorite::FavoritesFoundFavorite(std::shared_ptr<Favorite> favorite)
    : m_favorite(std::move(favorite))
{
}

FavoritesFoundFavorite::FavoritesFoundFavorite(FavoritesFoundFavorite&&) noexcept = default;
FavoritesFoundFavorite& FavoritesFoundFavorite::operator=(FavoritesFoundFavorite&&) noexcept = default;
FavoritesFoundFavorite::~FavoritesFoundFavorite() = default;

// The old place is compared before m_favorite is replaced. The uuid is part of the address too but
// is not compared, so the record must have the entry's own uuid, as updateFavorites() ensures.
void FavoritesFoundFavorite::setFavorite(const Favorite& favorite)
{
    // A favorite that now starts elsewhere needs its address made anew.
    const bool samePlace = favorite.language() == m_favorite->language()
                           && favorite.startSelectedPosition().sectionCode()
                                  == m_favorite->startSelectedPosition().sectionCode();
    m_favorite = std::make_shared<Favorite>(favorite);
    // Resetting m_pathMade makes urlCreator() fill the path again in the creator it already has.
    // That creator still holds the old tab id, so url() would go on returning the old address if
    // m_url were not cleared as well.
    if (!samePlace) {
        m_pathMade = false;
        m_url.clear();
        m_readablePath.clear();
    }
}

// The path does not depend on the tab, so it is made once and serves both url() and
// readablePath(); another tab changes only the tab id.
UrlCreatorImpl& FavoritesFoundFavorite::urlCreator()
{
    if (!m_urlCreator)
        m_urlCreator = std::make_unique<UrlCreatorImpl>();
    if (!m_pathMade) {
        m_urlCreator->tryCreateFavoriteItemPath(*currentDatabase(), m_favorite->language(),
                                                m_favorite->startSelectedPosition().sectionCode(), C::Section,
                                                m_favorite->uuid());
        m_pathMade = true;
    }
    return *m_urlCreator;
}

const QString& FavoritesFoundFavorite::url(int tabId)
{
    if (!m_url.isEmpty() && m_urlCreator && m_urlCreator->tabId() == tabId)
        return m_url;
    UrlCreatorImpl& creator = urlCreator();
    creator.setTabId(tabId);
    m_url = creator.toString();
    return m_url;
}

const QString& FavoritesFoundFavorite::readablePath()
{
    if (m_readablePath.isEmpty())
        m_readablePath = toReadablePath(*currentDatabase(), m_favorite->language(), urlCreator().itemPathItems());
    return m_readablePath;
}

void FavoritesFoundFavorite::loadTitleNote()
{
    // When just one of the two is loaded, both are read and the loaded one is overwritten. They
    // are written into the Favorite itself, so whoever shares that record sees them too.
    if (m_favorite->title() && m_favorite->note())
        return;
    const auto [title, note] = currentDatabase()->selectFavoriteTitleNote(m_favorite->uuid());
    m_favorite->setTitle(title);
    m_favorite->setNote(note);
}

QString FavoritesFoundFavorite::title()
{
    loadTitleNote();
    return m_favorite->title().value_or(QString());
}

QString FavoritesFoundFavorite::note()
{
    loadTitleNote();
    return m_favorite->note().value_or(QString());
}

QString FavoritesFoundFavorite::favoriteText()
{
    if (!m_favorite->favoriteText())
        m_favorite->setFavoriteText(currentDatabase()->selectFavoriteText(m_favorite->uuid()));
    return m_favorite->favoriteText().value_or(QString());
}

// Results ------------------------------------------------------------------

std::shared_ptr<FavoritesSearchResults> FavoritesSearchResults::create(std::shared_ptr<SearchStatus> status)
{
    std::shared_ptr<FavoritesSearchResults> results(new FavoritesSearchResults);
    registerResults(results, status);
    return results;
}

std::vector<QUuid> FavoritesSearchResults::removeFolders(const std::vector<QUuid>& uuids)
{
    return removeByUuid(m_folders, uuids, [](const FavoritesFoundFolder& entry) { return entry.folder()->uuid(); });
}

std::vector<QUuid> FavoritesSearchResults::removeFavorites(const std::vector<QUuid>& uuids)
{
    return removeByUuid(m_favorites, uuids,
                        [](const FavoritesFoundFavorite& entry) { return entry.favorite()->uuid(); });
}

// The pointers lead into m_folders and hold until that list changes, for example through
// removeFolders() or setFolders(). Null records are skipped, a record without a matching entry is
// ignored rather than added, and of two records with one uuid the first wins.
std::vector<FavoritesFoundFolder*> FavoritesSearchResults::updateFolders(const FolderRecords& changed)
{
    std::vector<FavoritesFoundFolder*> updated;
    for (FavoritesFoundFolder& entry : m_folders) {
        for (const auto& record : changed) {
            if (record && record->uuid() == entry.folder()->uuid()) {
                entry.setFolder(record);
                updated.push_back(&entry);
                break;
            }
        }
    }
    return updated;
}

// Matches as updateFolders() does. The copy replaces the whole record, so a title, note or text
// loaded earlier is read again on next use unless the new record carries it.
std::vector<FavoritesFoundFavorite*> FavoritesSearchResults::updateFavorites(const FavoriteRecords& changed)
{
    std::vector<FavoritesFoundFavorite*> updated;
    for (FavoritesFoundFavorite& entry : m_favorites) {
        for (const auto& record : changed) {
            if (record && record->uuid() == entry.favorite()->uuid()) {
                entry.setFavorite(*record);
                updated.push_back(&entry);
                break;
            }
        }
    }
    return updated;
}

void FavoritesSearchResults::resetItemsCount(std::size_t index)
{
    // With three folders, 0 to 2 are accepted and 3 throws; on an empty list even 0 throws.
    if (index >= m_folders.size())
        throw std::out_of_range("invalid vector subscript");
    m_folders[index].invalidateItemsCount();
}

} // namespace tarnolix
