import QtQuick
import QtQuick.Templates as T

T.TextArea {
    id: box
    textFormat: TextEdit.PlainText
    Text { textFormat: Text.PlainText; text: box.placeholderText }
}
