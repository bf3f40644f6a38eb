// The private-use letters of the library's Russian text on a page, in a real
// web view: in each face of "Tarnolix Serif" every letter draws, not as the
// box of a character no font has, and looks as its Cyrillic IAST spelling
// set beside it, not as its bare base letter; and text of every rule of the
// style sheet that names PT Sans or PT Serif draws them from the face that
// has them.
#include "tests/pages_web/WebPage.h"

#include "tests/support/InkImages.h"
#include "tests/support/PrivateUseLetters.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace tarnolix::test;

namespace {

// A private-use code point that no font of the program or the system has.
constexpr char16_t kNoGlyph = 0xF10A;

// The cells of one page: for each letter, the letter, its spelling and its
// base letter, each in a box of its own; and one box of a character that
// has no glyph. A square in the corner takes a new colour with each face,
// so a grab that shows that colour shows that face.
const char* const kBuildPage = R"(
function buildLetters(letters) {
    var page = document.createElement('div');
    page.id = 'letters';
    page.style.cssText = 'position: fixed; left: 0; top: 0; width: 1000px; height: 700px; z-index: 10000;'
        + ' background: #ffffff; color: #000000; font-family: "Tarnolix Serif"; font-size: 40px; line-height: 1;';
    function cell(text, left, top, id) {
        var box = document.createElement('span');
        box.id = id;
        box.textContent = text;
        box.style.cssText = 'position: absolute; width: 60px; height: 64px; padding: 12px 0 0 10px;'
            + ' box-sizing: border-box; white-space: pre; left: ' + left + 'px; top: ' + top + 'px;';
        page.appendChild(box);
    }
    letters.forEach(function (letter, i) {
        var left = (i % 15) * 64, top = Math.floor(i / 15) * 216;
        cell(letter.letter, left, top, 'letter' + i);
        cell(letter.spelling, left, top + 68, 'spelling' + i);
        cell(letter.spelling.charAt(0), left, top + 136, 'base' + i);
    });
    cell(String.fromCharCode(%1), 0, 450, 'missing');
    var marker = document.createElement('div');
    marker.id = 'marker';
    marker.style.cssText = 'position: absolute; left: 980px; top: 680px; width: 20px; height: 20px;';
    page.appendChild(marker);
    document.body.appendChild(page);
}
function showFace(style, weight, colour, text) {
    var page = document.getElementById('letters');
    page.style.fontStyle = style;
    page.style.fontWeight = weight;
    window.faceReady = false;
    document.fonts.load(style + ' ' + weight + ' 40px "Tarnolix Serif"', text).then(function (faces) {
        document.getElementById('marker').style.background = colour;
        window.faceReady = faces.length === 1;
    });
}
true
)";

// Draws text in given families, each in a box of its own, black on white,
// with a square that takes `colour` once every family has loaded the faces
// the text needs.
const char* const kBuildCells = R"(
function buildCells(cells) {
    var old = document.getElementById('cells');
    if (old)
        old.remove();
    var page = document.createElement('div');
    page.id = 'cells';
    page.style.cssText = 'position: fixed; left: 0; top: 0; width: 1000px; height: 700px; z-index: 10000;'
        + ' background: #ffffff; color: #000000; font-size: 40px; line-height: 1;';
    cells.forEach(function (c, i) {
        var box = document.createElement('span');
        box.id = c.id;
        box.textContent = c.text;
        box.style.cssText = 'position: absolute; width: 60px; height: 64px; padding: 12px 0 0 10px;'
            + ' box-sizing: border-box; white-space: pre; left: ' + (i % 15) * 64 + 'px; top: '
            + Math.floor(i / 15) * 68 + 'px;';
        box.style.fontFamily = c.family;
        page.appendChild(box);
    });
    var marker = document.createElement('div');
    marker.id = 'marker';
    marker.style.cssText = 'position: absolute; left: 980px; top: 680px; width: 20px; height: 20px;';
    page.appendChild(marker);
    document.body.appendChild(page);
}
function showCells(style, weight, families, colour, text) {
    var page = document.getElementById('cells');
    page.style.fontStyle = style;
    page.style.fontWeight = weight;
    window.cellsReady = false;
    Promise.all(families.map(function (family) {
        return document.fonts.load(style + ' ' + weight + ' 40px ' + family, text);
    })).then(function () {
        document.getElementById('marker').style.background = colour;
        window.cellsReady = true;
    });
}
true
)";

// Every rule of the page's style sheets (imported ones too) that names PT
// Sans or PT Serif: its font-family list, with the rules' selectors.
const char* const kPtRules = R"(
(function () {
    var out = {};
    function walk(rules) {
        Array.from(rules).forEach(function (rule) {
            if (rule.styleSheet)
                walk(rule.styleSheet.cssRules);
            else if (rule.cssRules && !rule.selectorText)
                walk(rule.cssRules);
            else if (rule.selectorText && /PT S(ans|erif)/.test(rule.style.fontFamily))
                (out[rule.style.fontFamily] = out[rule.style.fontFamily] || []).push(rule.selectorText);
        });
    }
    Array.from(document.styleSheets).forEach(function (sheet) { walk(sheet.cssRules); });
    return out;
})()
)";

QImage grab()
{
    return WebPage::instance().window().window()->grabWindow();
}

// Where each child of `container` is, in the window's pixels.
QHash<QString, QRect> childRects(const QString& container)
{
    const QVariantMap boxes =
        WebPage::instance()
            .run(QStringLiteral("(function () { var out = {}; document.querySelectorAll('#%1 > *').forEach("
                                "function (e) { var r = e.getBoundingClientRect();"
                                " out[e.id] = [r.left, r.top, r.width, r.height]; }); return out; })()")
                     .arg(container))
            .toMap();
    QHash<QString, QRect> rects;
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
        const QVariantList r = it.value().toList();
        if (r.size() == 4)
            rects.insert(it.key(), QRect(qRound(r[0].toDouble()), qRound(r[1].toDouble()), qRound(r[2].toDouble()),
                                         qRound(r[3].toDouble())));
    }
    return rects;
}

// A grab of the window once the square at `marker` shows `colour`.
QImage grabShowing(const QRect& marker, QRgb colour)
{
    QImage shot;
    const bool shown = waitUntil([&] {
        shot = grab();
        return !shot.isNull() && (shot.pixel(marker.center()) & 0xffffff) == (colour & 0xffffff);
    }, 20000);
    return shown ? shot : QImage();
}

struct Face
{
    const char* style;
    int weight;
    QRgb marker;
};

const Face kFaces[] = {{"normal", 400, qRgb(255, 0, 0)},
                       {"italic", 400, qRgb(0, 160, 0)},
                       {"normal", 700, qRgb(0, 0, 255)},
                       {"italic", 700, qRgb(255, 0, 255)}};

} // namespace

TEST(PrivateUseLetters, EachFaceOfThePageSerifDrawsEveryLetterAsItsSpelling)
{
    WebPage& page = WebPage::instance();
    page.resize(1000, 700);
    FrameOptions options;
    ASSERT_TRUE(page.open(QUrl(QStringLiteral("tarnolix://openauthor.ru/Author-1?tabId=960")), pageDocument(options)));

    const std::vector<PrivateUseLetter> letters = libraryPrivateUseLetters();
    QJsonArray list;
    QString all;
    for (const PrivateUseLetter& letter : letters) {
        list.append(QJsonObject{{QStringLiteral("letter"), QString(QChar(letter.code))},
                                {QStringLiteral("spelling"), letter.spelling}});
        all += QChar(letter.code) + letter.spelling;
    }
    ASSERT_TRUE(page.run(QString::fromLatin1(kBuildPage).arg(int(kNoGlyph))).toBool());
    page.run(QStringLiteral("buildLetters(%1)")
                 .arg(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));

    // Where each cell is: they stay for every face.
    const QHash<QString, QRect> boxes = childRects(QStringLiteral("letters"));
    const auto rect = [&](const QString& id) { return boxes.value(id); };
    const QRect missingRect = rect(QStringLiteral("missing"));
    const QRect markerRect = rect(QStringLiteral("marker"));
    ASSERT_EQ(missingRect.size(), QSize(60, 64));
    ASSERT_EQ(boxes.size(), int(letters.size()) * 3 + 2);

    for (const Face& face : kFaces) {
        const std::string name = std::string(face.style) + " " + std::to_string(face.weight);
        SCOPED_TRACE(name);
        page.run(QStringLiteral("showFace('%1', %2, '%3', %4)")
                     .arg(QLatin1String(face.style))
                     .arg(face.weight)
                     .arg(QColor(face.marker).name())
                     .arg(jsString(all)));
        ASSERT_TRUE(page.waitFor(QStringLiteral("window.faceReady"), 20000));
        const QImage shot = grabShowing(markerRect, face.marker);
        ASSERT_FALSE(shot.isNull());
        shot.save(screenshotDir() + QStringLiteral("/private-use-letters-%1-%2.png")
                                        .arg(QLatin1String(face.style))
                                        .arg(face.weight));

        const QImage missing = shot.copy(missingRect);
        ASSERT_GT(inkCount(missing), 50) << "the box of a character without a glyph";
        for (std::size_t i = 0; i < letters.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("U+%1").arg(int(letters[i].code), 4, 16).toUpper().toStdString());
            const QImage letter = shot.copy(rect(QStringLiteral("letter%1").arg(i)));
            const QImage spelling = shot.copy(rect(QStringLiteral("spelling%1").arg(i)));
            const QImage base = shot.copy(rect(QStringLiteral("base%1").arg(i)));
            EXPECT_GT(inkCount(letter), 50);
            EXPECT_GE(inkMismatch(letter, missing), 30);
            EXPECT_LE(inkMismatch(letter, spelling), 4);
            EXPECT_GE(inkMismatch(letter, base), 10);
        }
    }
    page.run(QStringLiteral("document.getElementById('letters').remove(); true"));
}

// Text in PT Sans or PT Serif (the body, notes, the cover page, glossaries,
// the converter's and favorites' titles, names and notes) has no glyph for
// the letters: each rule that names either falls back to the face of ours
// that draws them in its style, not to the missing-glyph box.
TEST(PrivateUseLetters, EveryRuleNamingAPtFontDrawsTheLettersFromOurFaces)
{
    WebPage& page = WebPage::instance();
    page.resize(1000, 700);
    FrameOptions options;
    ASSERT_TRUE(page.open(QUrl(QStringLiteral("tarnolix://openauthor.ru/Author-1?tabId=961")), pageDocument(options)));
    ASSERT_TRUE(page.run(QString::fromLatin1(kBuildCells)).toBool());

    const QVariantMap rules = page.run(QString::fromLatin1(kPtRules)).toMap();
    QStringList selectors;
    for (const QVariant& list : rules)
        selectors += list.toStringList();
    for (const char* selector : {"body", ".note", ".cover-book", ".glossary-base", ".converter-title",
                                 ".favorite-item-name", ".favorite-item-ref", ".favorite-item-note-text"})
        EXPECT_TRUE(selectors.contains(QLatin1String(selector))) << selector;

    const std::vector<PrivateUseLetter> letters = libraryPrivateUseLetters();
    QString all;
    for (const PrivateUseLetter& letter : letters)
        all += QChar(letter.code);
    for (auto rule = rules.begin(); rule != rules.end(); ++rule) {
        const QString family = rule.key();
        SCOPED_TRACE((family + QStringLiteral(" in ") + rule.value().toStringList().join(QStringLiteral(", ")))
                         .toStdString());
        const QString ours = family.contains(QLatin1String("PT Sans")) ? QStringLiteral("\"Tarnolix Sans Letters\"")
                                                                        : QStringLiteral("\"Tarnolix Serif\"");
        // Each letter in the rule's list and in our face; a character that
        // no font has in the rule's list.
        QJsonArray cells;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const QString letter{QChar(letters[i].code)};
            cells.append(QJsonObject{{"id", QStringLiteral("rule%1").arg(i)}, {"text", letter}, {"family", family}});
            cells.append(QJsonObject{{"id", QStringLiteral("ours%1").arg(i)}, {"text", letter}, {"family", ours}});
        }
        cells.append(QJsonObject{{"id", "missing"}, {"text", QString(QChar(kNoGlyph))}, {"family", family}});
        page.run(QStringLiteral("buildCells(%1)")
                     .arg(QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact))));
        const QHash<QString, QRect> boxes = childRects(QStringLiteral("cells"));
        ASSERT_EQ(boxes.size(), cells.size() + 1);
        const QRect markerRect = boxes.value(QStringLiteral("marker"));

        for (const Face& face : kFaces) {
            SCOPED_TRACE(std::string(face.style) + " " + std::to_string(face.weight));
            page.run(QStringLiteral("showCells('%1', %2, %3, '%4', %5)")
                         .arg(QLatin1String(face.style))
                         .arg(face.weight)
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{family, ours}).toJson(QJsonDocument::Compact)))
                         .arg(QColor(face.marker).name())
                         .arg(jsString(all)));
            ASSERT_TRUE(page.waitFor(QStringLiteral("window.cellsReady"), 20000));
            const QImage shot = grabShowing(markerRect, face.marker);
            ASSERT_FALSE(shot.isNull());
            shot.save(screenshotDir() + QStringLiteral("/private-use-letters-rule%1-%2-%3.png")
                                            .arg(std::distance(rules.begin(), rule))
                                            .arg(QLatin1String(face.style))
                                            .arg(face.weight));
            const QImage missing = shot.copy(boxes.value(QStringLiteral("missing")));
            for (std::size_t i = 0; i < letters.size(); ++i) {
                SCOPED_TRACE(QStringLiteral("U+%1").arg(int(letters[i].code), 4, 16).toUpper().toStdString());
                const QImage drawn = shot.copy(boxes.value(QStringLiteral("rule%1").arg(i)));
                const QImage ourFace = shot.copy(boxes.value(QStringLiteral("ours%1").arg(i)));
                EXPECT_GT(inkCount(drawn), 50);
                EXPECT_GE(inkMismatch(drawn, missing), 30);
                EXPECT_LE(inkMismatch(drawn, ourFace), 4);
            }
            if (HasFailure())
                return;
        }
    }
    page.run(QStringLiteral("document.getElementById('cells').remove(); true"));
}
