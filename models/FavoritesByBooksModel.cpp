/*
 * Feeds a tree with the categories, books and sections that hold favorites in the model's
 * language, one level at a time. Two id sets, read by readSets, filter the category and book
 * queries; sections are filtered by a code list that a book item creates and its sections share.
 * Counting and loading a level use the same filters, so the sets must be read before either. Added
 * favorites clear the model, while deleted ones go through prune, which rereads the sets, shrinks
 * the counts of unloaded rows and then removes loaded rows that no longer belong.
 */
#include "models/FavoritesByBooksModel.h"

#include "core/Exception.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesServices.h"
#include "pages/PageServices.h"

#include <QCoreApplication>
#include <QPersistentModelIndex>

#include <algorithm>
#include <vector>

using C = TarnolixConstants;

FavoritesByBooksModel::FavoritesByBooksModel(QObject* parent)
    : CatalogModelBase(parent)
{
    FavoritesServices* services = FavoritesServices::current();
    if (FavoriteHelper* helper = services ? services->favoriteHelper() : nullptr) {
        connect(helper, &FavoriteHelper::favoritesAdded, this, &FavoritesByBooksModel::onFavoritesAdded);
        connect(helper, &FavoriteHelper::favoritesDeleted, this, &FavoritesByBooksModel::onFavoritesDeleted);
        followFavoritesCount(helper);
    } else {
        qWarning("FavoritesByBooksModel: no favorites service, favorites changes are not followed");
    }
}

FavoritesByBooksModel::~FavoritesByBooksModel() = default;

FavoritesByBooksModel::ItemPtr FavoritesByBooksModel::makeCategory(std::shared_ptr<const Category> category)
{
    auto item = std::make_shared<FavoritesByBooksItem>();
    item->type = C::Category;
    item->category = std::move(category);
    return item;
}

// The code list starts empty, which fillSectionCodes takes as not read yet, so making a book item
// costs no query for its sections.
FavoritesByBooksModel::ItemPtr FavoritesByBooksModel::makeBook(std::shared_ptr<const BookInfo> book)
{
    auto item = CatalogBookItem::makeBook<FavoritesByBooksItem>(std::move(book));
    item->sectionCodes = std::make_shared<QStringList>();
    return item;
}

// Copies the pointer, not the list: when prune rewrites the codes through the book, the sections
// made below it see the change. The book id is handed down too, as the section queries need it
// beside the code.
FavoritesByBooksModel::ItemPtr FavoritesByBooksModel::makeSection(std::shared_ptr<const BookSection> section,
                                                                  const FavoritesByBooksItem& parent)
{
    auto item = CatalogBookItem::makeSection<FavoritesByBooksItem>(std::move(section), parent.bookId);
    item->sectionCodes = parent.sectionCodes;
    return item;
}

QVariant FavoritesByBooksModel::data(const QModelIndex& index, int role) const
{
    const auto item = catalogItem<FavoritesByBooksItem>(index);
    if (!item)
        return {};
    // An item counts as its kind only when its payload is there, so the roles below can follow the
    // pointers without a further test.
    const bool category = item->type == C::Category && item->category;
    const bool book = item->type == C::Book && item->book;
    const bool section = item->type == C::Section && item->section;
    if (!category && !book && !section)
        return {};
    switch (role) {
    case TypeRole:
        return int(item->type);
    case IsBookRole:
        return book;
    case GetIndexRole:
        return QVariant::fromValue(index);
    case IdRole:
        if (category)
            return item->category->id;
        if (book)
            return item->bookId;
        return item->section->code;
    case Qt::DisplayRole:
    case DisplayTextRole:
        if (category)
            return nameInLanguage(item->category->names);
        if (book)
            return item->book->shortName;
        return item->section->name;
    case BookIdRole:
        // Only a section answers here, as its code needs the book beside it; a book gives its own
        // id through IdRole.
        return section ? QVariant(item->bookId) : QVariant();
    default:
        return {};
    }
}

const char* FavoritesByBooksModel::loadErrorText() const
{
    return "Ошибка при загрузке каталога избранного: %1";
}

// Replaces both sets together, since a category's child count adds rows filtered by the one to
// rows filtered by the other.
void FavoritesByBooksModel::readSets()
{
    m_favoriteCategoryIds = db().selectFavoriteCategoryTree(language());
    m_favoriteBookIds = db().selectFavoriteBookIds(language());
}

void FavoritesByBooksModel::loadRootItems(std::vector<TreeModelItemPtr>& items)
{
    guardRoots([&] {
        setTotalCount(db().selectFavoritesCount());
        readSets();
        // Without favorite categories the tree stays empty, whatever the book set holds. Books are
        // reached through categories, so book ids left over here are logged as an inconsistency.
        if (m_favoriteCategoryIds.empty()) {
            qDebug("Избранное отсутствует");
            if (!m_favoriteBookIds.empty())
                qCritical("Неизвестная ошибка: книга с избранным не находится не в одной из котегорий!");
            return;
        }
        const bool found = searchMode();
        for (const auto& category :
             db().selectCategoryNames(0, language(), false, found, true, &m_favoriteCategoryIds))
            items.push_back(makeCategory(category));
        // In search mode favorite books also stand at the root, after the categories; otherwise a
        // book shows only below its category.
        if (found) {
            for (const auto& book : db().selectBooksFromCatalogSearch(language(), &m_favoriteBookIds))
                items.push_back(makeBook(book));
        }
    });
}

// Reads the codes on first need. An empty list is the mark for not read, so a book whose query
// found nothing is asked again next time. Writing goes through the shared pointer, which is why a
// const item is enough.
void FavoritesByBooksModel::fillSectionCodes(const FavoritesByBooksItem& item) const
{
    if (item.sectionCodes && item.sectionCodes->isEmpty())
        *item.sectionCodes = db().selectStartSectionCodesWithFavorites(item.bookId, language());
}

// Has to agree with the rows loadChildren adopts for the same item: a category with 2 favorite
// subcategories and 3 favorite books counts 5. A category or section without its payload leaves
// the switch and ends in throwInvalidType.
int FavoritesByBooksModel::childCount(const FavoritesByBooksItem& item) const
{
    switch (item.type) {
    case C::Category:
        if (!item.category)
            break;
        return db().selectCategoriesCount(item.category->id, language(), false, &m_favoriteCategoryIds) +
               db().selectBooksCountByCategory(item.category->id, language(), &m_favoriteBookIds);
    case C::Book:
        fillSectionCodes(item);
        return db().selectChildSectionsCountInCodes(item.bookId, language(), QString(), *item.sectionCodes);
    case C::Section:
        if (!item.section || !item.sectionCodes)
            break;
        return db().selectChildSectionsCountInCodes(item.bookId, language(), item.section->code,
                                                    *item.sectionCodes);
    default:
        break;
    }
    throwInvalidType();
}

void FavoritesByBooksModel::loadChildCount(const TreeModelItemPtr& item) const
{
    guardCount(item, [&] { return childCount(*itemAs<FavoritesByBooksItem>(item)); });
}

// Adopts subcategories before books, under the same id sets as the count. For a book the parent
// code stays unset, which asks for its top sections; a section passes its own code and gets the
// level below it.
void FavoritesByBooksModel::loadChildren(const TreeModelItemPtr& item) const
{
    guardLoad(item, [&] {
        const auto own = itemAs<FavoritesByBooksItem>(item);
        QString parentCode;
        switch (own->type) {
        case C::Category:
            if (!own->category)
                throwInvalidType();
            for (const auto& category :
                 db().selectCategoryNames(own->category->id, language(), false, false, true, &m_favoriteCategoryIds))
                adopt(item, makeCategory(category));
            for (const auto& book : db().selectBooksByCategory(own->category->id, language(), &m_favoriteBookIds))
                adopt(item, makeBook(book));
            return;
        case C::Book:
            fillSectionCodes(*own);
            break;
        case C::Section:
            if (!own->section || !own->sectionCodes)
                throwInvalidType();
            parentCode = own->section->code;
            break;
        default:
            throwInvalidType();
        }
        // The read refuses an empty code list: a book without favorites left
        // has no sections to show.
        if (own->sectionCodes->isEmpty())
            return;
        for (const auto& section :
             db().selectChildSectionsInCodes(own->bookId, language(), parentCode, *own->sectionCodes))
            adopt(item, makeSection(section, *own));
    });
}

// Clears the model instead of placing new rows, without looking at the favorites or their
// language.
void FavoritesByBooksModel::onFavoritesAdded(const FavoriteConstArray&)
{
    qDebug("FavoritesByBooksModel::onFavoritesAdded");
    clear();
}

// A standard exception from prune ends here: it is shown to the user, or logged when there are no
// page services.
void FavoritesByBooksModel::onFavoritesDeleted(const FavoriteConstArray& favorites)
{
    qDebug("FavoritesByBooksModel::onFavoritesDeleted");
    try {
        prune(favorites);
    } catch (const std::exception& e) {
        const QString message = QCoreApplication::translate("FavoritesByBooksModel",
                                                            "Ошибка при обновление каталога избранного: %1")
                                    .arg(QString::fromUtf8(e.what()));
        if (PageServices* services = PageServices::current())
            services->showError(message);
        else
            qCritical("%s", qUtf8Printable(message));
    }
}

// The order of the steps matters: id sets, code lists, counts of unloaded rows, then removal of
// loaded rows. Each step relies on what the earlier ones refreshed.
void FavoritesByBooksModel::prune(const FavoriteConstArray& favorites)
{
    std::unordered_set<int> books;
    for (const auto& favorite : favorites) {
        // Null entries and favorites of other languages are passed over. If no book is left, this
        // tree is not affected and no query is made.
        if (favorite && favorite->language() == language())
            books.insert(favorite->bookId());
    }
    if (books.empty())
        return;
    readSets();

    // Counted, unloaded rows are recounted after the walk: the notices may
    // make a view load children, which must not happen under the walk.
    std::vector<std::pair<QPersistentModelIndex, TreeModelItemPtr>> counted;
    forEach([&](const ItemInfo& info) {
        auto* item = dynamic_cast<FavoritesByBooksItem*>(info.item.get());
        if (!item)
            return;
        if (item->type == C::Book && books.count(item->bookId) && item->sectionCodes) {
            // The list is changed in place, so the book's loaded sections see it. Clearing it
            // makes the last step drop them all.
            if (m_favoriteBookIds.count(item->bookId))
                *item->sectionCodes = db().selectStartSectionCodesWithFavorites(item->bookId, language());
            else
                item->sectionCodes->clear();
        }
        // The index is persistent because removals for one row can shift the rows noted after it.
        if (item->countKnown() && !item->childrenLoaded())
            counted.emplace_back(info.index, info.item);
    });
    for (const auto& [index, item] : counted) {
        // The notice for an earlier row may have removed this one or loaded its children. Loaded
        // children are left to removeIf below.
        if (!index.isValid() || !item->countKnown() || item->childrenLoaded())
            continue;
        const int old = item->childCount;
        int count = 0;
        {
            // Lives for this block only, so it is gone before the removal is announced and a view
            // starts to read.
            const QuietCursor quiet(database());
            count = childCount(static_cast<const FavoritesByBooksItem&>(*item));
        }
        // Deleting favorites should not add rows, so a higher count is logged and the old one
        // kept.
        if (count > old) {
            qWarning("ERROR 0x846544FF");
        } else if (count < old) {
            // Unloaded rows are all alike: they go at the end, so a view that
            // reads the neighbours during the notice loads the children and
            // finds the rows it expects.
            beginRemoveRows(index, count, old - 1);
            // Going from 5 to 3 removes rows 3 and 4. The count has to change between the begin
            // and end calls, as Qt's views expect the old size before and the new one after.
            item->childCount = count;
            endRemoveRows();
        }
    }

    // Deals with the loaded rows. A section at any depth stays only while its own code is in its
    // book's list. Unlike the walk above, which skips foreign items, this pass treats them as an
    // error.
    removeIf([&](const ItemInfo& info) {
        const auto* item = dynamic_cast<const FavoritesByBooksItem*>(info.item.get());
        if (!item)
            throwInvalidType();
        switch (item->type) {
        case C::Category:
            return !item->category || !m_favoriteCategoryIds.count(item->category->id);
        case C::Book:
            return !m_favoriteBookIds.count(item->bookId);
        case C::Section:
            return !item->section || !item->sectionCodes || !item->sectionCodes->contains(item->section->code);
        default:
            throwInvalidType();
        }
    });
}
