// SPDX-License-Identifier: GPL-3.0-or-later
// The host's embedded binary resources (set "Veyra.Zentrix.Properties.Resources"): the
// application logo as square PNGs of 16, 24, 32, 48, 64, 96, 128, 256 and 512 pixels
// ("AppLogo_<size>"), and the open-source notices in the compact field-ordered binary form
// ("open_source_library", a list of records that the About page reads). Entries are looked up in
// the current UI culture's fallback chain. Read-only; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace Veyra::Zentrix::Properties {

class Resources
{
public:
    Resources() = delete;

    // The resource path prefix of the set.
    static constexpr const char* ResourceSet = "Veyra.Zentrix.Properties.Resources";
    // The logo sizes, in pixels.
    static constexpr std::array<int, 9> AppLogoSizes = {16, 24, 32, 48, 64, 96, 128, 256, 512};

    // The entry of that name, or none when the set has no such entry.
    static std::optional<QByteArray> GetObject(const QString& name);

    // The 512-pixel logo (the account switcher draws it into shortcut icons).
    static QByteArray AppLogo_512();
    // The open-source notices; empty when the list has no entries.
    static QByteArray open_source_library();
};

} // namespace Veyra::Zentrix::Properties
