/*
 * Flattens a source tree into the list of rows a view should show, and keeps expansion and check
 * states itself instead of in the source. m_rows holds the shown items in display order, each row
 * followed by its deeper descendants; m_visibleItems finds the same items by source index.
 * expand() and collapse() insert or remove the run below a row, and a collapsed row may keep its
 * former rows in savedChildren. setCheckState() therefore has to reach both listed and saved rows
 * before it works up through the ancestors. setSourceModel() rebuilds the top level and the role
 * tables inside one model reset.
 */
#include "models/TreeViewProxyModel.h"

#include "core/OverrideCursorGuard.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace {

const QVector<int> kCheckStateRoles{TreeViewProxyModel::CheckStateRole};
const QVector<int> kExpandedRoles{TreeViewProxyModel::IsExpandedRole};
const QVector<int> kHasChildrenRoles{TreeViewProxyModel::HasChildrenRole};

} // namespace

// Mixes the four values that QModelIndex compares for equality: model, internal id, row and
// column. The row is part of the key, so a source index whose row has changed no longer matches an
// entry stored under the old one.
std::size_t TreeViewProxyModel::IndexHash::operator()(const QModelIndex& index) const
{
    std::size_t seed = std::hash<const void*>()(index.model());
    auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<quintptr>()(index.internalId()));
    combine(std::hash<int>()(index.row()));
    combine(std::hash<int>()(index.column()));
    return seed;
}

TreeViewProxyModel::TreeViewProxyModel(QObject* parent)
    : QAbstractProxyModel(parent)
{
}

TreeViewProxyModel::~TreeViewProxyModel() = default;

QModelIndex TreeViewProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= int(m_rows.size()))
        return {};
    // The index carries only a row number, no item pointer; once rows are inserted or removed
    // above it, the same index names another row.
    return createIndex(row, column);
}

QModelIndex TreeViewProxyModel::parent(const QModelIndex&) const
{
    return {};
}

// The list is flat: every row's sibling is the row itself.
QModelIndex TreeViewProxyModel::sibling(int row, int column, const QModelIndex&) const
{
    return index(row, column);
}

int TreeViewProxyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TreeViewProxyModel::columnCount(const QModelIndex& parent) const
{
    if (!sourceModel())
        return 0;
    return sourceModel()->columnCount(mapToSource(parent));
}

// The list is flat: only the invisible root has children (its rows).
bool TreeViewProxyModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_rows.empty();
}

QVariant TreeViewProxyModel::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case DepthRole:
    case HasChildrenRole:
    case IsExpandedRole:
    case CheckableRole:
    case CheckStateRole: {
        ItemPtr item = rowItem(index);
        // With no row behind the index, the yes-or-no roles answer false, while depth and check
        // state stay empty.
        if (!item)
            return role == DepthRole || role == CheckStateRole ? QVariant() : QVariant(false);
        if (role == DepthRole)
            return item->depth;
        // Asked from the source on each read, which may make a lazy source count the children.
        if (role == HasChildrenRole)
            return sourceModel()->hasChildren(item->sourceIndex);
        if (role == IsExpandedRole)
            return item->isExpanded;
        if (role == CheckableRole)
            return isCheckable(item->sourceIndex);
        return item->checkState;
    }
    case IndexRole:
        return QVariant::fromValue(index);
    default:
        return QAbstractProxyModel::data(index, role);
    }
}

bool TreeViewProxyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role == IsExpandedRole) {
        if (value.toBool())
            expand(index);
        else
            collapse(index);
        return true;
    }
    if (role == CheckStateRole) {
        bool ok = false;
        // The number is taken as a Qt::CheckState: 2 checks and 0 unchecks, while a boolean true
        // converts to 1, Qt::PartiallyChecked, which setCheckState() refuses. A value that is no
        // number unchecks.
        const int state = value.toInt(&ok);
        return setCheckState(index, Qt::CheckState(ok ? state : Qt::Unchecked));
    }
    return QAbstractProxyModel::setData(index, value, role);
}

QHash<int, QByteArray> TreeViewProxyModel::roleNames() const
{
    return m_roleNames;
}

void TreeViewProxyModel::setSourceModel(QAbstractItemModel* model)
{
    if (model == sourceModel())
        return;
    beginResetModel();
    // The old source must be cut off first; its signals would otherwise still reach the slots and
    // alter rows built from the new source.
    for (const auto& connection : m_sourceConnections)
        disconnect(connection);
    m_sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(model);
    rebuildRows();
    if (model) {
        m_sourceConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, &TreeViewProxyModel::onRowsInserted),
            connect(model, &QAbstractItemModel::rowsRemoved, this, &TreeViewProxyModel::onRowsRemoved),
            connect(model, &QAbstractItemModel::columnsInserted, this, &TreeViewProxyModel::onColumnsInserted),
            connect(model, &QAbstractItemModel::columnsRemoved, this, &TreeViewProxyModel::onColumnsRemoved),
            connect(model, &QAbstractItemModel::modelReset, this, &TreeViewProxyModel::onModelReset),
            connect(model, &QAbstractItemModel::rowsMoved, this, &TreeViewProxyModel::onRowsMoved),
            connect(model, &QAbstractItemModel::columnsMoved, this, &TreeViewProxyModel::onColumnsMoved),
            connect(model, &QAbstractItemModel::dataChanged, this, &TreeViewProxyModel::onDataChanged),
            // A source destroyed before the view (QML tears down in any order)
            // must not leave rows on its freed items.
            connect(model, &QObject::destroyed, this, &TreeViewProxyModel::onSourceDestroyed),
        };
    }
    m_roleNames = model ? model->roleNames() : QHash<int, QByteArray>();
    // insert() replaces an entry with the same number, so on a clash the proxy's roles win over
    // the source's.
    m_roleNames.insert(DepthRole, "depth");
    m_roleNames.insert(HasChildrenRole, "hasChildren");
    m_roleNames.insert(IsExpandedRole, "isExpanded");
    m_roleNames.insert(CheckableRole, "checkable");
    m_roleNames.insert(CheckStateRole, "checkState");
    m_roleNames.insert(IndexRole, "index");
    m_roleNumbers.clear();
    for (auto it = m_roleNames.cbegin(); it != m_roleNames.cend(); ++it)
        m_roleNumbers.emplace(QString::fromUtf8(it.value()), it.key());
    m_rowsNumbered = false;
    endResetModel();
}

void TreeViewProxyModel::onSourceDestroyed()
{
    beginResetModel();
    // No disconnect is needed: Qt drops the connections of a destroyed sender itself.
    m_sourceConnections.clear();
    m_visibleItems.clear();
    m_rows.clear();
    m_rowsNumbered = false;
    endResetModel();
}

// Makes fresh items for the top level only, so earlier expansion, check states and saved rows are
// dropped. It sends no notices of its own and must run inside a model reset, after the base class
// has taken the new source.
void TreeViewProxyModel::rebuildRows()
{
    m_visibleItems.clear();
    m_rows.clear();
    m_rowsNumbered = false;
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return;
    const int count = source->rowCount();
    for (int r = 0; r < count; ++r) {
        const QModelIndex sourceIndex = source->index(r, 0);
        if (!sourceIndex.isValid())
            continue;
        ItemPtr item = newRowItem(nullptr, sourceIndex, 0);
        addVisible(item);
        m_rows.push_back(item);
    }
}

QModelIndex TreeViewProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    ItemPtr item = rowItem(proxyIndex);
    return item ? item->sourceIndex : QModelIndex();
}

QModelIndex TreeViewProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // Brings item->row up to date first. A source item under a collapsed row is not in
    // m_visibleItems and gives an invalid index.
    numberRows();
    auto it = m_visibleItems.find(sourceIndex);
    if (it == m_visibleItems.end())
        return {};
    return index(it->second->row, 0);
}

// Code that changes m_rows must clear m_rowsNumbered; the next lookup then pays for one pass over
// the list. Expanding 100 rows in a row with no lookup between them thus costs one pass, not 100.
void TreeViewProxyModel::numberRows() const
{
    if (m_rowsNumbered)
        return;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->row = int(i);
    m_rowsNumbered = true;
}

TreeViewProxyModel::ItemPtr TreeViewProxyModel::rowItem(const QModelIndex& proxyIndex) const
{
    // Also turns away indexes of other models and old ones whose row lies past the present end.
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= int(m_rows.size()))
        return {};
    return m_rows[std::size_t(proxyIndex.row())];
}

bool TreeViewProxyModel::isCheckable(const QModelIndex& sourceIndex) const
{
    return sourceModel() && (sourceModel()->flags(sourceIndex) & Qt::ItemIsUserCheckable);
}

void TreeViewProxyModel::addVisible(const ItemPtr& item)
{
    m_visibleItems[item->sourceIndex] = item;
}

bool TreeViewProxyModel::removeVisible(const ItemPtr& item)
{
    auto it = m_visibleItems.find(item->sourceIndex);
    // An entry that meanwhile belongs to a different item for the same source index is left in
    // place.
    if (it == m_visibleItems.end() || it->second != item)
        return false;
    m_visibleItems.erase(it);
    return true;
}

TreeViewProxyModel::ItemPtr TreeViewProxyModel::newRowItem(const ItemPtr& parent, const QModelIndex& sourceIndex,
                                                           int depth) const
{
    auto item = std::make_shared<Item>();
    // Held weakly, since a collapsed parent owns its children through savedChildren and a strong
    // pointer back would keep both alive for good.
    item->parent = parent;
    item->sourceIndex = sourceIndex;
    item->depth = depth;
    return item;
}

void TreeViewProxyModel::notifyRow(const ItemPtr& item, const QVector<int>& roles)
{
    auto it = std::find(m_rows.begin(), m_rows.end(), item);
    if (it == m_rows.end())
        return;
    const QModelIndex rowIndex = index(int(it - m_rows.begin()), 0);
    emit dataChanged(rowIndex, rowIndex, roles);
}

QVariant TreeViewProxyModel::getData(const QModelIndex& index, const QString& role) const
{
    auto it = m_roleNumbers.find(role);
    if (it == m_roleNumbers.end())
        return {};
    return data(index, it->second);
}

void TreeViewProxyModel::expand(const QModelIndex& proxyIndex)
{
    ItemPtr item = rowItem(proxyIndex);
    if (!item || item->isExpanded)
        return;
    QAbstractItemModel* source = sourceModel();
    const QModelIndex s = item->sourceIndex;
    if (!source->hasChildren(s) || source->rowCount(s) < 1)
        return;

    std::vector<ItemPtr> newRows;
    if (!item->savedChildren.empty()) {
        // The remembered subtree, depth first, every remembered expanded row
        // showing its own children again.
        std::deque<ItemPtr> queue(item->savedChildren.begin(), item->savedChildren.end());
        item->savedChildren.clear();
        // An expanded entry puts its saved children at the front, which gives display order. With
        // saved B (expanded, holding C and D) and E, the queue goes from B, E to C, D, E, and the
        // new rows become B, C, D, E.
        while (!queue.empty()) {
            ItemPtr entry = queue.front();
            queue.pop_front();
            if (entry->isExpanded) {
                queue.insert(queue.begin(), entry->savedChildren.begin(), entry->savedChildren.end());
                entry->savedChildren.clear();
            }
            addVisible(entry);
            newRows.push_back(entry);
        }
    } else {
        // The count is read again after each index: the first one loads the
        // level, and a load may deliver fewer children than it counted. Rows
        // are made only for indexes the source gives.
        for (int r = 0; r < source->rowCount(s); ++r) {
            const QModelIndex childIndex = source->index(r, 0, s);
            if (!childIndex.isValid())
                continue;
            ItemPtr child = newRowItem(item, childIndex, item->depth + 1);
            addVisible(child);
            newRows.push_back(child);
        }
        // Fresh items know nothing of their parent's check, so a checked row hands it on now.
        // Saved children need no such step: setCheckState() has already updated them through
        // applyToSaved().
        if (isCheckable(s) && item->checkState == Qt::Checked) {
            for (const ItemPtr& child : newRows)
                if (isCheckable(child->sourceIndex))
                    child->checkState = Qt::Checked;
        }
    }

    const int row = proxyIndex.row();
    if (newRows.empty()) {
        // The source had nothing to show after all: its expander must go.
        emit dataChanged(proxyIndex, proxyIndex, kHasChildrenRoles);
        return;
    }
    const int k = int(newRows.size());
    // Expanding row 4 with 3 new rows announces rows 5 to 7.
    beginInsertRows(QModelIndex(), row + 1, row + k);
    m_rows.insert(m_rows.begin() + row + 1, newRows.begin(), newRows.end());
    endInsertRows();

    item->isExpanded = true;
    m_rowsNumbered = false;
    const QModelIndex rowIndex = index(row, 0);
    emit dataChanged(rowIndex, rowIndex, kExpandedRoles);
}

void TreeViewProxyModel::collapse(const QModelIndex& proxyIndex)
{
    ItemPtr item = rowItem(proxyIndex);
    if (!item || !item->isExpanded)
        return;
    const int row = proxyIndex.row();
    std::size_t end = std::size_t(row) + 1;
    // The subtree is the run of deeper rows right after this one. Each goes back to its own
    // parent's savedChildren in order, the layout expand() unfolds: for A over B (with C and D)
    // and E, A saves B and E, while B saves C and D.
    for (; end < m_rows.size() && m_rows[end]->depth > item->depth; ++end) {
        const ItemPtr& descendant = m_rows[end];
        if (ItemPtr parent = descendant->parent.lock()) {
            if (!removeVisible(descendant))
                qWarning("TreeViewProxyModel::collapse: Error 1");
            parent->savedChildren.push_back(descendant);
        } else {
            qWarning("TreeViewProxyModel::collapse: Error 2");
        }
    }
    // In that example k is 4 but A saved only 2 rows, so the test below keeps them.
    const int k = int(end) - row - 1;
    // Nothing worth remembering (no child was expanded, no check state below):
    // the next expansion reads the children from the source again. An
    // ancestor's state says whether any descendant is checked, checkable or not.
    if (k == int(item->savedChildren.size()) && item->checkState == Qt::Unchecked)
        item->savedChildren.clear();

    // Without this test, an expanded row with nothing left below it would announce an empty range.
    if (k > 0) {
        beginRemoveRows(QModelIndex(), row + 1, row + k);
        m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + row + 1 + k);
        endRemoveRows();
    }
    item->isExpanded = false;
    m_rowsNumbered = false;
    const QModelIndex rowIndex = index(row, 0);
    emit dataChanged(rowIndex, rowIndex, kExpandedRoles);
}

bool TreeViewProxyModel::isExpanded(const QModelIndex& index) const
{
    ItemPtr item = rowItem(index);
    return item && item->isExpanded;
}

void TreeViewProxyModel::expandAll()
{
    OverrideCursorGuard cursor(Qt::WaitCursor);
    // rowCount() is read again on each pass, so rows just inserted are expanded in their turn;
    // this goes down the whole tree and makes a lazy source load it.
    for (int row = 0; row < rowCount(); ++row)
        expand(index(row, 0));
}

void TreeViewProxyModel::collapseAll()
{
    OverrideCursorGuard cursor(Qt::WaitCursor);
    int row = rowCount() - 1;
    // Going upwards closes inner rows before outer ones, so the rows an outer one saves are saved
    // as collapsed. std::min() keeps the position inside the list should it have shrunk past the
    // current row.
    while (row >= 0) {
        collapse(index(row, 0));
        row = std::min(rowCount(), row) - 1;
    }
}

bool TreeViewProxyModel::setCheckState(const QModelIndex& proxyIndex, Qt::CheckState checkState)
{
    ItemPtr item = rowItem(proxyIndex);
    if (!item || !isCheckable(item->sourceIndex))
        return false;
    // Partial is a result worked out for ancestors further down, so it is not accepted as a
    // request.
    if (checkState != Qt::Unchecked && checkState != Qt::Checked) {
        qWarning("TreeViewProxyModel::setCheckState: Invalid checkState");
        return false;
    }
    const int row = proxyIndex.row();
    item->checkState = checkState;

    // Downwards.
    if (item->isExpanded) {
        std::size_t end = std::size_t(row) + 1;
        for (; end < m_rows.size() && m_rows[end]->depth > item->depth; ++end) {
            Item& descendant = *m_rows[end];
            if (isCheckable(descendant.sourceIndex)) {
                descendant.checkState = checkState;
                // An expanded descendant has its children in the list, where this loop meets them;
                // a collapsed one may hold them in savedChildren.
                if (!descendant.isExpanded)
                    applyToSaved(descendant, checkState);
            }
        }
        // One signal covers the row and its run: row 2 with three rows below it has end 6 and
        // reports rows 2 to 5.
        emit dataChanged(index(row, 0), index(int(end) - 1, 0), kCheckStateRoles);
    } else {
        applyToSaved(*item, checkState);
        emit dataChanged(proxyIndex, proxyIndex, kCheckStateRoles);
    }

    // Upwards: every ancestor from its direct children in the list.
    bool ok = true;
    int carried = checkState;
    int position = row;
    // A parent stands above its children in the list, so each search starts just above the row
    // handled last.
    for (ItemPtr parent = item->parent.lock(); parent; parent = parent->parent.lock()) {
        int parentRow = position - 1;
        while (parentRow >= 0 && m_rows[std::size_t(parentRow)] != parent)
            --parentRow;
        if (parentRow < 0) {
            qCritical("setCheckState: Error 0x58956432");
            ok = false;
            break;
        }
        int state = Qt::PartiallyChecked;
        // A partly checked child makes its parent partly checked whatever the siblings are, so
        // counting is skipped.
        if (carried != Qt::PartiallyChecked) {
            int children = 0;
            int checked = 0;
            for (std::size_t i = std::size_t(parentRow) + 1; i < m_rows.size() && m_rows[i]->depth > parent->depth; ++i) {
                if (m_rows[i]->depth != parent->depth + 1)
                    continue;
                ++children;
                if (m_rows[i]->checkState == Qt::Checked)
                    ++checked;
            }
            state = checked == 0 ? Qt::Unchecked : checked == children ? Qt::Checked : Qt::PartiallyChecked;
        }
        // An ancestor that keeps its state sends no signal, yet the walk goes on above it.
        if (state != parent->checkState) {
            parent->checkState = state;
            const QModelIndex parentIndex = index(parentRow, 0);
            emit dataChanged(parentIndex, parentIndex, kCheckStateRoles);
        }
        carried = state;
        position = parentRow;
    }

    // checkAll() and uncheckAll() would otherwise cause a signal for each top-level row they
    // change; they send a single one at the end.
    if (!m_bulkCheck) {
        if (checkState == Qt::Checked)
            emit itemChecked(proxyIndex);
        else
            emit itemUnchecked(proxyIndex);
    }
    return ok;
}

// Recurses through rows saved under saved rows. No dataChanged is sent, as these rows are not in
// the list; their new states show when expand() brings them back.
void TreeViewProxyModel::applyToSaved(Item& item, int state)
{
    for (const ItemPtr& child : item.savedChildren) {
        if (!isCheckable(child->sourceIndex))
            continue;
        child->checkState = state;
        applyToSaved(*child, state);
    }
}

void TreeViewProxyModel::checkAll()
{
    m_bulkCheck = true;
    setAllCheckState(Qt::Checked);
    // Cleared before the signal, so a slot of allChecked() that checks a single row gets that
    // row's own signal again.
    m_bulkCheck = false;
    emit allChecked();
}

void TreeViewProxyModel::uncheckAll()
{
    m_bulkCheck = true;
    setAllCheckState(Qt::Unchecked);
    m_bulkCheck = false;
    emit allUnchecked();
}

// Only top-level rows are set directly; setCheckState() carries the state down to listed and saved
// rows, and expand() hands Checked on to children fetched later. A top-level row that is not
// checkable is left alone with everything below it.
void TreeViewProxyModel::setAllCheckState(Qt::CheckState state)
{
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return;
    const int count = source->rowCount();
    for (int r = 0; r < count; ++r) {
        const QModelIndex p = mapFromSource(source->index(r, 0));
        if (p.isValid())
            setCheckState(p, state);
        else
            qWarning("TreeViewProxyModel::setAllCheckState: Index error");
    }
}
