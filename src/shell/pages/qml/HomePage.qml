// SPDX-License-Identifier: GPL-3.0-or-later
// The home page: the banner row, the newest three articles with placeholders while they load,
// and the shortcuts to the feature pages.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(page)
    title: viewModel ? viewModel.name : ""

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 16

        // No service is configured: said once, with where its address is set.
        Text {
            objectName: "serviceMessage"
            visible: !!page.viewModel && page.viewModel.serviceMessage.length > 0
            text: page.viewModel ? page.viewModel.serviceMessage : ""
            textFormat: Text.PlainText
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            Layout.fillWidth: true
        }
        Text {
            objectName: "bannersMessage"
            textFormat: Text.PlainText
            visible: !!page.viewModel && !page.viewModel.isBannersLoading && page.viewModel.bannersMessage.length > 0
                     && page.viewModel.navigationBanners.length === 0
            text: page.viewModel ? page.viewModel.bannersMessage : ""
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.captionSize
            Layout.fillWidth: true
        }
        // Banners: one card each, in the service's order (the first few the view model keeps).
        RowLayout {
            objectName: "banners"
            visible: !page.viewModel || (page.viewModel.serviceMessage.length === 0 && (page.viewModel.isBannersLoading
                     || page.viewModel.navigationBanners.length > 0))
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: page.viewModel && !page.viewModel.isBannersLoading ? page.viewModel.navigationBanners : 3
                delegate: Rectangle {
                    required property var modelData
                    objectName: typeof modelData === "object" ? "banner" : "bannerPlaceholder"
                    Layout.fillWidth: true
                    height: 120
                    radius: Theme.overlayCornerRadius
                    color: typeof modelData === "object" ? Theme.accent : Theme.skeletonBand
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 12
                        // Within the card, however long the name the service sent.
                        elide: Text.ElideRight
                        text: typeof modelData === "object" ? modelData.name : ""
                        color: Theme.accentText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.subtitleSize
                    }
                }
            }
        }

        PageCard {
            objectName: "articles"
            visible: !page.viewModel || page.viewModel.serviceMessage.length === 0
            header: Texts.text("Home_Articles")
            // No articles, or the service cannot be reached: says so instead of an empty card.
            Text {
                id: articlesMessage
                objectName: "articlesMessage"
                textFormat: Text.PlainText
                visible: !!page.viewModel && !page.viewModel.isArticlesLoading && page.viewModel.articlesMessage.length > 0
                text: page.viewModel ? page.viewModel.articlesMessage : ""
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                Layout.fillWidth: true
            }
            // Only a failure may pass with a retry; "no articles yet" does not.
            Button {
                objectName: "articlesRetry"
                visible: articlesMessage.visible && page.viewModel.articlesRetryable
                text: Texts.text("Retry")
                onClicked: page.viewModel.getServerContent()
            }
            Repeater {
                model: page.viewModel && !page.viewModel.isArticlesLoading ? page.viewModel.articles : 3
                delegate: Rectangle {
                    id: articleCard
                    required property var modelData
                    readonly property bool loaded: typeof modelData === "object"
                    Layout.fillWidth: true
                    implicitHeight: 64
                    radius: Theme.controlCornerRadius
                    color: loaded ? Theme.controlFill : Theme.skeletonDefaultBackground
                    border.color: Theme.controlStroke
                    // Tab reaches each article; Space or Enter opens it as a click does.
                    objectName: loaded ? "article" : "articlePlaceholder"
                    activeFocusOnTab: loaded
                    Accessible.role: Accessible.Button
                    Accessible.name: loaded ? modelData.title : ""
                    function open() { page.viewModel.openArticle(articleCard.modelData.id) }
                    // A card that Tab focuses is scrolled into the page's sight.
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            return
                        let scroller = articleCard.parent
                        while (scroller && scroller.objectName !== "pageScroller")
                            scroller = scroller.parent
                        if (!scroller)
                            return
                        const top = articleCard.mapToItem(scroller.contentItem, 0, 0).y
                        if (top < scroller.contentY)
                            scroller.contentY = top
                        else if (top + articleCard.height > scroller.contentY + scroller.height)
                            scroller.contentY = Math.min(top + articleCard.height - scroller.height,
                                                         scroller.contentHeight - scroller.height)
                    }
                    Keys.onSpacePressed: open()
                    Keys.onReturnPressed: open()
                    Keys.onEnterPressed: open()
                    Rectangle {
                        anchors.fill: parent
                        visible: articleCard.activeFocus
                        color: "transparent"
                        radius: articleCard.radius
                        border.width: 2
                        border.color: Theme.focusStroke
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: articleCard.loaded
                        cursorShape: page.viewModel && page.viewModel.articlesOpen ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: articleCard.open()
                    }
                    Column {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: loaded ? modelData.title : ""
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            font.bold: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: loaded ? modelData.authorName + " · " + modelData.introduction : ""
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
            }
        }

        // The shortcuts open the pages of the plugins' menu tabs.
        PageCard {
            objectName: "features"
            header: Texts.text("Home_Features")
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [["CommunityFix", "AcceleratorFramePage"], ["GameList", "MainFramePage"],
                        ["UserFastChange", "GameAccountPage"], ["LocalAuth", "AuthenticatorHomePage"]]
                    delegate: Button {
                        required property var modelData
                        objectName: "featureButton"
                        text: Texts.text(modelData[0])
                        onClicked: page.viewModel.navgationToMenuPage(modelData[1])
                    }
                }
            }
        }
    }
}
