// Faults a new reader met on the main road, each now met as a reader would:
// a query with a syntax error, a search without hits, a page the program
// cannot serve yet, the interface switched to English and back, and the log
// kept free of warnings that normal typing and browsing caused.
#include "tests/e2e/RoadTest.h"

#include "app/Tarnolix.h"
#include "core/TranslatorMngr.h"
#include "tests/support/MessageLog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;

class ReaderFaultsTest : public RoadTest
{
protected:
    QQuickItem* catalogPanel() const { return itemIn(tabItem(), QStringLiteral("bookCatalog")); }
    // The spinner of the catalogue panel, and the one over the page.
    QQuickItem* panelSpinner() const { return itemIn(catalogPanel(), QStringLiteral("busyIndicator")); }
    QQuickItem* pageSpinner() const
    {
        QObject* content = tabItem() ? tabItem()->property("presentationContent").value<QObject*>() : nullptr;
        return content ? itemIn(content, QStringLiteral("busyIndicator")) : nullptr;
    }
    static bool spinning(QQuickItem* spinner)
    {
        return spinner && spinner->isVisible() && spinner->property("running").toBool();
    }
    // Types into the band without searching, and lets the suggestions come.
    void typeOnly(const QString& text)
    {
        ASSERT_TRUE(typeIntoBand(text, false));
        // The completion and count workers answer within this.
        pause(1500);
        QTest::keyClick(bandItem(QStringLiteral("searchTextField"))->window(), Qt::Key_Escape);
    }
    QString tabTitle() const
    {
        QObject* bar = object(QStringLiteral("tabBar"));
        QQuickItem* button = bar ? bar->property("currentItem").value<QQuickItem*>() : nullptr;
        return button ? button->property("text").toString() : QString();
    }
};

TEST_F(ReaderFaultsTest, SyntaxErrorsEmptyResultsAndUnservedPagesEndSettled)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    MessageLog log;

    // A query with a syntax error: the parser's first line in the reader's
    // box, no list of expected tokens; no spinner left, an empty tree.
    click(item(QStringLiteral("rusCatalogButton")));
    ASSERT_TRUE(typeIntoBand(QStringLiteral("сердце AND (")));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(settle([&] {
        const QList<QMessageBox*> boxes = visibleMessageBoxes();
        box = boxes.isEmpty() ? nullptr : boxes.constFirst();
        return box != nullptr;
    }, 30000));
    EXPECT_EQ(box->text(), QStringLiteral("Ошибка в синтаксисе запроса: Cannot parse 'сердце AND (': Encountered "
                                          "\"<EOF>\" at line 1, column 12."));
    EXPECT_FALSE(box->text().contains(QStringLiteral("Was expecting")));
    // Painted, and the X server holds the picture.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    box->repaint();
    QGuiApplication::sync();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotDir() + "/road-syntax-error.png"));
    clickOk(box);
    ASSERT_TRUE(settle([&] { return !spinning(panelSpinner()) && !spinning(pageSpinner()); }, 10000))
        << "a search that failed leaves no spinner";
    EXPECT_TRUE(itemIn(catalogPanel(), QStringLiteral("resultPlace"))->isVisible()) << "the tree's place, empty";
    EXPECT_TRUE(resultRows().isEmpty()) << resultRows().join(QStringLiteral(" | ")).toStdString();
    road(QStringLiteral("road-syntax-error-settled"));

    // A search without hits says so on its page.
    ASSERT_TRUE(search(QStringLiteral("зюзюкающий"), C::Russian));
    EXPECT_EQ(searchPage()->property("totalFreq").toInt(), 0);
    EXPECT_TRUE(settle([&] { return pageText().contains(QStringLiteral("Ничего не найдено!")); }, 10000))
        << pageText().left(300).toStdString();
    EXPECT_FALSE(spinning(panelSpinner()));
    road(QStringLiteral("road-nothing-found"));

    // While typing: an open quote is no fault for the counts, glossary
    // completions before the glossary index opens are none.
    typeOnly(QStringLiteral("\"светиль"));
    click(item(QStringLiteral("glossaryButton")));
    typeOnly(QStringLiteral("зен"));

    // A word-by-word search: its results page settles, never the engine's
    // error page.
    click(item(QStringLiteral("wbwSearchButton")));
    ASSERT_TRUE(typeIntoBand(QStringLiteral("свет")));
    EXPECT_TRUE(settle([&] { return !spinning(pageSpinner()) && !spinning(panelSpinner()); }, 20000));
    EXPECT_FALSE(pageText().contains(QStringLiteral("ERR_FILE_NOT_FOUND")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Страница недоступна"))) << pageText().left(300).toStdString();
    road(QStringLiteral("road-word-by-word-search"));

    // The searches' own failure above is logged; typing logged nothing.
    for (const char* noise : {"NumberOccurrencesHelper", "AutocompletHelper", "Index is closed"}) {
        for (QtMsgType type : {QtWarningMsg, QtCriticalMsg})
            EXPECT_FALSE(log.contains(type, QString::fromLatin1(noise))) << noise;
    }
}

// The interface in English: the search band, the cover page and the
// language of the publication data; back in Russian nothing stays English.
TEST_F(ReaderFaultsTest, TheSearchBandAndTheCoverPageFollowTheLanguageBothWays)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    click(item(QStringLiteral("rusCatalogButton")));
    ASSERT_TRUE(clickCatalogTab(QStringLiteral("tabNames")));
    ASSERT_TRUE(settle([&] { return catalogRow(QStringLiteral("Д")) != nullptr; }, 10000));
    click(itemIn(catalogRow(QStringLiteral("Д")), QStringLiteral("labelArea")));
    ASSERT_TRUE(settle([&] { return !catalogRowsContaining(QStringLiteral("Дипа-самхита")).isEmpty(); }, 10000));
    click(itemIn(catalogRow(catalogRowsContaining(QStringLiteral("Дипа-самхита")).constFirst()),
                 QStringLiteral("labelArea")));
    ASSERT_TRUE(settle([&] { return tab()->pageType() == UrlCreator::OpenBookCover; }, 15000));
    ASSERT_TRUE(settled());

    const auto bandTexts = [&] {
        return QStringList{bandItem(QStringLiteral("searchTextField"))->property("placeholderText").toString(),
                           bandItem(QStringLiteral("selectBooksCheckBox"))->property("text").toString()};
    };
    const auto coverReads = [&](const QString& text) {
        return settle([&] { return pageText().contains(text); }, 15000);
    };
    EXPECT_EQ(bandTexts(), (QStringList{QStringLiteral("Введите запрос"), QStringLiteral("Выбрать книги")}));

    app().translatorMngr()->setLanguage(C::English);
    EXPECT_EQ(bandTexts(), (QStringList{QStringLiteral("Enter a query"), QStringLiteral("Choose books")}));
    // The page is made again in the interface's language.
    EXPECT_TRUE(coverReads(QStringLiteral("Publication data"))) << pageText().left(600).toStdString();
    EXPECT_TRUE(pageText().contains(QStringLiteral("Read")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Читать")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Выходные данные")));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Язык перевода"))) << "no half-translated label";
    ASSERT_TRUE(settled());
    road(QStringLiteral("road-search-band-english"));

    app().translatorMngr()->setLanguage(C::Russian);
    EXPECT_EQ(bandTexts(), (QStringList{QStringLiteral("Введите запрос"), QStringLiteral("Выбрать книги")}));
    EXPECT_TRUE(coverReads(QStringLiteral("Выходные данные"))) << pageText().left(600).toStdString();
    EXPECT_FALSE(pageText().contains(QStringLiteral("Publication data")));
}

} // namespace
