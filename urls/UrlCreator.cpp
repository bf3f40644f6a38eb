/*
 * Exposes one page request to QML by forwarding to the UrlCreatorImpl it owns. Accessors and URL
 * conversions pass straight through, and parsing assigns a new request over the old one.
 * Operations that need the library all go through changeWithLibrary, which turns exceptions into a
 * false result and commits only a finished copy.
 */
#include "urls/UrlCreator.h"

#include "core/ServerConfig.h"
#include "core/Settings.h"
#include "urls/UrlCreatorImpl.h"
#include "urls/UrlServices.h"

#include <exception>

namespace {

// Runs `operation` on a copy of the request with the GUI thread's
// connection and takes the copy only when it succeeded. A failure is logged
// as "<method>: <text>" and, with `show`, shown to the reader.
template <typename Operation>
bool changeWithLibrary(UrlCreatorImpl& request, const char* method, bool show, Operation operation)
{
    try {
        // The operation works on this copy, so an exception halfway through discards the copy and
        // leaves `request` as it was.
        UrlCreatorImpl changed(request);
        // The connection is fetched inside the try block, so a standard exception raised while
        // getting it is reported in the same way as one from the operation.
        operation(changed, urlServices().guiDatabase());
        request = std::move(changed);
        return true;
    } catch (const std::exception& e) {
        qWarning("%s: %s", method, e.what());
        if (show) {
            // Without current services there is nowhere to show the message; the failure is then
            // only logged.
            if (UrlServices* services = UrlServices::current())
                services->showError(QString::fromUtf8(e.what()));
        }
        return false;
    }
}

} // namespace

// Both constructors create the request and nothing here releases it before destruction, so the
// other methods dereference m_impl without a test.
UrlCreator::UrlCreator(QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<UrlCreatorImpl>())
{
}

UrlCreator::UrlCreator(const UrlCreatorImpl& request, QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<UrlCreatorImpl>(request))
{
}

// Defined here because unique_ptr needs the complete UrlCreatorImpl to delete it, and the header
// only forward-declares that class.
UrlCreator::~UrlCreator() = default;

UrlCreator::QueryType UrlCreator::queryType() const
{
    return m_impl->queryType();
}

void UrlCreator::setQueryType(QueryType queryType)
{
    m_impl->setQueryType(queryType);
}

TarnolixConstants::Language UrlCreator::language() const
{
    return m_impl->language();
}

void UrlCreator::setLanguage(TarnolixConstants::Language language)
{
    m_impl->setLanguage(language);
}

TarnolixConstants::CatalogTab UrlCreator::catalogTab() const
{
    return m_impl->catalogTab();
}

void UrlCreator::setCatalogTab(TarnolixConstants::CatalogTab catalogTab)
{
    m_impl->setCatalogTab(catalogTab);
}

int UrlCreator::searchId() const
{
    return m_impl->searchId();
}

void UrlCreator::setSearchId(int searchId)
{
    m_impl->setSearchId(searchId);
}

int UrlCreator::tabId() const
{
    return m_impl->tabId();
}

void UrlCreator::setTabId(int tabId)
{
    m_impl->setTabId(tabId);
}

bool UrlCreator::findInAnotherLanguageIfNotExists() const
{
    return m_impl->findInAnotherLanguageIfNotExists();
}

void UrlCreator::setFindInAnotherLanguageIfNotExists(bool find)
{
    m_impl->setFindInAnotherLanguageIfNotExists(find);
}

QVariantList UrlCreator::itemPath() const
{
    return m_impl->itemPathVariant();
}

void UrlCreator::setItemPath(const QVariantList& itemPath)
{
    m_impl->setItemPathVariant(itemPath);
}

void UrlCreator::clear()
{
    m_impl->clear();
}

int UrlCreator::getBookId() const
{
    return m_impl->getBookId();
}

int UrlCreator::getAuthorId() const
{
    return m_impl->getAuthorId();
}

QString UrlCreator::getSectionCode() const
{
    return m_impl->getSectionCode();
}

QUrl UrlCreator::toUrl() const
{
    return m_impl->toUrl();
}

// The old request is replaced even when the result is invalid, so false does not mean unchanged
// here, unlike in fromWebBookUrl.
bool UrlCreator::fromUrl(const QUrl& url)
{
    *m_impl = UrlCreatorImpl::fromUrl(url);
    return m_impl->isValid();
}

bool UrlCreator::fromWebBookUrl(const QUrl& url)
{
    // The web-site origin is asked for on each call and not kept in this object.
    return m_impl->fromWebBookUrl(url, ServerConfig::load(Settings::current()).webSiteOrigin());
}

QString UrlCreator::toString() const
{
    return m_impl->toString();
}

// As with fromUrl, the previous request is gone even when this returns false.
bool UrlCreator::fromString(const QString& url)
{
    *m_impl = UrlCreatorImpl::fromString(url);
    return m_impl->isValid();
}

bool UrlCreator::isValid() const
{
    return m_impl->isValid();
}

// The lambda calls the UrlCreatorImpl method of the same name on the copy; the string only labels
// the log entry.
bool UrlCreator::processSlugMode()
{
    return changeWithLibrary(*m_impl, "processSlugMode", true,
                             [](UrlCreatorImpl& request, TarnolixDB& db) { request.processSlugMode(db); });
}

bool UrlCreator::toSlugMode()
{
    return changeWithLibrary(*m_impl, "toSlugMode", true,
                             [](UrlCreatorImpl& request, TarnolixDB& db) { request.toSlugMode(db); });
}

bool UrlCreator::createPath(TarnolixConstants::Language language, TarnolixConstants::CatalogTab mode,
                            const QVariant& id, TarnolixConstants::CatalogItemType type)
{
    // Capturing the arguments by reference is enough because changeWithLibrary runs the operation
    // before it returns and does not store it.
    return changeWithLibrary(*m_impl, "createPath", true, [&](UrlCreatorImpl& request, TarnolixDB& db) {
        request.createPath(db, language, mode, id, type);
    });
}

bool UrlCreator::tryCreateCategoryPath(TarnolixConstants::Language language, const QVariant& id,
                                       TarnolixConstants::CatalogItemType type)
{
    return changeWithLibrary(*m_impl, "tryCreateCategoryPath", true, [&](UrlCreatorImpl& request, TarnolixDB& db) {
        request.tryCreateCategoryPath(db, language, id, type);
    });
}

bool UrlCreator::findBookWithDifferentLanguage(TarnolixConstants::Language newLanguage)
{
    // With `show` false the reader sees no message, so the caller learns of a failure only from
    // the return value.
    return changeWithLibrary(*m_impl, "findBookWithDifferentLanguage", false,
                             [&](UrlCreatorImpl& request, TarnolixDB& db) {
                                 request.findBookWithDifferentLanguage(db, newLanguage);
                             });
}

QUrl UrlCreator::createRedirectUrl() const
{
    return m_impl->createRedirectUrl();
}

QDebug operator<<(QDebug debug, const UrlCreator& urlCreator)
{
    // Restores the stream's formatting on return, so nospace and noquote do not affect what the
    // caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "UrlCreator(" << urlCreator.toString() << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const UrlCreator* urlCreator)
{
    // A null pointer is printed as a fixed text; any other pointer goes to the reference overload,
    // so both forms look the same in the log.
    if (!urlCreator)
        return debug << "UrlCreator(0x0)";
    return debug << *urlCreator;
}
