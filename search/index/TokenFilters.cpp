#include "search/index/TokenFilters.h"

#include "core/TextNormalization.h"

#include <RussianStemmer.h>

#include <algorithm>
#include <mutex>

#include <QChar>

namespace tarnolix {

namespace {

TarnolixConstants::Language termLanguage(const wchar_t* term, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t u = uint32_t(term[i]);
        if (u > 0xFFFF)
            continue;
        const TarnolixConstants::Language language = charLanguage(QChar(char16_t(u)));
        if (language != TarnolixConstants::InvalidLanguage)
            return language;
    }
    return TarnolixConstants::English;
}

} // namespace

std::shared_ptr<TermCache> newTermCache()
{
    // Under 2 MB when full; it starts afresh then: the frequent words, which
    // make up most of a text, are back in it at once.
    constexpr std::size_t kMaxCachedTerms = 16384;
    return std::make_shared<TermCache>(kMaxCachedTerms);
}

SimpleHTMLFilter::SimpleHTMLFilter(const std::shared_ptr<HTMLTagsPositions>& positions,
                                   const Lucene::TokenStreamPtr& input)
    : Lucene::TokenFilter(input),
      m_termAtt(addAttribute<Lucene::TermAttribute>()),
      m_offsetAtt(addAttribute<Lucene::OffsetAttribute>()),
      m_positions(positions)
{
}

SimpleHTMLFilter::~SimpleHTMLFilter() = default;

bool SimpleHTMLFilter::incrementToken()
{
    while (input->incrementToken()) {
        if (!m_positions || !m_positions->isInTag(m_offsetAtt->startOffset(), m_offsetAtt->endOffset()))
            return true;
    }
    return false;
}

DiacriticsFilter::DiacriticsFilter(const Lucene::TokenStreamPtr& input, std::shared_ptr<TermCache> cache)
    : Lucene::TokenFilter(input),
      m_termAtt(addAttribute<Lucene::TermAttribute>()),
      m_cache(cache ? std::move(cache) : newTermCache())
{
}

DiacriticsFilter::~DiacriticsFilter() = default;

bool DiacriticsFilter::incrementToken()
{
    if (!input->incrementToken())
        return false;
    const wchar_t* term = m_termAtt->termBufferArray();
    const int32_t length = m_termAtt->termLength();
    // Most terms need no transform: plain ASCII folds as English, whose
    // transform (decompose, drop marks, compose) leaves it as it is, and the
    // Russian one leaves the basic Cyrillic letters but Й and й alone.
    const auto plainAscii = [](wchar_t c) { return uint32_t(c) < 0x80; };
    const auto plainCyrillic = [](wchar_t c) {
        return uint32_t(c) >= 0x410 && uint32_t(c) <= 0x44F && c != L'\u0419' && c != L'\u0439';
    };
    if (std::all_of(term, term + length, plainAscii) || std::all_of(term, term + length, plainCyrillic))
        return true;
    const wchar_t* known = nullptr;
    std::size_t knownLength = 0;
    if (m_cache->find(term, std::size_t(length), known, knownLength)) {
        m_termAtt->setTermBuffer(known, 0, int32_t(knownLength));
        return true;
    }
    const icu::UnicodeString folded = transliterateWString(termLanguage(term, length), term, length);
    // UTF-16 to UTF-32 never grows the count.
    m_folded.resize(std::size_t(folded.length()));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength = folded.toUTF32(reinterpret_cast<UChar32*>(m_folded.data()),
                                                int32_t(m_folded.size()), status);
    if (U_FAILURE(status))
        throw Lucene::RuntimeException(L"DiacriticsFilter: UTF-32 conversion failed");
    // The key is read before the term buffer takes the folded form.
    m_cache->insert(term, std::size_t(length), m_folded.data(), std::size_t(foldedLength));
    m_termAtt->setTermBuffer(m_folded.data(), 0, foldedLength);
    return true;
}

namespace {

// Lucene++'s Russian stemmer fills its ending tables on first use without a
// lock: two threads stemming their first words at once (an index writer
// beside the word-by-word writer) read a table while it grows and fail or
// corrupt memory. Filling them all once, before any stemmer runs, leaves
// only reads.
class RussianStemmerTables : public Lucene::RussianStemmer
{
public:
    void fill()
    {
        perfectiveGerundEndings1();
        perfectiveGerund1Predessors();
        perfectiveGerundEndings2();
        adjectiveEndings();
        participleEndings1();
        participleEndings2();
        participle1Predessors();
        reflexiveEndings();
        verbEndings1();
        verbEndings2();
        verb1Predessors();
        nounEndings();
        superlativeEndings();
        derivationalEndings();
        doubleN();
    }
};

void fillRussianStemmerTablesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { RussianStemmerTables().fill(); });
}

} // namespace

CachingRussianStemFilter::CachingRussianStemFilter(const Lucene::TokenStreamPtr& input, std::shared_ptr<TermCache> cache)
    : Lucene::TokenFilter(input),
      m_termAtt(addAttribute<Lucene::TermAttribute>()),
      m_stemmer((fillRussianStemmerTablesOnce(), Lucene::newLucene<Lucene::RussianStemmer>())),
      m_cache(cache ? std::move(cache) : newTermCache())
{
}

CachingRussianStemFilter::~CachingRussianStemFilter() = default;

bool CachingRussianStemFilter::incrementToken()
{
    if (!input->incrementToken())
        return false;
    const wchar_t* term = m_termAtt->termBufferArray();
    const std::size_t length = std::size_t(m_termAtt->termLength());
    const wchar_t* stem = nullptr;
    std::size_t stemLength = 0;
    if (!m_cache->find(term, length, stem, stemLength)) {
        const std::wstring word(term, length);
        std::wstring stemmed = m_stemmer->stem(word);
        // As Lucene's filter does: an empty stem or the term itself leaves it.
        if (stemmed == word)
            stemmed.clear();
        m_cache->insert(word.data(), length, stemmed.data(), stemmed.size());
        if (!stemmed.empty())
            m_termAtt->setTermBuffer(stemmed);
        return true;
    }
    if (stemLength != 0)
        m_termAtt->setTermBuffer(stem, 0, int32_t(stemLength));
    return true;
}

} // namespace tarnolix
