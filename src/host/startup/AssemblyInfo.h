// SPDX-License-Identifier: GPL-3.0-or-later
// The product version and the identity of this program's executables. Linux executables carry no
// version resource, so the identity texts live in an ELF section of their own (".lumora.ident")
// that every executable of the product links in; the identity test of a peer executable reads
// that section from the file.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// The build defines LUMORA_VERSION from the project's version (see the top CMakeLists.txt).
#ifndef LUMORA_VERSION
#error "LUMORA_VERSION is defined by the build of Veyra.Zentrix.Client"
#endif

namespace Veyra::Zentrix::Client {

class AssemblyInfo
{
public:
    AssemblyInfo() = delete;

    static constexpr std::string_view Version = LUMORA_VERSION;
    static constexpr std::string_view Product = "Lumora";
    static constexpr std::string_view AcceleratorDescriptionSuffix = " - Accelerator and script module sub-process";

    // The version contains "preview" (any letter case).
    static bool IsPreview();
    // Not a preview, and the version contains "rc" (any letter case).
    static bool IsRC();

    // The identity block of this executable, as stored in its ".lumora.ident" section: lines
    // "Comments=", "CompanyName=", "LegalCopyright=", "ProductName=", "FileDescription=", each
    // ended by a line feed.
    static std::string_view OwnIdentity();

    // True only when the file is an ELF image whose ".lumora.ident" section holds the comments,
    // company name, copyright and product name of this program, and a file description that is
    // the product name or the accelerator's description (product name + the suffix above).
    // Reads at most the section headers and that section; never throws.
    static bool ValidateAssembly(const QString& filePath);

    // The same test over an identity block (exposed for tests and the fuzzer).
    static bool IsOwnIdentity(std::string_view identityBlock);
    // The ".lumora.ident" section of an ELF image held in memory, or empty (no ELF64
    // little-endian image, no such section, or a malformed header).
    static std::string FindIdentitySection(std::string_view image);
};

} // namespace Veyra::Zentrix::Client
