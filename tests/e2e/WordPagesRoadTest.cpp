// The word-by-word and glossary pages on the reader's road, in the real
// program against the stand-in with the sample library: an original word
// searched from the band, a book unchecked in the result tree, a hit opened
// and the results page back from the view's history; a glossary opened from
// the catalogue, one of its letters, and a word of it searched, a glossary
// unchecked in the tree. Screenshots "road-wbw-*" and "road-glossary-*".
#include "tests/e2e/RoadTest.h"

#include "tests/support/MessageLog.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QTest>

using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;

class WordPagesRoad : public RoadTest
{
protected:
    QObject* logic() const { return tab() ? tab()->pageLogic() : nullptr; }
    QAbstractItemModel* treeRows() const
    {
        QObject* tree = logic() ? logic()->property("searchResultsTree").value<QObject*>() : nullptr;
        return tree ? tree->property("model").value<QAbstractItemModel*>() : nullptr;
    }
    // The check state of the top-level tree row showing `display`; -1 when none.
    int checkState(const QString& display) const
    {
        QAbstractItemModel* rows = treeRows();
        if (!rows)
            return -1;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            if (rows->data(index, rows->roleNames().key("display", -1)).toString() == display)
                return rows->data(index, rows->roleNames().key("checkState", -1)).toInt();
        }
        return -1;
    }
    bool pageSettled(UrlCreator::QueryType type)
    {
        return settle(
                   [&] {
                       QObject* page = searchPage();
                       return tab()->pageType() == type && page && page->property("status").toInt() == C::SearchFinished;
                   },
                   30000)
            && settled();
    }
    QString script(const QString& funcName, const QVariantList& ids)
    {
        QVariant result;
        QMetaObject::invokeMethod(logic(), "getSHScript", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, funcName),
                                  Q_ARG(QVariant, ids));
        return result.toString();
    }
    // The texts of the hits of the first translation body, "hide" marked.
    QStringList firstBodyHits()
    {
        return run(QStringLiteral(
                       "Array.prototype.map.call(document.querySelector('.wbw-search-item-body').children,"
                       " function (s) { return (s.classList.contains('hide') ? 'hidden:' : '') + s.textContent; })"))
            .toStringList();
    }
};

TEST_F(WordPagesRoad, AnOriginalWordByBooksAndAGlossaryByLetters)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    const QString separator = QStringLiteral(",\u00a0");

    // "timiram" stands in a verse of the Dipa-samhita and of the Usha-stotra,
    // translated "тьму" in both.
    click(item(QStringLiteral("wbwSearchButton")));
    ASSERT_TRUE(typeIntoBand(QStringLiteral("timiram")));
    ASSERT_TRUE(pageSettled(UrlCreator::WBWSearch));
    ASSERT_TRUE(settle([&] { return !run(QStringLiteral("document.getElementById('page').classList.contains('invisible')"))
                                          .toBool(); }, 10000));
    EXPECT_EQ(run(QStringLiteral("document.querySelector('.wbw-search-item-title').textContent")).toString(),
              QStringLiteral("timiram"));
    EXPECT_TRUE(run(QStringLiteral("document.querySelector('.wbw-search-item-body').textContent")).toString()
                    .startsWith(QStringLiteral("тьму\u00a0—\u00a0")));
    const QStringList hits = firstBodyHits();
    ASSERT_EQ(hits.size(), 2) << hits.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(hits.at(0).endsWith(separator));
    EXPECT_FALSE(hits.at(1).endsWith(separator));
    const QStringList books = resultRows();
    ASSERT_EQ(books.size(), 2) << books.join(QStringLiteral(" | ")).toStdString();
    road(QStringLiteral("road-wbw-01-original-word"));

    // The page functions' ids are a JSON array of strings; none: no script.
    EXPECT_EQ(script(QStringLiteral("hideElements"), {3, QStringLiteral("2 \"10\"")}),
              QStringLiteral("hideElements([\"3\",\"2 \\\"10\\\"\"]);\n"));
    EXPECT_EQ(script(QStringLiteral("hideElements"), {}), QString());

    // The second hit's book unchecked: its hit hidden, the first one is the
    // last visible and loses its separator.
    const QString secondHit = hits.at(1);
    const QString secondBook = [&] {
        for (const QString& book : books) {
            if (secondHit.contains(book))
                return book;
        }
        return books.at(1);
    }();
    click(itemIn(resultRow(secondBook), QStringLiteral("checkBox")));
    ASSERT_TRUE(settle([&] { return firstBodyHits().value(1).startsWith(QStringLiteral("hidden:")); }, 10000))
        << firstBodyHits().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(firstBodyHits().at(0).endsWith(separator));
    EXPECT_EQ(checkState(secondBook), Qt::Unchecked);
    ASSERT_TRUE(settled());
    road(QStringLiteral("road-wbw-02-book-unchecked"));

    // The visible hit opened in its book, then the results page back from
    // the history: served from the tab's stored results, its hidden hit
    // hidden and the separators tidied again, the tree still unchecked.
    ASSERT_TRUE(clickInPage(QStringLiteral(".wbw-search-item-body span:not(.hide) a")));
    ASSERT_TRUE(settle([&] { return tab()->pageType() == UrlCreator::OpenBook; }, 20000));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(QMetaObject::invokeMethod(webView(), "goBack"));
    ASSERT_TRUE(pageSettled(UrlCreator::WBWSearch));
    EXPECT_TRUE(searchPage()->property("resultsPageRestored").toBool());
    ASSERT_TRUE(settle([&] { return firstBodyHits().size() == 2; }, 10000));
    EXPECT_TRUE(firstBodyHits().at(1).startsWith(QStringLiteral("hidden:")));
    EXPECT_FALSE(firstBodyHits().at(0).endsWith(separator)) << "the page was processed when it showed";
    EXPECT_FALSE(run(QStringLiteral("document.getElementById('page').classList.contains('invisible')")).toBool());
    ASSERT_TRUE(settle([&] { return checkState(secondBook) == Qt::Unchecked; }, 10000));
    road(QStringLiteral("road-wbw-03-back-from-the-book"));

    // A glossary from the catalogue, the glossary page at its letter "D",
    // and its first word searched in the glossary's category.
    click(item(QStringLiteral("glossaryButton")));
    ASSERT_TRUE(clickCatalogTab(QStringLiteral("tabGlossaries")));
    ASSERT_TRUE(settle([&] { return catalogRow(QStringLiteral("Термины")) != nullptr; }, 10000));
    click(itemIn(catalogRow(QStringLiteral("Термины")), QStringLiteral("labelArea")));
    ASSERT_TRUE(settle([&] { return !catalogRowsContaining(QStringLiteral("Основные понятия")).isEmpty(); }, 10000))
        << catalogRows().join(QStringLiteral(" | ")).toStdString();
    click(itemIn(catalogRow(catalogRowsContaining(QStringLiteral("Основные понятия")).constFirst()),
                 QStringLiteral("labelArea")));
    ASSERT_TRUE(settle([&] { return tab()->pageType() == UrlCreator::Glossary; }, 15000));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(settle([&] { return pageText().contains(QStringLiteral("glossary, contains")); }, 10000))
        << pageText().left(300).toStdString();
    ASSERT_TRUE(clickInPage(QStringLiteral(".glossary-base-alphabet a[href*=Letter-d]")));
    ASSERT_TRUE(settle([&] { return pageText().contains(QStringLiteral("starting with the letter “D”")); }, 15000))
        << pageText().left(300).toStdString();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(settle([&] { return tab()->property("tabTitle").toString().endsWith(QStringLiteral("словарь (D)"))
                                    || tab()->pageStatus()->property("tabTitle").toString().endsWith(
                                        QStringLiteral("словарь (D)")); }, 5000));
    EXPECT_FALSE(run(QStringLiteral("document.getElementById('page').classList.contains('invisible')")).toBool());
    road(QStringLiteral("road-glossary-01-letter"));

    // The last word (dīpa), explained in two glossaries of the category.
    const QString word =
        run(QStringLiteral("document.querySelector('.glossary-base-word:last-child').textContent")).toString();
    ASSERT_FALSE(word.isEmpty());
    ASSERT_TRUE(clickInPage(QStringLiteral(".glossary-base-word:last-child")));
    ASSERT_TRUE(pageSettled(UrlCreator::GlossarySearch));
    ASSERT_TRUE(settle([&] { return run(QStringLiteral("document.querySelectorAll('.glossary-glossary').length"))
                                        .toInt() > 0; }, 10000))
        << pageText().left(300).toStdString();
    EXPECT_TRUE(run(QStringLiteral("document.querySelector('.glossary-pageHeader').textContent")).toString().contains(word));
    road(QStringLiteral("road-glossary-02-word-searched"));

    // A glossary unchecked in the tree hides its article; every glossary of a
    // category unchecked hides the category; one checked again shows it.
    const QString category = run(QStringLiteral("document.querySelector('.glossary-category').id")).toString();
    const auto categoryHidden = [&] {
        return run(QStringLiteral("document.getElementById('%1').classList.contains('hide')").arg(category)).toBool();
    };
    const auto hiddenArticles = [&] {
        return run(QStringLiteral("document.querySelectorAll('.glossary-glossary.hide').length")).toInt();
    };
    // Only glossaries carry a check box.
    QStringList rows;
    for (const QString& row : resultRows()) {
        QQuickItem* box = itemIn(resultRow(row), QStringLiteral("checkBox"));
        if (box && box->isVisible())
            rows << row;
    }
    ASSERT_GE(rows.size(), 2) << resultRows().join(QStringLiteral(" | ")).toStdString();
    click(itemIn(resultRow(rows.constFirst()), QStringLiteral("checkBox")));
    ASSERT_TRUE(settle([&] { return hiddenArticles() == 1; }, 10000));
    EXPECT_FALSE(categoryHidden());
    ASSERT_TRUE(settled());
    road(QStringLiteral("road-glossary-03-one-glossary-unchecked"));
    for (const QString& row : rows.mid(1))
        click(itemIn(resultRow(row), QStringLiteral("checkBox")));
    ASSERT_TRUE(settle(categoryHidden, 10000)) << "category " << category.toStdString();
    ASSERT_TRUE(settled());
    road(QStringLiteral("road-glossary-04-category-hidden"));
    click(itemIn(resultRow(rows.constFirst()), QStringLiteral("checkBox")));
    EXPECT_TRUE(settle([&] { return !categoryHidden(); }, 10000));
    ASSERT_TRUE(settled());
    road(QStringLiteral("road-glossary-05-one-checked-again"));
}

} // namespace
