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

#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsDeclaration.h"
#include "host/settings/SettingsEnums.h"

#include "common/base/system/DateTimeOffset.h"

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

// The keys of GeneralSettings, in the order of the file.
// clang-format off
#define VEYRA_GENERAL_SETTINGS(X)                                                                                     \
    X(AutoCheckAppUpdate, bool, true)                                                                                 \
    X(UpdateChannel, UpdateChannelType, UpdateChannelType::Auto)                                                      \
    X(AutoRunOnStartup, bool, false)                                                                                  \
    X(MinimizeOnStartup, bool, false)                                                                                 \
    X(TrayIcon, bool, true)                                                                                           \
    X(MessagePopupNotification, bool, true)                                                                           \
    X(GameListUseLocalCache, bool, false)                                                                             \
    X(TextReaderProvider, std::shared_ptr<GeneralSettings_::TextReaderProviderMap>, nullptr)                          \
    X(HostsFileEncodingType, EncodingType, EncodingType::Auto)                                                        \
    X(GPU, bool, true)                                                                                                \
    X(NativeOpenGL, bool, false)                                                                                      \
    X(ScreenCapture, bool, false)                                                                                     \
    X(DisablePlugins, std::shared_ptr<OrderedSet<QString>>, nullptr)                                                  \
    X(PluginSafeMode, bool, true)                                                                                     \
    X(LastLookNoticeDateTime, Veyra::Common::DateTimeOffset, Veyra::Common::DateTimeOffset::MinValue(),               \
      Veyra::Common::As<Veyra::Common::PortableDateTimeOffsetCodec>)                                                  \
    X(WebProxyMode, AppWebProxyMode, AppWebProxyMode::FollowSystem)                                                   \
    X(CustomWebProxyModeHost, std::optional<QString>, std::nullopt)                                                   \
    X(CustomWebProxyModePort, std::int32_t, 0)                                                                        \
    X(CustomWebProxyModeAddress, std::optional<QString>, std::nullopt)                                                \
    X(CustomWebProxyModeBypassOnLocal, bool, false)                                                                   \
    X(CustomWebProxyModeCredentialUserName, std::optional<QString>, std::nullopt)                                     \
    /* Held in clear; stored protected (SettingsJson.h, ISettingsSecretProtector). */                                 \
    X(CustomWebProxyModeCredentialPassword, std::optional<QString>, std::nullopt, Secret)                             \
    X(CustomWebProxyModeCredentialDomain, std::optional<QString>, std::nullopt)
// clang-format on

struct GeneralSettings_ {
    using TextReaderProviderMap = OrderedMap<Platform, std::optional<QString>>;

    static constexpr std::string_view Name = "GeneralSettings";
    static constexpr std::string_view TypeName = "GeneralSettings_";

    VEYRA_SETTINGS_MODEL(GeneralSettings_, VEYRA_GENERAL_SETTINGS)

    // The custom proxy's port lies between 0 (none given) and 65535; a file's value outside that
    // goes back to its default.
    static void KeepInRange(GeneralSettings_& model);
};

// The proxy of the program's own HTTP requests, as the general settings choose it.
struct AppWebProxy {
    enum class Kind {
        System, // follow the system's proxy settings as they change
        NoProxy, // direct connection for every address
        Custom, // Address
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

class GeneralSettings
{
public:
    GeneralSettings() = delete;

    using TextReaderProviderMap = GeneralSettings_::TextReaderProviderMap;
    template <typename T>
    using Property = SettingsPropertyOf<T, GeneralSettings_>;
    template <typename T>
    using Struct = SettingsStructProperty<T, GeneralSettings_>;
    template <typename T>
    using Reference = SettingsProperty<T, GeneralSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_GENERAL_SETTINGS)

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
    // A program that does not start gives way to the next choice (a user's program to the
    // built-in ones). False when no program was found or could be started.
    static bool OpenTextFile(const QString& filePath,
                             const std::function<std::optional<QString>(Client::TextReaderProvider)>& findProgram,
                             const std::function<bool(const QString& program, const QStringList& arguments)>& start);

    // Tests only: drops the properties (and their handlers), so that the next use creates them
    // against the monitor registered then. Hooks stay installed.
    static void ResetForTesting();
};

VEYRA_EXTERN_SETTINGS_STORE(GeneralSettings_)

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::GeneralSettings_);
