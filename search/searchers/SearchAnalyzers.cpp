/*
 * Picks a shared analyzer by language and runs text through a given analyzer, collecting the terms
 * it emits in a vector.
 */
#include "search/searchers/SearchAnalyzers.h"

#include "core/Exception.h"
#include "search/index/Analyzers.h"
#include "search/index/StringReader.h"

#include <LuceneHeaders.h>
#include <TermAttribute.h>

#include <QString>

namespace tarnolix {

Lucene::AnalyzerPtr searchAnalyzer(TarnolixConstants::Language language)
{
    struct Shared
    {
        Lucene::AnalyzerPtr english = Lucene::newLucene<EnglishAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
        Lucene::AnalyzerPtr russian = Lucene::newLucene<RussianAnalyzer>(Lucene::LuceneVersion::LUCENE_CURRENT);
    };
    // Initialising a local static is thread-safe: concurrent first callers wait until both
    // analyzers exist, whichever language they asked for.
    static Shared* const shared = new Shared;
    switch (language) {
    case TarnolixConstants::English:
    case TarnolixConstants::Sanskrit:
        return shared->english;
    case TarnolixConstants::Russian:
        return shared->russian;
    default:
        throw Exception("Invalid language");
    }
}

std::vector<Lucene::String> analyzedTokens(const Lucene::AnalyzerPtr& analyzer, const std::wstring& field,
                                           const QString& text)
{
    std::vector<Lucene::String> tokens;
    // The stream is one the analyzer reuses, so it is read to its end and closed here and never
    // handed to the caller.
    const Lucene::TokenStreamPtr stream =
        analyzer->reusableTokenStream(field, Lucene::newLucene<StringReader>(text.toStdWString()));
    // The stream rewrites this one attribute at each step, so the term is stored before the next
    // incrementToken.
    const Lucene::TermAttributePtr term = stream->addAttribute<Lucene::TermAttribute>();
    stream->reset();
    while (stream->incrementToken())
        tokens.push_back(term->term());
    stream->end();
    stream->close();
    return tokens;
}

} // namespace tarnolix
