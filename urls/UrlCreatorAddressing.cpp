// The addressing operations of UrlCreatorImpl that read the library or the
// glossary tree. Each works on locals and changes the request only at its
// end, so a failure leaves the request as it was.

#include "urls/UrlCreatorImpl.h"

#include "core/Exception.h"
#include "core/GlossaryContainer.h"
#include "database/ItemPathBuilder.h"
#include "database/TarnolixDB.h"
#include "urls/EnumKeyName.h"
#include "urls/UrlServices.h"

#include <QCoreApplication>

using C = TarnolixConstants;

namespace {

// Chooses the request kind from the item type; the tab matters only for a book, which opens as
// Favorites in the FavoritesByBooks tab and as its cover page in any other. Types without a page
// of their own throw.
UrlCreator::QueryType kindOfItem(C::CatalogItemType type, C::CatalogTab mode)
{
    switch (type) {
    case C::Author:
        return UrlCreator::OpenAuthor;
    case C::Book:
        return mode == C::FavoritesByBooks ? UrlCreator::Favorites : UrlCreator::OpenBookCover;
    case C::Section:
        return UrlCreator::OpenBook;
    case C::Glossary:
        return UrlCreator::Glossary;
    case C::FavoriteFolder:
        return UrlCreator::Favorites;
    default:
        throw Exception(QStringLiteral("Invalid type(0x87965428)(%1)").arg(enumKeyName(type)));
    }
}

// Gives null both when there are no current services and when they have no glossary tree. The
// returned shared_ptr keeps the tree alive while the caller walks it.
std::shared_ptr<const GlossaryContainer> currentGlossaryContainer()
{
    UrlServices* services = UrlServices::current();
    return services ? services->glossaryContainer() : nullptr;
}

// The path of a glossary in the Glossaries tab (under its category) or the
// GlossariesNames tab (under its letter); DBNotFound when the tree has no
// listing of it that the tab can show.
HierarchyItems glossaryPath(C::CatalogTab tab, int glossaryId)
{
    const auto container = currentGlossaryContainer();
    if (container) {
        // The same glossary id can have several listings; the first one usable in this tab decides
        // the path.
        for (const auto& glossary : container->glossaries(glossaryId)) {
            // The path in the Glossaries tab runs through the parent category, held by a weak
            // pointer. A listing whose parent is unset or gone cannot be placed there, but it
            // still serves the other tab.
            if (tab == C::Glossaries && !glossary->parent.lock())
                continue;
            return buildGlossaryItemPath(tab, glossary, *container);
        }
    }
    // A missing tree also ends here. The exception type matters: createGlossaryPath catches
    // DBNotFound to try its second tab.
    throw DBNotFound(QStringLiteral("Glossary not found (id=%1 tab=%2)").arg(glossaryId).arg(enumKeyName(tab)));
}

// Glossaries are looked up in the in-memory tree by integer id; the other types are read from the
// database.
HierarchyItems itemPath(TarnolixDB& db, C::Language language, C::CatalogTab mode, const QVariant& id,
                        C::CatalogItemType type)
{
    if (type == C::Glossary)
        return glossaryPath(mode, id.toInt());
    return buildItemPath(db, language, mode, type, id);
}

// The book and, with a section slug, the section code in `language`;
// DBNotFound when the language has no such book or section.
std::pair<int, QString> bookBySlugs(TarnolixDB& db, C::Language language, const QString& bookSlug,
                                    const std::optional<QString>& sectionSlug)
{
    if (sectionSlug)
        return db.selectBookIdAndSectionCodeBySlugs(bookSlug, *sectionSlug, language);
    // Without a section slug the code is empty, so callers tell the two cases apart by the slug
    // they passed in.
    return {db.selectBookIdBySlug(bookSlug, language), QString()};
}

// Expects a lower-case host, since the comparison is case-sensitive; fromWebBookUrl lowers both
// hosts first.
QString withoutWww(const QString& host)
{
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

} // namespace

void UrlCreatorImpl::createPath(TarnolixDB& db, C::Language language, C::CatalogTab mode, const QVariant& id,
                                C::CatalogItemType type)
{
    // An unsupported type throws here, before the library is read and before any member changes.
    const UrlCreator::QueryType queryType = kindOfItem(type, mode);
    HierarchyItems items = itemPath(db, language, mode, id, type);
    setLanguage(language);
    setItemPathItems(std::move(items));
    m_catalogTab = mode;
    m_queryType = queryType;
}

void UrlCreatorImpl::tryCreateCategoryPath(TarnolixDB& db, C::Language language, const QVariant& id,
                                           C::CatalogItemType type)
{
    // Prefers the place in the category tree and falls back to the Names tab. Only DBNotFound
    // leads to the second attempt; other errors go to the caller. A failed createPath has changed
    // nothing, so the retry starts from the original request.
    try {
        createPath(db, language, C::Categories, id, type);
    } catch (const DBNotFound&) {
        createPath(db, language, C::Names, id, type);
    }
}

void UrlCreatorImpl::tryCreateSectionResultPath(TarnolixDB& db, C::Language language, const QString& sectionCode,
                                                int resultIndex)
{
    tryCreateCategoryPath(db, language, sectionCode, C::Section);
    // Appended last because createPath sets a whole new path. The result index thus follows the
    // section it belongs to.
    m_itemPath.items.emplace_back(C::SRItemId, resultIndex);
}

void UrlCreatorImpl::tryCreateFavoriteItemPath(TarnolixDB& db, C::Language language, const QVariant& id,
                                               C::CatalogItemType type, const QUuid& favoriteUuid)
{
    tryCreateCategoryPath(db, language, id, type);
    // The identifier is stored as text without braces, after the path of the item it refers to.
    m_itemPath.items.emplace_back(C::FavoriteItemId, favoriteUuid.toString(QUuid::WithoutBraces));
}

void UrlCreatorImpl::createGlossaryPath(C::Language language, int glossaryId)
{
    C::CatalogTab tab = C::Glossaries;
    HierarchyItems items;
    // The category listing is tried first, then the letter listing. If both fail, the second
    // DBNotFound reaches the caller with the request untouched, since the members are set only
    // after this block.
    try {
        items = glossaryPath(tab, glossaryId);
    } catch (const DBNotFound&) {
        tab = C::GlossariesNames;
        items = glossaryPath(tab, glossaryId);
    }
    setLanguage(language);
    setItemPathItems(std::move(items));
    m_catalogTab = tab;
    m_queryType = UrlCreator::Glossary;
}

// Turns a slug request into an OpenBook request by ids in four steps: collect the slugs, find a
// language that has them, build the path in the Names tab, then store the result.
void UrlCreatorImpl::processSlugMode(TarnolixDB& db)
{
    if (m_queryType != UrlCreator::OpenBookSlug)
        throw Exception("OpenBookSlug support only");

    QString bookSlug;
    std::optional<QString> sectionSlug;
    // Book and section may come in either order. A second section or any other item type is
    // rejected, because a slug address names at most one section.
    for (const auto& [type, id] : m_itemPath.items) {
        if (type == C::Book) {
            bookSlug = id.toString();
        } else if (type == C::Section) {
            if (sectionSlug)
                throw Exception(QStringLiteral("Slug not supported (0x05784531)(%1)").arg(enumKeyName(type)));
            sectionSlug = id.toString();
        } else {
            throw Exception(QStringLiteral("Slug not supported (0x05784537)(%1)").arg(enumKeyName(type)));
        }
    }
    if (bookSlug.isEmpty())
        throw Exception("Create slug error (0x05784532)");

    C::Language found = m_language;
    std::pair<int, QString> book;
    if (!m_findInAnotherLanguageIfNotExists) {
        book = bookBySlugs(db, found, bookSlug, sectionSlug);
    } else {
        // The request's own language goes first and is not repeated: with current language B and a
        // list of A, B, C, the order tried is B, A, C.
        QVector<C::Language> languages{m_language};
        for (C::Language language : languageList()) {
            if (language != m_language)
                languages.append(language);
        }
        bool anyFound = false;
        for (C::Language language : languages) {
            // Only DBNotFound means "try the next language"; any other error ends the search, so a
            // database failure is not mistaken for a missing book.
            try {
                book = bookBySlugs(db, language, bookSlug, sectionSlug);
                found = language;
                anyFound = true;
                break;
            } catch (const DBNotFound&) {
            }
        }
        if (!anyFound)
            throw DBNotFound(QCoreApplication::translate("UrlCreatorImpl", "Книга не найдена!"));
    }

    HierarchyItems items;
    // Read in the language where the book was found, since that may differ from the request's.
    const QString name = db.selectBookInfo(book.first, found)->name;
    // The path starts with the first letter of the book's name, matching the Names tab set below.
    // A book with an empty name gets no letter item.
    if (!name.isEmpty())
        items.emplace_back(C::Letter, QVariant(name.at(0)));
    if (sectionSlug) {
        // Book, then the sections from the top-most ancestor down.
        const HierarchyItems chain = buildItemPath(db, found, C::InvalidCatalogTab, C::Section, book.second);
        // With a section the result is, for example, Letter, Book, Section, Section; without one
        // it is Letter, Book.
        items.insert(items.end(), chain.begin(), chain.end());
    } else {
        items.emplace_back(C::Book, book.first);
    }

    // The lookups are finished at this point, so the members change only once nothing in the
    // library can fail any more.
    setLanguage(found);
    m_queryType = UrlCreator::OpenBook;
    m_catalogTab = C::Names;
    setItemPathItems(std::move(items));
}

void UrlCreatorImpl::toSlugMode(TarnolixDB& db)
{
    if (m_queryType != UrlCreator::OpenBook)
        throw Exception("OpenBook support only");

    const int bookId = getBookId();
    const QString sectionCode = getSectionCode();
    // Both parts are needed, so an OpenBook request that names only a book is refused.
    if (bookId == 0 || sectionCode.isEmpty())
        throw Exception(QStringLiteral("Create slug error (0x05324532)(%1;;%2)").arg(bookId).arg(sectionCode));

    QString bookSlug;
    QString sectionSlug;
    db.selectBookAndSectionSlugs(bookId, m_language, sectionCode, bookSlug, sectionSlug);
    // A slug address without the book slug could never be opened again.
    if (bookSlug.isEmpty())
        throw Exception(QStringLiteral("Create slug error (0x8C2E4A19)(%1;;%2)").arg(bookId).arg(sectionCode));

    // The letter and any ancestor sections are dropped. The two remaining items have the shape
    // processSlugMode accepts, and that method rebuilds the rest from the library.
    setItemPathItems({{C::Book, bookSlug}, {C::Section, sectionSlug}});
    m_queryType = UrlCreator::OpenBookSlug;
    m_catalogTab = C::Names;
}

void UrlCreatorImpl::findBookWithDifferentLanguage(TarnolixDB& db, C::Language newLanguage)
{
    const int bookId = getBookId();
    if (m_queryType == UrlCreator::InvalidQuery || m_language == C::InvalidLanguage || bookId == 0)
        throw Exception("UrlCreator not valid");
    const QString sectionCode = getSectionCode();
    if (sectionCode.isEmpty())
        throw Exception("findBookWithDifferentLanguage: Section not found!");

    const std::shared_ptr<BookSection> source = db.selectBookSection(sectionCode, m_language).first;
    if (!source)
        throw Exception("Source section is unavailable in the current language");
    // The section code is not assumed to be the same in both languages: the source section is
    // matched against the sections listed for the same book id in the new language, and the match
    // supplies its own code.
    const std::shared_ptr<BookSection> target =
        findMatchingSection(*source, db.selectBookSections(bookId, newLanguage));
    if (!target)
        throw Exception("Corresponding section is unavailable in the requested language");

    C::CatalogTab tab = m_catalogTab;
    HierarchyItems items;
    // Keeps the reader's current tab when the section can be placed there in the new language, and
    // otherwise moves to Names.
    try {
        items = buildItemPath(db, newLanguage, tab, C::Section, target->code);
    } catch (const DBNotFound&) {
        tab = C::Names;
        items = buildItemPath(db, newLanguage, tab, C::Section, target->code);
    }

    // m_queryType is deliberately absent from these assignments: the request keeps its kind and
    // changes only language, tab and path.
    setLanguage(newLanguage);
    m_catalogTab = tab;
    setItemPathItems(std::move(items));
}

bool UrlCreatorImpl::fromWebBookUrl(const QUrl& url, const QUrl& webSiteOrigin)
{
    const QString siteHost = withoutWww(webSiteOrigin.host(QUrl::FullyDecoded).toLower());
    // The test for an empty site host matters: without it, a URL that has no host would equal an
    // unset origin and be accepted.
    if (!url.isValid() || siteHost.isEmpty() || withoutWww(url.host(QUrl::FullyDecoded).toLower()) != siteHost)
        return false;

    // Skipping empty parts means that leading, trailing or doubled slashes do not shift the
    // positions. In /xx/books/b/s, part 0 is the language, 1 the fixed word, 2 the book slug and 3
    // the optional section slug; further parts are ignored.
    const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 3 || parts.at(1) != QLatin1String("books"))
        return false;
    const C::Language language = languageFromString(parts.at(0));
    if (language == C::InvalidLanguage)
        return false;

    ItemPathItems items{{C::Book, parts.at(2)}};
    if (parts.size() > 3)
        items.emplace_back(C::Section, parts.at(3));

    // Comes after the last check, so each false return leaves the request untouched, and before
    // the assignments, which must not be cleared again.
    clear();
    m_queryType = UrlCreator::OpenBookSlug;
    m_language = language;
    m_catalogTab = C::Names;
    setItemPathItems(std::move(items));
    return true;
}

QUrl UrlCreatorImpl::createRedirectUrl() const
{
    UrlCreatorImpl redirect;
    redirect.setLanguage(m_language);
    // The whole address of this request, with its own tab id, becomes the payload of the redirect,
    // while the outer URL is written with tab id 0.
    redirect.setRedirect(toUrl(m_tabId).toString());
    return redirect.toUrl(0);
}

std::pair<std::shared_ptr<Glossary>, QChar> UrlCreatorImpl::findGlossaryByItemPath() const
{
    int categoryId = 0;
    int glossaryId = 0;
    QChar letter;
    for (const auto& [type, id] : m_itemPath.items) {
        if (type == C::Category)
            categoryId = id.toInt();
        else if (type == C::Glossary)
            glossaryId = id.toInt();
        else if (type == C::Letter && (categoryId != 0 || glossaryId != 0))
            letter = id.toChar();
    }

    std::shared_ptr<Glossary> glossary;
    // Both ids are needed for the lookup. A path lacking either, like a missing tree, ends in the
    // exception below, so the returned glossary is never null.
    if (categoryId != 0 && glossaryId != 0) {
        if (const auto container = currentGlossaryContainer())
            glossary = container->glossary(categoryId, glossaryId);
    }
    if (!glossary)
        throw Exception("Glossary not found!(0x54878852)");
    // The letter is a null QChar when the path names none after the glossary or category.
    return {glossary, letter};
}
