/*
 * Serves a tree of shared items to Qt views and fetches each level only when asked. An index
 * carries a raw pointer to its item, which getItem() checks and turns back into a shared pointer.
 * rowCount() and hasChildren() get an unknown count through loadChildCount(), while index() gets
 * missing children through loadChildren(); both hooks write into the item, so even the const calls
 * change the tree's state. Root items live in m_rootItems, others in their parent's children, so
 * inserting and removing first pick the container and then change it between Qt's begin and end
 * notices. forEach() and removeIf() share one walk over loaded levels.
 */
#include "models/TreeModelBase.h"

#include "database/DatabasePool.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <queue>
#include <thread>

namespace {

// The GUI thread's own connection; models made elsewhere are given theirs.
std::shared_ptr<TarnolixDB> guiThreadDatabase()
{
    DatabasePool* pool = databasePool();
    QCoreApplication* app = QCoreApplication::instance();
    // Both pointers are tested before app->thread() is read, so a model made without a pool,
    // without an application object or on another thread starts with an empty m_db.
    if (!pool || !app || QThread::currentThread() != app->thread())
        return {};
    return pool->database(std::this_thread::get_id(), false, DatabasePool::kInteractiveBusyTimeoutMs);
}

using ItemVector = std::vector<TreeModelBase::TreeModelItemPtr>;

// What the navigation calls check of a parent index: that it is this model's.
// Checking its place as well walks up to the root through parent() and
// rowCount() on every call, which a walk over a deep tree pays at every node;
// an index this model handed out is in its place anyway.
constexpr QAbstractItemModel::CheckIndexOptions kOwnIndex =
    QAbstractItemModel::CheckIndexOption::IndexIsValid | QAbstractItemModel::CheckIndexOption::DoNotUseParent;

// Linear search by address; -1 means the item is not in this container, and callers must test for
// it before building an index.
int rowOf(const ItemVector& items, const TreeModelBase::TreeModelItem* item)
{
    auto it = std::find_if(items.begin(), items.end(),
                           [item](const auto& candidate) { return candidate.get() == item; });
    return it == items.end() ? -1 : int(it - items.begin());
}

} // namespace

TreeModelBase::TreeModelItem::~TreeModelItem() = default;

TreeModelBase::TreeModelBase(std::shared_ptr<TarnolixDB> db, QObject* parent)
    : QAbstractItemModel(parent)
    , m_db(std::move(db))
{
}

TreeModelBase::TreeModelBase(QObject* parent)
    : TreeModelBase(guiThreadDatabase(), parent)
{
}

TreeModelBase::~TreeModelBase() = default;

QModelIndex TreeModelBase::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0)
        return {};
    const ItemVector* candidates = &m_rootItems;
    if (parent.isValid()) {
        TreeModelItemPtr item = getItem(parent, kOwnIndex);
        if (!item)
            return {};
        // Must come before the size test below: rowCount() may only have counted so far, leaving
        // children empty. That test uses the real vector, so a load that delivered fewer items
        // than were counted gives an invalid index.
        if (!item->childrenLoaded())
            loadChildren(item);
        candidates = &item->children;
    }
    if (row >= int(candidates->size()))
        return {};
    return createIndex(row, column, (*candidates)[std::size_t(row)].get());
}

QModelIndex TreeModelBase::parent(const QModelIndex& child) const
{
    // The full check would call parent() again and recurse without end, hence DoNotUseParent.
    TreeModelItemPtr item = getItem(child, CheckIndexOption::IndexIsValid | CheckIndexOption::DoNotUseParent);
    if (!item)
        return {};
    TreeModelItemPtr parentItem = item->parent.lock();
    if (!parentItem)
        return {};
    // The new index needs the parent's own row, so the parent is looked up among its siblings,
    // which are the root items when there is no grandparent. A parent at position 2 there gives
    // index (2, 0).
    TreeModelItemPtr grandparent = parentItem->parent.lock();
    const int row = rowOf(grandparent ? grandparent->children : m_rootItems, parentItem.get());
    if (row < 0)
        return {};
    return createIndex(row, 0, parentItem.get());
}

int TreeModelBase::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_rootItems.size());
    TreeModelItemPtr item = getItem(parent, kOwnIndex);
    if (!item)
        return 0;
    // Counting is enough here; the children stay unloaded until index() is called below this item.
    if (!item->countKnown())
        loadChildCount(item);
    return item->childCount;
}

int TreeModelBase::columnCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    // Checking the index's place too would ask for its parent's columns
    // again: a check at depth d would cost 2^d checks above it.
    return checkIndex(parent, kOwnIndex) ? 1 : 0;
}

bool TreeModelBase::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_rootItems.empty();
    TreeModelItemPtr item = getItem(parent, kOwnIndex);
    return item && itemHasChildren(item);
}

Qt::ItemFlags TreeModelBase::flags(const QModelIndex& index) const
{
    if (index.isValid() && checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

bool TreeModelBase::itemHasChildren(const TreeModelItemPtr& item) const
{
    if (!item->countKnown())
        loadChildCount(item);
    return item->childCount > 0;
}

void TreeModelBase::clear()
{
    // An empty model would announce the range 0 to -1, which beginRemoveRows() does not accept.
    if (m_rootItems.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_rootItems.size()) - 1);
    m_rootItems.clear();
    endRemoveRows();
}

void TreeModelBase::loadRootItems()
{
    clear();
    // The hook fills a local vector so that m_rootItems changes only between the insert notices,
    // once the number of rows is known.
    ItemVector items;
    loadRootItems(items);
    if (items.empty())
        return;
    beginInsertRows(QModelIndex(), 0, int(items.size()) - 1);
    m_rootItems = std::move(items);
    endInsertRows();
}

bool TreeModelBase::insertItem(const QModelIndex& parentIndex, int row, const TreeModelItemPtr& item)
{
    return insertItems(parentIndex, row, {item});
}

bool TreeModelBase::insertItems(const QModelIndex& parentIndex, int row, const std::vector<TreeModelItemPtr>& items)
{
    TreeModelItemPtr parentItem = getItem(parentIndex);
    if (parentIndex.isValid() && !parentItem) {
        qCritical("TreeModelBase::insertItem: Error 1");
        return false;
    }
    // A later loadChildren() replaces the whole vector, so an item put into an unloaded parent
    // would be lost.
    if (parentItem && !parentItem->childrenLoaded()) {
        qCritical("TreeModelBase::insertItem: Error 2");
        return false;
    }
    ItemVector& container = parentItem ? parentItem->children : m_rootItems;
    if (row < 0 || row > int(container.size())) {
        qCritical("TreeModelBase::insertItem: Error 3");
        return false;
    }
    if (items.empty())
        return true;
    // Done before the notices because views may call parent() on the new rows as soon as
    // endInsertRows() runs. For a root insert parentItem is null, which leaves the weak pointer
    // empty, the mark of a root item.
    for (const auto& item : items)
        item->parent = parentItem;
    // The last row is inclusive: 3 items at row 2 are announced as rows 2 to 4.
    beginInsertRows(parentIndex, row, row + int(items.size()) - 1);
    container.insert(container.begin() + row, items.begin(), items.end());
    // rowCount() answers from childCount, so it must match the vector before endInsertRows() lets
    // views read it.
    if (parentItem)
        parentItem->childCount += int(items.size());
    endInsertRows();
    return true;
}

bool TreeModelBase::removeItem(const QModelIndex& index)
{
    TreeModelItemPtr item = getItem(index);
    if (!item) {
        qCritical("TreeModelBase::removeItem: Error 1");
        return false;
    }
    TreeModelItemPtr parentItem = item->parent.lock();
    // parent() returns an invalid index both for a root item and when its lookup fails; comparing
    // it with the item's own parent pointer tells the two apart.
    const QModelIndex parentIndex = parent(index);
    if (parentItem && !parentIndex.isValid()) {
        qCritical("TreeModelBase::removeItem: Error 2");
        return false;
    }
    if (!parentItem && parentIndex.isValid()) {
        qCritical("TreeModelBase::removeItem: Error 3");
        return false;
    }
    ItemVector& container = parentItem ? parentItem->children : m_rootItems;
    // Searched by address, since the check in getItem() shows only that the index's row is in
    // range, not that this item still sits there.
    const int row = rowOf(container, item.get());
    if (row < 0) {
        qCritical("TreeModelBase::removeItem: Error 4");
        return false;
    }
    beginRemoveRows(parentIndex, row, row);
    container.erase(container.begin() + row);
    if (parentItem)
        --parentItem->childCount;
    endRemoveRows();
    return true;
}

// The one breadth-first walk behind forEach and removeIf; `visit` says how to go on.
template <typename Visit>
void TreeModelBase::walkLoaded(Visit&& visit, const char* getItemWarning)
{
    // Queued indexes survive the removals removeIf() makes: a removal shifts only later siblings,
    // while those queued from this level lie before the current row, and a removed item's children
    // were not queued yet.
    std::queue<QModelIndex> parents;
    parents.push(QModelIndex());
    while (!parents.empty()) {
        const QModelIndex parentIndex = parents.front();
        parents.pop();
        int n = rowCount(parentIndex);
        for (int row = 0; row < n;) {
            const QModelIndex child = index(row, 0, parentIndex);
            TreeModelItemPtr item = getItem(child);
            if (!item) {
                qWarning("%s", getItemWarning);
                ++row;
                continue;
            }
            switch (visit(ItemInfo{parentIndex, child, item})) {
            case Walk::Stop:
                return;
            // With 3 rows and row 1 removed, n becomes 2 and row stays 1, which is now the former
            // row 2.
            case Walk::Removed: // the next sibling has moved into this row
                n = rowCount(parentIndex);
                continue;
            case Walk::RemoveFailed:
                n = rowCount(parentIndex);
                ++row;
                continue;
            case Walk::Descend:
                // Only loaded items are queued, so the rowCount() and index() calls above find
                // their data in place and trigger no hook.
                if (item->childrenLoaded())
                    parents.push(child);
                ++row;
                continue;
            }
        }
    }
}

void TreeModelBase::forEach(const std::function<void(const ItemInfo&)>& callback)
{
    visitLoaded(callback);
}

std::optional<TreeModelBase::ItemInfo> TreeModelBase::forEach(const std::function<bool(const ItemInfo&)>& callback)
{
    return findLoaded(callback);
}

void TreeModelBase::visitLoaded(const std::function<void(const ItemInfo&)>& callback)
{
    walkLoaded([&](const ItemInfo& info) {
        callback(info);
        return Walk::Descend;
    }, "TreeModelBase::forEach: getItem failed");
}

std::optional<TreeModelBase::ItemInfo> TreeModelBase::findLoaded(const std::function<bool(const ItemInfo&)>& callback)
{
    std::optional<ItemInfo> found;
    walkLoaded([&](const ItemInfo& info) {
        if (!callback(info))
            return Walk::Descend;
        found = info;
        return Walk::Stop;
    }, "TreeModelBase::forEach: getItem failed");
    return found;
}

void TreeModelBase::removeIf(const std::function<bool(const ItemInfo&)>& callback)
{
    walkLoaded([&](const ItemInfo& info) {
        if (!callback(info))
            return Walk::Descend;
        if (removeItem(info.index))
            return Walk::Removed;
        qWarning("TreeModelBase::removeIf: removeItem failed");
        return Walk::RemoveFailed;
    }, "TreeModelBase::removeIf: getItem failed");
}

TreeModelBase::TreeModelItemPtr TreeModelBase::getItem(const QModelIndex& index, CheckIndexOptions options) const
{
    if (!index.isValid() || !checkIndex(index, options) || !index.internalPointer())
        return {};
    // Works only for items owned by a shared pointer; the raw pointer in the index keeps nothing
    // alive by itself.
    return static_cast<TreeModelItem*>(index.internalPointer())->shared_from_this();
}
