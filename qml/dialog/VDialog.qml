// The dialog window of the interface: application-modal, centred on the
// program's root window whenever it shows, and always wholly within its
// screen's available area (a dialog larger than a small main window would
// otherwise open with its top and its title bar off the screen). accept()
// and reject() close it and raise accepted or rejected; any other close (the
// window's own close button, Escape) raises rejected once.
// A dialog exactly as large as its content gives that size as fixedWidth and
// fixedHeight: its size and both of its limits follow them. Limits bound to
// the window's own width and height would follow the size the window has
// (which lags behind a window manager's answer, and which the old limits
// clamp a new size to), and so hold it at an older, smaller size.
import QtQuick 2.15
import QtQuick.Window 2.15
import Tarnolix 1.0
import ".."

TarnolixWindow {
    id: dialog

    signal accepted()
    signal rejected()

    // Set while accept() or reject() closes the window.
    property bool closingByCall: false
    // Escape does what the dialog's close or cancel button does
    // (escapePressed); off for a dialog without either.
    property bool closeOnEscape: true

    // The available area of the screen: no dialog is larger.
    readonly property int screenAvailableWidth: Screen.desktopAvailableWidth
    readonly property int screenAvailableHeight: Screen.desktopAvailableHeight

    readonly property WindowGeometry windowGeometry: WindowGeometry {}

    // Above 0: the dialog's one width and height.
    property real fixedWidth: 0
    property real fixedHeight: 0

    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: Constants.lightBlack

    function open() {
        show()
    }

    function accept() {
        closeByCall()
        accepted()
    }

    function reject() {
        closeByCall()
        rejected()
    }

    // Escape: as the window's own close button, unless the dialog says otherwise.
    function escapePressed() {
        close()
    }

    function closeByCall() {
        closingByCall = true
        close()
        closingByCall = false
    }

    // The program's root window: the top of the chain of transient parents.
    function rootWindow() {
        var window = dialog.transientParent
        while (window && window.transientParent)
            window = window.transientParent
        return window
    }

    function centre() {
        if (width === 0 || height === 0) {
            console.warn("Width or height is null")
            return
        }
        var parentWindow = rootWindow()
        if (!parentWindow)
            return
        x = Math.floor(parentWindow.x + (parentWindow.width - width) * 0.5)
        y = Math.floor(parentWindow.y + (parentWindow.height - height) * 0.5)
        windowGeometry.keepOnScreen(dialog)
    }

    onVisibleChanged: {
        if (visible)
            centre()
    }

    onClosing: {
        if (!closingByCall)
            rejected()
    }

    Binding on width { when: dialog.fixedWidth > 0; value: Math.ceil(dialog.fixedWidth) }
    Binding on minimumWidth { when: dialog.fixedWidth > 0; value: Math.ceil(dialog.fixedWidth) }
    Binding on maximumWidth { when: dialog.fixedWidth > 0; value: Math.ceil(dialog.fixedWidth) }
    Binding on height { when: dialog.fixedHeight > 0; value: Math.ceil(dialog.fixedHeight) }
    Binding on minimumHeight { when: dialog.fixedHeight > 0; value: Math.ceil(dialog.fixedHeight) }
    Binding on maximumHeight { when: dialog.fixedHeight > 0; value: Math.ceil(dialog.fixedHeight) }

    Shortcut {
        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: dialog.closeOnEscape && dialog.visible
        onActivated: dialog.escapePressed()
    }
}
