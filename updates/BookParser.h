#pragma once
// Readers of a book archive's two XML documents: the book base
// ("base.xml") and one edition per language ("book_<code>.xml").

#include "core/BookRecords.h"
#include "core/TarnolixConstants.h"
#include "core/WordByWordDataForIndex.h"
#include "updates/WordByWordParser.h"
#include "updates/XMLParser.h"

#include <memory>
#include <utility>
#include <vector>

// Longest texts a book's documents may hold, in characters. Real ones are
// far shorter: codes and slugs run to tens of characters, names and titles
// to a few hundred, an annotation to a few pages, the longest paragraph (a
// verse with its commentary) to some tens of thousands. Past these a text
// is a broken or hostile source, and what it would cost (the catalogue,
// search results and pages repeat names and titles everywhere) is out of
// all proportion: the book is refused, as an archive past its size caps
// is, except for the annotation, which only describes the book and is cut.
namespace BookTextLimits {
// Codes, parent codes, slugs, the ISBN, file extensions: keys, never cut.
inline constexpr int kCode = 1024;
// Names, short names, titles, cover and file references, the search macro,
// paragraph attributes: a title of a few kilobytes at most.
inline constexpr int kName = 16 * 1024;
// The annotation is cut here, before a tag or a character reference that
// the cut would split.
inline constexpr int kAnnotation = 1024 * 1024;
// One paragraph's text (8 MB as a QString).
inline constexpr int kParagraph = 4 * 1024 * 1024;
// A word-by-word paragraph (a verse's words with their translations, a few
// kilobytes): its rewriting inserts into the text as it goes, which costs
// the square of a length far past this.
inline constexpr int kWordByWord = 64 * 1024;

// Throws Exception "Book text too long: <what> of more than <cap>
// characters (bookId=<id>)" when `text` is longer than `cap`.
void check(QStringView text, int cap, const char* what, int bookId);
// The markup `text` cut to at most `cap` characters, never inside a tag,
// a character reference or a surrogate pair.
QString cutMarkup(const QString& text, int cap);
} // namespace BookTextLimits

class BookBaseParser : public XMLParser
{
public:
    using XMLParser::XMLParser;

    // A root other than "data" gives a default BookBase (after the warning
    // "Invalid format"). A malformed document or an "id" that is not an
    // integer throws the parse error, a text past BookTextLimits its
    // Exception.
    std::shared_ptr<BookBase> parse();

private:
    void readField(BookBase& base);
};

class BookParser : public XMLParser
{
public:
    // `language` is the edition's language as the archive entry names it;
    // `bookId` the book the archive is for (0 when not known).
    BookParser(TarnolixConstants::Language language, const QByteArray& data, int bookId);
    BookParser(TarnolixConstants::Language language, QIODevice* device, int bookId);

    // The edition, and the word pairs of its word-by-word paragraphs. A
    // malformed document throws the parse error, a text past BookTextLimits
    // its Exception; a longer annotation is cut, with a warning.
    std::pair<std::shared_ptr<Book>, std::shared_ptr<WordByWordDataForIndex>> parse();

    // Paragraphs longer than this are cut at a "<p>" further on.
    static constexpr int chunkLength = 500;
    // Cuts a paragraph's text into pieces at "<p>": every piece but the last
    // is longer than chunkLength, every piece after the first begins with
    // "<p>". An empty text gives one empty piece.
    static QStringList splitIntoChunks(const QString& text);

private:
    void readProperties(BookInfo& info);
    void readDownloadFiles(BookInfo& info);
    void readContent(Book& book, WordByWordDataForIndex& wordByWord);
    void readSections(Book& book);
    void readSection(Book& book);
    void readParts(Book& book, WordByWordDataForIndex& wordByWord);
    void readPart(Book& book, WordByWordDataForIndex& wordByWord);
    std::shared_ptr<BookEntity> readEntity(quint8 kind, const BookPart& part, WordByWordDataForIndex::WordPairs& pairs);
    void check(QStringView text, int cap, const char* what) const { BookTextLimits::check(text, cap, what, m_bookId); }

    const TarnolixConstants::Language m_language;
    const int m_bookId;
    std::vector<std::unique_ptr<WordByWordParser>> m_wordByWordParsers;
    int m_sectionOrdinal = 0;
    bool m_brokenIndexReported = false;
};
