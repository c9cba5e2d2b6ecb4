import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Item {
    Text {
        text: "no format"
        Text { textFormat: Text.PlainText }
    }
    Label {
        textFormat: Text.AutoText
    }
    component Caption: Label { }
    IconLabel { }
    ComboBox { }
    Basic.MenuItem { text: "x" }
    Basic.TextField { }
}
