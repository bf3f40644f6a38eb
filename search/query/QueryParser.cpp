/*
 * Turns query text into Lucene query objects by recursive descent. parse resets the state and goes
 * down through TopLevelQuery, ParseQuery, ParseClause and ParseTerm, which take tokens from a
 * chain linked by `next` and filled on demand. The builders below analyse the text, make the
 * queries and report them to m_collector when one is set; addClause decides which clauses are
 * required. Each consumed token raises m_generation, and the marks left at choice points under the
 * current generation become the expected list of a syntax error. All this state lives in the
 * object, so one parser runs one parse at a time.
 */
#include "search/query/QueryParser.h"

#include "search/index/FTFieldName.h"
#include "search/index/StringReader.h"
#include "search/query/QueryFactory.h"
#include "search/query/QueryParseError.h"
#include "search/query/QueryTextStream.h"

#include <FuzzyQuery.h>
#include <PositionIncrementAttribute.h>
#include <SpanTermQuery.h>
#include <TermAttribute.h>

#include <QtGlobal>

#include <charconv>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tarnolix {

namespace {

using Lucene::newLucene;
using Lucene::String;
using Kind = QueryParserConstants::Kind;

// Packs token kinds into a mask with one bit per kind, so that choice points can be tested and
// merged with plain bit operations. Each kind must lie in 0 to 63; in the constexpr tables below a
// larger one would not compile.
constexpr uint64_t kinds(std::initializer_list<int32_t> list)
{
    uint64_t mask = 0;
    for (const int32_t kind : list)
        mask |= uint64_t(1) << kind;
    return mask;
}

// The token kinds the classic grammar accepts at each of its choice points:
// the expected lists of a syntax error are made from those passed at the
// failing token.
constexpr uint64_t kClauseStart = kinds({Kind::STAR, Kind::QUOTED, Kind::TERM, Kind::PREFIXTERM, Kind::WILDTERM,
                                         Kind::RANGEIN_START, Kind::RANGEEX_START, Kind::NUMBER});
constexpr uint64_t kChoicePointKinds[] = {
    // 0, 1: a conjunction, and whether one comes
    kinds({Kind::AND, Kind::OR}),
    kinds({Kind::AND, Kind::OR}),
    // 2, 3: a modifier, and whether one comes
    kinds({Kind::NOT, Kind::PLUS, Kind::MINUS}),
    kinds({Kind::NOT, Kind::PLUS, Kind::MINUS}),
    // 4: another clause of a query
    kinds({Kind::AND, Kind::OR, Kind::NOT, Kind::PLUS, Kind::MINUS, Kind::LPAREN}) | kClauseStart,
    // 5: a field prefix
    kinds({Kind::TERM, Kind::STAR}),
    // 6: a group's boost
    kinds({Kind::CARAT}),
    // 7: a clause
    kinds({Kind::LPAREN}) | kClauseStart,
    // 8-11: a term, its fuzzy slop, its boost and a fuzzy slop after that
    kinds({Kind::STAR, Kind::TERM, Kind::PREFIXTERM, Kind::WILDTERM, Kind::NUMBER}),
    kinds({Kind::FUZZY_SLOP}),
    kinds({Kind::FUZZY_SLOP}),
    kinds({Kind::CARAT}),
    // 12-15: an inclusive range's bound, "TO", bound, boost
    kinds({Kind::RANGEIN_GOOP, Kind::RANGEIN_QUOTED}),
    kinds({Kind::RANGEIN_TO}),
    kinds({Kind::RANGEIN_GOOP, Kind::RANGEIN_QUOTED}),
    kinds({Kind::CARAT}),
    // 16-19: the same for an exclusive range
    kinds({Kind::RANGEEX_GOOP, Kind::RANGEEX_QUOTED}),
    kinds({Kind::RANGEEX_TO}),
    kinds({Kind::RANGEEX_GOOP, Kind::RANGEEX_QUOTED}),
    kinds({Kind::CARAT}),
    // 20, 21: a phrase's suffix (the proximity kinds are ours, never
    // expected) and its boost
    kinds({Kind::FUZZY_SLOP}),
    kinds({Kind::CARAT}),
    // 22: a term, phrase or range
    kClauseStart,
};
// The constants ending in CP index this table, and generateParseException walks it in step with
// m_choicePointGeneration, so an entry added or moved here must be matched there.
static_assert(std::size(kChoicePointKinds) == 23);

// Points 0 and 2 choose among kinds that 1 and 3 have already let in, so
// they never fail.
constexpr int kHasConjunctionCP = 1, kHasModifierCP = 3, kMoreClausesCP = 4,
              kFieldPrefixCP = 5, kGroupBoostCP = 6, kClauseCP = 7, kTermTokenCP = 8, kTermSlopCP = 9,
              kSlopAfterBoostCP = 10, kTermBoostCP = 11, kRangeInLowerCP = 12, kRangeInToCP = 13,
              kRangeInUpperCP = 14, kRangeInBoostCP = 15, kRangeExLowerCP = 16, kRangeExToCP = 17,
              kRangeExUpperCP = 18, kRangeExBoostCP = 19, kPhraseSuffixCP = 20, kPhraseBoostCP = 21,
              kTermKindCP = 22;

// The phrase slops at which the merged terms are also tried, closest first.
constexpr int32_t kMergeSlops[] = {0, 1, 2, 4, 10, 100};

// Other Unicode digits are left out, since the readers below narrow the character to char or
// subtract L'0' from it.
bool isAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Boost, similarity and slop texts are digits with an optional fraction
// ("2", "0.5", empty for a bare "~"). As in Lucene's own reading, a text
// that does not begin with a number is unreadable and a number is read as
// far as it goes ("2.5" is 2 as an integer). Unlike the C library's, this
// reading does not follow the process's numeric locale, which Qt takes from
// the environment and which may want a decimal comma.
std::optional<double> readDecimal(const String& text)
{
    std::size_t i = 0;
    std::string ascii;
    bool integerNonZero = false;
    while (i < text.size() && isAsciiDigit(text[i])) {
        integerNonZero = integerNonZero || text[i] != L'0';
        ascii += char(text[i++]);
    }
    // The point is taken only when a digit follows it: "2." reads as 2 and "2.5" as 2.5, while
    // ".5" reads as 0.5 because no digit is needed before the point.
    if (i < text.size() && text[i] == L'.' && i + 1 < text.size() && isAsciiDigit(text[i + 1])) {
        ascii += '.';
        ++i;
        while (i < text.size() && isAsciiDigit(text[i]))
            ascii += char(text[i++]);
    }
    if (ascii.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    (void)end;
    // from_chars reports too large and too small values with the same error. A nonzero digit
    // before the point means the number was too large and gives infinity; otherwise it was a tiny
    // fraction and gives 0.
    if (error == std::errc::result_out_of_range)
        return integerNonZero ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

// A count beyond the int32 range stays at its largest value.
std::optional<int32_t> readInteger(const String& text)
{
    if (text.empty() || !isAsciiDigit(text[0]))
        return std::nullopt;
    int64_t value = 0;
    for (std::size_t i = 0; i < text.size() && isAsciiDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checking after each digit keeps the 64-bit sum from overflowing however long the text
        // is. "2147483648" is one above the limit and comes back as 2147483647.
        if (value > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
    }
    return int32_t(value);
}

int32_t hexToInt(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    // parse catches this error type and puts the whole query in front of the message.
    boost::throw_exception(
        Lucene::QueryParserError(L"None-hex character in unicode escape sequence: " + String(1, c)));
}

// A term's text without its backslash escapes; "\uXXXX" is that character.
String discardEscapeChar(const String& input)
{
    String output;
    output.reserve(input.size());
    bool escaped = false;
    int32_t multiplier = 0;
    int32_t codePoint = 0;
    for (const wchar_t c : input) {
        if (multiplier > 0) {
            // The multiplier runs 4096, 256, 16, 1 and then 0, which ends the escape. For the
            // digits 044F the sum is 0 + 1024 + 64 + 15 = 1103, that is U+044F.
            codePoint += hexToInt(c) * multiplier;
            multiplier >>= 4;
            if (multiplier == 0) {
                output += wchar_t(codePoint);
                codePoint = 0;
            }
        } else if (escaped) {
            if (c == L'u')
                multiplier = 16 * 16 * 16;
            else
                output += c;
            // The flag is cleared for "u" as well, because from here on the multiplier alone marks
            // the digits still to come.
            escaped = false;
        } else if (c == L'\\') {
            escaped = true;
        } else {
            output += c;
        }
    }
    // A nonzero multiplier at the end means digits are missing: after "04" it stands at 16.
    if (multiplier > 0)
        boost::throw_exception(Lucene::QueryParserError(L"Truncated unicode escape sequence."));
    if (escaped)
        boost::throw_exception(Lucene::QueryParserError(L"Term can not end with escape character."));
    return output;
}

// The exact-match variant of a field: "A" is "E", "cts1Awwo" is
// "cts1Ewwo"; a name that is no content field gives the bare letter "E".
String exactMatchField(const String& field)
{
    FTFieldName name = FTFieldName::parse(field);
    name.setExactMatch(true);
    return name.toString();
}

// A token's text and its step from the token before it. A step of 0 puts it on the same position,
// as an alternative to that token; a step above 1 leaves a gap, for instance where a word was
// removed.
struct AnalysedToken
{
    String term;
    int32_t positionIncrement = 1;
};

// The tokens of `text` in `field`, from the analyzer's reusable stream (its
// fresh one when the reusable one cannot be reset).
std::vector<AnalysedToken> analyse(const Lucene::AnalyzerPtr& analyzer, const String& field, const String& text)
{
    Lucene::TokenStreamPtr source;
    try {
        source = analyzer->reusableTokenStream(field, newLucene<StringReader>(text));
        source->reset();
    } catch (const Lucene::IOException&) {
        source = analyzer->tokenStream(field, newLucene<StringReader>(text));
    }
    std::vector<AnalysedToken> tokens;
    // A stream without a term attribute has no text to give, so the result is empty, as it is when
    // the analyzer drops every word.
    if (source->hasAttribute<Lucene::TermAttribute>()) {
        const Lucene::TermAttributePtr termAttribute = source->getAttribute<Lucene::TermAttribute>();
        Lucene::PositionIncrementAttributePtr incrementAttribute;
        if (source->hasAttribute<Lucene::PositionIncrementAttribute>())
            incrementAttribute = source->getAttribute<Lucene::PositionIncrementAttribute>();
        try {
            while (source->incrementToken())
                tokens.push_back(
                    {termAttribute->term(), incrementAttribute ? incrementAttribute->getPositionIncrement() : 1});
        } catch (const Lucene::IOException&) {
            // What was read stands.
        }
    }
    // The tokens have been copied out by now, so a failure to close costs nothing and is ignored.
    try {
        source->close();
    } catch (const Lucene::IOException&) {
    }
    return tokens;
}

// Counts the open groups for as long as the object lives, so the count falls again even when an
// error unwinds the parse. When the constructor itself throws, the destructor does not run and the
// raised count stays until resetParsingState sets it to 0.
class GroupDepth
{
public:
    explicit GroupDepth(int& depth) : m_depth(depth)
    {
        if (++m_depth > QueryParser::MaxGroupDepth)
            boost::throw_exception(Lucene::QueryParserError(L"too deeply nested parentheses"));
    }
    ~GroupDepth() { --m_depth; }
    GroupDepth(const GroupDepth&) = delete;
    GroupDepth& operator=(const GroupDepth&) = delete;

private:
    int& m_depth;
};

} // namespace

QueryParser::QueryParser(Lucene::LuceneVersion::Version matchVersion, const String& field,
                         const Lucene::AnalyzerPtr& analyzer)
    : m_multiTermRewriteMethod(Lucene::MultiTermQuery::CONSTANT_SCORE_AUTO_REWRITE_DEFAULT()),
      m_enablePositionIncrements(Lucene::LuceneVersion::onOrAfter(matchVersion, Lucene::LuceneVersion::LUCENE_29)),
      m_analyzer(analyzer),
      m_field(field),
      m_fuzzyMinSim(Lucene::FuzzyQuery::defaultMinSimilarity()),
      m_fuzzyPrefixLength(Lucene::FuzzyQuery::defaultPrefixLength),
      m_tokenSource(newLucene<QueryParserTokenManager>(
          newLucene<QueryTextStream>(String()))),
      m_expectedSequences(Lucene::Collection<Lucene::Collection<int32_t>>::newInstance())
{
    // The token source starts on an empty text, so the parser is in a valid state even before the
    // first parse.
    resetParsingState();
}

QueryParser::~QueryParser() = default;

// Parses a whole query and never returns null: when the analyzer leaves nothing of the text, the
// result is an empty BooleanQuery, which is also reported to the collector. Syntax errors and too
// many clauses both come out as QueryParserError with the query quoted; other exceptions pass
// through unchanged.
Lucene::QueryPtr QueryParser::parse(const String& query)
{
    ReInit(newLucene<QueryTextStream>(query));
    try {
        Lucene::QueryPtr result = TopLevelQuery(m_field);
        if (result)
            return result;
        const Lucene::BooleanQueryPtr empty = newLucene<Lucene::BooleanQuery>(false);
        if (m_collector)
            m_collector->collectBoolean(empty);
        return empty;
    } catch (const Lucene::QueryParserError& e) {
        boost::throw_exception(Lucene::QueryParserError(L"Cannot parse '" + query + L"': " + e.getError()));
    } catch (const Lucene::TooManyClausesException&) {
        boost::throw_exception(Lucene::QueryParserError(L"Cannot parse '" + query + L"': too many boolean clauses"));
    }
}

// A resolution set for the field wins over the general one. An empty field name is refused before
// the lookup.
Lucene::DateTools::Resolution QueryParser::getDateResolution(const String& field) const
{
    if (field.empty())
        boost::throw_exception(Lucene::IllegalArgumentException(L"Field cannot be empty."));
    const auto it = m_fieldDateResolutions.find(field);
    return it == m_fieldDateResolutions.end() ? m_dateResolution : it->second;
}

// ---- The grammar ----

int32_t QueryParser::conjunction()
{
    switch (nextKind()) {
    case AND:
        consumeToken(AND);
        return CONJ_AND;
    case OR:
        consumeToken(OR);
        return CONJ_OR;
    default:
        // Marks that a conjunction could have stood here. If the next token fails under this same
        // generation, generateParseException lists AND and OR among the expected kinds; once a
        // token is consumed the generation rises and the mark lapses.
        m_choicePointGeneration[kHasConjunctionCP] = m_generation;
        return CONJ_NONE;
    }
}

int32_t QueryParser::modifiers()
{
    switch (nextKind()) {
    case PLUS:
        consumeToken(PLUS);
        return MOD_REQ;
    case MINUS:
        // "-" and NOT give the same modifier, so the rest of the parser does not tell them apart.
        consumeToken(MINUS);
        return MOD_NOT;
    case NOT:
        consumeToken(NOT);
        return MOD_NOT;
    default:
        m_choicePointGeneration[kHasModifierCP] = m_generation;
        return MOD_NONE;
    }
}

Lucene::QueryPtr QueryParser::TopLevelQuery(const String& field)
{
    Lucene::QueryPtr query = ParseQuery(field);
    // Requiring the end of input turns leftovers into an error. In "a)" ParseQuery stops at the
    // parenthesis, since no clause starts there, and this call then fails on it.
    consumeToken(EOF_);
    return query;
}

Lucene::QueryPtr QueryParser::ParseQuery(const String& field)
{
    Lucene::Collection<Lucene::BooleanClausePtr> clauses = Lucene::Collection<Lucene::BooleanClausePtr>::newInstance();
    int32_t mods = modifiers();
    Lucene::QueryPtr query = ParseClause(field);
    addClause(clauses, CONJ_NONE, mods, query);
    // Set only when the first clause has no modifier. "+a" and "-a" must stay inside a
    // BooleanQuery, because a bare query cannot carry the modifier.
    Lucene::QueryPtr firstQuery;
    if (mods == MOD_NONE)
        firstQuery = query;
    for (;;) {
        const int32_t kind = nextKind();
        // Words may follow each other without an operator: in "a b" the second word starts a
        // clause with CONJ_NONE, and m_operator decides in addClause whether it is required. A
        // closing parenthesis or the end of input ends the loop.
        const bool another = kind == AND || kind == OR || kind == NOT || kind == PLUS || kind == MINUS
            || kind == LPAREN || ((uint64_t(1) << kind) & kClauseStart) != 0;
        if (!another) {
            m_choicePointGeneration[kMoreClausesCP] = m_generation;
            break;
        }
        const int32_t conj = conjunction();
        mods = modifiers();
        query = ParseClause(field);
        addClause(clauses, conj, mods, query);
    }
    // A lone clause is returned without a wrapper. If the first clause was analysed away and the
    // second stayed, firstQuery is null and the survivor keeps its BooleanQuery, and with it its
    // own occurrence.
    if (clauses.size() == 1 && firstQuery)
        return firstQuery;
    const Lucene::QueryPtr result = getBooleanQuery(clauses);
    const Lucene::BooleanQueryPtr booleanQuery = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(result);
    // With every clause analysed away getBooleanQuery returns null, the cast gives null as well,
    // and null goes up to parse or to the enclosing group, where addClause skips it.
    if (!booleanQuery)
        return result;
    if (m_collector)
        m_collector->collectBoolean(booleanQuery);
    // The collector has already been told of the query as it was written; the merged form built
    // here is not reported.
    return m_mergeTermsIntoPhrases ? mergeTermsIntoPhrases(booleanQuery) : result;
}

Lucene::QueryPtr QueryParser::ParseClause(const String& field)
{
    // The inherited field holds unless a prefix replaces it. ParseQuery receives the result for a
    // group, so in "f:(a b)" both words are searched in f.
    String clauseField = field;
    if (fieldPrefixAhead()) {
        switch (nextKind()) {
        case TERM: {
            const Lucene::QueryParserTokenPtr fieldToken = consumeToken(TERM);
            consumeToken(COLON);
            clauseField = discardEscapeChar(fieldToken->image);
            break;
        }
        case STAR:
            consumeToken(STAR);
            consumeToken(COLON);
            // The field "*" is not a real one: together with the term "*" it makes
            // getWildcardQuery build a query for all documents.
            clauseField = L"*";
            break;
        default:
            failAt(kFieldPrefixCP);
        }
    }

    Lucene::QueryPtr query;
    Lucene::QueryParserTokenPtr boost;
    switch (nextKind()) {
    case STAR:
    case QUOTED:
    case TERM:
    case PREFIXTERM:
    case WILDTERM:
    case RANGEIN_START:
    case RANGEEX_START:
    case NUMBER:
        query = ParseTerm(clauseField);
        break;
    case LPAREN: {
        consumeToken(LPAREN);
        {
            // Every group is a level of recursion here and in whatever
            // walks the query later.
            const GroupDepth depth(m_groupDepth);
            // The guard's scope ends before the closing parenthesis is read, so groups standing
            // side by side do not add up; only nesting counts.
            query = ParseQuery(clauseField);
        }
        consumeToken(RPAREN);
        if (nextKind() == CARAT) {
            consumeToken(CARAT);
            boost = consumeToken(NUMBER);
        } else {
            m_choicePointGeneration[kGroupBoostCP] = m_generation;
        }
        break;
    }
    default:
        failAt(kClauseCP);
    }
    // A group emptied by the analyzer has nothing to boost. A group with one plain clause is that
    // clause itself, so in "(a^2)^3" the 3 replaces the 2 rather than multiplying it. An
    // unreadable number leaves the boost as it was.
    if (boost && query) {
        if (const std::optional<double> value = readDecimal(boost->image))
            query->setBoost(*value);
    }
    return query;
}

Lucene::QueryPtr QueryParser::ParseTerm(const String& field)
{
    Lucene::QueryParserTokenPtr term;
    Lucene::QueryParserTokenPtr boost;
    Lucene::QueryParserTokenPtr slop;
    Lucene::QueryPtr query;
    switch (nextKind()) {
    case STAR:
    case TERM:
    case PREFIXTERM:
    case WILDTERM:
    case NUMBER: {
        switch (nextKind()) {
        case TERM:
        case STAR:
        case PREFIXTERM:
        case WILDTERM:
        case NUMBER:
            term = consumeToken(nextKind());
            break;
        default:
            failAt(kTermTokenCP);
        }
        // The fuzzy suffix may stand before or after the boost, so "a~0.5^2" and "a^2~0.5" read
        // alike. When both places have one, the later replaces the earlier.
        if (nextKind() == FUZZY_SLOP)
            slop = consumeToken(FUZZY_SLOP);
        else
            m_choicePointGeneration[kTermSlopCP] = m_generation;
        if (nextKind() == CARAT) {
            consumeToken(CARAT);
            boost = consumeToken(NUMBER);
            if (nextKind() == FUZZY_SLOP)
                slop = consumeToken(FUZZY_SLOP);
            else
                m_choicePointGeneration[kSlopAfterBoostCP] = m_generation;
        } else {
            m_choicePointGeneration[kTermBoostCP] = m_generation;
        }

        const String text = discardEscapeChar(term->image);
        // The token kind is tested before the suffix, so a fuzzy suffix after a wildcard or prefix
        // term is parsed but has no effect.
        if (term->kind == STAR || term->kind == WILDTERM) {
            query = getWildcardQuery(field, text);
        } else if (term->kind == PREFIXTERM) {
            // The last character of a prefix token is its star. It is cut from the raw image
            // before the escapes are removed: "ab*" becomes "ab".
            const String prefix = discardEscapeChar(term->image.substr(0, term->image.size() - 1));
            query = m_analyzedPrefixTerms ? getAnalyzedPrefixQuery(field, prefix) : getPrefixQuery(field, prefix);
        } else if (slop) {
            // The first character is the "~" itself. A bare "~" leaves an empty text, which has no
            // number, and so takes the configured m_fuzzyMinSim.
            const double similarity = readDecimal(slop->image.substr(1)).value_or(m_fuzzyMinSim);
            // A FuzzyQuery refuses 1.0 itself, with an error of another kind.
            if (!(similarity >= 0.0 && similarity < 1.0))
                boost::throw_exception(
                    Lucene::QueryParserError(L"Minimum similarity for a FuzzyQuery has to be between 0.0 and 1.0"));
            query = getFuzzyQuery(field, text, similarity);
        } else {
            query = m_analyzedPrefixTerms ? getAnalyzedPrefixQuery(field, text) : getFieldQuery(field, text);
        }
        break;
    }
    case RANGEIN_START:
    case RANGEEX_START: {
        // The kind must be read before the bracket is consumed; from here on it chooses the
        // matching set of token kinds and choice points, so that one branch serves both bracket
        // styles.
        const bool inclusive = nextKind() == RANGEIN_START;
        consumeToken(inclusive ? RANGEIN_START : RANGEEX_START);
        const int32_t goop = inclusive ? RANGEIN_GOOP : RANGEEX_GOOP;
        const int32_t quoted = inclusive ? RANGEIN_QUOTED : RANGEEX_QUOTED;
        const auto bound = [&](int choicePoint) {
            const int32_t kind = nextKind();
            if (kind != goop && kind != quoted)
                failAt(choicePoint);
            return consumeToken(kind);
        };
        const Lucene::QueryParserTokenPtr lower = bound(inclusive ? kRangeInLowerCP : kRangeExLowerCP);
        const int32_t to = inclusive ? RANGEIN_TO : RANGEEX_TO;
        // The word TO may be left out: "[a b]" gives the same range as "[a TO b]".
        if (nextKind() == to)
            consumeToken(to);
        else
            m_choicePointGeneration[inclusive ? kRangeInToCP : kRangeExToCP] = m_generation;
        const Lucene::QueryParserTokenPtr upper = bound(inclusive ? kRangeInUpperCP : kRangeExUpperCP);
        consumeToken(inclusive ? RANGEIN_END : RANGEEX_END);
        if (nextKind() == CARAT) {
            consumeToken(CARAT);
            boost = consumeToken(NUMBER);
        } else {
            m_choicePointGeneration[inclusive ? kRangeInBoostCP : kRangeExBoostCP] = m_generation;
        }
        // Quoted bounds lose their first and last character before unescaping: a five-character
        // image yields the three in the middle. Unquoted bounds are unescaped whole.
        const auto boundText = [quoted](const Lucene::QueryParserTokenPtr& token) {
            const String& image = token->image;
            return discardEscapeChar(token->kind == quoted ? image.substr(1, image.size() < 2 ? 0 : image.size() - 2)
                                                           : image);
        };
        // Taking the lower text in a statement of its own fixes the order, since C++ does not say
        // which argument is evaluated first. If both bounds hold bad escapes, the lower one is
        // reported.
        const String lowerText = boundText(lower);
        query = getRangeQuery(field, lowerText, boundText(upper), inclusive);
        break;
    }
    case QUOTED: {
        term = consumeToken(QUOTED);
        switch (nextKind()) {
        case FUZZY_SLOP:
        case FUZZY_SLOP2:
        case CLEAR_SLOP:
            slop = consumeToken(nextKind());
            break;
        default:
            m_choicePointGeneration[kPhraseSuffixCP] = m_generation;
        }
        if (nextKind() == CARAT) {
            consumeToken(CARAT);
            boost = consumeToken(NUMBER);
        } else {
            m_choicePointGeneration[kPhraseBoostCP] = m_generation;
        }
        int32_t phraseSlop = m_phraseSlop;
        // The suffix loses its first character and is read as an integer, so "~3" gives 3 and
        // "~2.5" gives 2. With no leading digit left, the parser's own phrase slop applies.
        if (slop)
            phraseSlop = readInteger(slop->image.substr(1)).value_or(m_phraseSlop);
        const String& image = term->image;
        const String text = discardEscapeChar(image.substr(1, image.size() < 2 ? 0 : image.size() - 2));
        // The suffix decides both field and query kind. A phrase without one goes to the
        // exact-match variant of the field; any suffix, even "~0", keeps the field as given. The
        // value -1 stands for no suffix and so reaches the default.
        switch (slop ? slop->kind : -1) {
        case FUZZY_SLOP:
            query = getFieldQuery(field, text, phraseSlop);
            break;
        case FUZZY_SLOP2:
            query = getSpanNearQuery(field, text, phraseSlop, false);
            break;
        case CLEAR_SLOP:
            query = getSpanNearQuery(field, text, phraseSlop, true);
            break;
        default:
            query = getFieldQuery(exactMatchField(field), text, phraseSlop);
        }
        break;
    }
    default:
        failAt(kTermKindCP);
    }
    // Here an unreadable boost sets 1.0, while ParseClause leaves a group's boost alone in that
    // case.
    if (boost && query)
        query->setBoost(readDecimal(boost->image).value_or(1.0));
    return query;
}

// ---- Token source and lookahead ----

void QueryParser::ReInit(const boost::shared_ptr<QueryParserTokenManager>& tokenManager)
{
    if (!tokenManager)
        boost::throw_exception(Lucene::NullPointerException(L"The query parser needs a token source"));
    // The new manager is used from wherever it stands; only the parser's own state is reset.
    m_tokenSource = tokenManager;
    resetParsingState();
}

void QueryParser::ReInit(const Lucene::QueryParserCharStreamPtr& stream)
{
    // Keeps the present token manager and moves it to the new text. The parser state must be reset
    // with it, or tokens already linked from the old text would be read first.
    m_tokenSource->ReInit(stream);
    resetParsingState();
}

void QueryParser::resetParsingState()
{
    // A blank token stands before the first real one. Its empty `next` makes the first look ahead
    // fetch from the source, and an error on the very first token still has a current token to
    // start from.
    m_token = newLucene<Lucene::QueryParserToken>();
    m_nextKind = -1;
    m_groupDepth = 0;
    m_scanPos.reset();
    m_lastPos.reset();
    m_lookaheadLeft = 0;
    m_generation = 0;
    // Generations count up from 0, so -1 matches none of them and no choice point counts as passed
    // yet.
    m_choicePointGeneration.fill(-1);
    m_lookaheadCalls.gen = 0;
    m_lookaheadCalls.first.reset();
    m_lookaheadCalls.arg = 0;
    m_lookaheadCalls.next.reset();
    m_rescan = false;
    m_consumedSinceCleanup = 0;
    m_expectedSequences.clear();
    m_failedKind = -1;
    m_endPos = 0;
}

Lucene::QueryParserTokenPtr QueryParser::getNextToken()
{
    // Looking ahead may have fetched and linked the token already; asking the source again would
    // skip it.
    if (!m_token->next)
        m_token->next = m_tokenSource->getNextToken();
    m_token = m_token->next;
    m_nextKind = -1;
    ++m_generation;
    return m_token;
}

Lucene::QueryParserTokenPtr QueryParser::getToken(int32_t index)
{
    // Index 0 is the current token. Tokens fetched on the way stay linked and are consumed later,
    // so calling this does not move the parse.
    Lucene::QueryParserTokenPtr token = m_token;
    for (int32_t i = 0; i < index; ++i) {
        if (!token->next)
            token->next = m_tokenSource->getNextToken();
        token = token->next;
    }
    return token;
}

// Returns the kind of the next token without consuming it. The cached value holds for the current
// m_token only, so code that moves m_token must set m_nextKind back to -1, as getNextToken and
// consumeToken do.
int32_t QueryParser::nextKind()
{
    if (m_nextKind == -1) {
        if (!m_token->next)
            m_token->next = m_tokenSource->getNextToken();
        m_nextKind = m_token->next->kind;
    }
    return m_nextKind;
}

Lucene::QueryParserTokenPtr QueryParser::consumeToken(int32_t kind)
{
    const Lucene::QueryParserTokenPtr previous = m_token;
    if (!m_token->next)
        m_token->next = m_tokenSource->getNextToken();
    m_token = m_token->next;
    m_nextKind = -1;
    if (m_token->kind == kind) {
        ++m_generation;
        // Lookahead records older than this generation no longer need their
        // tokens.
        if (++m_consumedSinceCleanup > 100) {
            // Reached at every 101st token. Each record's first token keeps the whole chain after
            // it alive through the shared pointers, so letting go of spent ones frees tokens in a
            // long query.
            m_consumedSinceCleanup = 0;
            for (JJCalls* calls = &m_lookaheadCalls; calls; calls = calls->next.get()) {
                if (calls->gen < m_generation)
                    calls->first.reset();
            }
        }
        return m_token;
    }
    // Stepping back leaves the refused token in `next`, where the error text looks for it. The
    // generation has not risen, so the choice points passed just before this token still count
    // towards the expected list.
    m_token = previous;
    m_failedKind = kind;
    boost::throw_exception(generateParseException());
}

void QueryParser::failAt(int choicePoint)
{
    // Marking the point first puts its kinds into the expected list. m_failedKind stays -1 because
    // several kinds would have done, not one.
    m_choicePointGeneration[choicePoint] = m_generation;
    m_failedKind = -1;
    boost::throw_exception(generateParseException());
}

// Whether a field prefix (<TERM> ":" or "*" ":") starts the clause.
bool QueryParser::fieldPrefixAhead()
{
    // A prefix is two tokens long. For "a:b" the TERM matches with one token left, then the colon
    // matches with none left and scanToken throws LookaheadSuccess, which means found. For "a b"
    // the second token is no colon, the STAR form fails too, and the answer is no.
    const int32_t distance = 2;
    m_lookaheadLeft = distance;
    m_scanPos = m_token;
    m_lastPos = m_token;
    bool found = false;
    try {
        found = !scanFieldPrefix();
    } catch (const Lucene::LookaheadSuccess&) {
        found = true;
    } catch (...) {
        // The record is written on failure as well, so that the tokens tried are known however the
        // scan ended.
        saveLookahead(distance);
        throw;
    }
    saveLookahead(distance);
    return found;
}

// True when the tokens ahead are no field prefix.
bool QueryParser::scanFieldPrefix()
{
    const Lucene::QueryParserTokenPtr start = m_scanPos;
    // scanToken returns true on a mismatch, so each condition reads as "this form fails at one of
    // its tokens". The second form must start again from the same token as the first.
    if (scanToken(TERM) || scanToken(COLON)) {
        m_scanPos = start;
        if (scanToken(STAR) || scanToken(COLON))
            return true;
    }
    return false;
}

// True when the next token scanned is not of `kind`. While an error is
// composed, reports each kind tried with its distance from the current token.
bool QueryParser::scanToken(int32_t kind)
{
    // Only a step beyond the furthest token seen so far uses up the lookahead. Scanning the second
    // form over tokens the first has visited costs nothing.
    if (m_scanPos == m_lastPos) {
        --m_lookaheadLeft;
        if (!m_scanPos->next)
            m_scanPos->next = m_tokenSource->getNextToken();
        m_scanPos = m_scanPos->next;
        m_lastPos = m_scanPos;
    } else {
        m_scanPos = m_scanPos->next;
    }
    if (m_rescan) {
        int32_t distance = 0;
        Lucene::QueryParserTokenPtr token = m_token;
        while (token && token != m_scanPos) {
            ++distance;
            token = token->next;
        }
        if (token)
            addErrorToken(kind, distance);
    }
    if (m_scanPos->kind != kind)
        return true;
    // The last token allowed has matched, so the scan stops by exception without looking further.
    if (m_lookaheadLeft == 0 && m_scanPos == m_lastPos)
        boost::throw_exception(Lucene::LookaheadSuccess());
    return false;
}

void QueryParser::saveLookahead(int32_t distance)
{
    // Reuses the first record that has run out, that is one whose generation is not above the
    // current one, and appends a new record only when all are still live. The list therefore stays
    // short.
    JJCalls* calls = &m_lookaheadCalls;
    while (calls->gen > m_generation) {
        if (!calls->next) {
            calls->next = std::make_unique<JJCalls>();
            calls = calls->next.get();
            break;
        }
        calls = calls->next.get();
    }
    // The generation up to which the record matters. At generation 5 with both tokens scanned it
    // is 5 + 2 - 0 = 7; when the first token already ruled out both forms, one remains and it is
    // 6.
    calls->gen = m_generation + distance - m_lookaheadLeft;
    calls->first = m_token;
    calls->arg = distance;
}

// Collects the kinds tried at successive distances into a run. A kind one step further on extends
// the run; any other distance closes it, and a closed run is added again if the expected list
// holds it already. After that a new run starts at that distance, while distance 0 only closes. If
// TERM and then STAR are tried at distance 1, STAR closes the run {TERM} and begins {STAR}.
void QueryParser::addErrorToken(int32_t kind, int32_t pos)
{
    if (pos >= LastTokensSize)
        return;
    if (pos == m_endPos + 1) {
        m_lastTokens[m_endPos++] = kind;
        return;
    }
    if (m_endPos == 0)
        return;
    Lucene::Collection<int32_t> sequence = Lucene::Collection<int32_t>::newInstance(m_lastTokens.begin(),
                                                                                 m_lastTokens.begin() + m_endPos);
    // A sequence stands again only when it stands already.
    for (const Lucene::Collection<int32_t>& known : m_expectedSequences) {
        if (known.size() != sequence.size())
            continue;
        if (std::equal(sequence.begin(), sequence.end(), known.begin())) {
            // Adding may move the elements the loop refers to, so the loop must end right here.
            m_expectedSequences.add(sequence);
            break;
        }
    }
    if (pos != 0) {
        m_endPos = pos;
        m_lastTokens[m_endPos - 1] = kind;
    }
}

void QueryParser::rescanLookahead()
{
    m_rescan = true;
    try {
        for (JJCalls* calls = &m_lookaheadCalls; calls; calls = calls->next.get()) {
            // Only records still ahead of the current generation are replayed. Their first token
            // is still held, since consumeToken releases only records behind the generation, and
            // the generation never falls during a parse.
            if (calls->gen > m_generation) {
                m_lookaheadLeft = calls->arg;
                m_scanPos = calls->first;
                m_lastPos = calls->first;
                scanFieldPrefix();
            }
        }
    } catch (const Lucene::LookaheadSuccess&) {
    } catch (...) {
        // The flag must not stay set after an error, or later ordinary lookahead would go on
        // adding to the expected list.
        m_rescan = false;
        throw;
    }
    m_rescan = false;
}

Lucene::QueryParserError QueryParser::generateParseException()
{
    m_expectedSequences.clear();
    // One flag per classic kind removes duplicates and puts the list in order of kind, whatever
    // the order of the choice points. Kinds outside the classic range are not listed.
    std::array<bool, ClassicKindCount> expected{};
    if (m_failedKind >= 0 && m_failedKind < ClassicKindCount)
        expected[m_failedKind] = true;
    m_failedKind = -1;
    for (int i = 0; i < ChoicePointCount; ++i) {
        if (m_choicePointGeneration[i] != m_generation)
            continue;
        for (int kind = 0; kind < ClassicKindCount; ++kind) {
            if (kChoicePointKinds[i] & (uint64_t(1) << kind))
                expected[kind] = true;
        }
    }
    for (int32_t kind = 0; kind < ClassicKindCount; ++kind) {
        if (expected[kind])
            m_expectedSequences.add(Lucene::newCollection<int32_t>(kind));
    }
    // The single kinds must be in the list before the replay, because addErrorToken only repeats
    // sequences already there. The closing call with distance 0 ends the last run, which would
    // otherwise be lost.
    m_endPos = 0;
    rescanLookahead();
    addErrorToken(0, 0);
    return Lucene::QueryParserError(QueryParseError::parseError(m_token, m_expectedSequences, tokenImage()));
}

// Part of the interface, with no effect: the parser writes no trace.
void QueryParser::enable_tracing()
{
}

void QueryParser::disable_tracing()
{
}

// ---- Building queries ----

void QueryParser::addClause(Lucene::Collection<Lucene::BooleanClausePtr> clauses, int32_t conj, int32_t mods,
                            const Lucene::QueryPtr& query)
{
    // AND makes the clause before required, unless it is prohibited.
    if (!clauses.empty() && conj == CONJ_AND) {
        // This happens before the test for a missing query, so the operator still acts when its
        // right side was analysed away: "a AND x" makes a required even if the analyzer drops x.
        const Lucene::BooleanClausePtr& previous = clauses[clauses.size() - 1];
        if (!previous->isProhibited())
            previous->setOccur(Lucene::BooleanClause::MUST);
    }
    // Under the AND operator, "a OR b" must not make a required.
    if (!clauses.empty() && m_operator == Operator::AND && conj == CONJ_OR) {
        const Lucene::BooleanClausePtr& previous = clauses[clauses.size() - 1];
        if (!previous->isProhibited())
            previous->setOccur(Lucene::BooleanClause::SHOULD);
    }
    // The analyzer may have taken the whole clause away.
    if (!query)
        return;

    // Under the OR operator, "a b" gives two optional clauses, "a AND b" two required ones, and "a
    // AND NOT b" a required and a prohibited one. Under the AND operator, "a b" gives two required
    // clauses and "a OR b" two optional ones, the first having been loosened above.
    const bool prohibited = mods == MOD_NOT;
    bool required = false;
    if (m_operator == Operator::OR)
        required = mods == MOD_REQ || (conj == CONJ_AND && !prohibited);
    else
        required = !prohibited && conj != CONJ_OR;
    if (required && prohibited)
        boost::throw_exception(Lucene::RuntimeException(L"Clause cannot be both required and prohibited"));
    const Lucene::BooleanClause::Occur occur
        = required ? Lucene::BooleanClause::MUST
                   : (prohibited ? Lucene::BooleanClause::MUST_NOT : Lucene::BooleanClause::SHOULD);
    // A Lucene++ Collection is a handle on a shared vector, so this reaches the caller's list
    // although the parameter is passed by value.
    clauses.add(newLucene<Lucene::BooleanClause>(query, occur));
}

Lucene::TermQueryPtr QueryParser::collectedTermQuery(const String& field, const String& text)
{
    const Lucene::TermQueryPtr query = makeTermQuery(newLucene<Lucene::Term>(field, text));
    if (m_collector)
        m_collector->collectTerm(query);
    return query;
}

Lucene::QueryPtr QueryParser::getFieldQuery(const String& field, const String& queryText, int32_t slop)
{
    // The inner call builds phrases with the parser's own slop; the slop of this one phrase then
    // replaces it. A single term or a group of alternatives has no slop and is returned as it is.
    Lucene::QueryPtr query = getFieldQuery(field, queryText);
    if (const auto phrase = boost::dynamic_pointer_cast<Lucene::PhraseQuery>(query))
        phrase->setSlop(slop);
    if (const auto multiPhrase = boost::dynamic_pointer_cast<Lucene::MultiPhraseQuery>(query))
        multiPhrase->setSlop(slop);
    return query;
}

Lucene::QueryPtr QueryParser::getFieldQuery(const String& field, const String& queryText)
{
    const std::vector<AnalysedToken> tokens = analyse(m_analyzer, field, queryText);
    if (tokens.empty())
        return {};
    if (tokens.size() == 1)
        return collectedTermQuery(field, tokens.front().term);

    // The increments choose the query kind. Steps 1, 0 give one position with alternatives and
    // make an OR group; steps 1, 0, 1 give two positions and make a multi-phrase; steps 1, 1 have
    // nothing stacked and make a plain phrase.
    int32_t positionCount = 0;
    bool stacked = false;
    for (const AnalysedToken& token : tokens) {
        if (token.positionIncrement != 0)
            positionCount += token.positionIncrement;
        else
            stacked = true;
    }

    if (stacked && positionCount == 1) {
        // Alternatives for one word: any of them.
        const Lucene::BooleanQueryPtr group = newLucene<Lucene::BooleanQuery>(true);
        // The collector receives the group while it is still empty. It shares the object, so the
        // terms added below appear in it, but they cannot be read during the call.
        if (m_collector)
            m_collector->collectBoolean(group);
        for (const AnalysedToken& token : tokens)
            group->add(collectedTermQuery(field, token.term), Lucene::BooleanClause::SHOULD);
        return group;
    }

    if (stacked) {
        const Lucene::MultiPhraseQueryPtr phrase = newLucene<Lucene::MultiPhraseQuery>();
        phrase->setSlop(m_phraseSlop);
        Lucene::Collection<Lucene::TermPtr> alternatives = Lucene::Collection<Lucene::TermPtr>::newInstance();
        // Starting at -1 puts a first token with step 1 on position 0.
        int32_t position = -1;
        const auto addAlternatives = [&] {
            // The phrase needs a list of its own: the working list is cleared and filled again for
            // the next position, and a Collection handle would share it.
            const auto copy
                = Lucene::Collection<Lucene::TermPtr>::newInstance(alternatives.begin(), alternatives.end());
            if (m_enablePositionIncrements)
                phrase->add(copy, position);
            else
                phrase->add(copy);
            alternatives.clear();
        };
        for (const AnalysedToken& token : tokens) {
            // The finished alternatives must go in before the position moves on. For a, b stacked
            // on it, and c, this adds {a, b} at 0 when c arrives; the call after the loop adds {c}
            // at 1.
            if (token.positionIncrement > 0 && !alternatives.empty())
                addAlternatives();
            position += token.positionIncrement;
            alternatives.add(newLucene<Lucene::Term>(field, token.term));
        }
        addAlternatives();
        return phrase;
    }

    const Lucene::PhraseQueryPtr phrase = makePhraseQuery();
    phrase->setSlop(m_phraseSlop);
    // As with the group above, the phrase is reported before its terms are added.
    if (m_collector)
        m_collector->collectPhrase(phrase);
    int32_t position = -1;
    for (const AnalysedToken& token : tokens) {
        if (m_enablePositionIncrements) {
            // Keeps the gaps the analyzer left: steps 1 and 2 give positions 0 and 2, so a word
            // must lie between the two in an exact match. With increments disabled the terms are
            // simply taken as neighbours.
            position += token.positionIncrement;
            phrase->add(newLucene<Lucene::Term>(field, token.term), position);
        } else {
            phrase->add(newLucene<Lucene::Term>(field, token.term));
        }
    }
    return phrase;
}

Lucene::QueryPtr QueryParser::getRangeQuery(const String& field, const String& part1, const String& part2,
                                            bool inclusive)
{
    String lower = part1;
    String upper = part2;
    if (m_lowercaseExpandedTerms) {
        Lucene::StringUtils::toLower(lower);
        Lucene::StringUtils::toLower(upper);
    }
    // Bounds that read as dates are written as the index writes dates.
    std::optional<std::pair<boost::posix_time::ptime, boost::posix_time::ptime>> dates;
    // Both bounds must read as dates. If either fails, `dates` stays empty and the bounds are
    // compared as plain text.
    try {
        const boost::posix_time::ptime from = Lucene::DateTools::parseDate(lower, m_locale);
        boost::posix_time::ptime to = Lucene::DateTools::parseDate(upper, m_locale);
        // An inclusive upper date takes in that whole day.
        if (inclusive)
            to += boost::posix_time::hours(23) + boost::posix_time::minutes(59) + boost::posix_time::seconds(59)
                + boost::posix_time::millisec(999);
        dates.emplace(from, to);
    } catch (const Lucene::LuceneException&) {
    } catch (const std::exception&) {
    }
    if (dates) {
        const Lucene::DateTools::Resolution resolution = getDateResolution(field);
        try {
            String from;
            String to;
            // With no resolution configured for the field or in general, the older DateField form
            // of dates is used.
            if (resolution == Lucene::DateTools::RESOLUTION_NULL) {
                from = Lucene::DateField::dateToString(dates->first);
                to = Lucene::DateField::dateToString(dates->second);
            } else {
                from = Lucene::DateTools::dateToString(dates->first, resolution);
                to = Lucene::DateTools::dateToString(dates->second, resolution);
            }
            // Assigned only once both conversions have succeeded, so a failure leaves both bounds
            // as text rather than one of each kind.
            lower = from;
            upper = to;
        } catch (const Lucene::LuceneException&) {
        } catch (const std::exception&) {
        }
    }
    const Lucene::TermRangeQueryPtr query
        = newLucene<Lucene::TermRangeQuery>(field, lower, upper, inclusive, inclusive, m_rangeCollator);
    query->setRewriteMethod(m_multiTermRewriteMethod);
    if (m_collector)
        m_collector->collectRange(query);
    return query;
}

Lucene::QueryPtr QueryParser::getSpanNearQuery(const String& field, const String& queryText, int32_t slop,
                                               bool inOrder)
{
    const std::vector<AnalysedToken> tokens = analyse(m_analyzer, field, queryText);
    if (tokens.empty())
        return {};
    // Nearness needs two words, so a single one becomes a plain term query and the slop and order
    // no longer matter.
    if (tokens.size() == 1)
        return collectedTermQuery(field, tokens.front().term);
    // Positions come from the span matching, not from the analyzer's gaps.
    Lucene::Collection<Lucene::SpanQueryPtr> clauses = Lucene::Collection<Lucene::SpanQueryPtr>::newInstance();
    for (const AnalysedToken& token : tokens)
        clauses.add(newLucene<Lucene::SpanTermQuery>(newLucene<Lucene::Term>(field, token.term)));
    const Lucene::SpanNearQueryPtr query = makeSpanNearQuery(clauses, slop, inOrder);
    if (m_collector)
        m_collector->collectSpanNear(query);
    return query;
}

Lucene::QueryPtr QueryParser::getBooleanQuery(Lucene::Collection<Lucene::BooleanClausePtr> clauses,
                                              bool disableCoord)
{
    // Null rather than an empty query tells the caller that the clause has vanished.
    if (clauses.empty())
        return {};
    const Lucene::BooleanQueryPtr query = newLucene<Lucene::BooleanQuery>(disableCoord);
    for (const Lucene::BooleanClausePtr& clause : clauses)
        query->add(clause);
    return query;
}

Lucene::QueryPtr QueryParser::getBooleanQuery(Lucene::Collection<Lucene::BooleanClausePtr> clauses)
{
    return getBooleanQuery(clauses, false);
}

Lucene::TermPtr QueryParser::expandedTerm(const String& field, const String& text) const
{
    // This text does not pass through the analyzer here, so lower-casing is the one change made to
    // it. It works on a copy, and only when the option is on.
    String termText = text;
    if (m_lowercaseExpandedTerms)
        Lucene::StringUtils::toLower(termText);
    return newLucene<Lucene::Term>(field, termText);
}

Lucene::QueryPtr QueryParser::getWildcardQuery(const String& field, const String& termText)
{
    // Tested before the check for leading wildcards, so "*:*" works even where those are not
    // allowed.
    if (field == L"*" && termText == L"*") {
        const Lucene::MatchAllDocsQueryPtr all = newLucene<Lucene::MatchAllDocsQuery>();
        if (m_collector)
            m_collector->collectMatchAll(all);
        return all;
    }
    if (!m_allowLeadingWildcard && !termText.empty() && (termText[0] == L'*' || termText[0] == L'?'))
        boost::throw_exception(Lucene::QueryParserError(L"'*' or '?' not allowed as first character in WildcardQuery"));
    const Lucene::WildcardQueryPtr query = newLucene<Lucene::WildcardQuery>(expandedTerm(field, termText));
    query->setRewriteMethod(m_multiTermRewriteMethod);
    if (m_collector)
        m_collector->collectWildcard(query);
    return query;
}

Lucene::QueryPtr QueryParser::getPrefixQuery(const String& field, const String& termText)
{
    if (!m_allowLeadingWildcard && !termText.empty() && termText[0] == L'*')
        boost::throw_exception(Lucene::QueryParserError(L"'*' not allowed as first character in PrefixQuery"));
    const Lucene::PrefixQueryPtr query = newLucene<Lucene::PrefixQuery>(expandedTerm(field, termText));
    query->setRewriteMethod(m_multiTermRewriteMethod);
    if (m_collector)
        m_collector->collectPrefix(query);
    return query;
}

Lucene::QueryPtr QueryParser::getFuzzyQuery(const String& field, const String& termText, double minimumSimilarity)
{
    // The similarity must already lie in the range from 0 up to but not including 1, as ParseTerm
    // ensures. No rewrite method is set here, unlike for the wildcard, prefix and range queries.
    const Lucene::FuzzyQueryPtr query
        = newLucene<Lucene::FuzzyQuery>(expandedTerm(field, termText), minimumSimilarity, m_fuzzyPrefixLength);
    if (m_collector)
        m_collector->collectFuzzy(query);
    return query;
}

Lucene::QueryPtr QueryParser::getAnalyzedPrefixQuery(const String& field, const String& termText)
{
    // A fresh stream: getPrefixQuery may not reuse the analyzer while this
    // one is read.
    const Lucene::TokenStreamPtr stream = m_analyzer->tokenStream(field, newLucene<StringReader>(termText));
    const Lucene::TermAttributePtr termAttribute = stream->addAttribute<Lucene::TermAttribute>();
    const Lucene::BooleanClause::Occur occur
        = m_operator == Operator::AND ? Lucene::BooleanClause::MUST : Lucene::BooleanClause::SHOULD;
    Lucene::Collection<Lucene::BooleanClausePtr> clauses = Lucene::Collection<Lucene::BooleanClausePtr>::newInstance();
    stream->reset();
    // Each token of the analysed text becomes its own prefix query. If the analyzer splits the
    // text into "foo" and "bar", the result asks for words starting with foo and words starting
    // with bar, both required under the AND operator and either one under OR.
    while (stream->incrementToken())
        clauses.add(newLucene<Lucene::BooleanClause>(getPrefixQuery(field, termAttribute->term()), occur));
    stream->end();
    stream->close();
    if (clauses.empty())
        return {};
    // A single token needs no group, so its prefix query is returned directly; its occurrence is
    // then settled by addClause for the surrounding query.
    if (clauses.size() == 1)
        return clauses[0]->getQuery();
    return getBooleanQuery(clauses);
}

QueryParser::TermsByField QueryParser::termsByField(const Lucene::BooleanQueryPtr& query)
{
    TermsByField terms;
    // A std::function held by reference lets the lambda call itself for nested groups. The terms
    // of a field are listed in reading order, which later becomes their order in the merged
    // phrases.
    const std::function<void(const Lucene::BooleanQueryPtr&)> walk = [&](const Lucene::BooleanQueryPtr& group) {
        for (const Lucene::BooleanClausePtr& clause : group->getClauses()) {
            const Lucene::QueryPtr& part = clause->getQuery();
            if (const auto term = boost::dynamic_pointer_cast<Lucene::TermQuery>(part)) {
                const Lucene::TermPtr t = term->getTerm();
                auto& list = terms[t->field()];
                // A default Collection is null and must be given a vector before the first add.
                if (!list)
                    list = Lucene::Collection<Lucene::TermPtr>::newInstance();
                list.add(t);
            } else if (const auto nested = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(part)) {
                walk(nested);
            } else {
                // Other query kinds are left out of the lists. mergeTermsIntoPhrases lets only
                // terms and groups of terms get this far, so it does not lead here.
                qWarning("ERROR 0x84685546");
            }
        }
    };
    walk(query);
    return terms;
}

// Term queries only (a group of them may stand for one clause): the same
// words near each other rank higher, closest first, while the plain query
// still matches them anywhere.
Lucene::QueryPtr QueryParser::mergeTermsIntoPhrases(const Lucene::BooleanQueryPtr& query)
{
    const auto isTerm = [](const Lucene::QueryPtr& q) {
        return bool(boost::dynamic_pointer_cast<Lucene::TermQuery>(q));
    };
    // Anything but terms and groups directly made of terms returns the query unchanged. In "(a b)
    // c" the inner group has already been merged and holds phrases by now, so the outer query
    // stays as it is.
    for (const Lucene::BooleanClausePtr& clause : query->getClauses()) {
        const Lucene::QueryPtr& part = clause->getQuery();
        if (isTerm(part))
            continue;
        const auto nested = boost::dynamic_pointer_cast<Lucene::BooleanQuery>(part);
        if (!nested)
            return query;
        for (const Lucene::BooleanClausePtr& inner : nested->getClauses()) {
            if (!isTerm(inner->getQuery()))
                return query;
        }
    }

    const TermsByField terms = termsByField(query);
    Lucene::Collection<Lucene::BooleanClausePtr> clauses = Lucene::Collection<Lucene::BooleanClausePtr>::newInstance();
    // For "a b" this gives six phrases with slops from 0 to 100, followed by the query itself. A
    // text with the words side by side matches all of them and collects the score of each; one
    // with the words far apart matches fewer.
    for (const int32_t slop : kMergeSlops) {
        Lucene::Collection<Lucene::BooleanClausePtr> fieldPhrases
            = Lucene::Collection<Lucene::BooleanClausePtr>::newInstance();
        Lucene::QueryPtr phrase;
        for (const auto& [field, fieldTerms] : terms) {
            const Lucene::PhraseQueryPtr fieldPhrase = makePhraseQuery();
            fieldPhrase->setSlop(slop);
            int32_t position = 0;
            // Positions simply count up, so gaps the analyzer saw between the words play no part
            // here.
            for (const Lucene::TermPtr& term : fieldTerms)
                fieldPhrase->add(term, position++);
            phrase = fieldPhrase;
            fieldPhrases.add(newLucene<Lucene::BooleanClause>(fieldPhrase, Lucene::BooleanClause::MUST));
        }
        // With terms in several fields, the phrases of all the fields must match together at this
        // slop. With one field its phrase is used without a wrapper.
        if (terms.size() > 1)
            phrase = getBooleanQuery(fieldPhrases);
        // CONJ_OR with MOD_NONE makes the clause optional under either operator; under AND it also
        // turns the clause before it into an optional one.
        addClause(clauses, CONJ_OR, MOD_NONE, phrase);
    }
    addClause(clauses, CONJ_OR, MOD_NONE, query);
    return getBooleanQuery(clauses);
}

} // namespace tarnolix
