// SPDX-License-Identifier: GPL-3.0-or-later
// The template every page shares: the header (a background band fading out at its bottom, the
// preview icon or picture, the title, an accent subtitle and a description), the page's actions at the
// header's right, its tabs at the top right, an overlay pane on the right, and the scrolling
// content below with its description line. Narrow pages (below 800 and 640 pixels) shrink the
// header and stack the regions.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: page
    property string title
    property string subtitle
    property string description
    property string previewIcon // an icon key; empty: none
    // A picture's address (a file, a resource, a web address) shown in the image place instead
    // of the icon; a picture that cannot be loaded leaves the icon, or hides the place.
    property url previewImage
    property string contentDescription
    property bool isShowBackgroundImage: false
    property color headerBackground: Theme.accent
    property Component actionContent: null
    property Component tabContent: null
    property Component paneContent: null
    property bool isPaneOpen: false
    property real openPaneLength: 320
    // Room kept free above the actions, from the page's top: what a frame lays over the page's
    // top right corner (the library's section strip) stays clear of them, however tall they grow.
    property real optionsTopInset: 0
    // A page whose content scrolls by itself (a list, a log): the content is held to the space
    // below the header and the page does not scroll.
    property bool scrollDisabled: false
    default property alias content: contentHost.data
    // A page shown inside another page's content (the host's header names it) has no title, no
    // texts, no icon and no actions: then it has no header either. Its tabs, if any, sit at the
    // top right, and only a narrow page stacks them into the header.
    readonly property bool hasHeader: hasDetails || actionContent !== null || (smallWidth2 && tabContent !== null)
    // Whether the header has details (icon or picture, title, subtitle, description) to show.
    readonly property bool hasDetails: title.length > 0 || subtitle.length > 0 || description.length > 0
                                       || previewIcon.length > 0 || previewImage.toString().length > 0

    // Below 800 and below 640 wide: the page's pseudo-classes of its adaptive behaviour.
    readonly property bool smallWidth: AdaptiveBehavior.pseudoClasses.indexOf("smallWidth") >= 0
    readonly property bool smallWidth2: AdaptiveBehavior.pseudoClasses.indexOf("smallWidth2") >= 0
    // Beside actions of their natural width (no subtitle) the title keeps its one-line width
    // (with the picture before it), up to half the header: wide actions give way first, then the
    // title wraps. Beside actions held to 200-pixel buttons (a subtitle) it keeps its widest word,
    // so that it wraps between words and never inside one (a Chinese title keeps two characters:
    // it may break between them).
    readonly property real titleRoom: Math.min((hasNamespace ? titleWordWidth : Math.ceil(titleLabel.implicitWidth))
                                               + (imageHost.visible ? imageHost.Layout.preferredWidth + 10 : 0),
                                               Math.max(0, (width - 40) / 2))
    readonly property real titleWordWidth: {
        let widest = 0
        for (const word of title.split(/\s+/)) {
            const piece = /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]/.test(word) ? word.substring(0, 2) : word
            widest = Math.max(widest, titleMetrics.advanceWidth(piece))
        }
        return Math.ceil(widest)
    }
    FontMetrics { id: titleMetrics; font: titleLabel.font }
    // The width the header's actions may take: the page's width inside its margins, less the
    // title's room beside them (below 640 they have a row of their own). Actions that cannot
    // shrink lay themselves out to it (HeaderActionFlow).
    readonly property real actionRoom: Math.max(0, width - 40 - (smallWidth2 ? 0 : titleRoom + actionGap))
    // The gap between the title and the actions beside it: they never touch.
    readonly property real actionGap: 12
    // Whether the page had a subtitle and a description when it was set up: they decide once
    // whether the subtitle and the description lines show, and whether the buttons of the
    // actions are held to 200 pixels with wrapping labels. Later texts show in those lines only.
    // A page gets its view model just after it is built (a loader's onLoaded), so the texts are
    // read once that has happened, before the page is first drawn.
    property bool hasNamespace: false
    property bool hasDescription: false
    Component.onCompleted: Qt.callLater(function() {
        page.hasNamespace = page.subtitle.length > 0
        page.hasDescription = page.description.length > 0
        headerLoaded = true
    })

    // Crossing 640 pixels switches the header's layout: the actions fade in sliding from the
    // upper right (into the narrow layout) or from the lower left (out of it), and the details
    // and the tabs glide to their new places (as they do whenever the layout moves them once the
    // page has settled).
    property bool headerLoaded: false
    property bool offsetsAnimate: false
    property real headerLastWidth: 0
    readonly property point optionsOffset: Qt.point(optionsShift.x, optionsShift.y)
    onWidthChanged: {
        const narrow = width < 640
        if (headerLoaded && headerLastWidth > 0 && (headerLastWidth < 640) !== narrow)
            optionsSwitch.play(narrow)
        if (headerLastWidth <= 0 && width > 0)
            Qt.callLater(function() { page.offsetsAnimate = true })
        headerLastWidth = width
    }
    ParallelAnimation {
        id: optionsSwitch
        property real fromX: 0
        property real fromY: 0
        function play(narrow) {
            stop()
            if (optionsRegion.item === null)
                return
            fromX = narrow ? 70 : -70
            fromY = narrow ? -30 : 30
            start()
        }
        NumberAnimation { target: optionsShift; property: "x"; from: optionsSwitch.fromX; to: 0; duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1] }
        NumberAnimation { target: optionsShift; property: "y"; from: optionsSwitch.fromY; to: 0; duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1] }
        NumberAnimation { target: optionsRegion; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1] }
    }

    AdaptiveBehavior {
        sourceControl: page
        targetControl: page
        AdaptiveClassSetter { maxWidth: 800; className: "smallWidth"; isPseudoClass: true }
        AdaptiveClassSetter { maxWidth: 640; className: "smallWidth2"; isPseudoClass: true }
    }

    // The header band: behind the header, fading out over its bottom fifth.
    Rectangle {
        id: band
        visible: page.isShowBackgroundImage
        anchors.left: parent.left
        anchors.right: parent.right
        height: 80
        gradient: Gradient {
            GradientStop { position: 0; color: page.headerBackground }
            GradientStop { position: 0.8; color: page.headerBackground }
            GradientStop { position: 1; color: "transparent" }
        }
        opacity: Theme.highContrast ? 0.2 : 1
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: details at the left, actions at the right, tabs above them. A page with nothing
        // for it (a frame around pages of their own) has none, and its content starts at the top.
        GridLayout {
            id: header
            objectName: "pageHeader"
            // Not laid out before the page has a width: Qt 6.4's grid layout keeps the hints it
            // took from a page of no width (the actions held to no room), and a page that then
            // gets its width in one step would show its actions past its right edge.
            visible: page.hasHeader && page.width > 0
            Layout.fillWidth: true
            columns: page.smallWidth2 ? 1 : 2
            columnSpacing: 0
            rowSpacing: 0

            // Below 640 the tabs take a row of their own above the details (they are laid over
            // this place); wider, they sit over the header's top right corner.
            Item {
                id: tabRow
                Layout.fillWidth: true
                visible: page.smallWidth2 && tabRegion.item !== null
                implicitHeight: tabRegion.height + 10
            }

            RowLayout {
                objectName: "pageDetails"
                visible: page.hasDetails
                Behavior on x { enabled: page.offsetsAnimate; NumberAnimation { duration: 250 } }
                Behavior on y { enabled: page.offsetsAnimate; NumberAnimation { duration: 250 } }
                Layout.fillWidth: true
                Layout.minimumWidth: page.smallWidth2 ? -1 : page.titleRoom
                // Stacked below 640, the details keep the margin from both edges: the title
                // never touches what lies beside the page.
                Layout.leftMargin: 20
                Layout.rightMargin: page.smallWidth2 ? 20 : 0
                Layout.topMargin: page.smallWidth2 ? 12 : 30
                Layout.alignment: page.smallWidth2 ? Qt.AlignHCenter : Qt.AlignLeft
                spacing: 10
                Rectangle {
                    id: imageHost
                    objectName: "imageHost"
                    visible: page.previewIcon.length > 0 || previewPicture.status === Image.Ready
                    Layout.preferredWidth: page.smallWidth ? 100 : 120
                    Layout.preferredHeight: page.smallWidth ? 100 : 120
                    radius: Theme.overlayCornerRadius
                    color: Theme.controlFill
                    // Only once the page has settled: a page built before its frame gives it
                    // its width starts narrow and must not grow into place before the eyes.
                    Behavior on Layout.preferredWidth {
                        enabled: page.offsetsAnimate
                        NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1] }
                    }
                    Behavior on Layout.preferredHeight {
                        enabled: page.offsetsAnimate
                        NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1] }
                    }
                    Icon {
                        anchors.fill: parent
                        anchors.margins: 12
                        visible: previewPicture.status !== Image.Ready
                        key: page.previewIcon
                        color: Theme.textPrimary
                    }
                    Image {
                        id: previewPicture
                        objectName: "previewImage"
                        anchors.fill: parent
                        anchors.margins: 12
                        visible: status === Image.Ready
                        source: Pictures.source(page.previewImage)
                        asynchronous: true
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: 192
                        sourceSize.height: 192
                    }
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignBottom
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        id: titleLabel
                        objectName: "pageTitle"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: page.title
                        color: Theme.textPrimary
                        font.pixelSize: page.smallWidth ? 28 : 36
                        font.weight: Font.DemiBold
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        // Only once the page has settled: the title of a page that first gets
                        // its width is drawn at its size at once, not grown into place.
                        Behavior on font.pixelSize { enabled: page.offsetsAnimate; NumberAnimation { duration: 167 } }
                        LoneCharacterGuard { target: titleLabel }
                    }
                    // The subtitle: a flat button (no fill until hovered, a hand cursor).
                    AbstractButton {
                        id: subtitleButton
                        objectName: "pageSubtitle"
                        Layout.fillWidth: true
                        visible: page.hasNamespace
                        text: page.subtitle
                        padding: 0
                        hoverEnabled: true
                        Accessible.name: text
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: subtitleButton.down ? Theme.subtleFillPressed
                                                       : (subtitleButton.hovered ? Theme.subtleFillHover : "transparent")
                            border.width: subtitleButton.visualFocus ? 2 : 0
                            border.color: Theme.focusStroke
                        }
                        contentItem: Label {
                            textFormat: Text.PlainText
                            text: subtitleButton.text
                            color: Theme.accent
                            font.italic: Texts.italicReads()
                            font.pixelSize: Theme.captionSize
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        id: descriptionLabel
                        objectName: "pageDescription"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: page.hasDescription
                        text: page.description
                        color: Theme.textSecondary
                        font.italic: Texts.italicReads()
                        font.pixelSize: Theme.captionSize
                        maximumLineCount: 4
                        wrapMode: Text.Wrap
                        LoneCharacterGuard { target: descriptionLabel }
                    }
                }
            }

            Loader {
                id: optionsRegion
                objectName: "optionsRegion"
                Layout.alignment: page.smallWidth2 ? Qt.AlignHCenter | Qt.AlignVCenter : Qt.AlignRight | Qt.AlignBottom
                Layout.rightMargin: page.smallWidth2 ? 0 : 20
                Layout.leftMargin: page.smallWidth2 ? 0 : page.actionGap
                Layout.topMargin: page.smallWidth2 ? 12 : page.optionsTopInset
                // Never past the page's margins: narrower, actions that may shrink give way.
                Layout.maximumWidth: page.actionRoom
                sourceComponent: page.actionContent
                visible: page.actionContent !== null
                transform: Translate { id: optionsShift }
                ButtonWidthLimit {
                    region: optionsRegion
                    maximumWidth: 200
                    active: page.hasNamespace
                }
            }
        }

        // Content: 20 left, 10 top, 20 right, 20 bottom, scrolling vertically.
        Flickable {
            id: scroller
            objectName: "pageScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: page.scrollDisabled ? height : body.implicitHeight + 30
            interactive: !page.scrollDisabled
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: page.scrollDisabled ? ScrollBar.AlwaysOff : ScrollBar.AsNeeded }
            ColumnLayout {
                id: body
                x: 20
                y: 10
                width: scroller.width - 40
                height: page.scrollDisabled ? scroller.height - 30 : implicitHeight
                spacing: 8
                Label {
                    objectName: "pageContentDescription"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: page.contentDescription.length > 0
                    text: page.contentDescription
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                }
                Item {
                    id: contentHost
                    Layout.fillWidth: true
                    Layout.fillHeight: page.scrollDisabled
                    implicitHeight: page.scrollDisabled ? 0 : childrenRect.height
                }
            }
        }
    }

    Loader {
        id: tabRegion
        objectName: "tabRegion"
        x: page.smallWidth2 ? (page.width - width) / 2 : page.width - width - 5
        y: page.smallWidth2 ? header.y + tabRow.y + 5 : 5
        sourceComponent: page.tabContent
        visible: item !== null
        Behavior on x { enabled: page.offsetsAnimate; NumberAnimation { duration: 250 } }
        Behavior on y { enabled: page.offsetsAnimate; NumberAnimation { duration: 250 } }
    }

    // The side pane, over the content at the right, below the header: the header's actions (the
    // pane's own toggle among them) stay in sight and within reach while it is open.
    Rectangle {
        objectName: "pagePane"
        visible: page.isPaneOpen && page.paneContent !== null
        anchors.right: parent.right
        y: scroller.y
        height: Math.max(0, page.height - y)
        width: Math.min(page.openPaneLength, page.width)
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.cardBorder
        radius: 6
        Flickable {
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            contentWidth: width
            contentHeight: paneLoader.implicitHeight
            Loader { id: paneLoader; width: parent.width; sourceComponent: page.paneContent }
        }
    }
}
