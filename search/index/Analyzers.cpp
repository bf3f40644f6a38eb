/*
 * Builds the token streams for a field from its name, and reuses them from call to call. A name
 * that parses as a content-type field gets the chain of its letter, the short-name field a
 * tokenizer alone, and the rest goes to the Lucene++ base class. The reusable path keeps its
 * chains in the analyzer's previous-token-stream slot, which the base class also uses, so the two
 * states are swapped around each base call. Setting the first tag positions, or clearing them,
 * empties that slot, because finished chains cannot gain or lose the HTML filter.
 */
#include "search/index/Analyzers.h"

#include "core/ProgramConstants.h"
#include "search/index/TokenFilters.h"
#include "search/index/Tokenizers.h"

#include <QString>

namespace tarnolix {

AnalyzerSavedStreams::~AnalyzerSavedStreams() = default;
EnglishAnalyzerSavedStreams::~EnglishAnalyzerSavedStreams() = default;
RussianAnalyzerSavedStreams::~RussianAnalyzerSavedStreams() = default;

template <class Base, class SavedStreams>
ContentTypeAnalyzer<Base, SavedStreams>::ContentTypeAnalyzer(Lucene::LuceneVersion::Version matchVersion)
    : Base(matchVersion)
{
}

template <class Base, class SavedStreams>
ContentTypeAnalyzer<Base, SavedStreams>::~ContentTypeAnalyzer() = default;

template <class Base, class SavedStreams>
Lucene::TokenStreamPtr ContentTypeAnalyzer<Base, SavedStreams>::tokenStream(const Lucene::String& fieldName,
                                                                            const Lucene::ReaderPtr& reader)
{
    const FTFieldName name = FTFieldName::parse(fieldName);
    if (name.isValid()) {
        Lucene::TokenizerPtr source;
        // No caches are passed, so this stream shares no term table with the saved chains. The
        // tokenizer handle is dropped, as nothing here resets the stream later.
        const Lucene::TokenStreamPtr stream = create(name.letter(), source, reader);
        return stream ? stream : Base::tokenStream(fieldName, reader);
    }
    if (fieldName == IndexField::sn)
        return Lucene::newLucene<ShortNameTokenizer>(reader);
    return Base::tokenStream(fieldName, reader);
}

template <class Base, class SavedStreams>
Lucene::TokenStreamPtr ContentTypeAnalyzer<Base, SavedStreams>::reusableTokenStream(const Lucene::String& fieldName,
                                                                                    const Lucene::ReaderPtr& reader)
{
    const boost::shared_ptr<SavedStreams> streams = savedStreams();
    const FTFieldName name = FTFieldName::parse(fieldName);
    if (name.isValid()) {
        AnalyzerSavedStreams::Chain& chain = streams->chains[name];
        // Both are checked because a chain counts as finished only with its result: create() fills
        // the source first, and an exception after that leaves a source without a result. For the
        // letters B, D, F and H the source stays empty, so each call goes on to the base class,
        // which handles its own reuse.
        if (chain.source && chain.result) {
            // Giving the tokenizer at the bottom a new reader is enough to reuse the chain, since
            // the filters above it pull their tokens from it.
            chain.source->reset(reader);
            return chain.result;
        }
        Lucene::TokenStreamPtr result = create(name.letter(), chain.source, reader, {streams->foldedTerms, streams->stems});
        if (!result)
            result = baseStream(streams, fieldName, reader);
        chain.result = result;
        return result;
    }
    if (fieldName == IndexField::sn) {
        AnalyzerSavedStreams::Chain& chain = streams->shortName;
        if (chain.source) {
            chain.source->reset(reader);
        } else {
            chain.source = Lucene::newLucene<ShortNameTokenizer>(reader);
            chain.result = chain.source;
        }
        return chain.result;
    }
    return baseStream(streams, fieldName, reader);
}

template <class Base, class SavedStreams>
boost::shared_ptr<SavedStreams> ContentTypeAnalyzer<Base, SavedStreams>::savedStreams()
{
    // The cast gives null for an empty slot as well as for an object of another type; both lead to
    // a fresh set of chains.
    boost::shared_ptr<SavedStreams> streams = boost::dynamic_pointer_cast<SavedStreams>(this->getPreviousTokenStream());
    if (!streams) {
        streams = Lucene::newLucene<SavedStreams>();
        // Made once with the set, so the words met in one field are still there for the next. They
        // go away with the set when the slot is emptied.
        streams->foldedTerms = newTermCache();
        streams->stems = newTermCache();
        this->setPreviousTokenStream(streams);
    }
    return streams;
}

template <class Base, class SavedStreams>
Lucene::TokenStreamPtr ContentTypeAnalyzer<Base, SavedStreams>::baseStream(const boost::shared_ptr<SavedStreams>& streams,
                                                                           const Lucene::String& fieldName,
                                                                           const Lucene::ReaderPtr& reader)
{
    // The base class reads and may replace the slot's object as its own.
    this->setPreviousTokenStream(streams->baseSavedStreams);
    // On the first call the slot is empty at this point, so the base class builds its own streams;
    // later it finds them again. The caller's pointer keeps our chains alive while they are out of
    // the slot.
    Lucene::TokenStreamPtr result;
    try {
        result = Base::reusableTokenStream(fieldName, reader);
    } catch (...) {
        // Without this the slot would keep the base class's object after an exception, and the
        // next call would fail the cast and lose every saved chain.
        this->setPreviousTokenStream(streams);
        throw;
    }
    // Must be read before our own object goes back, or the base class's state would be overwritten
    // and rebuilt each time.
    streams->baseSavedStreams = this->getPreviousTokenStream();
    this->setPreviousTokenStream(streams);
    return result;
}

template <class Base, class SavedStreams>
void ContentTypeAnalyzer<Base, SavedStreams>::setHTMLTagsPositions(const std::wstring& text)
{
    if (m_tagsPositions) {
        // Refills the object that the saved filters already point to, so the chains stay usable
        // for the new text.
        m_tagsPositions->set(text);
        return;
    }
    m_tagsPositions = std::make_shared<HTMLTagsPositions>(text);
    // This thread's saved chains have no HTML filter: build them anew.
    this->setPreviousTokenStream(Lucene::LuceneObjectPtr());
}

template <class Base, class SavedStreams>
void ContentTypeAnalyzer<Base, SavedStreams>::clearHTMLTagsPositions()
{
    // Without tag positions the saved chains are already plain, and emptying the slot would only
    // force them to be built again.
    if (m_tagsPositions)
        this->setPreviousTokenStream(Lucene::LuceneObjectPtr());
    m_tagsPositions.reset();
}

template <class Base, class SavedStreams>
Lucene::TokenStreamPtr ContentTypeAnalyzer<Base, SavedStreams>::createHead(Lucene::TokenizerPtr& source,
                                                                           const Lucene::ReaderPtr& reader)
{
    // The bare tokenizer goes out through `source` even when a filter wraps it, because a reader
    // can be replaced only there.
    source = Lucene::newLucene<TarnolixTokenizer>(reader);
    if (!m_tagsPositions)
        return source;
    return Lucene::newLucene<SimpleHTMLFilter>(m_tagsPositions, source);
}

template <class Base, class SavedStreams>
Lucene::TokenStreamPtr ContentTypeAnalyzer<Base, SavedStreams>::create(char16_t contentType,
                                                                       Lucene::TokenizerPtr& source,
                                                                       const Lucene::ReaderPtr& reader,
                                                                       const ChainCaches& caches)
{
    using namespace Lucene;
    // The empty results for B, D, F and H leave `source` untouched and tell the callers to use the
    // base class instead. Nested filters read from the inside out: for E the tokenizer runs first,
    // then the folding, then the lowering.
    switch (contentType) {
    case u'A':
        return createStopWordChain(true, source, reader, caches);
    case u'C':
        return createStopWordChain(false, source, reader, caches);
    case u'E':
        return newLucene<LowerCaseFilter>(newLucene<DiacriticsFilter>(createHead(source, reader), caches.foldedTerms));
    case u'G':
        return newLucene<LowerCaseFilter>(createHead(source, reader));
    case u'B':
    case u'D':
    case u'F':
    case u'H':
        return TokenStreamPtr();
    default:
        qWarning("%s::create: Unknown content type", qUtf8Printable(QString::fromStdWString(this->getClassName())));
        return TokenStreamPtr();
    }
}

// The template's members are defined in this file alone, so other files link against these two
// instantiations. A further pair of base class and saved streams needs its own line here.
template class ContentTypeAnalyzer<Lucene::StandardAnalyzer, EnglishAnalyzerSavedStreams>;
template class ContentTypeAnalyzer<Lucene::RussianAnalyzer, RussianAnalyzerSavedStreams>;

EnglishAnalyzer::EnglishAnalyzer(Lucene::LuceneVersion::Version matchVersion) : ContentTypeAnalyzer(matchVersion) {}

EnglishAnalyzer::~EnglishAnalyzer() = default;

Lucene::LuceneObjectPtr EnglishAnalyzer::clone(const Lucene::LuceneObjectPtr&)
{
    // The argument is ignored and only the match version is carried over, so the copy starts
    // without saved chains.
    return Lucene::newLucene<EnglishAnalyzer>(matchVersion);
}

Lucene::TokenStreamPtr EnglishAnalyzer::createStopWordChain(bool foldDiacritics, Lucene::TokenizerPtr& source,
                                                            const Lucene::ReaderPtr& reader, const ChainCaches& caches)
{
    using namespace Lucene;
    TokenStreamPtr stream = newLucene<StandardFilter>(createHead(source, reader));
    if (foldDiacritics)
        stream = newLucene<DiacriticsFilter>(stream, caches.foldedTerms);
    stream = newLucene<LowerCaseFilter>(stream);
    // Stop words are compared after folding and lowering, so "The" is dropped as "the". With
    // position increments on, "king of hearts" gives "king" at position 1 and "hearts" at 3, which
    // keeps the distance between the words for phrase queries.
    return newLucene<StopFilter>(StopFilter::getEnablePositionIncrementsVersionDefault(matchVersion), stream, stopSet);
}

RussianAnalyzer::RussianAnalyzer(Lucene::LuceneVersion::Version matchVersion) : ContentTypeAnalyzer(matchVersion) {}

RussianAnalyzer::~RussianAnalyzer() = default;

Lucene::LuceneObjectPtr RussianAnalyzer::clone(const Lucene::LuceneObjectPtr&)
{
    return Lucene::newLucene<RussianAnalyzer>(matchVersion);
}

Lucene::TokenStreamPtr RussianAnalyzer::createStopWordChain(bool foldDiacritics, Lucene::TokenizerPtr& source,
                                                            const Lucene::ReaderPtr& reader, const ChainCaches& caches)
{
    using namespace Lucene;
    TokenStreamPtr stream = createHead(source, reader);
    if (foldDiacritics)
        stream = newLucene<DiacriticsFilter>(stream, caches.foldedTerms);
    stream = newLucene<LowerCaseFilter>(stream);
    stream = newLucene<StopFilter>(StopFilter::getEnablePositionIncrementsVersionDefault(matchVersion), stream, stopSet);
    // Stemming comes last because the stop set is compared with whole words; stemmed first, a stop
    // word could lose its ending and slip through.
    return newLucene<CachingRussianStemFilter>(stream, caches.stems);
}

} // namespace tarnolix
