// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a wrapped Chinese, Japanese or Korean text from ending with one character alone on its
// last line ("打开证书所在文件" over "夹", or over "夹。"): when the last line holds less than two
// characters besides a closing mark, the lines are laid out narrower by about one character, so
// that the last line takes one more from the line above. The text itself is left as it is; a
// text in other scripts, or one on a single line, is not touched, and one in no such script costs
// its layout nothing (a list of many such texts lays out as fast as without the guard).
//
//   Text { id: label; wrapMode: Text.Wrap; LoneCharacterGuard { target: label } }
import QtQuick

QtObject {
    id: guard
    // The text item to keep.
    property Item target: null
    // How much narrower each line is laid out; 0 while the text is laid out as it comes.
    property real inset: 0
    // The natural width of the last line in the last layout, and of the widest line above it.
    property real lastLineWidth: 0
    property real fullLineWidth: 0
    readonly property bool eastAsian: target !== null && /[\u2E80-\u9FFF\uAC00-\uD7AF\uF900-\uFAFF]/.test(target.text)

    function check() {
        if (!target || !eastAsian || inset > 0 || target.width <= 0)
            return
        // A text that came into those scripts was laid out before it was watched.
        if (lastLineWidth <= 0)
            target.forceLayout()
        if (target.lineCount < 2)
            return
        const em = target.fontInfo.pixelSize > 0 ? target.fontInfo.pixelSize : 14
        // A closing mark ("它。") does not count as the second character: it cannot begin a
        // line, so it always goes down with the character before it.
        const closing = /[\u3001\u3002\uFF0C\uFF1B\uFF1A\uFF01\uFF1F\uFF09\u300D\u300F\u201D\u2019\u300B\u3009\u2026]$/.test(target.text)
        if (lastLineWidth > 0 && lastLineWidth < em * (closing ? 2.6 : 1.6)) {
            // Narrow enough for the lines above to give up one character each, whatever room
            // they left at their end (a closing mark kept with its character leaves more).
            const slack = fullLineWidth > 0 ? Math.max(0, target.width - fullLineWidth) : 0
            inset = Math.min(slack + em * 0.6, target.width / 3)
            target.forceLayout()
        }
    }
    onEastAsianChanged: reset()
    function reset() {
        if (inset > 0 && target) {
            inset = 0
            target.forceLayout()
        }
        later.restart()
    }

    // The check runs once the layout is done, never inside it.
    readonly property Timer later: Timer {
        interval: 0
        onTriggered: guard.check()
    }
    // Only a text in those scripts is watched: a text that reports each line as it lays it out is
    // laid out line by line.
    readonly property Connections watch: Connections {
        target: guard.eastAsian ? guard.target : null
        function onLineLaidOut(line) {
            if (guard.inset > 0 && !line.isLast) {
                line.width = guard.target.width - guard.inset
                if (guard.target.effectiveHorizontalAlignment === Text.AlignHCenter)
                    line.x = guard.inset / 2
            }
            if (line.isLast)
                guard.lastLineWidth = line.implicitWidth
            else if (guard.inset === 0)
                guard.fullLineWidth = line.number === 0 ? line.implicitWidth
                                                        : Math.max(guard.fullLineWidth, line.implicitWidth)
        }
        function onTextChanged() { guard.reset() }
        function onWidthChanged() { guard.reset() }
        function onLineCountChanged() { guard.later.restart() }
        function onContentWidthChanged() { guard.later.restart() }
    }
    Component.onCompleted: if (eastAsian) later.restart()
}
