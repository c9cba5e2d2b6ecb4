import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.Button {
    id: control
    contentItem: Text { textFormat: Text.PlainText; text: control.text }
}
