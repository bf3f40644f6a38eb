// The screens a new reader met on the walk, framed and placed by a real
// window manager, in Russian and then in English: the new-tab page's hints,
// the catalogue header, the converter with a letter no table cell holds, a
// favorite's marker and the view bar's pickers under verse 2.2 of the
// English edition, and a selection in the dark reading mode. Each screen is checked as the reader reads it
// and its screenshot of the whole screen goes into the build's screenshots/
// folder as "wm-walk-<screen>-<language>".
#include "tests/e2e/RoadTest.h"

#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "tabs/ConverterPageStatus.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace tarnolix::test;

namespace {

using C = TarnolixConstants;

class ReaderWalk : public RoadTest
{
protected:
    // The whole screen, frames included, once the page and the window have
    // drawn their last change: <build>/screenshots/wm-walk-<name>.png.
    QImage screen(const QString& name)
    {
        EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
        EXPECT_TRUE(nextFrame(window()));
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(shot.save(screenshotDir() + QStringLiteral("/wm-walk-") + name + QStringLiteral(".png")))
            << name.toStdString();
        return shot;
    }
    // Where the box a script gives ([left, top, width, height] in the page)
    // lies on the screen.
    QRect onScreen(const QString& boxScript)
    {
        const QVariantList r = run(boxScript).toList();
        if (r.size() != 4)
            return {};
        const double zoom = webView()->property("zoomFactor").toDouble();
        const QRectF scene(webView()->mapToScene(QPointF(r[0].toDouble() * zoom, r[1].toDouble() * zoom)),
                           QSizeF(r[2].toDouble() * zoom, r[3].toDouble() * zoom));
        return scene.translated(window()->position()).toAlignedRect();
    }
};

// The new tab's hints, each catalogue's title beside its count, and the
// converter's result for ḹ, typed as a keyboard sends it.
TEST_F(ReaderWalk, TheNewTabTheCatalogueHeaderAndTheConverter)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    inBothLanguages([&](const QString& suffix) {
        const bool russian = suffix == QLatin1String("ru");
        ASSERT_TRUE(newTabShowsItsHints(russian));
        screen(QStringLiteral("new-tab-") + suffix);

        for (const char* catalogue : {"rusCatalogButton", "engCatalogButton"}) {
            click(item(QString::fromLatin1(catalogue)));
            QQuickItem* title = itemIn(catalogPanel(), QStringLiteral("catalogTitle"));
            QQuickItem* count = itemIn(catalogPanel(), QStringLiteral("catalogCount"));
            ASSERT_TRUE(settle([&] { return count->isVisible() && settled(); }, 10000)) << catalogue;
            EXPECT_FALSE(title->property("truncated").toBool())
                << catalogue << " " << title->property("text").toString().toStdString();
            EXPECT_FALSE(count->property("truncated").toBool()) << catalogue;
        }
        EXPECT_EQ(itemIn(catalogPanel(), QStringLiteral("catalogTitle"))->property("text").toString(),
                  russian ? QStringLiteral("Книги на английском") : QStringLiteral("Books in English"));
        screen(QStringLiteral("catalogue-english-") + suffix);

        click(item(QStringLiteral("converterButton")));
        ASSERT_TRUE(pageSettled(UrlCreator::Converter));
        ASSERT_TRUE(clickInPage(QStringLiteral("#textSource")));
        ASSERT_TRUE(settle([&] { return run(QStringLiteral("document.activeElement.id")).toString() == "textSource"; }));
        run(QStringLiteral("textSource.value = ''; true"));
        const QString letter = QStringLiteral("\u1E39");
        QTest::sendKeyEvent(QTest::Click, window(), Qt::Key_L, letter, Qt::NoModifier);
        const QString converted = ConverterPageStatus().convert(
            letter, run(QStringLiteral("comboBoxSource.value")).toInt(), run(QStringLiteral("comboBoxTarget.value")).toInt(),
            false);
        ASSERT_FALSE(converted.isEmpty());
        EXPECT_TRUE(settle([&] { return run(QStringLiteral("textResult.value")).toString() == converted; }, 10000))
            << run(QStringLiteral("textResult.value")).toString().toStdString();
        EXPECT_EQ(run(QStringLiteral("textSource.value")).toString(), letter);
        run(QStringLiteral("document.activeElement.blur(); true"));
        screen(QStringLiteral("converter-") + suffix);
    });
}

// Verse 2.2 of the English edition: a favorite's marker beside its
// word-by-word line, clear of the text; the view bar names its pickers whole
// beside the catalogue; in the reading mode, dark, a selection made with the
// mouse reads as dark text on light gold.
TEST_F(ReaderWalk, TheViewBarAndASelectionInTheDarkReadingMode)
{
    ASSERT_TRUE(openRoot());
    ASSERT_TRUE(signInWithLibrary());
    ASSERT_TRUE(openEnglishVerse());
    const QString verse = tab()->sectionCode();
    ASSERT_FALSE(verse.isEmpty());
    const QString code = QStringLiteral("'%1'").arg(verse);

    // A favorite with a note on the verse's word-by-word line, added as the
    // favorite dialog adds one: its marker stands beside the line, and no
    // text of the verse reaches under it.
    const QVariantMap selection = run(QStringLiteral(
        "(function () { var p = document.getElementById(%1).querySelector('.paragraph--type-word-by-word > div:last-child');"
        " var r = document.createRange(); r.selectNodeContents(p); getSelection().removeAllRanges();"
        " getSelection().addRange(r); return getSelectionTextPosition(); })()").arg(code)).toMap();
    ASSERT_FALSE(selection.value(QStringLiteral("selectedText")).toString().isEmpty());
    run(QStringLiteral("getSelection().removeAllRanges(); true"));
    ASSERT_TRUE(QMetaObject::invokeMethod(
        app().favoriteHelper(), "addFavorite", Q_ARG(int, tab()->bookId()),
        Q_ARG(int, int(tab()->pageLanguage())), Q_ARG(QVariant, selection.value(QStringLiteral("startPosition"))),
        Q_ARG(QVariant, selection.value(QStringLiteral("endPositon"))), Q_ARG(QString, QStringLiteral("The wind")),
        Q_ARG(QString, QStringLiteral("Steady as a lamp out of the wind.")),
        Q_ARG(QString, selection.value(QStringLiteral("selectedText")).toString()), Q_ARG(QString, QString())));
    ASSERT_TRUE(settle([&] {
        return run(QStringLiteral("(function () { var b = document.getElementById(%1).querySelector('.favorite-button');"
                                  " return !!b && b.style.top !== ''; })()").arg(code)).toBool();
    }, 15000)) << "the marker placed";
    ASSERT_TRUE(settled());
    const QVariantMap extent = run(QStringLiteral(
        "(function () { var s = document.getElementById(%1), right = 0, n, w = document.createTreeWalker(s, NodeFilter.SHOW_TEXT);"
        " while ((n = w.nextNode())) { if (!n.textContent.trim()) continue; var r = document.createRange();"
        "  r.selectNodeContents(n); Array.prototype.forEach.call(r.getClientRects(), function (q) { right = Math.max(right, q.right); }); }"
        " return { right: right, button: s.querySelector('.favorite-button').getBoundingClientRect().left }; })()").arg(code)).toMap();
    EXPECT_LT(extent.value(QStringLiteral("right")).toDouble(), extent.value(QStringLiteral("button")).toDouble())
        << "text to " << extent.value(QStringLiteral("right")).toDouble() << ", the marker from "
        << extent.value(QStringLiteral("button")).toDouble();
    run(QStringLiteral("document.getElementById(%1).querySelector('.paragraph--type-word-by-word')"
                       ".scrollIntoView({block: 'center'}); true").arg(code));
    ASSERT_TRUE(settled());

    const C::ColorMode before = app().settings()->colorMode();
    inBothLanguages([&](const QString& suffix) {
        ASSERT_TRUE(settled());
        ASSERT_TRUE(item(QStringLiteral("chapterPicker"))->isVisible());
        expectPickerNamesWhole(QStringLiteral("beside the catalogue"));
        screen(QStringLiteral("view-bar-") + suffix);

        // The reading mode, dark, by the reader's buttons.
        QMetaObject::invokeMethod(tabItem(), "changeBookMode");
        ASSERT_TRUE(settle([&] { return app().curTabBookMode(); }, 10000));
        QQuickItem* dark = item(QStringLiteral("darkButton"));
        ASSERT_TRUE(settle([&] { return dark && dark->isVisible(); }));
        click(dark);
        ASSERT_TRUE(settle([&] { return app().settings()->colorMode() == C::Dark; }));
        ASSERT_TRUE(settle([&] { return run(QStringLiteral("document.getElementById('page').classList.contains('dark')"))
                                            .toBool(); }, 10000));
        ASSERT_TRUE(settled());

        // A drag across the first line of the verse's translation (its text,
        // after the label), which holds no link to drag.
        const QString boxOf = QStringLiteral(
            "(function () { var s = document.getElementById(%1); var e = s && (s.querySelector("
            "'.paragraph--type-literary > div:last-child') || s.querySelector('.paragraph--type-comment > div:last-child'));"
            " if (!e) return []; %2 var b = e.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; })()");
        run(boxOf.arg(code, QStringLiteral("e.scrollIntoView({block: 'center'}); getSelection().removeAllRanges();")));
        ASSERT_TRUE(settled());
        const QRect text = onScreen(boxOf.arg(code, QString()));
        ASSERT_FALSE(text.isEmpty()) << pageText().left(300).toStdString();
        const QPoint origin = window()->position();
        const QPoint from = QPoint(text.left() + 2, text.top() + 10) - origin;
        const QPoint to = QPoint(text.left() + std::min(text.width() - 4, 300), text.top() + 10) - origin;
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window(), from + (to - from) * step / 10);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to);
        ASSERT_TRUE(settle([&] { return run(QStringLiteral("getSelection().toString().length")).toInt() > 5; }))
            << "the drag selects";
        const QRect selected =
            onScreen(QStringLiteral("(function () { var b = getSelection().getRangeAt(0).getBoundingClientRect();"
                                    " return [b.left, b.top, b.width, b.height]; })()"))
                .adjusted(3, 3, -3, -3);
        ASSERT_FALSE(selected.isEmpty());
        // The selection's gold, counted on the screen inside its box.
        double gold = 0;
        settle([&] {
            const QImage shot = screen(QStringLiteral("dark-selection-") + suffix);
            if (!shot.rect().contains(selected))
                return false;
            int hits = 0, all = 0;
            for (int y = selected.top(); y <= selected.bottom(); ++y) {
                for (int x = selected.left(); x <= selected.right(); ++x, ++all) {
                    const QRgb p = shot.pixel(x, y);
                    hits += std::abs(qRed(p) - 0xc9) <= 8 && std::abs(qGreen(p) - 0x9c) <= 8 && std::abs(qBlue(p) - 0x66) <= 8;
                }
            }
            gold = all > 0 ? double(hits) / all : 0;
            return gold > 0.3;
        }, 10000);
        EXPECT_GT(gold, 0.3) << "the selection's light gold over the dark page";
        run(QStringLiteral("getSelection().removeAllRanges(); true"));

        QMetaObject::invokeMethod(tabItem(), "changeBookMode");
        ASSERT_TRUE(settle([&] { return !app().curTabBookMode(); }, 10000));
    });
    app().settings()->setColorMode(before);
}

} // namespace
