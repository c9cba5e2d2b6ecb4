// SPDX-License-Identifier: GPL-3.0-or-later
// A content area with its loading and empty states: while `isLoading` it shows only the progress
// ring with the loading text (and `customLoadingText` below it when set); once loaded it shows
// its content, or, with `isShowNoResultText`, the empty-state picture with `noResultMessage`
// instead. The ring turns without end while `isIndeterminate`, else it fills from `minimum` to
// `maximum` by `value`. The fixed loading text is the UI language's when the loader is made.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Lumora.Controls

Item {
    id: loader
    property bool isLoading: true
    property bool isIndeterminate: true
    property real minimum: 0
    property real maximum: 100
    property real value: 0
    property bool isShowNoResultText: false
    property string noResultMessage
    property string customLoadingText
    property color foreground: Theme.textPrimary
    default property alias content: contentHost.data

    // Not from the content or the wrapped message: both take their width from the loader.
    implicitWidth: Math.max(loading.implicitWidth, 124)
    implicitHeight: isLoading ? loading.implicitHeight + 24
                    : (isShowNoResultText ? noResult.implicitHeight + 24 : contentHost.childrenRect.height)

    Column {
        id: loading
        objectName: "contentLoading"
        anchors.centerIn: parent
        spacing: 10
        visible: loader.isLoading
        ProgressBar {
            objectName: "contentLoadingRing"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 35
            height: 35
            styleClass: "Circle"
            indeterminate: loader.isIndeterminate
            from: loader.minimum
            to: loader.maximum
            value: loader.value
        }
        StyledText {
            objectName: "contentLoadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: "Subtitle"
            color: loader.foreground
            text: loadingText
            readonly property string loadingText: Texts.text("GameList_IsLoading", "Loading list of games")
        }
        StyledText {
            objectName: "contentCustomLoadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: loader.customLoadingText.length > 0
            textStyle: "BodyStrong"
            color: Theme.textSecondary
            text: loader.customLoadingText
        }
    }

    Item {
        id: contentHost
        objectName: "contentPresenter"
        anchors.fill: parent
        visible: !loader.isShowNoResultText && !loader.isLoading
    }

    Column {
        id: noResult
        objectName: "contentNoResult"
        anchors.centerIn: parent
        width: Math.max(100, Math.min(message.implicitWidth, loader.width - 24))
        spacing: 12
        visible: loader.isShowNoResultText && !loader.isLoading
        // The empty-state picture: an open, empty box.
        Shape {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            antialiasing: true
            ShapePath {
                strokeColor: Theme.textTertiary
                strokeWidth: 3
                fillColor: Theme.subtleFillSecondary
                joinStyle: ShapePath.RoundJoin
                startX: 18; startY: 44
                PathLine { x: 50; y: 58 }
                PathLine { x: 82; y: 44 }
                PathLine { x: 82; y: 78 }
                PathLine { x: 50; y: 92 }
                PathLine { x: 18; y: 78 }
                PathLine { x: 18; y: 44 }
            }
            ShapePath {
                strokeColor: Theme.textTertiary
                strokeWidth: 3
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin
                capStyle: ShapePath.RoundCap
                startX: 50; startY: 58
                PathLine { x: 50; y: 92 }
                PathMove { x: 18; y: 44 }
                PathLine { x: 8; y: 30 }
                PathLine { x: 40; y: 18 }
                PathLine { x: 50; y: 30 }
                PathLine { x: 60; y: 18 }
                PathLine { x: 92; y: 30 }
                PathLine { x: 82; y: 44 }
            }
        }
        StyledText {
            id: message
            objectName: "contentNoResultMessage"
            width: parent.width
            textStyle: "Subtitle"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: loader.foreground
            text: loader.noResultMessage
        }
    }
}
