// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings/GeneralSettings.h"

#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

#include <charconv>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

struct Hooks {
    std::mutex Mutex;
    std::function<void(bool)> AutoRunOnStartup;
    std::function<void()> RestartNotice;
    std::function<void(const AppWebProxy&)> WebProxy;
};

Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

template <typename F>
F HookOf(F Hooks::*member)
{
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.Mutex);
    return hooks.*member;
}

void ShowRestartNotice()
{
    if (const auto notice = HookOf(&Hooks::RestartNotice)) {
        notice();
    }
}

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(GeneralSettings_, VEYRA_GENERAL_SETTINGS)

    Properties()
    {
        AutoRunOnStartup.AddValueChanged([](auto&, const auto& args) {
            if (const auto handler = HookOf(&Hooks::AutoRunOnStartup)) {
                handler(args.NewValue);
            }
        });
        GPU.AddValueChanged([](auto&, const auto&) { ShowRestartNotice(); });
        PluginSafeMode.AddValueChanged([](auto&, const auto&) { ShowRestartNotice(); });
        DisablePlugins.AddValueChanged([](auto&, const auto&) { ShowRestartNotice(); });
    }
};

Properties& P()
{
    return SettingsPropertySet<Properties>::Get();
}

bool IsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

#define VEYRA_GENERAL_SETTINGS_ACCESSOR(Name, Type, ...)                                                               \
    GeneralSettings::Property<Type>& GeneralSettings::Name()                                                           \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_GENERAL_SETTINGS(VEYRA_GENERAL_SETTINGS_ACCESSOR)
#undef VEYRA_GENERAL_SETTINGS_ACCESSOR

void GeneralSettings::SetAutoRunOnStartupHandler(std::function<void(bool)> handler)
{
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.Mutex);
    hooks.AutoRunOnStartup = std::move(handler);
}

void GeneralSettings::SetRestartNoticeHandler(std::function<void()> handler)
{
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.Mutex);
    hooks.RestartNotice = std::move(handler);
}

void GeneralSettings::SetWebProxyHandler(std::function<void(const AppWebProxy&)> handler)
{
    Hooks& hooks = TheHooks();
    std::lock_guard lock(hooks.Mutex);
    hooks.WebProxy = std::move(handler);
}

AppWebProxy GeneralSettings::ComputeWebProxy(AppWebProxyMode mode, const std::optional<QString>& host,
                                             std::int32_t port, const std::optional<QString>& address,
                                             bool bypassOnLocal, const std::optional<QString>& userName,
                                             const std::optional<QString>& password,
                                             const std::optional<QString>& domain)
{
    AppWebProxy proxy;
    if (mode == AppWebProxyMode::NoProxy) {
        proxy.Mode = AppWebProxy::Kind::NoProxy;
        return proxy;
    }
    if (mode != AppWebProxyMode::Custom) {
        return proxy; // FollowSystem and any other value
    }
    QUrl url;
    if (!IsBlank(host) && port != 0) {
        url.setScheme(QStringLiteral("http"));
        url.setHost(host->trimmed());
        url.setPort(port);
    }
    if ((!url.isValid() || url.host().isEmpty()) && !IsBlank(address)) {
        const QString text = address->trimmed();
        url = QUrl(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    }
    if (!url.isValid() || url.host().isEmpty()) {
        return proxy; // no usable address: the system proxy
    }
    proxy.Mode = AppWebProxy::Kind::Custom;
    proxy.BypassOnLocal = bypassOnLocal;
    if (!url.userName().isEmpty()) {
        proxy.Credential = AppWebProxy::Credentials{url.userName(), url.password(), QString()};
    }
    url.setUserInfo(QString());
    proxy.Address = url;
    if (!IsBlank(userName)) {
        proxy.Credential =
            AppWebProxy::Credentials{*userName, password.value_or(QString()), domain.value_or(QString())};
    }
    return proxy;
}

AppWebProxy GeneralSettings::ApplyWebProxy()
{
    const AppWebProxy proxy =
        ComputeWebProxy(WebProxyMode().Value(), CustomWebProxyModeHost().Value(), CustomWebProxyModePort().Value(),
                        CustomWebProxyModeAddress().Value(), CustomWebProxyModeBypassOnLocal().Value(),
                        CustomWebProxyModeCredentialUserName().Value(), CustomWebProxyModeCredentialPassword().Value(),
                        CustomWebProxyModeCredentialDomain().Value());
    if (const auto handler = HookOf(&Hooks::WebProxy)) {
        handler(proxy);
    }
    return proxy;
}

HostsFileEncoding GeneralSettings::GetHostsFileEncoding(EncodingType value,
                                                        const std::optional<QByteArray>& activeAnsiCodePage)
{
    switch (value) {
    case EncodingType::ANSICodePage:
        if (activeAnsiCodePage && !activeAnsiCodePage->isEmpty()) {
            return {*activeAnsiCodePage, false};
        }
        return {QByteArray(), false};
    case EncodingType::UTF8:
        return {QByteArray(), false};
    default:
        return {QByteArray(), true};
    }
}

TextReaderChoice GeneralSettings::GetTextReaderChoice(const std::shared_ptr<TextReaderProviderMap>& map)
{
    TextReaderChoice choice;
    choice.Candidates = {Client::TextReaderProvider::VSCode, Client::TextReaderProvider::Notepad};
    const std::optional<QString>* entry = map ? map->Find(Platform::Windows) : nullptr;
    if (entry == nullptr || IsBlank(*entry)) {
        return choice;
    }
    const QString text = (*entry)->trimmed();
    const std::string utf8 = text.toStdString();
    std::optional<Client::TextReaderProvider> member = EnumFromName<Client::TextReaderProvider>(utf8);
    bool numeric = false;
    if (!member) {
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), number);
        numeric = error == std::errc() && end == utf8.data() + utf8.size();
        if (numeric && EnumIsDefined(static_cast<Client::TextReaderProvider>(number))) {
            member = static_cast<Client::TextReaderProvider>(number);
        }
    }
    if (member) {
        std::erase(choice.Candidates, *member);
        choice.Candidates.insert(choice.Candidates.begin(), *member);
    } else if (!numeric) {
        choice.ProgramPath = *entry;
        choice.Candidates.clear();
    }
    return choice;
}

bool GeneralSettings::OpenTextFile(const QString& filePath,
                                   const std::function<std::optional<QString>(Client::TextReaderProvider)>& findProgram,
                                   const std::function<bool(const QString&, const QStringList&)>& start)
{
    TextReaderChoice choice = GetTextReaderChoice(TextReaderProvider().Value());
    if (choice.ProgramPath) {
        if (start(*choice.ProgramPath, {filePath})) {
            return true;
        }
        // The user's program is gone or broken: the file still opens with a built-in choice.
        choice.Candidates = {Client::TextReaderProvider::VSCode, Client::TextReaderProvider::Notepad};
    }
    for (const auto candidate : choice.Candidates) {
        if (const auto program = findProgram(candidate); program && start(*program, {filePath})) {
            return true;
        }
    }
    return false;
}

void GeneralSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

void GeneralSettings_::KeepInRange(GeneralSettings_& model)
{
    KeepSettingInRange(model, &GeneralSettings_::CustomWebProxyModePort, 0, 65535, "CustomWebProxyModePort");
}

VEYRA_INSTANTIATE_SETTINGS_STORE(GeneralSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::GeneralSettings_);
