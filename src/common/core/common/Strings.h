// SPDX-License-Identifier: GPL-3.0-or-later
// The common library's own localised texts, built into the library. The neutral language is
// Simplified Chinese; English, Spanish, Italian, Japanese, Korean, Russian and Traditional
// Chinese are translated. A culture finds its text through its parent chain (en-GB -> en),
// falling back to the neutral text.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace Veyra::Common {

class Strings
{
public:
    Strings() = delete;

    // The text for the key in the culture (CurrentUICulture() when none is given); absent for an
    // unknown key.
    static std::optional<QString> GetString(QStringView key, const std::optional<QLocale>& culture = std::nullopt);

    // The culture texts are looked up in: the one set with SetCulture, else the default QLocale
    // (which the host's language service sets).
    static QLocale CurrentUICulture();
    static void SetCulture(std::optional<QLocale> culture);

    // "Collection was of a fixed size."
    static QString NotSupported_FixedSizeCollection();
    // "Open web link failed 0x{0}, please set the system default browser before trying"
    static QString OpenCoreByProcess_Win32Exception_();
};

} // namespace Veyra::Common
