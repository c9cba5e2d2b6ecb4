// SPDX-License-Identifier: GPL-3.0-or-later
// The product version and the identity section of the program's executables.
#include "host/startup/AssemblyInfo.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace Veyra::Zentrix::Client {

namespace {

// The identity texts of this product. The section is read from peer executables by
// ValidateAssembly; the accelerator executable carries the same block with its own description.
#define LUMORA_IDENTITY_COMMON                                                                                         \
    "Comments=Lumora, a toolbox for people who play games on a PC\n"                                                   \
    "CompanyName=Veyra\n"                                                                                              \
    "LegalCopyright=Copyright (C) Veyra. Licensed under the GPL-3.0-or-later.\n"                                       \
    "ProductName=Lumora\n"

__attribute__((section(".lumora.ident"), used)) constexpr char OwnIdentityBlock[] =
    LUMORA_IDENTITY_COMMON "FileDescription=Lumora\n";

constexpr std::size_t MaxSectionHeaders = 65535;
constexpr std::size_t MaxNameTableBytes = 1 << 20;
constexpr std::size_t MaxIdentityBytes = 4096;
constexpr const char* IdentitySectionName = ".lumora.ident";

using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

template <typename T>
T ReadLittle(const std::string& bytes, std::size_t at)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i));
    }
    return value;
}

// The identity section's bytes through a bounded reader; empty on any inconsistency.
std::string FindIdentity(const ReadAt& read)
{
    std::string header;
    if (!read(0, 64, header) ||
        header.compare(0, 4,
                       "\x7f"
                       "ELF") != 0 ||
        header[4] != 2 || header[5] != 1) {
        return {};
    }
    const auto sectionTable = ReadLittle<std::uint64_t>(header, 0x28);
    const auto entrySize = ReadLittle<std::uint16_t>(header, 0x3A);
    const auto count = ReadLittle<std::uint16_t>(header, 0x3C);
    const auto namesIndex = ReadLittle<std::uint16_t>(header, 0x3E);
    if (entrySize != 64 || count == 0 || count > MaxSectionHeaders || namesIndex >= count) {
        return {};
    }
    std::string table;
    if (!read(sectionTable, static_cast<std::size_t>(count) * 64, table)) {
        return {};
    }
    const auto section = [&](std::size_t index, std::uint32_t& name, std::uint32_t& type, std::uint64_t& offset,
                             std::uint64_t& size) {
        const std::size_t at = index * 64;
        name = ReadLittle<std::uint32_t>(table, at);
        type = ReadLittle<std::uint32_t>(table, at + 4);
        offset = ReadLittle<std::uint64_t>(table, at + 0x18);
        size = ReadLittle<std::uint64_t>(table, at + 0x20);
    };
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    section(namesIndex, name, type, offset, size);
    constexpr std::uint32_t NoBits = 8;
    if (type == NoBits || size == 0 || size > MaxNameTableBytes) {
        return {};
    }
    std::string names;
    if (!read(offset, static_cast<std::size_t>(size), names)) {
        return {};
    }
    const std::size_t wantedLength = std::strlen(IdentitySectionName);
    for (std::size_t index = 0; index < count; ++index) {
        section(index, name, type, offset, size);
        if (name >= names.size() || names.size() - name < wantedLength + 1 ||
            names.compare(name, wantedLength + 1, std::string(IdentitySectionName, wantedLength + 1)) != 0) {
            continue;
        }
        if (type == NoBits || size == 0 || size > MaxIdentityBytes) {
            return {};
        }
        std::string identity;
        if (!read(offset, static_cast<std::size_t>(size), identity)) {
            return {};
        }
        return identity;
    }
    return {};
}

std::string_view ValueOf(std::string_view block, std::string_view key, bool& found)
{
    found = false;
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        const std::string_view line = block.substr(at, end - at);
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
            found = true;
            return line.substr(key.size() + 1);
        }
        at = end + 1;
    }
    return {};
}

} // namespace

bool AssemblyInfo::IsPreview()
{
    return QString::fromUtf8(Version.data(), static_cast<qsizetype>(Version.size()))
        .contains(QLatin1String("preview"), Qt::CaseInsensitive);
}

bool AssemblyInfo::IsRC()
{
    return !IsPreview() && QString::fromUtf8(Version.data(), static_cast<qsizetype>(Version.size()))
                               .contains(QLatin1String("rc"), Qt::CaseInsensitive);
}

std::string_view AssemblyInfo::OwnIdentity()
{
    return std::string_view(OwnIdentityBlock, sizeof(OwnIdentityBlock) - 1);
}

bool AssemblyInfo::IsOwnIdentity(std::string_view identityBlock)
{
    // The section may end in the NUL of the string it was made from.
    while (!identityBlock.empty() && identityBlock.back() == '\0') {
        identityBlock.remove_suffix(1);
    }
    const std::string_view own = OwnIdentity();
    for (const std::string_view key : {"Comments", "CompanyName", "LegalCopyright", "ProductName"}) {
        bool ownFound = false;
        bool found = false;
        const std::string_view expected = ValueOf(own, key, ownFound);
        const std::string_view actual = ValueOf(identityBlock, key, found);
        if (!found || !ownFound || actual != expected) {
            return false;
        }
    }
    bool found = false;
    bool ownFound = false;
    const std::string_view description = ValueOf(identityBlock, "FileDescription", found);
    const std::string_view product = ValueOf(own, "ProductName", ownFound);
    return found &&
           (description == product || description == std::string(product) + std::string(AcceleratorDescriptionSuffix));
}

std::string AssemblyInfo::FindIdentitySection(std::string_view image)
{
    return FindIdentity([image](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > image.size() || image.size() - offset < size) {
            return false;
        }
        out.assign(image.substr(static_cast<std::size_t>(offset), size));
        return true;
    });
}

bool AssemblyInfo::ValidateAssembly(const QString& filePath)
{
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const qint64 fileSize = file.size();
        const std::string identity = FindIdentity([&](std::uint64_t offset, std::size_t size, std::string& out) {
            if (offset > static_cast<std::uint64_t>(fileSize) || static_cast<std::uint64_t>(fileSize) - offset < size ||
                !file.seek(static_cast<qint64>(offset))) {
                return false;
            }
            out.resize(size);
            return file.read(out.data(), static_cast<qint64>(size)) == static_cast<qint64>(size);
        });
        return !identity.empty() && IsOwnIdentity(identity);
    } catch (...) {
        return false;
    }
}

} // namespace Veyra::Zentrix::Client
