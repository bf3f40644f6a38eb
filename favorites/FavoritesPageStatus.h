#pragma once
// The page kind of the favorites pages. The tab's URL fixes the view: in the
// AllFavorites tab one folder (a null folder: every favorite), in the
// FavoritesByBooks tab the books with favorites (book 0) or one book. The
// request of the page makes the searcher and hands it here; the results it
// finds are handed to the page one item of HTML at a time, and an open page
// follows every change of favorites and folders: items are replaced or
// removed, or the page asks to be reloaded.
//
// GUI thread only. The request's job owns the searcher too until its page
// is built (the two share it; it is deleted later on the GUI thread when
// both let it go), and this page kind heeds only the statuses of the
// searcher it holds now: a searcher it let go may still report, unheard.

#include "favorites/FavoriteHelper.h"
#include "tabs/PageStatus.h"

#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <vector>

namespace tarnolix {
class FavoritesFoundFolder;
class FavoritesSearcher;
class FavoritesSearchResults;
} // namespace tarnolix

class FavoritesPageStatus : public PageStatus
{
    Q_OBJECT
    Q_PROPERTY(bool delayedPageReload READ delayedPageReload WRITE setDelayedPageReload
                   NOTIFY delayedPageReloadChanged)

public:
    explicit FavoritesPageStatus(QObject* parent = nullptr);
    ~FavoritesPageStatus() override;

    UrlCreator::QueryType type() const override { return UrlCreator::Favorites; }
    // Both set the title "Избранное".
    void initialize() override;
    void initializePage() override;

    // A Favorites or FavoritesSearch request: its settings (a search's own,
    // or the listing of the URL's language, catalogue tab and item path), a
    // new searcher held here, and the job's work, which searches and builds
    // the page. Other kinds: none. Throws Exception "ERROR 0x88787945" for
    // settings of another family, "ERROR 0x88787946" for settings on a
    // Favorites request and "ERROR 0x88787947" for a FavoritesSearch request
    // without settings.
    std::optional<SchemeHandlerTab::SearchAnswer> searchRequest(const UrlCreatorImpl& request,
                                                                const QUrl& url) override;

    // Holds `searcher` (shared with its job) and hears its status and errors;
    // the searcher held before is let go. The same searcher again: nothing.
    void setSearcher(std::shared_ptr<tarnolix::FavoritesSearcher> searcher);
    tarnolix::FavoritesSearcher* searcher() const { return m_searcher.get(); }
    // Null until a search finished.
    const std::shared_ptr<tarnolix::FavoritesSearchResults>& results() const { return m_results; }

    bool delayedPageReload() const { return m_delayedPageReload; }
    void setDelayedPageReload(bool delayed);

    // The next item's HTML for the page: folders, then books, then
    // favorites; "" at the end. Waits about a second for results that have
    // not arrived; "" when this page kind or its results went meanwhile.
    Q_INVOKABLE QString getNextFavoriteItem();
    // Title, text and note of the listed favorite, as plain text.
    Q_INVOKABLE void copyFavorite(const QString& favoriteUuid);
    Q_INVOKABLE QString getFavoriteFolderName(const QString& favoriteFolderUuid);
    Q_INVOKABLE QString getBookName(int bookId, TarnolixConstants::Language language);
    // {"allFavorites", "bookId", "favoriteFolderUuid"}: what the page lists.
    Q_INVOKABLE QVariant getPageInfo();

signals:
    void delayedPageReloadChanged();
    void needReloadPage();
    // A list of {"elementId", "html"} maps.
    void needUpdateElements(const QVariant& element);
    // One text of quoted element ids: 'a','b'.
    void needRemoveElements(const QVariant& stringIds);

public slots:
    void searchThreadStatusChanged(TarnolixConstants::SearchStatus status);
    void onSearchError(const QString& error);
    void searcherDestroyed();
    void onFavoriteFoldersAdded(const FavoriteFolderConstArray& favoriteFolders);
    void onFavoriteFoldersChanged(const FavoriteFolderConstArray& favoriteFolders);
    void onFavoriteFoldersDeleted(const FavoriteFolderConstArray& favoriteFolders);
    void onFavoritesAdded(const FavoriteConstArray& favorites);
    void onFavoritesChanged(const ChangedFavorites& changedFavorites);
    void onFavoritesDeleted(const FavoriteConstArray& favorites);
    void databaseUpdateFinished();

private:
    void setResults(std::shared_ptr<tarnolix::FavoritesSearchResults> results);
    // Whether a change slot may act: logs its name, and a pending reload
    // makes every change moot.
    bool acceptsChange(const char* slot) const;
    // As acceptsChange, and only on a listing page with results.
    bool listingTakesChange(const char* slot) const;
    // The tab's view: its URL's catalogue tab, folder and book.
    TarnolixConstants::CatalogTab viewTab() const;
    QUuid pageFolder() const;
    int pageBook() const;
    bool folderListed(const QUuid& uuid) const;
    // Removes the favorites from the results and the page; the cursor stays
    // after the last favorite handed out that is still listed.
    void removeFavorites(const std::vector<QUuid>& uuids);
    // Asks the page for new HTML of the folders at these indexes, their
    // counts read anew.
    void refreshFolders(const std::vector<std::size_t>& indexes);
    void updateFolderElements(const std::vector<tarnolix::FavoritesFoundFolder*>& entries);
    int tabId() const;

    std::shared_ptr<tarnolix::FavoritesSearcher> m_searcher;
    // Counts the searchers held; a status carries the count of its searcher.
    quint64 m_searcherGeneration = 0;
    bool m_delayedPageReload = false;
    std::shared_ptr<tarnolix::FavoritesSearchResults> m_results;
    std::size_t m_nextFolder = 0;
    std::size_t m_nextBook = 0;
    std::size_t m_nextFavorite = 0;
};

// The page kind of a favorites text search: the same page, which no change
// of favorites reloads.
class FavoritesSearchPageStatus : public FavoritesPageStatus
{
    Q_OBJECT

public:
    explicit FavoritesSearchPageStatus(QObject* parent = nullptr);
    UrlCreator::QueryType type() const override { return UrlCreator::FavoritesSearch; }
};
