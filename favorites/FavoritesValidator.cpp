/*
 * Tests whether the text kept with a favorite is the text its book really has between the
 * favorite's two positions, and fills in section codes and indexes from section slugs. init picks
 * one book in one language, after which check cuts the range out of the rendered sections and
 * compares it with the kept text in three steps, from exact to loose. Rendered sections are cached
 * between checks, so many favorites of one book cost one rendering per section. getFavoriteText
 * relies on an earlier successful init, while check tests for it. The slug functions work only on
 * the database passed to them and need no init.
 */
#include "favorites/FavoritesValidator.h"

#include "core/BookRecords.h"
#include "core/Exception.h"
#include "core/TarnolixText.h"
#include "database/TarnolixDB.h"
#include "favorites/FavoritesServices.h"
#include "pages/BookMngr.h"
#include "pages/HTMLCreator.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QtDebug>

using L = TarnolixConstants::Language;

namespace {

// The last argument is Qt's disambiguation text; a translation is found only under this same
// context and disambiguation.
QString translated(const char* text)
{
    return QCoreApplication::translate("QApplication", text, "FavoritesValidator");
}

QString bracedUuid(const Favorite& favorite)
{
    return favorite.uuid().toString(QUuid::WithBraces);
}

// (code, 0-based index) of the section the slug names.
std::pair<QString, quint64> sectionBySlug(TarnolixDB& db, L language, int bookId, const QString& slug)
{
    QString code = FavoritesValidator::checkUniqueSectionSlug(db, language, bookId, slug);
    const auto section = db.selectBookSection(code, language).first;
    // The stored index counts from 1, so 3 becomes 2. An index below 1 gives no place, and the
    // section's position among the book's rows is used instead.
    if (section->index >= 1)
        return {code, static_cast<quint64>(section->index - 1)};
    // (code, slug) rows in table order.
    const auto rows = db.selectSectionCodesAndSlugs(bookId, language);
    for (quint64 i = 0; i < rows.size(); ++i) {
        if (rows[i].second == slug)
            return {code, i};
    }
    // checkUniqueSectionSlug found it: only a change between the two reads
    // gets here.
    throw Exception(translated("Раздел книги не найден! (ERROR 0xE7841469)"));
}

// Plain text of the fragments, one line feed between them.
QString clearText(const QStringList& fragments)
{
    QString text;
    for (const QString& fragment : fragments) {
        const QString plain = TarnolixText::getClearText(fragment, fragment.size());
        // Empty fragments at the start add no line feed: "" and "cd" give "cd". Later ones do:
        // "ab" and "" give "ab\n". A feed already there is not doubled, so "ab\n" and "cd" give
        // "ab\ncd".
        if (text.isEmpty()) {
            text = plain;
            continue;
        }
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text += plain;
    }
    return text;
}

// Only line feeds and ordinary spaces go; tabs and no-break spaces still count as differences.
QString withoutBreaksAndSpaces(QString text)
{
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace

FavoritesValidator::FavoritesValidator(std::shared_ptr<TarnolixDB> db, std::shared_ptr<const HTMLCreator> creator)
    : m_db(std::move(db)), m_creator(std::move(creator))
{
}

FavoritesValidator::~FavoritesValidator() = default;

QString FavoritesValidator::checkUniqueSectionSlug(TarnolixDB& db, L language, int bookId, const QString& slug)
{
    // The slug has to name exactly one section. With several matches nothing tells which one was
    // meant, so that case throws as well, with a message of its own.
    const std::vector<QString> codes = db.selectSectionCodesBySlug(bookId, language, slug);
    if (codes.size() == 1)
        return codes.front();
    if (codes.size() > 1) {
        qWarning("checkUniqueSectionSlug: %d sections found by slug: %s", static_cast<int>(codes.size()),
                 qUtf8Printable(slug));
        throw Exception(translated("Невозможно создать избранное для этого раздела книги!"));
    }
    qWarning("checkUniqueSectionSlug: section not found by slug: %s", qUtf8Printable(slug));
    throw Exception(translated("Раздел книги не найден! (ERROR 0xE7841469)"));
}

void FavoritesValidator::restorePositions(TarnolixDB& db, Favorite& favorite)
{
    // These refer to the favorite's own positions, which are changed in place. If the lookup for
    // the end throws, the start is already filled in, so the favorite is complete only after a
    // normal return.
    SelectedPosition& start = favorite.startSelectedPosition();
    SelectedPosition& end = favorite.endSelectedPosition();
    const auto [startCode, startIndex] =
        sectionBySlug(db, favorite.language(), favorite.bookId(), start.sectionSlug().value_or(QString()));
    start.setSectionCode(startCode);
    start.setSectionIndex(startIndex);
    if (end.sectionSlug() == start.sectionSlug()) {
        end.setSectionCode(startCode);
        end.setSectionIndex(startIndex);
        return;
    }
    const auto [endCode, endIndex] =
        sectionBySlug(db, favorite.language(), favorite.bookId(), end.sectionSlug().value_or(QString()));
    end.setSectionCode(endCode);
    end.setSectionIndex(endIndex);
}

bool FavoritesValidator::init(int bookId, int language)
{
    const auto lang = static_cast<L>(language);
    try {
        // When the book is not found, the previous book's data stays as it was. check still
        // refuses favorites of the book that failed, because their language or book id differs
        // from what is loaded, or because nothing is loaded.
        m_bookInfo = m_db->selectBookInfo(bookId, lang);
    } catch (const DBNotFound& e) {
        qInfo("FavoritesValidator: init failed: %s", e.what());
        return false;
    }
    m_sectionsIndex = std::make_unique<BookMngrSectionsIndexes>(m_db, bookId, lang);
    // Editions of one book share section codes: a section rendered for the
    // previous book or language must not stand for this one.
    m_sectionHtml.clear();
    return true;
}

// The returned reference points into the cache and is valid until init clears it.
const QString& FavoritesValidator::sectionHtml(const QString& code)
{
    const auto cached = m_sectionHtml.find(code);
    if (cached != m_sectionHtml.end())
        return cached->second;

    const L language = m_bookInfo->language;
    const auto [section, bookId] = m_db->selectBookSection(code, language);
    // The section was looked up by code and language alone, so this makes sure it belongs to the
    // loaded book before its text is used.
    if (bookId != m_bookInfo->bookId)
        throw Exception("Error 0xF4517953: Wrong bookId");
    std::shared_ptr<BookPart> part;
    try {
        part = m_db->selectBookPart(code, language);
    } catch (const DBNotFound&) {
        // A heading without text of its own renders as the reader sees it.
    }
    const auto item = BookMngr::createItem(*m_sectionsIndex, section, std::move(part));
    // Without a creator from the constructor, the shared one is fetched at the first rendering and
    // kept for later ones.
    if (!m_creator)
        m_creator = favoritesServices().htmlCreator();
    const std::shared_ptr<const HTMLCreator>& creator = m_creator;
    if (!creator)
        throw Exception("FavoritesValidator: no page generator");
    const BookSectionItem sectionItem{item->section, item->part, item->index};
    return m_sectionHtml.emplace(code, creator->getBookSections(m_bookInfo, sectionItem, nullptr)).first->second;
}

// Drops the in-book flag, so the caller may get an empty or partial list with no sign that the
// range did not fit.
QStringList FavoritesValidator::getFavoriteText(const Favorite& favorite)
{
    bool inBook = false;
    return favoriteFragments(favorite, inBook);
}

// Returns one piece of HTML per section, in book order. For a start at offset 10 of section 4 and
// an end at offset 5 of section 6, that is section 4 from 10 on, all of section 5, and section 6
// up to 5. `inBook` tells whether the range fits the book.
QStringList FavoritesValidator::favoriteFragments(const Favorite& favorite, bool& inBook)
{
    const SelectedPosition& start = favorite.startSelectedPosition();
    const SelectedPosition& end = favorite.endSelectedPosition();
    // Places come from the loaded index by section code, not from the index stored in the
    // position, so a favorite needs its codes set before it gets here.
    const quint64 first = m_sectionsIndex->sectionIndex(start.sectionCode());
    const quint64 last =
        end.sectionCode() == start.sectionCode() ? first : m_sectionsIndex->sectionIndex(end.sectionCode());
    QStringList fragments;
    inBook = last >= first;
    if (last < first)
        return fragments;
    for (quint64 i = first; i <= last; ++i) {
        const QString& html = sectionHtml(m_sectionsIndex->codes().at(i));
        const int from = i == first ? TarnolixText::getPosition(html, start.offset(), TarnolixText::ZeroAfterLeadingTags)
                                    : 0;
        const int to = i == last ? TarnolixText::getPosition(html, end.offset(), TarnolixText::ZeroIsError)
                                 : html.size();
        if (from == -1 || to == -1) {
            qWarning("FavoritesValidator::getFavoriteText: search text failed. favorite uuid: %s",
                     qUtf8Printable(bracedUuid(favorite)));
            // An end at offset 0 of a later section takes nothing of it; any
            // other miss is an offset before or past its section.
            if (from == -1 || i == first || end.offset() != 0)
                inBook = false;
            continue;
        }
        // Possible only when start and end share a section. The piece is still added, so the flag
        // alone tells check that the range runs backwards; equal positions give an empty piece and
        // stay valid.
        if (to < from)
            inBook = false;
        fragments << html.mid(from, to - from);
    }
    return fragments;
}

// Any standard exception below, a failed precondition included, is logged and becomes false, so a
// caller going through many favorites is not stopped by one.
bool FavoritesValidator::check(const Favorite& favorite)
{
    try {
        if (!m_sectionsIndex || !m_bookInfo)
            throw Exception("ERROR 0xF4517950");
        if (favorite.language() != m_bookInfo->language)
            throw Exception("ERROR 0xF4517951");
        if (favorite.bookId() != m_bookInfo->bookId)
            throw Exception("ERROR 0xF4517952");

        bool inBook = false;
        const QStringList fragments = favoriteFragments(favorite, inBook);
        // A range the book does not hold (an offset before or past its
        // section, an end before the start) matches no text, not even an
        // empty one.
        if (!inBook)
            throw Exception("the favorite's range is not in the book");
        const QString programText = clearText(fragments);
        // A favorite loaded without its text has it read from the library by uuid.
        const QString expected =
            favorite.favoriteText() ? *favorite.favoriteText() : m_db->selectFavoriteText(favorite.uuid());
        if (programText == expected)
            return true;

        qDebug("Process favorite text by QTextDocument");
        QTextDocument document;
        // Second try: Qt turns the HTML into text itself. The pieces are joined with nothing
        // between them, so line breaks come from the markup and not from the line feeds clearText
        // adds.
        document.setHtml(fragments.join(QString()));
        const QString documentText = document.toPlainText();
        if (documentText == expected)
            return true;

        qInfo("Не удалось проверить текст избранного при импорте. Пробуем выполнить проверку текстов без "
              "переносов строк и пробелов");
        // Last try, on the first variant only: "ab cd\nef" and "abcd ef" both shrink to "abcdef"
        // and match, while a differing letter still fails.
        if (withoutBreaksAndSpaces(programText) == withoutBreaksAndSpaces(expected))
            return true;

        qInfo("FavoritesValidator: check failed: check favorite(uuid=%s) text error",
              bracedUuid(favorite).toLocal8Bit().constData());
        qInfo("rawFavoriteText: %s", qUtf8Printable(fragments.join(QString())));
        qInfo("favoriteText: %s", qUtf8Printable(expected));
        qInfo("tarnolixTextVariant: %s", qUtf8Printable(programText));
        qInfo("textDocumentVariant: %s", qUtf8Printable(documentText));
        return false;
    } catch (const std::exception& e) {
        qInfo("FavoritesValidator: check favorite(uuid=%s) failed: %s", qUtf8Printable(bracedUuid(favorite)), e.what());
        return false;
    }
}
