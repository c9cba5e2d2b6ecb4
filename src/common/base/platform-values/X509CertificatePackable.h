// SPDX-License-Identifier: GPL-3.0-or-later
// X.509 certificates in the compact form: X509CertificatePackable describes a certificate by its
// bytes or its file, with an optional password and key-storage flags, and creates the certificate
// on demand. Form: header 6, Type and Source as bytes, RawData, FileName, Password (kept out of
// the text form), KeyStorageFlags as an optional int32. Compact form only.
//
// Codecs: X509CertificateFormatter for std::shared_ptr<X509Certificate> (written as Type 1 with
// the certificate's DER bytes, never its private key; read back as the packable's Certificate())
// and std::shared_ptr<X509CertificateWithKey> (Type 2; read back as Certificate2() when the form says
// Type 2, else null); 255 is a null certificate. The packable itself and std::optional of it use
// the record's own form. Reading a certificate form loads the certificate, so it fails with
// X509CertificateException when the bytes or the file are not one; a form naming a file reads
// that file (regular files of bounded size only).
#pragma once

#include "common/base/platform-values/X509Certificate.h"

#include "common/base/serialization/BinaryCodecs.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Common {

enum class X509CertificatePackableType : std::uint8_t {
    Certificate = 1,
    Certificate2 = 2,
};

enum class X509CertificatePackableSource : std::uint8_t {
    RawData = 1,
    FileName = 2,
};

class X509CertificatePackable
{
public:
    X509CertificatePackableType Type{};
    X509CertificatePackableSource Source{};
    std::optional<std::vector<std::byte>> RawData;
    std::optional<std::string> FileName;
    std::optional<std::string> Password;
    std::optional<std::int32_t> KeyStorageFlags;

    X509CertificatePackable();
    ~X509CertificatePackable();
    // A copy carries the same members and has no certificate created yet.
    X509CertificatePackable(const X509CertificatePackable& other);
    X509CertificatePackable& operator=(const X509CertificatePackable& other);
    X509CertificatePackable(X509CertificatePackable&& other) noexcept;
    X509CertificatePackable& operator=(X509CertificatePackable&& other) noexcept;

    // A packable of the certificate's DER bytes (Type as given, Source RawData). A null
    // certificate, or one without an encoding, fails with ArgumentNullException("data").
    static X509CertificatePackable FromCertificate(const X509Certificate& certificate,
                                                   X509CertificatePackableType type);

    // The certificate these members describe, created on first use (once, also when several
    // threads ask at once) and then kept: Type 1 a plain certificate, Type 2 an extended one; null
    // for another type or source, or without bytes or file name. Loading failures propagate and
    // are not kept.
    std::shared_ptr<X509Certificate> Certificate() const;
    // The same, always an extended certificate (the one Certificate() made when it is one).
    std::shared_ptr<X509CertificateWithKey> Certificate2() const;

    // Forgets the certificates created so far (holders of them keep theirs); creates nothing.
    void Dispose() noexcept;
    bool HasCreatedCertificateForTesting() const noexcept;

    static constexpr std::string_view TypeName = "X509CertificatePackable";
    static constexpr auto Fields = std::make_tuple(
        Field("Type", &X509CertificatePackable::Type), Field("Source", &X509CertificatePackable::Source),
        Field("RawData", &X509CertificatePackable::RawData), Field("FileName", &X509CertificatePackable::FileName),
        Field("Password", &X509CertificatePackable::Password, NoText),
        Field("KeyStorageFlags", &X509CertificatePackable::KeyStorageFlags));

    // Same carried members.
    friend bool operator==(const X509CertificatePackable& a, const X509CertificatePackable& b)
    {
        return FieldsEqual(a, b);
    }

private:
    struct Views {
        std::mutex Lock;
        bool HasCertificate = false;
        bool HasCertificate2 = false;
        std::shared_ptr<X509Certificate> Plain;
        std::shared_ptr<X509CertificateWithKey> Extended;
    };
    std::shared_ptr<X509CertificateWithKey> LoadExtended() const;

    std::unique_ptr<Views> views_;
};

struct X509CertificateFormatter {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r);

    static void WriteCompact(CompactWriter& w, const std::shared_ptr<X509Certificate>& v);
    static void ReadCompact(CompactReader& r, std::shared_ptr<X509Certificate>& v);
    static void WriteCompact(CompactWriter& w, const std::shared_ptr<X509CertificateWithKey>& v);
    static void ReadCompact(CompactReader& r, std::shared_ptr<X509CertificateWithKey>& v);
};

template <>
struct ValueCodec<std::shared_ptr<X509Certificate>> {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r) { return X509CertificateFormatter::TryReadCompactNull(r); }
    static void WriteCompact(CompactWriter& w, const std::shared_ptr<X509Certificate>& v)
    {
        X509CertificateFormatter::WriteCompact(w, v);
    }
    static void ReadCompact(CompactReader& r, std::shared_ptr<X509Certificate>& v)
    {
        X509CertificateFormatter::ReadCompact(r, v);
    }
};

template <>
struct ValueCodec<std::shared_ptr<X509CertificateWithKey>> {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r) { return X509CertificateFormatter::TryReadCompactNull(r); }
    static void WriteCompact(CompactWriter& w, const std::shared_ptr<X509CertificateWithKey>& v)
    {
        X509CertificateFormatter::WriteCompact(w, v);
    }
    static void ReadCompact(CompactReader& r, std::shared_ptr<X509CertificateWithKey>& v)
    {
        X509CertificateFormatter::ReadCompact(r, v);
    }
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::X509CertificatePackable);
