/*
 * Serves the category tree, with subcategories, books and nested sections, from one of two
 * sources: a database read per node, or a snapshot taken while the roots load. loadChildCount and
 * loadChildren do not know which is in use; they go through small accessors that test
 * m_loadAllData. That flag must therefore be set before loadRootItems runs, since only that method
 * builds the snapshot. Both sources have to give the same items in the same order, so a changed
 * query on one side needs the same change on the other.
 */
#include "models/CatalogCategoriesModel.h"

#include "core/Exception.h"
#include "database/TarnolixDB.h"

using C = TarnolixConstants;

namespace {

using Item = CatalogCategoriesModel::CatalogCategoriesItem;

std::shared_ptr<Item> categoryItem(std::shared_ptr<const Category> category)
{
    auto item = std::make_shared<Item>();
    item->type = C::Category;
    item->category = std::move(category);
    return item;
}

} // namespace

// ---- CatalogAllData

const CatalogCategoriesModel::BookList& CatalogCategoriesModel::CatalogAllData::books(int categoryId) const
{
    // A category without an entry is answered with the shared empty list. The result is a
    // reference, so returning a temporary here would leave it dangling.
    const auto it = booksByCategory.find(categoryId);
    return it == booksByCategory.end() ? noBooks : it->second;
}

const CatalogCategoriesModel::SectionList& CatalogCategoriesModel::CatalogAllData::sections(
    int bookId, const QString& parentCode) const
{
    // Two lookups, first the book and then the parent code within it, because the same code can be
    // a key under several books. A miss at either step means no sections and, unlike operator[],
    // adds no entry.
    const auto book = sectionsByBook.find(bookId);
    if (book == sectionsByBook.end())
        return noSections;
    const auto it = book->second.constFind(parentCode);
    return it == book->second.constEnd() ? noSections : it.value();
}

const CatalogCategoriesModel::CategoryList& CatalogCategoriesModel::CatalogAllData::children(int categoryId) const
{
    const auto it = subcategories.find(categoryId);
    return it == subcategories.end() ? noCategories : it->second;
}

// ---- CatalogCategoriesModel

CatalogCategoriesModel::CatalogCategoriesModel(std::shared_ptr<TarnolixDB> db, QObject* parent)
    : CatalogModelBase(std::move(db), parent)
{
}

CatalogCategoriesModel::CatalogCategoriesModel(QObject* parent)
    : CatalogModelBase(parent)
{
}

CatalogCategoriesModel::~CatalogCategoriesModel() = default;

void CatalogCategoriesModel::loadRootItems(std::vector<TreeModelItemPtr>& items)
{
    // Dropped before anything is read, so that a failed reload cannot leave the previous snapshot
    // in use; allData() throws instead.
    m_allData.reset();
    guardRoots([&] {
        std::unique_ptr<CatalogAllData> all;
        if (m_loadAllData) {
            all = std::make_unique<CatalogAllData>();
            readBooksAndSections(*all);
        }
        // Only the root query receives the search flag. Deeper category reads pass false in its
        // place, in both the lazy and the snapshot path.
        const bool found = searchMode();
        for (const auto& category : db().selectCategoryNames(0, language(), true, found, true, nullptr))
            items.push_back(categoryItem(category));
        if (found) {
            for (const auto& book : db().selectBooksFromCatalogSearch(language(), nullptr))
                items.push_back(Item::makeBook<Item>(book));
        }
        if (all) {
            // Must follow the root queries, because the walk starts from the categories in items.
            // The snapshot is stored only once complete: an exception during the walk destroys the
            // local copy and leaves m_allData empty.
            readSubcategories(*all, items);
            m_allData = std::move(all);
        }
    });
}

void CatalogCategoriesModel::readBooksAndSections(CatalogAllData& all) const
{
    all.booksByCategory = db().selectBooksWithCategories(language());
    // Regroups each book's flat section list by parent code and keeps the incoming order among
    // siblings. Sections "1.1" and "1.2" with parent code "1" end up in one list under "1", which
    // is what a lookup for the children of "1" returns.
    for (auto& [bookId, sections] : db().selectAllSections(language())) {
        QHash<QString, SectionList>& byParent = all.sectionsByBook[bookId];
        for (auto& section : sections) {
            // The parent code is read here, before the move below empties the section pointer.
            SectionList& siblings = byParent[section->parentCode];
            if (siblings.empty())
                siblings.reserve(16); // most levels in one go
            siblings.push_back(std::move(section));
        }
    }
}

// Every category below the roots, level by level, with the same read the lazy
// path uses for one category, so the walk meets the same tree in the same order.
void CatalogCategoriesModel::readSubcategories(CatalogAllData& all, const std::vector<TreeModelItemPtr>& roots) const
{
    std::vector<int> pending;
    for (const TreeModelItemPtr& root : roots) {
        const auto item = std::static_pointer_cast<Item>(root);
        // Filter results can put books among the roots; they have no subcategories to walk.
        if (item->type == C::Category)
            pending.push_back(item->category->id);
    }
    while (!pending.empty()) {
        // Takes the id added last: with roots 1 and 2, category 2 and its descendants are read
        // before 1. This affects only the order of the queries, as each list is stored under its
        // own parent id.
        const int id = pending.back();
        pending.pop_back();
        // An id reachable by two paths is read once, and a cycle in the categories cannot keep the
        // loop running. The entry is created even when the category has no children, so leaves
        // count as visited too.
        if (all.subcategories.count(id))
            continue;
        CategoryList& children = all.subcategories[id];
        children = db().selectCategoryNames(id, language(), true, false, true, nullptr);
        for (const auto& child : children)
            pending.push_back(child->id);
    }
}

const CatalogCategoriesModel::CatalogAllData& CatalogCategoriesModel::allData() const
{
    // Reached when the flag was turned on after the roots were loaded, or when the last root load
    // failed before its snapshot was stored.
    if (!m_allData)
        throw Exception("m_loadAllData=0");
    return *m_allData;
}

// Returns a reference either into the snapshot, without a copy, or to the caller's read, which the
// query fills. The caller must keep read alive as long as it uses the result. books() and
// sections() follow the same pattern.
const CatalogCategoriesModel::CategoryList& CatalogCategoriesModel::subcategories(int categoryId,
                                                                                 CategoryList& read) const
{
    if (m_loadAllData)
        return allData().children(categoryId);
    return read = db().selectCategoryNames(categoryId, language(), true, false, true, nullptr);
}

int CatalogCategoriesModel::subcategoryCount(int categoryId) const
{
    if (m_loadAllData)
        return int(allData().children(categoryId).size());
    return db().selectCategoriesCount(categoryId, language(), true, nullptr);
}

const CatalogCategoriesModel::BookList& CatalogCategoriesModel::books(int categoryId, BookList& read) const
{
    if (m_loadAllData)
        return allData().books(categoryId);
    // Matters only for lazy reads; with a snapshot, the books come as readBooksAndSections stored
    // them.
    if (m_bookNamesOnly)
        return read = db().selectBookNamesByCategory(categoryId, language());
    return read = db().selectBooksByCategory(categoryId, language(), nullptr);
}

int CatalogCategoriesModel::bookCount(int categoryId) const
{
    if (m_loadAllData)
        return int(allData().books(categoryId).size());
    return db().selectBooksCountByCategory(categoryId, language(), nullptr);
}

const CatalogCategoriesModel::SectionList& CatalogCategoriesModel::sections(int bookId, const QString& parentCode,
                                                                           SectionList& read) const
{
    if (m_loadAllData)
        return allData().sections(bookId, parentCode);
    return read = db().selectChildSections(bookId, language(), parentCode);
}

int CatalogCategoriesModel::sectionCount(int bookId, const QString& parentCode) const
{
    if (m_loadAllData)
        return int(allData().sections(bookId, parentCode).size());
    return db().selectChildSectionsCount(bookId, language(), parentCode);
}

void CatalogCategoriesModel::loadChildCount(const TreeModelItemPtr& treeItem) const
{
    guardCount(treeItem, [&] {
        const std::shared_ptr<Item> item = itemAs<Item>(treeItem);
        switch (item->type) {
        case C::Category:
            // Has to match what loadChildren adds: 3 subcategories and 5 books give 8, and the
            // same 8 items are adopted there.
            return subcategoryCount(item->category->id) + bookCount(item->category->id);
        case C::Book:
            // A book has no section code of its own, so its direct sections are requested with an
            // empty parent code.
            return sectionCount(item->bookId, QString());
        case C::Section:
            return sectionCount(item->bookId, item->section->code);
        default:
            throwInvalidType();
        }
    });
}

void CatalogCategoriesModel::loadChildren(const TreeModelItemPtr& treeItem) const
{
    guardLoad(treeItem, [&] {
        const std::shared_ptr<Item> item = itemAs<Item>(treeItem);
        switch (item->type) {
        case C::Category: {
            // These locals back the references below in lazy mode, so they must outlive both
            // loops. With a snapshot they stay empty.
            CategoryList readCategories;
            BookList readBooks;
            const CategoryList& categories = subcategories(item->category->id, readCategories);
            const BookList& bookList = books(item->category->id, readBooks);
            treeItem->children.reserve(categories.size() + bookList.size());
            for (const auto& category : categories)
                adopt(treeItem, categoryItem(category));
            for (const auto& book : bookList)
                adopt(treeItem, Item::makeBook<Item>(book));
            return;
        }
        case C::Book:
        case C::Section: {
            SectionList read;
            const SectionList& sectionList =
                sections(item->bookId, item->type == C::Book ? QString() : item->section->code, read);
            treeItem->children.reserve(sectionList.size());
            // Section records are looked up by book and code, so the book id is handed down to
            // each child for its own later lookups.
            for (const auto& section : sectionList)
                adopt(treeItem, Item::makeSection<Item>(section, item->bookId));
            return;
        }
        default:
            throwInvalidType();
        }
    });
}

QVariant CatalogCategoriesModel::data(const QModelIndex& index, int role) const
{
    if (role == GetIndexRole)
        return QVariant::fromValue(index);
    const auto item = catalogItem<Item>(index);
    if (!item)
        return {};
    // Each flag demands both the type and its record. Past the check below exactly one is true, so
    // "neither category nor book" safely implies a section with a record.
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
    case IdRole:
        if (category)
            return item->category->id;
        // The two ids are an int and a string, which share no common type, hence the explicit
        // QVariant on both sides. A section's code identifies it only within its book; BookIdRole
        // supplies the other half.
        return book ? QVariant(item->bookId) : QVariant(item->section->code);
    case Qt::DisplayRole:
    case DisplayTextRole:
        if (category)
            return nameInLanguage(item->category->names);
        return book ? item->book->shortName : item->section->name;
    case BookIdRole:
        return category ? QVariant() : QVariant(item->bookId);
    default:
        return {};
    }
}
