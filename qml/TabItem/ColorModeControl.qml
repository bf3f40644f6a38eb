// "Цветовой режим:" and the three colour modes of the reading pages; the
// settings hold the reader's choice, and each button is checked exactly
// when its mode is the one chosen.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Tarnolix 1.0

RowLayout {
    id: root

    spacing: 6 * dp

    Text {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        text: qsTr("Цветовой режим:")
        font.pixelSize: Math.round(16 * dp)
        color: Constants.grayText
        elide: Text.ElideRight
    }
    Repeater {
        model: [
            { "mode": Constants.Mixed, "first": Constants.lightGray, "second": Constants.lightGold, "name": "mixedButton" },
            { "mode": Constants.Light, "first": Constants.white, "second": "#00000000", "name": "lightButton" },
            { "mode": Constants.Dark, "first": Constants.lightBlack, "second": "#00000000", "name": "darkButton" }
        ]
        ColorButton {
            objectName: modelData.name
            firstColor: modelData.first
            secondColor: modelData.second
            checked: Tarnolix.settings.colorMode === modelData.mode
            onClicked: Tarnolix.settings.colorMode = modelData.mode
        }
    }
}
