// SPDX-License-Identifier: GPL-3.0-or-later
// QR codes of one authenticator: this program's own form (its export record in MessagePack form,
// Brotli-compressed behind a 4-byte little-endian length, carried as binary bytes) and the
// standard otpauth:// link that other authenticator apps read. Both hold the secret: callers
// show them only after a fresh unlock. Any thread.
#pragma once

#include "authenticator-library/AuthenticatorDTO.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

std::vector<std::byte> QrPayload(const Veyra::Zentrix::Models::AuthenticatorDTO& entry);
// The export record back from a payload (the import side of the QR form); throws for bad bytes.
Veyra::Zentrix::Models::AuthenticatorExportDTO ReadQrPayload(std::span<const std::byte> payload);

struct QrImage {
    enum class Status { Ok, TooLong, Failed } State = Status::Failed;
    QImage Image;
    QString Error;
};
QrImage RenderQrBytes(std::span<const std::byte> bytes, int size = 400);
QrImage RenderQrText(const QString& text, int size = 400);
// The PNG of an image as a data: URL, for an image element of a view.
QString PngDataUrl(const QImage& image);

} // namespace Veyra::Zentrix::Plugins::Authenticator
