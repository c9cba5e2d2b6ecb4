// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the Steam sign-in QR codes on the screen, in an image file or in a pasted link. A screen
// is captured through X11 (the root window of $DISPLAY) into 8-bit grey images or, in a Wayland
// session, without an X display or when the X capture fails, through the desktop portal's
// Screenshot interface (the desktop may ask the user first); every QR code of an image is decoded
// by zxing-cpp in a normal and an inverted pass, and only texts that are Steam sign-in challenges
// are kept, each once.
//
// Screenshots stay in memory as briefly as possible: capture buffers, grey images and decoder
// copies are overwritten with zeros as soon as they are decoded, on every path; the picture file
// the portal hands over is read (non-blocking, regular files only) and removed.
//
// Threads: the scan runs on a thread-pool worker; the rest on any thread.
#pragma once

#include "common/core/common/CancellationToken.h"
#include "steam-client/web/SteamWebModels.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

using Veyra::SteamClient::Models::SteamLoginQrChallenge;

// An 8-bit grey image, row by row from the top; its owner wipes the bytes.
struct GreyImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
    GreyImage() = default;
    GreyImage(GreyImage&&) = default;
    GreyImage& operator=(GreyImage&&) = default;
    ~GreyImage();
    void Wipe() noexcept;
};

// A screen that cannot be captured here (no X display and no screenshot portal): the page offers
// the image file and the pasted link instead.
class ScreenCaptureNotSupportedException : public Veyra::Common::NotSupportedException
{
public:
    using NotSupportedException::NotSupportedException;
};

// The capture failed; Code() is the X error code or the portal's response code (0 when none).
class ScreenCaptureException : public Veyra::Common::InvalidOperationException
{
public:
    ScreenCaptureException(std::string message, int code);
    int Code() const noexcept { return code_; }

private:
    int code_;
};

class SteamLoginQrScreenScanner
{
public:
    // Captures every monitor, calling `sink` with each grey image (which it may wipe) in monitor
    // order. Throws the two failures above.
    using Capture =
        std::function<void(const std::function<void(GreyImage&)>& sink, Veyra::Common::CancellationToken cancellation)>;

    explicit SteamLoginQrScreenScanner(std::string shortLinkHost = "s.team", Capture capture = {});

    // Whether a screen can be captured in this session.
    bool IsSupported() const;
    // The distinct challenges on the screen, monitors in order, the normal pass before the
    // inverted one.
    QCoro::Task<std::vector<SteamLoginQrChallenge>> ScanAsync(Veyra::Common::CancellationToken cancellation) const;
    std::vector<SteamLoginQrChallenge> CaptureScreen(Veyra::Common::CancellationToken cancellation) const;
    // The challenges in an image file (any format Qt reads); FileNotFoundException or
    // InvalidDataException for a file that is missing or no image. The file must be a regular file.
    std::vector<SteamLoginQrChallenge> ScanImageFile(const QString& path,
                                                     Veyra::Common::CancellationToken cancellation = {}) const;
    // A pasted sign-in link (surrounding white space ignored), or nothing.
    std::optional<SteamLoginQrChallenge> ParseLink(const QString& text) const;
    // The challenges of one grey image; the image is wiped before this returns.
    std::vector<SteamLoginQrChallenge> DecodeLuminance(GreyImage& image,
                                                       Veyra::Common::CancellationToken cancellation) const;

    // The X11 capture of $DISPLAY (the platform file).
    static void CaptureX11(const std::function<void(GreyImage&)>& sink, Veyra::Common::CancellationToken cancellation);
    static bool HasX11Display();
    // A Wayland session: its X display (if any) is a compatibility layer that shows no other
    // program's windows, so the portal is asked instead.
    static bool IsWaylandSession();
    // The screenshot of org.freedesktop.portal.Desktop on the D-Bus connection of that name (the
    // session bus when empty), asked without the interactive dialog; waits for the portal's
    // Response (at most five minutes, while the desktop may ask the user) and ends early on
    // cancellation (the request is closed). No portal: ScreenCaptureNotSupportedException; a
    // refusal (code 1) or failure: ScreenCaptureException; an unreadable picture: IOException or
    // InvalidDataException.
    static void CapturePortal(const std::function<void(GreyImage&)>& sink,
                              Veyra::Common::CancellationToken cancellation, const QString& connectionName = {});
    static bool HasPortal(const QString& connectionName = {});
    // The default capture: X11 unless in a Wayland session, the portal when there is no X display
    // or the X capture failed.
    static void CaptureDesktop(const std::function<void(GreyImage&)>& sink,
                               Veyra::Common::CancellationToken cancellation, const QString& connectionName = {});
    // An image file (regular files only, opened without blocking, at most 64 MiB) as grey; every
    // copy but the result is wiped. IOException or InvalidDataException.
    static GreyImage ReadGreyImage(const QString& path);

private:
    std::string host_;
    Capture capture_;
};

// Overwrites bytes with zeros in a way the compiler keeps.
void WipeBytes(void* data, std::size_t size) noexcept;

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
