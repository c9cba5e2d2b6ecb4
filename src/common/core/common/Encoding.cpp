// SPDX-License-Identifier: GPL-3.0-or-later
// The strict UTF-8 codec and ICU-backed encodings of character sets.
#include "common/core/common/Encoding.h"

#include <unicode/ucnv.h>

#include <fmt/format.h>

#include <mutex>

namespace Veyra::Common {

// Provides two kinds of encoding behind one interface: a hand-written UTF-8 codec that throws on
// bad input, and a wrapper around an ICU converter that substitutes instead. The strict decoder
// measures each sequence with Utf8SequenceLength and hands a negative result to ThrowInvalidBytes,
// which raises the exception with the offending bytes and their index. EncodingCache gives out one
// stateless UTF-8 object, while Encodings opens converters by name and returns null when ICU has
// none. Calls on one ICU-backed object run one at a time, because its converter carries state.
DecoderFallbackException::DecoderFallbackException(std::string message, QByteArray bytesUnknown, qsizetype index)
    : ArgumentException(std::move(message)), bytesUnknown_(std::move(bytesUnknown)), index_(index)
{
}

// The view refers to a string literal, so it stays valid after the exception is gone.
std::string_view DecoderFallbackException::TypeFullName() const noexcept
{
    return "System.Text.DecoderFallbackException";
}

EncoderFallbackException::EncoderFallbackException(std::string message, char16_t charUnknown, qsizetype index)
    : ArgumentException(std::move(message)), charUnknown_(charUnknown), index_(index)
{
}

std::string_view EncoderFallbackException::TypeFullName() const noexcept
{
    return "System.Text.EncoderFallbackException";
}

namespace {

// The range index to index + count must lie inside bytes. The bytes E2 82 are shown as "[E2][82]".
[[noreturn]] void ThrowInvalidBytes(QByteArrayView bytes, qsizetype index, qsizetype count)
{
    std::string shown;
    for (qsizetype i = 0; i < count; ++i) {
        shown += fmt::format("[{:02X}]", static_cast<unsigned char>(bytes[index + i]));
    }
    // toByteArray makes a copy, so the exception can outlive the buffer that was being decoded.
    throw DecoderFallbackException(
        fmt::format("Unable to translate bytes {} at index {} from specified code page to Unicode.", shown, index),
        bytes.sliced(index, count).toByteArray(), index);
}

// Length of the well-formed UTF-8 sequence at `i` (Unicode table 3-7), or the negated length of
// its maximal ill-formed prefix (at least 1).
qsizetype Utf8SequenceLength(QByteArrayView bytes, qsizetype i, char32_t& codePoint)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    qsizetype length;
    // These bounds apply to the second byte only; the later bytes may be anything from 80 to BF.
    // Some lead bytes narrow them below.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0) {
            low = 0x90; // overlong
        } else if (lead == 0xF4) {
            high = 0x8F; // above U+10FFFF
        }
    } else {
        // A stray continuation byte, C0, C1 or F5 to FF cannot start a sequence and is reported
        // alone.
        return -1;
    }
    for (qsizetype k = 1; k < length; ++k) {
        // The input ends inside the sequence; the k bytes present form the invalid prefix.
        if (i + k >= bytes.size()) {
            return -k;
        }
        const unsigned char c = at(i + k);
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        // The byte that does not fit is not counted: E2 82 41 gives -2, so only E2 82 is reported
        // as invalid.
        if (c < min || c > max) {
            return -k;
        }
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to
        // 0x20AC, the euro sign.
        codePoint = (codePoint << 6) | (c & 0x3Fu);
    }
    return length;
}

class StrictUtf8Encoding final : public Encoding
{
public:
    QString WebName() const override { return QStringLiteral("utf-8"); }
    QByteArray GetPreamble() const override { return {}; }

    QByteArray GetBytes(QStringView text) const override
    {
        QByteArray out;
        // Three bytes per UTF-16 unit is the upper bound: a single unit needs at most three, and a
        // surrogate pair needs four for its two units. The buffer therefore never has to grow.
        out.reserve(text.size() * 3);
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            // A valid pair is joined into one code point and its second half skipped: D83D DE00
            // becomes U+1F600 and is written as F0 9F 98 80.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(c)) {
                // Reached by a high surrogate with no low one after it and by a low surrogate on
                // its own. The index counts UTF-16 units, not characters.
                throw EncoderFallbackException(
                    fmt::format("Unable to translate Unicode character \\u{:04X} at index {} to "
                                "specified code page.",
                                static_cast<unsigned>(c), i),
                    static_cast<char16_t>(c), i);
            }
            if (c < 0x80) {
                out.append(static_cast<char>(c));
            } else if (c < 0x800) {
                out.append(static_cast<char>(0xC0 | (c >> 6)));
                out.append(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.append(static_cast<char>(0xE0 | (c >> 12)));
                out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.append(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.append(static_cast<char>(0xF0 | (c >> 18)));
                out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.append(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }

    QString GetString(QByteArrayView bytes) const override
    {
        QString out;
        // Enough for any input, since no sequence gives more UTF-16 units than it has bytes; four
        // bytes give two units.
        out.reserve(bytes.size());
        // The loop header does not advance i, because the step is the length of the sequence just
        // decoded.
        for (qsizetype i = 0; i < bytes.size();) {
            char32_t codePoint = 0;
            const qsizetype length = Utf8SequenceLength(bytes, i, codePoint);
            if (length < 0) {
                // Decoding stops at the first invalid sequence, and the text decoded so far is
                // lost with the exception.
                ThrowInvalidBytes(bytes, i, -length);
            }
            if (codePoint < 0x10000) {
                out.append(QChar(static_cast<char16_t>(codePoint)));
            } else {
                out.append(QChar(QChar::highSurrogate(codePoint)));
                out.append(QChar(QChar::lowSurrogate(codePoint)));
            }
            i += length;
        }
        return out;
    }
};

// A character set through an ICU converter. ICU converters are not thread-safe; one converter
// is shared under a lock.
class IcuEncoding final : public Encoding
{
public:
    // Takes ownership of the converter, which must not be null; the destructor closes it. Copying
    // is deleted because two owners would close it twice.
    IcuEncoding(UConverter* converter, QString name) : converter_(converter), name_(std::move(name)) {}
    ~IcuEncoding() override { ucnv_close(converter_); }
    IcuEncoding(const IcuEncoding&) = delete;
    IcuEncoding& operator=(const IcuEncoding&) = delete;

    static std::shared_ptr<const Encoding> Open(const QByteArray& name)
    {
        UErrorCode error = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name.constData(), &error);
        // ICU warnings, such as one for an ambiguous alias, do not count as failures, so the
        // converter is still used.
        if (U_FAILURE(error) || !converter) {
            return nullptr;
        }
        // Unmappable text becomes '?'; invalid bytes U+FFFD (ICU's default).
        error = U_ZERO_ERROR;
        ucnv_setSubstChars(converter, "?", 1, &error);
        // ICU functions do nothing when they are passed a failed code. The reset keeps a failed
        // ucnv_setSubstChars, which is ignored, from also losing the name.
        error = U_ZERO_ERROR;
        const char* canonical = ucnv_getName(converter, &error);
        // WebName therefore reports ICU's canonical name, which can differ from the name asked
        // for.
        const QString shown =
            U_SUCCESS(error) && canonical ? QString::fromLatin1(canonical) : QString::fromLatin1(name);
        return std::make_shared<IcuEncoding>(converter, shown);
    }

    QString WebName() const override { return name_; }
    QByteArray GetPreamble() const override { return {}; }

    QByteArray GetBytes(QStringView text) const override
    {
        if (text.isEmpty()) {
            return {};
        }
        // The lock spans both passes below, so no other call can change the converter's state
        // between measuring and writing.
        std::lock_guard lock(mutex_);
        ucnv_resetFromUnicode(converter_);
        const auto* source = reinterpret_cast<const UChar*>(text.utf16());
        const auto length = static_cast<int32_t>(text.size());
        UErrorCode error = U_ZERO_ERROR;
        // The first pass has no buffer and only measures. ICU then reports U_BUFFER_OVERFLOW_ERROR
        // along with the needed size, so that code is expected here and is not a failure.
        const int32_t needed = ucnv_fromUChars(converter_, nullptr, 0, source, length, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) {
            throw InvalidOperationException("The text could not be converted to " + name_.toStdString() + ".");
        }
        QByteArray out(needed, Qt::Uninitialized);
        error = U_ZERO_ERROR;
        // The second pass starts from the same initial state as the first, so the measured size
        // also holds for character sets with shift states.
        ucnv_resetFromUnicode(converter_);
        ucnv_fromUChars(converter_, out.data(), needed, source, length, &error);
        // The buffer is exactly as long as the output and leaves ICU no room for a terminating
        // zero, which it reports as a mere warning.
        if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
            throw InvalidOperationException("The text could not be converted to " + name_.toStdString() + ".");
        }
        return out;
    }

    QString GetString(QByteArrayView bytes) const override
    {
        if (bytes.isEmpty()) {
            return {};
        }
        std::lock_guard lock(mutex_);
        ucnv_resetToUnicode(converter_);
        const auto length = static_cast<int32_t>(bytes.size());
        UErrorCode error = U_ZERO_ERROR;
        // Measures first and writes second, as GetBytes does, but the size counts UTF-16 units and
        // not bytes.
        const int32_t needed = ucnv_toUChars(converter_, nullptr, 0, bytes.data(), length, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) {
            throw InvalidOperationException("The bytes could not be converted from " + name_.toStdString() + ".");
        }
        QString out(needed, Qt::Uninitialized);
        error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter_);
        ucnv_toUChars(converter_, reinterpret_cast<UChar*>(out.data()), needed, bytes.data(), length, &error);
        if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) {
            throw InvalidOperationException("The bytes could not be converted from " + name_.toStdString() + ".");
        }
        return out;
    }

private:
    // Mutable because the const conversion methods have to lock it.
    mutable std::mutex mutex_;
    UConverter* converter_;
    QString name_;
};

} // namespace

// Declared in Encodings_linux.cpp: the character set of the process's locale.
QByteArray LocaleCharacterSetName();

const Encoding& EncodingCache::UTF8NoBOM() noexcept
{
    // Initialised once, even when several threads make the first call. The object has no fields,
    // so sharing it needs no lock.
    static const StrictUtf8Encoding instance;
    return instance;
}

std::shared_ptr<const Encoding> Encodings::ActiveCodePages()
{
    // The character set is read at the first call only, so the process must have set its locale
    // before then. A null result is kept as well and not tried again.
    static const std::shared_ptr<const Encoding> instance = IcuEncoding::Open(LocaleCharacterSetName());
    return instance;
}

std::shared_ptr<const Encoding> Encodings::GetEncoding(const QString& name)
{
    if (name.isEmpty()) {
        return nullptr;
    }
    // Opens a new converter on each call; callers that convert often should keep the returned
    // object.
    return IcuEncoding::Open(name.toLatin1());
}

} // namespace Veyra::Common
