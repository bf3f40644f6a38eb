// SVGColor's drawing: the icon rendered at the item's size less the
// paddings, hidden, under a colour overlay in `color`. The hidden image is
// as large as the drawing it holds and centred where the icon fits, so the
// overlay samples it directly instead of through a texture of its own.
import QtQuick 2.15
import QtGraphicalEffects 1.12

Item {
    id: root

    property url source
    property color color: "black"
    property real leftPadding: 0
    property real topPadding: 0
    property real rightPadding: 0
    property real bottomPadding: 0

    readonly property real boxWidth: Math.max(0, width - leftPadding - rightPadding)
    readonly property real boxHeight: Math.max(0, height - topPadding - bottomPadding)

    Image {
        id: image
        // The drawing keeps its proportions within the box, centred.
        x: root.leftPadding + (root.boxWidth - width) / 2
        y: root.topPadding + (root.boxHeight - height) / 2
        width: implicitWidth
        height: implicitHeight
        source: root.source
        // Rendered at the shown size, never scaled from a smaller bitmap.
        sourceSize: Qt.size(Math.max(1, Math.round(root.boxWidth)), Math.max(1, Math.round(root.boxHeight)))
        smooth: true
        visible: false
    }
    ColorOverlay {
        anchors.fill: image
        source: image
        color: root.color
    }
}
