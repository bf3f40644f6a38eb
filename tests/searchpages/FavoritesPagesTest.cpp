// The favorites pages as the generator writes them: the page with its title
// and buttons, and the three items, as whole HTML; texts are cut, then
// escaped, and every name of the reader or the library is escaped.
#include "pages/HTMLCreator.h"
#include "search/searchers/FavoritesSearchRecords.h"
#include "search/searchers/FavoritesSearchResults.h"
#include "search/searchers/SearchUrlRegistration.h"
#include "tests/pages/PagePolicyChecks.h"
#include "tests/search_searchers/FavoritesLibrary.h"
#include "tests/support/MessageLog.h"
#include "urls/UrlCreatorImpl.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace tarnolix;
using C = TarnolixConstants;

namespace {

// Passed both to entry.url() and to the generator, so the expected links and the written ones
// carry the same tab number.
constexpr int kFavoritesTab = 5;
// Mixes characters that escaping must change (angle brackets, double quotes, ampersand) with ones
// it leaves alone (single quotes, backticks). The ready-made entity at the end tells one escaping
// from none or two: escaped once, its ampersand alone grows, giving "&amp;amp;".
const QString kInjection = QStringLiteral("<img src=x onerror=\"window.hit=1\"> `${1}` 'q' \"qq\" &amp;");
const QString kInjectionEscaped =
    QStringLiteral("&lt;img src=x onerror=&quot;window.hit=1&quot;&gt; `${1}` 'q' &quot;qq&quot; &amp;amp;");

// Joins the stored library of the base fixture with one HTMLCreator. Tests store or select a
// record, wrap it in a FavoritesFound... entry and compare the HTML made from that entry.
class FavoritesPages : public test::FavoritesLibrary
{
protected:
    // This override replaces the base SetUp, so the base has to be called by hand. The URL
    // families are registered here, before a test body asks an entry for its address.
    void SetUp() override
    {
        FavoritesLibrary::SetUp();
        registerSearchUrlFamilies();
    }

    // Takes the path by value and moves it into the settings, so a test can write the path as a
    // braced list. The result is HTML, not plain text: names in it are already escaped and a line
    // break is a br tag.
    QString title(C::CatalogTab tab, HierarchyItems path)
    {
        return creator.favoritesPageTitle(FavoritesSearchSettings(kRu, tab, std::move(path)));
    }

    HTMLCreator creator;
};

} // namespace

// Name, text and note are spelled out, while id, address and path are read from the entry itself.
// The comparison therefore fixes the markup around those three and not their own form.
TEST_F(FavoritesPages, TheFavoriteItemWhole)
{
    auto stored = db->selectFavorite(uuids["fourth"], 0);
    FavoritesFoundFavorite entry(stored);
    const QString id = uuids["fourth"].toString(QUuid::WithoutBraces);
    // Escaped because the address stands inside an href attribute, where an ampersand between
    // parameters is written as an entity.
    const QString url = entry.url(kFavoritesTab).toHtmlEscaped();
    // The three values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a percent sequence in the address could be taken for a place and overwritten.
    // %1 stands twice, for the block id and for the button's data-uuid.
    EXPECT_EQ(creator.getFavoritesItem(entry, kFavoritesTab),
              QStringLiteral("<div id=\"favorite-%1\" class=\"favorite-item\"><div class=\"favorite-item-ref-block\">"
                             "<a class=\"favorite-item-ref\" href=\"%2\">Четвёртое</a>"
                             "<button type=\"button\" class=\"favorite-item-menu-button\" "
                             "data-action=\"favorite-item-menu\" data-uuid=\"%1\">"
                             "<img src=\"/resource/web/images/favorite-item-menu.svg\" width=\"16\" height=\"16\">"
                             "</button></div>"
                             "<div class=\"favorite-item-path-block\">"
                             "<img src=\"/resource/web/images/IconsBook.svg\" width=\"16\" height=\"16\">"
                             "<span class=\"favorite-item-path\">%3</span></div>"
                             "<div class=\"favorite-item-text-block\">Текст четвёртого</div>"
                             "<div class=\"favorite-item-divider\"></div><div class=\"favorite-item-note\">"
                             "<div class=\"favorite-item-note-title\">Заметка</div>"
                             "<div class=\"favorite-item-note-text\">Заметка</div></div></div>")
                  .arg(id, url, entry.readablePath().toHtmlEscaped()));
    // The comparison above would accept whatever address the entry returns, so the presence of the
    // favorite's id in it is checked separately.
    EXPECT_TRUE(url.contains(QStringLiteral("FavoriteItemId-") + id));
    EXPECT_TRUE(test::actionsWithoutInlineHandlers(creator.getFavoritesItem(entry, kFavoritesTab)));
}

// Traces both limits, 800 for the text and 150 for the note. The text "over" has 804 characters;
// its first 800 end in three blanks, which are dropped before the dots. The note has 151; its
// first 150 are 149 letters and one ampersand, which then becomes an entity. Escaped first, the
// note would be 159 long and the cut would fall inside that entity.
TEST_F(FavoritesPages, LongTextsAreCutBeforeTheyAreEscaped)
{
    const QString exact(800, QLatin1Char('x'));
    // 797 letters, blanks at the cut, then more: 800 less the blanks and "...".
    const QString over = QString(797, QLatin1Char('y')) + QStringLiteral("   zzzz");
    // An entity right at the cut would be broken if escaping came first.
    const QString note = QString(149, QLatin1Char('n')) + QStringLiteral("&&");
    // The last two arguments are the note and the text: this favorite has no note and a text
    // exactly at the limit, the next one has both over the limit.
    auto a = favorite("exact", 101, QStringLiteral("101.1.1"), {}, QStringLiteral("a"), std::nullopt, exact);
    auto b = favorite("over", 101, QStringLiteral("101.1.1"), {}, QStringLiteral("b"), note, over);
    FavoritesFoundFavorite first(a);
    FavoritesFoundFavorite second(b);

    const QString whole = creator.getFavoritesItem(first, kFavoritesTab);
    // The closing tag follows the last letter directly, so a text of exactly 800 is neither
    // shortened nor given dots.
    EXPECT_TRUE(whole.contains(QStringLiteral("<div class=\"favorite-item-text-block\">") + exact + "</div>"));
    EXPECT_FALSE(whole.contains(QStringLiteral("favorite-item-divider"))); // no note, no divider

    const QString cut = creator.getFavoritesItem(second, kFavoritesTab);
    // Dots right after the 797th letter show that the blanks at the cut are gone and that nothing
    // of "zzzz" is left.
    EXPECT_TRUE(cut.contains(QStringLiteral("<div class=\"favorite-item-text-block\">") + QString(797, 'y')
                             + QStringLiteral("...</div>")));
    EXPECT_TRUE(cut.contains(QStringLiteral("<div class=\"favorite-item-note-text\">") + QString(149, 'n')
                             + QStringLiteral("&amp;...</div>")));
    EXPECT_TRUE(cut.contains(QStringLiteral("favorite-item-divider")));
}

// The section code 999.9 leads to no readable place. The item is still written, with an error mark
// where the path would stand, and a warning goes to the log, so one bad record does not cost the
// reader the whole item.
TEST_F(FavoritesPages, AFavoriteWhosePlaceCannotBeReadIsShownDamaged)
{
    auto lost = favorite("lost", 101, QStringLiteral("999.9"), {}, QStringLiteral("t"), std::nullopt,
                         QStringLiteral("text"));
    FavoritesFoundFavorite entry(lost);
    // Created before the generator runs, since the warning is raised during that call.
    test::MessageLog log;
    const QString html = creator.getFavoritesItem(entry, kFavoritesTab);
    // The error mark is a span of its own inside the path span. It is markup and must reach the
    // page unescaped, unlike an ordinary path.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<span class=\"favorite-item-path\"><span class=\"favorite-error\">Повреждено</span></span>")));
    // Matched only up to the opening bracket, so the details of the favorite in the message can
    // change without breaking the test.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("HTMLCreator::getFavoritesItem: favorite(")));
}

// No translator is installed here, so the counts show the source texts with only the number filled
// in. The folder's source text is in the singular and gives "3 элемент", the book's gives "3
// элемента"; both are expected as they stand.
TEST_F(FavoritesPages, FolderAndBookItemsWhole)
{
    // This local variable hides the fixture's folder() helper for the rest of the test.
    FavoritesFoundFolder folder(db->selectFavoriteFolder(river));
    const QString id = river.toString(QUuid::WithoutBraces);
    const QString folderUrl = folder.url(kFavoritesTab).toHtmlEscaped();
    EXPECT_EQ(creator.favoriteFolderItemHtml(folder, kFavoritesTab),
              QStringLiteral("<div id=\"favoriteFolder-%1\" class=\"favorite-item\">"
                             "<div class=\"favorite-item-ref-block\">"
                             "<a class=\"favorite-item-name\" href=\"%2\">river, stone</a>"
                             "<button type=\"button\" class=\"favorite-item-menu-button\" "
                             "data-action=\"favorite-folder-menu\" data-uuid=\"%1\">"
                             "<img src=\"/resource/web/images/favorite-item-menu.svg\" width=\"16\" height=\"16\">"
                             "</button></div><div class=\"favorite-item-text-block\">3 элемент</div></div>")
                  .arg(id, folderUrl));

    FavoritesFoundBook book(db->selectBookInfo(101, kRu));
    const QString bookUrl = book.url(kFavoritesTab).toHtmlEscaped();
    // Unlike the folder, the book's outer div has no id, and its button names the book by number
    // in data-book-id instead of a uuid.
    EXPECT_EQ(creator.getFavoritesBookItem(book, kFavoritesTab),
              QStringLiteral("<div class=\"favorite-item\"><div><div class=\"favorite-item-ref-block\">"
                             "<a class=\"favorite-item-name\" href=\"%1\">Бхагавад-гита</a>"
                             "<button type=\"button\" class=\"favorite-item-menu-button\" "
                             "data-action=\"favorite-book-menu\" data-book-id=\"101\">"
                             "<img src=\"/resource/web/images/favorite-item-menu.svg\" width=\"16\" height=\"16\">"
                             "</button></div><div class=\"favorite-item-text\">Вьяса</div></div>"
                             "<div class=\"favorite-item-text-block\">3 элемента</div></div>")
                  .arg(bookUrl));
    EXPECT_TRUE(test::actionsWithoutInlineHandlers(creator.favoriteFolderItemHtml(folder, kFavoritesTab) +
                                    creator.getFavoritesBookItem(book, kFavoritesTab)));
}

// Russian counts take their plural form from the Russian file, as in the
// program; without it they would read "0 элемент".
TEST_F(FavoritesPages, CountsTakeTheRussianPluralForms)
{
    // Has to stay alive while it is installed, so it is declared in the test body and taken out
    // again at the end.
    QTranslator russian;
    // A file that fails to load ends the test here, before anything is installed, instead of
    // producing a row of misleading count failures.
    ASSERT_TRUE(russian.load(QStringLiteral(TARNOLIX_RU_QM)));
    QCoreApplication::installTranslator(&russian);
    // Chosen around the Russian rule: a last digit of 1 takes the singular and 2 to 4 take
    // "элемента", except when the last two digits are 11 to 14. So 21 reads like 1 and 22 like 2,
    // while 11, 14 and 111 take "элементов" along with 0 and 5.
    const std::vector<std::pair<int, QString>> cases{
        {0, "элементов"}, {1, "элемент"}, {2, "элемента"}, {4, "элемента"}, {5, "элементов"},
        {11, "элементов"}, {14, "элементов"}, {21, "элемент"}, {22, "элемента"}, {111, "элементов"}};
    for (const auto& [count, word] : cases) {
        const QString expected = QString::number(count) + QLatin1Char(' ') + word;
        // The folder and the book use different source texts, so the Russian file needs the plural
        // forms for both; an entry missing for one would show in its own line.
        EXPECT_EQ(HTMLCreator::tr("%n элемент", "", count), expected) << count;
        EXPECT_EQ(HTMLCreator::tr("%n элемента", "", count), expected) << count;
    }
    // The same folder reads "3 элемент" in the test without a translator; here the count has to
    // pick the second form.
    FavoritesFoundFolder folder(db->selectFavoriteFolder(river));
    EXPECT_TRUE(creator.favoriteFolderItemHtml(folder, kFavoritesTab)
                    .endsWith(QStringLiteral("<div class=\"favorite-item-text-block\">3 элемента</div></div>")));
    // Other tests expect the untranslated source texts, so the translator must not stay installed
    // after this one.
    QCoreApplication::removeTranslator(&russian);
}

// The converter's scheme names are written in English in the sources; the
// Russian file gives the Cyrillic schemes their Russian names, so that a
// Russian interface shows no English label. The Latin schemes keep theirs.
TEST(RussianFile, NamesTheConvertersCyrillicSchemesInRussian)
{
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(TARNOLIX_RU_QM)));
    QCoreApplication::installTranslator(&russian);
    HTMLCreator creator;
    // The page is finished and copied into a string while the translator is installed, so the
    // checks below can run after its removal.
    const QString page = QString::fromUtf8(
        creator.getConverterPage(UrlCreatorImpl::fromUrl(QUrl(QStringLiteral("tarnolix://converter.ru")))));
    QCoreApplication::removeTranslator(&russian);
    // Whole option elements are searched, so "IAST" under value 4 is not confused with the
    // Cyrillic IAST scheme under 7. The count of two means that a scheme missing from, or
    // untranslated in, just one chooser fails as well.
    for (const char* option :
         {"<option value=\"5\">Кириллица (русская)</option>", "<option value=\"7\">Кириллица IAST (русская)</option>",
          "<option value=\"6\">Кириллица (украинская)</option>", "<option value=\"4\">IAST</option>",
          "<option value=\"3\">HK</option>"})
        EXPECT_EQ(page.count(QString::fromUtf8(option)), 2) << option << " in both choosers";
    EXPECT_FALSE(page.contains(QStringLiteral("Cyrillic")));
}

// Puts the same hostile string into the folder's name and into the favorite's name, note and text,
// then looks at the item, the folder item and the page title, since each of them writes reader
// text. At 56 characters the string is below both cut limits, so it must appear complete.
TEST_F(FavoritesPages, TextsOfTheReaderAreEscapedEverywhere)
{
    // The cast is needed because utf16() returns a pointer to unsigned short while the helper
    // takes char16_t. The pointer stays valid because the constant outlives the call.
    const QUuid folderUuid = folder(reinterpret_cast<const char16_t*>(kInjection.utf16()), {});
    auto marked = favorite("marked", 101, QStringLiteral("101.1.1"), folderUuid, kInjection, kInjection, kInjection);
    FavoritesFoundFavorite entry(marked);
    const QString item = creator.getFavoritesItem(entry, kFavoritesTab);
    // One each for name, note and text. The folder bears the same string, yet its name must not
    // add a fourth.
    EXPECT_EQ(item.count(kInjectionEscaped), 3);
    // The generator's own icons have a quote right after "src=", so this pattern can only match
    // the injected tag.
    EXPECT_FALSE(item.contains(QStringLiteral("<img src=x")));

    FavoritesFoundFolder folderEntry(db->selectFavoriteFolder(folderUuid));
    EXPECT_TRUE(creator.favoriteFolderItemHtml(folderEntry, kFavoritesTab).contains(kInjectionEscaped));
    EXPECT_EQ(title(C::AllFavorites, {{C::FavoriteFolder, folderUuid.toString(QUuid::WithoutBraces)}}),
              kInjectionEscaped);
}

// The deepest part of the path decides the title: a category above a book adds nothing, and a
// section is put on a second line under the book's name. A folder id that is no uuid, an empty
// path and default settings fall back to the general title.
TEST_F(FavoritesPages, PageTitles)
{
    EXPECT_EQ(title(C::FavoritesByBooks, {{C::Category, 1}, {C::Book, 101}}), QStringLiteral("Бхагавад-гита"));
    EXPECT_EQ(title(C::FavoritesByBooks, {{C::Book, 101}, {C::Section, QStringLiteral("101.1.1")}}),
              QStringLiteral("Бхагавад-гита<br>Глава 101.1.1"));
    EXPECT_EQ(title(C::AllFavorites, {{C::FavoriteFolder, river.toString(QUuid::WithoutBraces)}}),
              QStringLiteral("river, stone"));
    EXPECT_EQ(title(C::AllFavorites, {{C::FavoriteFolder, QStringLiteral("not-a-uuid")}}),
              QStringLiteral("Избранное"));
    EXPECT_EQ(title(C::AllFavorites, {}), QStringLiteral("Избранное"));
    EXPECT_EQ(creator.favoritesPageTitle(FavoritesSearchSettings()), QStringLiteral("Избранное"));
}

TEST_F(FavoritesPages, ThePageExportsOnlyAListing)
{
    const QByteArray listing =
        creator.getFavoritesPage(FavoritesSearchSettings(kRu, C::AllFavorites, {{C::FavoriteFolder, QString()}}));
    // Both columns are empty and the document closes right after them, so this page carries no
    // items of its own. Comparing the end of the page also shows that nothing is written behind
    // the columns.
    const QByteArray columns =
        "<div class=\"favorite-content\"><div id=\"favorite-column-1\" class=\"favorite-column-left\"></div>"
        "<div id=\"favorite-column-2\" class=\"favorite-column-right\"></div></div></div>\n</body>\n</html>\n";
    EXPECT_TRUE(listing.endsWith(columns));
    EXPECT_TRUE(listing.contains("/resource/web/js/favorites.js"));
    EXPECT_TRUE(listing.contains("<div class=\"favorite-page-title\">Избранное</div>"));
    EXPECT_TRUE(listing.contains("data-action=\"favorite-export\""));
    EXPECT_TRUE(listing.contains("data-action=\"favorite-import\""));
    EXPECT_TRUE(test::actionsWithoutInlineHandlers(QString::fromUtf8(listing)));

    // With a search text set, the page keeps the import button and the two columns but loses the
    // export button.
    FavoritesSearchSettings search;
    search.setText(QStringLiteral("stone"));
    const QByteArray found = creator.getFavoritesPage(search);
    // Searched without the data-action prefix, so any other trace of the export action would fail
    // too.
    EXPECT_FALSE(found.contains("favorite-export"));
    EXPECT_TRUE(found.contains("data-action=\"favorite-import\""));
    EXPECT_TRUE(found.endsWith(columns));
}
