// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

#include <QDir>
#include <QStandardPaths>

#include <charconv>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// The property declarations name the framework's types unqualified.
using namespace ::Veyra::Zentrix::Client;

// The setting list macro from the header is expanded twice here: into the property members of one
// struct, and into the static accessors that return references into the shared instance of that
// struct. The default install folder is the default of one of those properties. The end of the
// file gives the settings store what it needs for this class: the parser that turns the text keys
// of the game map into ids, and the template instantiations.
struct Properties {
    VEYRA_SETTINGS_PROPERTIES(GameAcceleratorSettings_, VEYRA_GAME_ACCELERATOR_SETTINGS)
};

Properties& P()
{
    return Client::SettingsPropertySet<Properties>::Get();
}

} // namespace

QString GameAcceleratorSettingsDetail::DefaultInstallFolder()
{
    // Only the path is built; the folder is not created. The language initialises a local static
    // once even when several threads arrive together.
    static const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                      .filePath(QStringLiteral("ZentraAccelerator"));
    return folder;
}

// The trailing arguments swallow each entry's default value, which an accessor has no use for.
#define VEYRA_GAME_ACCELERATOR_SETTINGS_ACCESSOR(Name, Type, ...)                                                      \
    GameAcceleratorSettings::Property<Type>& GameAcceleratorSettings::Name()                                           \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_GAME_ACCELERATOR_SETTINGS(VEYRA_GAME_ACCELERATOR_SETTINGS_ACCESSOR)
#undef VEYRA_GAME_ACCELERATOR_SETTINGS_ACCESSOR

void GameAcceleratorSettings::ResetForTesting()
{
    Client::SettingsPropertySet<Properties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Client {

std::int32_t SettingsJsonKey<std::int32_t>::FromKey(const std::string& key)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // from_chars stops at the first character it cannot use, so the end check refuses "12ab";
    // "2147483648" fails as out of range, and "+7" fails because a plus sign is not accepted. "-5"
    // passes.
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) {
        ThrowSettingsJson("The game id \"" + key + "\" is not a 32-bit integer.");
    }
    return value;
}

VEYRA_INSTANTIATE_SETTINGS_STORE(Veyra::Zentrix::Plugins::Accelerator::GameAcceleratorSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Plugins::Accelerator::GameAcceleratorSettings_);
