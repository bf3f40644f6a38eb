// The loader of a favorite dialog (FavoriteDlg.qml) in one mode: made on
// first use, kept while it shows, and unloaded once it has stayed hidden for
// unloadInterval (5 minutes).
import QtQuick 2.15

Loader {
    id: loader

    property int mode: 1
    property int unloadInterval: 300000

    // The dialog, loaded when it is not. One that is then not shown goes
    // after the same time.
    function dialog() {
        active = true
        if (item && !item.visible)
            unloadTimer.restart()
        return item
    }

    active: false
    source: "FavoriteDlg.qml"

    onLoaded: item.mode = loader.mode

    Timer {
        id: unloadTimer
        interval: loader.unloadInterval
        onTriggered: {
            console.log("Delete FavoriteDlg(" + loader.mode + ")")
            loader.active = false
        }
    }

    Connections {
        target: loader.item
        function onVisibleChanged() {
            if (loader.item.visible)
                unloadTimer.stop()
            else
                unloadTimer.restart()
        }
    }
}
