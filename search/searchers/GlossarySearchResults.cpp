/*
 * Collects what a glossary search finds and regroups it for display. A results object is made
 * through create and filled with hits and articles; a GlossarySearchResultsPrepared built from it
 * afterwards copies the articles into maps ordered by the tree. The copy is a snapshot: articles
 * set later do not reach it.
 */
#include "search/searchers/GlossarySearchResults.h"

namespace tarnolix {

GlossarySearchResults::GlossarySearchResults()
    : m_glossaryIds(8)
{
    m_glossaryIds.max_load_factor(1.0f);
}

std::shared_ptr<GlossarySearchResults> GlossarySearchResults::create(std::shared_ptr<SearchStatus> status)
{
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<GlossarySearchResults> results(new GlossarySearchResults);
    registerResults(results, status);
    return results;
}

void GlossarySearchResults::addGlossary(std::shared_ptr<SRGlossary> glossary)
{
    if (!glossary || !glossary->glossary)
        return;
    if (m_glossaryIds.insert(std::uint32_t(glossary->glossary->id)).second)
        m_glossaries.push_back(std::move(glossary));
}

void GlossarySearchResults::setArticle(const std::shared_ptr<GlossaryCategory>& category,
                                       const std::shared_ptr<Glossary>& glossary, const QByteArray& article)
{
    m_articles[category][glossary] = article;
}

GlossarySearchResultsPrepared::GlossarySearchResultsPrepared(const GlossarySearchResults& results)
{
    for (const auto& [category, glossaries] : results.articles()) {
        Glossaries* target = nullptr;
        // operator[] makes a group at first need, so a subcategory and its parent's own glossaries
        // meet in one group whichever comes first.
        if (const std::shared_ptr<GlossaryCategory> parent = category->parent.lock())
            target = &m_categories[parent].subcategories[category];
        else
            target = &m_categories[category].glossaries;
        for (const auto& [glossary, article] : glossaries)
            target->emplace(glossary, article);
    }
}

int GlossarySearchResultsPrepared::articleCount() const
{
    std::size_t count = 0;
    for (const auto& [category, group] : m_categories) {
        count += group.glossaries.size();
        for (const auto& [subcategory, glossaries] : group.subcategories)
            count += glossaries.size();
    }
    return int(count);
}

} // namespace tarnolix
