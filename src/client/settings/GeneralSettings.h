// SPDX-License-Identifier: GPL-3.0-or-later
// The general settings: updates, start-up behaviour, the notification-area icon, notices, the
// program for text files, the hosts-file encoding, rendering, plugins and the proxy of the
// program's own web requests. Stored as "Settings/GeneralSettings.json".
//
// GeneralSettings_ is the stored model (its constructor sets the defaults, its field order is
// the order of the file); GeneralSettings holds one settings property per key, created together
// on first use, after the class was loaded and its monitor registered in the container.
//
// The rules that act on other services call hooks that the host installs (start at logon, the
// restart notice, applying the proxy); until then they do nothing.
#pragma once

#include "settings/SettingsCollectionProperty.h"
#include "settings/SettingsCollections.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFields.h"
#include "settings/SettingsProperty.h"

#include "system/DateTimeOffset.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::Client {

struct GeneralSettings_ {
    using TextReaderProviderMap = OrderedMap<Platform, std::optional<QString>>;

    static constexpr std::string_view Name = "GeneralSettings";
    static constexpr std::string_view TypeName = "GeneralSettings_";

    bool AutoCheckAppUpdate = true;
    UpdateChannelType UpdateChannel = UpdateChannelType::Auto;
    bool AutoRunOnStartup = false;
    bool MinimizeOnStartup = false;
    bool TrayIcon = true;
    bool MessagePopupNotification = true;
    bool GameListUseLocalCache = false;
    std::shared_ptr<TextReaderProviderMap> TextReaderProvider;
    EncodingType HostsFileEncodingType = EncodingType::Auto;
    bool GPU = true;
    bool NativeOpenGL = false;
    bool ScreenCapture = false;
    std::shared_ptr<OrderedSet<QString>> DisablePlugins;
    bool PluginSafeMode = true;
    Veyra::Common::DateTimeOffset LastLookNoticeDateTime = Veyra::Common::DateTimeOffset::MinValue();
    AppWebProxyMode WebProxyMode = AppWebProxyMode::FollowSystem;
    std::optional<QString> CustomWebProxyModeHost;
    std::int32_t CustomWebProxyModePort = 0;
    std::optional<QString> CustomWebProxyModeAddress;
    bool CustomWebProxyModeBypassOnLocal = false;
    std::optional<QString> CustomWebProxyModeCredentialUserName;
    // Held in clear; stored protected (SettingsJson.h, ISettingsSecretProtector).
    std::optional<QString> CustomWebProxyModeCredentialPassword;
    std::optional<QString> CustomWebProxyModeCredentialDomain;

    static constexpr auto Fields = std::make_tuple(
        Field("AutoCheckAppUpdate", &GeneralSettings_::AutoCheckAppUpdate),
        Field("UpdateChannel", &GeneralSettings_::UpdateChannel),
        Field("AutoRunOnStartup", &GeneralSettings_::AutoRunOnStartup),
        Field("MinimizeOnStartup", &GeneralSettings_::MinimizeOnStartup),
        Field("TrayIcon", &GeneralSettings_::TrayIcon),
        Field("MessagePopupNotification", &GeneralSettings_::MessagePopupNotification),
        Field("GameListUseLocalCache", &GeneralSettings_::GameListUseLocalCache),
        Field("TextReaderProvider", &GeneralSettings_::TextReaderProvider),
        Field("HostsFileEncodingType", &GeneralSettings_::HostsFileEncodingType),
        Field("GPU", &GeneralSettings_::GPU),
        Field("NativeOpenGL", &GeneralSettings_::NativeOpenGL),
        Field("ScreenCapture", &GeneralSettings_::ScreenCapture),
        Field("DisablePlugins", &GeneralSettings_::DisablePlugins),
        Field("PluginSafeMode", &GeneralSettings_::PluginSafeMode),
        Field("LastLookNoticeDateTime", &GeneralSettings_::LastLookNoticeDateTime,
          Veyra::Common::As<Veyra::Common::PortableDateTimeOffsetCodec>),
        Field("WebProxyMode", &GeneralSettings_::WebProxyMode),
        Field("CustomWebProxyModeHost", &GeneralSettings_::CustomWebProxyModeHost),
        Field("CustomWebProxyModePort", &GeneralSettings_::CustomWebProxyModePort),
        Field("CustomWebProxyModeAddress", &GeneralSettings_::CustomWebProxyModeAddress),
        Field("CustomWebProxyModeBypassOnLocal", &GeneralSettings_::CustomWebProxyModeBypassOnLocal),
        Field("CustomWebProxyModeCredentialUserName", &GeneralSettings_::CustomWebProxyModeCredentialUserName),
        SecretField("CustomWebProxyModeCredentialPassword", &GeneralSettings_::CustomWebProxyModeCredentialPassword),
        Field("CustomWebProxyModeCredentialDomain", &GeneralSettings_::CustomWebProxyModeCredentialDomain));
};

// The proxy of the program's own HTTP requests, as the general settings choose it.
struct AppWebProxy {
    enum class Kind {
        System,  // follow the system's proxy settings as they change
        NoProxy, // direct connection for every address
        Custom,  // Address
    };
    struct Credentials {
        QString UserName;
        QString Password;
        QString Domain;
    };

    Kind Mode = Kind::System;
    QUrl Address;
    bool BypassOnLocal = false;
    std::optional<Credentials> Credential;
};

// The text encoding of the hosts file: CodecName empty means UTF-8.
struct HostsFileEncoding {
    QByteArray CodecName;
    bool ByteOrderMark = false;
};

// How a text file is opened: a program path given by the user (nothing else is tried), or the
// built-in choices in the order to try.
struct TextReaderChoice {
    std::optional<QString> ProgramPath;
    std::vector<TextReaderProvider> Candidates;
};

class GeneralSettings {
public:
    GeneralSettings() = delete;

    using TextReaderProviderMap = GeneralSettings_::TextReaderProviderMap;
    template <typename T>
    using Struct = SettingsStructProperty<T, GeneralSettings_>;
    template <typename T>
    using Reference = SettingsProperty<T, GeneralSettings_>;

    static Struct<bool>& AutoCheckAppUpdate();
    static Struct<UpdateChannelType>& UpdateChannel();
    static Struct<bool>& AutoRunOnStartup();
    static Struct<bool>& MinimizeOnStartup();
    static Struct<bool>& TrayIcon();
    static Struct<bool>& MessagePopupNotification();
    static Struct<bool>& GameListUseLocalCache();
    static SettingsDictionaryProperty<Platform, std::optional<QString>, TextReaderProviderMap, GeneralSettings_>&
    TextReaderProvider();
    static Struct<EncodingType>& HostsFileEncodingType();
    static Struct<bool>& GPU();
    static Struct<bool>& NativeOpenGL();
    static Struct<bool>& ScreenCapture();
    static SettingsCollectionProperty<QString, OrderedSet<QString>, GeneralSettings_>& DisablePlugins();
    static Struct<bool>& PluginSafeMode();
    static Struct<Veyra::Common::DateTimeOffset>& LastLookNoticeDateTime();
    static Struct<AppWebProxyMode>& WebProxyMode();
    static Reference<std::optional<QString>>& CustomWebProxyModeHost();
    static Struct<std::int32_t>& CustomWebProxyModePort();
    static Reference<std::optional<QString>>& CustomWebProxyModeAddress();
    static Struct<bool>& CustomWebProxyModeBypassOnLocal();
    static Reference<std::optional<QString>>& CustomWebProxyModeCredentialUserName();
    static Reference<std::optional<QString>>& CustomWebProxyModeCredentialPassword();
    static Reference<std::optional<QString>>& CustomWebProxyModeCredentialDomain();

    // ---- hooks (installed by the host; called on the UI thread) ----

    // Turns start at user logon on or off; called with the new value on every change of
    // AutoRunOnStartup.
    static void SetAutoRunOnStartupHandler(std::function<void(bool enabled)> handler);
    // Shows the notice that a change takes effect after a restart ("SettingsModifiedRestartThisSoft");
    // called on every change of GPU, PluginSafeMode and DisablePlugins. The host suppresses it
    // while its start-up is still in progress.
    static void SetRestartNoticeHandler(std::function<void()> handler);
    // Makes a proxy the default of the process's HTTP clients.
    static void SetWebProxyHandler(std::function<void(const AppWebProxy& proxy)> handler);

    // ---- rules ----

    // The proxy that the proxy keys select (see AppWebProxy).
    static AppWebProxy ComputeWebProxy(AppWebProxyMode mode, const std::optional<QString>& host, std::int32_t port,
                                       const std::optional<QString>& address, bool bypassOnLocal,
                                       const std::optional<QString>& userName, const std::optional<QString>& password,
                                       const std::optional<QString>& domain);
    // ComputeWebProxy over the current values, handed to the web-proxy hook. Called once when the
    // main process starts.
    static AppWebProxy ApplyWebProxy();

    // The hosts-file encoding of a value; activeAnsiCodePage is the system's legacy code page,
    // when there is one.
    static HostsFileEncoding GetHostsFileEncoding(EncodingType value,
                                                  const std::optional<QByteArray>& activeAnsiCodePage);

    // The programs to try for a text file: the "Windows" entry of the map names a built-in choice
    // (by name or number, tried first) or is a program path; the built-in order is VSCode, Notepad.
    static TextReaderChoice GetTextReaderChoice(const std::shared_ptr<TextReaderProviderMap>& map);
    // Opens filePath with the chosen program: findProgram gives the program file of a built-in
    // choice when it is installed, start runs a program with an argument vector (no shell).
    // False when no program was found or could be started.
    static bool OpenTextFile(const QString& filePath,
                             const std::function<std::optional<QString>(Client::TextReaderProvider)>& findProgram,
                             const std::function<bool(const QString& program, const QStringList& arguments)>& start);

    // Tests only: drops the properties (and their handlers), so that the next use creates them
    // against the monitor registered then. Hooks stay installed.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Client
