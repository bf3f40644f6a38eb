#pragma once
// The analyzers the word-by-word and glossary searches read their query
// text with: Russian for Russian, English for English and Sanskrit. Made
// once for the process and shared by every thread (each thread keeps its
// own token chains in them); never freed, so no thread's last use races
// their end at exit.

#include "core/TarnolixConstants.h"
#include "search/index/LuceneClass.h"

#include <string>
#include <vector>

namespace tarnolix {

// Throws Exception "Invalid language" for another language.
Lucene::AnalyzerPtr searchAnalyzer(TarnolixConstants::Language language);

// The tokens of `text` as `analyzer` makes them for `field`, in order.
std::vector<Lucene::String> analyzedTokens(const Lucene::AnalyzerPtr& analyzer, const std::wstring& field,
                                           const QString& text);

} // namespace tarnolix
