// SPDX-License-Identifier: GPL-3.0-or-later
// Text encodings between QString and bytes: the shared strict UTF-8 encoding (EncodingCache)
// and the encoding of the system's locale (Encodings::ActiveCodePages). Encoding objects are
// immutable and safe for use from any thread.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace Veyra::Common {

// Bytes that a strict decoding cannot turn into text. Message: "Unable to translate bytes
// [<hex bytes>] at index <i> from specified code page to Unicode.".
class DecoderFallbackException : public ArgumentException
{
public:
    DecoderFallbackException(std::string message, QByteArray bytesUnknown, qsizetype index);
    const QByteArray& BytesUnknown() const noexcept { return bytesUnknown_; }
    qsizetype Index() const noexcept { return index_; }
    std::string_view TypeFullName() const noexcept override;

private:
    QByteArray bytesUnknown_;
    qsizetype index_;
};

// Text that a strict encoding cannot write (a lone surrogate). Message: "Unable to translate
// Unicode character \\u<HEX> at index <i> to specified code page.".
class EncoderFallbackException : public ArgumentException
{
public:
    EncoderFallbackException(std::string message, char16_t charUnknown, qsizetype index);
    char16_t CharUnknown() const noexcept { return charUnknown_; }
    qsizetype Index() const noexcept { return index_; }
    std::string_view TypeFullName() const noexcept override;

private:
    char16_t charUnknown_;
    qsizetype index_;
};

class Encoding
{
public:
    virtual ~Encoding() = default;

    // The encoding's name, as ICU or the locale calls it ("utf-8", "GB18030", ...).
    virtual QString WebName() const = 0;
    // The byte-order mark that a writer would put first; empty when none is written.
    virtual QByteArray GetPreamble() const = 0;
    // May raise EncoderFallbackException (strict encodings only).
    virtual QByteArray GetBytes(QStringView text) const = 0;
    // May raise DecoderFallbackException (strict encodings only). A leading byte-order mark is
    // decoded as U+FEFF, not skipped.
    virtual QString GetString(QByteArrayView bytes) const = 0;
};

// The shared strict UTF-8 encoding: no byte-order mark; invalid bytes (stray continuation
// bytes, truncated or overlong sequences, encoded surrogates, code points above U+10FFFF) raise
// DecoderFallbackException instead of being replaced, and lone surrogates raise
// EncoderFallbackException.
class EncodingCache
{
public:
    EncodingCache() = delete;
    static const Encoding& UTF8NoBOM() noexcept;
};

class Encodings
{
public:
    Encodings() = delete;
    // The encoding of the system locale's character set (nl_langinfo(CODESET) under the
    // process's LC_CTYPE, e.g. UTF-8 or GB18030) - on this platform the counterpart of the
    // active ANSI code page. Unmappable text is written as '?', invalid bytes read as U+FFFD.
    // Built once on first use; null when no converter exists for that character set.
    static std::shared_ptr<const Encoding> ActiveCodePages();

    // The encoding for a character set name known to ICU ("GBK", "windows-1252", "Shift_JIS");
    // null when unknown. Same replacement behaviour as ActiveCodePages.
    static std::shared_ptr<const Encoding> GetEncoding(const QString& name);
};

} // namespace Veyra::Common
