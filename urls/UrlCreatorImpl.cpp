/*
 * Turns page requests into tarnolix URLs and back, and keeps the fields of a request consistent
 * while it is changed. Writing builds the host from kind and language, then branches: search kinds
 * hand their settings to the search key writer, other kinds write an item path and a few optional
 * keys. Reading takes the same branch after the host is split, so both directions must agree on
 * which kinds are searches. Settings records are shared between copies, so a change attaches a
 * modified clone. Parsing fills a local request and gives back an empty one on failure.
 */
#include "urls/UrlCreatorImpl.h"

#include "core/Exception.h"
#include "urls/EnumKeyName.h"
#include "urls/SearchUrlFamilies.h"

#include <QMetaEnum>
#include <QUrlQuery>

#include <map>

using C = TarnolixConstants;

namespace {

const QString kScheme = QStringLiteral("tarnolix");
const QString kCatalogTab = QStringLiteral("catalogTab");
const QString kSearchId = QStringLiteral("searchId");
const QString kFindInAnotherLanguage = QStringLiteral("findInAnotherLanguageIfNotExists");
const QString kRedirect = QStringLiteral("redirect");
const QString kTabId = QStringLiteral("tabId");
const QString kLanguage = QStringLiteral("language");

// The table walk starts here and goes up by one, so the kinds must keep consecutive values.
constexpr int kFirstQueryType = UrlCreator::OpenBook;

// Host words of the request kinds (values 1 to 15, lower-cased key names),
// per thread so that any thread may convert without a lock.
const std::map<int, QString>& hostWords()
{
    thread_local const std::map<int, QString> words = [] {
        std::map<int, QString> map;
        const QMetaEnum meta = QMetaEnum::fromType<UrlCreator::QueryType>();
        // The walk ends at the first value without a key name. A gap in the enumeration would
        // leave the kinds after it without a host word, and their URLs could not be read back.
        for (int value = kFirstQueryType;; ++value) {
            const char* key = meta.valueToKey(value);
            if (!key)
                break;
            map.emplace(value, QString::fromLatin1(key).toLower());
        }
        return map;
    }();
    return words;
}

QString hostWord(UrlCreator::QueryType queryType)
{
    const auto& words = hostWords();
    const auto it = words.find(queryType);
    return it == words.end() ? QString() : it->second;
}

// Case-insensitive: page scripts write "glossarySearch" and "favoritesSearch".
UrlCreator::QueryType queryTypeFromHostWord(const QString& word)
{
    // The reverse of hostWords(), so both directions share one source. Its keys are lower case,
    // which is why the lookup lowers the word first: "glossarySearch" is looked up as
    // "glossarysearch".
    thread_local const std::map<QString, int> kinds = [] {
        std::map<QString, int> map;
        for (const auto& [value, text] : hostWords())
            map.emplace(text, value);
        return map;
    }();
    const auto it = kinds.find(word.toLower());
    return it == kinds.end() ? UrlCreator::InvalidQuery : UrlCreator::QueryType(it->second);
}

// Decides whether a URL carries settings keys or an item path. toUrl and fromUrl both ask here; a
// new search kind missing from this test would be written and read as a path.
bool isSearchKind(UrlCreator::QueryType queryType)
{
    return queryType == UrlCreator::FTSearch || queryType == UrlCreator::WBWSearch
        || queryType == UrlCreator::GlossarySearch || queryType == UrlCreator::FavoritesSearch;
}

// The value of `key` (the last one when repeated) from fully encoded items.
std::optional<QString> decodedValue(const QList<QPair<QString, QString>>& items, const QString& key)
{
    // Stays unset when the key is absent, which callers tell apart from a key that is present with
    // an empty value.
    std::optional<QString> value;
    for (const auto& [encodedKey, encodedValue] : items) {
        if (searchurl::decodeValue(encodedKey) == key)
            value = searchurl::decodeValue(encodedValue);
    }
    return value;
}

// The item path and the keys of the non-search kinds; false when the path
// does not parse.
bool readPathKinds(const QUrl& url, const QList<QPair<QString, QString>>& items, UrlCreatorImpl& request)
{
    bool ok = true;
    // The slug flag must match the one toUrl passes when it writes the path, since it selects how
    // the path is read.
    auto path = parentHierarchyItemsFromPath(url.path(QUrl::FullyDecoded),
                                             request.queryType() == UrlCreator::OpenBookSlug, &ok);
    if (!ok)
        return false;
    request.setItemPathItems(std::move(path));

    // Unknown keys are ignored, among them tabId and language, which fromUrl reads itself.
    for (const auto& [encodedKey, encodedValue] : items) {
        const QString key = searchurl::decodeValue(encodedKey);
        const QString value = searchurl::decodeValue(encodedValue);
        if (key == kCatalogTab) {
            const C::CatalogTab tab = catalogTabFromString(value);
            // A bad tab does not reject the URL: the invalid value is stored, and toUrl then
            // leaves the key out.
            if (tab == C::InvalidCatalogTab)
                qWarning("fromUrl: catalogTabFromString failed");
            request.setCatalogTab(tab);
        } else if (key == kSearchId) {
            // Text that is not a number leaves the search id as it was, 0 unless an earlier
            // searchId key set it.
            bool converted = false;
            const int searchId = value.toInt(&converted);
            if (converted)
                request.setSearchId(searchId);
            else
                qWarning("fromUrl: Convert search id error(value: %s)", qUtf8Printable(value));
        } else if (key == kFindInAnotherLanguage) {
            // toInt gives 0 for text that is not a number, so "1" switches this on while "true"
            // reads as off.
            request.setFindInAnotherLanguageIfNotExists(value.toInt() != 0);
        } else if (key == kRedirect) {
            request.setRedirect(value);
        }
    }
    return true;
}

} // namespace

UrlCreatorImpl::UrlCreatorImpl(const UrlCreatorImpl& other, SearchSettingsConstPtr settings)
    : UrlCreatorImpl(other)
{
    // Only the settings are replaced. Kind and language stay those of the copied request, unlike
    // in setSearchSettings, which derives both.
    m_searchSettings = std::move(settings);
}

UrlCreatorImpl::UrlCreatorImpl(UrlCreatorImpl&& other) noexcept
    : m_queryType(other.m_queryType)
    , m_language(other.m_language)
    , m_catalogTab(other.m_catalogTab)
    , m_searchId(other.m_searchId)
    , m_tabId(other.m_tabId)
    , m_findInAnotherLanguageIfNotExists(other.m_findInAnotherLanguageIfNotExists)
{
    // The members here start out empty, so the source is left without path, settings and redirect
    // text. Its kind, language and numbers remain, so isValid() can still be true for it.
    m_itemPath.items.swap(other.m_itemPath.items);
    m_searchSettings.swap(other.m_searchSettings);
    m_redirect.swap(other.m_redirect);
}

UrlCreatorImpl& UrlCreatorImpl::operator=(UrlCreatorImpl&& other) noexcept
{
    m_queryType = other.m_queryType;
    m_language = other.m_language;
    m_catalogTab = other.m_catalogTab;
    m_searchId = other.m_searchId;
    m_tabId = other.m_tabId;
    m_findInAnotherLanguageIfNotExists = other.m_findInAnotherLanguageIfNotExists;
    // The source receives the old path, settings and redirect text of this object, which live on
    // until it is destroyed or changed. Moving an object onto itself changes nothing.
    m_itemPath.items.swap(other.m_itemPath.items);
    m_searchSettings.swap(other.m_searchSettings);
    m_redirect.swap(other.m_redirect);
    return *this;
}

void UrlCreatorImpl::setLanguage(C::Language language)
{
    m_language = language;
    // Shared settings are never changed in place: a clone takes the language.
    if (m_searchSettings && m_searchSettings->language() != language) {
        SearchSettingsPtr changed = m_searchSettings->clone();
        changed->setLanguage(language);
        m_searchSettings = std::move(changed);
    }
}

void UrlCreatorImpl::setItemPathItems(ItemPathItems items)
{
    m_itemPath.items = std::move(items);
}

void UrlCreatorImpl::setItemPathVariant(const QVariantList& items)
{
    setItemPathItems(hierarchyItemsFromVariant(items));
}

void UrlCreatorImpl::setSearchSettings(SearchSettingsConstPtr settings)
{
    // Null settings count as an invalid search type, so they reach the same throw as an
    // unsupported family, before any field is touched.
    const C::SearchType type = settings ? settings->searchType() : C::InvalidSearchType;
    const UrlCreator::QueryType queryType = searchurl::queryTypeOfSearchType(type);
    if (queryType == UrlCreator::InvalidQuery)
        throw Exception(QStringLiteral("INVALID SEARCH TYPE(0x54456215)(%1)").arg(enumKeyName(type)));
    m_queryType = queryType;
    // Must be read before the pointer is moved from on the next line.
    m_language = settings->language();
    m_searchSettings = std::move(settings);
}

void UrlCreatorImpl::setSort(C::SearchSort sort)
{
    // Without settings the sort is dropped, not remembered for later. An equal sort keeps the
    // shared record and saves a clone.
    if (m_searchSettings && m_searchSettings->sort() != sort) {
        SearchSettingsPtr changed = m_searchSettings->clone();
        changed->setSort(sort);
        m_searchSettings = std::move(changed);
    }
}

void UrlCreatorImpl::setRedirect(const QString& target)
{
    // The kind changes even for an empty target; the language is kept, and toUrl still needs it to
    // be set.
    m_queryType = UrlCreator::Redirect;
    m_redirect = target;
}

bool UrlCreatorImpl::isValid() const
{
    // Path and settings are not looked at: an OpenBook request with an empty path counts as valid.
    return m_queryType != UrlCreator::InvalidQuery && m_language != C::InvalidLanguage;
}

bool UrlCreatorImpl::isEmpty() const
{
    // setSearchSettings and setRedirect also set the kind, so requests filled through them already
    // fail the first test.
    return m_queryType == UrlCreator::InvalidQuery && m_language == C::InvalidLanguage && m_searchId == 0
        && m_tabId == 0 && m_catalogTab == C::InvalidCatalogTab && m_itemPath.items.empty()
        && !m_findInAnotherLanguageIfNotExists;
}

void UrlCreatorImpl::clear()
{
    m_queryType = UrlCreator::InvalidQuery;
    m_language = C::InvalidLanguage;
    m_catalogTab = C::InvalidCatalogTab;
    m_searchId = 0;
    m_tabId = 0;
    m_findInAnotherLanguageIfNotExists = false;
    m_itemPath.items.clear();
    // Gives up this request's share only; copies holding the same record keep it.
    m_searchSettings.reset();
    m_redirect.clear();
}

int UrlCreatorImpl::getBookId() const
{
    for (const auto& [type, id] : m_itemPath.items) {
        // An id that is not a number, such as a textual slug, also comes out as 0.
        if (type == C::Book)
            return id.toInt();
    }
    return 0;
}

int UrlCreatorImpl::getAuthorId() const
{
    for (const auto& [type, id] : m_itemPath.items) {
        if (type == C::Author)
            return id.toInt();
    }
    return 0;
}

QString UrlCreatorImpl::getSectionCode() const
{
    // Searched from the end because the deepest section comes last: Book-12/Section-3/Section-3.1
    // gives "3.1".
    for (auto it = m_itemPath.items.rbegin(); it != m_itemPath.items.rend(); ++it) {
        if (it->first == C::Section)
            return it->second.toString();
    }
    return QString();
}

void UrlCreatorImpl::pathComponents(int* bookId, int* authorId, QString* sectionCode, int* srItemId,
                                    QUuid* folderUuid, QUuid* favoriteUuid) const
{
    itemPathComponents(bookId, authorId, sectionCode, srItemId, folderUuid, favoriteUuid, m_itemPath.items);
}

QUrl UrlCreatorImpl::toUrl(int tabId) const
{
    QUrl url;
    if (!isValid()) {
        qWarning("toUrl: Invalid urlcreator");
        return url;
    }
    url.setScheme(kScheme);
    // Kind and code are joined by a dot, as in "openbook.ru"; fromUrl splits at the first dot, so
    // a host word must not contain one.
    url.setHost(hostWord(m_queryType) + QLatin1Char('.') + languageToString(m_language));

    QUrlQuery query;
    if (isSearchKind(m_queryType)) {
        searchurl::writeKeys(m_queryType, m_searchSettings.get(), query);
    } else {
        // Decoded mode takes the path literally, so a percent sign inside an id is escaped and not
        // read as the start of an escape. readPathKinds reads the path fully decoded to match.
        url.setPath(parentHierarchyItemsToPath(m_itemPath.items, m_queryType == UrlCreator::OpenBookSlug),
                    QUrl::DecodedMode);
        // Fields at their default are left out; reading the URL back starts from the same
        // defaults.
        if (m_catalogTab != C::InvalidCatalogTab)
            query.addQueryItem(kCatalogTab, catalogTabToString(m_catalogTab));
        if (m_searchId != 0)
            query.addQueryItem(kSearchId, QString::number(m_searchId));
        if (m_findInAnotherLanguageIfNotExists)
            query.addQueryItem(kFindInAnotherLanguage, QStringLiteral("1"));
        // The target is itself a URL with its own "&" and "=", which would split this query if
        // they were not encoded.
        if (!m_redirect.isEmpty())
            query.addQueryItem(kRedirect, searchurl::encodeValue(m_redirect));
    }
    // Written for search kinds too, and from the argument, which may differ from the request's own
    // tab id.
    if (tabId != 0)
        query.addQueryItem(kTabId, QString::number(tabId));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QString UrlCreatorImpl::toString() const
{
    return toUrl().toString();
}

UrlCreatorImpl UrlCreatorImpl::fromUrl(const QUrl& url)
{
    UrlCreatorImpl request;
    // Returns a fresh request, so fields already filled in the local one never reach the caller.
    const auto fail = [&url]() {
        if (url.isValid())
            qWarning("Parse URL error: %s", qUtf8Printable(url.toString()));
        return UrlCreatorImpl();
    };
    if (!url.isValid() || url.scheme() != kScheme)
        return fail();

    const QString host = url.host(QUrl::FullyDecoded);
    // For "openbook.ru" the dot is at 8: the left part is the kind and the text from 9 on is the
    // language. A host without a dot fails even if a language key is given.
    const int dot = host.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        qWarning("fromUrl: Prase host error");
        return fail();
    }

    // Fully encoded, so that each key can decode its own way.
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    const UrlCreator::QueryType queryType = queryTypeFromHostWord(host.left(dot));
    // A language key overrides the host's language, which is then not checked at all.
    const std::optional<QString> languageKey = decodedValue(items, kLanguage);
    const C::Language language = languageFromString(languageKey ? *languageKey : host.mid(dot + 1));
    if (queryType == UrlCreator::InvalidQuery || language == C::InvalidLanguage)
        return fail();
    request.m_queryType = queryType;
    request.m_language = language;

    // A tab id that does not convert costs only a warning; the request is kept with tab id 0.
    if (const std::optional<QString> tabId = decodedValue(items, kTabId)) {
        bool converted = false;
        const int value = tabId->toInt(&converted);
        if (converted)
            request.m_tabId = value;
        else
            qWarning("fromUrl: Convert tab id error(value: %s)", qUtf8Printable(*tabId));
    }

    if (isSearchKind(queryType)) {
        // The settings are read with the language chosen above, so an overriding language key
        // counts for them as well.
        request.m_searchSettings = searchurl::readKeys(queryType, items, language);
        // A family that has not registered cannot read its keys.
        if (!request.m_searchSettings)
            return fail();
    } else {
        if (!readPathKinds(url, items, request))
            return fail();
        // A "redirect" key on another kind made it a Redirect: the host names the kind.
        request.m_queryType = queryType;
    }
    return request;
}

UrlCreatorImpl UrlCreatorImpl::fromString(const QString& url)
{
    // Strict mode would refuse raw spaces, which the pretty-decoded form from toString can
    // contain.
    return fromUrl(QUrl(url, QUrl::TolerantMode));
}
