// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: frameless, with our own title bar and caption buttons; the splash screen
// while the start-up tasks run, then the main view (navigation pane and page frame).
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumora.Controls
import Lumora.Shell

ApplicationWindow {
    id: window
    required property var shell

    title: shell.title
    width: 960
    height: 680
    minimumWidth: 528
    minimumHeight: 508
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.windowBackground
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    Binding { target: Theme; property: "variant"; value: window.shell.themeVariant }
    // The window's palette is the theme's: pop-ups (the entries of a drop-down list among them)
    // take the window's, not the page's.
    Component.onCompleted: Theme.applyPalette(window)
    // The person's font for every text style; the theme's own when none is chosen.
    Binding { target: Theme; property: "fontFamily"; value: window.shell.fontFamily.length > 0 ? window.shell.fontFamily : "Noto Sans" }
    Binding {
        target: Theme
        property: "customAccent"
        value: window.shell.customAccent.valid ? window.shell.customAccent : "transparent"
    }

    // Where the buttons of a dialog open over a page begin, in the window's coordinates (its
    // height while none is open): toasts keep above them. The dialog sets it while it is open.
    property real toastFloor: height

    // Over a background picture the pane lets it through and the page card is translucent.
    Binding { target: Theme; property: "backgroundLayer"; value: backgroundImage.visible }

    // With the tray icon on, closing the window only hides it; the tray shows it again.
    onClosing: function(close) {
        if (window.shell.closeHides()) {
            close.accepted = false
            window.hide()
        }
    }

    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: window.close()
    }

    // The person's background picture: the window's background layer, drawn under the splash
    // screen and the views (declared before them), at its opacity and fitting; decoded at the
    // window's size.
    Image {
        id: backgroundImage
        objectName: "windowBackgroundImage"
        anchors.fill: parent
        readonly property var settings: window.shell.background
        visible: status === Image.Ready && !Theme.highContrast
        source: settings && settings.image ? settings.image : ""
        opacity: settings && settings.imageOpacity !== undefined ? settings.imageOpacity : 1
        asynchronous: true
        cache: false
        sourceSize.width: window.width
        sourceSize.height: window.height
        fillMode: !settings ? Image.PreserveAspectCrop
                  : (settings.stretch === 0 ? Image.Pad : (settings.stretch === 1 ? Image.Stretch
                  : (settings.stretch === 2 ? Image.PreserveAspectFit : Image.PreserveAspectCrop)))
    }

    SplashScreen {
        objectName: "splash"
        anchors.fill: parent
        visible: !window.shell.startupDone
    }

    MainView {
        objectName: "mainView"
        anchors.fill: parent
        visible: window.shell.startupDone
        shell: window.shell
        hostWindow: window
    }

    SnackbarView {
        objectName: "snackbarView"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.pageMargin
        anchors.bottomMargin: Math.max(Theme.pageMargin, window.height - window.toastFloor + 8)
        z: 9
        host: window.shell.snackbars
    }

    TaskDialogView {
        objectName: "taskDialogView"
        anchors.fill: parent
        z: 10
        dialog: window.shell.taskDialog
    }

    // Resizing from the window's edges and corners (the window has no system frame).
    Repeater {
        model: [
            { edges: Qt.LeftEdge, x: 0, y: 8, w: 4, h: -16, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, x: -4, y: 8, w: 4, h: -16, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, x: 8, y: 0, w: -16, h: 4, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, x: 8, y: -4, w: -16, h: 4, cursor: Qt.SizeVerCursor },
            { edges: Qt.LeftEdge | Qt.TopEdge, x: 0, y: 0, w: 8, h: 8, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, x: -8, y: -8, w: 8, h: 8, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.TopEdge, x: -8, y: 0, w: 8, h: 8, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.LeftEdge | Qt.BottomEdge, x: 0, y: -8, w: 8, h: 8, cursor: Qt.SizeBDiagCursor }
        ]
        delegate: MouseArea {
            required property var modelData
            x: modelData.x < 0 ? window.width + modelData.x : modelData.x
            y: modelData.y < 0 ? window.height + modelData.y : modelData.y
            width: modelData.w <= 0 ? window.width + modelData.w : modelData.w
            height: modelData.h <= 0 ? window.height + modelData.h : modelData.h
            cursorShape: modelData.cursor
            visible: window.visibility !== Window.Maximized
            onPressed: window.startSystemResize(modelData.edges)
        }
    }
}
