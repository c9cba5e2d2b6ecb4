// SPDX-License-Identifier: GPL-3.0-or-later
// The look of every view: colours of the light, dark and high-contrast variants (high contrast
// keeps light's sizes and type ramp), the type ramp with its eight named text styles, sizes and
// the icon geometries. `variant` is set by the main window from the application's theme: 0
// light, 1 dark, 2 high contrast.
pragma Singleton
import QtQuick

QtObject {
    property int variant: 0
    readonly property bool dark: variant === 1
    readonly property bool highContrast: variant === 2

    // A background picture lies under the main window's views (set by the shell).
    property bool backgroundLayer: false
    // The navigation pane and the title bar over a background picture: the picture shows
    // through, and their texts stay readable.
    readonly property color chromeBackground: backgroundLayer
                                              ? Qt.rgba(windowBackground.r, windowBackground.g, windowBackground.b, 0.72)
                                              : windowBackground
    // The main window's page card, translucent over a background picture.
    readonly property color frameBackground: backgroundLayer
                                             ? Qt.rgba(cardBackground.r, cardBackground.g, cardBackground.b, 0.82)
                                             : cardBackground

    // The user's accent colour (invalid: the theme's own); high contrast keeps its own.
    property color customAccent: "transparent"
    readonly property bool hasCustomAccent: customAccent.a > 0 && !highContrast

    // ---- colours ----
    readonly property color accent: hasCustomAccent ? customAccent
                                    : (highContrast ? "#1AEBFF" : (dark ? "#60CDFF" : "#005FB8"))
    // Text on the accent: dark on a light accent, light on a dark one.
    readonly property color accentText: hasCustomAccent
                                        ? (0.2126 * customAccent.r + 0.7152 * customAccent.g + 0.0722 * customAccent.b > 0.5
                                           ? "#000000" : "#FFFFFF")
                                        : (highContrast ? "#000000" : (dark ? "#000000" : "#FFFFFF"))
    // Links and link-coloured text: the accent, deeper under the pointer, paler while pressed.
    readonly property color link: accent
    readonly property color linkHover: dark || highContrast ? Qt.lighter(accent, 1.15) : Qt.darker(accent, 1.2)
    readonly property color linkPressed: dark || highContrast ? Qt.darker(accent, 1.15) : Qt.lighter(accent, 1.25)
    readonly property color windowBackground: highContrast ? "#000000" : (dark ? "#202020" : "#F3F3F3")
    readonly property color paneBackground: highContrast ? "#000000" : (dark ? "#1C1C1C" : "#EBEBEB")
    readonly property color cardBackground: highContrast ? "#000000" : (dark ? "#2B2B2B" : "#FFFFFF")
    // A card under the pointer.
    readonly property color cardBackgroundSecondary: highContrast ? "#000000" : (dark ? "#323232" : "#F9F9F9")
    readonly property color cardBorder: highContrast ? "#FFFFFF" : (dark ? "#1D1D1D" : "#E5E5E5")
    readonly property color textPrimary: highContrast ? "#FFFFFF" : (dark ? "#FFFFFF" : "#1A1A1A")
    readonly property color textSecondary: highContrast ? "#FFFFFF" : (dark ? "#C5C5C5" : "#5F5F5F")
    // High contrast marks hover and selection with an outline instead of a fill.
    readonly property color subtleFillHover: highContrast ? "transparent" : (dark ? "#0FFFFFFF" : "#09000000")
    readonly property color subtleFillPressed: highContrast ? "transparent" : (dark ? "#0AFFFFFF" : "#06000000")
    // The quiet fill of badges and list rows, and the backdrop of a picture box.
    readonly property color subtleFillSecondary: highContrast ? "transparent" : (dark ? "#0FFFFFFF" : "#09000000")
    readonly property color controlAltFillSecondary: highContrast ? "#000000" : (dark ? "#19000000" : "#06000000")
    readonly property color subtleOutline: highContrast ? "#1AEBFF" : "transparent"
    readonly property color captionCloseHover: "#C42B1C"
    // The critical text and badge colour (sign-out, unread dots).
    readonly property color critical: highContrast ? "#FF0000" : (dark ? "#FF99A4" : "#C42B1C")
    // Snackbar and info-bar severities: 0 information, 1 success, 2 warning, 3 error.
    readonly property var severityBackgrounds: highContrast ? ["#000000", "#000000", "#000000", "#000000"]
        : (dark ? ["#272727", "#393D1B", "#433519", "#442726"] : ["#F6F6F6", "#DFF6DD", "#FFF4CE", "#FDE7E9"])
    readonly property var severityIcons: highContrast ? ["#1AEBFF", "#3FF23F", "#FFFF00", "#FF0000"]
        : (dark ? ["#60CDFF", "#6CCB5F", "#FCE100", "#FF99A4"] : ["#005FB8", "#0F7B0F", "#9D5D00", "#C42B1C"])
    readonly property color smokeFill: highContrast ? "#B3000000" : (dark ? "#4D000000" : "#4D000000")
    readonly property color dialogBackground: highContrast ? "#000000" : (dark ? "#2B2B2B" : "#FFFFFF")
    readonly property color dialogFooterBackground: highContrast ? "#000000" : (dark ? "#202020" : "#F3F3F3")
    readonly property color dialogBorder: highContrast ? "#FFFFFF" : (dark ? "#33FFFFFF" : "#0F000000")
    readonly property color controlFill: highContrast ? "#000000" : (dark ? "#0FFFFFFF" : "#B3FFFFFF")
    readonly property color controlStrongStroke: highContrast ? "#FFFFFF" : (dark ? "#8BFFFFFF" : "#72000000")
    readonly property color controlStroke: highContrast ? "#FFFFFF" : (dark ? "#17FFFFFF" : "#29000000")
    readonly property color focusStroke: highContrast ? "#FFFFFF" : (dark ? "#FFFFFF" : "#000000")
    // The states of the standard controls (segments of a tab strip, check boxes, steps).
    readonly property color subtleFillTertiary: highContrast ? "transparent" : (dark ? "#0AFFFFFF" : "#06000000")
    readonly property color controlFillDisabled: highContrast ? "#000000" : (dark ? "#0BFFFFFF" : "#4DF9F9F9")
    readonly property color controlElevationBorder: highContrast ? "#1AEBFF" : (dark ? "#18FFFFFF" : "#29000000")
    readonly property color textTertiary: highContrast ? "#FFFFFF" : (dark ? "#8BFFFFFF" : "#72000000")
    readonly property color textDisabled: highContrast ? "#3FF23F" : (dark ? "#5DFFFFFF" : "#5C000000")
    readonly property color controlOnImageFill: highContrast ? "#000000" : (dark ? "#B31C1C1C" : "#C9FFFFFF")
    readonly property color accentDisabled: highContrast ? "#3FF23F" : (dark ? "#28FFFFFF" : "#37000000")

    // ---- type ramp ----
    // The person's font (UISettings.FontName), set by the shell; the theme's own until then.
    property string fontFamily: "Noto Sans"
    readonly property int captionSize: 12
    readonly property int bodySize: 14
    readonly property int subtitleSize: 20
    readonly property int titleSize: 28
    readonly property int titleLargeSize: 40
    readonly property int displaySize: 68
    // The eight named text styles: size and weight; the family is always `fontFamily`. "Base" is
    // the semi-bold body text the others derive from.
    readonly property var textStyles: ({
        "Base": { "size": bodySize, "weight": Font.DemiBold },
        "Caption": { "size": captionSize, "weight": Font.Normal },
        "Body": { "size": bodySize, "weight": Font.Normal },
        "BodyStrong": { "size": bodySize, "weight": Font.DemiBold },
        "Subtitle": { "size": subtitleSize, "weight": Font.DemiBold },
        "Title": { "size": titleSize, "weight": Font.DemiBold },
        "TitleLarge": { "size": titleLargeSize, "weight": Font.DemiBold },
        "Display": { "size": displaySize, "weight": Font.DemiBold }
    })
    readonly property int navLabelSize: 10
    // The theme's font sizes, the same in every variant.
    readonly property real minFontSize: 8
    readonly property real descriptionFontSize: 10
    readonly property real defaultFontSize: 12
    readonly property real mediumFontSize: 14

    // ---- placeholders and page headers ----
    // The skeleton placeholder's base and its shimmer band (high contrast takes light's).
    readonly property color skeletonDefaultBackground: dark ? "#FF1C1F23" : "#FFF9F9F9"
    readonly property color skeletonBand: dark ? "#FF2E3238" : "#FFE6E8EA"
    // The page header background's opacity mask, top to bottom: [offset, colour] stops.
    readonly property var headerOpacityMaskStops: highContrast
        ? [[0, "#00000000"], [1, "#33000000"]]
        : [[0, "#FF000000"], [0.8, "#FF000000"], [0.83, "#EE000000"], [0.86, "#DD000000"],
           [0.89, "#BB000000"], [0.92, "#85000000"], [1, "#00000000"]]

    // ---- sizes ----
    readonly property int controlCornerRadius: 4
    readonly property int overlayCornerRadius: 8
    readonly property int titleBarHeight: 48
    readonly property int navPaneWidth: 80
    readonly property int navItemMinHeight: 75
    readonly property int navIconSize: 28
    readonly property int pageMargin: 24

    // ---- icons: SVG path geometries, filled even-odd, on a 24 x 24 grid unless iconGrids says ----
    readonly property var icons: ({
        "home": "M12 3 L2.5 11.2 L3.8 12.7 L5 11.7 L5 20.5 L10 20.5 L10 14.5 L14 14.5 L14 20.5 L19 20.5 L19 11.7 L20.2 12.7 L21.5 11.2 Z M7 9.9 L12 5.6 L17 9.9 L17 18.5 L16 18.5 L16 12.5 L8 12.5 L8 18.5 L7 18.5 Z",
        "settings": "M10.3 2 L13.7 2 L14.2 4.6 A7.8 7.8 0 0 1 16.3 5.8 L18.8 4.9 L20.5 7.9 L18.5 9.6 A7.8 7.8 0 0 1 18.5 14.4 L20.5 16.1 L18.8 19.1 L16.3 18.2 A7.8 7.8 0 0 1 14.2 19.4 L13.7 22 L10.3 22 L9.8 19.4 A7.8 7.8 0 0 1 7.7 18.2 L5.2 19.1 L3.5 16.1 L5.5 14.4 A7.8 7.8 0 0 1 5.5 9.6 L3.5 7.9 L5.2 4.9 L7.7 5.8 A7.8 7.8 0 0 1 9.8 4.6 Z M12 8.5 A3.5 3.5 0 1 0 12.001 8.5 Z",
        "back": "M11 5 L4 12 L11 19 L12.4 17.6 L7.8 13 L20 13 L20 11 L7.8 11 L12.4 6.4 Z",
        "minimize": "M5 11 L19 11 L19 13 L5 13 Z",
        "maximize": "M5 5 L19 5 L19 19 L5 19 Z M6.5 6.5 L6.5 17.5 L17.5 17.5 L17.5 6.5 Z",
        "restore": "M8 4 L20 4 L20 16 L17 16 L17 14.5 L18.5 14.5 L18.5 5.5 L9.5 5.5 L9.5 7 L8 7 Z M4 8 L16 8 L16 20 L4 20 Z M5.5 9.5 L5.5 18.5 L14.5 18.5 L14.5 9.5 Z",
        "close": "M6.7 6 L12 11.3 L17.3 6 L18 6.7 L12.7 12 L18 17.3 L17.3 18 L12 12.7 L6.7 18 L6 17.3 L11.3 12 L6 6.7 Z",
        "check": "M9 16.2 L4.8 12 L3.4 13.4 L9 19 L21 7 L19.6 5.6 Z",
        "globe": "M12 2 A10 10 0 1 0 12.001 2 Z M12 3.6 C13.2 5 14.1 7 14.5 9.2 L9.5 9.2 C9.9 7 10.8 5 12 3.6 Z M9.2 3.9 C8.5 5.5 8 7.3 7.8 9.2 L4.3 9.2 C5.2 6.8 7 4.9 9.2 3.9 Z M14.8 3.9 C17 4.9 18.8 6.8 19.7 9.2 L16.2 9.2 C16 7.3 15.5 5.5 14.8 3.9 Z M3.8 10.8 L7.7 10.8 C7.6 11.9 7.6 12.1 7.7 13.2 L3.8 13.2 C3.7 12.4 3.7 11.6 3.8 10.8 Z M9.3 10.8 L14.7 10.8 C14.8 11.9 14.8 12.1 14.7 13.2 L9.3 13.2 C9.2 12.1 9.2 11.9 9.3 10.8 Z M16.3 10.8 L20.2 10.8 C20.3 11.6 20.3 12.4 20.2 13.2 L16.3 13.2 C16.4 12.1 16.4 11.9 16.3 10.8 Z M4.3 14.8 L7.8 14.8 C8 16.7 8.5 18.5 9.2 20.1 C7 19.1 5.2 17.2 4.3 14.8 Z M9.5 14.8 L14.5 14.8 C14.1 17 13.2 19 12 20.4 C10.8 19 9.9 17 9.5 14.8 Z M16.2 14.8 L19.7 14.8 C18.8 17.2 17 19.1 14.8 20.1 C15.5 18.5 16 16.7 16.2 14.8 Z",
        "person": "M12 3 A4.5 4.5 0 1 0 12.001 3 Z M12 4.6 A2.9 2.9 0 1 1 11.999 4.6 Z M4 20.5 C4 16.5 7.6 14 12 14 C16.4 14 20 16.5 20 20.5 L18.4 20.5 C18.4 17.6 15.6 15.6 12 15.6 C8.4 15.6 5.6 17.6 5.6 20.5 Z",
        "openWindow": "M4 4 L11 4 L11 5.6 L5.6 5.6 L5.6 18.4 L18.4 18.4 L18.4 13 L20 13 L20 20 L4 20 Z M13.5 4 L20 4 L20 10.5 L18.4 10.5 L18.4 6.7 L11.6 13.5 L10.5 12.4 L17.3 5.6 L13.5 5.6 Z",
        "steam": "M12 2 A10 10 0 0 0 2.1 10.7 L7.5 12.9 A2.8 2.8 0 0 1 9.3 12.4 L11.7 8.9 A3.9 3.9 0 1 1 15.6 12.8 L12.2 15.3 A2.8 2.8 0 0 1 6.6 15.6 L2.6 14 A10 10 0 1 0 12 2 Z M15.6 6.4 A2.5 2.5 0 1 0 15.601 6.4 Z M9.4 13.6 A1.6 1.6 0 1 0 9.401 13.6 Z",
        "power": "M11.2 2 L12.8 2 L12.8 12 L11.2 12 Z M7.6 4.6 L8.5 5.9 A7 7 0 1 0 15.5 5.9 L16.4 4.6 A8.6 8.6 0 1 1 7.6 4.6 Z",
        "more": "M4 10.5 A1.5 1.5 0 1 0 4.001 10.5 Z M12 10.5 A1.5 1.5 0 1 0 12.001 10.5 Z M20 10.5 A1.5 1.5 0 1 0 20.001 10.5 Z",
        "permissions": "M12 2 L20 5 L20 11 C20 16 16.6 20 12 22 C7.4 20 4 16 4 11 L4 5 Z M12 3.7 L5.6 6.1 L5.6 11 C5.6 15 8.3 18.5 12 20.3 C15.7 18.5 18.4 15 18.4 11 L18.4 6.1 Z",
        "copy": "M8 2 L20 2 L20 16 L18.4 16 L18.4 3.6 L8 3.6 Z M4 6 L16 6 L16 22 L4 22 Z M5.6 7.6 L5.6 20.4 L14.4 20.4 L14.4 7.6 Z",
        "CloseIconGeometry": "M1,0 L6,5 L11,0 L12,1 L7,6 L12,11 L11,12 L6,7 L1,12 L0,11 L5,6 L0,1 Z",
        "Microsoft": "M0 0H10V10H0Z M12 0H22V10H12Z M0 12H10V22H0Z M12 12H22V22H12Z",
        "AuthenticatorHOTP": "M12 1L21 5V11C21 16.5 17.5 20.5 12 23C6.5 20.5 3 16.5 3 11V5Z M12 3.3L5 6.4V11C5 15.4 7.8 18.8 12 20.8C16.2 18.8 19 15.4 19 11V6.4Z M7.5 9H16.5V11H7.5Z M7.5 13H16.5V15H7.5Z",
        "AuthenticatorTOTP": "M12 1A11 11 0 1 1 12 23A11 11 0 1 1 12 1Z M12 3A9 9 0 1 0 12 21A9 9 0 1 0 12 3Z M11 5H13V11L16.5 13.5L15.4 15.1L11 12Z",
        "AuthenticatorUnknown": "M8 1A6 6 0 1 0 8 13A6 6 0 1 0 8 1Z M8 3A4 4 0 1 1 8 11A4 4 0 1 1 8 3Z M12 10L22 20L20 22L18 20L16 22L13.5 19.5L15.5 17.5L10.5 12.5Z",
        "bell": "M12 2 A1.5 1.5 0 0 1 13.5 3.5 L13.5 4.2 A6 6 0 0 1 18 10 L18 15.5 L20 18 L20 19 L4 19 L4 18 L6 15.5 L6 10 A6 6 0 0 1 10.5 4.2 L10.5 3.5 A1.5 1.5 0 0 1 12 2 Z M7.6 10 L7.6 16.1 L6.6 17.4 L17.4 17.4 L16.4 16.1 L16.4 10 A4.4 4.4 0 0 0 7.6 10 Z M10 20 L14 20 A2 2 0 0 1 10 20 Z",
        "info": "M12 2 A10 10 0 1 0 12.001 2 Z M11 10 L13 10 L13 17 L11 17 Z M12 6 A1.25 1.25 0 1 1 11.999 6 Z",
        "warning": "M12 2.5 L22.5 21 L1.5 21 Z M11 9 L13 9 L13 15 L11 15 Z M12 16.5 A1.25 1.25 0 1 1 11.999 16.5 Z",
        "error": "M12 2 A10 10 0 1 0 12.001 2 Z M8.4 7 L12 10.6 L15.6 7 L17 8.4 L13.4 12 L17 15.6 L15.6 17 L12 13.4 L8.4 17 L7 15.6 L10.6 12 L7 8.4 Z",
        "chevronRight": "M8.6 4.4 L10 3 L19 12 L10 21 L8.6 19.6 L16.2 12 Z",
        "chevronDown": "M 19.6 8.6 L 21 10 L 12 19 L 3 10 L 4.4 8.6 L 12 16.2 Z",
        "chevronUp": "M 4.4 15.4 L 3 14 L 12 5 L 21 14 L 19.6 15.4 L 12 7.8 Z",
        "page": "M6 2 L14 2 L20 8 L20 22 L4 22 L4 2 Z M6 4 L6 20 L18 20 L18 9 L13 9 L13 4 Z",
        "add": "M11 4 L13 4 L13 11 L20 11 L20 13 L13 13 L13 20 L11 20 L11 13 L4 13 L4 11 L11 11 Z",
        "refresh": "M12 4 A8 8 0 1 0 20 12 L18.4 12 A6.4 6.4 0 1 1 12 5.6 Z M12 1 L16.5 4.8 L12 8.6 Z",
        "search": "M10 3 A7 7 0 1 0 10.001 3 Z M10 4.6 A5.4 5.4 0 1 1 9.999 4.6 Z M14.4 15.5 L15.5 14.4 L21.5 20.4 L20.4 21.5 Z",
        "filter": "M3 4 L21 4 L14 12.5 L14 20 L10 18 L10 12.5 Z",
        "download": "M11 3 L13 3 L13 13.2 L16.6 9.6 L18 11 L12 17 L6 11 L7.4 9.6 L11 13.2 Z M4 19 L20 19 L20 21 L4 21 Z",
        "list": "M4 5 L20 5 L20 7 L4 7 Z M4 11 L20 11 L20 13 L4 13 Z M4 17 L14 17 L14 19 L4 19 Z",
        "folder": "M2 5 L9 5 L11 7 L22 7 L22 20 L2 20 Z M3.6 8.6 L3.6 18.4 L20.4 18.4 L20.4 8.6 Z",
        "delete": "M9 3 L15 3 L15 5 L20 5 L20 7 L4 7 L4 5 L9 5 Z M6 8 L18 8 L17 21 L7 21 Z M8.2 9.6 L8.9 19.4 L15.1 19.4 L15.8 9.6 Z",
        "code": "M8.6 6 L10 7.4 L5.4 12 L10 16.6 L8.6 18 L2.6 12 Z M15.4 6 L21.4 12 L15.4 18 L14 16.6 L18.6 12 L14 7.4 Z",
        "store": "M4 8 L20 8 L19 21 L5 21 Z M8 8 A4 4 0 0 1 16 8 L14.4 8 A2.4 2.4 0 0 0 9.6 8 Z",
        "play": "M7 4 L20 12 L7 20 Z",
        "stopFilled": "M6 6 L18 6 L18 18 L6 18 Z",
        "switch": "M16 3 L21 8 L16 13 L14.6 11.6 L17.2 9 L4 9 L4 7 L17.2 7 L14.6 4.4 Z M8 11 L9.4 12.4 L6.8 15 L20 15 L20 17 L6.8 17 L9.4 19.6 L8 21 L3 16 Z",
        "speed": "M12 4 A10 10 0 0 0 2 14 A10 10 0 0 0 3.3 19 L5.1 18 A8 8 0 0 1 4 14 A8 8 0 0 1 20 14 A8 8 0 0 1 18.9 18 L20.7 19 A10 10 0 0 0 22 14 A10 10 0 0 0 12 4 Z M17.6 8.4 L13.3 13.1 A2 2 0 1 1 11.9 11.7 L16.2 7 Z",
        "edit": "M16.5 3 L21 7.5 L8.5 20 L3 21 L4 15.5 Z M16.5 5.3 L5.5 16.3 L5 19 L7.7 18.5 L18.7 7.5 Z",
        "openFolder": "M2 5 L9 5 L11 7 L19 7 L19 10 L23 10 L19.5 20 L2 20 Z M3.6 6.6 L3.6 15.5 L6 10 L17.4 10 L17.4 8.6 L10.3 8.6 L8.3 6.6 Z M7 11.6 L4 18.4 L18.4 18.4 L20.8 11.6 Z",
        "link": "M9 7 L7 7 A5 5 0 0 0 7 17 L9 17 L9 15.4 L7 15.4 A3.4 3.4 0 0 1 7 8.6 L9 8.6 Z M15 7 L17 7 A5 5 0 0 1 17 17 L15 17 L15 15.4 L17 15.4 A3.4 3.4 0 0 0 17 8.6 L15 8.6 Z M8 11.2 L16 11.2 L16 12.8 L8 12.8 Z",
        "cloudSync": "M6.5 19 A4.5 4.5 0 0 1 6 10 A6 6 0 0 1 17.6 9 A5 5 0 0 1 17.5 19 Z M6.5 17.4 L17.5 17.4 A3.4 3.4 0 0 0 16.4 10.8 L16.2 10.7 A4.4 4.4 0 0 0 7.5 11.2 L7.4 11.6 L6.4 11.6 A2.9 2.9 0 0 0 6.5 17.4 Z M9 12.2 L13.8 12.2 L13.8 11.2 L15.6 12.7 L13.8 14.2 L13.8 13.2 L9 13.2 Z M15 15.6 L10.2 15.6 L10.2 16.6 L8.4 15.1 L10.2 13.6 L10.2 14.6 L15 14.6 Z",
        "cloudSyncComplete": "M6.5 19 A4.5 4.5 0 0 1 6 10 A6 6 0 0 1 17.6 9 A5 5 0 0 1 17.5 19 Z M6.5 17.4 L17.5 17.4 A3.4 3.4 0 0 0 16.4 10.8 L16.2 10.7 A4.4 4.4 0 0 0 7.5 11.2 L7.4 11.6 L6.4 11.6 A2.9 2.9 0 0 0 6.5 17.4 Z M9.2 14 L10.3 12.9 L11.6 14.2 L14.7 11.1 L15.8 12.2 L11.6 16.4 Z",
        "trophy": "M7 3 L17 3 L17 5 L21 5 L21 8 A4 4 0 0 1 17 12 L16.6 12 A5 5 0 0 1 12.8 15 L12.8 18 L16 18 L16 20 L8 20 L8 18 L11.2 18 L11.2 15 A5 5 0 0 1 7.4 12 L7 12 A4 4 0 0 1 3 8 L3 5 L7 5 Z M8.6 4.6 L8.6 10 A3.4 3.4 0 0 0 15.4 10 L15.4 4.6 Z M17 6.6 L17 10.4 A2.4 2.4 0 0 0 19.4 8 L19.4 6.6 Z M7 6.6 L4.6 6.6 L4.6 8 A2.4 2.4 0 0 0 7 10.4 Z",
        // A game pad: the game acceleration's tab.
        "game": "M7 7 L17 7 A5 5 0 0 1 22 12 L22 13 A4 4 0 0 1 15 15.6 L14 14 L10 14 L9 15.6 A4 4 0 0 1 2 13 L2 12 A5 5 0 0 1 7 7 Z M7 9.5 L8.5 9.5 L8.5 11 L10 11 L10 12.5 L8.5 12.5 L8.5 14 L7 14 L7 12.5 L5.5 12.5 L5.5 11 L7 11 Z M16.5 9 A1 1 0 1 0 16.501 9 Z M18.5 11 A1 1 0 1 0 18.501 11 Z",
        // Two trading cards: the card idling tab, told apart from the library's Steam logo.
        "cards": "M4 6 L14 6 A2 2 0 0 1 16 8 L16 18 A2 2 0 0 1 14 20 L4 20 A2 2 0 0 1 2 18 L2 8 A2 2 0 0 1 4 6 Z M4 7.5 L14 7.5 L14.5 8 L14.5 18 L14 18.5 L4 18.5 L3.5 18 L3.5 8 Z M8 2 L18 2 A2 2 0 0 1 20 4 L20 14 L18.5 14 L18.5 4 L18 3.5 L8 3.5 Z",
        "cancel": "M6.7 5.3 L12 10.6 L17.3 5.3 L18.7 6.7 L13.4 12 L18.7 17.3 L17.3 18.7 L12 13.4 L6.7 18.7 L5.3 17.3 L10.6 12 L5.3 6.7 Z",
        "switchUser": "M9 3 A4 4 0 1 0 9.001 3 Z M9 4.6 A2.4 2.4 0 1 1 8.999 4.6 Z M2 20 C2 15.8 5 13.5 9 13.5 C10.9 13.5 12.5 14 13.7 15 L12.6 16.2 C11.7 15.5 10.5 15.1 9 15.1 C6 15.1 3.6 16.8 3.6 20 Z M14.5 12 L19 12 L19 9.8 L22.6 13.2 L19 16.6 L19 14.4 L14.5 14.4 Z",
        "gameConsole": "M3 7 L21 7 L21 18 L3 18 Z M4.6 8.6 L4.6 16.4 L19.4 16.4 L19.4 8.6 Z M7 10.5 L8.4 10.5 L8.4 11.9 L9.8 11.9 L9.8 13.1 L8.4 13.1 L8.4 14.5 L7 14.5 L7 13.1 L5.6 13.1 L5.6 11.9 L7 11.9 Z M16 10.8 A1 1 0 1 0 16.001 10.8 Z M14.2 12.8 A1 1 0 1 0 14.201 12.8 Z M12 4 L13.2 4 L13.2 7 L12 7 Z",
        "dateTime": "M3 5 L21 5 L21 21 L3 21 Z M4.6 9 L4.6 19.4 L19.4 19.4 L19.4 9 Z M7 2.5 L8.6 2.5 L8.6 5 L7 5 Z M15.4 2.5 L17 2.5 L17 5 L15.4 5 Z M11.2 11 L12.8 11 L12.8 14.2 L15.5 14.2 L15.5 15.8 L11.2 15.8 Z",
        "bug": "M12 6 C15 6 17 8.5 17 12.5 C17 16.5 15 20 12 20 C9 20 7 16.5 7 12.5 C7 8.5 9 6 12 6 Z M12 7.6 C10 7.6 8.6 9.6 8.6 12.5 C8.6 15.6 10 18.4 12 18.4 C14 18.4 15.4 15.6 15.4 12.5 C15.4 9.6 14 7.6 12 7.6 Z M11.3 8.4 L12.7 8.4 L12.7 17.6 L11.3 17.6 Z M2.6 11.7 L6.9 11.7 L6.9 13.3 L2.6 13.3 Z M17.1 11.7 L21.4 11.7 L21.4 13.3 L17.1 13.3 Z M3.8 6.8 L7.6 8.6 L7 10 L3.2 8.2 Z M20.2 6.8 L16.4 8.6 L17 10 L20.8 8.2 Z M3.8 18.2 L7.4 16.2 L8 17.6 L4.4 19.6 Z M20.2 18.2 L16.6 16.2 L16 17.6 L19.6 19.6 Z M9 2.4 L10.4 2 L11.3 5.1 L9.9 5.5 Z M15 2.4 L13.6 2 L12.7 5.1 L14.1 5.5 Z",
        "developerTools": "M14.5 2.5 A5.5 5.5 0 0 0 9.3 9.7 L2.8 16.2 A2.1 2.1 0 0 0 5.8 19.2 L12.3 12.7 A5.5 5.5 0 0 0 19.5 7.5 L16.3 10.7 L13.3 10.7 L13.3 7.7 L16.5 4.5 A5.5 5.5 0 0 0 14.5 2.5 Z",
        "cloud": "M6.5 19 A4.5 4.5 0 0 1 6 10 A6 6 0 0 1 17.6 9 A5 5 0 0 1 17.5 19 Z M6.5 17.4 L17.5 17.4 A3.4 3.4 0 0 0 16.4 10.8 L16.2 10.7 A4.4 4.4 0 0 0 7.5 11.2 L7.4 11.6 L6.4 11.6 A2.9 2.9 0 0 0 6.5 17.4 Z",
        "lock": "M7 10 L7 7 A5 5 0 0 1 17 7 L17 10 L19 10 L19 21 L5 21 L5 10 Z M8.6 10 L15.4 10 L15.4 7 A3.4 3.4 0 0 0 8.6 7 Z M6.6 11.6 L6.6 19.4 L17.4 19.4 L17.4 11.6 Z M11.2 13.5 L12.8 13.5 L12.8 17.5 L11.2 17.5 Z",
        "defender": "M12 2 L20 5 L20 11 C20 16 16.6 20 12 22 C7.4 20 4 16 4 11 L4 5 Z M12 3.7 L5.6 6.1 L5.6 11 C5.6 15 8.3 18.5 12 20.3 C15.7 18.5 18.4 15 18.4 11 L18.4 6.1 Z M10.6 15.6 L7.6 12.6 L8.7 11.5 L10.6 13.4 L15.3 8.7 L16.4 9.8 Z",
        "dictionary": "M4 3 L11 3 A2 2 0 0 1 12 4 A2 2 0 0 1 13 3 L20 3 L20 19 L13.5 19 L12 20.5 L10.5 19 L4 19 Z M5.6 4.6 L5.6 17.4 L11.2 17.4 L11.2 5 L10.8 4.6 Z M12.8 5 L12.8 17.4 L18.4 17.4 L18.4 4.6 L13.2 4.6 Z",
        "star": "M12 2.6 L14.47 9.2 L21.51 9.51 L15.99 13.9 L17.88 20.69 L12 16.8 L6.12 20.69 L8.01 13.9 L2.49 9.51 L9.53 9.2 Z M12 5.4 L10.24 10.17 L5.15 10.38 L9.15 13.53 L7.77 18.42 L12 15.6 L16.23 18.42 L14.85 13.53 L18.85 10.38 L13.76 10.17 Z",
        "qrCode": "M3 3 L10 3 L10 10 L3 10 Z M4.6 4.6 L4.6 8.4 L8.4 8.4 L8.4 4.6 Z M5.7 5.7 L7.3 5.7 L7.3 7.3 L5.7 7.3 Z M14 3 L21 3 L21 10 L14 10 Z M15.6 4.6 L15.6 8.4 L19.4 8.4 L19.4 4.6 Z M16.7 5.7 L18.3 5.7 L18.3 7.3 L16.7 7.3 Z M3 14 L10 14 L10 21 L3 21 Z M4.6 15.6 L4.6 19.4 L8.4 19.4 L8.4 15.6 Z M5.7 16.7 L7.3 16.7 L7.3 18.3 L5.7 18.3 Z M14 14 L16.5 14 L16.5 16.5 L14 16.5 Z M18.5 14 L21 14 L21 16.5 L18.5 16.5 Z M16.5 16.5 L18.5 16.5 L18.5 18.5 L16.5 18.5 Z M14 18.5 L16.5 18.5 L16.5 21 L14 21 Z M18.5 18.5 L21 18.5 L21 21 L18.5 21 Z",
        "reply": "M10 5 L3 11 L10 17 L10 13 C15 13 18.5 14.5 21 19 C20.2 13.5 17 9.5 10 9 Z",
        "heartBroken": "M12 20.5 L4.2 12.8 A4.8 4.8 0 0 1 11.2 6.2 L12 7 L12.8 6.2 A4.8 4.8 0 0 1 19.8 12.8 Z M12.6 6.6 L10.6 11 L13 12.6 L11.2 17.5 L12.2 17.8 L14.4 12.3 L12 10.8 L13.6 7.2 Z",
        "attach": "M7.2 6 L7.2 16 A4.8 4.8 0 0 0 16.8 16 L16.8 6 A3 3 0 0 0 10.8 6 L10.8 15 A1.2 1.2 0 0 0 13.2 15 L13.2 7 L14.8 7 L14.8 15 A2.8 2.8 0 0 1 9.2 15 L9.2 6 A4.6 4.6 0 0 1 18.4 6 L18.4 16 A6.4 6.4 0 0 1 5.6 16 L5.6 6 Z",
        "eye": "M12 5 C6.5 5 3 9 1.5 12 C3 15 6.5 19 12 19 C17.5 19 21 15 22.5 12 C21 9 17.5 5 12 5 Z M12 6.6 C16.3 6.6 19.2 9.6 20.6 12 C19.2 14.4 16.3 17.4 12 17.4 C7.7 17.4 4.8 14.4 3.4 12 C4.8 9.6 7.7 6.6 12 6.6 Z M12 8.5 A3.5 3.5 0 1 0 12.001 8.5 Z",
        "hide": "M12 5 C6.5 5 3 9 1.5 12 C3 15 6.5 19 12 19 C17.5 19 21 15 22.5 12 C21 9 17.5 5 12 5 Z M12 6.6 C16.3 6.6 19.2 9.6 20.6 12 C19.2 14.4 16.3 17.4 12 17.4 C7.7 17.4 4.8 14.4 3.4 12 C4.8 9.6 7.7 6.6 12 6.6 Z M4.1 2.9 L21.1 19.9 L19.9 21.1 L2.9 4.1 Z",
        "sort": "M7 3 L11.5 7.5 L10.4 8.6 L7.8 6 L7.8 20 L6.2 20 L6.2 6 L3.6 8.6 L2.5 7.5 Z M17 21 L12.5 16.5 L13.6 15.4 L16.2 18 L16.2 4 L17.8 4 L17.8 18 L20.4 15.4 L21.5 16.5 Z",
        "move": "M12 2 L15.5 5.5 L14.4 6.6 L12.8 5 L12.8 11.2 L19 11.2 L17.4 9.6 L18.5 8.5 L22 12 L18.5 15.5 L17.4 14.4 L19 12.8 L12.8 12.8 L12.8 19 L14.4 17.4 L15.5 18.5 L12 22 L8.5 18.5 L9.6 17.4 L11.2 19 L11.2 12.8 L5 12.8 L6.6 14.4 L5.5 15.5 L2 12 L5.5 8.5 L6.6 9.6 L5 11.2 L11.2 11.2 L11.2 5 L9.6 6.6 L8.5 5.5 Z",
        "device": "M2 4 L16 4 L16 15 L2 15 Z M3.6 5.6 L3.6 13.4 L14.4 13.4 L14.4 5.6 Z M5 18 L13 18 L13 19.6 L5 19.6 Z M8.2 15 L9.8 15 L9.8 18 L8.2 18 Z M17 8 L22 8 L22 20 L17 20 Z M18.4 9.4 L18.4 18.6 L20.6 18.6 L20.6 9.4 Z",
        // The theme switch of the debug page: a ring, half filled.
        "SwapThemeIcon": "M12 2 A10 10 0 1 0 12.001 2 Z M12 3.6 A8.4 8.4 0 1 1 11.999 3.6 Z M12 5 A7 7 0 0 0 12 19 Z",
        "Phone": "M7 2 L17 2 A2 2 0 0 1 19 4 L19 20 A2 2 0 0 1 17 22 L7 22 A2 2 0 0 1 5 20 L5 4 A2 2 0 0 1 7 2 Z M6.6 4.6 L6.6 17.4 L17.4 17.4 L17.4 4.6 Z M11 18.8 L13 18.8 L13 20.4 L11 20.4 Z",
        // The brand marks of the platforms the account switcher, the authenticators and the
        // sign-in channels name, drawn as plain one-colour outlines.
        "Google": "M21.39 10 L12 10 L12 14.2 L17.6 14.2 A6 6 0 1 1 16.24 7.76 L18.79 5.21 A9.6 9.6 0 1 0 21.39 10 Z",
        "Apple": "M16.4 12.6 C16.4 10.4 18.2 9.4 18.3 9.3 C17.3 7.8 15.7 7.6 15.1 7.6 C13.8 7.5 12.6 8.4 11.9 8.4 C11.2 8.4 10.2 7.6 9.1 7.6 C7.6 7.7 6.2 8.5 5.5 9.9 C4 12.5 5.1 16.4 6.6 18.5 C7.3 19.5 8.1 20.7 9.2 20.6 C10.3 20.6 10.7 19.9 12 19.9 C13.3 19.9 13.7 20.6 14.8 20.6 C15.9 20.6 16.7 19.5 17.4 18.5 C18.2 17.3 18.5 16.2 18.6 16.1 C18.5 16.1 16.4 15.3 16.4 12.6 Z M14.3 6.1 C14.9 5.4 15.3 4.4 15.2 3.4 C14.3 3.4 13.3 4 12.7 4.7 C12.1 5.3 11.7 6.3 11.8 7.3 C12.8 7.4 13.7 6.8 14.3 6.1 Z",
        "Xbox": "M12 2 A10 10 0 1 0 12.001 2 Z M6.5 6 C8.5 6.5 10.5 8.5 12 10 C13.5 8.5 15.5 6.5 17.5 6 C16 8 14.5 10 13.4 12 C15.3 14.6 17.3 17 18 19 C16.5 17.8 14 15.3 12 13.6 C10 15.3 7.5 17.8 6 19 C6.7 17 8.7 14.6 10.6 12 C9.5 10 8 8 6.5 6 Z",
        "QQ": "M12 2.5 C8.5 2.5 6.8 5.3 6.8 8.3 L6.8 9.6 C5.8 11 4.6 13 4.6 15 C4.6 16.2 5.1 16.6 5.8 15.8 L6.4 15.1 C6.8 16.3 7.5 17.3 8.3 18 C7.2 18.4 6.3 19 6.3 19.8 C6.3 21 8.3 21.5 10 21.3 C10.8 21.2 11.4 20.9 12 20.9 C12.6 20.9 13.2 21.2 14 21.3 C15.7 21.5 17.7 21 17.7 19.8 C17.7 19 16.8 18.4 15.7 18 C16.5 17.3 17.2 16.3 17.6 15.1 L18.2 15.8 C18.9 16.6 19.4 16.2 19.4 15 C19.4 13 18.2 11 17.2 9.6 L17.2 8.3 C17.2 5.3 15.5 2.5 12 2.5 Z M10.2 5.2 A1.1 1.5 0 1 0 10.201 5.2 Z M13.8 5.2 A1.1 1.5 0 1 0 13.801 5.2 Z",
        "EpicGames": "M4 2 L20 2 L20 17 L12 22 L4 17 Z M5.6 3.6 L5.6 16.1 L12 20.1 L18.4 16.1 L18.4 3.6 Z M8 6 L12 6 L12 7.4 L9.5 7.4 L9.5 9.3 L11.6 9.3 L11.6 10.7 L9.5 10.7 L9.5 12.6 L12 12.6 L12 14 L8 14 Z M13.2 6 L16 6 L16 14 L14.6 14 L14.6 7.4 L13.2 7.4 Z M8 16 L16 16 L12 18.3 Z",
        "Ubisoft": "M12 2 A10 10 0 1 0 12.001 2 Z M12 3.8 A8.2 8.2 0 1 1 11.999 3.8 Z M12 6.2 A5.8 5.8 0 1 0 17.8 12 L15.4 12 A3.4 3.4 0 1 1 12 8.6 Z M12 10.8 A1.2 1.2 0 1 0 12.001 10.8 Z",
        "RiotGames": "M3 8 L19 4 L21 16 L10 16 L11 19 L6 19 L5 16 Z M8 9.2 L8.6 14 L9.6 14 L9 9 Z M12 8.4 L12.6 14 L13.6 14 L13 8.2 Z M16 7.5 L16.6 14 L17.6 14 L17 7.3 Z",
        "Origin": "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M12 6.5 A5.5 5.5 0 1 1 11.999 6.5 Z M3 1.5 L6.5 3 L3.8 4.8 Z",
        "EADesktop": "M12 2 A10 10 0 1 0 12.001 2 Z M12 3.6 A8.4 8.4 0 1 1 11.999 3.6 Z M7 9 L11 9 L10.4 10.4 L8.2 10.4 L7.8 11.3 L10 11.3 L9.4 12.7 L7.2 12.7 L6.8 13.6 L9.2 13.6 L8.6 15 L5 15 Z M14 9 L15.6 9 L18.4 15 L16.8 15 L16.2 13.6 L13.6 13.6 L14.2 12.2 L15.6 12.2 L14.8 10.5 L12.6 15 L11 15 Z",
        "Rockstar": "M3 3 L21 3 L21 21 L3 21 Z M4.6 4.6 L4.6 19.4 L19.4 19.4 L19.4 4.6 Z M7 7 L12 7 C14 7 15 8 15 9.5 C15 10.8 14.2 11.7 13 12 L15 16 L13.2 16 L11.4 12.2 L8.6 12.2 L8.6 16 L7 16 Z M8.6 8.4 L8.6 10.8 L12 10.8 C12.9 10.8 13.4 10.3 13.4 9.6 C13.4 8.9 12.9 8.4 12 8.4 Z M17.8 15.1 L18.18 16.07 L19.23 16.14 L18.42 16.8 L18.68 17.81 L17.8 17.25 L16.92 17.81 L17.18 16.8 L16.37 16.14 L17.42 16.07 Z",
        "BattleNet": "M12 2 C13.5 2 14.5 4.5 14.8 7.5 C17.8 7.9 21 9.5 21 12 C21 14.5 17.8 16.1 14.8 16.5 C14.5 19.5 13.5 22 12 22 C10.5 22 9.5 19.5 9.2 16.5 C6.2 16.1 3 14.5 3 12 C3 9.5 6.2 7.9 9.2 7.5 C9.5 4.5 10.5 2 12 2 Z M12 9 A3 3 0 1 0 12.001 9 Z",
        "GOGGalaxy": "M12 2 A10 10 0 1 0 12.001 2 Z M12 3.6 A8.4 8.4 0 1 1 11.999 3.6 Z M12 7 A5 5 0 1 0 12.001 7 Z M12 11.2 L16 11.2 L16 12.8 L12 12.8 Z",
        "Discord": "M19.3 5.3 C17.9 4.6 16.4 4.2 14.9 4 L14.5 4.8 C12.8 4.6 11.2 4.6 9.5 4.8 L9.1 4 C7.6 4.2 6.1 4.6 4.7 5.3 C2 9.3 1.3 13.2 1.6 17.1 C3.4 18.4 5.2 19.2 6.9 19.8 L8 18.1 C7.4 17.9 6.8 17.6 6.3 17.3 L6.7 17 C10.1 18.6 13.9 18.6 17.3 17 L17.7 17.3 C17.2 17.6 16.6 17.9 16 18.1 L17.1 19.8 C18.8 19.2 20.6 18.4 22.4 17.1 C22.8 12.6 21.7 8.7 19.3 5.3 Z M8.7 10.6 A1.8 2 0 1 0 8.701 10.6 Z M15.3 10.6 A1.8 2 0 1 0 15.301 10.6 Z"
    })
    // The design space of the geometries not drawn on the 24 grid.
    readonly property var iconGrids: ({ "CloseIconGeometry": 12, "Microsoft": 22 })
    // The icon keys that name a glyph of the symbol set, drawn with our geometries.
    readonly property var glyphs: ({
        "Unknown": "page", "Home": "home", "SpeedHigh": "speed", "DuplexPortraitOneSided": "page", "SwitchUser": "switchUser",
        "Game": "game", "DefenderApp": "defender", "GameConsole": "gameConsole", "Settings": "settings", "DateTime": "dateTime",
        "More": "more", "Bug": "bug", "DeveloperTools": "developerTools", "Cloud": "cloud", "Lock": "lock",
        "Shield": "permissions", "Dictionary": "dictionary", "FavoriteStar": "star", "QrCode": "qrCode", "Reply": "reply",
        "Globe": "globe", "CheckMark": "check", "HeartBroken": "heartBroken", "Attach": "attach", "Contact": "person",
        "OpenFile": "openFolder", "RedEye": "eye", "Hide": "hide", "Back": "back", "Sort": "sort", "Move": "move",
        "Device": "device",
        // Symbols the pages use beyond the table.
        "Add": "add", "Refresh": "refresh", "Filter": "filter", "Download": "download", "List": "list", "Folder": "folder",
        "Delete": "delete", "Shop": "store", "Copy": "copy", "Play": "play", "Edit": "edit", "OpenFolder": "openFolder",
        "Link": "link", "CloudSync": "cloudSync", "CloudSyncComplete": "cloudSyncComplete", "\uEB4F": "trophy",
        "Steam": "steam"
    })
    // The keys of the table drawn as a picture rather than a geometry: the program's own logo.
    readonly property var pictures: ({ "AppIcon": "qrc:/Lumora/Controls/images/AppLogo_" })
    // Hands the theme's colours to the standard controls under `item` (check boxes, radio
    // buttons, text fields, combo boxes, menus): bound, so they follow a change of variant.
    function applyPalette(item) {
        const p = item.palette
        p.window = Qt.binding(() => windowBackground)
        p.windowText = Qt.binding(() => textPrimary)
        p.base = Qt.binding(() => cardBackground)
        p.alternateBase = Qt.binding(() => paneBackground)
        p.text = Qt.binding(() => textPrimary)
        p.placeholderText = Qt.binding(() => textSecondary)
        p.button = Qt.binding(() => highContrast ? "#3D3D3D" : (dark ? "#3A3A3A" : "#E5E5E5"))
        p.buttonText = Qt.binding(() => textPrimary)
        // The standard controls draw `highlightedText` both on `highlight` (selected text) and on
        // `light` (the hovered entry of a drop-down list): a tint of the accent under the text
        // colour reads on both.
        p.highlight = Qt.binding(() => Qt.tint(cardBackground, Qt.rgba(accent.r, accent.g, accent.b, highContrast ? 0.6 : 0.4)))
        p.highlightedText = Qt.binding(() => textPrimary)
        p.mid = Qt.binding(() => controlStrongStroke)
        p.midlight = Qt.binding(() => controlStroke)
        p.dark = Qt.binding(() => textSecondary)
        // The text of highlighted and checked buttons, drawn on `dark`.
        p.brightText = Qt.binding(() => windowBackground)
        p.light = Qt.binding(() => cardBackground)
        p.shadow = Qt.binding(() => cardBorder)
        p.toolTipBase = Qt.binding(() => dialogBackground)
        p.toolTipText = Qt.binding(() => textPrimary)
    }
    // The logo of a picture key at a size that suits `pixels` (one of the sizes it is made in).
    function picture(key, pixels) {
        const sizes = [16, 24, 32, 48, 64, 128, 256]
        let size = sizes[sizes.length - 1]
        for (let i = 0; i < sizes.length; ++i) {
            if (sizes[i] >= pixels) {
                size = sizes[i]
                break
            }
        }
        return pictures[key] + size + ".png"
    }
    function icon(key) {
        const name = glyphs[key] !== undefined ? glyphs[key] : key
        return icons[name] !== undefined ? icons[name] : icons["page"]
    }
    // The size and weight of a named text style; an unknown name gives "Body".
    function textStyle(name) { return textStyles[name] !== undefined ? textStyles[name] : textStyles["Body"] }
    function iconGrid(key) { return iconGrids[key] !== undefined ? iconGrids[key] : 24 }
}
