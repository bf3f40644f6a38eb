// The QML control library (qrc:/controls) in windows of the program's window
// base, inside the real application object under the X server, driven by
// real mouse and key input; the gallery of every control is written to the
// screenshots folder at the default scales 1.0 and 1.5.
#include "app/Tarnolix.h"
#include "tests/app_controls/SignalClock.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace tarnolix::test;

namespace {

// Expected colours of the controls' states. Property checks compare them exactly, while checks on
// grabbed images go through pixelsOfColour, which accepts a difference of 2 per channel.
const QColor kStatic(0xED, 0xED, 0xEE);
const QColor kHover(0xF8, 0xE5, 0x71);
const QColor kActive(0xEF, 0xC8, 0x69);
const QColor kPressed(0xEE, 0xBB, 0x3E);
// Derived with darker() and not written as a literal: a factor of 150 divides the HSV value by
// 1.5, so the brightest channel falls from 238 to about 159. QColor compares its channels in 16
// bits, and a literal rounded to 8 bits could miss an exact comparison.
const QColor kDisabled = QColor(0xED, 0xED, 0xEE).darker(150);
const QColor kDarkGold(0xB7, 0x8A, 0x54);
const QColor kLightGold(0xC9, 0x9C, 0x66);
const QColor kBlackText(0x1F, 0x20, 0x23);
const QColor kGrayText(0xA9, 0xAA, 0xAD);
const QColor kLightBlack(0x3A, 0x3C, 0x40);

// A window of the program's window base holding `body`.
QByteArray windowWith(const char* body)
{
    // The body lands inside the root object, whose closing brace is appended after it. Properties
    // a test declares at the top of its body therefore belong to the window itself and can be read
    // or set through m_quick, as `floored` and `iconColor` are.
    return QByteArray(R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarnolix 1.0
import "qrc:/"
import "qrc:/controls"
TarnolixWindow {
    width: 640; height: 420; visible: true
    color: Constants.lightBlack
    // The style defaults of the program's controls.
    font.family: "PT Sans"
    palette.window: "#3A3C40"
    palette.windowText: "#EDEDEE"
    palette.text: "#1F2023"
    palette.highlight: "#C99C66"
    palette.mid: "#A9AAAD"
    palette.dark: "#848588"
)") + body + "\n}\n";
}

// Gives the point in scene coordinates, which are the window coordinates that QTest's mouse
// functions expect. It uses the item's geometry at the time of the call, so the layout must have
// placed the item before.
QPoint centreOf(const QQuickItem* item)
{
    // An item of 32 by 32 at (20, 20) gives (36, 36); toPoint() rounds fractions to whole pixels.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A property that does not exist yields an invalid colour. That equals none of the constants
// above, so a misspelt name fails an equality check instead of passing it.
QColor colorOf(const QObject* object, const char* property)
{
    return object->property(property).value<QColor>();
}

// Pixels of `image` inside `rect` within 2 of `color` in every channel.
int pixelsOfColour(const QImage& image, const QRect& rect, const QColor& color)
{
    // The rectangle must lie inside the image and counts in image pixels. Callers pass scene
    // coordinates, which match image pixels only at a device pixel ratio of 1.
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=. For
    // QRect(50, 45, 40, 30) the loops cover y 45 to 74 and x 50 to 89, which is 1200 pixels.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= 2 && std::abs(c.green() - color.green()) <= 2
                && std::abs(c.blue() - color.blue()) <= 2)
                ++count;
        }
    }
    return count;
}

// An item below `root` in the item tree (views' delegates have no QObject parent there).
QQuickItem* descendant(QQuickItem* root, const QString& objectName)
{
    // Depth first: a child is compared, then its whole subtree is searched before the next
    // sibling. If a name occurs twice, the first one in that order is returned; null means that no
    // item has it.
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem* found = descendant(child, objectName))
            return found;
    }
    return nullptr;
}

// The area an item covers in the window, for counting its pixels in a grabbed image.
// toAlignedRect() rounds outwards, so pixels on a fractional edge are counted too.
QRect sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Every control below `root` shows the colour of its state: its colour
// change (an animation of "shownColor" towards "stateColor") is over.
bool coloursSettled(QQuickItem* root)
{
    // Items without a "shownColor" are passed over, since property() returns an invalid QVariant
    // for them, but their children are still searched. One control that is still changing makes
    // the whole tree unsettled.
    for (QQuickItem* child : root->childItems()) {
        const QVariant shown = child->property("shownColor");
        if (shown.isValid() && shown.value<QColor>() != child->property("stateColor").value<QColor>())
            return false;
        if (!coloursSettled(child))
            return false;
    }
    return true;
}

// The scale settings of a test, restored afterwards; the screen's DPI is
// pinned to 96 (CMake), so dp is the default scale.
// A menu is opened once its fade-in is over; the fade runs on the window's
// frames, and the first menu of a process waits for the renderer's new
// shaders.
testing::AssertionResult opened(QObject* menu)
{
    // "opened" turns true only when the enter transition has finished, whereas "visible" is
    // already true during it. The failure text gives "visible" so that a menu which never appeared
    // can be told from one stuck in its transition.
    if (waitUntil([&] { return menu->property("opened").toBool(); }, 10000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not opened; visible: " << menu->property("visible").toBool();
}

// Shared fixture: a test passes a QML body to open() and then drives the window with the helpers
// below. The gallery test loads its own file through m_window and leaves m_quick unset, so it must
// not call those helpers.
class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings belong to the application object that the tests share, so each test sets
        // its starting point here. At scale 1.0 one unit is one pixel, which the fixed sizes and
        // positions in the tests count on.
        settings().setEnableHighDpiScaling(true);
        settings().setDefaultScale(1.0);
    }
    void TearDown() override { settings().setDefaultScale(1.0); }

    static Settings& settings() { return *app().settings(); }

    bool open(const char* body)
    {
        // show() is tried only when the QML has loaded. Both failures, like a window that never
        // becomes active, reach the test as false.
        if (!m_window.loadData(windowWith(body)) || !m_window.show())
            return false;
        m_quick = m_window.window();
        // Menus close when their window's activation changes: let it settle first.
        if (!QTest::qWaitForWindowActive(m_quick))
            return false;
        // A warning collected up to this point fails the opening, so a broken binding in a test's
        // body stops the test here and not at a later, less telling check. Many callers print the
        // warnings with the failure.
        return m_window.warnings().isEmpty();
    }
    // Finds by objectName, so the names in a test body must be ASCII and unique within the window.
    QQuickItem* item(const char* name) const { return m_window.find(QString::fromLatin1(name)); }
    void moveTo(const QPoint& point) { QTest::mouseMove(m_quick, point); }
    // The bottom right corner, (638, 418) in the 640 by 420 window. The test bodies place their
    // controls near the top left, so no control is hovered there.
    void moveAway() { moveTo(QPoint(m_quick->width() - 2, m_quick->height() - 2)); }
    void clickOn(const QQuickItem* target, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_quick, button, Qt::NoModifier, centreOf(target));
    }
    // Menus open where the window system's pointer is; test input leaves it
    // alone. Moves it and lets its motion arrive.
    void pointerTo(const QPoint& point)
    {
        // QCursor works in screen coordinates, while the tests give window coordinates. The
        // request goes to the window system and takes effect later, so the wait runs until the
        // reported position matches.
        const QPoint global = m_quick->mapToGlobal(point);
        QCursor::setPos(global);
        ASSERT_TRUE(waitUntil([&] { return QCursor::pos() == global; }, 10000));
    }

    QmlWindow m_window;
    // Null until open() has loaded and shown a window; the mouse and key helpers dereference it
    // without a check.
    QQuickWindow* m_quick = nullptr;
};

// ---- the gallery

TEST_F(ControlsTest, GalleryOfEveryControlAtTheDefaultScales)
{
    // The pointer away from every control, so nothing shows hovered.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(screen.bottomRight() - QPoint(5, 5));
    ASSERT_TRUE(m_window.load(QUrl::fromLocalFile(QStringLiteral(TARNOLIX_TEST_SOURCE_DIR "/tests/app_controls/Gallery.qml"))));
    ASSERT_TRUE(m_window.show());
    EXPECT_TRUE(m_window.warnings().isEmpty()) << m_window.warnings().join('\n').toStdString();
    QQuickWindow* window = m_window.window();
    QQuickItem* eng = m_window.find(QStringLiteral("engCatalog"));
    ASSERT_NE(eng, nullptr);
    // At scale 1.0 the icon is 32 pixels wide. The same icon must measure 48 at scale 1.5 further
    // down, as 32 * 1.5 = 48.
    EXPECT_EQ(window->property("dp").toDouble(), 1.0);
    EXPECT_EQ(eng->width(), 32);
    // A screenshot is taken only after the colour animations are over; otherwise the picture would
    // depend on how far they had got.
    ASSERT_TRUE(waitUntil([&] { return coloursSettled(window->contentItem()); }, 10000));
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-gallery-scale-1.0")).isEmpty());

    // The tabs in the dark colour mode: a current tab in book mode.
    settings().setColorMode(TarnolixConstants::Dark);
    // A local object whose address is handed to the application. The current tab status goes back
    // to null before the test ends, so that the application does not keep a pointer to a destroyed
    // object.
    TabStatus bookTab;
    bookTab.setBookMode(true);
    app().setCurTabStatus(&bookTab);
    ASSERT_EQ(app().currentColorMode(), TarnolixConstants::Dark);
    ASSERT_TRUE(waitUntil([&] { return coloursSettled(window->contentItem()); }, 10000));
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-gallery-dark-tabs")).isEmpty());
    app().setCurTabStatus(nullptr);

    // The window follows the reader's default scale at once.
    settings().setDefaultScale(1.5);
    EXPECT_EQ(window->property("dp").toDouble(), 1.5);
    // Only dp follows the setting; defaultDp stays at 1.0, so the two must not be used for one
    // another.
    EXPECT_EQ(window->property("defaultDp").toDouble(), 1.0);
    // Once the layout has placed it again.
    EXPECT_TRUE(waitUntil([&] { return eng->width() == 48; }, 10000)) << eng->width();
    ASSERT_TRUE(waitUntil([&] { return coloursSettled(window->contentItem()); }, 10000));
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-gallery-scale-1.5")).isEmpty());
    EXPECT_TRUE(m_window.warnings().isEmpty()) << m_window.warnings().join('\n').toStdString();
}

TEST_F(ControlsTest, WindowBaseRoundsUnitsToPixels)
{
    // The scale is changed before the window is made, so the bindings are evaluated with 1.25 from
    // the start.
    settings().setDefaultScale(1.25);
    ASSERT_TRUE(open(R"(
    property real floored: dpFloor(7)
    property real ceiled: dpCeil(7)
    SVGButton { objectName: "svg"; source: "qrc:/controls/Search.svg"; sourceSize: Qt.size(13, 10) }
)"));
    EXPECT_EQ(m_quick->property("floored").toDouble(), 8); // 8.75
    EXPECT_EQ(m_quick->property("ceiled").toDouble(), 9);
    // ceil(13 * 1.25 + 2 * floor(3 * 1.25)) by ceil(10 * 1.25 + 6)
    QQuickItem* svg = item("svg");
    // Width: 13 * 1.25 = 16.25, plus twice floor(3.75) = 6, makes 22.25, rounded up to 23. Height:
    // 12.5 + 6 = 18.5, rounded up to 19. Rounding the parts up first would give 25 for the width.
    EXPECT_EQ(svg->implicitWidth(), 23);
    EXPECT_EQ(svg->implicitHeight(), 19);
}

// ---- tinted icons

// The icon fills the box inside the paddings in its colour, whatever the
// characters of its file's path, follows a colour change, and draws
// nothing without a source.
TEST_F(ControlsTest, SvgColorDrawsItsIconInTheBoxInItsColour)
{
    // The directory and the icon in it are deleted when this object goes out of scope, so it has
    // to outlive every frame that may load the icon.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // These characters have a meaning in URLs or markup. An unescaped # would begin a fragment and
    // a bare % an escape sequence, so the path survives only if each step encodes and decodes it
    // properly.
    const QString path = dir.filePath(QStringLiteral("a&b #1%.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
    // QFile buffers what is written. Without closing it first, the QML engine could read an empty
    // or partial file.
    file.close();
    // The pieces join into one QML string literal: the first raw string ends before the opening
    // quote, the encoded URL follows, and the second raw string begins with the closing quote.
    const QByteArray body = QByteArray(R"(
    property color iconColor: "#C99C66"
    property url iconSource: )") + '"' + QUrl::fromLocalFile(path).toEncoded() + R"("
    SVGColor { objectName: "icon"; x: 40; y: 40; width: 60; height: 40; color: iconColor; source: iconSource
               leftPadding: 10; rightPadding: 10; topPadding: 5; bottomPadding: 5 }
)";
    ASSERT_TRUE(open(body.constData())) << m_window.warnings().join('\n').toStdString();
    // The item starts at (40, 40) and measures 60 by 40. Paddings of 10 at the sides and 5 above
    // and below leave 40 by 30 pixels at (50, 45).
    const QRect box(50, 45, 40, 30);
    // Reaches 10 pixels beyond the item on each side. Equal counts here and in the box mean that
    // the icon fills the box and paints nothing outside it.
    const QRect around(30, 30, 80, 60);
    // Each call grabs a new frame, so it can be used as the condition of a wait. The pair holds
    // the count inside the box first and the count in the wider area second.
    const auto count = [&](const QColor& colour) {
        const QImage image = m_quick->grabWindow();
        return std::make_pair(pixelsOfColour(image, box, colour), pixelsOfColour(image, around, colour));
    };
    EXPECT_EQ(count(kLightGold), std::make_pair(40 * 30, 40 * 30));

    m_quick->setProperty("iconColor", kBlackText);
    EXPECT_TRUE(waitUntil([&] { return count(kBlackText) == std::make_pair(40 * 30, 40 * 30); }, 5000));
    // The wait above has shown that the new colour fills the box; this shows that no pixel of the
    // old colour is left around it.
    EXPECT_EQ(count(kLightGold).second, 0);

    m_quick->setProperty("iconSource", QUrl());
    EXPECT_TRUE(waitUntil([&] { return count(kBlackText).second == 0; }, 5000));
    EXPECT_TRUE(m_window.warnings().isEmpty()) << m_window.warnings().join('\n').toStdString();
}

// ---- state colours

TEST_F(ControlsTest, StateColoursFollowTheOrderOfStates)
{
    ASSERT_TRUE(open(R"(
    Column {
        x: 20; y: 20; spacing: 8
        TextButton { objectName: "text"; text: "TextButton"; checkable: true }
        IconButton { objectName: "icon"; svgSource: "qrc:/controls/IconInfo.svg"; text: "IconButton"; checkable: true }
        IconButtonEx { objectName: "iconEx"; svgSource: "qrc:/controls/IconInfo.svg"; text: "IconButtonEx" }
        BlankButton { objectName: "blank"; text: "BlankButton"; checkable: true }
        DarkGoldButton { objectName: "darkGold"; text: "DarkGoldButton"; checkable: true }
        SVGButton { objectName: "svg"; source: "qrc:/controls/IconSettingsGray.svg"; sourceSize: Qt.size(40, 40); checkable: true }
        SVGSimpleButton { objectName: "simple"; source: "qrc:/controls/FavoritesButton.svg"; width: 32; height: 32 }
        VSimpleTextButton { objectName: "simpleText"; text: "VSimpleTextButton" }
    }
)")) << m_window.warnings().join('\n').toStdString();

    // Expected "stateColor" per control. Pressed outranks hovered, and checked outranks hovered in
    // every row but "iconEx", whose colours ignore the checked state. "blank" and "darkGold" keep
    // their plain colour when disabled, while the others turn to the darker grey.
    const struct
    {
        const char* name;
        QColor plain, hovered, pressed, checked, checkedHovered, disabled;
    } cases[] = {
        {"text", kStatic, kHover, kPressed, kActive, kActive, kDisabled},
        {"icon", kStatic, kHover, kPressed, kActive, kActive, kDisabled},
        {"iconEx", kStatic, kHover, kPressed, kStatic, kHover, kDisabled},
        {"blank", kStatic, kHover, kPressed, kActive, kActive, kStatic},
        {"darkGold", kDarkGold, kActive, kPressed, kActive, kActive, kDarkGold},
        {"svg", kStatic, kHover, kPressed, kActive, kActive, kDisabled},
        {"simple", kStatic, kHover, kPressed, kActive, kActive, kDisabled},
        {"simpleText", kStatic, kHover, kPressed, kActive, kActive, kDisabled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* control = item(c.name);
        ASSERT_NE(control, nullptr);
        const QPoint centre = centreOf(control);
        // The pointer still rests wherever the previous step left it, so it is moved off before
        // the plain colour is read.
        moveAway();
        // "stateColor" is read straight after the input, without waiting: it switches at once, and
        // only "shownColor" runs through the animation.
        EXPECT_EQ(colorOf(control, "stateColor"), c.plain);
        moveTo(centre);
        EXPECT_EQ(colorOf(control, "stateColor"), c.hovered);
        QTest::mousePress(m_quick, Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(colorOf(control, "stateColor"), c.pressed);
        // Released outside: no click.
        moveAway();
        QTest::mouseRelease(m_quick, Qt::LeftButton, Qt::NoModifier, QPoint(m_quick->width() - 2, m_quick->height() - 2));
        // The checked state must still be off here, because the next step sets it by hand and
        // expects the colour change to come from that alone.
        ASSERT_FALSE(control->property("checked").toBool());
        control->setProperty("checked", true);
        EXPECT_EQ(colorOf(control, "stateColor"), c.checked);
        moveTo(centre);
        EXPECT_EQ(colorOf(control, "stateColor"), c.checkedHovered);
        moveAway();
        // Unchecked before it is disabled, so the colour read next belongs to the disabled state
        // alone.
        control->setProperty("checked", false);
        control->setEnabled(false);
        moveTo(centre);
        EXPECT_EQ(colorOf(control, "stateColor"), c.disabled);
        // A press on a disabled control must not bring up the pressed colour. The release that
        // follows keeps the mouse button from staying down for the next control.
        QTest::mousePress(m_quick, Qt::LeftButton, Qt::NoModifier, centre);
        EXPECT_EQ(colorOf(control, "stateColor"), c.disabled);
        QTest::mouseRelease(m_quick, Qt::LeftButton, Qt::NoModifier, centre);
        moveAway();
    }

    // The drawn icon takes the colour once the 200 ms change is over.
    QQuickItem* svg = item("svg");
    EXPECT_TRUE(waitUntil([&] { return colorOf(svg, "shownColor") == kDisabled; }, 10000));
    // The loop has left every control disabled, so the icon is drawn in the disabled colour. The
    // check asks for a minimum and not an exact number, as smoothed edges blend with the
    // background and are not counted.
    EXPECT_GT(pixelsOfColour(m_quick->grabWindow(), sceneRect(svg), kDisabled), 100);
    svg->setEnabled(true);
    // No events are handled between enabling the control and this read, so the animation cannot
    // have reached its end. An equal colour here would mean that the change is not animated at
    // all.
    EXPECT_NE(colorOf(svg, "shownColor"), kStatic); // still changing
    EXPECT_TRUE(waitUntil([&] { return colorOf(svg, "shownColor") == kStatic; }, 10000));
    const QImage image = m_quick->grabWindow();
    EXPECT_GT(pixelsOfColour(image, sceneRect(svg), kStatic), 100);
    EXPECT_EQ(pixelsOfColour(image, sceneRect(svg), kDisabled), 0);
}

TEST_F(ControlsTest, SimpleButtonsClickAndCheckOnlyWhileEnabled)
{
    ASSERT_TRUE(open(R"(
    SVGSimpleButton { objectName: "simple"; x: 20; y: 20; width: 32; height: 32; autoCheckable: true
                      source: "qrc:/controls/FavoritesButton.svg"; accessibleName: "Избранное" }
    VSimpleTextButton { objectName: "simpleText"; x: 20; y: 80; text: "VSimpleTextButton"; autoCheckable: true }
    IconButtonEx { objectName: "iconEx"; x: 20; y: 140; svgSource: "qrc:/controls/IconInfo.svg"; text: "Ex" }
)"));
    for (const char* name : {"simple", "simpleText"}) {
        SCOPED_TRACE(name);
        QQuickItem* control = item(name);
        // The signal is named by string because it is declared in QML and has no C++ member to
        // point to.
        QSignalSpy clicked(control, SIGNAL(clicked()));
        clickOn(control);
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_TRUE(control->property("checked").toBool());
        clickOn(control);
        EXPECT_FALSE(control->property("checked").toBool());
        control->setEnabled(false);
        clickOn(control);
        // Two clicks while enabled, checking and unchecking, give a count of 2. The third click
        // falls on the disabled control and must leave both the count and the checked state as
        // they were.
        EXPECT_EQ(clicked.count(), 2);
        EXPECT_FALSE(control->property("checked").toBool());
    }
    // The loop left the button disabled. Calling the method goes past mouse handling, so this
    // shows that trigger() itself respects the disabled state.
    QMetaObject::invokeMethod(item("simple"), "trigger"); // disabled: nothing
    EXPECT_FALSE(item("simple")->property("checked").toBool());

    // IconButtonEx checks by a click and turns its arrow.
    QQuickItem* ex = item("iconEx");
    QQuickItem* arrow = ex->findChild<QQuickItem*>(QStringLiteral("indicator"));
    ASSERT_NE(arrow, nullptr);
    clickOn(ex);
    EXPECT_TRUE(ex->property("checked").toBool());
    // The rotation is animated, so the end angle is waited for and not read right after the click.
    EXPECT_TRUE(waitUntil([&] { return arrow->rotation() == 180; }, 3000));
    clickOn(ex);
    EXPECT_TRUE(waitUntil([&] { return arrow->rotation() == 0; }, 3000));
}

// ---- SearchField

class SearchFieldTest : public ControlsTest
{
protected:
    // The base class sets the scale first, since the window is built with it. If the assertion
    // fails, GoogleTest does not run the test body, so the tests need not check again that the
    // window opened.
    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_TRUE(open(R"(
    SearchField { objectName: "field"; x: 20; y: 20; width: 300 }
    InputField { objectName: "other"; x: 20; y: 100; width: 200 }
)")) << m_window.warnings().join('\n').toStdString();
        m_field = item("field");
        // A spy needs its sender when it is constructed, and the field exists only after open().
        // Hence the pointers, filled here and not as plain members.
        m_accepted = std::make_unique<QSignalSpy>(m_field, SIGNAL(accepted()));
        m_cancelled = std::make_unique<QSignalSpy>(m_field, SIGNAL(cancelClicked()));
    }

    // The field's current text, read anew from the QML property on each call.
    QString text() const { return m_field->property("text").toString(); }
    // A key press and release sent straight to the window, drawing nothing
    // between and running no timer: QTest's key clicks process events after
    // each key, where a slow frame lets the typing timer report a part.
    void typeLetter(QChar letter)
    {
        // Latin letters get their Qt key code, so 'm' becomes Qt::Key_A + 12. For other letters,
        // such as Cyrillic ones, the key is unknown and only the event's text carries the letter.
        const QString text(letter);
        const int key = letter >= QLatin1Char('a') && letter <= QLatin1Char('z')
                            ? Qt::Key_A + (letter.unicode() - 'a')
                            : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        // sendEvent() delivers before it returns, so the events may live on the stack and the text
        // has changed by the time the caller goes on. The window passes the keys to its focused
        // item, so the field must have the focus first.
        QCoreApplication::sendEvent(m_quick, &press);
        QCoreApplication::sendEvent(m_quick, &release);
    }

    // No report is due: the typing timer, the only source of a later
    // report, has stopped.
    bool noReportDue() const
    {
        // A timer that cannot be found makes the condition stay false, so a renamed object fails
        // the check after 10 seconds instead of passing it. Events are handled while waiting, so a
        // report that was pending has arrived by the time this returns true, and the count can
        // then be compared exactly.
        QObject* timer = m_field->findChild<QObject*>(QStringLiteral("typingTimer"));
        return waitUntil([&] { return timer && !timer->property("running").toBool(); }, 10000);
    }

    QQuickItem* m_field = nullptr;
    std::unique_ptr<QSignalSpy> m_accepted;
    std::unique_ptr<QSignalSpy> m_cancelled;
};

TEST_F(SearchFieldTest, TypingIsReportedOnce100MsAfterTheLastKey)
{
    // The keys go to whichever item has the focus, so the field is clicked first.
    clickOn(m_field);
    ASSERT_TRUE(m_field->hasActiveFocus());
    // Three keys at once: each press goes straight to the focused field, with
    // no frame drawn between them.
    SignalClock edits(m_field, SIGNAL(textChanged()));
    SignalClock reports(m_field, SIGNAL(accepted()));
    for (const char key : {'a', 't', 'm'}) {
        typeLetter(key);
        EXPECT_EQ(m_accepted->count(), 0);
    }
    ASSERT_EQ(edits.times.size(), 3);
    // Guards the premise of the test: the three edits lie within one delay, so they must be
    // gathered into a single report.
    ASSERT_LT(edits.times.last() - edits.times.first(), 100);
    // The recorded times are compared only after both clocks say that they are settled; the first
    // condition alone would show merely that a report was sent.
    ASSERT_TRUE(waitUntil([&] { return m_accepted->count() > 0 && reports.settled() && edits.settled(); }, 2000));
    ASSERT_EQ(reports.times.size(), 1);
    // 100 ms on the timers' clock, less the one step it may count early.
    EXPECT_GE(reports.times.first() - edits.times.last(), 100 - reports.largestStep());
    ASSERT_TRUE(noReportDue());
    EXPECT_EQ(m_accepted->count(), 1);
    EXPECT_EQ(text(), QStringLiteral("atm"));

    // A key within the 100 ms starts the wait again.
    SignalClock laterEdits(m_field, SIGNAL(textChanged()));
    SignalClock laterReports(m_field, SIGNAL(accepted()));
    // The spy has been counting since SetUp(), so the second part of the test works with the
    // difference from this number.
    const int reportedBefore = m_accepted->count();
    typeLetter('a');
    QTest::qWait(60); // the reader's pause between the keys
    // A busy machine can stretch the pause past the 100 ms: then the first
    // key was rightly reported on its own. Counted by order, not by the
    // clock: a report and the next key can fall within one of its steps.
    const int early = m_accepted->count() - reportedBefore;
    typeLetter('n');
    ASSERT_EQ(laterEdits.times.size(), 2);
    ASSERT_TRUE(noReportDue());
    ASSERT_TRUE(waitUntil([&] { return laterReports.settled() && laterEdits.settled(); }, 2000));
    // If the first key was already reported, the pause must really have lasted the full delay. A
    // shorter one would mean that the report came too soon.
    if (early > 0) {
        EXPECT_GE(laterEdits.times[1] - laterEdits.times[0], 100 - laterReports.largestStep());
    }
    // One report when the second key came within the delay, two when the first key had been
    // reported on its own before it.
    ASSERT_EQ(laterReports.times.size(), early + 1);
    // The delay runs from the second key, not from the first: the last report must follow the
    // later edit by the full 100 ms, less the clock's step.
    EXPECT_GE(laterReports.times.last() - laterEdits.times[1], 100 - laterReports.largestStep());
    // From here on this holds the expected total; it is raised along with each report that a step
    // should cause.
    int reported = m_accepted->count();

    // reset() clears without a report.
    QMetaObject::invokeMethod(m_field, "reset");
    EXPECT_TRUE(text().isEmpty());
    // Clearing changes the text too and could start the typing timer. Waiting for it to stop shows
    // that no late report follows.
    ASSERT_TRUE(noReportDue());
    EXPECT_EQ(m_accepted->count(), reported);

    // Return reports at once and stops the pending report.
    typeLetter('x');
    QTest::keyClick(m_quick, Qt::Key_Return);
    // Return must report without any wait. After the timer has stopped the count must still be the
    // same; otherwise the letter 'x' would be reported a second time.
    EXPECT_EQ(m_accepted->count(), ++reported);
    ASSERT_TRUE(noReportDue());
    EXPECT_EQ(m_accepted->count(), reported);

    // Without acceptedOnTextChanged only Return and the search button report.
    m_field->setProperty("acceptedOnTextChanged", false);
    typeLetter('y');
    ASSERT_TRUE(noReportDue());
    EXPECT_EQ(m_accepted->count(), reported);
    clickOn(m_field->findChild<QQuickItem*>(QStringLiteral("searchButton")));
    EXPECT_EQ(m_accepted->count(), reported + 1);
}

TEST_F(SearchFieldTest, TheClearButtonEmptiesTheFieldAndLeavesItFocused)
{
    // The button belongs to the field as a child object and is found by name in it, not in the
    // whole window.
    QQuickItem* clear = m_field->findChild<QQuickItem*>(QStringLiteral("clearButton"));
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible()); // no text
    clickOn(m_field);
    // Six letters sent without handling events in between, so they lead to one report, which is
    // waited for below.
    for (const QChar letter : QStringLiteral("дхарма"))
        typeLetter(letter);
    // The button fades in, so the test waits for full opacity before it goes on to use it.
    ASSERT_TRUE(waitUntil([&] { return clear->isVisible() && clear->opacity() == 1.0; }, 3000));
    // The report for the typed word has to be in before the clear button is clicked. Then a count
    // that stays at 1 afterwards proves that clearing sends only cancelClicked.
    ASSERT_TRUE(waitUntil([&] { return m_accepted->count() == 1; }, 3000));

    // The field without the focus gets it back.
    clickOn(item("other"));
    ASSERT_FALSE(m_field->hasActiveFocus());
    EXPECT_TRUE(waitUntil([&] { return colorOf(m_field, "color") == kGrayText; }, 3000)); // out of focus mode
    clickOn(clear);
    EXPECT_EQ(m_cancelled->count(), 1);
    EXPECT_TRUE(text().isEmpty());
    EXPECT_TRUE(m_field->hasActiveFocus());
    ASSERT_TRUE(noReportDue());
    EXPECT_EQ(m_accepted->count(), 1);
    EXPECT_TRUE(waitUntil([&] { return !clear->isVisible(); }, 3000));

    // The text never runs under the buttons.
    EXPECT_GE(m_field->property("rightPadding").toDouble(), m_field->width() - clear->x());
}

// ---- menus

TEST_F(ControlsTest, VMenuIsAsWideAsItsWidestShownItem)
{
    // The hidden entry has the longest text on purpose: a menu that measured all its entries would
    // come out too wide.
    ASSERT_TRUE(open(R"(
    VMenu {
        id: menu
        objectName: "menu"
        VMenuItem { objectName: "short"; text: "Копировать" }
        VMenuItem { objectName: "long"; visible: false
                    text: "Пункт с очень длинным названием, которое здесь никогда не показывается" }
        VMenuSeparator { objectName: "separator" }
        VMenuItem { objectName: "medium"; text: "Открыть ссылку в новой вкладке"; icon.source: "qrc:/TabItem/new_tab.svg" }
    }
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.RightButton; onClicked: menu.open() }
)")) << m_window.warnings().join('\n').toStdString();
    // A menu is a popup and not an item, so it is looked up as a QObject, while its entries are
    // items.
    QObject* menu = m_window.find<QObject>(QStringLiteral("menu"));
    QQuickItem* shortItem = m_window.find(QStringLiteral("short"));
    QQuickItem* longItem = m_window.find(QStringLiteral("long"));
    QQuickItem* medium = m_window.find(QStringLiteral("medium"));
    ASSERT_TRUE(menu && shortItem && longItem && medium);

    // Both the real pointer and the click need the same point: the menu takes its position from
    // the pointer, which the synthetic click does not move.
    pointerTo(QPoint(100, 80));
    QTest::mouseClick(m_quick, Qt::RightButton, Qt::NoModifier, QPoint(100, 80));
    ASSERT_TRUE(opened(menu));
    // Opened at the mouse.
    EXPECT_EQ(menu->property("x").toInt(), 100);
    EXPECT_EQ(menu->property("y").toInt(), 80);
    const double padding = menu->property("leftPadding").toDouble() + menu->property("rightPadding").toDouble();
    // Confirms that the entries differ as the test needs: the hidden one is widest, then "medium",
    // then "short". Only then does the width check below show which entry set the width.
    EXPECT_GT(longItem->implicitWidth(), medium->implicitWidth());
    EXPECT_GT(medium->implicitWidth(), shortItem->implicitWidth());
    // The width is the widest shown entry plus both paddings, but at least 200.
    EXPECT_EQ(menu->property("width").toDouble(), std::max(200.0, medium->implicitWidth() + padding));
    // A hidden entry must also give up its height, or it would leave a gap in the menu.
    EXPECT_EQ(longItem->height(), 0);
    EXPECT_GT(medium->implicitWidth() + padding, 200.0) << "the fixture needs a medium item wider than the background";
    // Opened: the menu's opening transition is over.
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-vmenu")).isEmpty());

    // A click on an entry triggers it and closes the menu.
    QSignalSpy triggered(medium, SIGNAL(triggered()));
    clickOn(medium);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }, 3000));
}

TEST_F(ControlsTest, TextContextMenuCopiesOnlyASelection)
{
    ASSERT_TRUE(open(R"(
    InputField { objectName: "field"; x: 20; y: 20; width: 320; text: "Бхагавад-гита как она есть" }
)")) << m_window.warnings().join('\n').toStdString();
    QQuickItem* field = item("field");
    // The field exposes a helper object here, which exists from the start. The menu itself is a
    // separate object that appears later.
    QObject* contextMenu = field->property("textContextMenu").value<QObject*>();
    ASSERT_NE(contextMenu, nullptr);
    // The menu is made on the first right click.
    EXPECT_EQ(m_window.find<QObject>(QStringLiteral("textContextMenu")), nullptr);
    EXPECT_FALSE(contextMenu->property("menuVisible").toBool());

    // No selection: copy and cut disabled, paste offered.
    pointerTo(centreOf(field));
    // The menu and its entries are looked up only after this click, since they did not exist
    // before.
    clickOn(field, Qt::RightButton);
    QObject* menu = m_window.find<QObject>(QStringLiteral("textContextMenu"));
    QQuickItem* copy = m_window.find(QStringLiteral("copyItem"));
    QQuickItem* cut = m_window.find(QStringLiteral("cutItem"));
    QQuickItem* paste = m_window.find(QStringLiteral("pasteItem"));
    ASSERT_TRUE(menu && copy && cut && paste);
    ASSERT_TRUE(opened(menu));
    EXPECT_TRUE(contextMenu->property("menuVisible").toBool());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_TRUE(paste->isEnabled());
    QTest::keyClick(m_quick, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }, 3000));
    // The "closing" flag must be back to false once the menu is gone.
    EXPECT_FALSE(contextMenu->property("closing").toBool());

    // A selection: copy enabled, and the selection stays drawn while the menu is open.
    clickOn(field);
    // Home puts the cursor before the first letter, and 13 steps to the right with Shift select
    // the 13 characters of the first word, hyphen included.
    QTest::keyClick(m_quick, Qt::Key_Home);
    for (int i = 0; i < 13; ++i)
        QTest::keyClick(m_quick, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(field->property("selectedText").toString(), QStringLiteral("Бхагавад-гита"));
    // x = 300 lies within the field, which spans 20 to 340, so the right click goes to the field
    // and must leave the selection as it is.
    pointerTo(QPoint(300, 30));
    QTest::mouseClick(m_quick, Qt::RightButton, Qt::NoModifier, QPoint(300, 30));
    ASSERT_TRUE(opened(menu));
    EXPECT_TRUE(copy->isEnabled());
    // A text field normally drops its selection when it loses the active focus. The property is on
    // only while the menu is open, so copying still finds the text; it must be off again after the
    // menu has closed.
    EXPECT_TRUE(field->property("persistentSelection").toBool());
    EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("Бхагавад-гита"));
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-text-context-menu")).isEmpty());
    // Emptied first, so that the text found afterwards can only have come from this click.
    QGuiApplication::clipboard()->clear();
    clickOn(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Бхагавад-гита"));
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }, 3000));
    EXPECT_FALSE(field->property("persistentSelection").toBool());

    // A left click still reaches the field.
    clickOn(field);
    EXPECT_TRUE(field->property("selectedText").toString().isEmpty());
    EXPECT_FALSE(menu->property("visible").toBool());
}

TEST_F(ControlsTest, LeftMenuToolTipShowsAfterAMomentWhileHoveredAndHidesOnPressUntilLeft)
{
    ASSERT_TRUE(open(R"(
    FavoritesButton { objectName: "favorites"; x: 20; y: 40 }
)"));
    QQuickItem* button = item("favorites");
    QObject* tip = m_window.find<QObject>(QStringLiteral("toolTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Избранное"));
    // Started before the pointer moves, so the measured time can be longer than the tip's wait but
    // not shorter.
    QElapsedTimer hovered;
    hovered.start();
    moveTo(centreOf(button));
    EXPECT_FALSE(tip->property("visible").toBool()) << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return tip->property("opened").toBool(); }, 10000));
    // Its timer may fire up to 5% early.
    EXPECT_GE(hovered.elapsed(), 500 - 25) << "shown before its moment";
    // Beside the button, 2 units to its right, centred on it.
    EXPECT_EQ(tip->property("x").toDouble(), button->width() + 2);
    // The vertical centres are compared with half a unit of tolerance, because centring can leave
    // a fraction.
    EXPECT_NEAR(tip->property("y").toDouble() + tip->property("height").toDouble() / 2, button->height() / 2, 0.5);
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-left-menu-tooltip")).isEmpty());
    QTest::mousePress(m_quick, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    EXPECT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); }, 3000));
    QTest::mouseRelease(m_quick, Qt::LeftButton, Qt::NoModifier, centreOf(button));
    // The click did what the reader wanted: the tip would only cover what
    // it opened. It stays hidden while the pointer rests on the button:
    // watched for longer than the tip's delay.
    QTest::qWait(900);
    EXPECT_FALSE(tip->property("visible").toBool()) << "the tip came back after the click";

    // Left and hovered again, the button shows its name again.
    moveAway();
    // The pointer had to leave first: the press hides the tip for as long as the pointer stays on
    // the button, and only a new hover shows it again.
    moveTo(centreOf(button));
    EXPECT_TRUE(waitUntil([&] { return tip->property("opened").toBool(); }, 2000));
}

// ---- choosers

TEST_F(ControlsTest, VComboBoxNeverListsTheCurrentEntry)
{
    ASSERT_TRUE(open(R"(
    VComboBox {
        objectName: "combo"; x: 20; y: 20; width: 200
        textRole: "name"
        model: ListModel {
            ListElement { name: "Русский" }
            ListElement { name: "English" }
            ListElement { name: "Sanskrit" }
        }
        currentIndex: 1
    }
)")) << m_window.warnings().join('\n').toStdString();
    QQuickItem* combo = item("combo");
    QObject* popup = m_window.find<QObject>(QStringLiteral("comboPopup"));
    ASSERT_TRUE(combo && popup);
    EXPECT_EQ(combo->property("displayText").toString(), QStringLiteral("English"));

    // The popup's content is the list view, from which the entries are searched by their names
    // "entry0" to "entry2".
    QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(list, nullptr);
    auto entry = [&](int index) { return descendant(list, QStringLiteral("entry%1").arg(index)); };
    // Two rounds show that the hidden entry follows the choice: the first begins at index 1 and
    // picks 0, the second begins at 0 and picks 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clickOn(combo);
        // Open, grown to its entries (over 100 ms) and with every entry made:
        // the list makes its delegates at its next polish, not with its size.
        ASSERT_TRUE(waitUntil(
            [&] {
                return popup->property("opened").toBool() && list->height() > 40
                       && popup->property("height").toDouble() == popup->property("implicitHeight").toDouble()
                       && entry(0) && entry(1) && entry(2);
            },
            1000));
        // Read after the popup has opened and before the click, as the choice changes it.
        const int current = combo->property("currentIndex").toInt();
        for (int i = 0; i < 3; ++i) {
            QQuickItem* row = entry(i);
            ASSERT_NE(row, nullptr) << i;
            // The row of the current entry stays in the list, invisible and 1 unit high, so the
            // other rows keep the index they have in the model.
            EXPECT_EQ(row->isVisible(), i != current) << i;
            if (i == current) {
                EXPECT_EQ(row->height(), 1);
            }
            EXPECT_EQ(row->property("text").toString(),
                      QStringList({QStringLiteral("Русский"), QStringLiteral("English"), QStringLiteral("Sanskrit")})[i]);
        }
        // Opens right under the field, as wide.
        EXPECT_EQ(popup->property("y").toDouble(), combo->height());
        EXPECT_EQ(popup->property("width").toDouble(), combo->width());
        if (round == 0) {
            EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-combobox-open")).isEmpty());
        }
        clickOn(entry(round == 0 ? 0 : 2));
        ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }, 3000));
        EXPECT_EQ(combo->property("currentIndex").toInt(), round == 0 ? 0 : 2);
    }
    EXPECT_EQ(combo->property("displayText").toString(), QStringLiteral("Sanskrit"));
}

TEST_F(ControlsTest, ScaleControlBoundsAndShowsThePercentage)
{
    ASSERT_TRUE(open(R"(
    ScaleControl { objectName: "scale"; x: 20; y: 20 }
)"));
    QQuickItem* control = item("scale");
    QQuickItem* minus = m_window.find(QStringLiteral("minusButton"));
    QQuickItem* plus = m_window.find(QStringLiteral("plusButton"));
    QQuickItem* value = m_window.find(QStringLiteral("value"));
    ASSERT_TRUE(control && minus && plus && value);
    // The lower bound is 0.5 and the upper 3.0, and the button at a bound is disabled. 2.9999
    // stands for a value just short of the bound: it is shown as 300% and counts as having reached
    // it.
    const struct
    {
        double scale;
        bool minusEnabled, plusEnabled;
        const char* text;
    } cases[] = {
        {0.5, false, true, "50%"}, {0.75, true, true, "75%"}, {1.25, true, true, "125%"},
        {2.9999, true, false, "300%"}, {3.0, true, false, "300%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        control->setProperty("scale", c.scale);
        EXPECT_EQ(minus->isEnabled(), c.minusEnabled);
        EXPECT_EQ(plus->isEnabled(), c.plusEnabled);
        EXPECT_EQ(value->property("text").toString(), QString::fromLatin1(c.text));
    }
    // The value's room only grows.
    const double widest = value->width();
    control->setProperty("scale", 0.5);
    // "50%" needs less room than "300%", so a width that followed the text would shrink here and
    // move the button beside it.
    EXPECT_EQ(value->width(), widest);

    control->setProperty("scale", 1.0);
    QSignalSpy plusClicked(control, SIGNAL(plusClicked()));
    QSignalSpy minusClicked(control, SIGNAL(minusClicked()));
    clickOn(plus);
    clickOn(minus);
    EXPECT_EQ(plusClicked.count(), 1);
    EXPECT_EQ(minusClicked.count(), 1);
    control->setProperty("scale", 0.5);
    clickOn(minus);
    // At the lower bound the minus button is disabled, so the click adds nothing to the one
    // counted before.
    EXPECT_EQ(minusClicked.count(), 1);
}

TEST_F(ControlsTest, VSwitcherChecksTheButtonOfTheCurrentValue)
{
    ASSERT_TRUE(open(R"(
    VSwitcher { objectName: "switcher"; x: 20; y: 20; text: "Язык"; text1: "Русский"; text2: "English"
                value1: "ru"; value2: "en"; currentValue: "ru" }
)"));
    QQuickItem* switcher = item("switcher");
    QQuickItem* first = m_window.find(QStringLiteral("button1"));
    QQuickItem* second = m_window.find(QStringLiteral("button2"));
    // The signal carries the value of the clicked button, here "en" for the second one.
    QSignalSpy clicked(switcher, SIGNAL(clicked(QVariant)));
    EXPECT_TRUE(first->property("checked").toBool());
    EXPECT_FALSE(second->property("checked").toBool());
    clickOn(second);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), QStringLiteral("en"));
    EXPECT_EQ(switcher->property("currentValue").toString(), QStringLiteral("ru")); // not autoChecked
    // With this switch on, the same click also stores the value. Before, the switcher only
    // reported it and left the change to its owner.
    switcher->setProperty("autoChecked", true);
    clickOn(second);
    EXPECT_EQ(switcher->property("currentValue").toString(), QStringLiteral("en"));
    EXPECT_TRUE(second->property("checked").toBool());
    EXPECT_FALSE(first->property("checked").toBool());
}

TEST_F(ControlsTest, CheckBoxesShowTheirStates)
{
    ASSERT_TRUE(open(R"(
    VCheckBox { objectName: "check"; x: 20; y: 20; text: "Санскрит" }
    CheckBoxIndicator { objectName: "indicator"; x: 20; y: 80 }
)"));
    QQuickItem* check = item("check");
    QQuickItem* mark = check->findChild<QQuickItem*>(QStringLiteral("checkMark"));
    ASSERT_NE(mark, nullptr);
    clickOn(check);
    EXPECT_TRUE(check->property("checked").toBool());
    // 15 less two borders less 2
    EXPECT_TRUE(waitUntil([&] { return mark->width() == 11; }, 3000));
    clickOn(check);
    // Unchecking shrinks the mark to a width of 0 over time, so the end is waited for.
    EXPECT_TRUE(waitUntil([&] { return mark->width() == 0; }, 3000));

    QQuickItem* indicator = item("indicator");
    QQuickItem* checkedMark = indicator->findChild<QQuickItem*>(QStringLiteral("checkedMark"));
    QQuickItem* partialMark = indicator->findChild<QQuickItem*>(QStringLiteral("partialMark"));
    QSignalSpy clicked(indicator, SIGNAL(clicked()));
    // The two marks exclude each other: a partial state shows only the partial mark, a checked one
    // only the check mark, and an unchecked one neither.
    const struct
    {
        Qt::CheckState state;
        bool checkedShown, partialShown;
    } cases[] = {{Qt::Unchecked, false, false}, {Qt::PartiallyChecked, false, true}, {Qt::Checked, true, false}};
    for (const auto& c : cases) {
        indicator->setProperty("checkState", int(c.state));
        EXPECT_EQ(checkedMark->isVisible(), c.checkedShown) << c.state;
        EXPECT_EQ(partialMark->isVisible(), c.partialShown) << c.state;
    }
    EXPECT_EQ(partialMark->width(), 9);
    EXPECT_EQ(checkedMark->width(), 11);
    // The loop ended with the checked state, so an indicator that toggled itself would no longer
    // be checked after this click.
    clickOn(indicator);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(indicator->property("checkState").toInt(), int(Qt::Checked)); // the owner decides
}

// ---- fields

TEST_F(ControlsTest, InputFieldErrorWithReservedSpaceKeepsItsHeight)
{
    ASSERT_TRUE(open(R"(
    Column {
        x: 20; y: 20; spacing: 10
        InputFieldError { objectName: "reserved"; width: 260; reserveErrorSpace: true; errorText: "Неверный пароль" }
        InputFieldError { objectName: "plain"; width: 260; errorText: "Неверный пароль" }
    }
)"));
    for (const char* name : {"reserved", "plain"}) {
        SCOPED_TRACE(name);
        QQuickItem* control = item(name);
        QQuickItem* field = control->findChild<QQuickItem*>(QStringLiteral("field"));
        QQuickItem* label = control->findChild<QQuickItem*>(QStringLiteral("errorLabel"));
        const bool reserved = control->property("reserveErrorSpace").toBool();
        // The height without an error is the yardstick for the rest of the loop, so it is read
        // before the error is set.
        const double calm = control->implicitHeight();
        // With reserved space the control is always taller than its field, by the label's height
        // but at least 34. Without it, the control is exactly as high as the field.
        EXPECT_EQ(calm, reserved ? field->height() + std::max(34.0, label->implicitHeight()) : field->implicitHeight());
        EXPECT_FALSE(label->isVisible());

        control->setProperty("error", true);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->y(), field->height());
        EXPECT_EQ(colorOf(label, "color"), QColor(0xDE, 0x78, 0x61));
        // Reserved space already holds the label, so nothing moves. The plain control grows by the
        // label's height and shrinks back when the error is cleared.
        if (reserved)
            EXPECT_EQ(control->implicitHeight(), calm);
        else
            EXPECT_EQ(control->implicitHeight(), field->height() + label->implicitHeight());
        // The field's frame: 2 units in the error colour.
        EXPECT_TRUE(field->property("useBorderSettings").toBool());
        EXPECT_EQ(field->property("borderWidth").toDouble(), 2);
        EXPECT_EQ(colorOf(field, "borderColor"), QColor(0xDE, 0x78, 0x61));
        control->setProperty("error", false);
        EXPECT_FALSE(field->property("useBorderSettings").toBool());
        EXPECT_EQ(control->implicitHeight(), calm);
    }
}

// ---- tabs

TEST_F(ControlsTest, BKTabButtonShowsItsTabAndClosesIt)
{
    // Set before opening, since the background colours checked below are those of the dark mode.
    settings().setColorMode(TarnolixConstants::Dark);
    ASSERT_TRUE(open(R"(
    property QtObject searchTab: QtObject {
        property QtObject pageStatus: QtObject { property string tabTitle: "Поиск: атма" }
        property bool pageStatusIsSearch: true
    }
    Row {
        x: 20; y: 20; spacing: 2
        BKTabButton { objectName: "current"; width: 200; checked: true; tabStatus: searchTab }
        BKTabButton { objectName: "other"; width: 200 }
        BKTabButton { objectName: "narrow"; width: 80; tabStatus: searchTab }
    }
)")) << m_window.warnings().join('\n').toStdString();
    QQuickItem* current = item("current");
    QQuickItem* other = item("other");
    QQuickItem* narrow = item("narrow");
    auto part = [](QQuickItem* tab, const char* name) { return tab->findChild<QQuickItem*>(QString::fromLatin1(name)); };

    EXPECT_EQ(current->property("text").toString(), QStringLiteral("Поиск: атма"));
    EXPECT_TRUE(other->property("text").toString().isEmpty()); // no tab status
    EXPECT_TRUE(part(current, "searchIcon")->isVisible());
    EXPECT_FALSE(part(other, "searchIcon")->isVisible());
    EXPECT_EQ(colorOf(part(current, "title"), "color"), kBlackText);
    EXPECT_EQ(colorOf(part(other, "title"), "color"), QColor(0xED, 0xED, 0xEE));

    // The close button shows on the current tab and on a hovered one.
    EXPECT_TRUE(part(current, "closeButton")->isVisible());
    EXPECT_FALSE(part(other, "closeButton")->isVisible());
    moveTo(centreOf(other));
    EXPECT_TRUE(waitUntil([&] { return part(other, "closeButton")->opacity() == 1.0; }, 3000));
    // The hover colour of the close button depends on the tab: yellow on the dark tabs, but dark
    // on the current one, whose background is itself light.
    EXPECT_EQ(colorOf(part(other, "closeButton"), "colorHover"), kHover);
    EXPECT_EQ(colorOf(part(current, "closeButton"), "colorHover"), kLightBlack);
    moveAway();
    EXPECT_TRUE(waitUntil([&] { return !part(other, "closeButton")->isVisible(); }, 3000));

    // Background: the colour mode picks the current tab's colour.
    auto background = [](QQuickItem* tab) { return tab->property("background").value<QQuickItem*>(); };
    EXPECT_EQ(colorOf(background(other), "color"), kBlackText);
    EXPECT_EQ(colorOf(background(current), "color"), kActive);
    // The same tab takes another background once the application's current tab is in book mode,
    // and goes back when there is no current tab. Setting null also keeps the application from
    // holding the address of this local object.
    TabStatus bookTab;
    bookTab.setBookMode(true);
    app().setCurTabStatus(&bookTab);
    EXPECT_EQ(colorOf(background(current), "color"), kDarkGold);
    app().setCurTabStatus(nullptr);
    EXPECT_EQ(colorOf(background(current), "color"), kActive);

    // A narrow tab puts the search icon at its left edge and elides the title.
    QQuickItem* narrowTitle = part(narrow, "title");
    EXPECT_EQ(part(narrow, "searchIcon")->x(), 0);
    // An implicit width larger than the actual one means that the title did not fit into the 80
    // units and was cut.
    EXPECT_LT(narrowTitle->width(), narrowTitle->implicitWidth());
    EXPECT_GT(part(current, "searchIcon")->x(), 0); // centred with the title

    QSignalSpy closed(current, SIGNAL(closeClicked()));
    clickOn(part(current, "closeButton"));
    EXPECT_EQ(closed.count(), 1);
}

// A search tab's title echoes the reader's query: markup in it is shown as
// typed, never rendered (nor an image fetched).
TEST_F(ControlsTest, BKTabButtonShowsItsTitleAsPlainText)
{
    // The raw string passes \" on to QML, which unescapes it there, while C++ does so in the
    // literal compared below. Both end up as the same text, with &amp; still written as five
    // characters.
    ASSERT_TRUE(open(R"(
    property QtObject searchTab: QtObject {
        property QtObject pageStatus: QtObject { property string tabTitle: "<b>атма</b> <img src=\"x\">&amp; - Поиск" }
        property bool pageStatusIsSearch: true
    }
    BKTabButton { objectName: "tab"; x: 20; y: 20; width: 420; checked: true; tabStatus: searchTab }
)")) << m_window.warnings().join('\n').toStdString();
    QQuickItem* title = item("tab")->findChild<QQuickItem*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    const QString shown = QStringLiteral("<b>атма</b> <img src=\"x\">&amp; - Поиск");
    EXPECT_EQ(title->property("text").toString(), shown);
    EXPECT_EQ(title->property("textFormat").toInt(), 0) << "Text.PlainText";
    // Every character laid out: as wide as the raw text in the title's font.
    const qreal raw = QFontMetricsF(title->property("font").value<QFont>()).horizontalAdvance(shown);
    // Rendered markup would drop the tags and shorten the entity, making the title far narrower
    // than the raw text. The 5% allows for differences between the two ways of measuring.
    EXPECT_NEAR(title->implicitWidth(), raw, raw * 0.05);
    EXPECT_FALSE(m_window.screenshot(QStringLiteral("controls-tab-title-plain-text")).isEmpty());
}

TEST_F(ControlsTest, LoaderTurnsOnlyWhileRunning)
{
    ASSERT_TRUE(open(R"(
    LoaderGray { objectName: "loader"; x: 20; y: 20 }
)"));
    QQuickItem* loader = item("loader");
    QQuickItem* image = loader->findChild<QQuickItem*>(QStringLiteral("image"));
    EXPECT_FALSE(loader->isVisible());
    EXPECT_FALSE(loader->property("running").toBool());
    // Gives the image time to turn, so an angle of 0 afterwards shows that it really stands still.
    QTest::qWait(250);
    EXPECT_EQ(image->rotation(), 0);
    loader->setProperty("running", true);
    EXPECT_TRUE(loader->isVisible());
    ASSERT_TRUE(waitUntil([&] { return image->rotation() >= 60; }, 2000));
    // The image turns in steps of 30 degrees and not smoothly, so every angle read is a multiple
    // of 30. Reaching 60 above takes at least two steps.
    EXPECT_EQ(std::fmod(image->rotation(), 30.0), 0.0);
    EXPECT_TRUE(waitUntil([&] { return image->rotation() == 0; }, 3000)); // back to 0 at 360
    loader->setProperty("running", false);
    // Stopping leaves the image at the angle it had reached and does not set it back to 0, so
    // later reads are compared with this value.
    const double stopped = image->rotation();
    QTest::qWait(250);
    EXPECT_EQ(image->rotation(), stopped);
}

} // namespace
