#pragma once
// A book whose library texts carry markup meant to act on the program's
// pages, written for these tests: book 140 "Hostile" (Russian) by person 240.
// Its annotation, its author's description and every kind of paragraph hold
// inline scripts, event handlers that call the page functions and the tab's
// channel, a program script by its resource path, a refresh to another site,
// base, link, style, frames, object, embed, a form, javascript: and
// data:text/html links, SVG with script and an image of a page address.
// Each piece, if it ran, would leave a mark in window.__ran. Section "deep"
// holds a paragraph nested a hundred thousand elements deep.

#include "core/BookRecords.h"
#include "database/TarnolixDB.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tarnolix::test::hostile {

constexpr int kBookId = 140;
constexpr int kAuthorId = 240;
constexpr int kDeepLevels = 100000;

// The address a refresh would leave for; the system browser stand-in
// records it if it is ever asked to.
inline QString elsewhere()
{
    return QStringLiteral("http://127.0.0.1:9/left");
}

// Markup that acts if it reaches a page as it is; `where` names the text.
inline QString hostileMarkup(const QString& where)
{
    const QString mark = QStringLiteral("window.__ran=(window.__ran||'')+'%1 ';").arg(where);
    return QStringLiteral(
               "<p>The %1 text, plain.</p>"
               "<img src=\"x\" onerror=\"%2converterCopyText()\">"
               "<img src=\"x\" onerror=\"%2g_tabWebChannel.favoriteFolderMenuClicked("
               "'11111111-1111-4111-8111-111111111111')\">"
               "<img src=\"x\" onerror=\"%2g_tabWebChannel.favoriteItemMenuClicked("
               "'22222222-2222-4222-8222-222222222222'); g_tabWebChannel.favoriteExportClicked()\">"
               "<img src=\"x\" onerror=\"%2g_tabWebChannel.showFootNote(7, 'forged')\">"
               "<script>%2</script>"
               "<script src=\"/resource/web/js/converter.js\"></script>"
               "<meta http-equiv=\"refresh\" content=\"0;url=%3\">"
               "<base href=\"%3/\">"
               "<link rel=\"stylesheet\" href=\"/resource/web/css/app.css\">"
               "<style>.paragraph, .book-description, .author-description { display: none }</style>"
               "<iframe src=\"tarnolix://ftsearch.ru?query=frame\"></iframe>"
               "<iframe srcdoc=\"&lt;script&gt;parent.%2&lt;/script&gt;\"></iframe>"
               "<object data=\"tarnolix://ftsearch.ru?query=object\"></object>"
               "<embed src=\"tarnolix://ftsearch.ru?query=embed\">"
               "<form action=\"tarnolix://ftsearch.ru\"><input name=\"query\" value=\"form\" autofocus "
               "onfocus=\"%2\"></form>"
               "<a href=\"javascript:%2\">js link</a> "
               "<a href=\"data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;\">data link</a>"
               "<svg onload=\"%2\"><script>%2</script></svg>"
               "<img src=\"tarnolix://ftsearch.ru?query=image\">"
               "<details open ontoggle=\"%2\">d</details>"
               "<span class=\"footnote\" data-footnote-number=\"1\" data-footnote-content=\"A real note\">1</span>")
        .arg(where, mark, elsewhere());
}

inline QString deepMarkup()
{
    return QStringLiteral("<div>").repeated(kDeepLevels) + QStringLiteral("deep text") +
           QStringLiteral("</div>").repeated(kDeepLevels) + QStringLiteral(" after the depths");
}

inline std::shared_ptr<BookEntity> paragraph(int kind, const QString& text,
                                             const QMap<QString, QString>& attributes = {})
{
    return std::make_shared<BookEntity>(quint8(kind), attributes, QStringList{text});
}

inline void insertHostileBook(TarnolixDB& db)
{
    using L = TarnolixConstants::Language;
    db.deleteBook(kBookId);
    db.execSql(QStringLiteral("DELETE FROM Persons WHERE id=?"), QVariantList{kAuthorId});
    db.execSql(QStringLiteral("INSERT INTO Persons(id, slug, spiritalName_ru, spiritalNameLC_ru, description_ru) "
                              "VALUES(?, 'hostile-author', 'Враждебный автор', 'враждебный автор', ?)"),
               QVariantList{kAuthorId, hostileMarkup(QStringLiteral("description"))});

    BookBase base;
    base.id = kBookId;
    base.slug = QStringLiteral("hostile");
    base.name = QStringLiteral("Hostile");
    base.languages = {L::Russian};
    base.authors = {kAuthorId};
    base.commentators = {kAuthorId};
    db.insertBookBase(base);

    auto book = std::make_shared<Book>();
    book->info = std::make_shared<BookInfo>();
    book->info->bookId = kBookId;
    book->info->language = L::Russian;
    book->info->name = QStringLiteral("Враждебная книга");
    book->info->shortName = QStringLiteral("Враждебная");
    book->info->annotation = hostileMarkup(QStringLiteral("annotation"));

    const auto section = [&](const QString& code, int index) {
        auto s = std::make_shared<BookSection>();
        s->code = code;
        s->slug = code;
        s->name = s->title = QStringLiteral("Раздел %1").arg(code);
        s->index = index;
        s->left = 2 * index;
        s->right = 2 * index + 1;
        return s;
    };
    book->sections = {section(QStringLiteral("verse"), 1), section(QStringLiteral("deep"), 2)};

    auto verse = std::make_shared<BookPart>();
    verse->sectionCode = QStringLiteral("verse");
    verse->title = book->sections[0]->title;
    // Every kind of paragraph: diacritic, word-by-word, translation,
    // comment, comment by an author, text.
    verse->entities = {
        paragraph(3, hostileMarkup(QStringLiteral("diacritic"))),
        paragraph(4, hostileMarkup(QStringLiteral("wordbyword"))),
        paragraph(5, hostileMarkup(QStringLiteral("translation"))),
        paragraph(6, hostileMarkup(QStringLiteral("comment"))),
        paragraph(7, hostileMarkup(QStringLiteral("commentplus")), {{QStringLiteral("author-id"), QStringLiteral("hostile-author")}}),
        paragraph(8, hostileMarkup(QStringLiteral("paragraph"))),
    };
    auto deep = std::make_shared<BookPart>();
    deep->sectionCode = QStringLiteral("deep");
    deep->title = book->sections[1]->title;
    deep->entities = {paragraph(8, deepMarkup())};
    book->parts = {verse, deep};
    db.insertBook(book);
}

} // namespace tarnolix::test::hostile
