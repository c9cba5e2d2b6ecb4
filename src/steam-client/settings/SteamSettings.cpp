// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/settings/SteamSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

#include <mutex>
#include <vector>

namespace Veyra::Zentrix::Client {

namespace {

struct Hooks {
    std::mutex Mutex;
    std::function<void()> SteamProgramPathChanged;
};

Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(SteamSettings_, VEYRA_STEAM_SETTINGS)

    Properties()
    {
        const auto attach = [](SteamSettings::Struct<bool>& property, QString argument) {
            property.AddValueChanged([argument = std::move(argument)](auto&, const auto& args) {
                SteamSettings::SetRunSteamParameter(argument, args.NewValue);
            });
        };
        attach(IsRunSteamVGUI, QStringLiteral("-vgui"));
        attach(IsRunSteamNoCheckUpdate, QStringLiteral("-noverifyfiles"));
        attach(IsRunSteamMinimized, QStringLiteral("-silent"));
        attach(IsRunSteamChina, QStringLiteral("-steamchina"));
        SteamProgramPath.AddValueChanged([](auto&, const auto&) {
            std::function<void()> handler;
            {
                Hooks& hooks = TheHooks();
                std::lock_guard lock(hooks.Mutex);
                handler = hooks.SteamProgramPathChanged;
            }
            if (handler) {
                handler();
            }
        });
    }
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

} // namespace

#define VEYRA_STEAM_SETTINGS_ACCESSOR(Name, Type, ...)                                                                 \
    SteamSettings::Property<Type>& SteamSettings::Name()                                                               \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_STEAM_SETTINGS(VEYRA_STEAM_SETTINGS_ACCESSOR)
#undef VEYRA_STEAM_SETTINGS_ACCESSOR

QString SteamSettings::AddRunSteamParameter(const QString& parameters, const QString& argument)
{
    return parameters + QLatin1Char(' ') + argument;
}

QString SteamSettings::RemoveRunSteamParameter(const QString& parameters, const QString& argument)
{
    // The text as separator, argument, separator, argument, ..., separator: a matching argument
    // goes together with the separator before it, everything else stays as it was.
    QString result;
    const qsizetype length = parameters.size();
    qsizetype at = 0;
    while (at < length) {
        const qsizetype separatorStart = at;
        while (at < length && parameters.at(at).isSpace()) {
            ++at;
        }
        const QStringView separator = QStringView(parameters).mid(separatorStart, at - separatorStart);
        if (at == length) {
            result += separator;
            break;
        }
        const qsizetype tokenStart = at;
        bool quoted = false;
        while (at < length && (quoted || !parameters.at(at).isSpace())) {
            if (parameters.at(at) == QLatin1Char('"')) {
                quoted = !quoted;
            }
            ++at;
        }
        const QStringView token = QStringView(parameters).mid(tokenStart, at - tokenStart);
        if (token != argument) {
            result += separator;
            result += token;
        }
    }
    return result.trimmed();
}

void SteamSettings::SetRunSteamParameter(const QString& argument, bool enable)
{
    Text& property = SteamStratParameter();
    const std::optional<QString> current = property.ActualValue();
    const bool unset = !current || current->trimmed().isEmpty();
    if (enable) {
        property.SetValue(AddRunSteamParameter(unset ? QString() : *current, argument));
        return;
    }
    if (unset) {
        return;
    }
    property.SetValue(RemoveRunSteamParameter(*current, argument));
}

void SteamSettings::SetSteamProgramPathChangedHandler(std::function<void()> handler)
{
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.Mutex);
    hooks.SteamProgramPathChanged = std::move(handler);
}

void SteamSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

VEYRA_INSTANTIATE_SETTINGS_STORE(SteamSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::SteamSettings_);
