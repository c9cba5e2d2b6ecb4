// Text { } in a comment, /* Label { */ and a string do not count.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumora.Controls

Item {
    id: root
    property string sample: "Label { text: 1 }"
    property var pattern: /\{(\d+)\}/g
    function half(a, b) { return a / 2 + b / 3 }
    component Caption: Text { textFormat: Text.PlainText }

    Text {
        textFormat: Text.PlainText
        text: root.sample.replace(/[{}]/g, "")
        Behavior on opacity { NumberAnimation { duration: 100 } }
    }
    Label { text: "<b>" + Texts.escape(root.sample) + "</b>"; textFormat: Text.StyledText }
    TextArea {
        textFormat: TextEdit.PlainText
    }
    Button {
        text: root.sample
        ToolTip.text: root.sample
    }
    T.Button { }
    Basic.Button {
        contentItem: Caption { text: "x" }
    }
    Caption {
        text: root.sample
    }
}
