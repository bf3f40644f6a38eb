// The converter under Xvfb inside the real application object, in the
// program's left menu and tab area: the menu opens its page in the current tab,
// typing converts, each chooser and the check box convert again, the intro
// link pastes the clipboard and the copy button fills it, and the result
// only ever lands in the result box as text.
#include "app/Tarnolix.h"
#include "core/Settings.h"
#include "core/TarnolixConstants.h"
#include "tabs/ConverterPageStatus.h"
#include "tabs/TabStatus.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/InkImages.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TabWindowTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tarnolix::test;

class ConverterPage : public TabWindowTest
{
protected:
    void SetUp() override
    {
        openWindow("tests/tabs_web/ConverterWindow.qml");
        ASSERT_TRUE(waitUntil([&] { return tab() && tab()->pageType() == UrlCreator::NewTab && shown(); }, 20000));
    }

    TabStatus* tab() const { return current() ? current()->property("status").value<TabStatus*>() : nullptr; }
    QQuickItem* webView() const { return current()->property("webView").value<QQuickItem*>(); }
    bool shown() const
    {
        return !webView()->property("loading").toBool() && webView()->property("opacity").toDouble() == 1.0;
    }

    QString result() { return run(QStringLiteral("document.getElementById('textResult').value")).toString(); }
    bool resultBecomes(const QString& expected)
    {
        return waitUntil([&] { return result() == expected; }, 10000);
    }

    // A real click at the middle of the page element `selector` picks.
    void clickInPage(const QString& selector)
    {
        const QVariantList at = run(QStringLiteral("(function () { var r = document.querySelector(\"%1\").getBoundingClientRect();"
                                                   " var z = parseFloat(getComputedStyle(document.body).zoom) || 1;"
                                                   " return [(r.left + r.width / 2) * z, (r.top + r.height / 2) * z]; })()")
                                        .arg(selector))
                                    .toList();
        ASSERT_EQ(at.size(), 2) << selector.toStdString();
        const QPoint point = webView()->mapToScene(QPointF(at[0].toDouble(), at[1].toDouble())).toPoint();
        QTest::mouseClick(root, Qt::LeftButton, {}, point);
    }

    // Types `text` into the focused element, each letter as a key press and
    // release carrying its text; a letter with a diacritic comes from the key
    // of its base letter, as a keyboard layout with such letters sends it.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(root, char(c.unicode()));
                continue;
            }
            const QChar base = c.decomposition().isEmpty() ? c : c.decomposition().at(0);
            QTest::sendKeyEvent(QTest::Click, root, Qt::Key(base.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
    }

    void key(const QString& focusId, Qt::Key key, int times = 1)
    {
        run(QStringLiteral("document.getElementById('%1').focus(); true").arg(focusId));
        for (int i = 0; i < times; ++i)
            QTest::keyClick(root, key);
    }

    QString expected(const QString& text, int source, int target, bool useM) const
    {
        return ConverterPageStatus().convert(text, source, target, useM);
    }
};

TEST_F(ConverterPage, FromTheLeftMenuToAConvertedVerse)
{
    using C = TarnolixConstants;
    auto* menuButton = window->find<QQuickItem>(QStringLiteral("converterButton"));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_FALSE(menuButton->property("checked").toBool());

    // The left menu's entry opens the page in the current tab.
    MessageLog log;
    QTest::mouseClick(root, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(16, 16)).toPoint());
    ASSERT_TRUE(waitUntil([&] {
        return tab()->pageType() == UrlCreator::Converter && tab()->pageStatus() &&
               tab()->pageStatus()->tabTitle() == QStringLiteral("Конвертер") && shown();
    }, 20000));
    EXPECT_EQ(tab()->catalog(), C::ConverterCatalog);
    EXPECT_TRUE(menuButton->property("checked").toBool());
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("!document.querySelector('div.invisible') && typeof g_tabWebChannel === 'object'"
                                  " && !!g_tabWebChannel"))
            .toBool();
    }, 10000));
    const QString pageUrl = run(QStringLiteral("location.href")).toString();
    EXPECT_TRUE(pageUrl.startsWith(QStringLiteral("tarnolix://converter."))) << pageUrl.toStdString();

    // Clicked again: the same page stays.
    run(QStringLiteral("window.__sameDocument = 1; true"));
    const int opened = log.texts(QtDebugMsg).filter(QStringLiteral("ContentView::openUrl:")).size();
    EXPECT_EQ(opened, 1);
    // A navigation would be asked for as the click is handled.
    QTest::mouseClick(root, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(16, 16)).toPoint());
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("ContentView::openUrl:")).size(), opened);
    EXPECT_EQ(run(QStringLiteral("window.__sameDocument")).toInt(), 1);
    EXPECT_EQ(tab()->pageType(), UrlCreator::Converter);

    // Typed into the source box, IAST to Cyrillic (Russian), the page's first choice.
    const QString typed = QStringLiteral("sa\u1E41sk\u1E5Bta Jaya");
    clickInPage(QStringLiteral("#textSource"));
    type(typed);
    EXPECT_TRUE(resultBecomes(QStringLiteral("\u0441\u0430\uF109\u0441\u043A\uF115\u0442\u0430 "
                                             "\u0414\u0436\u0430\u0439\u0430")))
        << result().toStdString();
    EXPECT_EQ(run(QStringLiteral("document.getElementById('textSource').value")).toString(), typed);

    // The target chooser: Cyrillic IAST (Russian); the check box: the dot below.
    key(QStringLiteral("comboBoxTarget"), Qt::Key_Down);
    EXPECT_TRUE(resultBecomes(expected(typed, converter::Iast, converter::CyrillicIast, false))) << result().toStdString();
    clickInPage(QStringLiteral("#checkBoxUseM"));
    EXPECT_TRUE(resultBecomes(QStringLiteral("\u0441\u0430\u043C\u0323\u0441\u043A\u0440\u0323\u0442\u0430 "
                                             "\u0414\u0436\u0430\u0439\u0430")))
        << result().toStdString();
    // The source chooser: IAST, Balaram, Velthuis, then Harvard-Kyoto, whose J is ñ.
    key(QStringLiteral("comboBoxSource"), Qt::Key_Down, 3);
    EXPECT_TRUE(resultBecomes(QStringLiteral("\u0441\u0430\u043C\u0323\u0441\u043A\u0440\u0323\u0442\u0430 "
                                             "\u043D\u0303\u0430\u0439\u0430")))
        << result().toStdString();
    key(QStringLiteral("comboBoxSource"), Qt::Key_Up, 3);
    EXPECT_TRUE(resultBecomes(expected(typed, converter::Iast, converter::CyrillicIast, true)));

    // The intro link pastes the clipboard and goes nowhere; the result is
    // text in the result box, whatever it holds.
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        EXPECT_TRUE(waitUntil([&] {
            return run(QStringLiteral("g_tabWebChannel.clipboardText")).toString() == text;
        }, 10000));
        clickInPage(QStringLiteral(".converter-intro a"));
        EXPECT_TRUE(waitUntil([&] {
            return run(QStringLiteral("document.getElementById('textSource').value")).toString() == text;
        }, 10000));
    };
    // IAST to IAST gives the text back as it is.
    key(QStringLiteral("comboBoxTarget"), Qt::Key_Down, 2);
    const QString markup = QStringLiteral("<img src=x onerror=\"window.__ran=1\"> `${1}` \"kh\" '</textarea><b>");
    paste(markup);
    EXPECT_TRUE(resultBecomes(markup)) << result().toStdString();
    EXPECT_EQ(run(QStringLiteral("[typeof window.__ran, document.images.length, document.querySelectorAll('b').length,"
                                 " window.__sameDocument, location.href].join('|')"))
                  .toString(),
              QStringLiteral("undefined|0|0|1|") + pageUrl);

    const QString verse = QStringLiteral("dharma-k\u1E63etre kuru-k\u1E63etre samavet\u0101 yuyutsava\u1E25 |\n"
                                         "m\u0101maka\u1E25 p\u0101\u1E47\u1E0Dav\u0101\u015B caiva "
                                         "kim akurvata sa\u00F1jaya ||");
    key(QStringLiteral("comboBoxTarget"), Qt::Key_Up, 2);
    paste(verse);
    const QString converted = expected(verse, converter::Iast, converter::CyrillicIast, true);
    EXPECT_TRUE(resultBecomes(converted)) << result().toStdString();
    EXPECT_TRUE(converted.startsWith(QStringLiteral("\u0434\u0445\u0430\u0440\u043C\u0430-\u043A\u0448\u0323")));
    EXPECT_EQ(run(QStringLiteral("window.__sameDocument")).toInt(), 1);
    run(QStringLiteral("document.activeElement.blur(); true"));
    EXPECT_TRUE(pageDrawn([&](const QString& script) { return run(script); }));
    EXPECT_FALSE(window->pageScreenshot(QStringLiteral("converter-verse")).isEmpty());

    // The copy button fills the clipboard with the result.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    clickInPage(QStringLiteral(".converter-copy-button"));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == converted; }, 10000))
        << QGuiApplication::clipboard()->text().toStdString();
}

// The Russian Cyrillic result of a verse in standard IAST, typed with its
// letters decomposed, as a reader sees it: the private-use letters drawn by
// the page's serif, each as its letter with its marks.
TEST_F(ConverterPage, TheRussianCyrillicResultShowsItsLetters)
{
    auto* menuButton = window->find<QQuickItem>(QStringLiteral("converterButton"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(root, Qt::LeftButton, {}, menuButton->mapToScene(QPointF(16, 16)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return tab()->pageType() == UrlCreator::Converter && shown(); }, 20000));
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("!document.querySelector('div.invisible') && typeof g_tabWebChannel === 'object'"
                                  " && !!g_tabWebChannel && document.fonts.status === 'loaded'"))
            .toBool();
    }, 10000));
    // IAST to Cyrillic (Russian), the page's first choices.
    EXPECT_EQ(run(QStringLiteral("[comboBoxSource.value, comboBoxTarget.value].join()")).toString(), QStringLiteral("4,5"));
    EXPECT_TRUE(run(QStringLiteral("getComputedStyle(textResult).fontFamily")).toString().startsWith(
        QStringLiteral("\"Tarnolix Serif\"")));

    // The result box in the window's pixels.
    const QVariantList box = run(QStringLiteral("(function () { var r = textResult.getBoundingClientRect();"
                                                " var z = parseFloat(getComputedStyle(document.body).zoom) || 1;"
                                                " return [r.left * z, r.top * z, r.width * z, r.height * z]; })()"))
                                 .toList();
    ASSERT_EQ(box.size(), 4);
    const QRect area = QRectF(webView()->mapToScene(QPointF(box[0].toDouble(), box[1].toDouble())),
                              QSizeF(box[2].toDouble(), box[3].toDouble()))
                           .toAlignedRect()
                           .adjusted(2, 2, -2, -2);
    // The empty box as the window shows it: light, and the same in two
    // grabs. Under load the page's first frames reach the window a while
    // after the page reports itself shown; until then the area shows the
    // window's dark ground.
    // Grabs the box into `image` until two grabs in a row agree and `wanted` holds of them.
    const auto steadyGrab = [&](QImage& image, const auto& wanted) {
        return waitUntil([&] {
            const QImage previous = image;
            image = root->grabWindow().copy(area);
            return image == previous && wanted(image);
        }, 20000);
    };
    QImage empty;
    ASSERT_TRUE(steadyGrab(empty, [](const QImage& image) { return inkCount(image) < image.width() * image.height() / 20; }))
        << "ink " << inkCount(empty) << " of " << empty.width() * empty.height() << " pixels";

    // Typed letter by letter, ṛ and ī and ḥ each as a letter and its mark.
    clickInPage(QStringLiteral("#textSource"));
    for (const QChar c : QStringLiteral("hr\u0323daye di\u0304pah\u0323 jvalati"))
        QTest::sendKeyEvent(QTest::Click, root, Qt::Key_unknown, QString(c), Qt::NoModifier);
    const QString converted = QStringLiteral(
        "\u0445\uF115\u0434\u0430\u0439\u0435 \u0434\uF121\u043F\u0430\uF11B \u0434\u0436\u0432\u0430\u043B\u0430\u0442\u0438");
    EXPECT_TRUE(resultBecomes(converted)) << result().toStdString();
    EXPECT_EQ(converted, expected(QStringLiteral("h\u1E5Bdaye d\u012Bpa\u1E25 jvalati"), converter::Iast,
                                  converter::CyrillicRussian, false));

    // Drawn: the box shows ink it did not before, and two grabs agree.
    run(QStringLiteral("document.activeElement.blur(); true"));
    QImage shown;
    const int emptyInk = inkCount(empty);
    const bool drawn = steadyGrab(shown, [&](const QImage& image) { return inkCount(image) > emptyInk + 200; });
    if (!drawn) {
        empty.save(screenshotDir() + QStringLiteral("/converter-cyrillic-russian-empty.png"));
        shown.save(screenshotDir() + QStringLiteral("/converter-cyrillic-russian-shown.png"));
    }
    ASSERT_TRUE(drawn) << "ink before " << emptyInk << ", after " << inkCount(shown) << ", the last grab "
                       << (root->grabWindow().copy(area) == shown ? "alike" : "unlike") << " the next";
    EXPECT_FALSE(window->screenshot(QStringLiteral("converter-cyrillic-russian")).isEmpty());
}

} // namespace
