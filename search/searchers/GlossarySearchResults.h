#pragma once
// The results of a glossary search: the word found, its article in each
// glossary that explains it, and those glossaries of the glossary tree, each
// once, in the order the search met them, with the status of the run that
// made them; and the view of the articles in the glossary tree's order that
// the results page shows.

#include "core/Glossary.h"
#include "search/searchers/SearchRecords.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tarnolix {

class GlossarySearchStatus : public SearchStatus
{
public:
    using SearchStatus::SearchStatus;

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::GlossarySearch; }
};

// One glossary hit: the glossary (of the glossary tree) the word was found in.
struct SRGlossary
{
    std::shared_ptr<Glossary> glossary;
};

class GlossarySearchResults : public SearchResults2
{
public:
    // Keyed by the records of the glossary tree themselves: the order of
    // these maps means nothing (GlossarySearchResultsPrepared gives one).
    using GlossaryArticles = std::map<std::shared_ptr<Glossary>, QByteArray>;
    using Articles = std::map<std::shared_ptr<GlossaryCategory>, GlossaryArticles>;

    // New, empty and registered.
    static std::shared_ptr<GlossarySearchResults> create(std::shared_ptr<SearchStatus> status);

    TarnolixConstants::SearchType searchType() const override { return TarnolixConstants::GlossarySearch; }

    const std::vector<std::shared_ptr<SRGlossary>>& glossaries() const { return m_glossaries; }
    // Appends the hit unless a hit of the same glossary id is listed already.
    void addGlossary(std::shared_ptr<SRGlossary> glossary);

    // The word found; null when none.
    const std::shared_ptr<GlossaryWord>& word() const { return m_word; }
    void setWord(std::shared_ptr<GlossaryWord> word) { m_word = std::move(word); }
    // The word's article in each glossary, by category.
    const Articles& articles() const { return m_articles; }
    // Inserts the article, or replaces the one of that glossary.
    void setArticle(const std::shared_ptr<GlossaryCategory>& category, const std::shared_ptr<Glossary>& glossary,
                    const QByteArray& article);

private:
    GlossarySearchResults();

    std::vector<std::shared_ptr<SRGlossary>> m_glossaries;
    std::unordered_set<std::uint32_t> m_glossaryIds;
    std::shared_ptr<GlossaryWord> m_word;
    Articles m_articles;
};

// Orders records of the glossary tree as the tree lists them (the running
// number its reader gives categories and glossaries alike).
struct GlossaryTreeOrder
{
    template <class Record>
    bool operator()(const std::shared_ptr<Record>& a, const std::shared_ptr<Record>& b) const
    {
        return a->order != b->order ? a->order < b->order : a.get() < b.get();
    }
};

// The articles of glossary results as the page shows them: each top-level
// category with its subcategories' glossaries and its own, everything in the
// glossary tree's order. A category whose parent is gone counts as
// top-level.
class GlossarySearchResultsPrepared
{
public:
    using Glossaries = std::map<std::shared_ptr<Glossary>, QByteArray, GlossaryTreeOrder>;
    struct Group
    {
        std::map<std::shared_ptr<GlossaryCategory>, Glossaries, GlossaryTreeOrder> subcategories;
        Glossaries glossaries;
    };
    using Categories = std::map<std::shared_ptr<GlossaryCategory>, Group, GlossaryTreeOrder>;

    explicit GlossarySearchResultsPrepared(const GlossarySearchResults& results);

    const Categories& categories() const { return m_categories; }
    // The number of articles it holds.
    int articleCount() const;

private:
    Categories m_categories;
};

} // namespace tarnolix
