#pragma once
// Lists the reader's favorites for the favorites pages: one folder of the
// favorites tree (its sub-folders and favorites; at the root every favorite,
// newest first), the books that have favorites or the favorites of one book
// or section, or the folders and favorites whose texts hold a typed text.
//
// The searcher lives on the GUI thread, where its page kind holds it; a
// request's job runs search() on its pool thread with that thread's library
// connection. Everything that belongs to the GUI thread happens there: the
// state reaches Searcher::setStatus by queued calls and the busy cursor is
// set and taken down by queued calls, so the base's count timer and the
// cursor are never touched from the pool thread. Settings, status and
// results are each guarded by a mutex of their own, so the GUI thread may
// read them while a search runs.

#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/FavoritesSearchResults.h"
#include "search/searchers/Searcher.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tarnolix {

class FavoritesSearcher : public Searcher
{
    Q_OBJECT

public:
    explicit FavoritesSearcher(QObject* parent = nullptr);
    ~FavoritesSearcher() override;

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::FavoritesSearch; }
    SearchSettingsConstPtr searchSettings() const override;
    std::shared_ptr<SearchResults2> searchResults() const override;
    // Runs the whole search on the calling thread and returns whether it
    // found its results. A second call while one runs throws Exception
    // "ERROR 0x84526489"; every other failure is logged, emitted as `error`
    // and ends in InvalidSearchStatus, keeping the previous results.
    bool search(SearchSettingsConstPtr settings) override;
    // Counts are not kept: the three stay as given.
    void getNumberOfResults(int& numberBooksFound, int& numberItemsFound, int& totalFreq) override;

    // The results, leaving none behind.
    std::shared_ptr<FavoritesSearchResults> takeResults();

private:
    // Delivered on the searcher's own (GUI) thread.
    void postStatus(TarnolixConstants::SearchStatus status);
    void postError(const QString& text);
    void run();
    void allFavorites(const FavoritesSearchSettings::Catalog& catalog);
    void favoritesByBooks(TarnolixConstants::Language language, const FavoritesSearchSettings::Catalog& catalog);
    void searchByText(const QString& text);
    void storeResults(FavoritesSearchResults::FolderList folders, FavoritesSearchResults::BookList books,
                      FavoritesSearchResults::FavoriteList favorites);

    std::atomic<bool> m_running{false};
    std::mutex m_searchMutex;
    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const FavoritesSearchSettings> m_settings;
    mutable std::mutex m_searchStatusMutex;
    std::shared_ptr<FavoritesSearchStatus> m_searchStatus;
    mutable std::mutex m_resultsMutex;
    std::shared_ptr<FavoritesSearchResults> m_results;
};

} // namespace tarnolix
