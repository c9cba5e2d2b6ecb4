// SPDX-License-Identifier: GPL-3.0-or-later
// Registry values addressed by one line of text, "HKCU\Software\Valve\Steam:SteamPath": the hive
// abbreviation, a backslash, the subkey path, a colon, the value name. On this platform the
// registry is a file-backed store (FileRegistry.h); HKCU\Software\Valve\Steam and below it are
// Steam for Linux's own registry.vdf.
//
// No operation raises: reads give nothing, writes and deletes false, and every failure is logged
// once at error level with the tag "Registry". The operations keep no state and may run on any
// thread and in several processes at once.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace Veyra::Common {

enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine, CurrentConfig, PerformanceData };

// The numbers are the platform's: 0 is the process's own view (64-bit here).
enum class RegistryView : int { Default = 0, Registry64 = 256, Registry32 = 512 };

// In the order of RegistryValue::Data's alternatives.
enum class RegistryValueKind { String, DWord, QWord, Binary, MultiString };

// One registry value with its kind.
struct RegistryValue {
    using Data = std::variant<QString, std::uint32_t, std::uint64_t, QByteArray, QStringList>;
    Data data;

    static RegistryValue String(QString text) { return {Data(std::in_place_index<0>, std::move(text))}; }
    static RegistryValue DWord(std::uint32_t number) { return {Data(std::in_place_index<1>, number)}; }
    static RegistryValue QWord(std::uint64_t number) { return {Data(std::in_place_index<2>, number)}; }
    static RegistryValue Binary(QByteArray bytes) { return {Data(std::in_place_index<3>, std::move(bytes))}; }
    static RegistryValue MultiString(QStringList texts) { return {Data(std::in_place_index<4>, std::move(texts))}; }

    RegistryValueKind Kind() const noexcept { return static_cast<RegistryValueKind>(data.index()); }
    // The text form: a string as it is, numbers in decimal, binary data as "(hex) " and two
    // upper-case digits per byte (the form SetRegistryKey reads back), a list of texts joined by
    // line feeds.
    QString ToText() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// A text path taken apart. The root key of the platform is the hive opened in the view.
struct ExplodedRegistryKey {
    RegistryHive Hive = RegistryHive::CurrentUser;
    RegistryView View = RegistryView::Default;
    QString SubKey; // as written, backslashes and all
    QString ValueName; // "" is the key's default value
};

class Registry
{
public:
    Registry() = delete;

    // The value at the path, or nothing when the subkey or the value does not exist or the
    // operation fails (logged as "ReadRegistryKey failed").
    static std::optional<RegistryValue> ReadRegistryKey(const QString& path, RegistryView view = RegistryView::Default);

    // Writes the value from its text: empty text gives an empty string value; text beginning
    // with "(hex)" gives binary data decoded from the hexadecimal digits that begin at its
    // seventh character (two digits per byte, no separators); any other text a string value.
    // Creates the subkey when missing. True when written; false, logged as "SetRegistryKey
    // failed", on any failure (an odd number of digits or a non-digit included).
    static bool SetRegistryKey(const QString& path, RegistryView view, const QString& value);
    // The same with the value's kind chosen by the caller.
    static bool SetRegistryKey(const QString& path, RegistryView view, const RegistryValue& value);

    // True when the subkey does not exist or the value was deleted; false, logged as
    // "DeleteRegistryKey failed", on any failure, a missing value in an existing subkey included.
    static bool DeleteRegistryKey(const QString& path, RegistryView view = RegistryView::Default);

    // The first four characters (any case) name the hive: HKCR, HKCU, HKLM, HKCC or HKPD; the
    // fifth is skipped unseen; the rest is split at every ':' into subkey path and value name,
    // further pieces ignored. Nothing for an unknown hive or view, a path shorter than five
    // characters or one without ':'. Logs nothing.
    static std::optional<ExplodedRegistryKey> ExplodeRegistryKey(const QString& path,
                                                                 RegistryView view = RegistryView::Default);

    // Where the store keeps its hive files; empty (the default) is the application-data
    // directory joined with "Registry", read at every operation (StoreDirectory() throws
    // NullReferenceException while IOPath has no application-data directory).
    static void SetStoreDirectory(const QString& directory);
    static QString StoreDirectory();
    // Steam for Linux's registry file that HKCU\Software\Valve\Steam maps onto; empty (the
    // default) is "~/.steam/registry.vdf".
    static void SetSteamRegistryFile(const QString& path);
    static QString SteamRegistryFile();
};

// The registry writes and deletes as a service, so that a process without the rights can be
// given one that forwards them elsewhere.
class IRegistryService
{
public:
    virtual ~IRegistryService() = default;
    virtual bool SetRegistryKey(const QString& path, RegistryView view, const QString& value) = 0;
    virtual bool DeleteRegistryKey(const QString& path, RegistryView view) = 0;

    // Created on first use, once per process even when several threads ask at once: the
    // IRegistryService registered in Ioc when there is one, otherwise a DefaultRegistryService.
    static std::shared_ptr<IRegistryService> Instance();
};

// Forwards every call to Registry unchanged.
class DefaultRegistryService final : public IRegistryService
{
public:
    bool SetRegistryKey(const QString& path, RegistryView view, const QString& value) override;
    bool DeleteRegistryKey(const QString& path, RegistryView view) override;
};

} // namespace Veyra::Common
