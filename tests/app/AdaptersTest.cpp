// The small objects between the QML interface and the desktop: the tinting
// image provider, the window scale, keeping a window on its screen, the
// resource fonts, the clipboard watcher and the native context menu.
#include "app/ApplicationFonts.h"
#include "app/ClipboardTextFormattingWatcher.h"
#include "app/DPCalculate.h"
#include "app/NativeContextMenu.h"
#include "app/Tarnolix.h"
#include "app/TintedImageProvider.h"
#include "app/WindowGeometry.h"
#include "tests/app/Fakes.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using tarnolix::test::app;
using tarnolix::test::MessageLog;
using tarnolix::test::waitUntil;

// ---- "tinted-svg"

// 48 x 32 with opaque and half-transparent parts in several colours.
const char kIcon48x32[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="32" viewBox="0 0 48 32">
  <rect x="0" y="0" width="24" height="32" fill="#ff0000"/>
  <circle cx="36" cy="16" r="10" fill="#00ff00" fill-opacity="0.5"/>
</svg>)";

// Both values are percent-encoded so that characters with a meaning in a query cannot cut the id
// apart: the colour "#C99C66" travels as "%23C99C66", and an "&" in a path does not start a new
// parameter.
QString tintedId(const QUrl& source, const QString& color)
{
    return QStringLiteral("?source=") + QString::fromLatin1(QUrl::toPercentEncoding(source.toString()))
           + QStringLiteral("&color=") + QString::fromLatin1(QUrl::toPercentEncoding(color));
}

// Each test gets a provider of its own and a temporary directory holding the icon, which is
// removed together with the fixture.
class TintedImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // missing icon.
        ASSERT_TRUE(m_dir.isValid());
        // The file closes when SetUp returns, which flushes it; the provider then reads the
        // complete icon by its path.
        QFile file(m_dir.filePath(QStringLiteral("icon.svg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kIcon48x32);
    }

    QUrl iconUrl() const { return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("icon.svg"))); }

    TintedImageProvider m_provider;
    QTemporaryDir m_dir;
};

TEST_F(TintedImageTest, RefusesWhatItCannotTint)
{
    // One case for each reason to refuse: an unknown colour name, no colour at all, a source that
    // is not a local file, and a local file that does not exist.
    const struct
    {
        QUrl source;
        QString color;
    } cases[] = {
        {iconUrl(), QStringLiteral("no-such-colour")},
        {iconUrl(), QString()},
        {QUrl(QStringLiteral("https://example.invalid/icon.svg")), QStringLiteral("red")},
        {QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.svg"))), QStringLiteral("red")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toString().toStdString() + " " + c.color.toStdString());
        // An impossible size serves as a marker. If it is still there after the call, a refused
        // request has not written to the caller's size.
        QSize size(-7, -7);
        EXPECT_TRUE(m_provider.requestImage(tintedId(c.source, c.color), &size, QSize(24, 0)).isNull());
        EXPECT_EQ(size, QSize(-7, -7));
    }
}

TEST_F(TintedImageTest, OneGivenSideKeepsTheFilesProportions)
{
    // A side of 0 or less counts as not given and is derived from the 48 x 32 file: width 24 gives
    // 24 * 32 / 48 = 16, height 8 gives 8 * 48 / 32 = 12. Width 1 would give 0.67 and must come
    // out as 1, not as an empty image. With neither side given the file's own size is used; with
    // both given they are taken as they are, even when 10 x 30 distorts the picture.
    const struct
    {
        QSize requested;
        QSize expected;
    } cases[] = {
        {QSize(24, 0), QSize(24, 16)}, {QSize(24, -1), QSize(24, 16)}, {QSize(0, 8), QSize(12, 8)},
        {QSize(1, 0), QSize(1, 1)},    {QSize(-1, -1), QSize(48, 32)}, {QSize(10, 30), QSize(10, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested.width() << "x" << c.requested.height());
        QSize size;
        const QImage image = m_provider.requestImage(tintedId(iconUrl(), QStringLiteral("#C99C66")), &size, c.requested);
        // The image and the size reported through the pointer must agree, since the caller may
        // rely on either.
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(size, c.expected);
    }
}

TEST_F(TintedImageTest, EveryPixelTakesTheColourAndKeepsItsAlpha)
{
    const QColor gold(0xC9, 0x9C, 0x66);
    // The null size pointer is part of the test: a caller may leave it out. The conversion to
    // ARGB32 gives both pictures the same pixel format before they are compared.
    const QImage tinted = m_provider.requestImage(tintedId(iconUrl(), gold.name()), nullptr, QSize(24, 0))
                              .convertToFormat(QImage::Format_ARGB32);
    // The same file drawn without tint, at the size the provider should choose for width 24, is
    // the reference for the alpha of every pixel.
    QImageReader reader(iconUrl().toLocalFile());
    reader.setScaledSize(QSize(24, 16));
    const QImage plain = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(tinted.size(), plain.size());

    int opaque = 0;
    int partial = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor want = plain.pixelColor(x, y);
            const QColor got = tinted.pixelColor(x, y);
            ASSERT_EQ(got.alpha(), want.alpha()) << x << "," << y;
            // Opaque pixels must match the colour exactly. Partly transparent ones are compared
            // with a tolerance, and below alpha 64 only the alpha is checked: at alpha 64 half a
            // rounding step already shifts a channel by about 0.5 * 255 / 64 = 2, and fainter
            // pixels drift further.
            if (want.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(got.rgb(), gold.rgb()) << x << "," << y;
            } else if (want.alpha() >= 64) {
                ++partial; // unpremultiplied: off by a rounding step at most
                EXPECT_NEAR(got.red(), gold.red(), 3) << x << "," << y;
                EXPECT_NEAR(got.green(), gold.green(), 3) << x << "," << y;
                EXPECT_NEAR(got.blue(), gold.blue(), 3) << x << "," << y;
            }
        }
    }
    // These counts keep the loop from passing on an empty picture. At 24 x 16 the rectangle covers
    // 12 * 16 = 192 opaque pixels, and the circle of radius 5 about 78 half-transparent ones, so
    // both limits leave ample room.
    EXPECT_GT(opaque, 50);
    EXPECT_GT(partial, 20);
}

TEST_F(TintedImageTest, ReadsResourceIconsAndTheEnginesProviderIsThisOne)
{
    // Both sides are given here, so the result is 20 x 20 whatever the proportions of the icon.
    const QImage image = m_provider.requestImage(
        tintedId(QUrl(QStringLiteral("qrc:/controls/Search.svg")), QStringLiteral("#1F2023")), nullptr, QSize(20, 20));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(20, 20));

    tarnolix::test::QmlWindow window;
    // The cast gives null both when nothing is registered under this name and when the provider is
    // of another type, so a renamed registration fails here.
    EXPECT_NE(dynamic_cast<TintedImageProvider*>(window.engine().imageProvider(QStringLiteral("tinted-svg"))), nullptr);
}

// ---- DPCalculate

// Restores the scale settings a test changes.
class DPCalculateTest : public ::testing::Test
{
protected:
    // The settings belong to the application object that the tests share, so each test starts from
    // known values instead of those left by an earlier one.
    void SetUp() override
    {
        settings().setEnableHighDpiScaling(true);
        settings().setDefaultScale(1.0);
    }
    // TearDown runs after a failed assertion as well, so a broken test does not pass its scale on
    // to the next.
    void TearDown() override
    {
        settings().setEnableHighDpiScaling(true);
        settings().setDefaultScale(1.0);
    }
    static Settings& settings() { return *app().settings(); }
    static QScreen* screen() { return QGuiApplication::primaryScreen(); }
};

TEST_F(DPCalculateTest, HighDpiScalingOffGivesTheDefaultScaleOnAnyScreen)
{
    settings().setEnableHighDpiScaling(false);
    settings().setDefaultScale(1.5);
    for (const QString& name : {QStringLiteral("no such screen"), screen()->name()}) {
        SCOPED_TRACE(name.toStdString());
        DPCalculate scale;
        // The screen name is first set to something else, so that the next call is a real change;
        // setting an unchanged name does nothing.
        scale.setScreenName(QStringLiteral("placeholder"));
        scale.setScreenName(name);
        // With scaling off the screen's part is 1.0 even for the real screen, and dp is 1.0 * 1.5.
        EXPECT_DOUBLE_EQ(scale.defaultDp(), 1.0);
        EXPECT_DOUBLE_EQ(scale.dp(), 1.5);
    }
}

TEST_F(DPCalculateTest, AKnownScreenScalesByItsLogicalDpiAnUnknownOneByOne)
{
    settings().setDefaultScale(2.0);
    MessageLog log;
    DPCalculate scale;
    QSignalSpy nameChanged(&scale, &DPCalculate::screenNameChanged);
    QSignalSpy defaultDpChanged(&scale, &DPCalculate::defaultDpChanged);
    QSignalSpy dpChanged(&scale, &DPCalculate::dpChanged);

    // An unknown screen counts as 1.0, so dp is 1.0 * 2.0. defaultDp already was 1.0, and that is
    // why only dp signals.
    scale.setScreenName(QStringLiteral("nosuch"));
    EXPECT_EQ(nameChanged.count(), 1);
    EXPECT_DOUBLE_EQ(scale.defaultDp(), 1.0);
    EXPECT_DOUBLE_EQ(scale.dp(), 2.0);
    EXPECT_EQ(defaultDpChanged.count(), 0);
    EXPECT_EQ(dpChanged.count(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Screen=nosuch SCREEN NOT FOUND dp=1.000000")));

    scale.setScreenName(QStringLiteral("nosuch")); // the same name: nothing
    EXPECT_EQ(nameChanged.count(), 1);

    // 96 dots per inch is scale 1.0. On a screen with 144 the base would be 1.5 and dp 2.0 * 1.5 =
    // 3.0.
    const double base = screen()->logicalDotsPerInch() / 96.0;
    scale.setScreenName(screen()->name());
    EXPECT_DOUBLE_EQ(scale.defaultDp(), base);
    EXPECT_DOUBLE_EQ(scale.dp(), 2.0 * base);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("logicalDotsPerInch=")));

    // The default scale moves dp only; the switch moves both.
    defaultDpChanged.clear();
    dpChanged.clear();
    // The scale object follows the settings by itself: no call on it is made between the change
    // and the check.
    settings().setDefaultScale(3.0);
    EXPECT_DOUBLE_EQ(scale.dp(), 3.0 * base);
    EXPECT_EQ(dpChanged.count(), 1);
    EXPECT_EQ(defaultDpChanged.count(), 0);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("defaultScale 3.000000")));
    settings().setEnableHighDpiScaling(false);
    EXPECT_DOUBLE_EQ(scale.dp(), 3.0);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("High dpi scaling disabled")));
    // On a screen with 96 dots per inch the switch changes neither value, so there is no signal to
    // count. With a base of 1.5, defaultDp falls from 1.5 to 1.0 and dp from 4.5 to 3.0; the
    // expected 2 for dp includes the signal from the new default scale above.
    if (base != 1.0) {
        EXPECT_EQ(defaultDpChanged.count(), 1);
        EXPECT_EQ(dpChanged.count(), 2);
    }

    // Recomputing the same values signals nothing.
    defaultDpChanged.clear();
    dpChanged.clear();
    scale.updateDp();
    EXPECT_EQ(defaultDpChanged.count(), 0);
    EXPECT_EQ(dpChanged.count(), 0);
}

TEST(DPCalculateEquality, IsRelative)
{
    // The tolerance lies between 1e-13 and 1e-11 of the value. An absolute difference of 1e-7 is
    // nothing next to 1e6 but a tenth of 1e-6, so the same gap gives true in one row and false in
    // the other. Next to 0.0 even 1e-300 counts as different.
    const struct
    {
        double a, b;
        bool equal;
    } cases[] = {
        {1.0, 1.0, true},           {1.0, 1.0 + 1e-13, true}, {1.0, 1.0 + 1e-11, false},
        {1e6, 1e6 + 1e-7, true},    {1e-6, 1.1e-6, false},    {0.0, 0.0, true},
        {0.0, 1e-300, false},       {1.5, 1.25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        // Both orders are tried, since a tolerance taken from one argument alone could depend on
        // which comes first.
        EXPECT_EQ(DPCalculate::fuzzyEqual(c.a, c.b), c.equal);
        EXPECT_EQ(DPCalculate::fuzzyEqual(c.b, c.a), c.equal);
    }
}

// ---- keepOnScreen

TEST(WindowGeometryTest, KeepsANormalWindowInsideTheAvailableArea)
{
    WindowGeometry geometry;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The widths of the window frame are known only once a window has been on screen, so a
    // throwaway window is shown to measure them. Without decorations they are all 0 and the table
    // still holds.
    QWindow probe;
    probe.setGeometry(100, 100, 200, 100);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    const QMargins m = probe.frameMargins();
    probe.close();

    // Every rectangle relative to the area's top left corner.
    const int w = area.width();
    const int h = area.height();
    // The rectangles are client areas, while it is the frame that has to fit. With an area 1920
    // wide and a right frame of 5, a window 300 wide that sticks out on the right must end at x =
    // 1920 - 5 - 300 = 1615. Only the side that sticks out moves, and the size changes only when
    // the window is larger than the area.
    const struct
    {
        const char* name;
        QRect before;
        QRect after;
    } cases[] = {
        {"fits", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"too large", {0, 0, w + 100, h + 50}, {m.left(), m.top(), w - m.left() - m.right(), h - m.top() - m.bottom()}},
        {"past the left edge", {-50, 100, 300, 200}, {m.left(), 100, 300, 200}},
        {"past the right edge", {w - 100, 100, 300, 200}, {w - m.right() - 300, 100, 300, 200}},
        {"past the top edge", {100, -30, 300, 200}, {100, m.top(), 300, 200}},
        {"past the bottom edge", {100, h - 50, 300, 200}, {100, h - m.bottom() - 200, 300, 200}},
        {"past two edges", {w - 10, h - 10, 300, 200}, {w - m.right() - 300, h - m.bottom() - 200, 300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow window;
        window.show();
        const QRect before = c.before.translated(area.topLeft());
        // Placed by its frame: a placement by the client area may be nudged inside.
        window.resize(before.size());
        // The frame's corner lies left of and above the client area by the margins, so subtracting
        // them puts the client area exactly at `before`.
        window.setFramePosition(before.topLeft() - QPoint(m.left(), m.top()));
        // The window system applies a new geometry later, so the test waits. The assertion then
        // makes sure that keepOnScreen starts from the intended place and not from one the window
        // manager chose.
        waitUntil([&] { return window.geometry() == before; }, 1000);
        ASSERT_EQ(window.geometry(), before);
        geometry.keepOnScreen(&window);
        const QRect expected = c.after.translated(area.topLeft());
        waitUntil([&] { return window.geometry() == expected; }, 1000);
        EXPECT_EQ(window.geometry(), expected);
    }
}

TEST(WindowGeometryTest, LeavesMaximisedMinimisedAndHiddenWindowsAlone)
{
    WindowGeometry geometry;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The rectangle sticks out on the left, at the top and on the right, so a normal visible
    // window would be moved. That it stays put below is due to its state alone.
    const QRect offScreen(area.left() - 50, area.top() - 40, area.width() + 200, 100);
    const struct
    {
        const char* name;
        Qt::WindowState state;
        bool shown;
    } cases[] = {
        {"maximised", Qt::WindowMaximized, true},
        {"minimised", Qt::WindowMinimized, true},
        {"hidden", Qt::WindowNoState, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow window;
        window.setGeometry(offScreen);
        if (c.shown)
            window.show();
        window.setWindowState(c.state);
        // The geometry is read after the state was set, because maximising may change it; what
        // counts is that keepOnScreen adds no change of its own.
        const QRect before = window.geometry();
        geometry.keepOnScreen(&window);
        EXPECT_EQ(window.geometry(), before);
        EXPECT_EQ(window.windowState(), c.state);
    }
    geometry.keepOnScreen(nullptr); // nothing to do
}

// ---- fonts

TEST(ApplicationFontsTest, AFontThatFailsIsLoggedAndTheOthersLoad)
{
    // The log has to exist before the fonts load, or the messages would go past it.
    MessageLog log;
    const QStringList families = loadApplicationFonts(
        {QStringLiteral("://font/PTSans-Bold.ttf"), QStringLiteral("://font/no-such-font.ttf"),
         QStringLiteral("://font/PTSans-Italic.ttf")});
    // Three paths give two names: the font that fails leaves no empty entry. The name appears
    // twice because bold and italic are separate files of one family.
    EXPECT_EQ(families, QStringList({QStringLiteral("PT Sans"), QStringLiteral("PT Sans")}));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList({QStringLiteral("Load font '://font/no-such-font.ttf' error")}));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Font families loaded:")));
}

TEST(ApplicationFontsTest, TheResourceFacesArePTSansAndItsLettersFont)
{
    MessageLog log;
    // The list has one entry per loaded file, in loading order: the four faces of PT Sans, then
    // the four of the letters font.
    QStringList expected(QVector<QString>(4, QStringLiteral("PT Sans")).toList());
    expected += QStringList(QVector<QString>(4, QStringLiteral("Tarnolix Sans Letters")).toList());
    EXPECT_EQ(loadApplicationFonts(), expected);
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    for (const QString& family : {QStringLiteral("PT Sans"), QStringLiteral("Tarnolix Sans Letters")}) {
        const QStringList styles = QFontDatabase().styles(family);
        for (const char* style : {"Regular", "Italic", "Bold", "Bold Italic"})
            EXPECT_TRUE(styles.contains(QLatin1String(style))) << style << " " << styles.join(',').toStdString();
    }
    // The letters font is where PT Sans looks first for a letter it lacks,
    // once, however often the fonts load; the default family keeps its own.
    loadApplicationFonts();
    // Qt keeps substitute names in lower case, hence the filter that ignores case and the expected
    // spelling. Exactly one entry after two loads shows that the second load added no duplicate.
    EXPECT_EQ(QFont::substitutes(QStringLiteral("PT Sans")).filter(QStringLiteral("Tarnolix Sans Letters"), Qt::CaseInsensitive),
              QStringList{QStringLiteral("tarnolix sans letters")});
    EXPECT_TRUE(QFont::substitutes(QGuiApplication::font().family()).isEmpty());
}

// ---- clipboard watcher

TEST(ClipboardWatcherTest, LeavesPlainTextOnlyWhileTheTabsViewHasTheFocus)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ClipboardTextFormattingWatcher watcher(app());
    auto tab = std::make_unique<TabStatus>();
    // With a null `text` the clipboard gets HTML alone, as some sources supply it. The clipboard
    // takes ownership of the data object, so it is not deleted here.
    auto putHtml = [clipboard](const char* html, const char* text) {
        auto* data = new QMimeData;
        data->setHtml(QString::fromUtf8(html));
        if (text)
            data->setText(QString::fromUtf8(text));
        clipboard->setMimeData(data);
    };

    // Clearing needs both a current tab and the focus in its web view; each of the last two rows
    // takes away one of them and expects the HTML to stay.
    const struct
    {
        const char* name;
        bool hasTab;
        bool focused;
        const char* text;
        bool cleared;
        const char* expected;
    } cases[] = {
        {"focused, with its text", true, true, "Бхагавад-гита 2.13", true, "Бхагавад-гита 2.13"},
        {"focused, HTML alone", true, true, nullptr, true, "Бхагавад-гита 2.13"},
        {"the focus elsewhere", true, false, "Бхагавад-гита 2.13", false, nullptr},
        {"no current tab", false, true, "Бхагавад-гита 2.13", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tab->setWebViewActiveFocus(c.focused);
        app().setCurTabStatus(c.hasTab ? tab.get() : nullptr);
        MessageLog log;
        QSignalSpy changed(clipboard, &QClipboard::dataChanged);
        putHtml("<p>Бхагавад-гита <b>2.13</b></p>", c.text);
        // Nothing is waited for: the watcher must have replaced the content by the time
        // setMimeData returns.
        EXPECT_EQ(clipboard->mimeData()->hasHtml(), !c.cleared);
        if (c.cleared) {
            // In the row without its own text, the expected string has to be drawn from the HTML
            // with the tags removed.
            EXPECT_EQ(clipboard->text(), QString::fromUtf8(c.expected));
            // Its own change carries no HTML: two changes, one log line.
            EXPECT_EQ(changed.count(), 2);
            EXPECT_EQ(log.texts(QtInfoMsg), QStringList({QStringLiteral("Clipboar text formatting was cleared")}));
        } else {
            EXPECT_EQ(changed.count(), 1);
            EXPECT_TRUE(log.texts(QtInfoMsg).isEmpty());
        }
    }
    // The application object outlives this test, so it must let go of the tab before the tab is
    // destroyed.
    app().setCurTabStatus(nullptr);
}

// ---- native context menu

TEST(NativeContextMenuTest, AClickedEntryEmitsItsIndexAndTheMenuCloses)
{
    NativeContextMenu native;
    QSignalSpy triggered(&native, &NativeContextMenu::triggered);
    QSignalSpy hidden(&native, &NativeContextMenu::aboutToHide);
    QSignalSpy visibleChanged(&native, &NativeContextMenu::visibleChanged);
    // The entries cover the defaults too: without "enabled" an entry can be clicked, and without
    // "index" it still gets an action.
    const QVariantList entries = {
        QVariantMap{{"text", "Вырезать"}, {"index", 0}, {"enabled", false}},
        QVariantMap{{"text", "Копировать"}, {"index", 1}},
        QVariantMap{{"separator", true}},
        QVariantMap{{"text", "Без номера"}},
    };
    native.open(entries);
    // A QPointer turns null when the menu is deleted, which lets the test see the deletion without
    // touching freed memory.
    QPointer<QMenu> menu = native.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(native.visible());
    EXPECT_EQ(visibleChanged.count(), 1);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Вырезать"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());

    // A real click at the centre of the entry goes through the menu's own mouse handling,
    // including its closing, which trigger() would leave out.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(actions[1]).center());
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.at(0).at(0).toInt(), 1);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(native.visible());
    // The owner lets go of the menu at once, whereas the deletion itself waits for the event loop.
    EXPECT_EQ(native.menu(), nullptr);
    EXPECT_EQ(visibleChanged.count(), 2);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); })); // deleted once hidden

    // An entry without an index gives 0; opening again closes the menu shown.
    native.open(entries);
    menu = native.menu();
    ASSERT_NE(menu, nullptr);
    // trigger() does not close the menu, so it is still shown when the next open() has to replace
    // it. The entry stands at position 3 but reports 0, which shows that the number comes from
    // "index" and not from the position.
    menu->actions()[3]->trigger();
    EXPECT_EQ(triggered.last().at(0).toInt(), 0);
    native.open(entries);
    EXPECT_EQ(hidden.count(), 2);
    EXPECT_NE(native.menu(), menu);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));

    // An empty list closes the menu that is shown and opens none in its place.
    native.open({});
    EXPECT_FALSE(native.visible());
    EXPECT_EQ(hidden.count(), 3);
}

TEST(NativeContextMenuTest, AMenuOutlivingItsOwnerIsDeletedAndNeverReachesIt)
{
    // The pointers are declared outside the block so that they can be used after the owner is
    // gone.
    QPointer<QMenu> menu;
    QAction* action = nullptr;
    {
        NativeContextMenu native;
        native.open({QVariantMap{{"text", "Вставить"}, {"index", 2}}});
        menu = native.menu();
        ASSERT_NE(menu, nullptr);
        action = menu->actions().constFirst();
    }
    // `action` is a plain pointer that lives only as long as the menu, so the menu's survival is
    // asserted before the action is used.
    ASSERT_FALSE(menu.isNull());
    action->trigger(); // its owner is gone: nothing may reach it
    // No event loop runs in this test, so the pending deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
}

} // namespace
