/*
 * Serves the favorites pages of a tab and keeps them in step with the library. searchRequest
 * starts a searcher whose queued status brings the results, and the page then fetches their
 * folders, books and favorites one at a time through getNextFavoriteItem. The results and three
 * cursors into them are the shared state, and setResults replaces them together. The slots
 * connected in the constructor compare a library change with what the tab shows and then update
 * elements, remove elements or ask for a reload. A removal also moves the cursor, so that a page
 * still fetching neither skips nor repeats an entry.
 */
#include "favorites/FavoritesPageStatus.h"

#include "core/Exception.h"
#include "core/OverrideCursorGuard.h"
#include "core/ProgramConstants.h"
#include "core/TarnolixEvents.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesServices.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FavoritesSearcher.h"
#include "tabs/OpenBookSeams.h"
#include "tabs/TabServices.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

using C = TarnolixConstants;
using tarnolix::FavoritesFoundFavorite;
using tarnolix::FavoritesFoundFolder;
using tarnolix::FavoritesSearcher;
using tarnolix::FavoritesSearchResults;
using tarnolix::FavoritesSearchSettings;

namespace {

// 100 rounds of 10 ms: getNextFavoriteItem waits about one second for results before it gives up.
constexpr int kWaitRounds = 100;
constexpr int kWaitStepMs = 10;

// Joins the ids into one text, each in single quotes: a1 and b2 give 'a1','b2'. Nothing is
// escaped, so an id must not contain a single quote itself.
QString quotedIds(const QStringList& ids)
{
    QStringList quoted;
    for (const QString& id : ids)
        quoted << QLatin1Char('\'') + id + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

// One entry of the list that needUpdateElements carries: the id of the page element and its new
// content.
QVariantMap element(const QString& id, const QString& html)
{
    return {{QStringLiteral("elementId"), id}, {QStringLiteral("html"), html}};
}

// Removes `uuids` from `entries` with `remove`; when some went, `cursor`
// comes to rest after the last entry handed out before that is still listed
// (at the start when none is) and the removed uuids are given.
template <typename Entry, typename UuidOf, typename Remove>
std::vector<QUuid> removeHandedOut(std::vector<Entry>& entries, std::size_t& cursor, UuidOf uuidOf, Remove remove)
{
    // The uuids are noted before the removal, because afterwards the old positions mean nothing.
    // `remove` has to work on the same list as `entries`.
    std::vector<QUuid> handedOut;
    for (std::size_t i = 0; i < cursor && i < entries.size(); ++i)
        handedOut.push_back(uuidOf(entries[i]));
    std::vector<QUuid> removed = remove();
    // Nothing went, so the cursor still points at the right entry.
    if (removed.empty())
        return removed;
    // Searches backwards for the last handed out entry that survived. Example: of A, B, C, D the
    // first three are out, so the cursor is 3. When B and C go, A is the last survivor, at index
    // 0; the cursor becomes 1 and D is next, neither skipped nor preceded by a repeat of A.
    cursor = 0;
    for (auto it = handedOut.rbegin(); it != handedOut.rend(); ++it) {
        const auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return uuidOf(e) == *it; });
        if (at != entries.end()) {
            cursor = std::size_t(at - entries.begin()) + 1;
            break;
        }
    }
    return removed;
}

QUuid uuidOfFavorite(const FavoritesFoundFavorite& entry)
{
    return entry.favorite()->uuid();
}

QUuid uuidOfFolder(const FavoritesFoundFolder& entry)
{
    return entry.folder()->uuid();
}

// Turns a missing generator into an exception, so callers use the result without a check of their
// own. They have to be ready for the exception, though.
std::shared_ptr<const HTMLCreator> pageGenerator()
{
    std::shared_ptr<const HTMLCreator> creator = PageStatus::htmlCreator();
    if (!creator)
        throw Exception("No page generator");
    return creator;
}

} // namespace

FavoritesPageStatus::FavoritesPageStatus(QObject* parent)
    : PageStatus(parent)
{
    // The events object and the favorites services may each be absent; the page then works without
    // the changes they would report. The helper is looked up only here, so one that appears later
    // is not connected.
    if (TarnolixEvents* events = TarnolixEvents::current())
        connect(events, &TarnolixEvents::databaseUpdateFinished, this, &FavoritesPageStatus::databaseUpdateFinished);
    FavoritesServices* services = FavoritesServices::current();
    if (FavoriteHelper* helper = services ? services->favoriteHelper() : nullptr) {
        connect(helper, &FavoriteHelper::favoriteFoldersAdded, this, &FavoritesPageStatus::onFavoriteFoldersAdded);
        connect(helper, &FavoriteHelper::favoriteFoldersChanged, this,
                &FavoritesPageStatus::onFavoriteFoldersChanged);
        connect(helper, &FavoriteHelper::favoriteFoldersDeleted, this,
                &FavoritesPageStatus::onFavoriteFoldersDeleted);
        connect(helper, &FavoriteHelper::favoritesAdded, this, &FavoritesPageStatus::onFavoritesAdded);
        connect(helper, &FavoriteHelper::favoritesChanged, this, &FavoritesPageStatus::onFavoritesChanged);
        connect(helper, &FavoriteHelper::favoritesDeleted, this, &FavoritesPageStatus::onFavoritesDeleted);
    }
}

// The held searcher goes with the shared pointer: deleted later on the GUI
// thread once its job, if one still runs, has let it go too.
FavoritesPageStatus::~FavoritesPageStatus() = default;

void FavoritesPageStatus::initialize()
{
    setTabTitle(tr("Избранное"));
}

void FavoritesPageStatus::initializePage()
{
    setTabTitle(tr("Избранное"));
}

// While this is set, acceptsChange turns the favorites and folder slots away. Changes that arrive
// meanwhile are dropped, not kept for later.
void FavoritesPageStatus::setDelayedPageReload(bool delayed)
{
    if (m_delayedPageReload == delayed)
        return;
    m_delayedPageReload = delayed;
    emit delayedPageReloadChanged();
}

// 0 when there is no tab; the number goes to the generator with each item.
int FavoritesPageStatus::tabId() const
{
    TabStatus* tab = tabStatus();
    return tab ? tab->id() : 0;
}

// --- the request and its searcher ---------------------------------------

std::optional<SchemeHandlerTab::SearchAnswer> FavoritesPageStatus::searchRequest(const UrlCreatorImpl& request,
                                                                                 const QUrl&)
{
    // Only these two kinds of page are answered here; for others no answer is given.
    const UrlCreator::QueryType kind = request.queryType();
    if (kind != UrlCreator::Favorites && kind != UrlCreator::FavoritesSearch)
        return std::nullopt;
    std::shared_ptr<const FavoritesSearchSettings> settings;
    if (const SearchSettingsConstPtr& given = request.searchSettings()) {
        // The cast below is unchecked, so the settings' own type has to be right before it. Ready
        // settings fit only a search page, and a request without them only the plain listing,
        // whose settings are built from the language, tab and path in the request.
        if (given->searchType() != C::FavoritesSearch)
            throw Exception("ERROR 0x88787945");
        if (kind != UrlCreator::FavoritesSearch)
            throw Exception("ERROR 0x88787946");
        settings = std::static_pointer_cast<const FavoritesSearchSettings>(given);
    } else {
        if (kind != UrlCreator::Favorites)
            throw Exception("ERROR 0x88787947");
        settings = std::make_shared<FavoritesSearchSettings>(request.language(), request.catalogTab(),
                                                             request.itemPathItems());
    }
    // Fetched before setSearcher: if there is no generator, the exception leaves the present
    // searcher and results in place.
    std::shared_ptr<const HTMLCreator> creator = pageGenerator();

    // Whoever lets it go last, the job on its pool thread or this page kind,
    // has it deleted on the GUI thread, where it lives.
    std::shared_ptr<FavoritesSearcher> searcher(new FavoritesSearcher,
                                                [](FavoritesSearcher* s) { s->deleteLater(); });
    // The signals are connected here, before the work is handed out, so no status of the new
    // search can be missed.
    setSearcher(searcher);
    SchemeHandlerTab::SearchAnswer answer;
    // Runs outside this object: the capture holds the searcher, settings and generator but not
    // `this`, so the tab may close during the search. The page itself is made from the settings
    // alone; what was found comes separately, through the searcher's status.
    answer.work = [searcher, settings, creator](const UrlCreatorImpl&) {
        searcher->search(settings);
        return SchemeHandlerJob::Result{QByteArray(HttpWord::textHtml), creator->getFavoritesPage(*settings)};
    };
    return answer;
}

void FavoritesPageStatus::setSearcher(std::shared_ptr<FavoritesSearcher> searcher)
{
    if (searcher == m_searcher)
        return;
    // Cuts only the connections from the old searcher to this object and leaves those to others
    // alone. Its job may go on, since it holds the searcher as well.
    if (m_searcher)
        disconnect(m_searcher.get(), nullptr, this, nullptr);
    m_searcher = std::move(searcher);
    // Counted up even when the searcher is null, so that calls still queued from the former one
    // fail the comparison. If the old one was number 4 and the new one is 5, a late status
    // carrying 4 is ignored.
    const quint64 generation = ++m_searcherGeneration;
    // A new request rebuilds the page: what the last one found is void, and
    // a page that loads before the new status arrives waits for it.
    setResults(nullptr);
    if (!m_searcher)
        return;
    // Queued calls of a searcher let go may still be on their way: each
    // carries its searcher's count and only the held one's is heard.
    connect(
        m_searcher.get(), &tarnolix::Searcher::statusChanged, this,
        [this, generation](C::SearchStatus status) {
            if (generation == m_searcherGeneration)
                searchThreadStatusChanged(status);
        },
        Qt::QueuedConnection);
    connect(
        m_searcher.get(), &tarnolix::Searcher::error, this,
        [this, generation](const QString& error) {
            if (generation == m_searcherGeneration)
                onSearchError(error);
        },
        Qt::QueuedConnection);
    connect(
        m_searcher.get(), &QObject::destroyed, this,
        [this, generation] {
            if (generation == m_searcherGeneration)
                searcherDestroyed();
        },
        Qt::QueuedConnection);
}

void FavoritesPageStatus::searchThreadStatusChanged(C::SearchStatus status)
{
    try {
        switch (status) {
        // Drops the results while a search is under way, so getNextFavoriteItem waits for the new
        // ones instead of going on with the old list.
        case C::InvalidSearchStatus:
        case C::Searching:
            setResults(nullptr);
            break;
        case C::SearchFinished: {
            // The type is asked twice, of the searcher here and of the results below, before they
            // become the page's list.
            if (!m_searcher || m_searcher->searchType() != C::FavoritesSearch)
                throw Exception("ERROR 0xFA486541");
            std::shared_ptr<FavoritesSearchResults> results = m_searcher->takeResults();
            if (!results)
                throw Exception("searchResults=0");
            if (results->searchType() != C::FavoritesSearch)
                throw Exception("Invalid search type");
            setResults(std::move(results));
            break;
        }
        // Other statuses leave the results as they are.
        default:
            break;
        }
    } catch (const std::exception& e) {
        // After a failure no results are kept. The page's next request for an item then waits in
        // vain and reports an error of its own.
        qCritical("FavoritesPageStatus::searchThreadStatusChanged: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
        setResults(nullptr);
    }
}

// Only tells the reader; the results are cleared or set by the status changes, not here.
void FavoritesPageStatus::onSearchError(const QString& error)
{
    TabServices::showErrorOrLog(tr("Ошибка при поиске"), error);
}

void FavoritesPageStatus::searcherDestroyed()
{
    m_searcher.reset();
}

void FavoritesPageStatus::setResults(std::shared_ptr<FavoritesSearchResults> results)
{
    // The cursors are indexes into these results, so they go back to 0 in the same step; an old
    // cursor would skip the first entries of a new list. Null is allowed and means that nothing
    // has arrived yet.
    m_results = std::move(results);
    m_nextFolder = 0;
    m_nextBook = 0;
    m_nextFavorite = 0;
}

// --- what the page asks for --------------------------------------------

QString FavoritesPageStatus::getNextFavoriteItem()
{
    // The wait below runs the event loop, where anything may happen, this
    // page kind's deletion included: nothing of it is touched once gone.
    QPointer<FavoritesPageStatus> self(this);
    try {
        if (!m_results) {
            qWarning("ERROR 0x58413555");
            // The page can ask before the searcher's queued status has been handled. `self` is
            // tested before m_results in each round, as the member must not be read once the
            // object is gone.
            for (int round = 0; round < kWaitRounds && self && !m_results; ++round) {
                QEventLoop loop;
                QTimer::singleShot(kWaitStepMs, &loop, &QEventLoop::quit);
                // A nested event loop, ended by the timer: queued calls such as the searcher's
                // status are delivered meanwhile, while key presses and mouse clicks are held back
                // until later.
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
            // Leaves without touching a member, as the object was deleted during the wait.
            if (!self)
                return QString();
            if (!m_results)
                throw Exception("ERROR 0x58413556");
        }
        // Held here: a change that replaces the results while an item is
        // built cannot free what is being read.
        const std::shared_ptr<FavoritesSearchResults> results = m_results;
        // The item's reads under one wait cursor, not one a statement: each
        // change of the cursor goes to every window on the display.
        const std::shared_ptr<TarnolixDB>& db = currentDatabase();
        const OverrideCursorGuard cursor(db->waitCursorOnTransaction(), db->waitCursorShape());
        // Fetched for each item and not kept, so a missing generator shows up as this item's
        // error.
        const std::shared_ptr<const HTMLCreator> creator = pageGenerator();
        // One item for each call: folders first, then books, then favorites. With 2 folders, no
        // books and 3 favorites, calls one and two give folders, three to five favorites, and the
        // sixth the empty text. The cursor moves on before the item is built, so an entry whose
        // building throws is passed over by the next call and not tried again.
        if (m_nextFolder < results->folders().size())
            return creator->favoriteFolderItemHtml(results->folders()[m_nextFolder++], tabId());
        if (m_nextBook < results->books().size())
            return creator->getFavoritesBookItem(results->books()[m_nextBook++], tabId());
        if (m_nextFavorite < results->favorites().size())
            return creator->getFavoritesItem(results->favorites()[m_nextFavorite++], tabId());
        // The empty text tells that the list is at its end. An error gives the same answer, after
        // its message has been shown.
        return QString();
    } catch (const std::exception& e) {
        qWarning("getNextFavoriteItem: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
        return QString();
    }
}

void FavoritesPageStatus::copyFavorite(const QString& favoriteUuid)
{
    qDebug() << "FavoritesPageStatus::copyFavorite" << favoriteUuid;
    try {
        if (!m_results)
            throw Exception("ERROR 0x5841AC55");
        // A text that is not a UUID gives the null UUID, which then has to match a listed favorite
        // like any other; without a match the error below follows.
        const QUuid uuid(favoriteUuid);
        // Searches only what the page lists and does not ask the database for a favorite missing
        // there.
        auto& favorites = m_results->favorites();
        const auto it = std::find_if(favorites.begin(), favorites.end(), [&](const FavoritesFoundFavorite& entry) {
            return entry.favorite()->uuid() == uuid;
        });
        if (it == favorites.end())
            throw Exception("ERROR 0x861FF641");
        QString text;
        const QString title = it->title();
        // Title and note are added only when present, so no stray blank lines appear. In full the
        // text reads: title, blank line, favorite, blank line, the label of the note, and the note
        // on the line after it.
        if (!title.isEmpty())
            text += title + QStringLiteral("\n\n");
        text += it->favoriteText();
        const QString note = it->note();
        if (!note.isEmpty())
            text += QStringLiteral("\n\n") + tr("Заметка:") + QLatin1Char('\n') + note;
        // The tab services come first; without them the text goes straight to the application's
        // clipboard, if there is one.
        if (TabServices* services = TabServices::current())
            services->setClipboardText(text, true);
        else if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    } catch (const std::exception& e) {
        qWarning("copyFavorite: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

QString FavoritesPageStatus::getFavoriteFolderName(const QString& favoriteFolderUuid)
{
    try {
        if (!m_results)
            throw Exception("ERROR 0x5841F781");
        // Text that is no UUID becomes null here and is refused before the search, which keeps the
        // database from being asked for a folder without a number.
        const QUuid uuid(favoriteFolderUuid);
        if (uuid.isNull())
            throw Exception("ERROR 0xF7847547");
        // The listed folders answer without a read from the database, which is asked only for a
        // folder the page does not show.
        for (const FavoritesFoundFolder& entry : m_results->folders()) {
            if (entry.folder()->uuid() == uuid)
                return entry.folder()->name();
        }
        return favoritesServices().guiDatabase()->selectFavoriteFolder(uuid)->name();
    } catch (const std::exception& e) {
        qWarning("FavoritesPageStatus::getFavoriteFolderName: %s", e.what());
        showError(QString::fromUtf8(e.what()));
        return QString();
    }
}

QString FavoritesPageStatus::getBookName(int bookId, C::Language language)
{
    try {
        if (!m_results)
            throw Exception("ERROR 0x5841F782");
        for (const auto& entry : m_results->books()) {
            // Id and language must both match, since the listing can tell books apart only by the
            // two together.
            if (entry.book()->bookId == bookId && entry.book()->language == language)
                return entry.book()->name;
        }
        // Reached for a book that is not in the listing; its name comes from the database the GUI
        // uses.
        return favoritesServices().guiDatabase()->selectBookInfo(bookId, language)->name;
    } catch (const std::exception& e) {
        qWarning("FavoritesPageStatus::getBookName: %s", e.what());
        showError(QString::fromUtf8(e.what()));
        return QString();
    }
}

QVariant FavoritesPageStatus::getPageInfo()
{
    TabStatus* tab = tabStatus();
    // Both this page kind and the tab's present page have to be the favorites listing. Otherwise
    // the folder and book are not read from the tab, and the answer is allFavorites false, book 0
    // and an empty folder.
    const bool favoritesPage = type() == UrlCreator::Favorites && tab && tab->pageType() == UrlCreator::Favorites;
    const QUuid folder = favoritesPage ? tab->folderUuid() : QUuid();
    const int book = favoritesPage ? tab->bookId() : 0;
    // allFavorites holds only when neither a folder nor a book is open. With a folder open it is
    // false, bookId is 0 and the folder's UUID is given without braces.
    const QVariantMap info{
        {QStringLiteral("allFavorites"), favoritesPage && folder.isNull() && book == 0},
        {QStringLiteral("bookId"), book},
        {QStringLiteral("favoriteFolderUuid"), folder.isNull() ? QString() : folder.toString(QUuid::WithoutBraces)},
    };
    qDebug() << "FavoritesPageStatus::getPageInfo:" << info;
    return info;
}

// --- keeping the page in step -------------------------------------------

bool FavoritesPageStatus::acceptsChange(const char* slot) const
{
    // The gate for the favorites and folder slots: logs which slot was called and answers false
    // while the delayed reload is set.
    qDebug("FavoritesPageStatus::%s", slot);
    return !m_delayedPageReload;
}

// A stricter gate, for slots that edit the list in place: they need a plain listing, because a
// search page is not kept up to date here, and results to compare with. Slots that may only ask
// for a reload do without the results.
bool FavoritesPageStatus::listingTakesChange(const char* slot) const
{
    if (!acceptsChange(slot))
        return false;
    if (type() != UrlCreator::Favorites) {
        qDebug("Обновление страницы для поиска не производится");
        return false;
    }
    if (!m_results) {
        qWarning("ERROR 0xF459FA38");
        return false;
    }
    return true;
}

// Without a tab the view is invalid, and the slots that switch on it then change nothing. That
// matters because pageFolder and pageBook answer the same for a missing tab as for a root page.
C::CatalogTab FavoritesPageStatus::viewTab() const
{
    TabStatus* tab = tabStatus();
    return tab ? tab->bookOfCatalog() : C::InvalidCatalogTab;
}

// Null on the page of all favorites and also without a tab; viewTab tells the two apart.
QUuid FavoritesPageStatus::pageFolder() const
{
    TabStatus* tab = tabStatus();
    return tab ? tab->folderUuid() : QUuid();
}

// 0 on the root page of the books and also without a tab.
int FavoritesPageStatus::pageBook() const
{
    TabStatus* tab = tabStatus();
    return tab ? tab->bookId() : 0;
}

// Tells whether the folder is one of the entries on the page, not whether it is the page's own
// folder. The null UUID, the top level, is never an entry.
bool FavoritesPageStatus::folderListed(const QUuid& uuid) const
{
    if (!m_results || uuid.isNull())
        return false;
    const auto& folders = m_results->folders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const FavoritesFoundFolder& entry) { return entry.folder()->uuid() == uuid; });
}

void FavoritesPageStatus::onFavoritesAdded(const FavoriteConstArray& favorites)
{
    // New favorites are not put into the results here; the page is rebuilt instead. That is why
    // m_results is not asked for, and a reload can be requested even before the first results are
    // in.
    if (!acceptsChange("onFavoritesAdded"))
        return;
    if (type() != UrlCreator::Favorites) {
        qDebug("Обновление страницы для поиска не производится");
        return;
    }
    // The root page reloads for additions in any folder, an open folder only for favorites placed
    // directly in it. One reload covers the whole batch: a thousand imported favorites still send
    // the signal once.
    switch (viewTab()) {
    case C::AllFavorites: {
        const QUuid folder = pageFolder();
        if (folder.isNull()) {
            qDebug("Открыта страница со всем избранным, перезагрузка страницы...");
            emit needReloadPage();
        } else if (std::any_of(favorites.begin(), favorites.end(),
                               [&](const auto& f) { return f && f->catalogUuid() == folder; })) {
            qDebug("Избранное добавлено в текущую папку, перезагрузка страницы...");
            emit needReloadPage();
        } else {
            qDebug("Обновление страницы не требуется");
        }
        break;
    }
    case C::FavoritesByBooks: {
        // Book 0 is the root page of this view, where an addition to any book counts; with a book
        // open, only its own favorites do.
        const int book = pageBook();
        if (book == 0) {
            qDebug("Открыта корневая страница с избранным по книгам, перезагрузка страницы...");
            emit needReloadPage();
        } else if (std::any_of(favorites.begin(), favorites.end(),
                               [&](const auto& f) { return f && f->bookId() == book; })) {
            qDebug("Избранное добавлено в открытую книгу, перезагрузка страницы...");
            emit needReloadPage();
        } else {
            qDebug("Обновление страницы не требуется");
        }
        break;
    }
    default:
        qWarning("FavoritesPageStatus::onFavoritesAdded: invalid mode");
        break;
    }
}

void FavoritesPageStatus::onFavoritesChanged(const ChangedFavorites& changedFavorites)
{
    if (!listingTakesChange("onFavoritesChanged"))
        return;
    try {
        TabStatus* tab = tabStatus();
        const C::CatalogTab view = viewTab();
        const QUuid folder = pageFolder();
        // Each change is sorted by two questions, whether the favorite is on the page and whether
        // it belongs there now. Both yes: update its element. Listed only: remove it. Belongs
        // only: reload, since no element exists to update. Neither: nothing to do.
        std::vector<QUuid> toRemove;
        FavoriteConstArray toUpdate;
        for (const auto& [before, after] : changedFavorites) {
            if (!after)
                continue;
            bool belongs = false;
            if (view == C::AllFavorites) {
                // On the page of all favorites each one belongs, whatever its folder. The state
                // after the change decides, as a favorite may just have been moved here or away.
                belongs = folder.isNull() || after->catalogUuid() == folder;
                // A move into or out of a folder shown as an entry changes what that entry holds,
                // so the page is reloaded. Without the state before the change no move can be
                // recognised, and the test is passed over.
                if (before && before->catalogUuid() != after->catalogUuid()
                    && (folderListed(before->catalogUuid()) || folderListed(after->catalogUuid()))) {
                    qDebug("Изменена папка избранного дочерней папки текущей страницы, перезагрузка страницы...");
                    emit needReloadPage();
                    // Leaves at once: the reload rebuilds the whole page, so the updates and
                    // removals collected so far are no longer needed.
                    return;
                }
            } else if (view == C::FavoritesByBooks) {
                // The language has to match as well as the book, because the page shows one book
                // in one language.
                belongs = tab && after->language() == tab->pageLanguage() && after->bookId() == tab->bookId();
            } else {
                qWarning("FavoritesPageStatus::onFavoritesChanged: invalid mode");
                continue;
            }
            const auto& entries = m_results->favorites();
            const bool listed = std::any_of(entries.begin(), entries.end(), [&](const FavoritesFoundFavorite& e) {
                return e.favorite()->uuid() == after->uuid();
            });
            const QByteArray uuid = after->uuid().toString(QUuid::WithBraces).toUtf8();
            if (listed && belongs) {
                qDebug("Избранное %s будет обновленно", uuid.constData());
                toUpdate.push_back(after);
            } else if (listed) {
                qDebug("Избранное %s будет удалено", uuid.constData());
                toRemove.push_back(after->uuid());
            } else if (belongs) {
                qDebug("Избранное после изменения должно было попасть на эту страницу(но сейчас его на странице "
                       "нет), перезагрузка страницы...");
                emit needReloadPage();
                return;
            }
        }
        // Removal comes before the update, because updateFavorites hands back plain pointers to
        // entries and a removal after it could shift the entries they point to.
        removeFavorites(toRemove);
        const auto updated = m_results->updateFavorites(toUpdate);
        if (!updated.empty()) {
            const std::shared_ptr<const HTMLCreator> creator = pageGenerator();
            QVariantList elements;
            // All changed elements are collected and go to the page in one signal.
            for (FavoritesFoundFavorite* entry : updated)
                elements << element(HTMLCreator::favoriteElementId(entry->favorite()->uuid()),
                                    creator->getFavoritesItem(*entry, tabId()));
            emit needUpdateElements(elements);
        }
    } catch (const std::exception& e) {
        qCritical("FavoritesPageStatus::onFavoritesChanged: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

void FavoritesPageStatus::onFavoritesDeleted(const FavoriteConstArray& favorites)
{
    if (!listingTakesChange("onFavoritesDeleted"))
        return;
    try {
        TabStatus* tab = tabStatus();
        const C::CatalogTab view = viewTab();
        const QUuid folder = pageFolder();
        std::vector<QUuid> toRemove;
        for (const auto& favorite : favorites) {
            if (!favorite)
                continue;
            // Set when the favorite could be on this page itself. One that lies in a folder or
            // book shown as an entry leads to a reload instead, and one from elsewhere is passed
            // over.
            bool candidate = false;
            if (view == C::AllFavorites) {
                // On the page of all favorites each deleted one is a candidate, even from a listed
                // folder, so the reload below applies only inside an open folder.
                if (folder.isNull() || favorite->catalogUuid() == folder) {
                    candidate = true;
                } else if (folderListed(favorite->catalogUuid())) {
                    qDebug("Удалено избранное дочерней папки текущей страницы, перезагрузка страницы...");
                    emit needReloadPage();
                    return;
                }
            } else if (view == C::FavoritesByBooks) {
                // The listing shows one language, so a deletion in another cannot touch it. The
                // comparison with the listed books below can therefore go by the id alone.
                if (!tab || favorite->language() != tab->pageLanguage())
                    continue;
                if (favorite->bookId() == tab->bookId()) {
                    candidate = true;
                } else {
                    const auto& books = m_results->books();
                    if (std::any_of(books.begin(), books.end(), [&](const auto& entry) {
                            return entry.book()->bookId == favorite->bookId();
                        })) {
                        qDebug("Удалено избранное дочерней книги текущей страницы, перезагрузка страницы...");
                        emit needReloadPage();
                        return;
                    }
                }
            } else {
                qWarning("FavoritesPageStatus::onFavoritesDeleted: invalid mode");
                continue;
            }
            if (!candidate)
                continue;
            // A candidate is removed only if it really is in the results; others would give ids of
            // elements that were never listed.
            const auto& entries = m_results->favorites();
            if (std::any_of(entries.begin(), entries.end(), [&](const FavoritesFoundFavorite& e) {
                    return e.favorite()->uuid() == favorite->uuid();
                })) {
                qDebug("Избранное %s будет удалено", qUtf8Printable(favorite->uuid().toString(QUuid::WithBraces)));
                toRemove.push_back(favorite->uuid());
            }
        }
        removeFavorites(toRemove);
    } catch (const std::exception& e) {
        qCritical("FavoritesPageStatus::onFavoritesDeleted: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

void FavoritesPageStatus::removeFavorites(const std::vector<QUuid>& uuids)
{
    // Makes a call with nothing to remove harmless, so the slots above hand over their list
    // without looking at it.
    if (uuids.empty() || !m_results)
        return;
    // Goes through removeHandedOut because the page may still be fetching: plain removal would
    // leave m_nextFavorite too far on, and the entries that moved up would be skipped.
    const std::vector<QUuid> removed = removeHandedOut(m_results->favorites(), m_nextFavorite, uuidOfFavorite,
                                                       [&] { return m_results->removeFavorites(uuids); });
    if (removed.empty())
        return;
    // Built from the uuids that were really removed, not from those asked for. Entries the page
    // had not fetched yet are among them, so an id may have no element there.
    QStringList ids;
    for (const QUuid& uuid : removed)
        ids << HTMLCreator::favoriteElementId(uuid);
    qDebug() << "FavoritesPageStatus::deleteFavorites: favorites ids to remove:" << ids;
    emit needRemoveElements(quotedIds(ids));
}

void FavoritesPageStatus::refreshFolders(const std::vector<std::size_t>& indexes)
{
    // The indexes refer to the folder list as it stands now, so they must be gathered after the
    // last removal and used at once. m_results must be set when the list is not empty.
    if (indexes.empty())
        return;
    std::vector<FavoritesFoundFolder*> entries;
    for (std::size_t index : indexes) {
        // The count is reset before the element is built, so the new content is not made with the
        // one kept from before.
        m_results->resetItemsCount(index);
        entries.push_back(&m_results->folders()[index]);
    }
    updateFolderElements(entries);
}

void FavoritesPageStatus::updateFolderElements(const std::vector<FavoritesFoundFolder*>& entries)
{
    // With nothing to redraw the generator is not asked for, so its absence is no error then.
    if (entries.empty())
        return;
    const std::shared_ptr<const HTMLCreator> creator = pageGenerator();
    QVariantList elements;
    for (FavoritesFoundFolder* entry : entries)
        elements << element(HTMLCreator::favoriteFolderElementId(entry->folder()->uuid()),
                            creator->favoriteFolderItemHtml(*entry, tabId()));
    emit needUpdateElements(elements);
}

void FavoritesPageStatus::onFavoriteFoldersAdded(const FavoriteFolderConstArray& favoriteFolders)
{
    if (!acceptsChange("onFavoriteFoldersAdded"))
        return;
    // Folders appear as entries only in this view, so a new one does not matter to the listing by
    // books.
    if (viewTab() != C::AllFavorites)
        return;
    try {
        const QUuid folder = pageFolder();
        // Once per added folder, whatever the page shows: an import adds
        // thousands at once.
        QSet<QUuid> parentsAdded;
        for (const auto& added : favoriteFolders) {
            if (added)
                parentsAdded.insert(added->parentUuid());
        }
        // On the top level `folder` is null and matches new folders whose parent is null too.
        // Example: an import into a listed folder F brings folders with parent F and others below
        // those. The page is not reloaded, only the entry of F is refreshed, and the deeper ones
        // change nothing.
        const bool reload = parentsAdded.contains(folder);
        qDebug("FavoritesPageStatus::onFavoriteFoldersAdded: need reload = %d", reload ? 1 : 0);
        if (reload) {
            emit needReloadPage();
            return;
        }
        // Asked only after the reload has been decided, since a reload needs no results.
        if (!m_results) {
            qWarning("ERROR 0xF45924FA");
            return;
        }
        // One pass over the entries with a set lookup for each, so a parent that gained many
        // folders is still refreshed only once.
        std::vector<std::size_t> parents;
        const auto& entries = m_results->folders();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QUuid uuid = entries[i].folder()->uuid();
            if (parentsAdded.contains(uuid)) {
                qDebug("Была добавлена папка в дочернюю папку, папка %s будет обновлена",
                       qUtf8Printable(uuid.toString(QUuid::WithBraces)));
                parents.push_back(i);
            }
        }
        refreshFolders(parents);
    } catch (const std::exception& e) {
        qCritical("FavoritesPageStatus::onFavoriteFoldersAdded: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

void FavoritesPageStatus::onFavoriteFoldersChanged(const FavoriteFolderConstArray& favoriteFolders)
{
    if (!acceptsChange("onFavoriteFoldersChanged"))
        return;
    // The page type is not asked here, so folders listed on a search page are updated as well.
    if (!m_results) {
        qWarning("ERROR 0xF4592439");
        return;
    }
    try {
        // Takes the changed folders over into the results and redraws the entries it hands back;
        // with none handed back no signal is sent.
        updateFolderElements(m_results->updateFolders(favoriteFolders));
    } catch (const std::exception& e) {
        qCritical("FavoritesPageStatus::onFavoriteFoldersChanged: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

void FavoritesPageStatus::onFavoriteFoldersDeleted(const FavoriteFolderConstArray& favoriteFolders)
{
    if (!acceptsChange("onFavoriteFoldersDeleted"))
        return;
    try {
        if (type() == UrlCreator::Favorites && viewTab() == C::AllFavorites) {
            const QUuid folder = pageFolder();
            // The folder the page shows is itself among the deleted, so there is nothing left to
            // keep in step: the tab goes to all favorites and the entries are not touched.
            if (!folder.isNull()
                && std::any_of(favoriteFolders.begin(), favoriteFolders.end(),
                               [&](const auto& deleted) { return deleted && deleted->uuid() == folder; })) {
                qInfo("Current folder deleted, will open all favorites");
                if (TabStatus* tab = tabStatus())
                    tab->openAllFavorites();
                return;
            }
        }
        if (!m_results) {
            qWarning("ERROR 0xF4592438");
            return;
        }
        std::vector<QUuid> uuids;
        for (const auto& deleted : favoriteFolders) {
            if (deleted)
                uuids.push_back(deleted->uuid());
        }
        // Keeps m_nextFolder in line with the shortened list, as removeFavorites does for its own
        // cursor.
        const std::vector<QUuid> removed = removeHandedOut(m_results->folders(), m_nextFolder, uuidOfFolder,
                                                           [&] { return m_results->removeFolders(uuids); });
        // Read after the removal: the positions found below are those of the remaining entries,
        // which refreshFolders needs.
        const auto& entries = m_results->folders();
        if (!removed.empty()) {
            QStringList ids;
            for (const QUuid& uuid : removed)
                ids << HTMLCreator::favoriteFolderElementId(uuid);
            qDebug() << "FavoritesPageStatus::onFavoriteFoldersDeleted: ids to remove:" << ids;
            emit needRemoveElements(quotedIds(ids));
        }
        // Once per deleted folder, whatever the page shows: a folder removed
        // with its subfolders brings thousands at once.
        QSet<QUuid> parentsLost;
        for (const auto& deleted : favoriteFolders) {
            if (deleted)
                parentsLost.insert(deleted->parentUuid());
        }
        // Looks for remaining entries that lost a subfolder. When F is deleted together with what
        // is inside it, F is among the lost parents too, but it is no longer listed and so is not
        // refreshed. The null parent of a top-level folder matches no entry.
        std::vector<std::size_t> parents;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const QUuid uuid = entries[i].folder()->uuid();
            if (parentsLost.contains(uuid)) {
                qDebug("Была удалена папка из дочерней папки, папка %s будет обновлена",
                       qUtf8Printable(uuid.toString(QUuid::WithBraces)));
                parents.push_back(i);
            }
        }
        refreshFolders(parents);
    } catch (const std::exception& e) {
        qCritical("FavoritesPageStatus::onFavoriteFoldersDeleted: %s", e.what());
        TabServices::showErrorOrLog(QString(), QString::fromUtf8(e.what()));
    }
}

void FavoritesPageStatus::databaseUpdateFinished()
{
    // Nothing is done while the library is still being updated; a page loaded now could be out of
    // date again by the end.
    if (openbookseams::isLibraryUpdating())
        return;
    qInfo("Страница избранного будет перезагружена после обновления базы");
    // Sent for listings and search pages alike, and even while the delayed reload is set, as
    // acceptsChange is not asked here.
    emit needReloadPage();
}

// Adds nothing to the construction of its base, so it listens to the same signals. Where a listing
// and a search have to differ, the shared slots ask type() at the time of the change.
FavoritesSearchPageStatus::FavoritesSearchPageStatus(QObject* parent)
    : FavoritesPageStatus(parent)
{
}
