// SPDX-License-Identifier: GPL-3.0-or-later
// Screen capture through X11: the root window of $DISPLAY is read with GetImage (ZPixmap), one
// band of rows at a time so that no single reply grows large, and turned into grey; every reply
// buffer is wiped before it is freed.
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "common/base/system/Exceptions.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

constexpr int BandRows = 256;

struct XConnection {
    xcb_connection_t* Value = nullptr;
    ~XConnection()
    {
        if (Value)
            xcb_disconnect(Value);
    }
};

} // namespace

bool SteamLoginQrScreenScanner::HasX11Display()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void SteamLoginQrScreenScanner::CaptureX11(const std::function<void(GreyImage&)>& sink,
                                           Veyra::Common::CancellationToken cancellation)
{
    if (!HasX11Display())
        throw ScreenCaptureNotSupportedException("Screen QR scanning needs an X11 display.");
    XConnection connection;
    int screenNumber = 0;
    connection.Value = xcb_connect(nullptr, &screenNumber);
    if (const int error = xcb_connection_has_error(connection.Value))
        throw ScreenCaptureException("Could not access the desktop.", error);
    const xcb_setup_t* setup = xcb_get_setup(connection.Value);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        throw ScreenCaptureException("Could not access the desktop.", 0);
    const xcb_screen_t* screen = it.data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    if (width <= 0 || height <= 0)
        return;
    cancellation.ThrowIfCancellationRequested();
    GreyImage grey;
    grey.Width = width;
    grey.Height = height;
    grey.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int top = 0; top < height; top += BandRows) {
        cancellation.ThrowIfCancellationRequested();
        const int rows = std::min(BandRows, height - top);
        xcb_generic_error_t* error = nullptr;
        const auto cookie =
            xcb_get_image(connection.Value, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, static_cast<std::int16_t>(top),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), ~0U);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection.Value, cookie, &error), &std::free);
        if (!reply) {
            const int code = error ? error->error_code : 0;
            std::free(error);
            throw ScreenCaptureException("Could not capture the desktop pixels.", code);
        }
        std::uint8_t* data = xcb_get_image_data(reply.get());
        const int length = xcb_get_image_data_length(reply.get());
        const std::size_t stride = rows > 0 ? static_cast<std::size_t>(length) / static_cast<std::size_t>(rows) : 0;
        const bool fourBytes = stride >= static_cast<std::size_t>(width) * 4;
        if (!fourBytes) {
            WipeBytes(data, static_cast<std::size_t>(length));
            throw ScreenCaptureException("Could not capture the desktop pixels.", 0);
        }
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* row = data + static_cast<std::size_t>(y) * stride;
            std::uint8_t* out = grey.Pixels.data() + static_cast<std::size_t>(top + y) * width;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4; // blue, green, red, pad
                out[x] = static_cast<std::uint8_t>((pixel[0] + 2 * pixel[1] + pixel[2]) >> 2);
            }
        }
        WipeBytes(data, static_cast<std::size_t>(length));
    }
    sink(grey);
    grey.Wipe();
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
