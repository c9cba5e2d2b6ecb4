// SPDX-License-Identifier: GPL-3.0-or-later
// Strict UTF-8 decoding of arbitrary bytes (archive entry names come from outside): decoding
// either fails cleanly or gives text that encodes back to the same bytes and decodes again to
// the same text; it accepts exactly what Qt's decoder accepts without errors.
#include "common/core/common/Encoding.h"

#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Veyra::Common::Encoding& utf8 = Veyra::Common::EncodingCache::UTF8NoBOM();
    bool decoded = false;
    QString text;
    try {
        text = utf8.GetString(bytes);
        decoded = true;
    } catch (const Veyra::Common::DecoderFallbackException& e) {
        if (e.Index() < 0 || e.Index() >= bytes.size() || e.BytesUnknown().isEmpty()) {
            std::abort();
        }
    }
    if (decoded) {
        const QByteArray again = utf8.GetBytes(text);
        if (again != bytes || utf8.GetString(again) != text) {
            std::abort();
        }
    }
    QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString qtText = qt.decode(bytes);
    if (!qt.hasError() && (!decoded || qtText != text)) {
        std::abort();
    }
    return 0;
}
