/*
 * Turns the glossary tree document and the single word documents into objects by walking the XML
 * forward once. For the tree, readCategories() and readCategory() call each other for every nested
 * level, while readGlossaries() collects and sorts the glossaries of one category. Both parsers
 * pass each textual id through the id manager they were given, so a word's places match the tree's
 * categories and glossaries only if the two share that manager. Each level ends with checkError(),
 * which separates a finished element from a broken document.
 */
#include "updates/GlossaryParser.h"

#include "core/TextNormalization.h"

#include <algorithm>

namespace {

QString searchKey(const QString& text)
{
    return removeDiacritics(TarnolixConstants::English, text);
}

} // namespace

GlossaryTreeParser::GlossaryTreeParser(std::shared_ptr<GlossariesIdMngr> ids, const QByteArray& data)
    : XMLParser(data), m_ids(std::move(ids)), m_collator(QLocale(QLocale::Russian, QLocale::Russia))
{
}

std::shared_ptr<GlossaryTree> GlossaryTreeParser::parse()
{
    auto tree = std::make_shared<GlossaryTree>();
    if (readRoot()) {
        readList("categories", [&] { readCategories(nullptr, *tree); });
    }
    checkError();
    // Counts distinct ids, not elements: a glossary listed under two categories adds one, so ids
    // a, b, a give 2.
    tree->glossariesCount = int(m_glossaryIds.size());
    return tree;
}

void GlossaryTreeParser::readCategories(const std::shared_ptr<GlossaryCategory>& parent, GlossaryTree& tree)
{
    ++m_depth;
    readList("category", [&] {
        // The outermost list has depth 1, so a category inside the 64th nested list is still read
        // and one inside the 65th raises the error.
        if (m_depth > kMaxCategoryDepth) {
            m_reader.raiseError(
                QStringLiteral("Glossary categories nested deeper than %1 levels").arg(kMaxCategoryDepth));
            throwParseError();
        }
        // Attached before its children are read, so that they find their
        // parent in place.
        auto category = std::make_shared<GlossaryCategory>();
        // Categories and glossaries draw from one counter, and a parent takes its number before
        // its children: a category gets 1, its glossary 2 and the next category 3.
        category->order = ++m_order;
        if (parent)
            parent->addCategory(category);
        else
            tree.addCategory(category);
        readCategory(category, tree);
    });
    --m_depth;
}

void GlossaryTreeParser::readCategory(const std::shared_ptr<GlossaryCategory>& category, GlossaryTree& tree)
{
    // readNextStartElement() returns false both at the end of this element and on an error, hence
    // the check after the loop. Each branch must consume its whole element, or the next call would
    // step into its children and take them for this category's own.
    while (m_reader.readNextStartElement()) {
        if (atElement("id")) {
            category->id = m_ids->getOrAddCategoryId(readPlainText());
        } else if (atElement("name")) {
            category->name = readPlainText();
            category->searchName = searchKey(category->name);
        } else if (atElement("categories")) {
            readCategories(category, tree);
        } else if (atElement("glossaries")) {
            readGlossaries(*category);
        } else {
            skipUnknownElement();
        }
    }
    checkError();
}

void GlossaryTreeParser::readGlossaries(GlossaryCategory& category)
{
    std::vector<std::shared_ptr<Glossary>> glossaries;
    readList("glossary", [&] { glossaries.push_back(readGlossary()); });
    // Sorted by short name under Russian collation rules; equal names stay in document order. The
    // order field keeps the document position, whatever place the sort gives.
    std::stable_sort(glossaries.begin(), glossaries.end(), [this](const auto& a, const auto& b) {
        return m_collator.compare(a->shortName, b->shortName) < 0;
    });
    for (const auto& glossary : glossaries)
        category.addGlossary(glossary);
}

std::shared_ptr<Glossary> GlossaryTreeParser::readGlossary()
{
    auto glossary = std::make_shared<Glossary>();
    glossary->order = ++m_order;
    while (m_reader.readNextStartElement()) {
        if (atElement("id")) {
            glossary->id = m_ids->getOrAddGlossaryId(readPlainText());
            m_glossaryIds.insert(glossary->id);
        } else if (atElement("name")) {
            glossary->name = readPlainText();
        } else if (atElement("short_name")) {
            glossary->shortName = readPlainText();
        } else {
            skipUnknownElement();
        }
    }
    checkError();
    // Decided after the loop because the name may follow the short name in the document. The
    // search key and the sort in readGlossaries() both need the final value.
    if (glossary->shortName.isEmpty())
        glossary->shortName = glossary->name;
    glossary->searchName = searchKey(glossary->shortName);
    return glossary;
}

GlossaryWordParser::GlossaryWordParser(std::shared_ptr<GlossariesIdMngr> ids, const QByteArray& data)
    : XMLParser(data), m_ids(std::move(ids))
{
}

std::shared_ptr<GlossaryWord> GlossaryWordParser::parse()
{
    auto word = std::make_shared<GlossaryWord>();
    if (readRoot()) {
        while (m_reader.readNextStartElement()) {
                // A repeated "words" or "where" element replaces what the earlier one gave.
                if (atElement("id"))
                word->id = m_ids->getOrAddWordId(readPlainText());
            else if (atElement("words"))
                word->words = readWords();
            else if (atElement("where"))
                word->where = readWhere();
            else if (atElement("introduction"))
                m_reader.skipCurrentElement(); // known, and not kept
            else
                skipUnknownElement();
        }
    }
    checkError();
    return word;
}

QStringList GlossaryWordParser::readWords()
{
    QStringList words;
    readList("word", [&] { words << readPlainText(); });
    return words;
}

std::vector<GlossaryWordWhere> GlossaryWordParser::readWhere()
{
    std::vector<GlossaryWordWhere> places;
    readList("category", [&] { places.push_back(readPlace()); });
    return places;
}

GlossaryWordWhere GlossaryWordParser::readPlace()
{
    GlossaryWordWhere place;
    while (m_reader.readNextStartElement()) {
        if (atElement("category_id")) {
            place.categoryId = m_ids->getOrAddCategoryId(readPlainText());
        } else if (atElement("glossaries")) {
            // Appends, so several "glossaries" elements in one place add up. An id the manager has
            // not met gets a new number instead of an error.
            readList("glossary", [&] { place.glossaryIds.push_back(m_ids->getOrAddGlossaryId(readPlainText())); });
        } else {
            skipUnknownElement();
        }
    }
    checkError();
    return place;
}
