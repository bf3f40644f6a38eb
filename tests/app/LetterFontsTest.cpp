// The fonts that draw the private-use letters of the library's Russian text:
// every face the program serves ("Tarnolix Serif" to the pages, "Tarnolix
// Sans Letters" to the window and the pages) has each letter of the
// converter's tables and the search folding table, the serif draws each as
// its Cyrillic IAST spelling set in the same face, and the window's text,
// typed or shown, takes the letters from the letters font.
#include "app/ApplicationFonts.h"
#include "pages/WebResources.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/InkImages.h"
#include "tests/support/PrivateUseLetters.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace tarnolix::test;

struct Face
{
    const char* path;
    const char* family;
    bool bold;
    bool italic;
};

const Face kSerifFaces[] = {
    {":/web/css/fonts/TarnolixSerif-Regular.woff2", "Tarnolix Serif", false, false},
    {":/web/css/fonts/TarnolixSerif-Italic.woff2", "Tarnolix Serif", false, true},
    {":/web/css/fonts/TarnolixSerif-Bold.woff2", "Tarnolix Serif", true, false},
    {":/web/css/fonts/TarnolixSerif-BoldItalic.woff2", "Tarnolix Serif", true, true},
};

const Face kLetterFaces[] = {
    {":/font/TarnolixSansLetters-Regular.ttf", "Tarnolix Sans Letters", false, false},
    {":/font/TarnolixSansLetters-Italic.ttf", "Tarnolix Sans Letters", false, true},
    {":/font/TarnolixSansLetters-Bold.ttf", "Tarnolix Sans Letters", true, false},
    {":/font/TarnolixSansLetters-BoldItalic.ttf", "Tarnolix Sans Letters", true, true},
    {":/web/css/fonts/TarnolixSansLetters-Regular.woff2", "Tarnolix Sans Letters", false, false},
    {":/web/css/fonts/TarnolixSansLetters-Italic.woff2", "Tarnolix Sans Letters", false, true},
    {":/web/css/fonts/TarnolixSansLetters-Bold.woff2", "Tarnolix Sans Letters", true, false},
    {":/web/css/fonts/TarnolixSansLetters-BoldItalic.woff2", "Tarnolix Sans Letters", true, true},
};

QByteArray resource(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string hex(char16_t code)
{
    return QStringLiteral("U+%1").arg(int(code), 4, 16, QLatin1Char('0')).toUpper().toStdString();
}

// `text` laid out in `font` and drawn black on white, its baseline where
// every letter of a face lands in the same place.
QImage drawn(const QFont& font, const QString& text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QImage image(220, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(60, 30));
    return image;
}

TEST(LetterFonts, EveryServedFaceHasEveryPrivateUseLetterOfTheLibrary)
{
    initWebResources();
    const std::vector<PrivateUseLetter> letters = libraryPrivateUseLetters();
    // Both sources gave theirs: the converter's Ā and the folding table's л.
    const auto has = [&](char16_t code) {
        return std::any_of(letters.begin(), letters.end(), [&](const PrivateUseLetter& l) { return l.code == code; });
    };
    ASSERT_TRUE(has(0xF50E) && has(0xF115) && has(0xF107) && has(0xF10D));

    std::vector<Face> faces(std::begin(kSerifFaces), std::end(kSerifFaces));
    faces.insert(faces.end(), std::begin(kLetterFaces), std::end(kLetterFaces));
    for (const Face& face : faces) {
        SCOPED_TRACE(face.path);
        const QRawFont font(resource(face.path), 64);
        ASSERT_TRUE(font.isValid());
        // A modified font may not keep its original name.
        EXPECT_EQ(font.familyName(), QString::fromLatin1(face.family));
        EXPECT_EQ(font.style() == QFont::StyleItalic, face.italic);
        EXPECT_EQ(font.weight() >= QFont::Bold, face.bold);
        const QPainterPath missing = font.pathForGlyph(0);
        for (const PrivateUseLetter& letter : letters) {
            SCOPED_TRACE(hex(letter.code));
            EXPECT_TRUE(font.supportsCharacter(uint(letter.code)));
            const QVector<quint32> glyphs = font.glyphIndexesForString(QString(QChar(letter.code)));
            ASSERT_EQ(glyphs.size(), 1);
            EXPECT_NE(glyphs[0], 0u);
            const QPainterPath path = font.pathForGlyph(glyphs[0]);
            EXPECT_FALSE(path.isEmpty());
            EXPECT_NE(path, missing);
        }
    }
}

// The serif's letters are its own letters and marks where its mark
// positioning puts them: drawn alone, each matches its spelling set in the
// same face (the shaper placing the marks), and not its bare base letter.
TEST(LetterFonts, EachSerifLetterLooksAsItsSpellingInTheSameFace)
{
    initWebResources();
    std::vector<int> ids;
    for (const Face& face : kSerifFaces)
        ids.push_back(QFontDatabase::addApplicationFontFromData(resource(face.path)));
    ASSERT_EQ(std::count(ids.begin(), ids.end(), -1), 0);

    const std::vector<PrivateUseLetter> letters = libraryPrivateUseLetters();
    for (const Face& face : kSerifFaces) {
        SCOPED_TRACE(face.path);
        QFont font(QString::fromLatin1(face.family));
        font.setPixelSize(100);
        font.setBold(face.bold);
        font.setItalic(face.italic);
        font.setStyleStrategy(QFont::NoFontMerging);
        font.setHintingPreference(QFont::PreferNoHinting);
        // The face asked for draws them (no other face, no synthesised style).
        QTextLayout probe(QStringLiteral("\uF115"), font);
        probe.beginLayout();
        probe.createLine();
        probe.endLayout();
        const QList<QGlyphRun> runs = probe.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].rawFont().familyName(), QString::fromLatin1(face.family));
        EXPECT_EQ(runs[0].rawFont().style() == QFont::StyleItalic, face.italic);
        EXPECT_EQ(runs[0].rawFont().weight() >= QFont::Bold, face.bold);

        for (const PrivateUseLetter& letter : letters) {
            SCOPED_TRACE(hex(letter.code));
            const QImage image = drawn(font, QString(QChar(letter.code)));
            const QImage spelled = drawn(font, letter.spelling);
            const QImage base = drawn(font, letter.spelling.left(1));
            EXPECT_GT(inkCount(image), 500);
            EXPECT_LE(inkMismatch(image, spelled), 6);
            EXPECT_GE(inkMismatch(image, base), 40);
            if (HasFailure()) {
                image.save(screenshotDir() + QStringLiteral("/letter-fonts-%1.png").arg(int(letter.code), 0, 16));
                spelled.save(screenshotDir() + QStringLiteral("/letter-fonts-%1-spelled.png").arg(int(letter.code), 0, 16));
                return;
            }
        }
    }
    for (const int id : ids)
        QFontDatabase::removeApplicationFont(id);
}

// The window's text in PT Sans (the controls' font, or named) finds every
// letter in the letters font, in every style (PT Sans draws its own Ā at
// U+F50E); plain text in the default family (the trees' labels) finds them
// there through fontconfig; typed letters too.
TEST(LetterFonts, TheWindowsTextTakesTheLettersFromTheLettersFont)
{
    QmlWindow window; // loads the program's fonts as the program does
    ASSERT_TRUE(window.loadData(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
Window {
    width: 1000; height: 260; color: "white"
    Column {
        x: 10; y: 10; spacing: 10
        TextField { objectName: "field"; width: 980; font.pixelSize: 22; focus: true }
        Label { objectName: "label"; font.pixelSize: 22; color: "black" }
        Text { objectName: "plain"; font.pixelSize: 22 }
        Text { objectName: "bold"; font.pixelSize: 22; font.bold: true; font.family: "PT Sans" }
        Text { objectName: "italic"; font.pixelSize: 22; font.italic: true; font.family: "PT Sans" }
    }
}
)")) << window.warnings().join('\n').toStdString();
    ASSERT_TRUE(window.show());

    QString all;
    for (const PrivateUseLetter& letter : libraryPrivateUseLetters())
        all += QChar(letter.code);
    const QString text = QStringLiteral("Светильник: ") + all;

    // Typed into the field, one key each, as a keyboard layout sends them.
    auto* field = window.find(QStringLiteral("field"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 10000));
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window.window(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    EXPECT_EQ(field->property("text").toString(), text);

    const QString letters = QString::fromLatin1(kLettersFontFamily);
    for (const char* name : {"field", "label", "plain", "bold", "italic"}) {
        SCOPED_TRACE(name);
        auto* item = window.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        if (item != field)
            item->setProperty("text", text);
        const QFont font = item->property("font").value<QFont>();
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int lettersDrawn = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QString family = run.rawFont().familyName();
            EXPECT_EQ(run.glyphIndexes().count(0u), 0) << family.toStdString();
            if (family.compare(letters, Qt::CaseInsensitive) == 0) {
                lettersDrawn += run.glyphIndexes().size();
                EXPECT_EQ(run.rawFont().weight() >= QFont::Bold, font.bold());
                EXPECT_EQ(run.rawFont().style() == QFont::StyleItalic, font.italic());
            }
        }
        // All but Ā, which PT Sans has; the default font of plain text has it
        // from the letters font too.
        EXPECT_GE(lettersDrawn, all.size() - 1);
    }
    EXPECT_FALSE(window.screenshot(QStringLiteral("letter-fonts-window")).isEmpty());
}

} // namespace
