// The check-state worker's collection of the checked items for a search:
// the fewest ids that name what is ticked (a checked category rather than its
// books, a checked book rather than its sections).
#include "models/CatalogTreeCheckerMngr.h"

#include "core/Exception.h"
#include "core/Glossary.h"
#include "database/TarnolixDB.h"
#include "models/CatalogTreeCheckerNames.h"

using C = TarnolixConstants;
using catalog_checker::kAuthorRole;
using catalog_checker::keyName;
using catalog_checker::kOnlyWithBooks;

void CatalogTreeCheckerMngrThread::collect(std::vector<uint32_t>& categoryIds, std::vector<uint32_t>& glossaryIds,
                                           std::vector<uint32_t>& bookIds, QStringList& sectionCodes)
{
    // std::lock takes both mutexes without a fixed order, as doIt and setCatalog do, so two
    // threads cannot end up holding one each. The mode, the language and the states then stay
    // fixed for the whole collection.
    std::unique_lock<std::mutex> dataLock(m_data->mutex, std::defer_lock);
    std::unique_lock<std::mutex> workerLock(m_workerMutex, std::defer_lock);
    std::lock(dataLock, workerLock);
    // The visit methods append through these members, which spares them four output parameters at
    // each level of recursion.
    m_outCategories = &categoryIds;
    m_outGlossaries = &glossaryIds;
    m_outBooks = &bookIds;
    m_outSections = &sectionCodes;
    // Clears the pointers on every way out, a throwing query included, because the caller's
    // containers may not outlive the call. It is declared after the locks, so it is destroyed
    // before them and the pointers change while both mutexes are still held.
    struct Forget
    {
        CatalogTreeCheckerMngrThread* self;
        ~Forget()
        {
            self->m_outCategories = nullptr;
            self->m_outGlossaries = nullptr;
            self->m_outBooks = nullptr;
            self->m_outSections = nullptr;
        }
    } forget{this};

    const CTCheckerMngrData& data = *m_data;
    switch (m_mode) {
    case C::Categories:
        // Parent id 0 asks for the top level; processCategory likewise reads a parent id of 0 as
        // none.
        for (int category : db().selectCategoryNames(0, m_language, kOnlyWithBooks, false))
            visitCategory(uint32_t(category));
        return;
    case C::Authors:
        for (QChar letter : db().selectAuthorsFirstLetters(m_language, kAuthorRole)) {
            // The letter's state settles its books: unchecked skips them without a query, checked
            // takes each one whole, and only a partial letter needs the state of the single books.
            const int state = CTCheckerMngrData::get(data.m_letters, letter);
            if (state == Qt::Unchecked)
                continue;
            for (int author : db().selectAuthorIds(m_language, kAuthorRole, letter))
                for (int book : db().selectBookIdsByAuthor(author, m_language)) {
                    // A book listed under two ticked authors is pushed once for each, so the ids
                    // in this mode need not be unique.
                    if (state == Qt::Checked)
                        bookIds.push_back(uint32_t(book));
                    else
                        visitBook(uint32_t(book));
                }
        }
        return;
    case C::Names:
        for (QChar letter : db().selectBooksFirstLetters(m_language)) {
            const int state = CTCheckerMngrData::get(data.m_letters, letter);
            if (state == Qt::Unchecked)
                continue;
            for (int book : db().selectBookIdsByLetter(m_language, letter)) {
                if (state == Qt::Checked)
                    bookIds.push_back(uint32_t(book));
                else
                    visitBook(uint32_t(book));
            }
        }
        return;
    case C::Glossaries:
        // The tree must be held before it is dereferenced below, as setCatalog drops it.
        holdGlossaryTree();
        for (const auto& category : m_glossaryTree->categories)
            if (category)
                visitGlossaryCategory(*category);
        return;
    case C::GlossariesNames:
        holdGlossaryTree();
        for (const auto& [letter, glossaries] : groupByFirstLetter(*m_glossaryTree)) {
            const int state = CTCheckerMngrData::get(data.m_letters, letter);
            if (state != Qt::Unchecked)
                outputGlossaries(glossaries, state == Qt::Checked);
        }
        return;
    default:
        throw Exception(QStringLiteral("Unknown mode(0x85761759)(%1)").arg(keyName<C::CatalogTab>(m_mode)));
    }
}

void CatalogTreeCheckerMngrThread::visitCategory(uint32_t id)
{
    const int state = CTCheckerMngrData::get(m_data->m_categories, id);
    if (state == Qt::Unchecked)
        return;
    // A checked category names itself and still goes down to its subcategories, but leaves its
    // books out. With category 5 and its child 6 checked, the result is 5 and 6 and no book. If 5
    // is only partial, with 6 and its own book 10 checked, the result is category 6 and book 10.
    if (state == Qt::Checked)
        m_outCategories->push_back(id);
    for (int child : db().selectCategoryNames(int(id), m_language, kOnlyWithBooks, false))
        visitCategory(uint32_t(child));
    if (state == Qt::PartiallyChecked)
        for (int book : db().selectBookIdsByCategory(int(id), m_language))
            visitBook(uint32_t(book));
}

void CatalogTreeCheckerMngrThread::visitBook(uint32_t id)
{
    const int state = CTCheckerMngrData::get(m_data->m_books, id);
    // Sections are looked at only for a partial book, since a book ticked as a whole is named by
    // its id alone. The empty parent code asks for the sections at the top of the book.
    if (state == Qt::Checked)
        m_outBooks->push_back(id);
    else if (state == Qt::PartiallyChecked)
        for (const QString& code : db().selectChildSectionCodes(int(id), m_language, QString()))
            visitSection(id, code);
}

void CatalogTreeCheckerMngrThread::visitSection(uint32_t bookId, const QString& code)
{
    if (CTCheckerMngrData::get(m_data->m_sections, code) == Qt::Unchecked)
        return;
    // A partial section is named as well as a checked one, and both are descended into. An
    // unchecked section ends its branch, so nothing below it is read.
    m_outSections->append(code);
    for (const QString& child : db().selectChildSectionCodes(int(bookId), m_language, code))
        visitSection(bookId, child);
}

void CatalogTreeCheckerMngrThread::visitGlossaryCategory(const GlossaryCategory& category)
{
    const int state = CTCheckerMngrData::get(m_data->m_categories, uint32_t(category.id));
    if (state == Qt::Unchecked)
        return;
    if (state == Qt::Checked)
        m_outCategories->push_back(uint32_t(category.id));
    // A glossary search keeps a term by its glossary's own category or by
    // the glossary: the ticked subcategories must be named too.
    for (const auto& child : category.categories)
        if (child)
            visitGlossaryCategory(*child);
    // Each glossary is tested by its own state even when the category is checked, so a ticked
    // category yields its own id and those of its ticked glossaries.
    outputGlossaries(category.glossaries, false);
}

// With `all` every glossary, else those ticked.
void CatalogTreeCheckerMngrThread::outputGlossaries(const std::vector<std::shared_ptr<Glossary>>& glossaries, bool all)
{
    for (const auto& glossary : glossaries)
        if (glossary &&
            (all || CTCheckerMngrData::get(m_data->m_glossaries, uint32_t(glossary->id)) != Qt::Unchecked))
            m_outGlossaries->push_back(uint32_t(glossary->id));
}
