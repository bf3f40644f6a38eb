#pragma once
// A library for the word-by-word and glossary searches: books 1 and 2 with
// the word-by-word pairs below (book 9's pairs are indexed, but the library
// no longer holds it), and a glossary tree with its words and articles, each
// indexed by the program's own index classes; with the lookups that the
// searches reach the indexes and the glossary tree through pointed at it.
//
// The glossary tree, in its reader's running order:
//   1 Veda (category 1): 2 Agni (glossary 10), 3 Upanishad (category 2):
//                        4 Atma (glossary 20)
//   5 Purana (category 3): 6 Bhagavata (glossary 30), 7 Agni (glossary 10
//                          again, a second listing of that id)

#include "core/GlossaryContainer.h"
#include "search/index/GlossaryIndex.h"
#include "search/index/WordByWordIndex.h"
#include "search/searchers/GlossarySearcher.h"
#include "search/searchers/SearchIndexLookup.h"
#include "tests/search_index/IndexTestLibrary.h"
#include "tests/support/TestSupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tarnolix::test {

struct WordPair
{
    int book;
    const char* section;
    const char* original;
    const char* translation;
};

// Lower-case words without stop words: splitting at blanks is what the
// index's analysis gives, so counting words here is a brute-force count.
inline const std::vector<WordPair>& wordPairs()
{
    static const std::vector<WordPair> pairs = {
        {1, "1.1", "dharma ksetre", "righteous field"},
        {1, "1.1", "kuru ksetre", "kuru field"},
        {1, "1.1", "dharma", "duty"},
        {1, "1.2", "dharma", "duty"},
        {1, "1.2", "dharma", "religion"},
        {1, "1.2", "dharmaksetre", "holy place"},
        {2, "2.1", "adharma", "irreligion"},
        {2, "2.1", "dharma dharma", "duty duty"},
        {2, "2.1", "yoga", "union"},
        {9, "9.1", "dharma", "duty"},
    };
    return pairs;
}
// Book 1 (sections 1.1 and 1.2) is in category 5, book 2 (section 2.1) in
// category 6.
constexpr int kRemovedBook = 9;

inline std::shared_ptr<GlossaryWord> glossaryWord(int id, QStringList names, std::vector<GlossaryWordWhere> where)
{
    auto made = std::make_shared<GlossaryWord>();
    made->id = id;
    made->words = std::move(names);
    made->where = std::move(where);
    return made;
}

// Indexed in this order, so that of equal scores the earlier word wins.
inline std::vector<std::shared_ptr<GlossaryWord>> glossaryWords()
{
    return {
        // Placed in categories 3, 1 and 2, and reaching glossary 10 twice.
        glossaryWord(1, {"Dharma", "дхарма"}, {{3, {30, 10}}, {1, {10}}, {2, {20}}}),
        // Indexed under "dharma" too, but named otherwise.
        glossaryWord(2, {"Dharma shastra"}, {{1, {10}}}),
        glossaryWord(3, {"Kṛṣṇa"}, {{3, {30}}}),
        // Two "yoga" alike but for their places: the first is in category 1
        // without a glossary of it, the second in glossary 10 of category 1.
        glossaryWord(4, {"Yoga"}, {{3, {30}}, {1, {}}}),
        glossaryWord(5, {"yoga"}, {{1, {10}}, {2, {20}}}),
        glossaryWord(0, {"Zero"}, {{1, {10}}}),
        glossaryWord(6, {"bhakti yoga"}, {{3, {30}}}),
    };
}

inline QByteArray glossaryArticle(int categoryId, int glossaryId, int wordId)
{
    return QStringLiteral("<p>article %1/%2/%3</p>").arg(categoryId).arg(glossaryId).arg(wordId).toUtf8();
}

inline GlossaryTree wordLibraryGlossaryTree()
{
    int order = 0;
    const auto category = [&order](int id, const char* name) {
        auto made = std::make_shared<GlossaryCategory>();
        made->id = id;
        made->order = ++order;
        made->name = QString::fromUtf8(name);
        return made;
    };
    const auto glossary = [&order](int id, const char* name) {
        auto made = std::make_shared<Glossary>();
        made->id = id;
        made->order = ++order;
        made->name = QString::fromUtf8(name);
        return made;
    };
    GlossaryTree tree;
    auto veda = category(1, "Veda");
    tree.addCategory(veda);
    veda->addGlossary(glossary(10, "Agni"));
    auto upanishad = category(2, "Upanishad");
    veda->addCategory(upanishad);
    upanishad->addGlossary(glossary(20, "Atma"));
    auto purana = category(3, "Purana");
    tree.addCategory(purana);
    purana->addGlossary(glossary(30, "Bhagavata"));
    purana->addGlossary(glossary(10, "Agni"));
    return tree;
}

class WordLibrary
{
public:
    WordLibrary()
    {
        library.addBook(1, {TarnolixConstants::English}, {QStringLiteral("one"), QStringLiteral("one more")}, {5});
        library.addBook(2, {TarnolixConstants::English}, {QStringLiteral("two")}, {6});
        indexWordPairs();
        storeGlossaries();
        install();
    }
    ~WordLibrary() { uninstall(); }

    // The searches' lookups pointed at this library.
    void install()
    {
        setSharedIndexLookup([this](SharedIndex index) -> SearchIndex* {
            return index == SharedIndex::Glossary ? static_cast<SearchIndex*>(&glossaryIndex) : &wordByWordIndex;
        });
        GlossarySearcher::setGlossaryTreeProvider(
            [this](std::shared_ptr<const GlossaryTree>*, std::shared_ptr<const GlossaryContainer>* container) {
                if (container)
                    *container = glossaries;
            });
    }
    static void uninstall()
    {
        setSharedIndexLookup({});
        GlossarySearcher::setGlossaryTreeProvider({});
    }

    IndexTestLibrary library;
    WordByWordIndex wordByWordIndex;
    GlossaryIndex glossaryIndex;
    std::shared_ptr<const GlossaryContainer> glossaries;

private:
    void indexWordPairs()
    {
        std::map<int, std::shared_ptr<WordByWordDataForIndex>> editions;
        for (const WordPair& pair : wordPairs()) {
            auto& edition = editions[pair.book];
            if (!edition) {
                auto base = std::make_shared<BookBase>();
                base->id = pair.book;
                base->categories = {pair.book == 1 ? 5 : 6};
                edition = std::make_shared<WordByWordDataForIndex>(TarnolixConstants::English);
                edition->setBook(base);
            }
            edition->pairs[QString::fromLatin1(pair.section)].push_back(
                {QString::fromUtf8(pair.original), QString::fromUtf8(pair.translation)});
        }
        std::vector<std::shared_ptr<WordByWordDataForIndex>> all;
        for (const auto& [book, edition] : editions)
            all.push_back(edition);
        wordByWordIndex.open();
        wordByWordIndex.beginIndexing();
        wordByWordIndex.index(all);
        wordByWordIndex.finishIndexing();
    }

    void storeGlossaries()
    {
        const GlossaryTree tree = wordLibraryGlossaryTree();
        library.db().setGlossaryTree(tree);
        const auto words = glossaryWords();
        library.db().insertGlossaryWords(words);
        std::vector<GlossaryWordDataRow> rows;
        for (const auto& word : words) {
            for (const GlossaryWordWhere& where : word->where) {
                for (const int glossaryId : where.glossaryIds)
                    rows.push_back({glossaryArticle(where.categoryId, glossaryId, word->id), word->id, glossaryId,
                                    where.categoryId});
            }
        }
        library.db().insertGlossaryWordsData(rows);
        glossaryIndex.open();
        glossaryIndex.beginIndexing();
        glossaryIndex.deleteAll();
        glossaryIndex.addWord(words);
        glossaryIndex.finishIndexing();
        glossaries = std::make_shared<const GlossaryContainer>(tree);
    }
};

// The tests of a suite over one word library; each test leaves the lookups
// as the library installs them.
class WordLibraryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_library = new WordLibrary; }
    static void TearDownTestSuite()
    {
        delete s_library;
        s_library = nullptr;
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        s_library->install();
    }

    static inline WordLibrary* s_library = nullptr;
};

// The warnings logged while it lives, each with the run state `searcher`
// had when it was logged (SearchFinished: after the run's end was posted).
class RunWarnings
{
public:
    using Warning = std::pair<QString, TarnolixConstants::SearchStatus>;

    explicit RunWarnings(const JobSearcher& searcher)
    {
        QMutexLocker lock(&s_mutex);
        s_searcher = &searcher;
        s_warnings.clear();
        m_previous = qInstallMessageHandler(&RunWarnings::handle);
    }
    ~RunWarnings()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_mutex);
        s_searcher = nullptr;
    }
    RunWarnings(const RunWarnings&) = delete;
    RunWarnings& operator=(const RunWarnings&) = delete;

    std::vector<Warning> warnings() const
    {
        QMutexLocker lock(&s_mutex);
        return s_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&s_mutex);
        if (type == QtWarningMsg && s_searcher)
            s_warnings.emplace_back(text, s_searcher->runStatus());
    }

    QtMessageHandler m_previous = nullptr;
    static inline QMutex s_mutex;
    static inline const JobSearcher* s_searcher = nullptr;
    static inline std::vector<Warning> s_warnings;
};

// Searches on a pool thread, as a request's job does, until the searcher
// has reported the run's end on this thread; the error it signalled, if any.
inline QString searchOnPool(Searcher& searcher, SearchSettingsConstPtr settings)
{
    QSignalSpy errors(&searcher, &Searcher::error);
    QSignalSpy statuses(&searcher, &Searcher::statusChanged);
    QThreadPool::globalInstance()->start([&searcher, settings] { searcher.search(settings); });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(waitUntil([&] { return searcher.status() != TarnolixConstants::Searching && statuses.count() >= 2; }));
    return errors.isEmpty() ? QString() : errors.first().first().toString();
}

} // namespace tarnolix::test
