// SPDX-License-Identifier: GPL-3.0-or-later
// The certificate packable: lazy certificate views and the certificate codecs.
#include "common/base/platform-values/X509CertificatePackable.h"

namespace Veyra::Common {

// Turns a description of a certificate (bytes or file, password, flags) into certificate objects
// on first request, and carries certificates through the compact form by way of that description.
// Created certificates are cached in a heap-held Views guarded by its own mutex; a copy gets a new
// Views, while a move hands it over and leaves null, which the view methods check before locking.
// The formatter writes by packing the DER bytes into a packable, and reads by decoding a packable
// and asking it for a view.
X509CertificatePackable::X509CertificatePackable() : views_(std::make_unique<Views>()) {}

X509CertificatePackable::~X509CertificatePackable() = default;

// Views is made anew because a std::mutex cannot be copied. Since other.views_ is not read,
// copying a moved-from packable works and gives one with usable views.
X509CertificatePackable::X509CertificatePackable(const X509CertificatePackable& other)
    : Type(other.Type), Source(other.Source), RawData(other.RawData), FileName(other.FileName),
      Password(other.Password), KeyStorageFlags(other.KeyStorageFlags), views_(std::make_unique<Views>())
{
}

X509CertificatePackable& X509CertificatePackable::operator=(const X509CertificatePackable& other)
{
    if (this != &other) {
        // The copy is finished before the target changes, so a throwing copy leaves the target as
        // it was.
        X509CertificatePackable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

X509CertificatePackable::X509CertificatePackable(X509CertificatePackable&& other) noexcept
    : Type(other.Type), Source(other.Source), RawData(std::move(other.RawData)), FileName(std::move(other.FileName)),
      Password(std::move(other.Password)), KeyStorageFlags(other.KeyStorageFlags),
      views_(std::exchange(other.views_, nullptr))
{
}

X509CertificatePackable& X509CertificatePackable::operator=(X509CertificatePackable&& other) noexcept
{
    Type = other.Type;
    Source = other.Source;
    RawData = std::move(other.RawData);
    FileName = std::move(other.FileName);
    Password = std::move(other.Password);
    KeyStorageFlags = other.KeyStorageFlags;
    // This destroys the target's old Views with its mutex, so no other thread may be using either
    // object during the move.
    views_ = std::exchange(other.views_, nullptr);
    return *this;
}

X509CertificatePackable X509CertificatePackable::FromCertificate(const X509Certificate& certificate,
                                                                 X509CertificatePackableType type)
{
    X509CertificatePackable packable;
    packable.Type = type;
    packable.Source = X509CertificatePackableSource::RawData;
    packable.RawData = certificate.GetRawCertData();
    return packable;
}

// Takes no lock and touches no cache, so both view methods can call it while holding the
// non-recursive Lock.
std::shared_ptr<X509CertificateWithKey> X509CertificatePackable::LoadExtended() const
{
    switch (Source) {
    case X509CertificatePackableSource::RawData:
        if (!RawData)
            return nullptr;
        // Without a password the key-storage flags are not passed on, and the loaded certificate
        // reports 0.
        if (!Password)
            return X509CertificateWithKey::Load(*RawData);
        return X509CertificateWithKey::Load(*RawData, Password, KeyStorageFlags.value_or(0));
    case X509CertificatePackableSource::FileName:
        if (!FileName)
            return nullptr;
        // The same rule for files: flags 2 with a password give 2, flags 2 without one give 0.
        return X509CertificateWithKey::LoadFromFile(*FileName, Password,
                                                    Password && KeyStorageFlags ? *KeyStorageFlags : 0);
    }
    // Reached for a Source outside the enum, such as the 0 of a default packable.
    return nullptr;
}

std::shared_ptr<X509Certificate> X509CertificatePackable::Certificate() const
{
    if (!views_)
        return nullptr; // a moved-from packable
    // Held through the load, so concurrent callers wait and then share one object. The public
    // members are not covered by this lock.
    std::lock_guard lock(views_->Lock);
    if (!views_->HasCertificate) {
        std::shared_ptr<X509Certificate> created;
        if (Type == X509CertificatePackableType::Certificate2) {
            created = LoadExtended();
        } else if (Type == X509CertificatePackableType::Certificate) {
            // A plain certificate keeps no key; its bytes are loaded as the extended one is.
            if (auto extended = LoadExtended())
                created = std::make_shared<X509Certificate>(static_cast<const X509Certificate&>(*extended));
        }
        views_->Plain = std::move(created);
        // Set only after loading, so an exception leaves it false and the next call tries again. A
        // null result is cached too; later member changes show only after Dispose().
        views_->HasCertificate = true;
    }
    return views_->Plain;
}

std::shared_ptr<X509CertificateWithKey> X509CertificatePackable::Certificate2() const
{
    if (!views_)
        return nullptr;
    std::lock_guard lock(views_->Lock);
    if (!views_->HasCertificate2) {
        // With Type 2 the cached plain view is already extended and is shared. With Type 1 the
        // cast yields null and the certificate is loaded again, this time keeping its key.
        auto reused =
            views_->HasCertificate ? std::dynamic_pointer_cast<X509CertificateWithKey>(views_->Plain) : nullptr;
        views_->Extended = reused ? std::move(reused) : LoadExtended();
        views_->HasCertificate2 = true;
    }
    return views_->Extended;
}

void X509CertificatePackable::Dispose() noexcept
{
    if (!views_)
        return;
    std::lock_guard lock(views_->Lock);
    views_->Plain.reset();
    views_->Extended.reset();
    views_->HasCertificate = false;
    views_->HasCertificate2 = false;
}

bool X509CertificatePackable::HasCreatedCertificateForTesting() const noexcept
{
    if (!views_)
        return false;
    std::lock_guard lock(views_->Lock);
    // A cached null counts as created, because the flags are tested and not the pointers.
    return views_->HasCertificate || views_->HasCertificate2;
}

bool X509CertificateFormatter::TryReadCompactNull(CompactReader& r)
{
    // Peeks first, so that a header other than null stays unread for the record codec.
    if (r.PeekByte() != CompactWriter::NullObject)
        return false;
    r.ReadByte();
    return true;
}

void X509CertificateFormatter::WriteCompact(CompactWriter& w, const std::shared_ptr<X509Certificate>& v)
{
    if (!v) {
        w.WriteNullObjectHeader();
        return;
    }
    ValueCodec<X509CertificatePackable>::WriteCompact(
        w, X509CertificatePackable::FromCertificate(*v, X509CertificatePackableType::Certificate));
}

void X509CertificateFormatter::ReadCompact(CompactReader& r, std::shared_ptr<X509Certificate>& v)
{
    if (TryReadCompactNull(r)) {
        v.reset();
        return;
    }
    CompactReader::FillModeScope fresh(r, false);
    X509CertificatePackable packable;
    ValueCodec<X509CertificatePackable>::ReadCompact(r, packable);
    // Assigned last, so a decoding or loading failure leaves v unchanged. A Type 2 form yields an
    // object that is really an X509CertificateWithKey.
    v = packable.Certificate();
}

void X509CertificateFormatter::WriteCompact(CompactWriter& w, const std::shared_ptr<X509CertificateWithKey>& v)
{
    if (!v) {
        w.WriteNullObjectHeader();
        return;
    }
    ValueCodec<X509CertificatePackable>::WriteCompact(
        w, X509CertificatePackable::FromCertificate(*v, X509CertificatePackableType::Certificate2));
}

void X509CertificateFormatter::ReadCompact(CompactReader& r, std::shared_ptr<X509CertificateWithKey>& v)
{
    if (TryReadCompactNull(r)) {
        v.reset();
        return;
    }
    CompactReader::FillModeScope fresh(r, false);
    X509CertificatePackable packable;
    ValueCodec<X509CertificatePackable>::ReadCompact(r, packable);
    // Certificate2() does not look at Type, so the check is made here; a Type 1 form gives null
    // without loading anything.
    v = packable.Type == X509CertificatePackableType::Certificate2 ? packable.Certificate2() : nullptr;
}

} // namespace Veyra::Common
