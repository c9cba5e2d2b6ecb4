// SPDX-License-Identifier: GPL-3.0-or-later
// The shared part of every plugin: author rules, official test, links, folders, install time.
#include "plugin-api/PluginBase.h"
#include "common/core/common/ApplicationFile.h"

#include "plugin-api/PluginTexts.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/StringExtensions.h"
#include "common/core/common/IOPath.h"
#include "common/core/settings/SettingsFileIO.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Veyra::Zentrix::Plugins::Abstractions {

using Veyra::Common::DateTimeOffset;

namespace {

// Words that only the maker may use in an author text; compared in any letter case.
constexpr std::array<std::u16string_view, 5> ReservedAuthorWords = {
    u"Lumora", u"Steam", u"lumora", u"Zentra", u"ZentraVoridev",
};

// The same set applies on every system: control characters below 32 and the punctuation that
// Windows forbids in file names, so a plugin's folder name does not depend on the platform.
bool IsInvalidFileNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 32) {
        return true;
    }
    switch (u) {
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    case u':':
    case u'*':
    case u'?':
    case u'\\':
    case u'/':
        return true;
    default:
        return false;
    }
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The key is percent-encoded whole, a slash included ("a/b" becomes "a%2Fb"), so it stays one path
// segment. The encoded bytes are plain ASCII, which is why fromLatin1 loses nothing.
QString WebLink(std::string_view path, const QString& key)
{
    return ToQString(PluginBase<>::WebsiteOrigin) + ToQString(path) + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

} // namespace

// IsOfficial looks a plugin up here by ShortName and compares Id as text, so an id must be written
// exactly as Guid::ToString('D') writes it. The table is built once, on first use.
const std::array<PluginBase<>::OfficialPlugin, 7>& PluginBase<void>::OfficialPlugins()
{
    static const std::array<OfficialPlugin, 7> plugins = {{
        {"Accelerator", "00000000-0000-0000-0000-000000000001"},
        {"GameAccount", "00000000-0000-0000-0000-000000000002"},
        {"GameList", "00000000-0000-0000-0000-000000000003"},
        {"DozevAvevuViveZizi", "00000000-0000-0000-0000-000000000004"},
        {"Authenticator", "00000000-0000-0000-0000-000000000005"},
        {"GameTools", "00000000-0000-0000-0000-000000000006"},
        {"SteamIdleCard", "00000000-0000-0000-0000-000000000007"},
    }};
    return plugins;
}

PluginBase<void>::PluginBase() = default;
PluginBase<void>::~PluginBase() = default;

bool PluginBase<void>::HasValue(std::optional<QString>& error) const
{
    // Clears whatever text the caller's variable still held, so that a true result never comes
    // with a reason for failure.
    error.reset();
    return true;
}

QCoro::Task<> PluginBase<void>::OnInitializeAsync()
{
    // The co_return makes this empty body a coroutine, so the caller gets a real task to await;
    // the other empty callbacks below do the same.
    co_return;
}

void PluginBase<void>::ConfigureDemandServices(Veyra::Common::ServiceCollection&, IPluginHost&) {}

void PluginBase<void>::ConfigureRequiredServices(Veyra::Common::ServiceCollection&, IPluginHost&) {}

QCoro::Task<> PluginBase<void>::OnExit()
{
    co_return;
}

QCoro::Task<> PluginBase<void>::OnPeerConnected(bool)
{
    co_return;
}

QCoro::Task<> PluginBase<void>::OnCommandRun(QStringList)
{
    co_return;
}

void PluginBase<void>::OnUnhandledException(const std::exception_ptr&, const QString&, std::optional<bool>) {}

QCoro::Task<int> PluginBase<void>::RunSubProcessMainAsync(QString, QString, QString, std::optional<QString>)
{
    // The answer of a plugin that does not override the entry point, and so the exit code of a
    // process started for it.
    co_return NoSubProcessExitCode;
}

QString PluginBase<void>::StoreUrl() const
{
    // The key is lower-cased here and in HelpUrl, while AuthorStoreUrl keeps the letter case of
    // the author text.
    return WebLink("/store/plugins/names/", UniqueEnglishName().toLower());
}

QString PluginBase<void>::HelpUrl() const
{
    return WebLink("/store/plugins/helps/names/", UniqueEnglishName().toLower());
}

QString PluginBase<void>::AuthorStoreUrl() const
{
    return WebLink("/store/plugins/authors/", Author());
}

QString PluginBase<void>::Author() const
{
    return ResolveAuthor(IsOfficial(), AuthorOriginalString());
}

// The official test comes first, so an official plugin's own author text is ignored and never
// meets the reserved words. With the fallback format, "{0}" is replaced by ProductName.
QString PluginBase<void>::ResolveAuthor(bool isOfficial, const std::optional<QString>& authorOriginalString)
{
    if (isOfficial) {
        const QString format = PluginTexts::Get(u"Plugin_OfficialAuthor_", u"{0} Official");
        return QString::fromStdString(Veyra::Common::StringExtensions::Format(format.toStdString(), ProductName));
    }
    if (!authorOriginalString || authorOriginalString->trimmed().isEmpty()) {
        return PluginTexts::Get(u"Plugin_UnknownAuthor", u"unknown");
    }
    for (const std::u16string_view word : ReservedAuthorWords) {
        // Matches anywhere inside the text and in any letter case: "steampunk" contains "Steam",
        // so the whole author text is replaced by the message.
        if (authorOriginalString->contains(QStringView(word), Qt::CaseInsensitive)) {
            return PluginTexts::Get(u"Plugin_IllegalAuthor", u"Illegal characters exist");
        }
    }
    return *authorOriginalString;
}

// Type name, module prefix, short name, unique English name and id must all agree; one mismatch
// makes the plugin unofficial. Author() depends on the result, so a changed module name or id also
// changes the author shown.
bool PluginBase<void>::IsOfficial() const
{
    if (EntryTypeFullName() != OfficialTypeFullName) {
        return false;
    }
    const std::string_view module = EntryModuleName();
    if (!module.starts_with(OfficialModulePrefix)) {
        return false;
    }
    const std::string_view shortName = module.substr(OfficialModulePrefix.size());
    for (const OfficialPlugin& official : OfficialPlugins()) {
        if (official.ShortName != shortName) {
            continue;
        }
        if (UniqueEnglishName() != ToQString(shortName)) {
            return false;
        }
        // The short names in the table are distinct, so the first match decides and no later entry
        // needs a look.
        return Id().ToString('D') == official.Id;
    }
    return false;
}

// Drops forbidden characters rather than replacing them: "a:b" gives "ab". The result names a
// folder on disk, so changing this rule would make a plugin look for its existing data elsewhere.
QString PluginBase<void>::GetFolderName(const QString& uniqueEnglishName)
{
    QString name;
    name.reserve(uniqueEnglishName.size());
    for (const QChar c : uniqueEnglishName) {
        if (!IsInvalidFileNameChar(c)) {
            name.append(c);
        }
    }
    bool onlyDots = true;
    for (const QChar c : name) {
        if (c != u'.') {
            onlyDots = false;
            break;
        }
    }
    if (!name.isEmpty() && !onlyDots) {
        return name;
    }
    // "." and ".." would name the "Plugins" folder or the root itself.
    const QByteArray digest = QCryptographicHash::hash(uniqueEnglishName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::number(uniqueEnglishName.size()) + u'_' + QString::fromLatin1(digest);
}

QString PluginBase<void>::PluginDirectory(const QString& root) const
{
    const QString path = QDir(root).filePath(QStringLiteral("Plugins/") + GetFolderName(UniqueEnglishName()));
    // mkpath also creates missing parents and succeeds when the folder already exists, so only a
    // real failure throws.
    if (!QDir().mkpath(path)) {
        throw Veyra::Common::IOException("Cannot create the plugin folder '" + path.toStdString() + "'.");
    }
    return path;
}

QString PluginBase<void>::AppDataDirectory() const
{
    // Held across the folder's creation, so concurrent first calls do the work once. If that
    // throws, the field stays empty and the next call tries again.
    std::lock_guard lock(mutex_);
    if (!appDataDirectory_) {
        const QString root = Veyra::Common::IOPath::AppDataDirectory();
        // A process that leaves the data folder as it is (the elevated helper) makes no folder
        // there.
        appDataDirectory_ = Veyra::Zentrix::Client::SettingsKeptInMemory()
                                ? QDir(root).filePath(QStringLiteral("Plugins/") + GetFolderName(UniqueEnglishName()))
                                : PluginDirectory(root);
    }
    return *appDataDirectory_;
}

QString PluginBase<void>::CacheDirectory() const
{
    std::lock_guard lock(mutex_);
    if (!cacheDirectory_) {
        cacheDirectory_ = PluginDirectory(Veyra::Common::IOPath::CacheDirectory());
    }
    return *cacheDirectory_;
}

DateTimeOffset PluginBase<void>::InstallTime() const
{
    // Read before the lock is taken, so a plugin's override of AssemblyLocation does not run while
    // mutex_ is held.
    const QString location = AssemblyLocation();
    std::lock_guard lock(mutex_);
    if (!installTime_) {
        installTime_ = GetInstallTime(location);
    }
    return *installTime_;
}

DateTimeOffset PluginBase<void>::GetInstallTime(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (!info.exists()) {
        throw Veyra::Common::FileNotFoundException("Could not find file '" + filePath.toStdString() + "'.",
                                                   filePath.toStdString());
    }
    QDateTime created = info.birthTime();
    // Some file systems record no creation time; the last modification stands in for it there.
    if (!created.isValid()) {
        created = info.lastModified();
    }
    return DateTimeOffset::FromUnixTimeMilliseconds(created.toMSecsSinceEpoch()).ToLocalTime();
}

QString PluginRunningExecutablePath()
{
    QString path;
    // Qt can give the executable's path only once the application object exists; without it the
    // path stays empty and the call throws instead of returning an empty path.
    if (QCoreApplication::instance() != nullptr) {
        path = Veyra::Common::ApplicationFilePath();
    }
    if (path.isEmpty()) {
        throw Veyra::Common::ArgumentNullException("processPath");
    }
    return path;
}

} // namespace Veyra::Zentrix::Plugins::Abstractions
