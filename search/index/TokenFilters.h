#pragma once
// Token filters of the program's analysis chains.

#include "search/index/HTMLTagsPositions.h"
#include "search/index/LuceneClass.h"
#include "search/index/TermCache.h"

#include <LuceneContrib.h>

#include <OffsetAttribute.h>
#include <TermAttribute.h>

#include <memory>
#include <string>

namespace tarnolix {

// A term cache of the bound the filters keep.
std::shared_ptr<TermCache> newTermCache();

// Drops the tokens that lie inside HTML tags of the analysed text. Dropped
// tokens leave no position gap: the words around a tag stay adjacent.
class SimpleHTMLFilter : public Lucene::TokenFilter
{
public:
    SimpleHTMLFilter(const std::shared_ptr<HTMLTagsPositions>& positions, const Lucene::TokenStreamPtr& input);
    ~SimpleHTMLFilter() override;
    TARNOLIX_LUCENE_CLASS(SimpleHTMLFilter);

    bool incrementToken() override;

private:
    Lucene::TermAttributePtr m_termAtt;
    Lucene::OffsetAttributePtr m_offsetAtt;
    std::shared_ptr<HTMLTagsPositions> m_positions;
};

// Replaces every term by its form without diacritics. The first Cyrillic or
// Latin letter decides the language (English when there is none): Russian
// terms are folded through core's table of the books' private-use letters
// and pass the Russian transform, which also spells Latin letters in
// Cyrillic; all others only lose their marks.
class DiacriticsFilter : public Lucene::TokenFilter
{
public:
    // `cache` may be shared by the filters of one thread's chains (the
    // folding depends on the term alone); without one the filter has its own.
    explicit DiacriticsFilter(const Lucene::TokenStreamPtr& input, std::shared_ptr<TermCache> cache = nullptr);
    ~DiacriticsFilter() override;
    TARNOLIX_LUCENE_CLASS(DiacriticsFilter);

    bool incrementToken() override;

private:
    Lucene::TermAttributePtr m_termAtt;
    std::wstring m_folded;
    // Folded forms of the terms met so far: the words of a library repeat
    // endlessly, and folding one goes through ICU's transliterators.
    std::shared_ptr<TermCache> m_cache;
};

// Lucene's Russian stemming, with the stems of the terms met so far kept:
// the same word is stemmed once per chain, not once per occurrence.
class CachingRussianStemFilter : public Lucene::TokenFilter
{
public:
    // `cache` as for DiacriticsFilter.
    explicit CachingRussianStemFilter(const Lucene::TokenStreamPtr& input, std::shared_ptr<TermCache> cache = nullptr);
    ~CachingRussianStemFilter() override;
    TARNOLIX_LUCENE_CLASS(CachingRussianStemFilter);

    bool incrementToken() override;

private:
    Lucene::TermAttributePtr m_termAtt;
    Lucene::RussianStemmerPtr m_stemmer;
    // Term -> its replacement; empty when the term stays as it is.
    std::shared_ptr<TermCache> m_cache;
};

} // namespace tarnolix
