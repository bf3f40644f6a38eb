// The private-use letters of the library's Russian text on a page, in a real
// web view: in each face of "Tarnolix Serif" every letter draws, not as the
// box of a character no font has, and looks as its Cyrillic IAST spelling
// set beside it, not as its bare base letter.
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

QImage grab()
{
    return WebPage::instance().window().window()->grabWindow();
}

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

    // Where each cell is, in the window's pixels: they stay for every face.
    const QVariantMap boxes =
        page.run(QStringLiteral("(function () { var out = {}; document.querySelectorAll('#letters > *').forEach("
                                "function (e) { var r = e.getBoundingClientRect();"
                                " out[e.id] = [r.left, r.top, r.width, r.height]; }); return out; })()"))
            .toMap();
    const auto rect = [&](const QString& id) {
        const QVariantList r = boxes.value(id).toList();
        return r.size() == 4 ? QRect(qRound(r[0].toDouble()), qRound(r[1].toDouble()), qRound(r[2].toDouble()),
                                     qRound(r[3].toDouble()))
                             : QRect();
    };
    const QRect missingRect = rect(QStringLiteral("missing"));
    const QRect markerRect = rect(QStringLiteral("marker"));
    ASSERT_EQ(missingRect.size(), QSize(60, 64));
    ASSERT_EQ(boxes.size(), int(letters.size()) * 3 + 2);

    struct Face
    {
        const char* style;
        int weight;
        QRgb marker;
    } faces[] = {{"normal", 400, qRgb(255, 0, 0)},
                 {"italic", 400, qRgb(0, 160, 0)},
                 {"normal", 700, qRgb(0, 0, 255)},
                 {"italic", 700, qRgb(255, 0, 255)}};
    for (const Face& face : faces) {
        const std::string name = std::string(face.style) + " " + std::to_string(face.weight);
        SCOPED_TRACE(name);
        page.run(QStringLiteral("showFace('%1', %2, '%3', %4)")
                     .arg(QLatin1String(face.style))
                     .arg(face.weight)
                     .arg(QColor(face.marker).name())
                     .arg(jsString(all)));
        ASSERT_TRUE(page.waitFor(QStringLiteral("window.faceReady"), 20000));
        QImage shot;
        ASSERT_TRUE(waitUntil([&] {
            shot = grab();
            return !shot.isNull() && (shot.pixel(markerRect.center()) & 0xffffff) == (face.marker & 0xffffff);
        }, 20000));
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
