#include "search/index/HTMLTagsPositions.h"
#include "search/index/StringReader.h"
#include "search/index/TermCache.h"
#include "search/index/TokenFilters.h"
#include "search/index/Tokenizers.h"

#include "core/TarnolixText.h"
#include "core/TextNormalization.h"

#include "tests/search_index/TokenStreamText.h"

#include <RussianStemFilter.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>
#include <unordered_map>

using namespace tarnolix;
using tarnolix::test::Token;

namespace {

// The mask drawn under its text: '#' inside a tag, '.' outside.
std::string drawn(const HTMLTagsPositions& positions)
{
    std::string out;
    for (uint8_t marked : positions.mask())
        out += marked ? '#' : '.';
    return out;
}

Lucene::TokenStreamPtr htmlWords(const std::wstring& html)
{
    auto positions = std::make_shared<HTMLTagsPositions>(html);
    return Lucene::newLucene<SimpleHTMLFilter>(positions,
                                               Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(html)));
}

std::vector<std::wstring> folded(const std::wstring& text)
{
    return test::terms(Lucene::newLucene<DiacriticsFilter>(
        Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text))));
}

} // namespace

TEST(HTMLTagsPositions, MarksListedTagsOnly)
{
    const struct
    {
        const wchar_t* html;
        const char* mask;
    } cases[] = {
        {L"<span class=\"w\">word</span>",
         "################....#######"},
        // Unlisted and upper-case tags are text.
        {L"<b>x</b><DIV>y",
         ".............."},
        {L"<p>a<br>b</p><em>c</em>",
         "###.####.########.#####"},
        // Quotes mean nothing: the first ">" ends an anchor's region...
        {L"<a href=\"x>y\">t</a>",
         "###########....####"},
        // ...while a whole tag inside an attribute is balanced.
        {L"<div title=\"<i>z</i>\">t</div>",
         "######################.######"},
        // An opening tag without ">" runs to the end; a cut-off literal tag is text.
        {L"x <span class=\"y",
         "..##############"},
        {L"a</p",
         "...."},
        // "<" that begins no listed tag, and openers matched as prefixes.
        {L"a < b <abbr>c",
         "......######."},
        {L"<h1 id=x>T</h1><h2>U",
         "#########.#########."},
        {L"", ""},
    };
    for (const auto& c : cases) {
        HTMLTagsPositions positions(c.html);
        EXPECT_EQ(drawn(positions), c.mask) << QString::fromWCharArray(c.html).toStdString();
    }
}

TEST(HTMLTagsPositions, RefillKeepsTheObject)
{
    HTMLTagsPositions positions(L"<p>longer text here");
    const HTMLTagsPositions* before = &positions;
    positions.set(L"ab<i>");
    EXPECT_EQ(&positions, before);
    EXPECT_EQ(drawn(positions), "..###");
    positions.set(L"");
    EXPECT_TRUE(positions.mask().empty());
}

TEST(HTMLTagsPositions, IsInTagBounds)
{
    const HTMLTagsPositions positions(L"<p>ab"); // ###..
    const struct
    {
        int32_t start, end;
        bool inTag;
    } cases[] = {
        {0, 1, true},   {2, 3, true},   {2, 4, true},  {3, 5, false}, {3, 99, false},
        {-1, 2, false}, {1, 1, false},  {2, 1, false}, {5, 6, false}, {9, 12, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(positions.isInTag(c.start, c.end), c.inTag) << c.start << ".." << c.end;

    const HTMLTagsPositions empty{std::wstring()};
    EXPECT_FALSE(empty.isInTag(0, 1));
    EXPECT_FALSE(empty.isInTag(0, 0));
}

TEST(HTMLTagsPositions, UsesCoresTagLists)
{
    // Every listed tag is marked whole; the lists are core's.
    for (const auto* list : {&TarnolixText::htmlTagOpenersW(), &TarnolixText::htmlPlainTagsWithBreaksW()}) {
        for (const std::wstring& tag : *list) {
            const std::wstring html = tag + (tag.back() == L'>' ? L"" : L">");
            EXPECT_EQ(drawn(HTMLTagsPositions(html)), std::string(html.size(), '#'))
                << QString::fromStdWString(tag).toStdString();
        }
    }
}

TEST(SimpleHTMLFilter, KeepsTextTokensWithRawOffsets)
{
    const std::wstring html = L"<div class=\"verse\"><span class=\"w\">Word</span> two<b>x</b></div>";
    const std::vector<Token> expected = {
        {L"Word", 35, 39, 1},
        {L"two", 47, 50, 1},
        {L"b", 51, 52, 1},
        {L"x", 53, 54, 1},
        {L"b", 56, 57, 1},
    };
    EXPECT_EQ(test::tokens(htmlWords(html)), expected);
    EXPECT_EQ(html.substr(35, 4), L"Word");
    EXPECT_TRUE(test::tokens(htmlWords(L"<p></p><br>")).empty());
}

TEST(DiacriticsFilter, FoldsByTheTermsFirstLetter)
{
    const struct
    {
        const wchar_t* text;
        std::vector<std::wstring> terms;
    } cases[] = {
        // Case is kept; only marks go.
        {L"Kṛṣṇa-dvaipāyana Śrī Caitanya", {L"Krsna", L"dvaipayana", L"Sri", L"Caitanya"}},
        {L"cafe\u0301", {L"cafe"}},
        // Russian: the books' private-use letters fold, й and ё lose their marks.
        {L"\u043a\uF101\u043c\uF115\u0430 Йога ёлка", {L"камра", L"Иога", L"елка"}},
        // Latin first: folded as English, so Cyrillic and private-use letters stay.
        {L"ks\u0323etra\u043a\uF101", {L"ksetra\u043a\uF101"}},
        // Cyrillic first: the Russian transform of ICU 72 also spells the Latin
        // letters in Cyrillic ("x" as two letters).
        {L"\u043a\uF101dharma кx", {L"кадхарма", L"ккс"}},
        // No Latin or Cyrillic letter: English rules, so a private-use letter stays.
        {L"\uF101 2024 12\u00BD \u0661\u0662", {L"\uF101", L"2024", L"12\u00BD", L"\u0661\u0662"}},
        // Nothing but a mark-bearing digit: normalised and stripped.
        {L"2\u0301", {L"2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.text), c.terms) << QString::fromWCharArray(c.text).toStdString();
}

// Plain ASCII and basic Cyrillic words skip the ICU transform: the filter
// must still give what the transform gives, for every letter and in words.
TEST(DiacriticsFilter, WordsThatSkipTheTransformFoldAsTheTransformWould)
{
    std::vector<std::wstring> alphabets = {L"", L""};
    for (wchar_t c = 0x21; c < 0x7F; ++c)
        alphabets[0] += c;
    for (wchar_t c = 0x410; c <= 0x44F; ++c)
        alphabets[1] += c;
    std::mt19937 random(7);
    for (const std::wstring& letters : alphabets) {
        std::vector<std::wstring> words;
        for (const wchar_t c : letters)
            words.emplace_back(1, c);
        for (int i = 0; i < 5000; ++i) {
            std::wstring word;
            for (std::size_t n = 1 + random() % 12; n > 0; --n)
                word += letters[random() % letters.size()];
            words.push_back(word);
        }
        for (const std::wstring& word : words) {
            const Lucene::TokenStreamPtr single = Lucene::newLucene<DiacriticsFilter>(
                Lucene::newLucene<Lucene::KeywordTokenizer>(Lucene::newLucene<StringReader>(word)));
            const std::vector<std::wstring> got = test::terms(single);
            const TarnolixConstants::Language language = detectTextLanguage(QString::fromStdWString(word));
            const icu::UnicodeString expected = transliterateWString(language, word.data(), int(word.size()));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(QString::fromStdWString(got.front()), icuToQString(expected)) << QString::fromStdWString(word).toStdString();
        }
    }
}

TEST(DiacriticsFilter, KeepsOffsetsAndPositions)
{
    const std::wstring text = L"Gītā  and\u00A0Ṛṣi";
    const auto tokens = test::tokens(Lucene::newLucene<DiacriticsFilter>(
        Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text))));
    const std::vector<Token> expected = {{L"Gita", 0, 4, 1}, {L"and", 6, 9, 1}, {L"Rsi", 10, 13, 1}};
    EXPECT_EQ(tokens, expected);
}

// The folding and stemming filters remember what they worked out for a term:
// every occurrence, first or repeated, must come out as Lucene's own chain
// makes it for that word alone, whatever came before it in the stream.
TEST(CachingRussianStemFilter, RepeatedTermsStemAsLucenesFilterDoes)
{
    // Words whose stem is the word itself, ones with й and ё (folded through
    // ICU), and forms that share a stem, each several times and interleaved.
    const std::vector<std::wstring> words = {L"книгами", L"йога", L"ёлками", L"мир", L"читать",
                                             L"читающий", L"и", L"тёмной", L"книга", L"Kṛṣṇa"};
    std::wstring text;
    std::vector<std::wstring> expected;
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        const std::wstring& word = words[random() % words.size()];
        text += word + L' ';
        const auto alone = test::terms(Lucene::newLucene<Lucene::RussianStemFilter>(Lucene::newLucene<DiacriticsFilter>(
            Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(word)))));
        expected.insert(expected.end(), alone.begin(), alone.end());
    }
    const auto got = test::terms(Lucene::newLucene<CachingRussianStemFilter>(Lucene::newLucene<DiacriticsFilter>(
        Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text)))));
    EXPECT_EQ(got, expected);
}

// More distinct words than a filter's cache holds, each met again after the
// cache has started afresh, in both cases of their first letter: every
// occurrence must still come out as an uncached chain makes it.
TEST(CachingRussianStemFilter, WordsBeyondTheCacheBoundStemAsLucenesFilterDoes)
{
    // Syllables with й and ё, so that the words take the folding cache too,
    // and endings that the stemmer cuts or leaves.
    const std::vector<std::wstring> heads = {L"йо", L"ма", L"тё", L"ка", L"ри", L"ной", L"су", L"вё", L"ле", L"пу"};
    const std::vector<std::wstring> tails = {L"ами", L"ый", L"ой", L"ёт", L"", L"ий", L"ость", L"ывающий"};
    std::vector<std::wstring> words;
    for (const std::wstring& a : heads)
        for (const std::wstring& b : heads)
            for (const std::wstring& c : heads)
                for (const std::wstring& d : heads)
                    for (std::size_t t = 0; t < tails.size(); t += 3)
                        words.push_back(a + b + c + d + tails[(t + c.size() + d.size()) % tails.size()]);
    ASSERT_GE(words.size(), 30000u);
    std::mt19937 random(5);
    std::shuffle(words.begin(), words.end(), random);
    words.resize(30000);
    for (std::size_t i = 0; i < words.size(); i += 2)
        words[i][0] = wchar_t(QChar::toUpper(char32_t(words[i][0])));

    const auto uncached = [](const std::wstring& word) {
        // A filter made for one word has nothing cached.
        return test::terms(Lucene::newLucene<Lucene::RussianStemFilter>(Lucene::newLucene<Lucene::LowerCaseFilter>(
            Lucene::newLucene<DiacriticsFilter>(Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(word))))));
    };
    std::unordered_map<std::wstring, std::vector<std::wstring>> alone;
    for (const std::wstring& word : words)
        alone.emplace(word, uncached(word));

    // Every word twice, far apart, with a frequent word between them.
    std::wstring text;
    std::vector<std::wstring> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::wstring& word = pass == 0 ? words[i] : words[(i * 7919) % words.size()];
            for (const std::wstring& w : {word, heads[i % heads.size()] + L"ами"}) {
                text += w + L' ';
                const auto known = alone.find(w);
                const auto& terms = known != alone.end() ? known->second : alone.emplace(w, uncached(w)).first->second;
                expected.insert(expected.end(), terms.begin(), terms.end());
            }
        }
    }
    const auto got = test::terms(Lucene::newLucene<CachingRussianStemFilter>(Lucene::newLucene<Lucene::LowerCaseFilter>(
        Lucene::newLucene<DiacriticsFilter>(Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text))))));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "token " << i << ": " << QString::fromStdWString(got[i]).toStdString();
}

// The flat cache against a map that forgets everything when full, with
// bounds small enough to start afresh many times (and to grow its table
// between), and keys that share their beginnings, lengths and slots.
TEST(TermCache, AnswersAsAMapThatForgetsWhenFull)
{
    for (const std::size_t bound : {std::size_t(1), std::size_t(7), std::size_t(64)}) {
        TermCache cache(bound);
        std::unordered_map<std::wstring, std::wstring> reference;
        std::mt19937 random{unsigned(bound)};
        const std::wstring letters = L"aбй\U0001F600";
        for (int step = 0; step < 20000; ++step) {
            std::wstring key;
            for (std::size_t n = random() % 5; n > 0; --n)
                key += letters[random() % letters.size()];
            const wchar_t* value = nullptr;
            std::size_t valueLength = 0;
            const bool found = cache.find(key.data(), key.size(), value, valueLength);
            const auto known = reference.find(key);
            if (found) {
                ASSERT_NE(known, reference.end()) << "step " << step;
                ASSERT_EQ(std::wstring(value, valueLength), known->second) << "step " << step;
                continue;
            }
            ASSERT_EQ(known, reference.end()) << "step " << step;
            const std::wstring stored = key.empty() ? std::wstring() : key + key.substr(0, random() % 3) + L"!";
            if (reference.size() == bound)
                reference.clear();
            cache.insert(key.data(), key.size(), stored.data(), stored.size());
            reference[key] = stored;
            ASSERT_EQ(cache.size(), reference.size());
        }
    }
}

// Lucene++'s stemmer fills its ending tables on first use, without a lock.
// Threads making their first stems at the same moment, in a process that
// has stemmed nothing before (a fresh child here), must each get the stems
// one thread alone gets; a race shows as a crash, a thrown length error or
// wrong stems. One child per try: a race is only likely, never certain.
TEST(CachingRussianStemFilterDeathTest, ThreadsStemmingTheirFirstWordsAtOnceAgree)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Words that reach every ending table: gerunds, adjectives, participles,
    // reflexive verbs, nouns, superlatives, derivations and a double н.
    const std::wstring text = L"прочитавшись красивейшими читающего умывающиеся книгами опасностью длинного "
                              L"сделали говорящему большой стеклянный";
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EXIT(
            {
                constexpr int kThreads = 8;
                std::atomic<int> ready{0};
                std::vector<std::vector<std::wstring>> got(kThreads);
                // Made here, so that the threads race in stemming only.
                std::vector<Lucene::TokenStreamPtr> filters;
                for (int i = 0; i < kThreads; ++i) {
                    filters.push_back(Lucene::newLucene<CachingRussianStemFilter>(
                        Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text))));
                }
                std::vector<std::thread> threads;
                for (int i = 0; i < kThreads; ++i) {
                    threads.emplace_back([&, i] {
                        const Lucene::TokenStreamPtr filter = filters[size_t(i)];
                        ++ready;
                        while (ready.load() < kThreads)
                            std::this_thread::yield();
                        try {
                            got[i] = test::terms(filter);
                        } catch (...) {
                            std::_Exit(2);
                        }
                    });
                }
                for (std::thread& thread : threads)
                    thread.join();
                const auto alone = test::terms(Lucene::newLucene<Lucene::RussianStemFilter>(
                    Lucene::newLucene<TarnolixTokenizer>(Lucene::newLucene<StringReader>(text))));
                for (const auto& terms : got) {
                    if (terms != alone)
                        std::_Exit(3);
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
