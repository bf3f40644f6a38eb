// The QML module "Tarnolix" 1.0: its singletons and the refusals of the
// types QML may name but not create.
#include "app/Tarnolix.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using tarnolix::test::app;
using tarnolix::test::QmlWindow;

// Compiles small QML documents against the module and checks from C++ what they could see, create
// or call. The singletons are read through properties of a probe window, the refused types are
// told by the exact reason in the component's error, and the creatable ones are made and asked for
// a value or a call. Each test builds its own QmlWindow, whose engine compiles its documents,
// while the application object behind app() is one and the same for them all.
const QByteArray kSingletonProbe = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import Tarnolix 1.0
Window {
    property QtObject app: Tarnolix
    property QtObject constants: Constants
    property QtObject events: Events
    property string version: Tarnolix.sVersion
    property QtObject settingsObject: Tarnolix.settings
    property int light: Constants.Light
}
)";

// The comparisons are by address: an object made by the engine itself could have the right type
// and values and would still fail here.
TEST(QmlModuleTest, SingletonsAreTheApplicationsOwnObjectsInEveryEngine)
{
    // The second engine must be given the same objects as the first. Each pass destroys its window
    // at the end of the loop body, so the second pass also shows that closing the first engine
    // left the objects usable.
    for (int engine = 0; engine < 2; ++engine) {
        SCOPED_TRACE(engine);
        QmlWindow window;
        ASSERT_TRUE(window.loadData(kSingletonProbe)) << window.warnings().join('\n').toStdString();
        QQuickWindow* root = window.window();
        EXPECT_EQ(root->property("app").value<QObject*>(), &app());
        EXPECT_EQ(root->property("constants").value<QObject*>(), app().constants());
        EXPECT_EQ(root->property("events").value<QObject*>(), app().events());
        EXPECT_EQ(root->property("settingsObject").value<QObject*>(), app().settings());
        EXPECT_EQ(root->property("version").toString(), QStringLiteral("2.1.27"));
        // The value passes through an int property, so the enumerator has to be known to QML by
        // name and equal the C++ one.
        EXPECT_EQ(root->property("light").toInt(), int(TarnolixConstants::Light));
    }
    // The engines are gone; the objects they showed are not.
    EXPECT_EQ(app().constants()->metaObject()->className(), QByteArrayLiteral("TarnolixConstants"));
    EXPECT_EQ(app().events()->metaObject()->className(), QByteArrayLiteral("TarnolixEvents"));
}

// The types registered so far that QML may name but not create, and why.
TEST(QmlModuleTest, UncreatableTypesRefuseWithTheirReason)
{
    struct Case
    {
        const char* type;
        const char* reason;
    };
    const Case cases[] = {
        {"TarnolixApp", "Tarnolix is uncreatable type"},
        {"TarnolixConstants", "Error class uncreatable"},
        {"TarnolixEvents", "Error class uncreatable"},
        {"LocationInfo", "Error class uncreatable"},
        {"Settings", "Error class uncreatable"},
        {"TabWebChannel", "TabWebChannel class uncreatable"},
        {"TarnolixAPI", "Error class uncreatable"},
        {"TarnolixAPIResult", "Error class uncreatable"},
        {"UserObject", "Error class uncreatable"},
        {"UrlCreator", "UrlCreator class uncreatable"},
        {"IndexingProgressInfo", "IndexingProgressInfo class uncreatable"},
        {"SearchDataStorage", "SearchDataStorage class uncreatable"},
        {"PageSearchData", "PageSearchData class uncreatable"},
        {"DebugHelper", "DebugHelper class uncreatable"},
        {"FavoritesSyncManager", "FavoritesSyncManager class uncreatable"},
    };
    QmlWindow window; // the module registered as main registers it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QQmlComponent component(&window.engine());
        // The first case compiles the two lines "import Tarnolix 1.0" and "TarnolixApp {}".
        component.setData(QByteArray("import Tarnolix 1.0\n") + c.type + " {}\n", QUrl());
        const std::unique_ptr<QObject> object(component.create());
        EXPECT_EQ(object, nullptr);
        // An empty list has no first element, so the test must stop here before constFirst() is
        // reached.
        ASSERT_FALSE(component.errors().isEmpty());
        // A null object alone proves little, since a misspelt or unregistered type gives one too.
        // The exact text shows that the name is known and refused on purpose.
        EXPECT_EQ(component.errors().constFirst().description(), QString::fromLatin1(c.reason));
    }
}

TEST(QmlModuleTest, DPCalculateAndWindowGeometryAreCreatableAndTheContextMenuIsNoType)
{
    QmlWindow window;
    QQmlComponent scale(&window.engine());
    // A screen name such as "nosuch" must not prevent creation: the object keeps the name it was
    // given and reports a defaultDp of 1.0.
    scale.setData("import Tarnolix 1.0\nDPCalculate { screenName: \"nosuch\" }\n", QUrl());
    const std::unique_ptr<QObject> object(scale.create());
    ASSERT_NE(object, nullptr) << scale.errorString().toStdString();
    EXPECT_EQ(object->property("screenName").toString(), QStringLiteral("nosuch"));
    EXPECT_EQ(object->property("defaultDp").toDouble(), 1.0);

    QQmlComponent geometry(&window.engine());
    geometry.setData("import Tarnolix 1.0\nWindowGeometry {}\n", QUrl());
    const std::unique_ptr<QObject> keeper(geometry.create());
    EXPECT_NE(keeper, nullptr) << geometry.errorString().toStdString();

    QQmlComponent menu(&window.engine());
    menu.setData("import Tarnolix 1.0\nNativeContextMenu {}\n", QUrl());
    const std::unique_ptr<QObject> created(menu.create());
    EXPECT_EQ(created, nullptr);
    // This differs from the uncreatable types above: the name is not registered at all, so the
    // error comes from looking up the type and not from a registered reason.
    EXPECT_TRUE(menu.errorString().contains(QStringLiteral("is not a type"))) << menu.errorString().toStdString();
}

TEST(QmlModuleTest, TheFavoritesExporterAndImporterAreCreatableAndCallable)
{
    QmlWindow window;
    QQmlComponent component(&window.engine());
    component.setData("import QtQuick 2.15\nimport Tarnolix 1.0\n"
                      "Item { property FavoritesExporter exporter: FavoritesExporter {}\n"
                      "       property FavoritesImporter importer: FavoritesImporter {}\n"
                      "       property int total: exporter.totalExportedElements\n"
                      "       function exportBook() { return exporter.exportFavoritesFromBook(7, Constants.Russian) }\n"
                      "       function load() { return importer.loadFavorites(\"file:///nonexistent/x.tlxf\") } }\n",
                      QUrl());
    // Declared after the window and the component, so it is destroyed before the engine it was
    // created in.
    const std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("total").toInt(), 0);

    // Both calls reach the program, which tells the reader why they failed
    // (no library is open; no such file). The file is read on a worker: the
    // call answers that the read started, the failure comes after.
    QSignalSpy errors(&app(), &Tarnolix::errorMessage);
    // A function written in QML returns a QVariant to C++, which is why the result is taken as one
    // and compared with a wrapped bool.
    for (const auto& [function, answer] : {std::pair{"exportBook", false}, std::pair{"load", true}}) {
        QVariant result;
        ASSERT_TRUE(QMetaObject::invokeMethod(object.get(), function, Q_RETURN_ARG(QVariant, result)));
        EXPECT_EQ(result, QVariant(answer)) << function;
    }
    // One message is due from each call, and the second comes from a worker, so the test has to
    // let events run until both are in.
    ASSERT_TRUE(tarnolix::test::waitUntil([&] { return errors.count() == 2; }));
    EXPECT_TRUE(errors.at(1).at(1).toString().contains(QStringLiteral("\"/nonexistent/x.tlxf\"")))
        << errors.at(1).at(1).toString().toStdString();
    EXPECT_TRUE(window.warnings().isEmpty()) << window.warnings().join('\n').toStdString();
}

} // namespace
