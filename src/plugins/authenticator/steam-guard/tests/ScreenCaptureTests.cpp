// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 screen capture on a private X server: windows showing a Steam sign-in code dark on
// light and light on dark are captured from the root window and both codes are found.
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "X11TestSuite.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdlib>
#include <vector>

namespace {

using Veyra::SteamClient::Models::SteamLoginQrChallenge;
using Veyra::Zentrix::Plugins::Authenticator::SteamGuard::SteamLoginQrScreenScanner;

class SteamQrScreenCapture : public Veyra::Zentrix::Client::WindowTools::Testing::X11TestSuite
{
protected:
    // An unmanaged window at (x, y) showing the code of the text, 4 pixels per module.
    void ShowCode(const std::string& text, int x, int y, bool inverted)
    {
        const auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text, 0, 0);
        const int side = matrix.width() * 4;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        // The picture is the window's background, so that the server repaints it on any exposure.
        const xcb_pixmap_t picture = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen->root_depth, picture, root_, static_cast<std::uint16_t>(side),
                          static_cast<std::uint16_t>(side));
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, picture, 0, nullptr);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
        for (int py = 0; py < side; ++py)
            for (int px = 0; px < side; ++px) {
                const bool dark = matrix.get(px / 4, py / 4) != inverted;
                const std::uint8_t value = dark ? 16 : 240;
                std::uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(py) * side + px) * 4;
                pixel[0] = pixel[1] = pixel[2] = value;
                pixel[3] = 0;
            }
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, picture, gc, static_cast<std::uint16_t>(side),
                      static_cast<std::uint16_t>(side), 0, 0, 0, screen->root_depth,
                      static_cast<std::uint32_t>(pixels.size()), pixels.data());
        const xcb_window_t window = xcb_generate_id(c_);
        const std::uint32_t values[] = {picture, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(side),
                          static_cast<std::uint16_t>(side), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window);
        // A round trip: the server has drawn everything before the capture asks for it.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
};

TEST_F(SteamQrScreenCapture, FindsCodesOnTheScreenInBothPasses)
{
    ShowCode("https://s.team/q/1/31337", 40, 40, false);
    ShowCode("https://s.team/q/1/4242", 400, 40, true);
    ::setenv("DISPLAY", display_->Name().c_str(), 1);
    SteamLoginQrScreenScanner scanner;
    ASSERT_TRUE(scanner.IsSupported());
    const auto found = scanner.CaptureScreen({});
    EXPECT_NE(std::find(found.begin(), found.end(), SteamLoginQrChallenge{1, 31337}), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), SteamLoginQrChallenge{1, 4242}), found.end());
    EXPECT_EQ(found.size(), 2U);

    ::unsetenv("DISPLAY");
    EXPECT_FALSE(scanner.IsSupported());
    EXPECT_THROW(scanner.CaptureScreen({}),
                 Veyra::Zentrix::Plugins::Authenticator::SteamGuard::ScreenCaptureNotSupportedException);
}

} // namespace
