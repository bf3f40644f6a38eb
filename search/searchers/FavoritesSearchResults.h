#pragma once
// What a favorites listing or search found: folders, books that have
// favorites, and favorites, each entry loading what a page shows of it (the
// address for a tab, counts, the author, title, note and quoted text) on
// first use with the calling thread's library connection, and keeping it.
//
// The results are filled on the thread of the search and belong to the
// favorites page kind once taken; it reads and edits them on its own thread
// only, and nothing in them is locked.

#include "core/BookRecords.h"
#include "core/CatalogRecords.h"
#include "core/FavoriteRecords.h"
#include "search/searchers/SearchRecords.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <utility>
#include <vector>

class UrlCreatorImpl;

namespace tarnolix {

class FavoritesSearchStatus : public SearchStatus
{
public:
    explicit FavoritesSearchStatus(SearchSettingsConstPtr settings)
        : SearchStatus(std::move(settings), QByteArray())
    {
    }

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::FavoritesSearch; }
};

class FavoritesFoundFolder
{
public:
    explicit FavoritesFoundFolder(std::shared_ptr<const FavoriteFolder> folder);
    FavoritesFoundFolder(FavoritesFoundFolder&&) noexcept;
    FavoritesFoundFolder& operator=(FavoritesFoundFolder&&) noexcept;
    ~FavoritesFoundFolder();

    const std::shared_ptr<const FavoriteFolder>& folder() const { return m_folder; }
    // Keeps the address and the count.
    void setFolder(std::shared_ptr<const FavoriteFolder> folder) { m_folder = std::move(folder); }
    // The folder's page in the AllFavorites tab, for the tab `tabId`.
    const QString& url(int tabId);
    // Child folders plus the favorites directly in the folder, read once
    // until invalidated.
    int itemsCount();
    void invalidateItemsCount() { m_itemsCountValid = false; }

private:
    std::shared_ptr<const FavoriteFolder> m_folder;
    std::unique_ptr<UrlCreatorImpl> m_urlCreator;
    QString m_url;
    int m_itemsCount = 0;
    bool m_itemsCountValid = false;
};

class FavoritesFoundBook
{
public:
    explicit FavoritesFoundBook(std::shared_ptr<const BookInfo> book);
    FavoritesFoundBook(FavoritesFoundBook&&) noexcept;
    FavoritesFoundBook& operator=(FavoritesFoundBook&&) noexcept;
    ~FavoritesFoundBook();

    const std::shared_ptr<const BookInfo>& book() const { return m_book; }
    // The book's favorites page in the FavoritesByBooks tab, for `tabId`.
    const QString& url(int tabId);
    // Favorites of the book in its language, read once.
    int favoritesCount();
    // The spiritual name of the book's first author: in the book's language
    // when there and not empty, else under the lowest language kept. A book
    // without authors gives "" (and the warning) on every call.
    QString getAuthorSpiritalName();

private:
    std::shared_ptr<const BookInfo> m_book;
    std::shared_ptr<const Person> m_author;
    std::unique_ptr<UrlCreatorImpl> m_urlCreator;
    QString m_url;
    int m_favoritesCount = 0;
    bool m_favoritesCountValid = false;
};

class FavoritesFoundFavorite
{
public:
    explicit FavoritesFoundFavorite(std::shared_ptr<Favorite> favorite);
    FavoritesFoundFavorite(FavoritesFoundFavorite&&) noexcept;
    FavoritesFoundFavorite& operator=(FavoritesFoundFavorite&&) noexcept;
    ~FavoritesFoundFavorite();

    const std::shared_ptr<Favorite>& favorite() const { return m_favorite; }
    // A copy of `favorite` of its own; the cached address and path stay
    // unless the favorite now starts in another section or language.
    void setFavorite(const Favorite& favorite);
    // The favorite's place in its book (start section and FavoriteItemId).
    const QString& url(int tabId);
    // The catalogue path of the start section in words.
    const QString& readablePath();
    // Title and note are read together when either is not loaded; a text
    // the library holds as NULL reads as "".
    QString title();
    QString note();
    QString favoriteText();

private:
    UrlCreatorImpl& urlCreator();
    void loadTitleNote();

    std::shared_ptr<Favorite> m_favorite;
    std::unique_ptr<UrlCreatorImpl> m_urlCreator;
    bool m_pathMade = false;
    QString m_url;
    QString m_readablePath;
};

class FavoritesSearchResults : public SearchResults2
{
public:
    using FolderList = std::vector<FavoritesFoundFolder>;
    using BookList = std::vector<FavoritesFoundBook>;
    using FavoriteList = std::vector<FavoritesFoundFavorite>;
    using FolderRecords = std::vector<std::shared_ptr<const FavoriteFolder>>;
    using FavoriteRecords = std::vector<std::shared_ptr<const Favorite>>;

    // New, empty and registered.
    static std::shared_ptr<FavoritesSearchResults> create(std::shared_ptr<SearchStatus> status);

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::FavoritesSearch; }

    FolderList& folders() { return m_folders; }
    const FolderList& folders() const { return m_folders; }
    BookList& books() { return m_books; }
    const BookList& books() const { return m_books; }
    FavoriteList& favorites() { return m_favorites; }
    const FavoriteList& favorites() const { return m_favorites; }

    void setFolders(FolderList folders) { m_folders = std::move(folders); }
    void setBooks(BookList books) { m_books = std::move(books); }
    void setFavorites(FavoriteList favorites) { m_favorites = std::move(favorites); }

    // Remove the entries whose uuid is listed, keeping the others in order,
    // and give the uuids removed in their former order.
    std::vector<QUuid> removeFolders(const std::vector<QUuid>& uuids);
    std::vector<QUuid> removeFavorites(const std::vector<QUuid>& uuids);
    // Entries whose uuid matches a record take it (a favorite as a copy of
    // its own, so later lazy reads never write into the caller's record);
    // gives the updated entries in result order.
    std::vector<FavoritesFoundFolder*> updateFolders(const FolderRecords& changed);
    std::vector<FavoritesFoundFavorite*> updateFavorites(const FavoriteRecords& changed);
    // The folder at `index` reads its count anew when next asked; an index
    // outside the folders throws std::out_of_range.
    void resetItemsCount(std::size_t index);

private:
    FavoritesSearchResults() = default;

    FolderList m_folders;
    BookList m_books;
    FavoriteList m_favorites;
};

} // namespace tarnolix
