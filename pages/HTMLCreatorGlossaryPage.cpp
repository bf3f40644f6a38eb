// The glossary page: one glossary, its alphabet and, on a letter, its words
// under that letter, each a link to a glossary search for the word in the
// glossary's category. Its texts are English and untranslated; the
// glossary's name and words come from the library and are escaped.

#include "core/Exception.h"
#include "core/Glossary.h"
#include "database/DatabasePool.h"
#include "database/TarnolixDB.h"
#include "pages/HTMLCreator.h"
#include "urls/SearchUrlFamilies.h"
#include "urls/UrlCreatorImpl.h"

#include <algorithm>

using C = TarnolixConstants;

namespace {

const char kGlossaryPageEnd[] = "</div>\n</body>\n</html>\n";

QByteArray glossaryPageText(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

const char* definitionsOf(int count)
{
    return count < 2 ? "definition" : "definitions";
}

} // namespace

QByteArray HTMLCreator::getGlossaryPage(const UrlCreatorImpl& request) const
{
    TarnolixDB& db = *currentDatabase();
    // A null letter means the glossary as a whole, shown with its total count; with a letter the
    // page lists that letter's words instead. The alphabet is written in both cases.
    const auto [glossary, letter] = request.findGlossaryByItemPath();
    const QChar lowerLetter = letter.toLower();

    // The glossary's own path: the request's without its Letter entry.
    UrlCreatorImpl::ItemPathItems glossaryPath = request.itemPathItems();
    if (!letter.isNull()) {
        // The last path entry must be the same letter, compared without case, so "B" in the path
        // matches "b". Anything else throws, because pop_back would then remove an entry that
        // belongs to the glossary's own path.
        if (glossaryPath.empty() || glossaryPath.back().first != C::Letter
            || glossaryPath.back().second.toChar().toLower() != lowerLetter)
            throw Exception("ERROR 0x58796321");
        glossaryPath.pop_back();
    }
    int categoryId = 0;
    // There is no break, so the last Category entry wins: a path through categories 3 and 7 gives
    // 7. Without one the id stays 0, and the word searches below get no category.
    for (const auto& [type, id] : glossaryPath) {
        if (type == C::Category)
            categoryId = id.toInt();
    }

    PageFrameOptions options;
    options.reserveHint = 10240;
    options.extraClasses = QByteArrayLiteral("glossary-base");
    QByteArray out;
    getHtmlPage(out, options);
    out += "<div id=\"content\">\n";

    // Escaped once here and used again in the sentences below, so it must not be escaped there.
    const QByteArray name = glossaryPageText(glossary->name);
    out += "<div class=\"glossary-base-header\">";
    out += name;
    out += "</div>";

    out += "<div class=\"glossary-base-alphabet\">";
    // A copy of the request, so only the path has to change. Each link starts again from
    // `glossaryPath`; otherwise the letters would pile up in it.
    UrlCreatorImpl letterAddress = request;
    for (char c = 'a'; c <= 'z'; ++c) {
        const QChar upper = QChar::fromLatin1(c).toUpper();
        // Asked once per letter, 26 times a page; a letter without words is written as plain text,
        // not as a link.
        if (db.isGlossaryWordsExist(categoryId, glossary->id, QChar::fromLatin1(c))) {
            UrlCreatorImpl::ItemPathItems path = glossaryPath;
            path.emplace_back(C::Letter, QChar::fromLatin1(c));
            letterAddress.setItemPathItems(std::move(path));
            out += "<a href=\"";
            out += linkTarget(letterAddress).toUtf8();
            out += "\">";
            out += QString(upper).toUtf8();
            out += "</a>";
        } else {
            out += QString(upper).toUtf8();
        }
        if (c != 'z')
            out += "<div class=\"dot\"></div>";
    }
    out += "</div>";

    if (letter.isNull()) {
        const int count = db.selectGlossaryWordsCount(categoryId, glossary->id);
        out += "<div class=\"glossary-base-text1\">The ";
        out += name;
        out += " glossary, contains ";
        out += QByteArray::number(count);
        out += ' ';
        out += definitionsOf(count);
        out += "</div>";
    } else {
        const auto words = db.selectGlossaryWords(categoryId, glossary->id, lowerLetter);
        QStringList texts;
        texts.reserve(int(words.size()));
        for (const auto& word : words) {
            // Only the first phrase of an entry goes into the list; null entries and those without
            // phrases are passed over.
            if (word && !word->words.isEmpty())
                texts.append(word->words.first());
        }
        std::sort(texts.begin(), texts.end());
        // std::unique removes equal neighbours only, so the sort has to come first.
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());

        // Taken from `words`, not from `texts`, because the sentence speaks of definitions: two
        // entries with the same first phrase count as 2 but share one link.
        const int count = int(words.size());
        out += "<div class=\"glossary-base-text1\">The ";
        out += name;
        out += " glossary, starting with the letter \xE2\x80\x9C";
        out += QString(letter.toUpper()).toHtmlEscaped().toUtf8();
        out += "\xE2\x80\x9D, contains ";
        out += QByteArray::number(count);
        out += ' ';
        out += definitionsOf(count);
        out += ", select a phrase below for the definitions and references</div>";

        out += "<div class=\"glossay-base-table\">";
        GlossarySearchKeys keys;
        if (categoryId != 0)
            keys.categoryIds = {categoryId};
        for (const QString& text : texts) {
            // Only the query changes from word to word; the category set above stays in `keys` for
            // all of them.
            keys.query = text;
            UrlCreatorImpl search;
            search.setLanguage(request.language());
            search.setSearchSettings(searchurl::glossarySearchSettings(keys, request.language()));
            search.setTabId(request.tabId());
            out += "<a class=\"glossary-base-word\" href=\"";
            out += linkTarget(search).toUtf8();
            out += "\">";
            out += glossaryPageText(text);
            out += "</a>";
        }
        out += "</div>";
    }

    out += "</div>\n";
    out += kGlossaryPageEnd;
    return out;
}
