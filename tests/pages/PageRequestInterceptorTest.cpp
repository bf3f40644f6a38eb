// The request filter of a tab's profile: which requests of a page may reach
// the scheme handler.
#include "pages/PageRequestInterceptor.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

using Info = QWebEngineUrlRequestInfo;

TEST(PageRequestInterceptor, APageGoesOnlyToTheMainFrameAndResourcesToAnyone)
{
    struct Case
    {
        const char* url;
        Info::ResourceType type;
        bool allowed;
    };
    const char search[] = "tarnolix://ftsearch.ru/?query=mind&tabId=3";
    const char favorites[] = "tarnolix://favorites.ru/?catalogTab=AllFavorites";
    const char book[] = "tarnolix://openbook.ru/Book-1/Section-1";
    const Case cases[] = {
        // The view's own navigation: any page, and what no model reads (the
        // handler answers that with its error page).
        {search, Info::ResourceTypeMainFrame, true},
        {favorites, Info::ResourceTypeMainFrame, true},
        {"tarnolix://nonsense", Info::ResourceTypeMainFrame, true},
        // A page asked for by anything within a page.
        {search, Info::ResourceTypeImage, false},
        {search, Info::ResourceTypeSubFrame, false},
        {favorites, Info::ResourceTypeStylesheet, false},
        {favorites, Info::ResourceTypeXhr, false},
        {book, Info::ResourceTypeScript, false},
        {book, Info::ResourceTypeFontResource, false},
        {book, Info::ResourceTypeSubResource, false},
        {book, Info::ResourceTypeMedia, false},
        {book, Info::ResourceTypeObject, false},
        {"TARNOLIX://redirect.ru/?redirect=tarnolix%3A%2F%2Fnewtab.ru", Info::ResourceTypePrefetch, false},
        {"tarnolix://nonsense", Info::ResourceTypeImage, false},
        {"tarnolix://openbook.ru/resource-x", Info::ResourceTypeUnknown, false},
        // Static files, covers and photos are for any page.
        {"tarnolix://openbook.ru/resource/web/css/app.css", Info::ResourceTypeStylesheet, true},
        {"tarnolix://ftsearch.ru/resource/web/images/IconsBook.svg", Info::ResourceTypeImage, true},
        {"tarnolix://openbook.ru/resource/web/js/book.js", Info::ResourceTypeScript, true},
        {"tarnolix://getbookcover.ru/Book-1", Info::ResourceTypeImage, true},
        {"tarnolix://getpersonphoto.ru/Author-4", Info::ResourceTypeImage, true},
        // Other schemes are the page policy's and the navigation rule's.
        {"https://example.invalid/x.png", Info::ResourceTypeImage, true},
        {"data:image/png;base64,AA==", Info::ResourceTypeImage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " as type " + std::to_string(int(c.type)));
        EXPECT_EQ(PageRequestInterceptor::allowed(QUrl(QString::fromLatin1(c.url)), c.type), c.allowed);
    }
}

} // namespace
