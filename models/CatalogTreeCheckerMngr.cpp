/*
 * Applies ticks made in a catalogue view: a tick is spread down to the items below, then the
 * ancestors are recounted from their children. The manager turns the proxy's signals into
 * requests, and the worker queues them and applies them in doIt on its own thread. The states are
 * guarded by the data mutex, the catalogue settings by the worker mutex and the requests by the
 * queue mutex. Reading the states or collecting the checked items first waits until the queue has
 * been worked off. A new model or language drops both the states and the pending requests.
 */
#include "models/CatalogTreeCheckerMngr.h"

#include "core/Exception.h"
#include "core/Glossary.h"
#include "core/GlossaryContainer.h"
#include "database/TarnolixDB.h"
#include "models/CatalogModelBase.h"
#include "models/CatalogTreeCheckerNames.h"
#include "models/GlossaryTreeMngr.h"
#include "models/ModelServices.h"
#include "models/TreeViewProxyModel.h"
#include "pages/PageServices.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

using C = TarnolixConstants;

using catalog_checker::kAuthorRole;
using catalog_checker::keyName;
using catalog_checker::kOnlyWithBooks;

namespace {

// How many of the children are fully checked.
template <typename Ids, typename Map>
int checkedCount(const Ids& ids, const Map& states)
{
    // Queries return int ids while the maps have their own key type, hence the conversion. Each
    // comparison adds 1 or 0, so three children of which two are fully checked give 2.
    int checked = 0;
    for (const auto& id : ids)
        checked += CTCheckerMngrData::get(states, typename Map::key_type(id)) == Qt::Checked;
    return checked;
}

} // namespace

// ---------------------------------------------------------------- worker

CatalogTreeCheckerMngrThread::CatalogTreeCheckerMngrThread(std::shared_ptr<TarnolixDB> db)
    : m_db(std::move(db))
    , m_data(std::make_shared<CTCheckerMngrData>())
{
}

CatalogTreeCheckerMngrThread::~CatalogTreeCheckerMngrThread() = default;

TarnolixDB& CatalogTreeCheckerMngrThread::db()
{
    // The connection is looked up on first use and then kept. The GUI connection is returned
    // without being stored, so later calls go through this block again.
    if (!m_db) {
        if (ModelServices* services = ModelServices::current())
            m_db = services->secondThreadDatabase();
        // Without a second thread the worker stayed on the GUI thread, whose
        // own connection it may use.
        const QCoreApplication* app = QCoreApplication::instance();
        if (!m_db && app && QThread::currentThread() == app->thread())
            return pageServices().guiDatabase();
        if (!m_db)
            throw Exception("CatalogTreeCheckerMngrThread: no database");
    }
    return *m_db;
}

void CatalogTreeCheckerMngrThread::addRequest(const QVariant& bookId, const QVariant& type, const QVariant& id,
                                              int state)
{
    // The fields of Request are filled in the order state, id, type, book id, which differs from
    // the order of the parameters.
    addRequests({Request{state, id, type, bookId}});
}

void CatalogTreeCheckerMngrThread::addRequests(const std::vector<Request>& requests)
{
    {
        // The queue and the idle flag change under one lock, so waitIdle cannot see the new
        // requests as already done.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_requests.insert(m_requests.end(), requests.begin(), requests.end());
        m_idle = false;
    }
    // The call is queued even on the worker's own thread, so the sender never does the work
    // inline. One run empties the whole queue, and a later run that finds nothing just reports
    // idle.
    QMetaObject::invokeMethod(this, &CatalogTreeCheckerMngrThread::doIt, Qt::QueuedConnection);
}

void CatalogTreeCheckerMngrThread::setCatalog(C::CatalogTab mode, C::Language language)
{
    // Taking all three mutexes at once waits for a running doIt, which holds the first two until
    // its queue is empty. Catalogue, states and requests are then replaced as one step, and no old
    // request is applied to the new catalogue.
    std::unique_lock<std::mutex> dataLock(m_data->mutex, std::defer_lock);
    std::unique_lock<std::mutex> workerLock(m_workerMutex, std::defer_lock);
    std::unique_lock<std::mutex> queueLock(m_queueMutex, std::defer_lock);
    std::lock(dataLock, workerLock, queueLock);
    m_mode = mode;
    m_language = language;
    m_data->clear();
    // Dropping the held glossary data makes holdGlossaryTree fetch the current tree when it is
    // next needed.
    m_glossaryTree.reset();
    m_glossaryContainer.reset();
    m_glossaryCategories.clear();
    m_requests.clear();
    // The pending requests are gone, so waiters may go on. A doIt call that is still queued will
    // find nothing to do.
    m_idle = true;
    queueLock.unlock();
    m_idleCondition.notify_all();
}

void CatalogTreeCheckerMngrThread::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An empty queue alone is not enough, because doIt removes the last request before it
    // processes it. The flag turns true only after that work has ended.
    m_idleCondition.wait(lock, [this] { return m_idle && m_requests.empty(); });
}

void CatalogTreeCheckerMngrThread::doIt()
{
    // Both mutexes are held until the queue is empty, so whoever locks the data sees no
    // half-spread tick. The queue mutex is taken only to fetch a request, which lets new ones be
    // added during the work.
    std::unique_lock<std::mutex> dataLock(m_data->mutex, std::defer_lock);
    std::unique_lock<std::mutex> workerLock(m_workerMutex, std::defer_lock);
    std::lock(dataLock, workerLock);
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // The flag is set under the same lock that found the queue empty. A request added
            // afterwards clears it again and posts its own run.
            if (m_requests.empty()) {
                m_idle = true;
                m_idleCondition.notify_all();
                return;
            }
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        // A failing request is logged and given up, and the next one is still processed; states it
        // had already set remain. Letting the exception out would leave the idle flag false and
        // waitIdle blocked.
        try {
            process(request);
        } catch (const std::exception& e) {
            qWarning("CatalogTreeCheckerMngrThread::doIt: Error: %s", e.what());
        }
    }
}

void CatalogTreeCheckerMngrThread::process(const Request& request)
{
    // The handlers read the requested state from this member, so it has to be set before one of
    // them is called.
    m_checkState = request.checkState;
    const int type = request.type.toInt();
    switch (type) {
    case C::Letter:
        processLetter(request.id.toChar());
        return;
    case C::Category:
        processCategory(request.id.toUInt());
        return;
    case C::Author:
        processAuthor(request.id.toUInt());
        return;
    case C::Book:
        processBook(request.id.toUInt());
        return;
    case C::Section:
        processSection(request.bookId.toUInt(), request.id.toString());
        return;
    case C::Glossary:
        // For a glossary the book id field carries the group key, which together with the id finds
        // it in the container.
        processGlossary(request.bookId.toInt(), request.id.toInt());
        return;
    case C::FavoriteFolder:
        qWarning("CatalogTreeCheckerMngrThread::doIt: FavoriteFolder not supported");
        // Leaves the switch for the throw below, so such a request changes no state.
        break;
    default:
        break;
    }
    throw Exception(QStringLiteral("Invalid type(0x87864456)(%1)").arg(keyName<C::CatalogItemType>(type)));
}

void CatalogTreeCheckerMngrThread::processLetter(QChar letter)
{
    // Letters are roots in these catalogues, so the tick only goes down and no ancestor needs a
    // recount.
    CTCheckerMngrData::set(m_data->m_letters, letter, m_checkState);
    switch (m_mode) {
    case C::Authors:
        for (int author : db().selectAuthorIds(m_language, kAuthorRole, letter))
            setAuthorDown(uint32_t(author), m_checkState);
        return;
    case C::Names:
        for (int book : db().selectBookIdsByLetter(m_language, letter))
            CTCheckerMngrData::set(m_data->m_books, uint32_t(book), m_checkState);
        return;
    case C::GlossariesNames:
        holdGlossaryTree();
        for (const auto& glossary : glossariesOfLetter(letter))
            CTCheckerMngrData::set(m_data->m_glossaries, uint32_t(glossary->id), m_checkState);
        return;
    default:
        throw Exception(QStringLiteral("Unknown mode(0x85710759)(%1)").arg(keyName<C::CatalogTab>(m_mode)));
    }
}

void CatalogTreeCheckerMngrThread::processCategory(uint32_t id)
{
    if (m_mode == C::Glossaries) {
        holdGlossaryTree();
        const std::shared_ptr<GlossaryCategory> category = m_glossaryCategories.value(id);
        // value() gives a null pointer for an id that is not in the held tree.
        if (!category)
            throw Exception("GlossaryCategory not found!");
        setGlossaryCategoryDown(*category, m_checkState);
        // The link to the parent is weak; a category without a living parent has nothing above it
        // to recount.
        if (std::shared_ptr<GlossaryCategory> parent = category->parent.lock())
            recountGlossaryCategory(std::move(parent), m_checkState);
        return;
    }
    if (m_mode != C::Categories)
        throw Exception(QStringLiteral("Unknown mode (0x25196712)(%1)").arg(keyName<C::CatalogTab>(m_mode)));
    // The downward pass comes first because the recount reads the stored states of the parent's
    // children, this category among them.
    setCategoryDown(id, m_checkState);
    const int parent = db().selectCategoryParentId(int(id));
    if (parent != 0)
        recountCategory(uint32_t(parent), m_checkState);
}

void CatalogTreeCheckerMngrThread::processAuthor(uint32_t id)
{
    setAuthorDown(id, m_checkState);
    // The letter is recounted after the author's own state is stored, as that state is part of the
    // count.
    recountAuthorLetter(db().selectPersonFirstLetter(m_language, int(id)).toUpper(), m_checkState);
}

void CatalogTreeCheckerMngrThread::processBook(uint32_t id)
{
    // Only the book's own state is stored. Its sections keep whatever they had until
    // matchSectionsToBook levels them.
    CTCheckerMngrData::set(m_data->m_books, id, m_checkState);
    recountBookAncestors(id, m_checkState);
}

void CatalogTreeCheckerMngrThread::processSection(uint32_t bookId, const QString& code)
{
    // Has to come before the change itself, or it would overwrite the section just ticked. Take a
    // checked book with top sections A and B, where A holds A1 and A2, and untick A1. All sections
    // first become checked, then A1 unchecked; A counts 1 of 2 and turns partial, and so does the
    // book.
    matchSectionsToBook(bookId);
    setSectionDown(bookId, code, m_checkState);
    int carried = m_checkState;
    QString child = code;
    for (;;) {
        const QString parent = db().selectParentSection(child, m_language);
        // A partial state carried from below makes the parent partial at once, without a query.
        const int state = carried == Qt::PartiallyChecked
                              ? int(Qt::PartiallyChecked)
                              : [&] {
                                    const auto children = db().selectChildSectionCodes(int(bookId), m_language, parent);
                                    return countState(checkedCount(children, m_data->m_sections),
                                                      int(children.size()));
                                }();
        // An empty parent code means the climb has reached the book, whose top sections were
        // counted just above. The book's state is stored first, because the ancestors are counted
        // from it.
        if (parent.isEmpty()) {
            CTCheckerMngrData::set(m_data->m_books, bookId, state);
            recountBookAncestors(bookId, state);
            return;
        }
        CTCheckerMngrData::set(m_data->m_sections, parent, state);
        carried = state;
        child = parent;
    }
}

void CatalogTreeCheckerMngrThread::processGlossary(int groupKey, int id)
{
    holdGlossaryTree();
    const std::shared_ptr<Glossary> glossary = m_glossaryContainer->glossary(groupKey, id);
    if (!glossary)
        throw Exception("Glossary not found!");
    CTCheckerMngrData::set(m_data->m_glossaries, uint32_t(glossary->id), m_checkState);
    switch (m_mode) {
    case C::Glossaries:
        // A glossary whose parent is gone has no category to recount, and its own state is already
        // stored.
        if (std::shared_ptr<GlossaryCategory> parent = glossary->parent.lock())
            recountGlossaryCategory(std::move(parent), m_checkState);
        return;
    case C::GlossariesNames:
        // The letter the names catalogue lists the glossary under.
        if (glossary->searchName.isEmpty()) {
            qWarning("ERROR 0x17657892");
            return;
        }
        recountGlossaryLetter(glossary->searchName.at(0).toUpper(), m_checkState);
        return;
    default:
        throw Exception(QStringLiteral("Invalid mode(0x12376912)(%1)").arg(keyName<C::CatalogTab>(m_mode)));
    }
}

// A book ticked or unticked as a whole stores no section states: before one
// of its sections changes, its sections take the book's state, so that the
// recount sees the others as they are shown.
void CatalogTreeCheckerMngrThread::matchSectionsToBook(uint32_t bookId)
{
    const int bookState = CTCheckerMngrData::get(m_data->m_books, bookId);
    // A partial book already has section states of its own, and overwriting them would lose the
    // single ticks.
    if (bookState == Qt::PartiallyChecked)
        return;
    for (const QString& code : db().selectChildSectionCodes(int(bookId), m_language, QString()))
        setSectionDown(bookId, code, bookState);
}

void CatalogTreeCheckerMngrThread::setCategoryDown(uint32_t id, int state)
{
    CTCheckerMngrData::set(m_data->m_categories, id, state);
    // Goes down depth first, so the recursion relies on a category never being its own descendant.
    for (int child : db().selectCategoryNames(int(id), m_language, kOnlyWithBooks, false))
        setCategoryDown(uint32_t(child), state);
    for (int book : db().selectBookIdsByCategory(int(id), m_language))
        CTCheckerMngrData::set(m_data->m_books, uint32_t(book), state);
}

void CatalogTreeCheckerMngrThread::setAuthorDown(uint32_t id, int state)
{
    CTCheckerMngrData::set(m_data->m_authors, id, state);
    for (int book : db().selectBookIdsByAuthor(int(id), m_language))
        CTCheckerMngrData::set(m_data->m_books, uint32_t(book), state);
}

void CatalogTreeCheckerMngrThread::setSectionDown(uint32_t bookId, const QString& code, int state)
{
    // States are stored by section code alone; the book id serves only to query the children.
    CTCheckerMngrData::set(m_data->m_sections, code, state);
    for (const QString& child : db().selectChildSectionCodes(int(bookId), m_language, code))
        setSectionDown(bookId, child, state);
}

void CatalogTreeCheckerMngrThread::setGlossaryCategoryDown(const GlossaryCategory& category, int state)
{
    // Glossary categories share this map with book categories. The two sets of ids do not mix,
    // because setCatalog clears the data whenever the catalogue changes.
    CTCheckerMngrData::set(m_data->m_categories, uint32_t(category.id), state);
    for (const auto& child : category.categories)
        if (child)
            setGlossaryCategoryDown(*child, state);
    for (const auto& glossary : category.glossaries)
        if (glossary)
            CTCheckerMngrData::set(m_data->m_glossaries, uint32_t(glossary->id), state);
}

int CatalogTreeCheckerMngrThread::countState(int checked, int total)
{
    // Zero is tested first, so an empty parent, 0 of 0, counts as unchecked and not as checked. Of
    // three children, 0 checked gives unchecked, 1 or 2 give partial and 3 give checked.
    if (checked == 0)
        return Qt::Unchecked;
    return checked == total ? Qt::Checked : Qt::PartiallyChecked;
}

void CatalogTreeCheckerMngrThread::recountCategory(uint32_t id, int carried)
{
    // Climbs from category to category until the parent id is 0. Subcategories and books count
    // alike: with one checked subcategory and two of three books checked, 3 of 4 makes the
    // category partial. That state is carried on, so the ancestors above become partial without
    // being counted.
    for (;;) {
        int state = Qt::PartiallyChecked;
        if (carried != Qt::PartiallyChecked) {
            const auto children = db().selectCategoryNames(int(id), m_language, kOnlyWithBooks, false);
            const auto books = db().selectBookIdsByCategory(int(id), m_language);
            state = countState(checkedCount(children, m_data->m_categories) + checkedCount(books, m_data->m_books),
                               int(children.size() + books.size()));
        }
        CTCheckerMngrData::set(m_data->m_categories, id, state);
        const int parent = db().selectCategoryParentId(int(id));
        if (parent == 0)
            return;
        id = uint32_t(parent);
        carried = state;
    }
}

void CatalogTreeCheckerMngrThread::recountAuthor(uint32_t id, int carried)
{
    int state = Qt::PartiallyChecked;
    if (carried != Qt::PartiallyChecked) {
        const auto books = db().selectBookIdsByAuthor(int(id), m_language);
        state = countState(checkedCount(books, m_data->m_books), int(books.size()));
    }
    CTCheckerMngrData::set(m_data->m_authors, id, state);
    // The author's new state, not the book's, is carried to the letter, which sits one level
    // higher.
    recountAuthorLetter(db().selectPersonFirstLetter(m_language, int(id)).toUpper(), state);
}

void CatalogTreeCheckerMngrThread::recountAuthorLetter(QChar letter, int carried)
{
    // Without a first letter there is no entry to recount, so the author's state stands alone.
    if (letter.isNull())
        return;
    int state = Qt::PartiallyChecked;
    if (carried != Qt::PartiallyChecked) {
        const auto authors = db().selectAuthorIds(m_language, kAuthorRole, letter);
        state = countState(checkedCount(authors, m_data->m_authors), int(authors.size()));
    }
    CTCheckerMngrData::set(m_data->m_letters, letter, state);
}

void CatalogTreeCheckerMngrThread::recountNameLetter(QChar letter, int carried)
{
    if (letter.isNull())
        return;
    // Books lie directly under their letter in this catalogue, so one count finishes the climb.
    int state = Qt::PartiallyChecked;
    if (carried != Qt::PartiallyChecked) {
        const auto books = db().selectBookIdsByLetter(m_language, letter);
        state = countState(checkedCount(books, m_data->m_books), int(books.size()));
    }
    CTCheckerMngrData::set(m_data->m_letters, letter, state);
}

void CatalogTreeCheckerMngrThread::recountBookAncestors(uint32_t bookId, int carried)
{
    switch (m_mode) {
    case C::Categories:
        // A book may be listed in several categories, and the climb is made for each of them.
        // Authors are handled the same way below, while a name has a single first letter.
        for (int category : db().selectBookCategoryIds(int(bookId), m_language))
            recountCategory(uint32_t(category), carried);
        return;
    case C::Authors:
        for (int author : db().selectBookAuthorIds(int(bookId), m_language))
            recountAuthor(uint32_t(author), carried);
        return;
    case C::Names:
        recountNameLetter(db().selectBookFirstLetter(int(bookId), m_language), carried);
        return;
    default:
        throw Exception(QStringLiteral("Invalid mode(0x18956711)(%1)").arg(keyName<C::CatalogTab>(m_mode)));
    }
}

void CatalogTreeCheckerMngrThread::recountGlossaryCategory(std::shared_ptr<GlossaryCategory> category, int carried)
{
    // A parent no longer in the tree ends the walk.
    while (category) {
        int state = Qt::PartiallyChecked;
        if (carried != Qt::PartiallyChecked) {
            int checked = 0;
            for (const auto& child : category->categories)
                checked += child && CTCheckerMngrData::get(m_data->m_categories, uint32_t(child->id)) == Qt::Checked;
            for (const auto& glossary : category->glossaries)
                checked +=
                    glossary && CTCheckerMngrData::get(m_data->m_glossaries, uint32_t(glossary->id)) == Qt::Checked;
            state = countState(checked, int(category->categories.size() + category->glossaries.size()));
        }
        CTCheckerMngrData::set(m_data->m_categories, uint32_t(category->id), state);
        // The parent is locked before the old pointer is released, so the walk holds an owning
        // pointer to the category it works on.
        category = category->parent.lock();
        carried = state;
    }
}

void CatalogTreeCheckerMngrThread::recountGlossaryLetter(QChar letter, int carried)
{
    int state = Qt::PartiallyChecked;
    if (carried != Qt::PartiallyChecked) {
        // Counts in the held tree and not in the database, so holdGlossaryTree must have run, as
        // it has in processGlossary.
        const auto glossaries = glossariesOfLetter(letter);
        int checked = 0;
        for (const auto& glossary : glossaries)
            checked += CTCheckerMngrData::get(m_data->m_glossaries, uint32_t(glossary->id)) == Qt::Checked;
        state = countState(checked, int(glossaries.size()));
    }
    CTCheckerMngrData::set(m_data->m_letters, letter, state);
}

void CatalogTreeCheckerMngrThread::holdGlossaryTree()
{
    // The tree is kept until setCatalog drops it, so the requests in between work on the same
    // tree.
    if (m_glossaryTree)
        return;
    GlossaryTreeMngr* manager = GlossaryTreeMngr::current();
    if (!manager)
        throw Exception("The glossary tree manager is not available");
    std::shared_ptr<const GlossaryTree> tree;
    std::shared_ptr<const GlossaryContainer> container;
    manager->glossaryContainer(&tree, &container);
    // Everything is gathered in locals and moved to the members at the end. If a step throws, the
    // members stay empty and the next call tries again. The index by id serves processCategory,
    // which gets only a number.
    QHash<uint32_t, std::shared_ptr<GlossaryCategory>> categories;
    walkGlossaryTree(*tree, [&](const std::shared_ptr<GlossaryCategory>& category) {
        categories.insert(uint32_t(category->id), category);
    });
    m_glossaryTree = std::move(tree);
    m_glossaryContainer = std::move(container);
    m_glossaryCategories = std::move(categories);
}

// As the names catalogue groups them: by the upper-cased first letter of the
// search key, which has no diacritics.
std::vector<std::shared_ptr<Glossary>> CatalogTreeCheckerMngrThread::glossariesOfLetter(QChar letter) const
{
    // The groups are built anew on each call and belong to this function, which is why the
    // matching list can be moved out. A letter without glossaries gives an empty list.
    std::map<QChar, GlossaryList> groups = groupByFirstLetter(*m_glossaryTree);
    const auto it = groups.find(letter);
    return it == groups.end() ? GlossaryList() : std::move(it->second);
}

// ---------------------------------------------------------------- manager

CatalogTreeCheckerMngr::CatalogTreeCheckerMngr(QObject* parent, QThread* workerThread,
                                               std::shared_ptr<TarnolixDB> workerDb)
    : QObject(parent)
    , m_worker(new CatalogTreeCheckerMngrThread(std::move(workerDb)))
{
    // A thread passed in takes precedence over the shared second thread. With neither, the worker
    // stays on the thread that created it.
    if (!workerThread)
        if (ModelServices* services = ModelServices::current())
            workerThread = services->secondThread();
    // The worker is created without a parent, because Qt does not move an object that has one to
    // another thread.
    if (workerThread)
        m_worker->moveToThread(workerThread);
}

CatalogTreeCheckerMngr::~CatalogTreeCheckerMngr()
{
    // Deletion is left to the event loop of the worker's thread, which may be inside doIt at this
    // moment.
    m_worker->deleteLater();
}

void CatalogTreeCheckerMngr::setModel(CatalogModelBase* model)
{
    // Setting the same model again must not reach setCatalog, which would clear the ticks. A null
    // model is stored too, but leaves the worker's states as they are.
    if (m_model == model)
        return;
    m_model = model;
    if (model)
        m_worker->setCatalog(model->catalogTab(), m_language);
}

void CatalogTreeCheckerMngr::setLanguage(C::Language language)
{
    if (m_language == language)
        return;
    // Kept even without a model, since setModel passes it on when one is set.
    m_language = language;
    if (m_model)
        m_worker->setCatalog(m_model->catalogTab(), m_language);
}

void CatalogTreeCheckerMngr::setProxyModel(TreeViewProxyModel* proxy)
{
    if (m_proxyModel == proxy)
        return;
    // Without this, ticks in the former view would still be queued here.
    if (m_proxyModel)
        disconnect(m_proxyModel, nullptr, this, nullptr);
    m_proxyModel = proxy;
    if (!proxy)
        return;
    connect(proxy, &TreeViewProxyModel::itemChecked, this, &CatalogTreeCheckerMngr::onItemChecked);
    connect(proxy, &TreeViewProxyModel::itemUnchecked, this, &CatalogTreeCheckerMngr::onItemUnchecked);
    connect(proxy, &TreeViewProxyModel::allChecked, this, &CatalogTreeCheckerMngr::onAllChecked);
    connect(proxy, &TreeViewProxyModel::allUnchecked, this, &CatalogTreeCheckerMngr::onAllUnchecked);
}

void CatalogTreeCheckerMngr::waitIdle()
{
    // A worker on this very thread would never get to its queued run.
    if (m_worker->thread() == QThread::currentThread())
        m_worker->doIt();
    // After a direct run this returns at once, unless another thread has queued something in the
    // meantime.
    m_worker->waitIdle();
}

std::shared_ptr<CTCheckerMngrData> CatalogTreeCheckerMngr::checkStates()
{
    // Ticks queued before this call are applied before the states are handed out.
    waitIdle();
    return m_worker->data();
}

void CatalogTreeCheckerMngr::getCheckedItems(std::vector<uint32_t>& categoryIds, std::vector<uint32_t>& glossaryIds,
                                             std::vector<uint32_t>& bookIds, QStringList& sectionCodes)
{
    // Must precede the collection, which reads the stored states and knows nothing of requests
    // still in the queue.
    waitIdle();
    // A blocking queued call to one's own thread would wait for itself for ever, so the collection
    // runs directly here.
    if (QThread::currentThread() == m_worker->thread()) {
        m_worker->collect(categoryIds, glossaryIds, bookIds, sectionCodes);
        return;
    }
    // The worker's connection belongs to its thread; the worker never waits
    // for this one, so the blocking call cannot deadlock.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            // An exception must not escape into the worker's event loop. It is stored and rethrown
            // on the calling thread; the captured references stay valid because the caller is
            // blocked until the lambda ends.
            try {
                m_worker->collect(categoryIds, glossaryIds, bookIds, sectionCodes);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void CatalogTreeCheckerMngr::onItemChecked(const QModelIndex& proxyIndex)
{
    addItem(proxyIndex, Qt::Checked);
}

void CatalogTreeCheckerMngr::onItemUnchecked(const QModelIndex& proxyIndex)
{
    addItem(proxyIndex, Qt::Unchecked);
}

void CatalogTreeCheckerMngr::onAllChecked()
{
    addAll(Qt::Checked);
}

void CatalogTreeCheckerMngr::onAllUnchecked()
{
    addAll(Qt::Unchecked);
}

void CatalogTreeCheckerMngr::addItem(const QModelIndex& proxyIndex, int state)
{
    if (!m_proxyModel)
        return;
    const QModelIndex source = m_proxyModel->mapToSource(proxyIndex);
    const QAbstractItemModel* model = source.model();
    // An invalid source index has no model, and nothing is queued for it.
    if (!model)
        return;
    // The values are read on the calling thread, so the worker gets plain data and does not touch
    // the model.
    m_worker->addRequest(model->data(source, CatalogModelBase::BookIdRole),
                         model->data(source, CatalogModelBase::TypeRole),
                         model->data(source, CatalogModelBase::IdRole), state);
}

void CatalogTreeCheckerMngr::addAll(int state)
{
    if (!m_model)
        return;
    std::vector<CatalogTreeCheckerMngrThread::Request> requests;
    // Only the root rows are queued, since each request spreads to what lies below it. The rows
    // come from the catalogue model and not from the proxy.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        requests.push_back({state, m_model->data(index, CatalogModelBase::IdRole),
                            m_model->data(index, CatalogModelBase::TypeRole),
                            m_model->data(index, CatalogModelBase::BookIdRole)});
    }
    // Sent as one batch: 30 roots make 30 requests but post a single run of doIt.
    m_worker->addRequests(requests);
}
