/*
 * Runs the page of an open book: it keeps the book, the current section, the tab's title and the
 * page's favorites in step with the tab's address and with changes in the library. initialize()
 * connects the signals, openBook() loads the book the tab names, and the page then fetches
 * sections one at a time as HTML, with search hits marked when a search is shown. A change of the
 * book's content only marks it invalid and asks for a reload, which refreshUpdatedBook() or
 * openBook() carries out. Failures are mostly shown as messages instead of thrown to the page.
 */
#include "tabs/OpenBookStatus.h"

#include "core/Exception.h"
#include "core/TarnolixEvents.h"
#include "database/DatabasePool.h"
#include "pages/HTMLCreator.h"
#include "search/searchers/FTSearchRecords.h"
#include "tabs/FindTextHelper.h"
#include "tabs/PageSearchData.h"
#include "tabs/TabStatus.h"
#include "urls/UrlCreatorImpl.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QVariantList>
#include <QVariantMap>

#include <exception>

namespace {

using C = TarnolixConstants;

constexpr int kTitleTimerMs = 100;

// The GUI thread's connection, or none while no library is open: the page
// then fails each operation with the book not being open.
std::shared_ptr<TarnolixDB> guiConnection()
{
    try {
        return currentDatabase();
    } catch (const std::exception& e) {
        qWarning("OpenBookStatus: no library connection: %s", e.what());
        return nullptr;
    }
}

} // namespace

OpenBookStatus::OpenBookStatus(QObject* parent)
    : PageStatus(parent)
    , m_book(std::make_unique<BookMngr>(guiConnection()))
{
    // The other language on offer depends on both the section and the book, so a change of either
    // announces it anew.
    connect(this, &OpenBookStatus::currentSectionChanged, this, &OpenBookStatus::anotherBookLanguageChanged);
    connect(this, &OpenBookStatus::isBookOpenChanged, this, &OpenBookStatus::anotherBookLanguageChanged);
}

OpenBookStatus::~OpenBookStatus()
{
    // The favorites may hold a pointer to this page: they go first.
    m_favorites.reset();
}

void OpenBookStatus::initialize()
{
    // Until this has run m_favorites is null, which the methods below allow for.
    m_favorites = OpenBookFavorites::create(tabStatus(), this);
    if (TabStatus* tab = tabStatus())
        connect(tab, &TabStatus::urlChanged, this, &OpenBookStatus::processCurrentUrl);
    if (TarnolixEvents* events = TarnolixEvents::current()) {
        connect(events, &TarnolixEvents::booksForIndexingChanged, this, &OpenBookStatus::revalidateBookAccess);
        connect(events, &TarnolixEvents::bookContentChanged, this, &OpenBookStatus::invalidateBookContent);
        connect(events, &TarnolixEvents::databaseUpdaterActiveChanged, this,
                &OpenBookStatus::requestBookContentReload);
    }
}

void OpenBookStatus::initializePage()
{
    processCurrentUrl();
}

void OpenBookStatus::setSearchInBookStatus(QObject* status)
{
    if (status == m_searchInBookStatus)
        return;
    m_searchInBookStatus = status;
    emit searchInBookStatusChanged();
}

QObject* OpenBookStatus::favoriteLogic() const
{
    return dynamic_cast<QObject*>(m_favorites.get());
}

bool OpenBookStatus::isBookOpen() const
{
    // Both records are required, since the methods below dereference either one after this test.
    return m_book->bookBase() && m_book->bookInfo();
}

bool OpenBookStatus::tabShowsOpenBook() const
{
    // The tab's address can move on while the old book is still held, so page type, book and
    // language are all compared.
    const TabStatus* tab = tabStatus();
    return tab && isBookOpen() && tab->pageType() == UrlCreator::OpenBook && tab->bookId() == m_book->bookId() &&
           tab->pageLanguage() == m_book->language();
}

bool OpenBookStatus::canSeekSection(UrlCreator* urlCreator) const
{
    const TabStatus* tab = tabStatus();
    if (!urlCreator || !tab)
        return false;
    // The address is compared with the tab, not with the held book, and must also name the
    // catalogue the book was opened from.
    return urlCreator->getBookId() == tab->bookId() && urlCreator->queryType() == type() &&
           urlCreator->language() == tab->pageLanguage() && urlCreator->catalogTab() == m_bookOfCatalog;
}

// ---- current section ------------------------------------------------------

void OpenBookStatus::updateCurrentSection(const QString& sectionCode, qint64 sectionIndex)
{
    const TabStatus* tab = tabStatus();
    // A code equal to the tab's brings nothing new. An empty code passes this test, as the section
    // may be given by its index alone.
    if (!tab || (!sectionCode.isEmpty() && sectionCode == tab->sectionCode()) || tab->urlCreator().itemPathItems().empty())
        return;
    quint64 index = static_cast<quint64>(sectionIndex);
    // -1 asks for a lookup by code. Any other index is taken as given; moveCurrentSection() turns
    // away one past the end, which is also what a negative one becomes as unsigned.
    if (sectionIndex == -1) {
        const qint64 found = m_book->sectionIndexOf(sectionCode);
        if (found < 0)
            return;
        index = static_cast<quint64>(found);
    }
    moveCurrentSection(index, false);
}

bool OpenBookStatus::commitVisibleSection(const QString& sectionCode, qint64 sectionIndex)
{
    const TabStatus* tab = tabStatus();
    if (!isBookOpen() || sectionCode.isEmpty() || !tab || tab->urlCreator().itemPathItems().empty())
        return false;
    const auto& sections = m_book->sections();
    quint64 index = static_cast<quint64>(sectionIndex);
    // The index is only a hint, used when the section there has the given code. If the section has
    // moved from 10 to 12, the lookup by code finds it.
    if (sectionIndex < 0 || index >= sections.size() || sections[index]->code != sectionCode) {
        const qint64 found = m_book->sectionIndexOf(sectionCode);
        if (found < 0)
            return false;
        index = static_cast<quint64>(found);
    }
    // The pointer is compared as well as the index, because reopening the book can put a new
    // object at the same place. Only when the address agrees too is the title all that is left to
    // update.
    if (index == m_currentSectionIndex && m_currentSection == sections[index] && tab->sectionCode() == sectionCode)
        updateTabTitle();
    else
        moveCurrentSection(index, true);
    return true;
}

// Makes sections[index] current and rewrites the end of the tab's item path to lead to it.
// `commit` decides whether path and title are set before the change is announced, or the path
// after it and the title later by timer.
void OpenBookStatus::moveCurrentSection(quint64 index, bool commit)
{
    TabStatus* tab = tabStatus();
    const auto& sections = m_book->sections();
    if (!tab || index >= sections.size())
        return;
    HierarchyItems path = tab->urlCreator().itemPathItems();
    if (path.empty())
        return;

    // The trailing sections go; a hit or favorite at the end is kept to be
    // put back after the new sections.
    HierarchyItems setAside;
    // For a path of book, a, b, hit and a new section c below a, the hit is set aside, b and a are
    // removed, and the path becomes book, a, c, hit.
    while (!path.empty()) {
        const C::CatalogItemType t = path.back().first;
        if (t == C::Section) {
            path.pop_back();
        } else if (t == C::SRItemId || t == C::FavoriteItemId) {
            setAside.push_back(path.back());
            path.pop_back();
        } else {
            break;
        }
    }

    // The section and its ancestors, innermost first. Parents precede their
    // children in book order, so walking back reaches each ancestor; the
    // descendants of earlier siblings on the way are passed over.
    std::vector<std::shared_ptr<BookSection>> chain{sections[index]};
    // With sections 1, 1.1 and 1.2, the last two having 1 as parent, starting at 1.2 passes over
    // 1.1 and adds 1. The reversed loop below then appends 1 before 1.2.
    for (quint64 j = index; j-- > 0;) {
        const auto& s = sections[j];
        const QString& parentCode = chain.back()->parentCode;
        if (parentCode.isEmpty())
            break;
        if (s->code == parentCode)
            chain.push_back(s);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path.emplace_back(C::Section, (*it)->code);
    path.insert(path.end(), setAside.begin(), setAside.end());

    const std::shared_ptr<BookSection>& section = sections[index];
    const bool changed = section != m_currentSection || index != m_currentSectionIndex;
    // Both fields are set before any signal, so a listener already reads the new section.
    m_currentSection = section;
    m_currentSectionIndex = index;
    // When committing, listeners of currentSectionChanged() find the new address and title in
    // place. Otherwise they are told first.
    if (commit) {
        tab->setItemPath(path);
        updateTabTitle();
        if (changed)
            emit currentSectionChanged();
    } else {
        if (changed)
            emit currentSectionChanged();
        tab->setItemPath(path);
        scheduleTitleUpdate();
    }
}

void OpenBookStatus::clearCurrentSection()
{
    // quint64(-1) stands for no current index. The signal is sent only if there was something to
    // clear.
    const bool had = m_currentSection || m_currentSectionIndex != quint64(-1);
    m_currentSection.reset();
    m_currentSectionIndex = quint64(-1);
    if (had)
        emit currentSectionChanged();
}

// ---- title ----------------------------------------------------------------

void OpenBookStatus::reloadTabTitle()
{
    scheduleTitleUpdate();
}

void OpenBookStatus::scheduleTitleUpdate()
{
    // A running timer is left alone, not restarted, so a quick series of section changes is merged
    // into one update per interval instead of putting the title off again and again.
    m_titleUpdatePending = true;
    if (m_titleTimerId == 0)
        m_titleTimerId = startTimer(kTitleTimerMs);
}

void OpenBookStatus::timerEvent(QTimerEvent* event)
{
    // Timers started elsewhere in the object belong to the base class.
    if (event->timerId() != m_titleTimerId) {
        PageStatus::timerEvent(event);
        return;
    }
    if (m_titleUpdatePending)
        updateTabTitle();
    // updateTabTitle() has cleared the flag, so the timer normally ends here. It runs on only if
    // the update itself led to a new request.
    if (!m_titleUpdatePending) {
        killTimer(m_titleTimerId);
        m_titleTimerId = 0;
    }
}

void OpenBookStatus::updateTabTitle()
{
    // Cleared first, so that a request made by a listener during the update is kept.
    m_titleUpdatePending = false;
    if (!isBookOpen())
        return;
    QString title = m_book->bookInfo()->shortName;
    const TabStatus* tab = tabStatus();
    if (tab && !tab->sectionCode().isEmpty()) {
        // When the address names a section but none is current yet, as after opening the book, it
        // is taken from the address here. Updating the title can therefore also change the current
        // section and announce it.
        if (!m_currentSection) {
            const qint64 found = m_book->sectionIndexOf(tab->sectionCode());
            if (found >= 0) {
                m_currentSectionIndex = static_cast<quint64>(found);
                m_currentSection = m_book->sections()[m_currentSectionIndex];
                emit currentSectionChanged();
            }
        }
        // A book with the short name Name at section Intro is titled "Name - Intro".
        if (m_currentSection)
            title += QLatin1String(" - ") + m_currentSection->name;
    }
    setTabTitle(title);
}

// ---- serving sections -----------------------------------------------------

QVariant OpenBookStatus::getNextSection()
{
    try {
        // An empty value tells the page that the end of the book is reached, which is not an error
        // and shows no message.
        if (m_book->lastShownIndex() + 1 >= m_book->sections().size())
            return {};
        return sectionMap(*m_book->nextSection());
    } catch (const std::exception& e) {
        PageStatus::showError(exceptionText(e));
        return {};
    }
}

QVariant OpenBookStatus::getPreviousSection()
{
    try {
        // At the first section the unsigned 0 - 1 wraps to a huge number, so this one comparison
        // also covers having nothing before it.
        if (m_book->firstShownIndex() - 1 >= m_book->sections().size())
            return {};
        return sectionMap(*m_book->previousSection());
    } catch (const std::exception& e) {
        PageStatus::showError(exceptionText(e));
        return {};
    }
}

QVariant OpenBookStatus::sectionMap(const BookMngr::Item& item)
{
    const SectionHtml built = buildSectionHtml(item);
    return QVariantMap{{QStringLiteral("html"), built.html},
                       {QStringLiteral("needUpdateFavoriteButtonsPosition"), built.favoritesRendered}};
}

// Renders one section, escaped for use in a script. Hits are marked only if a builder is installed
// and there is a search with results to show; otherwise the plain generator is used. It throws on
// failure and leaves the message to its callers.
OpenBookStatus::SectionHtml OpenBookStatus::buildSectionHtml(const BookMngr::Item& item)
{
    const std::shared_ptr<const HTMLCreator> creator = PageStatus::htmlCreator();
    if (!creator)
        throw Exception("The page generator is not ready");
    SectionFavorites* favorites = m_favorites.get();
    // Starting the count at zero makes the test at the end speak of this section alone.
    if (favorites)
        favorites->resetRenderedCount();
    const BookSectionItem sectionItem{item.section, item.part, item.index};

    QString html;
    bool built = false;
    if (const auto& highlight = openbookseams::highlightedSectionBuilder()) {
        PageSearchData* data = nullptr;
        std::shared_ptr<HTMLCreatorSRSettings> settings;
        // A search inside the book takes precedence over the one stored with the tab, of which
        // only a full-text search counts.
        if (inBookSearchFinished()) {
            data = m_inBookSearchData;
            settings = m_inBookHighlightSettings;
        } else if (TabStatus* tab = tabStatus()) {
            PageSearchData* stored = tab->searchDataStorage()->searchData();
            if (tab->searchDataStorage()->hasSearchResults() && stored && stored->searchType() == C::FullText)
                data = stored;
        }
        if (data && data->searchResults()) {
            HighlightedSectionRequest request;
            request.bookInfo = m_book->bookInfo();
            request.item = sectionItem;
            request.favorites = favorites;
            request.settings = searchrecords::resultsSettings(*data->searchResults());
            request.searchData = data;
            request.highlightSettings = settings;
            request.findTextHelper = getFindTextHelper(static_cast<quint32>(m_book->bookId()));
            html = highlight(request);
            built = true;
        }
    }
    if (!built)
        html = creator->getBookSections(m_book->bookInfo(), sectionItem, favorites);
    return {PageStatus::escapeJS(html), favorites && favorites->renderedCount() > 0};
}

void OpenBookStatus::setStartPartIndex(qint64 index)
{
    m_book->setFirstShownIndex(static_cast<quint64>(index));
}

void OpenBookStatus::setLastPartIndex(qint64 index)
{
    m_book->setLastShownIndex(static_cast<quint64>(index));
}

bool OpenBookStatus::seekSection(const QString& sectionCode)
{
    try {
        m_book->seek(sectionCode);
        return true;
    } catch (const std::exception& e) {
        PageStatus::showError(exceptionText(e));
        return false;
    }
}

void OpenBookStatus::requestSectionsReload(const SectionRanges& ranges)
{
    QVariantList sections;
    bool favoritesRendered = false;
    try {
        for (const auto& [first, last] : ranges) {
            // Both ends are inclusive and the range is cut at the end of the book: (3, 9) in a
            // book of 6 sections renders 3, 4 and 5.
            for (quint64 i = first; i <= last && i < m_book->sections().size(); ++i) {
                const SectionHtml built = buildSectionHtml(*m_book->itemAt(i));
                favoritesRendered = favoritesRendered || built.favoritesRendered;
                sections.append(QVariantMap{{QStringLiteral("sectionCode"), m_book->sections()[i]->code},
                                            {QStringLiteral("html"), built.html}});
            }
        }
    } catch (const std::exception& e) {
        // One section that fails cancels the whole request, so the page never receives part of the
        // ranges.
        PageStatus::showError(exceptionText(e));
        return;
    }
    emit needReloadSections(QVariantMap{{QStringLiteral("sections"), sections},
                                        {QStringLiteral("needUpdateFavoriteButtonsPosition"), favoritesRendered}});
}

// ---- search hits ----------------------------------------------------------

void OpenBookStatus::setInBookSearchShown(PageSearchData* data, std::shared_ptr<HTMLCreatorSRSettings> highlightSettings)
{
    // A null `data` ends the display of the in-book search, because inBookSearchFinished() tests
    // nothing but this pointer.
    m_inBookSearchData = data;
    m_inBookHighlightSettings = std::move(highlightSettings);
}

bool OpenBookStatus::inBookSearchFinished() const
{
    return m_inBookSearchData != nullptr;
}

void OpenBookStatus::stopInBookSearch()
{
    // Only sends the request; stopping the search is up to the listener.
    emit inBookSearchStopRequested();
}

void OpenBookStatus::dropFindTextHelper()
{
    m_findTextHelper.reset();
}

PageSearchData* OpenBookStatus::shownSearchData() const
{
    if (inBookSearchFinished())
        return m_inBookSearchData;
    const TabStatus* tab = tabStatus();
    return tab ? tab->searchDataStorage()->searchData() : nullptr;
}

std::shared_ptr<FindTextHelper> OpenBookStatus::getFindTextHelper(quint32 bookId)
{
    // The index is reused while it belongs to the same book and still reports itself valid;
    // otherwise a new one is made from the search now shown. Every failure on the way throws, so
    // the result is never null.
    if (m_findTextHelper && m_findTextHelper->bookId() == bookId && m_findTextHelper->isValid())
        return m_findTextHelper;
    PageSearchData* data = shownSearchData();
    if (!data)
        throw Exception("searchData is null");
    const SearchResultsPtr& results = data->searchResults();
    if (!results)
        throw Exception("searchResults is null");
    // Both types are checked before the static_cast below, which does no checking of its own.
    if (data->searchType() != C::FullText || results->searchType() != C::FullText)
        throw Exception("Invalid search type (0x36190612");
    const auto& books = static_cast<const tarnolix::BooksSearchResults&>(*results);
    const std::shared_ptr<tarnolix::SRBook> resultBook = books.findBook(bookId);
    if (!resultBook)
        throw Exception("Book not exists in search results");
    // The hits found are used only if the search was made in the open book's language. For another
    // language, or without settings, the index is made from the book's id instead.
    const SearchSettingsConstPtr settings = resultBook->status() ? resultBook->status()->settings() : nullptr;
    if (settings && settings->language() == m_book->language())
        m_findTextHelper = std::make_shared<FindTextHelper>(m_book.get(), resultBook);
    else
        m_findTextHelper = std::make_shared<FindTextHelper>(m_book.get(), bookId);
    return m_findTextHelper;
}

int OpenBookStatus::getMatchIndex(const QString& sectionCode, int srItemId)
{
    // Translates the id of a search hit into the index of its mark in the section's HTML. Whatever
    // prevents that is logged and shown, and gives -1.
    try {
        PageSearchData* data = shownSearchData();
        std::shared_ptr<FindTextHelper> helper;
        if (data) {
            try {
                helper = getFindTextHelper(static_cast<quint32>(m_book->bookId()));
            } catch (const Exception&) {
                // No hit index can be made from this search: reported below.
            }
        }
        if (!data || !helper)
            throw Exception("ERROR 0x54778974");
        const std::shared_ptr<FindTextSection> section = helper->getSection(sectionCode);
        if (!section)
            throw Exception("ERROR 0x54778975");
        if (data->searchType() != C::FullText)
            throw Exception("ERROR 0x54778977");
        // If the section has no full-text result the cast gives null, and control falls through to
        // the error below, as it does for an id that is not found.
        const auto resultSection = std::dynamic_pointer_cast<tarnolix::FTSRSection>(section->resultSection());
        if (resultSection) {
            // The page counts marks over the whole section: the hit is placed
            // by its paragraph and text, not by its rank among the results.
            for (const auto& entity : resultSection->entities()) {
                for (const auto& hit : entity->items()) {
                    const auto* item = dynamic_cast<const tarnolix::FTSRItem*>(hit.get());
                    if (item && item->id() == static_cast<unsigned>(srItemId))
                        return static_cast<int>(
                            section->sectionMarkIndexOf(static_cast<quint32>(entity->entityIndex()),
                                                        static_cast<quint32>(item->positionIndex())));
                }
            }
        }
        throw Exception("ERROR 0x54778976");
    } catch (const std::exception& e) {
        const QString message = exceptionText(e);
        qWarning("getMatchNumber: %s", qUtf8Printable(message));
        PageStatus::showError(message);
        return -1;
    }
}

// ---- lifecycle ------------------------------------------------------------

void OpenBookStatus::processCurrentUrl()
{
    // Moving to another section of the same book in the same language leaves it open; any other
    // address closes it. The current section is cleared separately because closeBook() does not
    // touch it.
    if (!tabShowsOpenBook()) {
        closeBook();
        clearCurrentSection();
    }
    scheduleTitleUpdate();
}

void OpenBookStatus::updateBookOfCatalog()
{
    const TabStatus* tab = tabStatus();
    if (!tab)
        return;
    const C::CatalogTab catalogTab = tab->bookOfCatalog();
    if (catalogTab == m_bookOfCatalog)
        return;
    switch (catalogTab) {
    case C::InvalidCatalogTab:
    case C::Categories:
    case C::Authors:
    case C::Names:
        m_bookOfCatalog = catalogTab;
        emit bookOfCatalogChanged();
        break;
    default:
        // A book opened from search results, glossaries or favorites keeps
        // the catalogue it was last opened from.
        break;
    }
}

bool OpenBookStatus::openBook()
{
    try {
        TabStatus* tab = tabStatus();
        if (!tab)
            throw Exception("OpenBookStatus: no tab");
        // The book is already loaded and up to date, so only the reading position and favorites
        // are renewed. Invalid content forces the full path below even for the same book.
        if (tabShowsOpenBook() && !m_contentInvalid) {
            m_book->resetPosition();
            if (m_favorites)
                m_favorites->loadFavorites(*m_book);
            updateBookOfCatalog();
            return true;
        }
        // The cache is checked by book id only, so reopening the same book with changed content
        // would otherwise match against old sections.
        clearOtherLanguageCache();
        if (!m_book->db())
            throw Exception(QCoreApplication::translate("BookMngr", "Книга не открыта!"));
        m_book->openBook(tab->pageLanguage(), tab->bookId());
        // The hit index, the search results and the current section all describe the former
        // content, so none of them may outlive it.
        if (m_contentInvalid) {
            m_findTextHelper.reset();
            stopInBookSearch();
            tab->searchDataStorage()->setSearchData(nullptr);
            clearCurrentSection();
            // A reload asked for while the page was loading is done by this
            // reopening; left set, it would swallow the next change.
            m_reloadRequested = false;
        }
        // Reached only after a successful opening: if openBook() throws, the mark stays and the
        // next attempt reads the book again.
        m_contentInvalid = false;
        scheduleTitleUpdate();
        if (m_favorites)
            m_favorites->loadFavorites(*m_book);
        emit isBookOpenChanged();
        updateBookOfCatalog();
        return true;
    } catch (const std::exception& e) {
        PageStatus::showError(exceptionText(e));
        // Announced on failure too, so that listeners check isBookOpen() again after the attempt.
        emit isBookOpenChanged();
        return false;
    }
}

void OpenBookStatus::closeBook()
{
    // The flags are reset and the search stopped even with no book open. refreshUpdatedBook()
    // relies on this after a failed reopening; the remaining steps run only for an open book, so
    // its closing is announced once.
    m_contentInvalid = false;
    m_reloadRequested = false;
    stopInBookSearch();
    if (!isBookOpen())
        return;
    m_book->clear();
    afterBookClosed();
}

// The part of closing that follows once the book is gone, kept apart for refreshUpdatedBook(),
// where a failed reopening may have dropped the book already.
void OpenBookStatus::afterBookClosed()
{
    clearOtherLanguageCache();
    if (m_bookOfCatalog != C::InvalidCatalogTab) {
        m_bookOfCatalog = C::InvalidCatalogTab;
        emit bookOfCatalogChanged();
    }
    if (m_favorites)
        m_favorites->clearFavorites();
    emit isBookOpenChanged();
}

void OpenBookStatus::clearOtherLanguageCache()
{
    m_otherLanguageSections.clear();
    m_otherLanguageBookId = 0;
}

// ---- library changes ------------------------------------------------------

void OpenBookStatus::invalidateBookContent(int bookId)
{
    if (!isBookOpen() || m_book->bookId() != bookId)
        return;
    // Marked even while the library is updating. The request is then sent by
    // requestBookContentReload() when the updater's state changes.
    m_contentInvalid = true;
    // m_reloadRequested holds back further requests until the first is answered or the book is
    // closed, so ten changes in a row cause one reload.
    if (!m_reloadRequested && !openbookseams::isLibraryUpdating()) {
        m_reloadRequested = true;
        emit bookContentReloadRequested();
    }
}

void OpenBookStatus::requestBookContentReload()
{
    if (m_contentInvalid && !m_reloadRequested && !openbookseams::isLibraryUpdating()) {
        m_reloadRequested = true;
        emit bookContentReloadRequested();
    }
}

QString OpenBookStatus::refreshUpdatedBook(const QString& preferredSectionCode)
{
    // Reset before any early return, or later changes could no longer ask for a reload.
    m_reloadRequested = false;
    if (!m_contentInvalid || !tabShowsOpenBook() || openbookseams::isLibraryUpdating())
        return {};
    try {
        // Read before reopening, which replaces the sections. The shared pointer keeps the old
        // section alive to be matched with the new ones.
        const std::shared_ptr<BookSection> oldSection = m_book->sectionItemByKey(preferredSectionCode);
        const qint64 oldIndex = m_book->sectionIndexOf(preferredSectionCode);
        const int bookId = m_book->bookId();
        const C::Language language = m_book->language();

        m_book->openBook(language, bookId);
        const auto& sections = m_book->sections();
        if (sections.empty())
            throw Exception(tr("В обновлённой книге нет разделов."));

        // From here on the new content is in place, and everything derived from the old one is
        // dropped before the mark is cleared.
        clearOtherLanguageCache();
        m_findTextHelper.reset();
        stopInBookSearch();
        // tabStatus() cannot be null here, since tabShowsOpenBook() was true above.
        tabStatus()->searchDataStorage()->setSearchData(nullptr);
        if (m_favorites)
            m_favorites->loadFavorites(*m_book);
        clearCurrentSection();
        m_contentInvalid = false;
        // The book has stayed open, so isBookOpenChanged() is not sent and the languages on offer
        // have to be announced directly.
        emit anotherBookLanguageChanged();

        // The place to return to is sought in three steps: the same code, a section matching the
        // old one, then the old position. Old index 12 in a book that now has 10 sections gives 9;
        // an unknown old position gives the first section.
        if (m_book->sectionIndexOf(preferredSectionCode) >= 0)
            return preferredSectionCode;
        if (oldSection) {
            if (const auto match = findMatchingSection(*oldSection, sections))
                return match->code;
        }
        const quint64 last = sections.size() - 1;
        const quint64 index = oldIndex < 0 ? 0 : qMin(static_cast<quint64>(oldIndex), last);
        return sections[index]->code;
    } catch (const std::exception& e) {
        QString message = exceptionText(e);
        qWarning("Refresh updated book failed: %s", qUtf8Printable(message));
        if (message.isEmpty())
            message = tr("Не удалось обновить открытую книгу. Откройте её повторно.");
        PageStatus::showError(message);
        clearOtherLanguageCache();
        m_findTextHelper.reset();
        // closeBook() returns early without an open book, so afterBookClosed() has to be called
        // here for the favorites, the catalogue and the signal.
        if (!isBookOpen()) {
            // The failed reopen has already let the book go.
            closeBook();
            afterBookClosed();
        }
        revokeBookAccess();
        return {};
    }
}

void OpenBookStatus::revalidateBookAccess()
{
    if (!isBookOpen())
        return;
    // Stays false if the check throws, so a book whose availability cannot be confirmed is closed
    // like one that is gone.
    bool available = false;
    try {
        available = m_book->isBookAvailable();
    } catch (const std::exception&) {
        qWarning("Cannot verify open-book library membership; closing cached book");
    }
    if (available)
        return;
    m_findTextHelper.reset();
    revokeBookAccess();
}

// Takes the book away from the page. bookAccessRevoked() comes last, so its listeners find the
// book closed, the section cleared and the tab out of book mode.
void OpenBookStatus::revokeBookAccess()
{
    closeBook();
    m_findTextHelper.reset();
    clearCurrentSection();
    if (TabStatus* tab = tabStatus())
        tab->setBookMode(false);
    emit bookAccessRevoked();
}
