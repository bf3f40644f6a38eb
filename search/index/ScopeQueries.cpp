/*
 * Turns a search scope into Lucene boolean queries. Categories, books and section codes become
 * optional clauses of one inner query, so a document matches when any one of them fits. That query
 * is then a required clause of the scope query, to which the user's query can be added as another.
 * Before the inner query is filled, Lucene's clause limit is raised if the lists need it, because
 * adding a clause beyond the limit throws.
 */
#include "search/index/ScopeQueries.h"

#include "core/ProgramConstants.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

namespace tarnolix {

namespace {

// Several search threads build scopes at once; the limit is process-wide.
std::mutex clauseLimitMutex;

Lucene::QueryPtr termQuery(const wchar_t* field, const QString& text)
{
    return Lucene::newLucene<Lucene::TermQuery>(Lucene::newLucene<Lucene::Term>(field, text.toStdWString()));
}

} // namespace

// Returns the new limit, or 0 when the present one suffices. Test and change share one lock, so
// the limit only grows here: after one thread sets 5000, another asking for 3000 leaves it alone.
int32_t raiseClauseLimit(qint64 needed)
{
    const int32_t count = int32_t(std::min<qint64>(needed, std::numeric_limits<int32_t>::max()));
    std::lock_guard<std::mutex> lock(clauseLimitMutex);
    if (Lucene::BooleanQuery::getMaxClauseCount() >= count)
        return 0;
    Lucene::BooleanQuery::setMaxClauseCount(count);
    return count;
}

Lucene::BooleanQueryPtr booksQuery(const std::vector<int>& categoryIds, const std::vector<int>& bookIds,
                                   const QStringList& sectionCodes, int32_t* raisedTo)
{
    if (raisedTo)
        *raisedTo = 0;
    if (categoryIds.empty() && bookIds.empty() && sectionCodes.isEmpty())
        return {};
    // Counted before duplicates are dropped, so it may exceed the clauses added but never falls
    // short: 2 categories, 1 section and 3 books ask for 7.
    const int32_t raised =
        raiseClauseLimit(qint64(categoryIds.size()) + 1 + sectionCodes.size() + qint64(bookIds.size()));
    if (raisedTo)
        *raisedTo = raised;
    else if (raised != 0)
        qWarning(kClauseLimitWarning, raised);

    const auto query = Lucene::newLucene<Lucene::BooleanQuery>();
    for (const int id : std::set<int>(categoryIds.begin(), categoryIds.end()))
        query->add(termQuery(IndexField::c, QString::number(id)), Lucene::BooleanClause::SHOULD);
    for (const int id : std::set<int>(bookIds.begin(), bookIds.end()))
        query->add(termQuery(IndexField::bid, QString::number(id)), Lucene::BooleanClause::SHOULD);
    for (const QString& code : std::set<QString>(sectionCodes.begin(), sectionCodes.end()))
        query->add(termQuery(IndexField::s, code), Lucene::BooleanClause::SHOULD);
    return query;
}

Lucene::BooleanQueryPtr buildScopeQuery(const SearchScope& scope)
{
    const auto query = Lucene::newLucene<Lucene::BooleanQuery>();
    // Gives an empty scope something to match: with no other clause the query selects every
    // document instead of none.
    query->add(Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Lucene::BooleanClause::MUST);
    // A nonzero book id takes precedence, and the three lists are then ignored.
    if (scope.searchInBook != 0) {
        query->add(termQuery(IndexField::bid, QString::number(scope.searchInBook)), Lucene::BooleanClause::MUST);
    } else if (const Lucene::BooleanQueryPtr books = booksQuery(scope.categories, scope.books, scope.sections)) {
        query->add(books, Lucene::BooleanClause::MUST);
    }
    return query;
}

Lucene::BooleanQueryPtr restrictQueryToScope(const SearchScope& scope, const Lucene::QueryPtr& query)
{
    const Lucene::BooleanQueryPtr scoped = buildScopeQuery(scope);
    scoped->add(query, Lucene::BooleanClause::MUST);
    return scoped;
}

} // namespace tarnolix
