// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/GeneralSettings.h"

#include "settings/SettingsPropertySet.h"

#include <charconv>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

using Veyra::Common::DateTimeOffset;
using G = GeneralSettings_;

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
    GeneralSettings::Struct<bool> AutoCheckAppUpdate{true, true, QStringLiteral("AutoCheckAppUpdate")};
    GeneralSettings::Struct<UpdateChannelType> UpdateChannel{UpdateChannelType::Auto, true,
                                                             QStringLiteral("UpdateChannel")};
    GeneralSettings::Struct<bool> AutoRunOnStartup{false, true, QStringLiteral("AutoRunOnStartup")};
    GeneralSettings::Struct<bool> MinimizeOnStartup{false, true, QStringLiteral("MinimizeOnStartup")};
    GeneralSettings::Struct<bool> TrayIcon{true, true, QStringLiteral("TrayIcon")};
    GeneralSettings::Struct<bool> MessagePopupNotification{true, true, QStringLiteral("MessagePopupNotification")};
    GeneralSettings::Struct<bool> GameListUseLocalCache{false, true, QStringLiteral("GameListUseLocalCache")};
    SettingsDictionaryProperty<Platform, std::optional<QString>, GeneralSettings::TextReaderProviderMap, G>
        TextReaderProvider{nullptr, true, QStringLiteral("TextReaderProvider")};
    GeneralSettings::Struct<EncodingType> HostsFileEncodingType{EncodingType::Auto, true,
                                                                QStringLiteral("HostsFileEncodingType")};
    GeneralSettings::Struct<bool> GPU{true, true, QStringLiteral("GPU")};
    GeneralSettings::Struct<bool> NativeOpenGL{false, true, QStringLiteral("NativeOpenGL")};
    GeneralSettings::Struct<bool> ScreenCapture{false, true, QStringLiteral("ScreenCapture")};
    SettingsCollectionProperty<QString, OrderedSet<QString>, G> DisablePlugins{nullptr, true,
                                                                               QStringLiteral("DisablePlugins")};
    GeneralSettings::Struct<bool> PluginSafeMode{true, true, QStringLiteral("PluginSafeMode")};
    GeneralSettings::Struct<DateTimeOffset> LastLookNoticeDateTime{DateTimeOffset::MinValue(), true,
                                                                   QStringLiteral("LastLookNoticeDateTime")};
    GeneralSettings::Struct<AppWebProxyMode> WebProxyMode{AppWebProxyMode::FollowSystem, true,
                                                          QStringLiteral("WebProxyMode")};
    GeneralSettings::Reference<std::optional<QString>> CustomWebProxyModeHost{std::nullopt, true,
                                                                              QStringLiteral("CustomWebProxyModeHost")};
    GeneralSettings::Struct<std::int32_t> CustomWebProxyModePort{0, true, QStringLiteral("CustomWebProxyModePort")};
    GeneralSettings::Reference<std::optional<QString>> CustomWebProxyModeAddress{
        std::nullopt, true, QStringLiteral("CustomWebProxyModeAddress")};
    GeneralSettings::Struct<bool> CustomWebProxyModeBypassOnLocal{false, true,
                                                                  QStringLiteral("CustomWebProxyModeBypassOnLocal")};
    GeneralSettings::Reference<std::optional<QString>> CustomWebProxyModeCredentialUserName{
        std::nullopt, true, QStringLiteral("CustomWebProxyModeCredentialUserName")};
    GeneralSettings::Reference<std::optional<QString>> CustomWebProxyModeCredentialPassword{
        std::nullopt, true, QStringLiteral("CustomWebProxyModeCredentialPassword")};
    GeneralSettings::Reference<std::optional<QString>> CustomWebProxyModeCredentialDomain{
        std::nullopt, true, QStringLiteral("CustomWebProxyModeCredentialDomain")};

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

GeneralSettings::Struct<bool>& GeneralSettings::AutoCheckAppUpdate() { return P().AutoCheckAppUpdate; }
GeneralSettings::Struct<UpdateChannelType>& GeneralSettings::UpdateChannel() { return P().UpdateChannel; }
GeneralSettings::Struct<bool>& GeneralSettings::AutoRunOnStartup() { return P().AutoRunOnStartup; }
GeneralSettings::Struct<bool>& GeneralSettings::MinimizeOnStartup() { return P().MinimizeOnStartup; }
GeneralSettings::Struct<bool>& GeneralSettings::TrayIcon() { return P().TrayIcon; }
GeneralSettings::Struct<bool>& GeneralSettings::MessagePopupNotification() { return P().MessagePopupNotification; }
GeneralSettings::Struct<bool>& GeneralSettings::GameListUseLocalCache() { return P().GameListUseLocalCache; }
SettingsDictionaryProperty<Platform, std::optional<QString>, GeneralSettings::TextReaderProviderMap, GeneralSettings_>&
GeneralSettings::TextReaderProvider()
{
    return P().TextReaderProvider;
}
GeneralSettings::Struct<EncodingType>& GeneralSettings::HostsFileEncodingType() { return P().HostsFileEncodingType; }
GeneralSettings::Struct<bool>& GeneralSettings::GPU() { return P().GPU; }
GeneralSettings::Struct<bool>& GeneralSettings::NativeOpenGL() { return P().NativeOpenGL; }
GeneralSettings::Struct<bool>& GeneralSettings::ScreenCapture() { return P().ScreenCapture; }
SettingsCollectionProperty<QString, OrderedSet<QString>, GeneralSettings_>& GeneralSettings::DisablePlugins()
{
    return P().DisablePlugins;
}
GeneralSettings::Struct<bool>& GeneralSettings::PluginSafeMode() { return P().PluginSafeMode; }
GeneralSettings::Struct<DateTimeOffset>& GeneralSettings::LastLookNoticeDateTime()
{
    return P().LastLookNoticeDateTime;
}
GeneralSettings::Struct<AppWebProxyMode>& GeneralSettings::WebProxyMode() { return P().WebProxyMode; }
GeneralSettings::Reference<std::optional<QString>>& GeneralSettings::CustomWebProxyModeHost()
{
    return P().CustomWebProxyModeHost;
}
GeneralSettings::Struct<std::int32_t>& GeneralSettings::CustomWebProxyModePort() { return P().CustomWebProxyModePort; }
GeneralSettings::Reference<std::optional<QString>>& GeneralSettings::CustomWebProxyModeAddress()
{
    return P().CustomWebProxyModeAddress;
}
GeneralSettings::Struct<bool>& GeneralSettings::CustomWebProxyModeBypassOnLocal()
{
    return P().CustomWebProxyModeBypassOnLocal;
}
GeneralSettings::Reference<std::optional<QString>>& GeneralSettings::CustomWebProxyModeCredentialUserName()
{
    return P().CustomWebProxyModeCredentialUserName;
}
GeneralSettings::Reference<std::optional<QString>>& GeneralSettings::CustomWebProxyModeCredentialPassword()
{
    return P().CustomWebProxyModeCredentialPassword;
}
GeneralSettings::Reference<std::optional<QString>>& GeneralSettings::CustomWebProxyModeCredentialDomain()
{
    return P().CustomWebProxyModeCredentialDomain;
}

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
        proxy.Credential = AppWebProxy::Credentials{*userName, password.value_or(QString()), domain.value_or(QString())};
    }
    return proxy;
}

AppWebProxy GeneralSettings::ApplyWebProxy()
{
    const AppWebProxy proxy = ComputeWebProxy(
        WebProxyMode().Value(), CustomWebProxyModeHost().Value(), CustomWebProxyModePort().Value(),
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
    const TextReaderChoice choice = GetTextReaderChoice(TextReaderProvider().Value());
    if (choice.ProgramPath) {
        return start(*choice.ProgramPath, {filePath});
    }
    for (const auto candidate : choice.Candidates) {
        if (const auto program = findProgram(candidate)) {
            return start(*program, {filePath});
        }
    }
    return false;
}

void GeneralSettings::ResetForTesting()
{
    SettingsPropertySet<Properties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Client
