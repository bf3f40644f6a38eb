// A monochrome SVG icon drawn at this item's size less the paddings, every
// opaque pixel in `color`. Sets no size of its own.
//
// The tinted drawing comes from the "tinted-svg" image provider, rendered
// once per source, colour and size and shared through the image cache: a
// plain image, where a colour overlay effect would cost the first frame a
// shader and every icon a draw of its own. The colours are opaque, so the
// provider's fill gives the overlay's pixels.
import QtQuick 2.15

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
        // Centred in the box, at the size the drawing was rendered at.
        x: root.leftPadding + (root.boxWidth - width) / 2
        y: root.topPadding + (root.boxHeight - height) / 2
        width: implicitWidth
        height: implicitHeight
        // Rendered at the shown size, never scaled from a smaller bitmap.
        sourceSize: Qt.size(Math.max(1, Math.round(root.boxWidth)), Math.max(1, Math.round(root.boxHeight)))
        source: root.source.toString() === "" ? ""
                : "image://tinted-svg/?source=" + encodeURIComponent(root.source.toString())
                  + "&color=" + encodeURIComponent(root.color.toString())
        smooth: true
    }
}
