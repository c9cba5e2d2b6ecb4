// SPDX-License-Identifier: GPL-3.0-or-later
// Registry access by text path over the file-backed store.
#include "common/core/common/Registry.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/FileRegistry.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <string>

namespace Veyra::Common {

namespace {

const QString& Tag()
{
    static const QString tag = QStringLiteral("Registry");
    return tag;
}

struct Locations {
    QMutex mutex;
    QString storeDirectory;
    QString steamRegistryFile;
};

Locations& CurrentLocations()
{
    static Locations locations;
    return locations;
}

// Throws what the platform would: a short path, an unknown hive or view, a path without ':'.
ExplodedRegistryKey Explode(const QString& path, RegistryView view)
{
    if (path.size() < 5) {
        throw ArgumentOutOfRangeException("path", "The registry path is shorter than a hive and a backslash.");
    }
    ExplodedRegistryKey key;
    const QString hive = path.left(4).toUpper();
    if (hive == QLatin1String("HKCR")) {
        key.Hive = RegistryHive::ClassesRoot;
    } else if (hive == QLatin1String("HKCU")) {
        key.Hive = RegistryHive::CurrentUser;
    } else if (hive == QLatin1String("HKLM")) {
        key.Hive = RegistryHive::LocalMachine;
    } else if (hive == QLatin1String("HKCC")) {
        key.Hive = RegistryHive::CurrentConfig;
    } else if (hive == QLatin1String("HKPD")) {
        key.Hive = RegistryHive::PerformanceData;
    } else {
        const QByteArray name = path.left(4).toUtf8();
        throw ArgumentException("Registry HKEY was out of range: '" + std::string(name.constData()) + "'.", "hKey");
    }
    if (view != RegistryView::Default && view != RegistryView::Registry64 && view != RegistryView::Registry32) {
        throw ArgumentException("The registry view " + std::to_string(static_cast<int>(view)) + " is not valid.",
                                "view");
    }
    key.View = view;
    const QStringList pieces = path.mid(5).split(QLatin1Char(':'));
    if (pieces.size() < 2) {
        throw ArgumentException("The registry path has no ':' before the value name.", "path");
    }
    key.SubKey = pieces[0];
    key.ValueName = pieces[1];
    return key;
}

// Decodes the digits from the seventh character of a "(hex) ..." text, strictly.
QByteArray DecodeHexValue(const QString& text)
{
    if (text.size() < 6) {
        throw ArgumentOutOfRangeException("startIndex", "The hexadecimal value has no digits after \"(hex)\".");
    }
    const QString digits = text.mid(6);
    if (digits.size() % 2 != 0) {
        throw FormatException("The input is not a valid hex string as its length is not a multiple of 2.");
    }
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            return u - u'0';
        }
        if (u >= u'a' && u <= u'f') {
            return u - u'a' + 10;
        }
        if (u >= u'A' && u <= u'F') {
            return u - u'A' + 10;
        }
        return -1;
    };
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) {
            throw FormatException("The input is not a valid hex string as it contains a non-hex character.");
        }
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

RegistryValue ValueFromText(const QString& text)
{
    if (text.isEmpty()) {
        return RegistryValue::String(QString());
    }
    if (text.startsWith(QLatin1String("(hex)"))) {
        return RegistryValue::Binary(DecodeHexValue(text));
    }
    return RegistryValue::String(text);
}

FileRegistry CurrentStore()
{
    return FileRegistry(Registry::StoreDirectory(), Registry::SteamRegistryFile());
}

// Writes the value that makeValue() gives (it may throw, after the path is checked).
template <typename MakeValue>
bool SetValue(const QString& path, RegistryView view, const MakeValue& makeValue)
{
    try {
        const ExplodedRegistryKey key = Explode(path, view);
        CurrentStore().Write(key.Hive, key.View, key.SubKey, key.ValueName, makeValue());
        return true;
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("SetRegistryKey failed"));
        return false;
    }
}

} // namespace

QString RegistryValue::ToText() const
{
    switch (Kind()) {
    case RegistryValueKind::String:
        return std::get<QString>(data);
    case RegistryValueKind::DWord:
        return QString::number(std::get<std::uint32_t>(data));
    case RegistryValueKind::QWord:
        return QString::number(static_cast<qulonglong>(std::get<std::uint64_t>(data)));
    case RegistryValueKind::Binary:
        return QLatin1String("(hex) ") + QString::fromLatin1(std::get<QByteArray>(data).toHex().toUpper());
    case RegistryValueKind::MultiString:
        return std::get<QStringList>(data).join(QLatin1Char('\n'));
    }
    return {};
}

std::optional<RegistryValue> Registry::ReadRegistryKey(const QString& path, RegistryView view)
{
    try {
        const ExplodedRegistryKey key = Explode(path, view);
        return CurrentStore().Read(key.Hive, key.View, key.SubKey, key.ValueName);
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("ReadRegistryKey failed"));
        return std::nullopt;
    }
}

bool Registry::SetRegistryKey(const QString& path, RegistryView view, const QString& value)
{
    return SetValue(path, view, [&] { return ValueFromText(value); });
}

bool Registry::SetRegistryKey(const QString& path, RegistryView view, const RegistryValue& value)
{
    return SetValue(path, view, [&]() -> const RegistryValue& { return value; });
}

bool Registry::DeleteRegistryKey(const QString& path, RegistryView view)
{
    try {
        const ExplodedRegistryKey key = Explode(path, view);
        switch (CurrentStore().Delete(key.Hive, key.View, key.SubKey, key.ValueName)) {
        case FileRegistry::DeleteResult::Deleted:
        case FileRegistry::DeleteResult::SubKeyMissing:
            return true;
        case FileRegistry::DeleteResult::ValueMissing:
            break;
        }
        throw ArgumentException("No value exists with that name.");
    } catch (...) {
        Log::Error(Tag(), std::current_exception(), QStringLiteral("DeleteRegistryKey failed"));
        return false;
    }
}

std::optional<ExplodedRegistryKey> Registry::ExplodeRegistryKey(const QString& path, RegistryView view)
{
    try {
        return Explode(path, view);
    } catch (...) {
        return std::nullopt;
    }
}

void Registry::SetStoreDirectory(const QString& directory)
{
    Locations& locations = CurrentLocations();
    const QMutexLocker lock(&locations.mutex);
    locations.storeDirectory = directory;
}

QString Registry::StoreDirectory()
{
    Locations& locations = CurrentLocations();
    {
        const QMutexLocker lock(&locations.mutex);
        if (!locations.storeDirectory.isEmpty()) {
            return locations.storeDirectory;
        }
    }
    return QDir(IOPath::AppDataDirectory()).filePath(QStringLiteral("Registry"));
}

void Registry::SetSteamRegistryFile(const QString& path)
{
    Locations& locations = CurrentLocations();
    const QMutexLocker lock(&locations.mutex);
    locations.steamRegistryFile = path;
}

QString Registry::SteamRegistryFile()
{
    Locations& locations = CurrentLocations();
    {
        const QMutexLocker lock(&locations.mutex);
        if (!locations.steamRegistryFile.isEmpty()) {
            return locations.steamRegistryFile;
        }
    }
    return QDir::home().filePath(QStringLiteral(".steam/registry.vdf"));
}

std::shared_ptr<IRegistryService> IRegistryService::Instance()
{
    // A function-local static is initialised once even when several threads arrive together.
    static const std::shared_ptr<IRegistryService> instance = []() -> std::shared_ptr<IRegistryService> {
        if (auto registered = Ioc::Get_Nullable<IRegistryService>()) {
            return registered;
        }
        return std::make_shared<DefaultRegistryService>();
    }();
    return instance;
}

bool DefaultRegistryService::SetRegistryKey(const QString& path, RegistryView view, const QString& value)
{
    return Registry::SetRegistryKey(path, view, value);
}

bool DefaultRegistryService::DeleteRegistryKey(const QString& path, RegistryView view)
{
    return Registry::DeleteRegistryKey(path, view);
}

} // namespace Veyra::Common
