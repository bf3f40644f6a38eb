/*
 * Supplies what the catalogue trees share around their loading hooks. reload() stores the search
 * mode, checks the language and starts the root load; the hooks of the derived models then run
 * inside the guards of the header, which rely on showLoadError() and forgetChildren() here. Rows
 * reach views through flags() and data(), and item paths are built either from the database or
 * from the loaded tree. The letters base adds the reading of book sections.
 */
#include "models/CatalogModelBase.h"

#include "core/Exception.h"
#include "database/ItemPathBuilder.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoriteHelper.h"
#include "pages/PageServices.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

using C = TarnolixConstants;

namespace {

// Without an application object no thread counts as the GUI thread, so load errors are rethrown
// instead of shown.
bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The reader's error notice of the application object, or the log when no
// application services are installed.
void showReaderError(const QString& message)
{
    if (PageServices* services = PageServices::current()) {
        services->showError(message);
        return;
    }
    qCritical("%s", qUtf8Printable(message));
}

} // namespace

CatalogModelBase::CatalogModelBase(std::shared_ptr<TarnolixDB> db, QObject* parent)
    : TarnolixModelBase(std::move(db), parent)
{
}

CatalogModelBase::CatalogModelBase(QObject* parent)
    : TarnolixModelBase(parent)
{
}

CatalogModelBase::~CatalogModelBase() = default;

Qt::ItemFlags CatalogModelBase::flags(const QModelIndex& index) const
{
    const std::shared_ptr<CatalogItem> item = catalogItem(index);
    // Covers an invalid index as well as an item of a foreign class.
    if (!item)
        return Qt::NoItemFlags;
    switch (item->type) {
    case C::Letter:
    case C::Category:
    case C::Author:
    case C::Book:
    case C::Section:
    case C::Glossary:
    case C::FavoriteFolder:
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    default:
        return Qt::NoItemFlags;
    }
}

QHash<int, QByteArray> CatalogModelBase::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {TypeRole, "type"},   {IsBookRole, "isBook"},         {GetIndexRole, "getIndex"},
        {IdRole, "id"},       {DisplayTextRole, "display"},   {BookIdRole, "bookId"},
    };
    return names;
}

// Only stores and announces the language; it does not rebuild the rows, which is left to reload().
void CatalogModelBase::setLanguage(C::Language language)
{
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
}

void CatalogModelBase::setTotalCount(int count)
{
    if (count == m_totalCount)
        return;
    m_totalCount = count;
    emit totalCountChanged();
}

void CatalogModelBase::followFavoritesCount(FavoriteHelper* helper)
{
    // Counted only once loaded: before its first reload the model shows no count.
    const auto recount = [this] {
        if (m_totalCount < 0)
            return;
        // This runs as a slot, and an exception must not escape into the code that emitted the
        // signal. After a failure the old total stays.
        try {
            setTotalCount(db().selectFavoritesCount());
        } catch (const std::exception& e) {
            qWarning("CatalogModelBase: favorites count error: %s", e.what());
        }
    };
    connect(helper, &FavoriteHelper::favoritesAdded, this, recount);
    connect(helper, &FavoriteHelper::favoritesDeleted, this, recount);
}

void CatalogModelBase::reload(bool searchMode)
{
    qDebug("CatalogModelBase::reload");
    // Stored before the roots are loaded, because the root hooks choose their source by
    // searchMode().
    m_searchMode = searchMode;
    if (m_language == C::InvalidLanguage) {
        qWarning("CatalogModelBase::reload: invalid language ERROR 0x5478F416");
        clear();
        return;
    }
    TreeModelBase::loadRootItems();
}

QVariantList CatalogModelBase::getParentHierarchy(const QVariant& id, C::CatalogItemType type)
{
    // db() is called inside the try, so a library that is not open also gives an empty path.
    try {
        return hierarchyItemsToVariant(buildItemPath(db(), m_language, catalogTab(), type, id));
    } catch (const std::exception& e) {
        qWarning("getParentHierarchy: Error: %s", e.what());
        return {};
    }
}

QVariantList CatalogModelBase::getParentHierarchyByIndex(const QModelIndex& index) const
{
    QVariantList path;
    path.reserve(10);
    // Climbs from the item to its root, so a section in a book in a category is collected as
    // section, book, category and reversed at the end.
    for (QModelIndex current = index; current.isValid(); current = parent(current)) {
        const QVariant type = data(current, TypeRole);
        const QVariant id = data(current, IdRole);
        // A row without a type or id ends the climb; the entries gathered below it are still
        // returned.
        if (!type.isValid() || !id.isValid())
            break;
        path.append(QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

TarnolixDB& CatalogModelBase::db() const
{
    if (!database())
        throw Exception("The account library is not open");
    return *database();
}

// A null connection is accepted, since a model that reads from memory may have none. Only a raw
// pointer is kept, so the connection must outlive this object.
CatalogModelBase::QuietCursor::QuietCursor(const std::shared_ptr<TarnolixDB>& db)
    : m_db(db.get())
{
    if (!m_db)
        return;
    // Read before it is switched off, or the destructor would restore false. Nested objects work
    // too: the inner one saves and restores false.
    m_saved = m_db->waitCursorOnTransaction();
    m_db->setWaitCursorOnTransaction(false);
}

CatalogModelBase::QuietCursor::~QuietCursor()
{
    if (m_db)
        m_db->setWaitCursorOnTransaction(m_saved);
}

bool CatalogModelBase::showLoadError(const std::exception& error) const
{
    if (!onGuiThread())
        return false;
    showReaderError(QCoreApplication::translate(metaObject()->className(), loadErrorText())
                        .arg(QString::fromUtf8(error.what())));
    return true;
}

const char* CatalogModelBase::loadErrorText() const
{
    return "Ошибка при загрузке каталога: %1";
}

// Both flags must go together with the children; a node left marked as loaded would stay empty.
// Other state bits are kept.
void CatalogModelBase::forgetChildren(const TreeModelItemPtr& item)
{
    item->children.clear();
    item->childCount = 0;
    item->state &= ~(TreeModelItem::CountKnown | TreeModelItem::ChildrenLoaded);
}

void CatalogModelBase::throwInvalidType()
{
    throw Exception("Invalid type");
}

void CatalogModelBase::adopt(const TreeModelItemPtr& parent, TreeModelItemPtr child)
{
    // Must come before the push, which moves the child pointer away.
    child->parent = parent;
    parent->children.push_back(std::move(child));
}

QString CatalogModelBase::nameInLanguage(const LanguageNames& names) const
{
    const auto it = names.find(m_language);
    return it == names.end() || it->second.isNull() ? QStringLiteral("") : it->second;
}

// ---- CatalogLettersModel

CatalogLettersModel::CatalogLettersModel(QObject* parent)
    : CatalogModelBase(parent)
{
}

CatalogLettersModel::~CatalogLettersModel() = default;

// An empty parent code asks for the top sections of the book, a section's own code for those
// directly below it. The cases must match sectionsBelow(), or the row count would differ from the
// children loaded.
int CatalogLettersModel::countSections(const LetterItem& item) const
{
    if (item.type == C::Book)
        return db().selectChildSectionsCount(item.bookId, language(), QString());
    if (item.type == C::Section && item.section)
        return db().selectChildSectionsCount(item.bookId, language(), item.section->code);
    throwInvalidType();
}

std::vector<std::shared_ptr<BookSection>> CatalogLettersModel::sectionsBelow(const LetterItem& item) const
{
    if (item.type == C::Book)
        return db().selectChildSections(item.bookId, language(), QString());
    if (item.type == C::Section && item.section)
        return db().selectChildSections(item.bookId, language(), item.section->code);
    throwInvalidType();
}

QVariant CatalogLettersModel::letterItemData(const LetterItem& item, int role) const
{
    const bool letter = item.type == C::Letter;
    // A book or section item without its record counts as no row, so the branches below can
    // dereference the pointers unchecked. Past the next check, an item that is neither letter nor
    // book is a section.
    const bool book = item.type == C::Book && item.book;
    const bool section = item.type == C::Section && item.section;
    if (!letter && !book && !section)
        return {};
    switch (role) {
    case TypeRole:
        return int(item.type);
    case IsBookRole:
        return book;
    case IdRole:
        if (letter)
            return QVariant(item.letter);
        // A section is identified by its code, not a number; BookIdRole tells which book it is in.
        // For a section of book 12, IdRole gives the code and BookIdRole gives 12.
        return book ? QVariant(item.bookId) : QVariant(item.section->code);
    case Qt::DisplayRole:
    case DisplayTextRole:
        if (letter)
            return QString(item.letter);
        return book ? item.book->shortName : item.section->name;
    case BookIdRole:
        return letter ? QVariant() : QVariant(item.bookId);
    default:
        return {};
    }
}
