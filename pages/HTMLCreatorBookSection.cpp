// The HTML of one book section: the section element, the reader's favorite
// buttons, the titles, the paragraphs with their kind classes and verse-part
// labels, and the favorites marked as spans inside the finished text. The
// book page script relies on every class, id and attribute written here.
// The section title is text (the book source carries it as plain text);
// paragraphs are the library's own markup, each sanitized whole (with the
// search's marks when highlighted).

#include "core/CatalogRecords.h"
#include "core/Exception.h"
#include "core/LibraryMarkup.h"
#include "core/TarnolixHtmlEncloseHelper.h"
#include "core/TarnolixText.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/HTMLCreator.h"
#include "pages/SectionFavorites.h"
#include "urls/UrlCreatorImpl.h"

#include <QtDebug>

#include <algorithm>
#include <array>
#include <limits>

using C = TarnolixConstants;

namespace {

// The two comment kinds. Kind 7 names its author through commentAuthorLabel and falls back to the
// label of kind 6 when no author can be shown; 7 is also the highest kind that verseLabel accepts.
constexpr int kCommentKind = 6;
constexpr int kCommentPlusKind = 7;

// Paragraph kind code -> class after "paragraph " (index 0 unused).
constexpr std::array<const char*, 11> kKindClasses = {
    nullptr,
    "",
    "paragraph--type-sanskrit",
    "paragraph--type-diacritic",
    "paragraph--type-word-by-word",
    "paragraph--type-literary",
    "paragraph--type-comment",
    "paragraph--type-comment-plus",
    "paragraph--type-text",
    "paragraph--type-sanskrit",
    "paragraph--type-quote-sanskrit-translate",
};

// Kinds 4 to 7.
constexpr std::array<const char*, 4> kEnglishLabels = {
    "Word-by-word translation:",
    "Translation:",
    "Commentary:",
    "Commentary by ",
};
// Same order as the English labels, because verseLabel uses one index for both. The last entry
// ends in a blank since the author's link follows it directly.
constexpr std::array<const char*, 4> kRussianLabels = {
    "Пословный перевод:",
    "Перевод:",
    "Комментарий:",
    "Комментарий. Автор ",
};

// False as well when the start position carries no section index. The favorite button and the
// numbered span id both depend on this test, so they appear in the same section.
bool startsIn(const Favorite& favorite, quint64 sectionIndex)
{
    const auto& index = favorite.startSelectedPosition().sectionIndex();
    return index && *index == sectionIndex;
}

// Estimates the characters a favorite's markup adds; it affects only the reserved size, not the
// output. Offsets 100 to 300 in one section give 1.5 × 200 + 384 = 684. An end far enough before
// the start gives a negative result, which the caller raises to 0. A favorite ending in another
// section counts a flat 1024.
qint64 favoriteAllowance(const Favorite& favorite, quint64 sectionIndex)
{
    const SelectedPosition& start = favorite.startSelectedPosition();
    const SelectedPosition& end = favorite.endSelectedPosition();
    if (end.sectionIndex() && *end.sectionIndex() == sectionIndex)
        return qint64(1.5 * (qint64(end.offset()) - start.offset())) + 384;
    return 1024;
}

QString uuidText(const Favorite& favorite)
{
    return favorite.uuid().toString(QUuid::WithoutBraces);
}

} // namespace

const char HTMLCreator::kCommentAuthorSlug[] = "gopala-charana-swami";
const char HTMLCreator::kCommentAuthorAlias[] = "gopala-charana";

QString HTMLCreator::verseLabel(C::Language language, int kind)
{
    // Keeps the index below within 0 to 3: kind 6 becomes index 2, "Commentary:" in English.
    if (kind < 4 || kind > kCommentPlusKind)
        return {};
    // Decoded once: a verse section asks for two or three of them.
    const auto decoded = [](const std::array<const char*, 4>& texts) {
        std::array<QString, 4> labels;
        for (std::size_t i = 0; i < texts.size(); ++i)
            labels[i] = QString::fromUtf8(texts[i]);
        return labels;
    };
    // Function-local statics are initialized once even when several pool threads arrive together,
    // and are only read afterwards.
    static const std::array<QString, 4> russian = decoded(kRussianLabels);
    static const std::array<QString, 4> english = decoded(kEnglishLabels);
    return (language == C::Russian ? russian : english)[std::size_t(kind - 4)];
}

// Gathers what getBookSection needs and estimates the output size. The data holds plain pointers
// to the item and the favorites, so it must not outlive this call.
QString HTMLCreator::getBookSections(const std::shared_ptr<const BookInfo>& book, const BookSectionItem& item,
                                     SectionFavorites* favorites) const
{
    if (!book)
        throw Exception("getBookSections: no book");
    BookSectionData data;
    data.book = book;
    data.item = &item;
    data.favorites = favorites;
    // Escaped here because getBookSection writes the title as ready HTML. An item without its
    // section passes this point and is refused there.
    if (item.section)
        data.title = item.section->title.toHtmlEscaped();
    qint64 reserveHint = 2048;
    if (item.part) {
        data.paragraphs.assign(item.part->entities.begin(), item.part->entities.end());
        for (const auto& paragraph : data.paragraphs) {
            // Allows 1.3 characters of output per character of text: two paragraphs of 1000
            // characters raise 2048 to 3348 and then to 4648.
            if (paragraph)
                reserveHint = qint64(double(reserveHint) + 1.3 * textLength(*paragraph));
        }
    }
    // The sum is kept in 64 bits and capped before narrowing, so a huge section cannot overflow
    // the 32-bit hint.
    data.reserveHint = qint32(std::min<qint64>(reserveHint, std::numeric_limits<int>::max() / 4));
    return getBookSection(data);
}

QString HTMLCreator::getBookSection(const BookSectionData& data) const
{
    const BookSectionItem& item = *data.item;
    if (!item.section)
        throw Exception("ERROR 0x52349785");
    const BookSection& section = *item.section;
    const quint64 index = item.index;

    // Stays empty when no favorites object was given, so the marking loop at the end, which
    // dereferences that object, has nothing to run over.
    FavoriteConstArray favorites;
    if (data.favorites)
        favorites = data.favorites->sectionFavorites(index);
    qint64 reserve = data.reserveHint;
    for (const auto& favorite : favorites) {
        if (favorite && startsIn(*favorite, index))
            reserve += std::max<qint64>(favoriteAllowance(*favorite, index), 0);
    }
    QString out;
    out.reserve(int(std::min<qint64>(reserve, std::numeric_limits<int>::max() / 4)));

    out += QLatin1String("<div id=\"");
    out += section.code.toHtmlEscaped();
    out += QLatin1String("\" class=\"book-page\" data-section-index=\"");
    out += QString::number(index);
    out += QLatin1String("\">");

    for (const auto& favorite : favorites) {
        if (!favorite || !startsIn(*favorite, index))
            continue;
        const QString uuid = uuidText(*favorite);
        // The button refers to its favorite's first span by id. markFavorite builds the same id
        // from the same UUID text, so the two formats must change together.
        out += QLatin1String("<button type=\"button\" class=\"favorite-button\" favorite-span-id=\"favorite_");
        out += uuid;
        out += QLatin1String("_span_1\" data-action=\"favorite-message\" data-uuid=\"");
        out += uuid;
        out += QLatin1String("\"><img src=\"/resource/web/images/favorite_message.svg\" width=\"16\" "
                             "height=\"16\"></button>");
    }

    // Taken after the buttons, so a favorite covering the whole section starts at the title and
    // leaves the buttons outside its span.
    const int sectionStart = out.size();
    if (index == 0) {
        out += QLatin1String("<h1 class=\"book-title\">");
        out += data.book->name.toHtmlEscaped();
        out += QLatin1String("</h1>");
    }
    out += QLatin1String("<h1 class=\"book-page-title\">");
    out += data.title;
    out += QLatin1String("</h1>");

    if (!data.paragraphs.empty()) {
        out += QLatin1String("<div>");
        for (const auto& paragraph : data.paragraphs) {
            if (!paragraph)
                continue;
            // Read as a signed byte: a code of 200 becomes -56 and is treated as unknown. An
            // unknown kind is logged and gets no kind class, but its text is still written. Code 0
            // is kept out because its table entry is null.
            const int kind = static_cast<qint8>(paragraph->kind);
            out += QLatin1String("<div class=\"paragraph ");
            if (kind >= 1 && kind < int(kKindClasses.size()))
                out += QLatin1String(kKindClasses[std::size_t(kind)]);
            else
                qWarning("getBookSection: Unknown type");
            out += QLatin1String("\">");
            // The label is inserted as HTML without further escaping, so commentAuthorLabel must
            // escape whatever it takes from the library.
            const QString label = kind == kCommentPlusKind ? commentAuthorLabel(data, *paragraph)
                                                           : verseLabel(data.book->language, kind);
            if (!label.isEmpty()) {
                out += QLatin1String("<div class=\"note\">");
                out += label;
                out += QLatin1String("</div>");
            }
            out += QLatin1String("<div>");
            out += librarymarkup::sanitize(joinStrings(*paragraph));
            out += QLatin1String("</div></div>");
        }
        out += QLatin1String("</div>");
    }

    // Taken before the section's closing tag, so that a favorite reaching the end of the section
    // closes inside the section element.
    int sectionEnd = out.size();
    out += QLatin1String("</div>");

    // Favorites are applied one after another, each to text that already holds the earlier spans.
    // Positions therefore have to be looked up anew for each one and cannot be computed in
    // advance.
    for (const auto& favorite : favorites) {
        if (!favorite)
            continue;
        const int coverage = data.favorites->sectionCoverage(*favorite, index);
        markFavorite(data, *favorite, coverage, sectionStart, sectionEnd, out);
    }
    return out;
}

// Turns the favorite's ends into positions in the current text and wraps the range between them.
// On failure the text and sectionEnd stay as they were, so the caller can go on with the next
// favorite.
bool HTMLCreator::markFavorite(const BookSectionData& data, const Favorite& favorite, int coverage,
                               int sectionStart, int& sectionEnd, QString& out) const
{
    const quint64 index = data.item->index;
    const QString uuid = uuidText(favorite);
    // A favorite that does not fit costs only its own mark, never the section.
    const auto skip = [&](const char* error) {
        qWarning("%s", error);
        qWarning("Skipping invalid favorite markup for section '%s', favorite '%s': %s",
                 qUtf8Printable(data.item->section->code), qUtf8Printable(uuid), error);
        return false;
    };

    const SelectedPosition& startPosition = favorite.startSelectedPosition();
    const SelectedPosition& endPosition = favorite.endSelectedPosition();
    int start = sectionStart;
    int end = sectionEnd;
    // Coverage 2 means that at least one end may lie inside this section; 1 means the whole
    // section. For a favorite from section 3, offset 40, to section 5, offset 10, section 3 is
    // marked from offset 40 to its end and section 5 from its start to offset 10.
    if (coverage == 2) {
        if (startPosition.sectionIndex() && *startPosition.sectionIndex() == index) {
            if (startPosition.offset() != 0) {
                start = TarnolixText::getPosition(out, startPosition.offset(), TarnolixText::ZeroIsStart);
                if (start < 0)
                    return skip("ERROR 0x858f9F50");
            }
        } else if (!startPosition.sectionIndex() || *startPosition.sectionIndex() > index) {
            // A start that is missing or lies in a later section contradicts the reported
            // coverage; the end is checked the same way below.
            return skip("ERROR 0x84F13B65");
        }
        if (endPosition.sectionIndex() && *endPosition.sectionIndex() == index) {
            end = TarnolixText::getPosition(out, endPosition.offset(), TarnolixText::ZeroIsStart);
            if (end < 0)
                return skip("ERROR 0x858f9F51");
        } else if (!endPosition.sectionIndex() || *endPosition.sectionIndex() < index) {
            return skip("ERROR 0x84F13B66");
        }
    } else if (coverage != 1) {
        return skip("ERROR 0x84F13B64");
    }

    const bool first = startsIn(favorite, index);
    int opened = 0;
    const HtmlMarkupGenerator openTag = [&]() {
        // The generator may be called for several spans of one favorite. Only the first, in the
        // section where the favorite starts, gets the id, so the id is not repeated.
        if (first && opened++ == 0)
            return QStringLiteral("<span id=\"favorite_%1_span_1\" class=\"favorite\">").arg(uuid);
        return QStringLiteral("<span class=\"favorite\">");
    };
    const HtmlMarkupGenerator closeTag = []() { return QStringLiteral("</span>"); };
    QString wrapped;
    try {
        wrapped = encloseHtmlFragment(out, openTag, closeTag, start, end);
    } catch (const std::exception& e) {
        qWarning("Skipping invalid favorite markup for section '%s', favorite '%s': %s",
                 qUtf8Printable(data.item->section->code), qUtf8Printable(uuid), e.what());
        return false;
    }
    // Must run before the move, while both sizes are known. One plain span pair adds 23 + 7 = 30
    // characters, so an end of 5000 becomes 5030 for the next favorite.
    sectionEnd += wrapped.size() - out.size();
    out = std::move(wrapped);
    return true;
}

// Looks up the person by the paragraph's "author-id" and appends a link to the author's page to
// the kind 7 label. An empty slug, an unknown person or an unreachable page all end in the plain
// comment label.
QString HTMLCreator::commentAuthorLabel(const BookSectionData& data, const BookEntity& paragraph) const
{
    const C::Language language = data.book->language;
    const QString slug = paragraph.attributes.value(QStringLiteral("author-id"));
    if (!slug.isEmpty()) {
        TarnolixDB& db = *currentDatabase();
        TarnolixDB::PersonPtr person;
        try {
            person = db.selectPersonBySlug(language, slug);
        } catch (const DBNotFound&) {
            // When the second slug is not found either, the person stays null and the fallback
            // below applies. Errors other than DBNotFound leave this method.
            if (slug == QLatin1String(kCommentAuthorSlug)) {
                try {
                    person = db.selectPersonBySlug(language, QString::fromLatin1(kCommentAuthorAlias));
                } catch (const DBNotFound&) {
                }
            }
        }
        if (person) {
            try {
                UrlCreatorImpl authorPage;
                authorPage.createPath(db, language, C::Authors, person->id, C::Author);
                return verseLabel(language, kCommentPlusKind) + QLatin1String("<a href=\"") +
                       authorPage.toString().toHtmlEscaped() + QLatin1String("\">") +
                       intMapValueOrDefault(person->spiritualName, language).toHtmlEscaped() +
                       QLatin1String(":</a>");
            } catch (const DBNotFound&) {
                // A person the Authors tab cannot reach has no page to link to.
            }
        }
    }
    qWarning("getBookSection: Commentary author unavailable: book=%d section=%s slug=%s", data.book->bookId,
             qUtf8Printable(data.item->section->code), qUtf8Printable(slug));
    // The label of kind 6 reads as complete without a name, unlike that of kind 7.
    return verseLabel(language, kCommentKind);
}
