// SPDX-License-Identifier: GPL-3.0-or-later
// A text in one of the theme's eight named styles ("Base", "Caption", "Body", "BodyStrong",
// "Subtitle", "Title", "TitleLarge", "Display"), in the person's font. Text that does not fit
// wraps (never leaving one Chinese character alone on its last line); past `maximumLineCount`
// lines it ends in an ellipsis. A size or weight set on the text
// itself wins over the style's.
import QtQuick
import Lumora.Controls

Text {
    id: styled
    textFormat: Text.PlainText
    property string textStyle: "Body"
    readonly property var styleFont: Theme.textStyle(textStyle)
    font.family: Theme.fontFamily
    font.pixelSize: styleFont.size
    font.weight: styleFont.weight
    color: Theme.textPrimary
    wrapMode: Text.Wrap
    elide: Text.ElideRight
    LoneCharacterGuard { target: styled }
}
