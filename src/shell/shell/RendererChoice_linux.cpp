// SPDX-License-Identifier: GPL-3.0-or-later
// The renderer facts of a Linux session: the DRI render nodes, and whether the X server offers
// direct rendering (DRI3 or DRI2 for Mesa's drivers, NV-GLX for NVIDIA's own).
#include "shell/shell/RendererChoice.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QDir>
#include <QtGlobal>

#include <array>
#include <cstdlib>
#include <cstring>

namespace Veyra::Zentrix::Client {

namespace {

bool HasRenderNode()
{
    const QStringList nodes = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System);
    return !nodes.isEmpty();
}

// Whether the X display the program will open offers direct rendering; none when there is no
// X display to ask.
std::optional<bool> XDisplayRendersDirect()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) {
        return std::nullopt;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return std::nullopt;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return std::nullopt;
    }
    // All questions are sent before the first answer is read: one round trip.
    constexpr std::array<const char*, 3> names{"DRI3", "DRI2", "NV-GLX"};
    std::array<xcb_query_extension_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        cookies[i] = xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    bool direct = false;
    for (const xcb_query_extension_cookie_t& cookie : cookies) {
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr)) {
            direct = direct || reply->present != 0;
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return direct;
}

} // namespace

RendererFacts ReadRendererFacts(bool gpuAllowed)
{
    RendererFacts facts;
    facts.GpuAllowed = gpuAllowed;
    if (qEnvironmentVariableIsSet("LUMORA_RENDERER")) {
        facts.Forced = qgetenv("LUMORA_RENDERER").toStdString();
    }
    facts.QtVariableSet = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    facts.HasRenderNode = HasRenderNode();
    // Without a render node the display is not asked: that decides already.
    if (facts.HasRenderNode && facts.GpuAllowed && !facts.QtVariableSet) {
        facts.DisplayRendersDirect = XDisplayRendersDirect();
    }
    return facts;
}

} // namespace Veyra::Zentrix::Client
