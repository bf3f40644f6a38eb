/*
 * Translates between search settings records and the key/value items of a search URL, through
 * families registered at run time. Writing asks the family's keysOf for a plain Keys struct, which
 * a writer for that kind turns into query items in a fixed order. Reading fills a fresh Keys from
 * the encoded items and hands it to the family's settingsFrom. The registered families are the
 * shared mutable state, one slot per Keys type, each behind its own mutex. A kind can be written
 * or read only after its family has been registered.
 */
#include "urls/SearchUrlFamilies.h"

#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <mutex>

using C = TarnolixConstants;

namespace {

// The family is held through a shared_ptr to const, so a replaced family lives on until the last
// caller that fetched it has finished with it.
template <typename Keys>
struct FamilySlot
{
    std::mutex mutex;
    std::shared_ptr<const SearchUrlFamily<Keys>> family;
};

// The function-local static gives each Keys type its own slot, built on first use, so registration
// does not depend on the initialisation order of other files.
template <typename Keys>
FamilySlot<Keys>& familySlot()
{
    static FamilySlot<Keys> slot;
    return slot;
}

template <typename Keys>
void registerFamily(SearchUrlFamily<Keys> family)
{
    auto& slot = familySlot<Keys>();
    // Built before the lock is taken, which keeps the allocation out of the critical section. It
    // stays null for an empty family, and that null is how a withdrawal is stored.
    std::shared_ptr<const SearchUrlFamily<Keys>> next;
    // isEmpty is true when either function is missing, so a stored family has both and the callers
    // below invoke them without testing.
    if (!family.isEmpty())
        next = std::make_shared<const SearchUrlFamily<Keys>>(std::move(family));
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.family = std::move(next);
}

// A copy of the registered family, so that it is used without the lock.
template <typename Keys>
std::shared_ptr<const SearchUrlFamily<Keys>> registeredFamily()
{
    auto& slot = familySlot<Keys>();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.family;
}

// The writers and readKeys share these names, so the two directions cannot drift apart. Changing a
// spelling makes URLs written earlier lose that key, because readKeys ignores names it does not
// know.
const QString kQuery = QStringLiteral("query");
const QString kExactMatch = QStringLiteral("exactMatch");
const QString kAccountOfDiacritics = QStringLiteral("accountOfDiacritics");
const QString kCategory = QStringLiteral("category");
const QString kBook = QStringLiteral("book");
const QString kSection = QStringLiteral("section");
const QString kSearchInBook = QStringLiteral("searchInBook");
const QString kSort = QStringLiteral("sort");
const QString kOriginal = QStringLiteral("original");
const QString kTranslation = QStringLiteral("translation");
const QString kOriginalChoise = QStringLiteral("originalChoise");
const QString kGlossary = QStringLiteral("glossary");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The key goes in as it is, and only the value is escaped; readFamily undoes this for values
// through decodeValue.
void addValue(QUrlQuery& query, const QString& key, const QString& value, bool formText = false)
{
    query.addQueryItem(key, searchurl::encodeValue(value, formText));
}

// One item per id, in vector order: 3 and 5 under "book" give book=3&book=5, and an empty vector
// writes nothing.
void addIds(QUrlQuery& query, const QString& key, const std::vector<int>& ids)
{
    for (int id : ids)
        query.addQueryItem(key, QString::number(id));
}

void addTexts(QUrlQuery& query, const QString& key, const QStringList& texts)
{
    for (const QString& text : texts)
        addValue(query, key, text);
}

// The keys of `settings` through the registered family; nothing (and the
// kind's warning) when there is no family or the record is not of it.
template <typename Keys>
std::optional<Keys> keysOf(const SearchSettings* settings, const char* warning)
{
    // Holding this pointer keeps the family alive while its function runs, even if another thread
    // replaces the registration meanwhile.
    const auto family = registeredFamily<Keys>();
    std::optional<Keys> keys;
    if (family && settings)
        keys = family->keysOf(*settings);
    if (!keys)
        qWarning("%s", warning);
    return keys;
}

// The sort comes as a separate argument because it is a base member of the record and has no field
// in FullTextSearchKeys.
void writeFullText(const FullTextSearchKeys& keys, C::SearchSort sort, QUrlQuery& query)
{
    addValue(query, kQuery, keys.query);
    query.addQueryItem(kExactMatch, boolText(keys.exactMatch));
    query.addQueryItem(kAccountOfDiacritics, boolText(keys.accountOfDiacritics));
    addIds(query, kCategory, keys.categoryIds);
    addIds(query, kBook, keys.bookIds);
    addTexts(query, kSection, keys.sectionCodes);
    // 0 means that no single book is set. It is also the default in FullTextSearchKeys, so leaving
    // the key out reads back as the same value.
    if (keys.searchInBook != 0)
        query.addQueryItem(kSearchInBook, QString::number(keys.searchInBook));
    query.addQueryItem(kSort, searchSortToString(sort));
}

void writeWordByWord(const WordByWordSearchKeys& keys, QUrlQuery& query)
{
    if (!keys.original.isEmpty())
        addValue(query, kOriginal, keys.original, true);
    if (!keys.translation.isEmpty())
        addValue(query, kTranslation, keys.translation, true);
    // The invalid value is left out and is also the field's default, so a missing key reads back
    // as InvalidOriginalChoise.
    if (keys.originalChoise != C::InvalidOriginalChoise)
        query.addQueryItem(kOriginalChoise, originalChoiseToString(keys.originalChoise));
    addIds(query, kCategory, keys.categoryIds);
    addIds(query, kBook, keys.bookIds);
    addTexts(query, kSection, keys.sectionCodes);
}

void writeGlossary(const GlossarySearchKeys& keys, QUrlQuery& query)
{
    if (!keys.query.isEmpty())
        addValue(query, kQuery, keys.query);
    addIds(query, kCategory, keys.categoryIds);
    addIds(query, kGlossary, keys.glossaryIds);
}

void writeFavorites(const FavoritesSearchKeys& keys, QUrlQuery& query)
{
    // An unset text is reported, while an empty one is silently left out. After a round trip
    // through a URL both come back unset.
    if (!keys.text) {
        qWarning("toUrl: searchByText is empty!");
        return;
    }
    if (!keys.text->isEmpty())
        addValue(query, kQuery, *keys.text);
}

// Reads the items into a fresh Keys with `read` (key, encoded value), then
// has the family make its record.
template <typename Keys, typename Read>
SearchSettingsPtr readFamily(const QList<QPair<QString, QString>>& items, C::Language language, Read read)
{
    const auto family = registeredFamily<Keys>();
    if (!family)
        return nullptr;
    Keys keys;
    // Keys are decoded here once, but values are passed on encoded because the right decoding
    // depends on the key: the word-by-word texts treat "+" differently from the rest.
    for (const auto& [encodedKey, encodedValue] : items)
        read(keys, searchurl::decodeValue(encodedKey), encodedValue);
    return family->settingsFrom(keys, language);
}

QString text(const QString& encoded)
{
    return searchurl::decodeValue(encoded);
}

// toInt gives 0 for text that is not a decimal number or does not fit an int.
int integer(const QString& encoded)
{
    return text(encoded).toInt();
}

} // namespace

// The slot templates are local to this file, so these four typed functions are the only way to
// change a registration from outside.
void registerFullTextSearchUrls(SearchUrlFamily<FullTextSearchKeys> family)
{
    registerFamily(std::move(family));
}

void registerWordByWordSearchUrls(SearchUrlFamily<WordByWordSearchKeys> family)
{
    registerFamily(std::move(family));
}

void registerGlossarySearchUrls(SearchUrlFamily<GlossarySearchKeys> family)
{
    registerFamily(std::move(family));
}

void registerFavoritesSearchUrls(SearchUrlFamily<FavoritesSearchKeys> family)
{
    registerFamily(std::move(family));
}

namespace searchurl {

UrlCreator::QueryType queryTypeOfSearchType(C::SearchType type)
{
    switch (type) {
    case C::FullText:
        return UrlCreator::FTSearch;
    case C::WordByWord:
        return UrlCreator::WBWSearch;
    case C::GlossarySearch:
        return UrlCreator::GlossarySearch;
    case C::FavoritesSearch:
        return UrlCreator::FavoritesSearch;
    default:
        return UrlCreator::InvalidQuery;
    }
}

bool boolFromValue(const QString& value)
{
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // "2" is true; "0", "-1", "yes" and an empty value are false. A number too large for 64 bits
    // fails the conversion and is false as well.
    const qlonglong number = value.toLongLong(&ok, 10);
    return ok && number > 0;
}

QString encodeValue(const QString& value, bool formText)
{
    // Never null: QUrlQuery writes a null value as a bare key ("query"), an
    // empty one as "query=", and a value read back is never null.
    QString encoded = value.isNull() ? QStringLiteral("") : value;
    // "%" has to be escaped before "+": the other way round, the "%2B" made from a plus would turn
    // into "%252B". With formText, "50%+" becomes "50%25%2B".
    encoded.replace(QLatin1Char('%'), QLatin1String("%25"));
    if (formText)
        encoded.replace(QLatin1Char('+'), QLatin1String("%2B"));
    return encoded;
}

QString decodeValue(const QString& encoded, bool formText)
{
    QByteArray bytes = encoded.toUtf8();
    // Done before percent-decoding, so that only a bare "+" becomes a space: "a+b%2Bc" reads as "a
    // b+c".
    if (formText)
        bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

void writeKeys(UrlCreator::QueryType queryType, const SearchSettings* settings, QUrlQuery& query)
{
    switch (queryType) {
    case UrlCreator::FTSearch:
        // keysOf returns a value only when settings is not null, so settings->sort() is not
        // reached with a null pointer.
        if (const auto keys = keysOf<FullTextSearchKeys>(settings, "toUrl: cast search settings error"))
            writeFullText(*keys, settings->sort(), query);
        break;
    case UrlCreator::WBWSearch:
        if (const auto keys = keysOf<WordByWordSearchKeys>(settings, "toUrl: cast search settings error(2)"))
            writeWordByWord(*keys, query);
        break;
    case UrlCreator::GlossarySearch:
        if (const auto keys = keysOf<GlossarySearchKeys>(settings, "toUrl: cast search settings error(3)"))
            writeGlossary(*keys, query);
        break;
    case UrlCreator::FavoritesSearch:
        if (const auto keys = keysOf<FavoritesSearchKeys>(settings, "toUrl: cast search settings error(4)"))
            writeFavorites(*keys, query);
        break;
    // Kinds that are not searches add nothing and log nothing.
    default:
        break;
    }
}

SearchSettingsPtr readKeys(UrlCreator::QueryType queryType, const QList<QPair<QString, QString>>& encodedItems,
                           C::Language language)
{
    SearchSettingsPtr settings;
    // Kept outside the Keys struct and filled by the lambda through its reference capture, then
    // set on the record below. A URL without "sort" therefore means ByRelevance.
    C::SearchSort sort = C::ByRelevance;
    switch (queryType) {
    case UrlCreator::FTSearch:
        settings = readFamily<FullTextSearchKeys>(
            encodedItems, language, [&sort](FullTextSearchKeys& keys, const QString& key, const QString& value) {
                // List keys collect each occurrence in URL order, while for single-valued keys the
                // last one wins: query=a&query=b searches for b.
                if (key == kBook)
                    keys.bookIds.push_back(integer(value));
                else if (key == kCategory)
                    keys.categoryIds.push_back(integer(value));
                else if (key == kSection)
                    keys.sectionCodes.append(text(value));
                else if (key == kQuery)
                    keys.query = text(value);
                else if (key == kExactMatch)
                    keys.exactMatch = boolFromValue(text(value));
                else if (key == kAccountOfDiacritics)
                    keys.accountOfDiacritics = boolFromValue(text(value));
                else if (key == kSearchInBook)
                    keys.searchInBook = integer(value);
                else if (key == kSort)
                    sort = searchSortFromString(text(value));
            });
        break;
    case UrlCreator::WBWSearch:
        settings = readFamily<WordByWordSearchKeys>(
            encodedItems, language, [](WordByWordSearchKeys& keys, const QString& key, const QString& value) {
                if (key == kOriginal)
                    keys.original = decodeValue(value, true);
                else if (key == kTranslation)
                    keys.translation = decodeValue(value, true);
                else if (key == kOriginalChoise)
                    keys.originalChoise = originalChoiseFromString(text(value));
                else if (key == kBook)
                    keys.bookIds.push_back(integer(value));
                else if (key == kCategory)
                    keys.categoryIds.push_back(integer(value));
                else if (key == kSection)
                    keys.sectionCodes.append(text(value));
            });
        break;
    case UrlCreator::GlossarySearch:
        settings = readFamily<GlossarySearchKeys>(
            encodedItems, language, [](GlossarySearchKeys& keys, const QString& key, const QString& value) {
                if (key == kCategory)
                    keys.categoryIds.push_back(integer(value));
                else if (key == kGlossary)
                    keys.glossaryIds.push_back(integer(value));
                else if (key == kQuery)
                    keys.query = text(value);
            });
        break;
    case UrlCreator::FavoritesSearch:
        settings = readFamily<FavoritesSearchKeys>(
            encodedItems, language, [](FavoritesSearchKeys& keys, const QString& key, const QString& value) {
                // "query=" sets the text to an empty string, whereas a missing key leaves the
                // optional unset.
                if (key == kQuery)
                    keys.text = text(value);
            });
        break;
    default:
        break;
    }
    if (settings) {
        // Set here although settingsFrom was given the language too, so the record carries the
        // request's language whatever the family did with its argument.
        settings->setLanguage(language);
        // The other kinds keep the sort their family gave the record, since their URLs carry none.
        if (queryType == UrlCreator::FTSearch)
            settings->setSort(sort);
    }
    return settings;
}

// Passes the keys straight to the family without going through a URL. Unlike readKeys it does not
// call setLanguage afterwards, so the language rests on settingsFrom alone.
SearchSettingsPtr glossarySearchSettings(const GlossarySearchKeys& keys, C::Language language)
{
    const auto family = registeredFamily<GlossarySearchKeys>();
    return family ? family->settingsFrom(keys, language) : nullptr;
}

} // namespace searchurl
