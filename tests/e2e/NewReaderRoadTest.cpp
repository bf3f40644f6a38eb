// What a new reader met on the road, walked again as a reader walks it, in
// Russian and then in English: a word of a verse opening its word-by-word
// results with the band showing that word; the glossary's headword and its
// catalogue count; a favorites search without a hit and its clear button;
// the view bar's pickers; the new-tab, converter and settings screens.
// Screenshots "road-reader-*" in both interface languages.
#include "tests/e2e/RoadTest.h"

#include "app/Tarnolix.h"
#include "core/TranslatorMngr.h"
#include "tests/support/MessageLog.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>


using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;

class NewReaderRoad : public RoadTest
{
protected:
    QString panelText(const char* name) const
    {
        QQuickItem* found = itemIn(catalogPanel(), QString::fromLatin1(name));
        return found ? found->property("text").toString() : QString();
    }
    QString bandText() const { return bandItem(QStringLiteral("searchTextField"))->property("text").toString(); }
    bool searchPageSettled(UrlCreator::QueryType type)
    {
        return settle(
                   [&] {
                       QObject* page = searchPage();
                       return tab()->pageType() == type && page
                           && page->property("status").toInt() == C::SearchFinished;
                   },
                   30000)
            && settled()
            && settle([&] { return !run(QStringLiteral("document.getElementById('page').classList.contains('invisible')"))
                                        .toBool(); }, 10000);
    }
    // The hits of the word-by-word page, as the reader reads them.
    QStringList wordByWordHits()
    {
        return run(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.wbw-search-item-body > span'),"
                                  " function (s) { return s.textContent; })"))
            .toStringList();
    }
};

// A verse's word links to its word-by-word results; the band then shows
// that word, not the query typed before. A hit in a verse without a chapter
// reads "book verse".
TEST_F(NewReaderRoad, AWordOfAVerseOpensItsResultsAndTheBandShowsIt)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    MessageLog log;

    click(item(QStringLiteral("wbwSearchButton")));
    ASSERT_TRUE(typeIntoBand(QStringLiteral("timiram")));
    ASSERT_TRUE(searchPageSettled(UrlCreator::WBWSearch));
    // Hits of equal score come in the order their books were indexed, which
    // follows the order the downloads finished: each hit is checked, not
    // their order. The separator goes with every hit but the last.
    const QStringList hits = wordByWordHits();
    ASSERT_EQ(hits.size(), 2) << hits.join(QLatin1Char('|')).toStdString();
    const int hymn = hits.at(0).startsWith(QStringLiteral("Уша")) ? 0 : 1;
    const QString separator = QStringLiteral(",\u00a0");
    EXPECT_EQ(hits.at(hymn), QStringLiteral("Уша-стотра. Утренний гимн\u00a01") + (hymn == 0 ? separator : QString()));
    EXPECT_EQ(hits.at(1 - hymn), QStringLiteral("Дипа-самхита\u00a02.2") + (hymn == 1 ? separator : QString()));
    road(QStringLiteral("road-reader-wbw-hits-ru"));

    // The hymn's verse, opened from its hit.
    ASSERT_TRUE(clickInPage(QStringLiteral(".wbw-search-item-body > span:nth-of-type(%1) a").arg(hymn + 1)));
    ASSERT_TRUE(pageSettled(UrlCreator::OpenBook));
    QQuickItem* poem = item(QStringLiteral("poemPicker"));
    ASSERT_TRUE(settle([&] { return poem && poem->isVisible(); }, 10000)) << "a verse number of the hymn";

    // One of its words, from its word-by-word translation.
    const QString word = run(QStringLiteral(
        "document.querySelector('.paragraph--type-word-by-word a[href*=\"wbwsearch\"]').textContent")).toString();
    ASSERT_FALSE(word.isEmpty()) << pageText().left(400).toStdString();
    ASSERT_TRUE(clickInPage(QStringLiteral(".paragraph--type-word-by-word a[href*=\"wbwsearch\"]")));
    ASSERT_TRUE(searchPageSettled(UrlCreator::WBWSearch));
    EXPECT_EQ(run(QStringLiteral("document.querySelector('.wbw-search-item-title').textContent")).toString(), word);
    EXPECT_TRUE(settle([&] { return bandText() == word; })) << "the band holds " << bandText().toStdString();
    road(QStringLiteral("road-reader-wbw-word-of-a-verse-ru"));

    app().translatorMngr()->setLanguage(C::English);
    ASSERT_TRUE(settled());
    EXPECT_EQ(bandText(), word);
    road(QStringLiteral("road-reader-wbw-word-of-a-verse-en"));

    // Nothing of the interface or the searches asked for a language that is none.
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("languageToString: Invalid language")));
}

// The glossary search: one headword however the interface speaks, and the
// header keeps the glossaries' count while the results show.
TEST_F(NewReaderRoad, TheGlossaryHeadwordAndCountInBothLanguages)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    QStringList headwords;
    inBothLanguages([&](const QString& suffix) {
        click(item(QStringLiteral("glossaryButton")));
        // The glossaries' own count, once their tree has counted them.
        QString count;
        ASSERT_TRUE(settle([&] {
            QQuickItem* tree = catalogPanel()->property("curTreeBookCatalog").value<QQuickItem*>();
            QObject* model = tree ? tree->property("treeModel").value<QObject*>() : nullptr;
            const int total = model ? model->property("totalCount").toInt() : 0;
            count = QStringLiteral("(%1)").arg(total);
            return total > 0 && panelText("catalogCount") == count;
        }, 10000)) << panelText("catalogCount").toStdString();
        ASSERT_TRUE(typeIntoBand(QStringLiteral("dipa")));
        ASSERT_TRUE(searchPageSettled(UrlCreator::GlossarySearch));
        ASSERT_TRUE(settle([&] { return run(QStringLiteral("document.querySelectorAll('.glossary-glossary').length"))
                                            .toInt() > 0; }, 10000));
        headwords << run(QStringLiteral("document.querySelector('.glossary-pageHeader').textContent")).toString();
        EXPECT_EQ(panelText("catalogCount"), count) << "the glossaries' count, not the books'";
        road(QStringLiteral("road-reader-glossary-dipa-") + suffix);
    });
    ASSERT_EQ(headwords.size(), 2);
    EXPECT_EQ(headwords.at(0), headwords.at(1));
    EXPECT_TRUE(headwords.at(0).contains(QStringLiteral("dīpa"))) << headwords.at(0).toStdString();
}

// A favorites search without a hit says so; the band's clear button goes
// back to all favorites.
TEST_F(NewReaderRoad, AFavoritesSearchWithoutAHitAndItsClearButton)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    inBothLanguages([&](const QString& suffix) {
        click(item(QStringLiteral("favoritesButton")));
        ASSERT_TRUE(pageSettled(UrlCreator::Favorites));
        ASSERT_TRUE(typeIntoBand(QStringLiteral("зюзюкающий")));
        ASSERT_TRUE(pageSettled(UrlCreator::FavoritesSearch));
        const QString nothing = suffix == QLatin1String("ru") ? QStringLiteral("Ничего не найдено!")
                                                               : QStringLiteral("Nothing found!");
        EXPECT_TRUE(settle([&] { return pageText().contains(nothing); }, 10000)) << pageText().left(300).toStdString();
        EXPECT_EQ(bandText(), QStringLiteral("зюзюкающий"));
        road(QStringLiteral("road-reader-favorites-nothing-found-") + suffix);

        click(bandItem(QStringLiteral("clearButton")));
        ASSERT_TRUE(pageSettled(UrlCreator::Favorites));
        EXPECT_EQ(tab()->bookOfCatalog(), C::AllFavorites);
        EXPECT_TRUE(bandText().isEmpty());
        EXPECT_FALSE(pageText().contains(nothing));
        road(QStringLiteral("road-reader-favorites-cleared-") + suffix);
    });
}

// The view bar under verse 2.2 of the English edition, at the window's
// default size, in both interface languages, with the catalogue beside it
// and in the reading mode: every picker shows its name whole.
TEST_F(NewReaderRoad, TheViewBarNamesItsPickersWholeAtTheDefaultSize)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    ASSERT_TRUE(openEnglishVerse());
    inBothLanguages([&](const QString& suffix) {
        for (const bool reading : {false, true}) {
            if (reading != app().curTabBookMode()) {
                QMetaObject::invokeMethod(tabItem(), "changeBookMode");
                ASSERT_TRUE(settle([&] { return app().curTabBookMode() == reading; }, 10000));
            }
            ASSERT_TRUE(settled());
            expectPickerNamesWhole(reading ? QStringLiteral("reading") : QStringLiteral("catalogue"));
            road(QStringLiteral("road-reader-view-bar-%1-%2").arg(reading ? "reading" : "catalogue", suffix));
        }
        QMetaObject::invokeMethod(tabItem(), "changeBookMode");
        ASSERT_TRUE(settle([&] { return !app().curTabBookMode(); }, 10000));
    });
}

// The screens a reader opens first, in both languages: the new tab, the
// converter, the settings and their "other" dialog, closed by Escape.
TEST_F(NewReaderRoad, TheFirstScreensInBothLanguages)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    inBothLanguages([&](const QString& suffix) {
        const bool russian = suffix == QLatin1String("ru");
        // A new tab, as the reader opens one.
        ASSERT_TRUE(newTabShowsItsHints(russian));
        road(QStringLiteral("road-reader-new-tab-") + suffix);

        // Each catalogue's title whole beside its count at the panel's first
        // width: a little smaller where the header is a few pixels short.
        for (const char* catalogue : {"rusCatalogButton", "engCatalogButton", "sanCatalogButton", "glossaryButton"}) {
            click(item(QString::fromLatin1(catalogue)));
            QQuickItem* header = itemIn(catalogPanel(), QStringLiteral("catalogHeader"));
            QQuickItem* title = itemIn(catalogPanel(), QStringLiteral("catalogTitle"));
            QQuickItem* count = itemIn(catalogPanel(), QStringLiteral("catalogCount"));
            ASSERT_TRUE(settle([&] { return count->isVisible() && settled(); }, 10000)) << catalogue;
            EXPECT_FALSE(title->property("truncated").toBool())
                << catalogue << " " << title->property("text").toString().toStdString() << " "
                << title->implicitWidth() << "+" << count->implicitWidth() << " in " << header->width();
            EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5) << catalogue;
            EXPECT_LE(count->x() + count->width(), header->width() + 0.5) << catalogue;
            EXPECT_FALSE(count->property("truncated").toBool()) << catalogue;
            road(QStringLiteral("road-reader-catalogue-%1-%2").arg(QLatin1String(catalogue), suffix));
        }

        click(item(QStringLiteral("converterButton")));
        ASSERT_TRUE(pageSettled(UrlCreator::Converter));
        const QString options = run(QStringLiteral(
            "Array.prototype.map.call(document.querySelectorAll('#comboBoxTarget option'),"
            " function (o) { return o.textContent; }).join('|')")).toString();
        EXPECT_EQ(options, russian ? QStringLiteral("Кириллица (русская)|Кириллица IAST (русская)|"
                                                    "Кириллица (украинская)|IAST|Balaram|HK|Velthius")
                                   : QStringLiteral("Cyrillic (Russian)|Cyrillic IAST (Russian)|"
                                                    "Cyrillic (Ukrainian)|IAST|Balaram|HK|Velthius"));
        road(QStringLiteral("road-reader-converter-") + suffix);

        // Guarded: a dialog closed by Escape may be deleted at once.
        const QPointer<QQuickWindow> settings = openSettingsByMenu();
        ASSERT_NE(settings, nullptr);
        QQuickItem* version = itemIn(settings, QStringLiteral("databaseVersion"));
        ASSERT_TRUE(settle([&] {
            return version->property("text").toString().startsWith(
                russian ? QStringLiteral("Версия базы книг: от ") : QStringLiteral("Book library version dated "));
        }, 10000)) << version->property("text").toString().toStdString();
        EXPECT_TRUE(version->property("text").toString().contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4}$"))))
            << version->property("text").toString().toStdString();
        pause(200);
        EXPECT_FALSE(screenshotOf(settings, QStringLiteral("road-reader-settings-") + suffix).isEmpty());

        const QPointer<QQuickWindow> other = openOtherSettings(settings);
        ASSERT_NE(other, nullptr);
        pause(200);
        EXPECT_FALSE(screenshotOf(other, QStringLiteral("road-reader-settings-other-") + suffix).isEmpty());
        other->requestActivate();
        ASSERT_TRUE(settle([&] { return QGuiApplication::focusWindow() == other; }));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return (!other || !other->isVisible()) && settings && QGuiApplication::focusWindow() == settings; }));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !settings || !settings->isVisible(); }));
    });
}

} // namespace
