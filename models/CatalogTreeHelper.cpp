/*
 * Keeps what a catalogue tree shows in step with its tab, its filter text and its check states.
 * Setters store their input, tell listeners of a change and hand the language, model and proxy on
 * to the check-state manager. Tab and page signals do not reread the path at once: they arm a zero
 * timer whose event rebuilds the path sets, and isExistsInParentHierarchy answers from those. The
 * filter text is expanded into variants that processText looks for in a name. Restoring ticks
 * walks the proxy's flat rows and reads the manager's shared store under its mutex.
 */
#include "models/CatalogTreeHelper.h"

#include "core/Exception.h"
#include "core/ItemPath.h"
#include "core/TextNormalization.h"
#include "models/CatalogModelBase.h"
#include "models/CatalogTreeCheckerMngr.h"
#include "models/TreeViewProxyModel.h"

#include <QColor>
#include <QTimerEvent>

using C = TarnolixConstants;

CatalogTreeHelper::CatalogTreeHelper(QObject* parent)
    : CatalogTreeHelper(nullptr, nullptr, parent)
{
}

// The highlight colour goes into the opening tag as a hex name, 201, 156, 102 giving #c99c66. The
// checker is a child of this object, so the QObject base deletes it and the destructor below has
// nothing to do.
CatalogTreeHelper::CatalogTreeHelper(QThread* workerThread, std::shared_ptr<TarnolixDB> workerDb, QObject* parent)
    : QObject(parent)
    , m_prefix(QStringLiteral("<font color=\"%1\">").arg(QColor(201, 156, 102).name()))
    , m_suffix(QStringLiteral("</font>"))
    , m_checker(new CatalogTreeCheckerMngr(this, workerThread, std::move(workerDb)))
{
}

CatalogTreeHelper::~CatalogTreeHelper() = default;

// Runs in full even for the tab already set; the old connections go first, so none is doubled. A
// null tab ends in a reload that leaves the path empty.
void CatalogTreeHelper::setTabStatus(TabStatus* tab)
{
    if (m_tab)
        disconnect(m_tab, nullptr, this, nullptr);
    m_tab = tab;
    if (tab) {
        connect(tab, &TabStatus::pageStatusChanged, this, &CatalogTreeHelper::pageStatusChanged);
        connect(tab, &TabStatus::urlChanged, this, &CatalogTreeHelper::startTimerReloadParentHierarchy);
        connect(tab, &TabStatus::itemPathChanged, this, &CatalogTreeHelper::startTimerReloadParentHierarchy);
    }
    // The disconnect above covers signals sent by the tab, not by its page. This call drops the
    // old page's connection and follows the new page.
    connectOpenBookPage();
    emit tabStatusChanged();
    startTimerReloadParentHierarchy();
}

void CatalogTreeHelper::setLanguage(C::Language language)
{
    if (m_language != language) {
        m_language = language;
        // The variants depend on the language, so they are rebuilt before the signal: a listener
        // that calls processText then gets the new ones.
        rebuildVariants();
        emit languageChanged();
    }
    m_checker->setLanguage(language);
}

void CatalogTreeHelper::setSearchMode(bool on)
{
    if (m_searchMode == on)
        return;
    m_searchMode = on;
    emit searchModeChanged();
}

void CatalogTreeHelper::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    // A failing conversion leaves the list empty, since rebuildVariants clears it first. Names are
    // then escaped without a highlight, and the new text is still kept and announced.
    try {
        rebuildVariants();
    } catch (const std::exception& e) {
        qWarning("CatalogTreeHelper: %s", e.what());
    }
    emit searchTextChanged();
}

CatalogModelBase* CatalogTreeHelper::catalogModel() const
{
    return m_model;
}

void CatalogTreeHelper::setCatalogModel(CatalogModelBase* model)
{
    if (m_model != model) {
        m_model = model;
        emit catalogModelChanged();
    }
    // Passed on at each call, even when the model is the one already held.
    m_checker->setModel(model);
}

QObject* CatalogTreeHelper::treeViewProxyModel() const
{
    return m_proxy;
}

// Entry for the untyped property: an object of another class casts to null and so takes the
// current proxy away.
void CatalogTreeHelper::setTreeViewProxyModelObject(QObject* proxy)
{
    setTreeViewProxyModel(qobject_cast<TreeViewProxyModel*>(proxy));
}

void CatalogTreeHelper::setTreeViewProxyModel(TreeViewProxyModel* proxy)
{
    if (m_proxy != proxy) {
        m_proxy = proxy;
        emit treeViewProxyModelChanged();
    }
    m_checker->setProxyModel(proxy);
}

// Gathers up to three search forms, the text as typed coming first. Equal forms are kept once, so
// a text that neither conversion changes gives one variant. Empty forms are left out because the
// highlight loop in processText moves on by the variant's length and would never end with a length
// of 0.
void CatalogTreeHelper::rebuildVariants()
{
    m_variants.clear();
    if (m_searchText.isEmpty())
        return;
    for (const QString& variant : {m_searchText, transliterateText(m_language, m_searchText),
                                   removeDiacritics(m_language, m_searchText)})
        if (!variant.isEmpty() && !m_variants.contains(variant))
            m_variants << variant;
}

// Stops at the first pair of name form and variant that matches, so other variants are not marked
// in the same name. Positions are found in the candidate, but the pieces are cut from the original
// text, which keeps the name's own spelling.
QString CatalogTreeHelper::processText(const QString& text) const
{
    if (!m_searchMode)
        return text;
    // Shown as styled text: a name is escaped even without a match.
    if (m_variants.isEmpty() || text.isEmpty())
        return text.toHtmlEscaped();
    try {
        const QString candidates[] = {text, transliterateText(m_language, text), removeDiacritics(m_language, text)};
        for (const QString& candidate : candidates) {
            // Positions in a form of another length would not be the text's.
            if (candidate.size() != text.size())
                continue;
            for (const QString& variant : m_variants) {
                int at = candidate.indexOf(variant);
                if (at < 0)
                    continue;
                // Names come from the server: every copied piece is escaped
                // so that only the highlight tags are markup.
                QString result;
                result.reserve(text.size() + 2 * (m_prefix.size() + m_suffix.size()));
                int from = 0;
                // With the name abcab and the variant ab, the match at 0 is marked and from
                // becomes 2; the match at 3 adds a plain c, marks ab and sets from to 5, which
                // leaves an empty tail. Marks never overlap, as each search starts behind the last
                // match.
                while (at >= 0) {
                    result += text.mid(from, at - from).toHtmlEscaped();
                    result += m_prefix;
                    result += text.mid(at, variant.size()).toHtmlEscaped();
                    result += m_suffix;
                    from = at + variant.size();
                    at = candidate.indexOf(variant, from);
                }
                result += text.mid(from).toHtmlEscaped();
                return result;
            }
        }
    } catch (const std::exception& e) {
        qWarning("Process text error: %s", e.what());
    }
    // Shown as styled text all the same.
    return text.toHtmlEscaped();
}

// Answers from the last reload, so a new path shows only after the timer has fired. Ids are
// converted just as readParentHierarchy stored them: categories, authors and books to integers,
// sections and folders to strings.
bool CatalogTreeHelper::isExistsInParentHierarchy(const QVariant& id, int type) const
{
    switch (type) {
    case C::InvalidCatalogItemType:
        return false;
    case C::Letter: {
        const QString text = id.toString();
        return !text.isEmpty() && text.at(0) == m_letter;
    }
    case C::Category:
        return m_categories.contains(id.toInt());
    case C::Author:
        return id.toInt() == m_authorId;
    case C::Book:
        return id.toInt() == m_bookId;
    case C::Section:
        return m_sections.contains(id.toString());
    case C::FavoriteFolder:
        return m_folders.contains(id.toString());
    default:
        qWarning("CatalogTreeHelper::isExistsInParentHierarchy: Entity not supported!");
        return false;
    }
}

void CatalogTreeHelper::pageStatusChanged()
{
    connectOpenBookPage();
}

// The open book's page kind tells when the catalogue tab it was opened from
// changes; the page kind is found by its members.
void CatalogTreeHelper::connectOpenBookPage()
{
    // Done before the early returns, so that a page left behind cannot trigger reloads any more.
    // On the first call the connection is empty and this has no effect.
    disconnect(m_pageConnection);
    m_pageConnection = {};
    PageStatus* page = m_tab ? m_tab->pageStatus() : nullptr;
    if (!page || page->type() != UrlCreator::OpenBook)
        return;
    const QMetaObject* meta = page->metaObject();
    const int signal = meta->indexOfSignal("bookOfCatalogChanged()");
    if (signal < 0)
        return;
    // The slot is looked up by its signature string: renaming it or moving it out of the slots
    // section would still compile but give no connection.
    m_pageConnection =
        connect(page, meta->method(signal), this,
                metaObject()->method(metaObject()->indexOfSlot("startTimerReloadParentHierarchy()")));
}

// Arms one timer however many signals come in, so a burst of page, address and path changes costs
// a single reload once control is back in the event loop.
void CatalogTreeHelper::startTimerReloadParentHierarchy()
{
    if (m_reloadTimer == 0)
        m_reloadTimer = startTimer(0, Qt::CoarseTimer);
}

void CatalogTreeHelper::stopTimerReloadParentHierarchy()
{
    if (m_reloadTimer != 0) {
        killTimer(m_reloadTimer);
        m_reloadTimer = 0;
    }
}

void CatalogTreeHelper::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_reloadTimer || m_reloadTimer == 0) {
        qWarning("Unknown timer(0x56876954)");
        return;
    }
    // The timer is killed after the reload, as a zero timer would otherwise fire on each pass of
    // the loop. Until then its id stays set, so a start requested during the reload adds no second
    // timer.
    reloadParentHierarchy();
    stopTimerReloadParentHierarchy();
}

void CatalogTreeHelper::reloadParentHierarchy()
{
    const int before = m_parentHierarchyCount;
    // Reset here because readParentHierarchy has early returns that do not set it.
    m_parentHierarchyCount = 0;
    try {
        readParentHierarchy();
    } catch (const std::exception& e) {
        qWarning("reloadParentHierarchyItems error: %s", e.what());
        // A path read halfway selects nothing.
        clearParentHierarchy();
        m_parentHierarchyCount = 0;
    }
    // Tests for zero instead of comparing old with new: a path of 3 items replaced by another of 3
    // must be announced too, as this is the only signal a reload sends. Going from empty to empty
    // stays silent.
    if (m_parentHierarchyCount != 0 || before != 0)
        emit parentHierarchyCountChanged();
}

void CatalogTreeHelper::clearParentHierarchy()
{
    m_categories.clear();
    m_folders.clear();
    m_sections.clear();
    m_letter = QChar();
    m_authorId = 0;
    m_bookId = 0;
}

// An early return means that the open page has no path in this tree. A missing model or an unknown
// item kind throws instead, which reloadParentHierarchy logs and turns into an empty path.
void CatalogTreeHelper::readParentHierarchy()
{
    clearParentHierarchy();
    if (!m_model)
        throw Exception("catalogModel=0");
    if (!m_tab)
        return;
    switch (m_tab->pageType()) {
    case UrlCreator::OpenBook:
        // An open book is marked only in the tree it came from: tab and page must share a
        // language, and the book's catalogue tab must be the model's.
        if (m_tab->language() != m_tab->pageLanguage() || bookOfCatalog() != m_model->catalogTab())
            return;
        break;
    case UrlCreator::Favorites:
        break;
    default:
        return;
    }
    for (const HierarchyItem& item : hierarchyItemsFromVariant(m_tab->itemPath())) {
        switch (item.first) {
        case C::InvalidCatalogItemType:
            throw Exception("Unknown error 0x77995896");
        case C::Letter: {
            const QString text = item.second.toString();
            m_letter = text.isEmpty() ? QChar() : text.at(0).toUpper();
            break;
        }
        case C::Category:
            m_categories.insert(item.second.toInt());
            break;
        case C::Author:
            m_authorId = item.second.toInt();
            break;
        case C::Book:
            m_bookId = item.second.toInt();
            break;
        case C::Section:
            m_sections.insert(item.second.toString());
            break;
        case C::FavoriteFolder:
            m_folders.insert(item.second.toString());
            break;
        // These kinds may occur in a path but have no mark in this tree, so they are passed over
        // instead of ending the read.
        case C::SRItemId:
        case C::Glossary:
        case C::FavoriteItemId:
            break;
        default:
            throw Exception(QStringLiteral("Unknown error 0x77995897 (%1)").arg(int(item.first)));
        }
    }
    // Two categories, three sections and a book give 2 + 3 + 1 = 6. An id listed twice counts
    // once, as the sets hold it once.
    m_parentHierarchyCount = m_categories.size() + m_folders.size() + m_sections.size() + (m_letter.isNull() ? 0 : 1) +
                             (m_authorId ? 1 : 0) + (m_bookId ? 1 : 0);
}

// The catalogue tab the open book was opened from: its page kind's when that
// tells it, else the one its URL names.
C::CatalogTab CatalogTreeHelper::bookOfCatalog() const
{
    if (PageStatus* page = m_tab->pageStatus()) {
        // A page without this property yields an invalid variant, which leads to the fallback
        // below.
        const QVariant own = page->property("bookOfCatalog");
        if (own.isValid())
            return C::CatalogTab(own.toInt());
    }
    return m_tab->bookOfCatalog();
}

void CatalogTreeHelper::loadSavedCheckStates()
{
    m_checkStates = m_checker->checkStates();
    if (!m_proxy)
        return;
    // Listeners hear nothing of the ticks, expansions and collapses made here. The earlier
    // blocking state is put back at the end, so a block set by the caller survives.
    const bool blocked = m_proxy->blockSignals(true);
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        restoreRow(m_proxy->index(row, 0));
    m_proxy->blockSignals(blocked);
}

void CatalogTreeHelper::restoreRow(const QModelIndex& proxyIndex)
{
    const QVariant id = m_proxy->data(proxyIndex, CatalogModelBase::IdRole);
    const int type = m_proxy->data(proxyIndex, CatalogModelBase::TypeRole).toInt();
    int state;
    {
        // Held for the lookup only: the recursion below locks the same mutex again, which a
        // std::mutex does not allow within one thread.
        std::lock_guard<std::mutex> lock(m_checkStates->mutex);
        state = m_checkStates->checkState(type, id);
    }
    if (state == Qt::Checked) {
        m_proxy->setCheckState(proxyIndex, Qt::Checked);
    } else if (state == Qt::PartiallyChecked) {
        // The children's own states are needed, so the row is opened for a while. If row 4 of 10
        // expands and the count becomes 13, the 3 new rows are 5 to 7. A partly checked child
        // closes itself again before the next sibling is visited, which keeps these row numbers
        // valid.
        const int before = m_proxy->rowCount();
        const int row = proxyIndex.row();
        m_proxy->expand(proxyIndex);
        const int inserted = m_proxy->rowCount() - before;
        for (int child = row + 1; child <= row + inserted; ++child)
            restoreRow(m_proxy->index(child, 0));
        // The index is fetched anew, since a plain QModelIndex must not be relied on after rows
        // have come and gone.
        m_proxy->collapse(m_proxy->index(row, 0));
    }
}

void CatalogTreeHelper::getCheckedItems(std::vector<uint32_t>& categoryIds, std::vector<uint32_t>& glossaryIds,
                                        std::vector<uint32_t>& bookIds, QStringList& sectionCodes)
{
    m_checker->getCheckedItems(categoryIds, glossaryIds, bookIds, sectionCodes);
}
