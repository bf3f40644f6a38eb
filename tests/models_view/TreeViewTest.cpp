// The generic tree view (from the program's resources, with the program's
// QML module) in a window over a fake tree model, driven by real mouse and
// wheel input.

#include "models/TreeViewProxyModel.h"
#include "tests/models/FakeTreeModel.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnolix::test;

namespace {

// A window with the tree and a plain delegate: an expander box, a check box
// and the name, indented by depth.
const char* kWindow = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/controls"

Window {
    width: 360; height: 300; visible: true; color: "#f4f1ea"
    property alias tree: tree
    TreeView {
        id: tree
        objectName: "tree"
        anchors.fill: parent
        clip: true
        treeModel: fakeModel
        delegate: Item {
            id: row
            width: ListView.view.width
            height: 30
            objectName: "row " + model.display
            Rectangle {
                id: expander
                objectName: "expander " + model.display
                x: 10 + model.depth * 20; y: 6; width: 18; height: 18
                visible: model.hasChildren
                color: "transparent"; border.color: "#8a7a5a"; radius: 3
                Rectangle { anchors.centerIn: parent; width: 10; height: 2; color: "#5a4a2a" }
                Rectangle { anchors.centerIn: parent; width: 2; height: 10; color: "#5a4a2a"; visible: !model.isExpanded }
                MouseArea { anchors.fill: parent; onClicked: model.isExpanded = !model.isExpanded }
            }
            Rectangle {
                id: check
                objectName: "check " + model.display
                x: expander.x + 26; y: 7.5; width: 15; height: 15
                visible: model.checkable
                color: "white"; border.color: "#333"
                Rectangle {
                    anchors.centerIn: parent
                    width: 9
                    height: model.checkState === Qt.Checked ? 9 : 3
                    visible: model.checkState !== Qt.Unchecked
                    color: "#333"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: model.checkState = model.checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                }
            }
            Text {
                x: check.x + 24; anchors.verticalCenter: parent.verticalCenter
                text: model.display; font.pixelSize: 15
                font.bold: model.depth === 0
            }
        }
    }
}
)";

// Depth-first over the visual children, starting with the item itself, so the first match wins.
// List rows are visual children of the view's content item, which is why childItems() is walked. A
// row scrolled far away may have no delegate yet and gives null.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Builds 14 books of three chapters with one verse apiece: a book with its subtree is 1 + 3 + 3 =
// 7 rows. Collapsed, the 14 rows of 30 pixels take 420, already more than the 300 of the window.
std::vector<FakeNodePtr> library()
{
    std::vector<FakeNodePtr> books;
    for (int b = 1; b <= 14; ++b) {
        std::vector<FakeNodePtr> chapters;
        for (int c = 1; c <= 3; ++c)
            chapters.push_back(node(QString("Chapter %1.%2").arg(b).arg(c), {node(QString("Verse %1.%2.1").arg(b).arg(c))}));
        // The last argument is false just for Book 2, the row the check box test expects to be
        // uncheckable.
        books.push_back(node(QString("Book %1").arg(b), chapters, b != 2));
    }
    return books;
}

class TreeViewWindow : public ::testing::Test
{
protected:
    // The context property has to exist before the QML is loaded, because the window binds
    // treeModel to fakeModel while it is created. The root items are loaded first too, so the view
    // starts with its 14 rows.
    void SetUp() override
    {
        model = std::make_unique<FakeTreeModel>(library());
        model->loadRootItems();
        qml.engine().rootContext()->setContextProperty("fakeModel", model.get());
        ASSERT_TRUE(qml.loadData(kWindow)) << qml.warnings().join('\n').toStdString();
        ASSERT_TRUE(qml.show());
        window = qml.window();
        tree = window->property("tree").value<QQuickItem*>();
        // The view's own "model" property is not the fake model but the proxy that flattens it
        // into list rows. The tests read row counts, names and check states from this proxy.
        proxy = qobject_cast<TreeViewProxyModel*>(tree->property("model").value<QObject*>());
        ASSERT_TRUE(proxy);
    }

    // Sends a real click to the centre of the named item, which must lie inside the window. With
    // Book 1 expanded, the expander of Chapter 1.2 is in row 2 at depth 1: x is 30 + 9 = 39 and y
    // is 60 + 6 + 9 = 75. A failed ASSERT here leaves this helper, not the calling test.
    void click(const QString& name)
    {
        QQuickItem* item = nullptr;
        // Delegates are created after the proxy has its new rows, so the item is searched for
        // again until it exists and is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (item = findItem(window->contentItem(), name)) && item->isVisible(); }))
            << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // The angle is in eighths of a degree, so 120 is one notch of a common mouse wheel; negative
    // values scroll towards the end. Pixels are what a touchpad reports, 0 for a plain wheel.
    void wheel(int angle, int pixels = 0)
    {
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QWheelEvent event(at, window->mapToGlobal(at.toPoint()), QPoint(0, pixels), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so a test can read contentY straight after the
        // call.
        QGuiApplication::sendEvent(window, &event);
    }

    qreal contentY() const { return tree->property("contentY").toReal(); }

    // Looks among the proxy's present rows, so a name under a collapsed parent gives an invalid
    // index.
    QModelIndex rowIndex(const QString& name) const
    {
        for (int r = 0; r < proxy->rowCount(); ++r)
            if (proxy->data(proxy->index(r, 0)).toString() == name)
                return proxy->index(r, 0);
        return {};
    }

    // The named row must be expanded into view in the proxy, though it needs no delegate on
    // screen.
    int checkState(const QString& name) const
    {
        return proxy->data(rowIndex(name), TreeViewProxyModel::CheckStateRole).toInt();
    }

    void screenshot(const QString& name) { EXPECT_FALSE(qml.screenshot(name).isEmpty()) << name.toStdString(); }

    // The model outlives the window that shows it.
    std::unique_ptr<FakeTreeModel> model;
    tarnolix::test::QmlWindow qml;
    // These three are borrowed pointers, set in SetUp after the window has loaded and not deleted
    // by the fixture.
    QQuickWindow* window = nullptr;
    QQuickItem* tree = nullptr;
    TreeViewProxyModel* proxy = nullptr;
};

} // namespace

TEST_F(TreeViewWindow, ExpanderAndCheckBoxClicksExpandAndCheckRows)
{
    // The signals are looked up by their text signature because they are declared in QML, where
    // parameters arrive as QVariant and there is no C++ member to point to.
    QSignalSpy checked(tree, SIGNAL(itemChecked(QVariant)));
    QSignalSpy unchecked(tree, SIGNAL(itemUnchecked(QVariant)));
    ASSERT_EQ(proxy->rowCount(), 14);

    click("expander Book 1");
    // 14 books plus the three chapters of Book 1. Opening Chapter 1.2 then adds its single verse,
    // which makes 18.
    ASSERT_EQ(proxy->rowCount(), 17);
    click("expander Chapter 1.2");
    ASSERT_EQ(proxy->rowCount(), 18);
    EXPECT_TRUE(QTest::qWaitFor([&] { return findItem(window->contentItem(), "row Verse 1.2.1"); }));

    click("check Chapter 1.1");
    EXPECT_EQ(checkState("Chapter 1.1"), Qt::Checked);
    EXPECT_EQ(checkState("Book 1"), Qt::PartiallyChecked);
    // One signal for the clicked row, although the state of Book 1 changed as well.
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(proxy->data(checked[0][0].value<QModelIndex>()).toString(), "Chapter 1.1");

    // Book 1 is partially checked here, and the delegate turns whatever is not Checked into
    // Checked, so this click checks the whole subtree instead of clearing it.
    click("check Book 1");
    EXPECT_EQ(checkState("Verse 1.2.1"), Qt::Checked);
    EXPECT_EQ(checkState("Chapter 1.3"), Qt::Checked);
    click("check Verse 1.2.1");
    // Verse 1.2.1 is the one child of Chapter 1.2, so the chapter becomes unchecked, not partial.
    // Chapters 1.1 and 1.3 are still checked and keep Book 1 partial.
    EXPECT_EQ(checkState("Chapter 1.2"), Qt::Unchecked);
    EXPECT_EQ(checkState("Book 1"), Qt::PartiallyChecked);
    EXPECT_EQ(unchecked.count(), 1);

    // Book 2 cannot be checked: no check box, and the view's own call refuses.
    EXPECT_FALSE(findItem(window->contentItem(), "check Book 2")->isVisible());
    QVariant answer;
    // The value 2 is Qt::Checked. The call goes past the hidden check box, so the refusal has to
    // come from the view or its model.
    QMetaObject::invokeMethod(tree, "setCheckState", Q_RETURN_ARG(QVariant, answer),
                              Q_ARG(QVariant, QVariant::fromValue(rowIndex("Book 2"))), Q_ARG(QVariant, 2));
    EXPECT_EQ(answer, false);
    screenshot("tree_view_checked");

    click("expander Book 1");
    // Collapsing the book takes its open chapter's verse away too: 18 - 3 - 1 = 14.
    EXPECT_EQ(proxy->rowCount(), 14);
    QSignalSpy allChecked(tree, SIGNAL(allChecked()));
    const int itemSignals = checked.count();
    QMetaObject::invokeMethod(tree, "checkAll");
    EXPECT_EQ(allChecked.count(), 1);
    EXPECT_EQ(checked.count(), itemSignals) << "no item signal from checkAll";
    // Row 13 starts at 13 * 30 = 390, below the window, so the state of Book 14 is read from the
    // proxy and not through a click.
    EXPECT_EQ(checkState("Book 14"), Qt::Checked);
}

TEST_F(TreeViewWindow, AWheelNotchScrollsAFixedStepAndStopsAtTheLastRow)
{
    QMetaObject::invokeMethod(tree, "expandAll");
    ASSERT_EQ(proxy->rowCount(), 14 * 7);
    // The list view works out its content height during layout, so the test waits for 98 * 30 =
    // 2940 before it measures scrolling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->property("contentHeight").toInt() == 14 * 7 * 30; }));
    ASSERT_EQ(contentY(), 0);

    wheel(-120);
    // One notch moves 180 pixels, six rows of 30.
    EXPECT_EQ(contentY(), 180);
    wheel(-120, -10);
    // Ten pixels moved the view by 30, from 180 to 210; had the angle counted, it would stand at
    // 360.
    EXPECT_EQ(contentY(), 210) << "a touchpad's pixels count before its angle";
    wheel(120, 10);
    wheel(120);
    // The way back: 210 - 30 = 180 for the ten pixels, then 180 - 180 = 0 for the notch.
    EXPECT_EQ(contentY(), 0);
    wheel(120);
    EXPECT_EQ(contentY(), 0) << "no overshoot at the top";

    // To the end, notch by notch: the last notch stops at the last row.
    qreal previous = -1;
    int notches = 0;
    // Ends when a notch no longer moves the view. With an origin of 0 the end is 2940 - 300 =
    // 2640, so about 15 notches reach it and one more sees no change; 200 is a guard against an
    // endless loop.
    while (contentY() != previous && notches < 200) {
        previous = contentY();
        wheel(-120);
        ++notches;
        // Worked out anew after each notch, because a list view may shift its origin and content
        // height as it creates rows.
        const qreal end = tree->property("originY").toReal() + tree->property("contentHeight").toReal()
            - tree->height();
        // Half a pixel is allowed for rounding.
        ASSERT_LE(contentY(), end + 0.5) << "notch " << notches;
    }
    EXPECT_TRUE(tree->property("atYEnd").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tree->property("moving").toBool(); }));
    EXPECT_EQ(contentY(), previous) << "nothing keeps moving after the last notch";
    screenshot("tree_view_scrolled_to_end");
}
