/*
 * Checks how glossary XML becomes a tree of categories and a set of word records. Both parsers
 * share one GlossariesIdMngr, which maps the id texts of the documents to small integers, so a
 * word document read after the tree refers to the tree's own numbers. That is why the word test
 * parses the tree document first. Faults come in two kinds: broken XML and too deep nesting throw,
 * while well-formed but unexpected elements only leave a warning, which LogCapture collects.
 */
#include "updates/GlossaryParser.h"

#include "core/TextNormalization.h"

#include "tests/core/ExceptionText.h"
#include "tests/core/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A null shortName leaves the element out, which is how the tests get a glossary without a short
// name; an empty but non-null one would still be written. The values go in unescaped, so they must
// not hold markup characters.
QByteArray glossary(const QString& id, const QString& name, const QString& shortName = QString())
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the id would not be
    // replaced.
    QString xml = QStringLiteral("<glossary><id>%1</id><name>%2</name>").arg(id, name);
    if (!shortName.isNull())
        xml += QStringLiteral("<short_name>%1</short_name>").arg(shortName);
    return (xml + QStringLiteral("</glossary>")).toUtf8();
}

// Reads the short names in stored order, so one list comparison checks both the sorting and the
// contents.
QStringList shortNames(const GlossaryCategory& category)
{
    QStringList names;
    for (const auto& g : category.glossaries)
        names << g->shortName;
    return names;
}

// There are six glossary elements but five ids, because g-a stands in both categories. The inner
// category gives its name before its id, and <note> is an element the parser does not know. The
// orders, counts and the single warning expected below all follow from this text, so an edit here
// shifts them.
const QByteArray treeDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><categories>"
                                "<category><id>cat-a</id><name>Śāstra</name><glossaries>"
                                + glossary("g-b", "Бхагавата", "Б") + glossary("g-a", "агни", "а")
                                + glossary("g-v", "Веды", "В")
                                + "</glossaries><categories><category><name>Inner</name><id>cat-b</id>"
                                  "<glossaries>"
                                + glossary("g-z", "Zeta") + glossary("g-k", "Kāla") + glossary("g-a", "агни")
                                + "</glossaries></category></categories></category>"
                                  "<category><id>cat-c</id><name>Empty</name><note>ignored</note></category>"
                                  "</categories></data>";

TEST(GlossaryTreeParser, BuildsTheTreeWithSortedGlossaries)
{
    auto ids = std::make_shared<GlossariesIdMngr>();
    LogCapture log;
    GlossaryTreeParser parser(ids, treeDocument);
    const auto tree = parser.parse();

    // The fatal check stops the test before the indexing below could run past the end.
    ASSERT_EQ(tree->categories.size(), 2u);
    const auto& top = tree->categories[0];
    EXPECT_EQ(top->id, ids->categories.value("cat-a"));
    EXPECT_EQ(top->name, QStringLiteral("Śāstra"));
    EXPECT_EQ(top->searchName, QStringLiteral("sastra"));
    // The parent link is a weak pointer, and a category at the top has nothing to point to.
    EXPECT_TRUE(top->parent.expired());
    // Russian locale-aware order on ICU: case does not come first.
    EXPECT_EQ(shortNames(*top), (QStringList{"а", "Б", "В"}));
    // The links up are weak and the links down own, so they can be locked only while the tree is
    // held, as it is here by the local variable.
    for (const auto& g : top->glossaries)
        EXPECT_EQ(g->parent.lock(), top);

    ASSERT_EQ(top->categories.size(), 1u);
    const auto& inner = top->categories[0];
    EXPECT_EQ(inner->parent.lock(), top);
    EXPECT_EQ(inner->name, QStringLiteral("Inner"));
    // Cyrillic before Latin in the Russian order; a missing short name is
    // the name, and the search name follows it.
    EXPECT_EQ(shortNames(*inner), (QStringList{"агни", "Kāla", "Zeta"}));
    EXPECT_EQ(inner->glossaries[1]->name, QStringLiteral("Kāla"));
    EXPECT_EQ(inner->glossaries[1]->searchName, QStringLiteral("kala"));
    // The same id text gives the same id in both categories.
    EXPECT_EQ(inner->glossaries[0]->id, top->glossaries[0]->id);

    EXPECT_EQ(tree->categories[1]->name, QStringLiteral("Empty"));
    EXPECT_TRUE(tree->categories[1]->glossaries.empty());

    // Document order numbers categories and glossaries alike.
    EXPECT_EQ(top->order, 1);
    EXPECT_EQ(top->glossaries[0]->order, 3); // "а" came second
    // One counter runs through the document: cat-a is 1, its glossaries 2 to 4, cat-b 5, its
    // glossaries 6 to 8, cat-c 9. Sorting moves the glossaries in the list but leaves these
    // numbers alone.
    EXPECT_EQ(inner->order, 5);
    EXPECT_EQ(tree->categories[1]->order, 9);

    const std::set<int> expectedIds{ids->glossaries.value("g-a"), ids->glossaries.value("g-b"),
                                    ids->glossaries.value("g-v"), ids->glossaries.value("g-z"),
                                    ids->glossaries.value("g-k")};
    EXPECT_EQ(parser.glossaryIds(), expectedIds);
    // The count is of different ids: the second g-a adds nothing, so six elements give 5.
    EXPECT_EQ(tree->glossariesCount, 5);
    EXPECT_EQ(ids->glossaries.size(), 5);
    // The whole list is compared, so <note> must give exactly one warning and nothing else in the
    // document may give one.
    EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("XMLParser: Unknown element")});
}

TEST(GlossaryWordParser, ReadsSpellingsAndPlacesWithTheInstallsIds)
{
    auto ids = std::make_shared<GlossariesIdMngr>();
    // Run only to fill the id maps; the tree itself is dropped.
    GlossaryTreeParser(ids, treeDocument).parse();
    // Created after the tree is parsed, so the warning about <note> is not among those checked
    // below.
    LogCapture log;
    GlossaryWordParser parser(
        ids, "<data><introduction><p>Intro</p></introduction><id>dipa</id>"
             "<words><word>dīpa</word><word>дипа</word></words>"
             "<where><category><category_id>cat-b</category_id><glossaries><glossary>g-z</glossary>"
             "<glossary>g-new</glossary></glossaries></category>"
             "<category><glossaries><glossary>g-a</glossary></glossaries></category></where></data>");
    const auto word = parser.parse();
    // Words are numbered apart from categories and glossaries, so the first word is 1 although the
    // shared manager has already given out other ids.
    EXPECT_EQ(word->id, 1);
    EXPECT_EQ(word->words, (QStringList{"dīpa", "дипа"}));
    ASSERT_EQ(word->where.size(), 2u);
    EXPECT_EQ(word->where[0].categoryId, ids->categories.value("cat-b"));
    // g-z keeps its number from the tree, while g-new is unknown and takes the next free one: five
    // glossaries are registered, so it becomes 6.
    EXPECT_EQ(word->where[0].glossaryIds, (std::vector<int>{ids->glossaries.value("g-z"), 6}));
    // A place without a category_id gets 0, which no registered category has as its number here.
    EXPECT_EQ(word->where[1].categoryId, 0);
    EXPECT_EQ(word->where[1].glossaryIds, (std::vector<int>{ids->glossaries.value("g-a")}));
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();

    // With two ids in one document the last one counts: dipa is known already and gives 1 again.
    // The first, jyotis, is still registered, which makes two words in the map. The <w> element
    // inside <words> causes the one warning.
    GlossaryWordParser second(ids, "<data><id>jyotis</id><id>dipa</id><words><w>x</w></words></data>");
    EXPECT_EQ(second.parse()->id, 1);
    EXPECT_EQ(ids->words.size(), 2);
    EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("XMLParser: Unknown element")});
}

TEST(GlossaryParsers, MalformedDocumentsEndInTheParseError)
{
    auto ids = std::make_shared<GlossariesIdMngr>();
    LogCapture log;
    // The document ends with its elements still open. The parser throws, and errorOf hands back
    // the exception's text.
    EXPECT_TRUE(errorOf([&] { GlossaryTreeParser(ids, "<data><categories><category>").parse(); })
                    .startsWith(QStringLiteral("XML parse error: ")));
    EXPECT_TRUE(errorOf([&] { GlossaryWordParser(ids, "<!DOCTYPE data><data/>").parse(); })
                    .startsWith(QStringLiteral("XML parse error: ")));
    // A well-formed document with the wrong root does not throw: the result is a tree without
    // categories, plus a warning.
    const auto empty = GlossaryTreeParser(ids, "<tree/>").parse();
    EXPECT_TRUE(empty->categories.empty());
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("XMLParser: Invalid format")));
}

// Categories nest as deep as real trees ever do and far more, but not
// without bound: past the limit the tree is refused before the reader goes
// a call deeper per level, at any nesting (100,000 levels as well).
TEST(GlossaryTreeParser, CategoriesNestedPastTheLimitAreRefused)
{
    // Builds a chain in which every category holds one child. They all share the id "c", so depth
    // is the only thing that grows. The innermost one has an empty <categories>, which ends the
    // walk below.
    const auto nested = [](int depth) {
        const QByteArray open = "<category><id>c</id><name>n</name><categories>";
        return "<data><categories>" + open.repeated(depth) + QByteArray("</categories></category>").repeated(depth)
               + "</categories></data>";
    };
    auto ids = std::make_shared<GlossariesIdMngr>();
    const int limit = GlossaryTreeParser::kMaxCategoryDepth;
    auto tree = GlossaryTreeParser(ids, nested(limit)).parse();
    int depth = 0;
    // Follows the first child down and counts the levels, so a tree cut short at the limit would
    // be noticed as well as a refused one.
    for (const GlossaryCategory* category = tree->categories.front().get(); category;
         category = category->categories.empty() ? nullptr : category->categories.front().get())
        ++depth;
    EXPECT_EQ(depth, limit);
    // One level too many checks the exact bound. The expected message spells out 64, so a change
    // of kMaxCategoryDepth has to be made there too.
    for (const int deeper : {limit + 1, 100000}) {
        SCOPED_TRACE(deeper);
        EXPECT_TRUE(errorOf([&] { GlossaryTreeParser(ids, nested(deeper)).parse(); })
                        .startsWith(QStringLiteral("XML parse error: Glossary categories nested deeper than 64 "
                                                   "levels")));
    }
}

} // namespace
