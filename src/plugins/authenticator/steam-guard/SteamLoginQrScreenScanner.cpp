// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamLoginQrScreenScanner.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"

#include <QImage>
#include <QThreadPool>

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/TextUtfEncoding.h>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <openssl/crypto.h>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

void WipeBytes(void* data, std::size_t size) noexcept
{
    if (data && size)
        OPENSSL_cleanse(data, size);
}

GreyImage::~GreyImage()
{
    Wipe();
}

void GreyImage::Wipe() noexcept
{
    WipeBytes(Pixels.data(), Pixels.size());
}

ScreenCaptureException::ScreenCaptureException(std::string message, int code)
    : InvalidOperationException(std::move(message)), code_(code)
{
}

SteamLoginQrScreenScanner::SteamLoginQrScreenScanner(std::string shortLinkHost, Capture capture)
    : host_(std::move(shortLinkHost)), capture_(std::move(capture))
{
    if (!capture_)
        capture_ = [](const std::function<void(GreyImage&)>& sink, Veyra::Common::CancellationToken cancellation) {
            CaptureDesktop(sink, std::move(cancellation));
        };
}

bool SteamLoginQrScreenScanner::IsSupported() const
{
    return (HasX11Display() && !IsWaylandSession()) || HasPortal();
}

void SteamLoginQrScreenScanner::CaptureDesktop(const std::function<void(GreyImage&)>& sink,
                                               Veyra::Common::CancellationToken cancellation,
                                               const QString& connectionName)
{
    if (HasX11Display() && !IsWaylandSession()) {
        try {
            CaptureX11(sink, cancellation);
            return;
        } catch (const ScreenCaptureException&) {
            if (!HasPortal(connectionName))
                throw;
        }
    }
    CapturePortal(sink, std::move(cancellation), connectionName);
}

std::optional<SteamLoginQrChallenge> SteamLoginQrScreenScanner::ParseLink(const QString& text) const
{
    return SteamLoginQrChallenge::TryParse(text.trimmed().toStdString(), host_);
}

std::vector<SteamLoginQrChallenge>
SteamLoginQrScreenScanner::DecodeLuminance(GreyImage& image, Veyra::Common::CancellationToken cancellation) const
{
    std::vector<SteamLoginQrChallenge> found;
    struct WipeOnExit {
        GreyImage& Image;
        ~WipeOnExit() { Image.Wipe(); }
    } wipe{image};
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() < static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height))
        return found;
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (int pass = 0; pass < 2; ++pass) {
        cancellation.ThrowIfCancellationRequested();
        if (pass == 1)
            for (auto& byte : image.Pixels)
                byte = static_cast<std::uint8_t>(~byte);
        const ZXing::ImageView view(image.Pixels.data(), image.Width, image.Height, ZXing::ImageFormat::Lum);
        for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
            cancellation.ThrowIfCancellationRequested();
            if (!result.isValid())
                continue;
            std::string text = ZXing::TextUtfEncoding::ToUtf8(result.text());
            const auto challenge = SteamLoginQrChallenge::TryParse(text, host_);
            WipeBytes(text.data(), text.size());
            if (challenge && std::find(found.begin(), found.end(), *challenge) == found.end())
                found.push_back(*challenge);
        }
    }
    return found;
}

std::vector<SteamLoginQrChallenge>
SteamLoginQrScreenScanner::CaptureScreen(Veyra::Common::CancellationToken cancellation) const
{
    cancellation.ThrowIfCancellationRequested();
    std::vector<SteamLoginQrChallenge> result;
    capture_(
        [&](GreyImage& image) {
            for (const auto& challenge : DecodeLuminance(image, cancellation))
                if (std::find(result.begin(), result.end(), challenge) == result.end())
                    result.push_back(challenge);
        },
        cancellation);
    cancellation.ThrowIfCancellationRequested();
    return result;
}

QCoro::Task<std::vector<SteamLoginQrChallenge>>
SteamLoginQrScreenScanner::ScanAsync(Veyra::Common::CancellationToken cancellation) const
{
    cancellation.ThrowIfCancellationRequested();
    const SteamLoginQrScreenScanner copy = *this;
    // Failures travel back as values: the pool's future would replace them by its own kind.
    using Outcome = std::pair<std::vector<SteamLoginQrChallenge>, std::exception_ptr>;
    auto future = QtConcurrent::run(QThreadPool::globalInstance(), [copy, cancellation]() -> Outcome {
        try {
            return {copy.CaptureScreen(cancellation), nullptr};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    });
    Outcome outcome = co_await future;
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(outcome.first);
}

std::vector<SteamLoginQrChallenge>
SteamLoginQrScreenScanner::ScanImageFile(const QString& path, Veyra::Common::CancellationToken cancellation) const
{
    GreyImage grey = ReadGreyImage(path);
    return DecodeLuminance(grey, cancellation);
}

GreyImage SteamLoginQrScreenScanner::ReadGreyImage(const QString& path)
{
    // A user-chosen or handed-over file: opened without blocking, and only a regular file.
    auto read = Veyra::Common::ReadRegularFile(path.toStdString(), {.MaxSize = 64 * 1024 * 1024});
    if (!read)
        throw Veyra::Common::IOException(read.Error().Message);
    std::string& content = read.Value();
    QByteArray bytes(content.data(), static_cast<qsizetype>(content.size()));
    WipeBytes(content.data(), content.size());
    QImage picture;
    if (!picture.loadFromData(bytes))
        throw Veyra::Common::InvalidDataException("The file is not an image.");
    WipeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    {
        // The decoded colour picture is wiped too, not only its grey copy.
        QImage converted = picture.convertToFormat(QImage::Format_Grayscale8);
        WipeBytes(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
        picture = std::move(converted);
    }
    GreyImage grey;
    grey.Width = picture.width();
    grey.Height = picture.height();
    grey.Pixels.resize(static_cast<std::size_t>(grey.Width) * static_cast<std::size_t>(grey.Height));
    for (int y = 0; y < grey.Height; ++y)
        std::memcpy(grey.Pixels.data() + static_cast<std::size_t>(y) * grey.Width, picture.constScanLine(y),
                    static_cast<std::size_t>(grey.Width));
    WipeBytes(picture.bits(), static_cast<std::size_t>(picture.sizeInBytes()));
    return grey;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
