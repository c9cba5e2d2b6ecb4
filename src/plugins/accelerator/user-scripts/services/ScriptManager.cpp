// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/ScriptManager.h"

#include "plugins/accelerator/user-scripts/services/ScriptFailures.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

namespace Veyra::Zentrix::Plugins::Accelerator {

using Common::CancellationToken;
using Common::HttpClient;
using Common::ToastIcon;
using WebService::ScriptDTO;

namespace {

// A loopback address written as such (127.0.0.0/8, [::1]): nothing but this machine lies between
// it and us, so plain HTTP there reads no worse than a local file. A name ("localhost") is not
// enough, since what it resolves to is not ours to vouch for.
bool IsLoopbackLiteral(std::string_view host)
{
    // Brackets belong to the URL form of an IPv6 host, while the address parser takes the bare
    // form, so "[::1]" becomes "::1" here.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Parsing the text does no name lookup. A host name therefore fails setAddress and the
    // function answers false without touching the network.
    QHostAddress address;
    return address.setAddress(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()))) &&
           address.isLoopback();
}

// Both names are also the first part of the relative paths kept in script records: sources resolve
// under the data directory, built copies under the cache directory. Changing one orphans paths
// already stored.
constexpr const char* ScriptsFolder = "Scripts";
constexpr const char* BuildFolder = "BuildScripts";

// Gives lower-case hex. The result is used in file names, in the duplicate lookup and in stored
// pins compared as plain strings, so its form must stay stable.
std::string Hex(QCryptographicHash::Algorithm algorithm, std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), algorithm)
        .toHex()
        .toStdString();
}

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TextOr(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}

// An absent value and a blank one are treated alike, so callers can fall back to another value
// with a single test.
bool Blank(const std::optional<std::string>& text)
{
    return !text || Text::IsBlank(*text);
}

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Reads a regular file whole and throws through ThrowFileError when that fails; callers that want
// a failed response instead have to catch it.
std::string ReadTextFile(const QString& path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    auto read = Common::ReadRegularFile(native);
    if (!read)
        Common::ThrowFileError(read.Error(), native);
    std::string text = std::move(read).Value();
    // The UTF-8 byte order mark is dropped before the text is parsed or hashed, so a file saved
    // with the mark gets the same hashes as the same file without it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    return text;
}

// Writes bytes under `path` through a temporary file in its folder (flushed, then renamed).
void WriteTextFile(const QString& path, std::string_view bytes)
{
    // The folder has to exist first, because the temporary file is created next to the target.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string native = QFile::encodeName(path).toStdString();
    auto written = Common::ReplaceFileAtomically(native, bytes, {.Mode = 0644u});
    if (!written)
        Common::ThrowFileError(written.Error(), native);
}

// Gives `from` the name `to` unless a file of that name exists; `from` is gone afterwards when
// the move succeeded. False when `to` existed.
bool MoveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // link() refuses an existing target in one step, where rename() would silently replace it. It
    // needs both names on one file system, which is why callers create their temporary files in
    // the target's own folder.
    if (::link(a.constData(), b.constData()) != 0) {
        // Losing to an existing file is an ordinary outcome and not an error: `from` is left in
        // place and the caller has to dispose of it.
        if (errno == EEXIST)
            return false;
        Common::ThrowFileError(Common::ErrnoFailure("Cannot move", b.toStdString(), errno), b.toStdString());
    }
    ::unlink(a.constData());
    return true;
}

// Returns 32 hex digits without braces or dashes, which can go straight into a file name.
QString NewTempName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Joins a stored relative path to `root`, or returns nothing if the result would not lie below it.
// With root "/data", "Scripts\a.js" gives "/data/Scripts/a.js", while "Scripts/../../x" gives
// nothing. It works on text alone, so the file need not exist.
std::optional<QString> Inside(const QString& root, const std::optional<std::string>& relative)
{
    if (!relative || relative->empty() || root.isEmpty())
        return std::nullopt;
    QString rel = Q(*relative);
    // Stored paths use backslashes, which are ordinary file name characters on this platform. They
    // must become slashes before the path is split and checked below.
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Absolute paths are refused, and so is an embedded NUL, at which the C file calls would cut
    // the name short.
    if (rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0)))
        return std::nullopt;
    // A ".." part is refused outright, even where the cleaned path would still end up below the
    // root.
    for (const QString& part : rel.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return std::nullopt;
    }
    const QString base = QDir::cleanPath(root);
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + rel);
    // The slash in the prefix matters: without it "/data2/x" would pass for a child of "/data". It
    // also refuses a path such as ".", which cleans to the root itself.
    if (!full.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    return full;
}

// Removes exact duplicates and keeps the first of each, so the order of preference survives. The
// search is quadratic, which suits the handful of addresses it is given.
std::vector<std::string> DistinctOrdinal(std::vector<std::string> values)
{
    std::vector<std::string> out;
    for (auto& v : values) {
        if (std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(std::move(v));
    }
    return out;
}

} // namespace

// Records what a save has put on disk so that SaveScriptCoreAsync can clean up however
// SaveLockedAsync ends. Temporary names still set are deleted in either case; created files are
// deleted only when Committed is false. A created slot is filled only when this save itself gave
// the file its name, so a file that was there before is not rolled back.
struct ScriptManager::SaveState {
    std::optional<QString> TempBuild;
    std::optional<QString> TempSource;
    std::optional<QString> CreatedSource;
    std::optional<QString> CreatedBuild;
    bool Committed = false;
};

// `repository` and `clients` are used without a null test and must be set. The HTTP helper, toast,
// logger and workshop service may be null: their uses are guarded, and without them the matching
// header, message or version lookup is left out.
ScriptManager::ScriptManager(ScriptManagerOptions options, std::shared_ptr<Repositories::IScriptRepository> repository,
                             std::shared_ptr<Common::IHttpClientFactory> clients,
                             std::shared_ptr<Common::IHttpPlatformHelperService> http,
                             std::shared_ptr<Common::IToast> toast, std::shared_ptr<Common::ILogger> logger,
                             std::shared_ptr<IScriptWorkshopService> workshop)
    : options_(std::move(options)), repository_(std::move(repository)), clients_(std::move(clients)),
      http_(std::move(http)), toast_(std::move(toast)), logger_(std::move(logger)), workshop_(std::move(workshop))
{
}

std::shared_ptr<HttpClient> ScriptManager::CreateClient() const
{
    return clients_->CreateClient(QString::fromLatin1(DefaultClientName), Common::HttpHandlerCategory::Default);
}

void ScriptManager::ShowToast(ToastIcon icon, const std::string& text)
{
    if (toast_)
        toast_->Show(icon, Q(text));
}

// Resolves a record's FilePath. Nothing is returned for an absent, empty or escaping path, and
// callers must handle that.
std::optional<QString> ScriptManager::DataPath(const std::optional<std::string>& relative) const
{
    return Inside(options_.DataDirectory, relative);
}

// Does for a record's CachePath what DataPath does for FilePath, but below the cache directory.
std::optional<QString> ScriptManager::CachePath(const std::optional<std::string>& relative) const
{
    return Inside(options_.CacheDirectory, relative);
}

// The requested order wins over the previous one, and 10 is the default. Zero counts as unset and
// also becomes 10. With no order and an old order of 0 the result is 10; a request for 3000000000
// is clamped to 2147483647; -5 stays -5. The basics script is pinned to 1 whatever was asked.
std::int32_t ScriptManager::ResolveOrder(bool isBasics, std::optional<std::int64_t> order,
                                         std::optional<std::int64_t> oldOrder)
{
    if (isBasics)
        return 1;
    std::int64_t value = order ? *order : (oldOrder ? *oldOrder : 10);
    value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
    if (value == 0)
        value = 10;
    return static_cast<std::int32_t>(value);
}

// ---- remote reading and links ----

QCoro::Task<std::string> ScriptManager::ReadRemoteScriptAsync(std::shared_ptr<HttpClient> client, std::string address,
                                                              CancellationToken cancellation)
{
    // The address is checked here, at the point of use, because it may come from a script's own
    // header or list of required files and not just from the user.
    const auto uri = ScriptUrlResolver::TryGetHttpUri(address);
    if (!uri)
        throw Common::ArgumentException(ScriptStrings::Get("Script_Inspect_Warn_InvalidUrl"), "url");
    if (uri->Scheme != "https" && !IsLoopbackLiteral(uri->Host) && !options_.AllowPlainHttpForTesting)
        throw Common::ArgumentException(ScriptStrings::Get("Script_Inspect_Warn_InsecureUrl"));
    auto request = std::make_shared<Common::HttpRequestMessage>("GET", QUrl(Q(uri->ToString())));
    client->UseDefault(*request);
    if (http_)
        request->Headers.Set("User-Agent", http_->UserAgent().toUtf8());
    auto send = client->SendAsync(request, cancellation);
    const Common::HttpResponsePtr response = co_await std::move(send);
    // An error status throws, so the body of an error page cannot be taken for script text.
    response->EnsureSuccessStatusCode();
    cancellation.ThrowIfCancellationRequested();
    std::string text = response->Content.toStdString();
    // The mark is removed here as well, so it ends up neither inside a combined build nor in the
    // digest a required file is pinned by.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    co_return text;
}

// Asks the script site where the code of a page's script lives. The lookup is a refinement: when
// it fails, returns an error status or contains no address, the fallback address built from the
// script id is used instead.
QCoro::Task<std::string> ScriptManager::GetSiteCodeUrlAsync(std::shared_ptr<HttpClient> client,
                                                            ScriptUrlResolver::Resolution resolution,
                                                            CancellationToken cancellation)
{
    const bool greasy = resolution.Page == ScriptUrlResolver::SitePage::GreasyFork;
    const std::string fallback =
        greasy ? ScriptUrlResolver::GreasyForkFallbackCodeUrl(resolution.SiteBaseUrl, resolution.ScriptId)
               : ScriptUrlResolver::ScriptCatFallbackCodeUrl(resolution.SiteBaseUrl, resolution.ScriptId);
    // One site is asked for JSON, so id 123 gives "<base>/scripts/123.json"; the other is asked
    // for its page, which is then searched for a code address. The body must be read by the
    // matching function below.
    const std::string lookup = greasy
                                   ? resolution.SiteBaseUrl + "/scripts/" + resolution.ScriptId + ".json"
                                   : ScriptUrlResolver::ScriptCatPageUrl(resolution.SiteBaseUrl, resolution.Segments);
    std::optional<std::string> found;
    std::exception_ptr failure;
    try {
        auto request = std::make_shared<Common::HttpRequestMessage>("GET", QUrl(Q(lookup)));
        client->UseDefault(*request);
        if (http_)
            request->Headers.Set("User-Agent", http_->UserAgent().toUtf8());
        auto send = client->SendAsync(request, cancellation);
        const Common::HttpResponsePtr response = co_await std::move(send);
        if (response->IsSuccessStatusCode()) {
            const std::string body = response->Content.toStdString();
            found = greasy ? ScriptUrlResolver::ReadGreasyForkCodeUrl(body)
                           : ScriptUrlResolver::FindScriptCatCodeUrl(body, resolution.SiteBaseUrl, resolution.ScriptId);
        }
    } catch (...) {
        // The exception is held back instead of ending the lookup. It goes to RethrowIfCancelledBy
        // with the token, and if that returns, the failure is dropped in favour of the fallback.
        failure = std::current_exception();
    }
    RethrowIfCancelledBy(failure, cancellation);
    co_return found.value_or(fallback);
}

// Turns a link into a download address. Most of the work is done offline; a request goes out only
// when the link is a page of a known script site, and then just DownloadUrl is replaced.
QCoro::Task<ScriptResolvedUrl> ScriptManager::ResolveAsync(std::shared_ptr<HttpClient> client, std::string link,
                                                           CancellationToken cancellation)
{
    auto resolution = ScriptUrlResolver::ResolveOffline(link, ScriptSites::Current());
    if (!resolution)
        throw Common::ArgumentException(ScriptStrings::Get("Script_Inspect_Warn_InvalidUrl"), "url");
    if (resolution->Page != ScriptUrlResolver::SitePage::None) {
        auto lookup = GetSiteCodeUrlAsync(client, *resolution, cancellation);
        resolution->Resolved.DownloadUrl = co_await std::move(lookup);
    }
    co_return resolution->Resolved;
}

// Best effort: a file that is already gone counts as deleted, and other failures are logged and
// not reported to the caller. errno must be read directly after unlink, before another call can
// change it.
void ScriptManager::TryDeleteFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT && logger_)
        logger_->LogWarning(QStringLiteral("Unable to remove script file {Path}"), path);
}

// ---- inspection ----

QCoro::Task<ScriptInspectionResult> ScriptManager::InspectUrlCoreAsync(std::string link,
                                                                       std::vector<ScriptRecord> installed,
                                                                       CancellationToken cancellation)
{
    const auto client = CreateClient();
    auto resolve = ResolveAsync(client, link, cancellation);
    ScriptResolvedUrl resolved = co_await std::move(resolve);
    auto read = ReadRemoteScriptAsync(client, resolved.DownloadUrl, cancellation);
    const std::string text = co_await std::move(read);
    ScriptParseOptions options;
    options.ResolvedUrl = resolved;
    // The options hold a pointer to the parameter, not a copy. It stays valid because the
    // parameter lives in this coroutine's frame until the coroutine finishes.
    options.InstalledScripts = &installed;
    // An address that does not name a metadata file has already delivered the code itself, so one
    // download is enough.
    if (!ScriptUrlResolver::IsMetadataUrl(resolved.DownloadUrl))
        co_return ScriptMetadataParser::Parse(text, options);

    // The metadata text is parsed without options because just its download address is wanted; the
    // result handed back comes from the code parsed further down.
    const ScriptInspectionResult meta = ScriptMetadataParser::Parse(text);
    // The header's own download address is preferred. If it is missing or not an http(s) address,
    // the code address is derived from the metadata address.
    const std::string codeUrl = ScriptUrlResolver::TryGetHttpUri(meta.DownloadUrl)
                                    ? meta.DownloadUrl
                                    : ScriptUrlResolver::GetCodeUrl(resolved.DownloadUrl);
    // The address found may itself be a page of a script site, so it goes through the same
    // resolution as the user's link.
    auto resolveCode = ResolveAsync(client, codeUrl, cancellation);
    const ScriptResolvedUrl second = co_await std::move(resolveCode);
    // A second metadata address ends the inspection, which limits the chain to one hop and keeps
    // header text from being installed as code.
    if (ScriptUrlResolver::IsMetadataUrl(second.DownloadUrl))
        throw Common::InvalidOperationException(ScriptStrings::Get("Script_Inspect_Warn_InvalidUrl"));
    auto readCode = ReadRemoteScriptAsync(client, second.DownloadUrl, cancellation);
    const std::string code = co_await std::move(readCode);
    resolved.DownloadUrl = second.DownloadUrl;
    // options received a copy of `resolved` earlier, so the new download address has to be
    // assigned again before parsing.
    options.ResolvedUrl = resolved;
    ScriptInspectionResult result = ScriptMetadataParser::Parse(code, options);
    // Without an update address in the code, the link the user gave is kept, so later update
    // checks start from the metadata address again.
    if (Text::IsBlank(result.UpdateUrl))
        result.UpdateUrl = std::string(Text::Trim(link));
    co_return result;
}

QCoro::Task<ScriptResponse<ScriptInspectionResult>>
ScriptManager::InspectScriptFromUrlAsync(std::string link, std::vector<ScriptRecord> installedScripts,
                                         CancellationToken cancellation)
{
    using R = ScriptResponse<ScriptInspectionResult>;
    // A malformed link is answered at once, without creating a client or writing a warning to the
    // log.
    if (!ScriptUrlResolver::TryGetHttpUri(link))
        co_return R::Fail(ScriptStrings::Get("Script_Inspect_Warn_InvalidUrl"));
    std::optional<ScriptInspectionResult> result;
    std::exception_ptr failure;
    try {
        auto inspect = InspectUrlCoreAsync(link, std::move(installedScripts), cancellation);
        result = co_await std::move(inspect);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Cancellation is sorted out before the failure is logged and turned into a response, so
        // that a cancelled inspection is not shown to the user as a failed fetch.
        RethrowIfCancelledBy(failure, cancellation);
        const std::string message = FailureMessage(failure);
        if (logger_)
            logger_->Log(Common::LogLevel::Warning, {}, failure, QStringLiteral("Unable to inspect script URL"), {});
        // The message of an invalid second address is the invalid-URL text itself.
        if (message == ScriptStrings::Get("Script_Inspect_Warn_InvalidUrl"))
            co_return R::Fail(message, failure);
        co_return R::Fail(ScriptStrings::Format("Script_Inspect_Warn_FetchFailed", message), failure);
    }
    co_return R::Ok(std::move(*result));
}

QCoro::Task<ScriptResponse<ScriptInspectionResult>>
ScriptManager::InspectScriptFileAsync(QString filePath, std::vector<ScriptRecord> installedScripts,
                                      ScriptRecord existingScript, CancellationToken cancellation)
{
    using R = ScriptResponse<ScriptInspectionResult>;
    // This check stands outside the try block, so cancellation reaches the caller as an exception
    // and not as a read error.
    cancellation.ThrowIfCancellationRequested();
    try {
        const std::string text = ReadTextFile(filePath);
        ScriptParseOptions options;
        options.SourceFilePath = filePath.toStdString();
        // As a pointer into this coroutine's own parameter, it is valid for the whole parse.
        options.InstalledScripts = &installedScripts;
        options.ExistingScript = std::move(existingScript);
        co_return R::Ok(ScriptMetadataParser::Parse(text, options));
    } catch (const std::exception&) {
        if (logger_)
            logger_->Log(Common::LogLevel::Warning, {}, std::current_exception(),
                         QStringLiteral("Unable to inspect script file"), {});
    }
    // Reached after a failed read and after a failed parse alike; the response names the path, and
    // the cause is found in the log.
    co_return R::Fail(ScriptStrings::Format("Script_ReadFileError_", filePath.toStdString()));
}

QCoro::Task<ScriptResponse<ScriptInspectionResult>>
ScriptManager::InspectInstalledScriptAsync(ScriptRecord script, CancellationToken cancellation)
{
    // A null script and a stored path that does not resolve below the data directory both end in
    // the failure response that follows.
    const auto path = DataPath(script ? script->FilePath : std::nullopt);
    if (!path)
        co_return ScriptResponse<ScriptInspectionResult>::Fail(
            ScriptStrings::Format("Script_ReadFileError_", script ? TextOr(script->FilePath) : std::string()));
    // The script is passed as the existing one, so the parser sees this as a fresh look at an
    // installed script; the installed list stays empty.
    auto inspect = InspectScriptFileAsync(*path, {}, script, cancellation);
    co_return co_await std::move(inspect);
}

// ---- building and saving ----

QCoro::Task<bool> ScriptManager::BuildScriptAsync(ScriptDTO& script, QString target, bool isBuild, RequirePins& pins,
                                                  CancellationToken cancellation)
{
    // Works on a copy of the content. script.Content is replaced by the built text at the very
    // end, so a false return leaves it as it was. `pins` may have gained entries by then, so
    // callers should store them only after a true return.
    std::string text = TextOr(script.Content);
    const auto requiredList = script.RequiredJsArray();
    try {
        // If no build is wanted or nothing is required, the content is written to the target
        // unchanged.
        if (isBuild && requiredList && !requiredList->empty()) {
            // The enclosing function keeps top-level `var` and function declarations of the
            // required files out of the page's global scope.
            std::string built = "(function () {\r\n";
            // Required files are fetched one after another and joined in list order, since a later
            // library may rely on an earlier one.
            for (const std::string& address : *requiredList) {
                std::string required;
                std::exception_ptr fetchFailure;
                try {
                    auto read = ReadRemoteScriptAsync(CreateClient(), address, cancellation);
                    required = co_await std::move(read);
                } catch (...) {
                    fetchFailure = std::current_exception();
                }
                if (fetchFailure) {
                    // Cancellation must not show an error toast, so it is handled before the
                    // failure is reported.
                    RethrowIfCancelledBy(fetchFailure, cancellation);
                    const std::string message =
                        ScriptStrings::Format("Script_BuildDownloadError__", TextOr(script.Name), address);
                    if (logger_)
                        logger_->Log(Common::LogLevel::Error, {}, fetchFailure, QStringLiteral("{Message}"),
                                     Common::MakeLogArguments(message));
                    ShowToast(ToastIcon::Error, message);
                    co_return false;
                }
                // The digest covers the text exactly as it is put into the build, after removal of
                // a byte order mark.
                const std::string digest = Hex(QCryptographicHash::Sha256, required);
                // A required file seen for the first time is accepted and pinned below. One that
                // is already pinned must still have the same digest; if it changed, the build
                // stops and nothing is written to the target.
                if (const auto pin = pins.find(address); pin != pins.end() && pin->second != digest) {
                    const std::string message =
                        ScriptStrings::Format("Script_RequireChanged__", TextOr(script.Name), address);
                    if (logger_)
                        logger_->LogError(QStringLiteral("{Message}"), message);
                    ShowToast(ToastIcon::Error, message);
                    co_return false;
                }
                pins[address] = digest;
                built += required;
                // The line break ends a trailing "//" comment in the required file, which would
                // otherwise swallow the start of the next one.
                built += "\r\n";
            }
            // noConflict(true) hands `$` and `jQuery` back to their earlier owners, and the script
            // receives the bundled copy as its own parameters. If no library defined `$`, the
            // catch leaves jq2 undefined, and because `var` is scoped to the function the script
            // still runs.
            built += "try{var jq2 = $.noConflict(true);}catch{};(($, jQuery) => {\r\n";
            built += text;
            built += "\r\n})(jq2, jq2)})()\r\n";
            text = std::move(built);
        }
        // The target is written only once all required files are in and match their pins, so a
        // failed download leaves no partial build behind.
        WriteTextFile(target, text);
    } catch (const Common::OperationCanceledException&) {
        // A cancellation the caller asked for is passed on. One raised for another reason, with
        // the caller's token not cancelled, counts as a failed build. This handler must stay ahead
        // of the general one, since the first match wins.
        if (cancellation.IsCancellationRequested())
            throw;
        co_return false;
    } catch (const std::exception&) {
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, std::current_exception(), QStringLiteral("{Message}"),
                         Common::MakeLogArguments(ScriptStrings::Format("Script_BuildError_", target.toStdString())));
        co_return false;
    }
    // From here on Content is the built text including required files. SaveLockedAsync relies on
    // that when it measures the size and hashes the build.
    script.Content = text;
    co_return true;
}

// A local id below 1 means the script has no row yet, so there are no pins to compare with and a
// build accepts what it downloads.
QCoro::Task<RequirePins> ScriptManager::ReadPinsAsync(std::int32_t localId)
{
    if (localId < 1)
        co_return RequirePins{};
    auto find = repository_->FindByIdAsync(localId);
    const auto row = co_await std::move(find);
    co_return row ? ParseRequirePins(row->RequiredJsHashes) : RequirePins{};
}

// Wraps SaveLockedAsync with the lock, the clean-up and the translation of exceptions into a
// failed response.
QCoro::Task<ScriptResponse<ScriptRecord>> ScriptManager::SaveScriptCoreAsync(SaveArguments arguments,
                                                                             CancellationToken cancellation)
{
    using R = ScriptResponse<ScriptRecord>;
    // Script is null when the text had no user script header, so this is also where
    // AddScriptAsync's headerless files are turned away.
    if (!arguments.Script || Blank(arguments.Script->Content) || arguments.Script->Content->empty())
        co_return R::Fail(ScriptStrings::Format("Script_ReadFileError_", arguments.FilePath.toStdString()));
    // The lock covers the duplicate check, the files and the database row as one unit.
    // DeleteScriptAsync takes the same lock, so a deletion cannot remove a file this save has just
    // decided to reuse.
    auto lockTask = lock_->LockAsync(cancellation);
    ScriptAsyncLock::Guard guard = co_await std::move(lockTask);
    // Lives here and not in SaveLockedAsync, so that its contents are still available after that
    // method has thrown.
    SaveState state;
    std::optional<R> response;
    std::exception_ptr failure;
    try {
        auto save = SaveLockedAsync(arguments, state, cancellation);
        response = co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    // A temporary file that was moved to its final name has been reset, so what remains here was
    // left by a failure or was not needed because the target already existed.
    for (const auto& temp : {state.TempBuild, state.TempSource}) {
        if (temp)
            TryDeleteFile(*temp);
    }
    // Without a committed row nothing refers to the new files. After the commit they must stay,
    // even if a later step of the save throws.
    if (!state.Committed) {
        for (const auto& created : {state.CreatedSource, state.CreatedBuild}) {
            if (created)
                TryDeleteFile(*created);
        }
    }
    // Released only after the files are cleaned up. Otherwise another save could find a created
    // file, reuse it, and then lose it to the deletion above.
    guard.Release();
    if (failure) {
        RethrowIfCancelledBy(failure, cancellation);
        const std::string message = FailureMessage(failure);
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, failure, QStringLiteral("{Message}"),
                         Common::MakeLogArguments(message));
        co_return R::Fail(ScriptStrings::Format("Script_ReadFileError_", message), failure);
    }
    co_return std::move(*response);
}

// Runs under the lock held by SaveScriptCoreAsync and notes files in `state` as soon as they
// exist. Early returns need no clean-up of their own, because the caller does it from `state`.
QCoro::Task<ScriptResponse<ScriptRecord>> ScriptManager::SaveLockedAsync(SaveArguments& a, SaveState& state,
                                                                         CancellationToken cancellation)
{
    using R = ScriptResponse<ScriptRecord>;
    ScriptDTO& script = *a.Script;
    // Both hashes are taken over the source text, not the build. Required files therefore do not
    // affect whether a script counts as a repeat.
    const std::string md5 = Hex(QCryptographicHash::Md5, a.Content);
    const std::string sha512 = Hex(QCryptographicHash::Sha512, a.Content);
    // A local id of 1 or more marks a stored script. An OldInfo below that merely supplies details
    // for a new one.
    const bool oldInstalled = a.OldInfo && a.OldInfo->LocalId >= 1;
    RequirePins pins;
    if (oldInstalled) {
        auto find = repository_->FindByIdAsync(a.OldInfo->LocalId);
        const auto row = co_await std::move(find);
        // The row may have been deleted since the caller read OldInfo, so the save stops instead
        // of bringing the script back.
        if (!row)
            co_return R::Fail(ScriptStrings::Format("Script_NoFile_", TextOr(a.OldInfo->Name)));
        pins = ParseRequirePins(row->RequiredJsHashes);
    }
    // An update may carry the very content its own row already has, which this check would report
    // as a repeat, so it applies to new scripts only.
    if (!a.IsUpdate) {
        auto exists = repository_->ExistsScriptAsync(Q(md5), Q(sha512));
        if (co_await std::move(exists))
            co_return R::Fail(ScriptStrings::Get("Script_FileRepeat"));
    }
    // An id given by the caller wins, then the previous record's; otherwise the id from the parsed
    // header stays. IsBasics and the order depend on the outcome, so this has to come first.
    if (a.Pid)
        script.Id = a.Pid;
    else if (a.OldInfo && a.OldInfo->Id)
        script.Id = a.OldInfo->Id;
    script.IsBasics = script.Id && *script.Id == ScriptExternalLinks::BasicsScriptId();
    script.IsCompile = a.IsBuild;
    if (a.OldInfo) {
        const ScriptDTO& old = *a.OldInfo;
        // Carrying over the local id is what ties the save to the existing row.
        script.LocalId = old.LocalId;
        if (Blank(script.IconUrl))
            script.IconUrl = old.IconUrl;
        // The new header's value wins and the old one just fills a blank. A slot still without a
        // value becomes an empty string, so these links are not null afterwards.
        auto keep = [](std::optional<std::string>& slot, const std::optional<std::string>& previous) {
            if (Blank(slot))
                slot = previous;
            if (!slot)
                slot = std::string();
        };
        keep(script.SourceLink, old.SourceLink);
        keep(script.DownloadLink, old.DownloadLink);
        keep(script.UpdateLink, old.UpdateLink);
        // These two fields are taken over unconditionally, whatever the new header says.
        script.AccelerateProjects = old.AccelerateProjects;
        script.UpdateTime = old.UpdateTime;
        // This case is a script that has an id but no row yet. Here the supplied details take
        // precedence over the header, the reverse of `keep`: with an old name "A" and a header
        // name "B", "A" is saved.
        if (old.LocalId == 0 && old.Id) {
            auto prefer = [](std::optional<std::string>& slot, const std::optional<std::string>& previous,
                             bool emptyFallback) {
                if (!Blank(previous))
                    slot = previous;
                if (!slot && emptyFallback)
                    slot = std::string();
            };
            prefer(script.Version, old.Version, true);
            prefer(script.Name, old.Name, true);
            prefer(script.Describe, old.Describe, false);
        }
    }
    script.Order = ResolveOrder(script.IsBasics, a.Order,
                                a.OldInfo ? std::optional<std::int64_t>(a.OldInfo->Order) : std::nullopt);

    // Only the pins of addresses the new version still requires carry over.
    const auto requiredList = script.RequiredJsArray();
    // With no required files the set is empty, and all old pins are dropped below.
    const std::set<std::string> required =
        requiredList ? std::set<std::string>(requiredList->begin(), requiredList->end()) : std::set<std::string>();
    // A pin left behind for a dropped address would block a later version that requires the
    // address again with different content.
    std::erase_if(pins, [&](const auto& pin) { return !required.count(pin.first); });

    const QString buildDir = QDir(options_.CacheDirectory).filePath(QString::fromLatin1(BuildFolder));
    QDir().mkpath(buildDir);
    // Noted in `state` before the build starts, so a build that fails halfway is still cleaned up.
    // It sits in the build folder so that the later move stays on one file system.
    state.TempBuild = QDir(buildDir).filePath(NewTempName() + QStringLiteral(".tmp"));
    auto build = BuildScriptAsync(script, *state.TempBuild, a.IsBuild, pins, cancellation);
    if (!co_await std::move(build))
        co_return R::Fail(ScriptStrings::Format("Script_BuildError_", a.FilePath.toStdString()));
    // A copy the accelerator would not put into pages is refused here rather than listed as on.
    if (TextOr(script.Content).size() > MaxInjectedScriptBytes)
        co_return R::Fail(ScriptStrings::Format("Script_TooLarge_", TextOr(script.Name)));

    // Must follow the build, which has replaced Content with the built text.
    const std::string builtMd5 = Hex(QCryptographicHash::Md5, TextOr(script.Content));
    const std::string sourceName = md5 + ".js";
    // Both hashes are in the name, so the same source built with different required files gets a
    // different file and an existing build is not overwritten. Source hash S with builds B1 and B2
    // gives "S-B1.js" and "S-B2.js".
    const std::string buildName = md5 + "-" + builtMd5 + ".js";
    script.FilePath = std::string(ScriptsFolder) + "\\" + sourceName;
    script.CachePath = std::string(BuildFolder) + "\\" + buildName;
    // The names are made of hex digits and hold no "..", so these lookups succeed as long as the
    // data and cache directories are configured; an empty directory would make the dereference
    // invalid.
    const QString sourcePath = *DataPath(script.FilePath);
    const QString buildPath = *CachePath(script.CachePath);

    QDir().mkpath(QFileInfo(sourcePath).absolutePath());
    // The name is derived from the content, so an existing file is reused. CreatedSource then
    // stays empty, and a rollback leaves that file alone.
    if (!FileExists(sourcePath)) {
        state.TempSource = sourcePath + QLatin1Char('.') + NewTempName() + QStringLiteral(".tmp");
        WriteTextFile(*state.TempSource, a.Content);
        // If the name was taken in the meantime, the existing file is used and the temporary one
        // stays noted for deletion.
        if (MoveWithoutReplacing(*state.TempSource, sourcePath)) {
            state.TempSource.reset();
            state.CreatedSource = sourcePath;
        }
    }
    // Same scheme as for the source: either the build gets its final name, or the existing build
    // is used and the temporary file is removed later.
    if (!FileExists(buildPath)) {
        if (MoveWithoutReplacing(*state.TempBuild, buildPath)) {
            state.TempBuild.reset();
            state.CreatedBuild = buildPath;
        }
    }
    // Only a stored script has a state worth keeping; for a new one the value from the header
    // conversion stands.
    if (a.KeepEnableState && oldInstalled)
        script.Disable = a.OldInfo->Disable;

    // The row is a snapshot of the record, so changes to `script` must come before this line.
    // Hashes and pins are then set on the row directly.
    Entities::Script row = ScriptMapper::ToEntity(script);
    row.MD5 = Q(md5);
    row.SHA512 = Q(sha512);
    row.RequiredJsHashes = FormatRequirePins(pins);
    auto write = repository_->InsertOrUpdateScriptAsync(row);
    // Zero means nothing was written. Committed is still false at this point, so the caller
    // removes the files this save created.
    if (co_await std::move(write) == 0)
        co_return R::Fail(ScriptStrings::Get("Script_SaveDBError"));
    // The id is read back from the row after the write, so a newly added script returns with the
    // id it is stored under.
    script.LocalId = row.Id;
    script.IsExist = true;
    // Must be set right after the write and before the clean-up below. An exception there would
    // otherwise delete files the stored row already names.
    state.Committed = true;

    auto record = std::make_shared<ScriptDTO>(script);
    // Files of the previous version are looked at only now that the row names the new ones;
    // passing `record` protects paths the two versions share.
    if (oldInstalled) {
        auto cleanup = DeleteUnusedScriptFilesAsync(a.OldInfo, record->LocalId, record);
        co_await std::move(cleanup);
    }
    // The user's file is kept when it is the stored source itself. Ignoring case errs on the side
    // of keeping the file.
    if (a.DeleteSourceFile && QFileInfo(a.FilePath).absoluteFilePath().compare(sourcePath, Qt::CaseInsensitive) != 0)
        TryDeleteFile(a.FilePath);
    co_return R::Ok(record, ScriptStrings::Get("Script_SaveDbSuccess"));
}

// Installs from a local file. A missing file gives a failed response, whereas a failure while
// reading it leaves as an exception, because the read happens outside SaveScriptCoreAsync.
QCoro::Task<ScriptResponse<ScriptRecord>> ScriptManager::AddScriptAsync(QString filePath, ScriptRecord oldInfo,
                                                                        bool isBuild, std::optional<std::int64_t> order,
                                                                        bool deleteSourceFile,
                                                                        std::optional<Common::Guid> pid, bool isUpdate)
{
    if (!FileExists(filePath))
        co_return ScriptResponse<ScriptRecord>::Fail(ScriptStrings::Format("Script_NoFile_", filePath.toStdString()));
    const std::string text = ReadTextFile(filePath);
    ScriptParseOptions options;
    options.SourceFilePath = filePath.toStdString();
    const ScriptInspectionResult inspection = ScriptMetadataParser::Parse(text, options);
    SaveArguments arguments;
    arguments.FilePath = filePath;
    arguments.Content = text;
    // Without a header Script stays null, and SaveScriptCoreAsync answers with a failure before it
    // takes the lock.
    if (inspection.HasUserScriptHeader)
        arguments.Script = inspection.ToScriptDto(true, true);
    arguments.OldInfo = std::move(oldInfo);
    arguments.IsBuild = isBuild;
    arguments.Order = order;
    arguments.DeleteSourceFile = deleteSourceFile;
    arguments.Pid = pid;
    arguments.IsUpdate = isUpdate;
    arguments.KeepEnableState = true;
    // An empty token is passed, so a save started this way cannot be cancelled by the caller.
    auto save = SaveScriptCoreAsync(std::move(arguments), {});
    co_return co_await std::move(save);
}

QCoro::Task<ScriptResponse<ScriptRecord>> ScriptManager::InstallInspectedScriptAsync(ScriptInspectionResult inspection,
                                                                                     bool enable, bool isCompile,
                                                                                     CancellationToken cancellation)
{
    if (!inspection.HasUserScriptHeader)
        co_return ScriptResponse<ScriptRecord>::Fail(ScriptStrings::Get("Script_Inspect_Warn_NoHeaderDetail"));
    SaveArguments arguments;
    // In the save this value serves as a label in messages, so the download address will do for a
    // script that did not come from a file.
    arguments.FilePath = Q(inspection.SourceFilePath ? *inspection.SourceFilePath : inspection.DownloadUrl);
    arguments.Content = inspection.RawContent;
    arguments.Script = inspection.ToScriptDto(enable, isCompile);
    arguments.OldInfo = inspection.ExistingScript;
    arguments.IsBuild = isCompile;
    // An existing script without a row does not make this an update, so it still goes through the
    // check for repeated content.
    arguments.IsUpdate = inspection.ExistingScript && inspection.ExistingScript->LocalId >= 1;
    arguments.KeepEnableState = inspection.KeepEnable;
    auto save = SaveScriptCoreAsync(std::move(arguments), cancellation);
    co_return co_await std::move(save);
}

// ---- deletion, checks, loading ----

QCoro::Task<ScriptResponse<std::string>> ScriptManager::DeleteScriptAsync(ScriptRecord item, bool deleteRecord)
{
    using R = ScriptResponse<std::string>;
    // A null script or one without a row has nothing to delete and counts as success, without
    // waiting for the lock.
    if (!item || item->LocalId < 1)
        co_return R::Ok(ScriptStrings::Get("Script_DeleteSuccess"));
    // Shares the lock with saving. SaveLockedAsync, which runs while it is held, therefore calls
    // DeleteUnusedScriptFilesAsync directly and not this method.
    auto lockTask = lock_->LockAsync();
    ScriptAsyncLock::Guard guard = co_await std::move(lockTask);
    bool failed = false;
    try {
        auto find = repository_->FindByIdAsync(item->LocalId);
        const auto row = co_await std::move(find);
        // A row that has already gone is treated as success, so deleting twice does no harm.
        if (row) {
            if (deleteRecord) {
                auto remove = repository_->DeleteByIdAsync(row->Id);
                co_await std::move(remove);
            }
            // The paths come from the row just read and not from `item`, whose CachePath may have
            // been changed in memory, as CheckFiles does.
            auto cleanup = DeleteUnusedScriptFilesAsync(ScriptMapper::ToDto(*row), row->Id, nullptr);
            co_await std::move(cleanup);
        }
    } catch (const std::exception&) {
        failed = true;
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, std::current_exception(),
                         QStringLiteral("Unable to delete script {ScriptId}"), Common::MakeLogArguments(item->LocalId));
    }
    if (failed)
        co_return R::Fail(ScriptStrings::Get("Script_DeleteError"));
    R ok = R::Ok(ScriptStrings::Get("Script_DeleteSuccess"));
    co_return ok;
}

// Deletes the files named by `script` that are no longer needed. `current` is the record that
// replaces it, or null on deletion. Failures are logged and swallowed, because a leftover file
// should not turn a finished save or deletion into an error.
QCoro::Task<> ScriptManager::DeleteUnusedScriptFilesAsync(ScriptRecord script, std::int32_t localId,
                                                          ScriptRecord current)
{
    try {
        const std::string cache = TextOr(script->CachePath);
        const std::string file = TextOr(script->FilePath);
        auto count = repository_->CountUsersAsync(Q(file), Q(cache), localId);
        const auto [fileUsers, cacheUsers] = co_await std::move(count);
        // A file goes only if its path is set, the replacing record does not use it, and the user
        // count is 0. After an update with the same source but new required files, FilePath
        // matches and is kept, while the old build's CachePath differs and may be removed.
        if (!Text::IsBlank(cache) && (!current || current->CachePath != script->CachePath) && cacheUsers == 0) {
            // The stored path passes through CachePath first, so one leading out of the cache
            // directory is not deleted.
            if (const auto path = CachePath(cache))
                TryDeleteFile(*path);
        }
        if (!Text::IsBlank(file) && (!current || current->FilePath != script->FilePath) && fileUsers == 0) {
            if (const auto path = DataPath(file))
                TryDeleteFile(*path);
        }
    } catch (const std::exception&) {
        if (logger_)
            logger_->Log(Common::LogLevel::Warning, {}, std::current_exception(),
                         QStringLiteral("Unable to clean up files for script {ScriptId}"),
                         Common::MakeLogArguments(localId));
    }
}

QCoro::Task<std::vector<ScriptRecord>> ScriptManager::CheckFiles(std::vector<ScriptRecord> scripts)
{
    // A second list is needed because entries are erased from it during the loop. Both share the
    // same records, so changes to a record are visible to the caller.
    std::vector<ScriptRecord> result = scripts;
    for (const ScriptRecord& script : scripts) {
        const auto source = DataPath(script->FilePath);
        // Without its source a script cannot be rebuilt, so the record is removed even if a built
        // copy still exists.
        if (!source || !FileExists(*source)) {
            auto remove = DeleteScriptAsync(script, true);
            const auto deleted = co_await std::move(remove);
            // The script leaves the result even if the deletion failed; the toast tells the user
            // which of the two happened.
            std::erase(result, script);
            if (deleted.IsSuccess())
                ShowToast(ToastIcon::Warning, ScriptStrings::Format("Script_NoFile_", TextOr(script->Name)));
            else
                ShowToast(ToastIcon::Error, ScriptStrings::Format("Script_NoFileDeleteError_", TextOr(script->Name)));
            continue;
        }
        const std::string cache = TextOr(script->CachePath);
        // Paths below the build folder are in the current layout and need a repair at most. Other
        // values, including an absent path, are moved to that layout in the else branch.
        if (cache.starts_with(std::string(BuildFolder) + "\\")) {
            const auto built = CachePath(cache);
            bool rebuild = !built || !FileExists(*built);
            // An empty build counts as damaged. It has to be deleted first, because
            // TryReadFileAsync accepts an existing file as it is and would not rebuild.
            if (built && !rebuild && QFileInfo(*built).size() == 0) {
                TryDeleteFile(*built);
                rebuild = true;
            }
            if (rebuild) {
                auto read = TryReadFileAsync(script);
                co_await std::move(read);
            }
        } else {
            // Resolved before CachePath is overwritten below; afterwards the old location would be
            // lost.
            const auto old = CachePath(cache);
            const std::string fileName =
                QFileInfo(Q(TextOr(script->FilePath)).replace(QLatin1Char('\\'), QLatin1Char('/')))
                    .fileName()
                    .toStdString();
            // The new path reuses the source's file name, so "Scripts\ab.js" gives
            // "BuildScripts\ab.js". It must be set before the read, which builds to wherever
            // CachePath points.
            script->CachePath = std::string(BuildFolder) + "\\" + fileName;
            if (old && FileExists(*old))
                TryDeleteFile(*old);
            auto read = TryReadFileAsync(script);
            co_await std::move(read);
            // The new path is stored after the read has had its chance to create the file there.
            auto store = repository_->SaveScriptCachePathAsync(*script);
            co_await std::move(store);
        }
    }
    co_return result;
}

// Fills in Content, preferring the built copy and otherwise rebuilding it from the source. The
// record is changed in place and returned in the failure cases too, after a toast.
QCoro::Task<ScriptRecord> ScriptManager::TryReadFileAsync(ScriptRecord script)
{
    const auto built = CachePath(script->CachePath);
    if (built && FileExists(*built)) {
        script->Content = ReadTextFile(*built);
        co_return script;
    }
    const auto source = DataPath(script->FilePath);
    if (!source || !FileExists(*source)) {
        // Takes the lock inside DeleteScriptAsync and removes the row along with files that are no
        // longer used.
        auto remove = DeleteScriptAsync(script, true);
        const auto deleted = co_await std::move(remove);
        if (deleted.IsSuccess())
            ShowToast(ToastIcon::Warning, ScriptStrings::Format("Script_NoFile_", TextOr(script->Name)));
        else
            ShowToast(ToastIcon::Error, ScriptStrings::Format("Script_NoFileDeleteError_", TextOr(script->Name)));
        co_return script;
    }
    // BuildScriptAsync takes its input from Content. If the build then fails, Content keeps the
    // plain source.
    script->Content = ReadTextFile(*source);
    // The source is readable but CachePath is absent or leads out of the cache directory, so there
    // is nowhere to write a build.
    if (!built) {
        ShowToast(ToastIcon::Error, ScriptStrings::Format("Script_ReadFileError_", TextOr(script->Name)));
        co_return script;
    }
    auto readPins = ReadPinsAsync(script->LocalId);
    RequirePins pins = co_await std::move(readPins);
    // Kept for comparison. A successful build does not alter an existing pin, since a mismatch
    // fails it, so a difference afterwards means that new pins were added.
    const RequirePins before = pins;
    auto build = BuildScriptAsync(*script, *built, script->IsCompile, pins, {});
    if (!co_await std::move(build)) {
        ShowToast(ToastIcon::Error, ScriptStrings::Format("Script_ReadFileError_", TextOr(script->Name)));
        co_return script;
    }
    if (pins != before && script->LocalId >= 1) {
        // Requires built for the first time are pinned from now on.
        auto find = repository_->FindByIdAsync(script->LocalId);
        // The row is read afresh and just its pins are changed, so in-memory edits to `script` are
        // not written along with them.
        auto row = co_await std::move(find);
        if (row) {
            row->RequiredJsHashes = FormatRequirePins(pins);
            auto write = repository_->InsertOrUpdateScriptAsync(*row);
            co_await std::move(write);
        }
    }
    co_return script;
}

QCoro::Task<std::optional<std::vector<ScriptRecord>>>
ScriptManager::LoadingScriptContentAsync(std::optional<std::vector<ScriptRecord>> scripts)
{
    // An absent list and an empty one both give an empty optional.
    if (!scripts || scripts->empty())
        co_return std::nullopt;
    try {
        for (const ScriptRecord& script : *scripts) {
            // Content that is already loaded is left alone, so repeated calls do not read the
            // files again.
            if (!Blank(script->Content) && !script->Content->empty())
                continue;
            auto read = TryReadFileAsync(script);
            co_await std::move(read);
        }
    } catch (const std::exception& failure) {
        // An exception ends the loop: scripts after the failing one stay unloaded, and the list is
        // still returned with what was read so far.
        const std::string message = ScriptStrings::Format("Script_ReadFileError_", failure.what());
        if (logger_)
            logger_->LogError(QStringLiteral("{Message}"), message);
        ShowToast(ToastIcon::Error, message);
    }
    co_return scripts;
}

QCoro::Task<int> ScriptManager::SaveEnableScriptAsync(ScriptRecord script)
{
    auto save = repository_->SaveScriptEnableAsync(*script);
    co_return co_await std::move(save);
}

QCoro::Task<std::vector<ScriptRecord>> ScriptManager::GetAllScriptAsync()
{
    auto all = repository_->GetAllAsync();
    const std::vector<Entities::Script> rows = co_await std::move(all);
    std::vector<ScriptRecord> scripts;
    scripts.reserve(rows.size());
    for (const auto& row : rows)
        scripts.push_back(ScriptMapper::ToDto(row));
    co_return scripts;
}

// ---- update checks ----

QCoro::Task<ScriptManager::WorkshopVersions> ScriptManager::ReadWorkshopVersionsAsync(std::vector<Common::Guid> ids,
                                                                                      CancellationToken cancellation)
{
    WorkshopVersions versions;
    // Without ids or a workshop service no request is made. Both parts stay empty, and
    // CompareWorkshopVersion then uses its general error text.
    if (ids.empty() || !workshop_)
        co_return versions;
    std::exception_ptr failure;
    try {
        auto request = workshop_->GetInfoByIdsAsync(ids, ScriptStrings::Get("Script_UpdateError"), cancellation);
        const auto response = co_await std::move(request);
        cancellation.ThrowIfCancellationRequested();
        if (response.IsSuccess() && response.Content) {
            for (const auto& info : *response.Content)
                versions.first.emplace(info.Id, info); // the first entry of each id wins
        } else {
            versions.second = response.InternalMessage.value_or(std::string());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        RethrowIfCancelledBy(failure, cancellation);
        if (logger_)
            logger_->Log(Common::LogLevel::Warning, {}, failure,
                         QStringLiteral("Unable to check Workshop script versions"), {});
        // Entries gathered before the failure are dropped, so the answer holds either versions or
        // an error text. The failure does not escape, and in a batch the scripts without an id are
        // still checked.
        versions.first.clear();
        versions.second = FailureMessage(failure);
    }
    co_return versions;
}

// A comparison above zero means an update; equal versions and an older remote one both count as up
// to date.
ScriptUpdateCheckResult ScriptManager::CompareVersion(const ScriptRecord& script, std::string remote,
                                                      std::string download, std::string update)
{
    ScriptUpdateCheckResult result;
    result.Script = script;
    // Compares a copy of `remote`, which must happen before the string is moved into the result
    // below.
    result.Status = ScriptVersionComparer::Compare(std::optional(remote), script->Version) > 0
                        ? ScriptUpdateCheckStatus::UpdateAvailable
                        : ScriptUpdateCheckStatus::UpToDate;
    result.RemoteVersion = std::move(remote);
    result.DownloadUrl = std::move(download);
    result.UpdateUrl = std::move(update);
    return result;
}

ScriptUpdateCheckResult ScriptManager::CompareWorkshopVersion(const ScriptRecord& script,
                                                              const WorkshopVersions& versions)
{
    // Callers test the Id first, so this guards against a new caller that forgets to.
    if (!script->Id)
        throw Common::InvalidOperationException("A Workshop script needs its Id.");
    const auto it = versions.first.find(*script->Id);
    // An id missing from the answer and an entry with a blank version are both reported as failed,
    // not as up to date.
    if (it != versions.first.end() && !Text::IsBlank(it->second.Version.value_or(std::string()))) {
        const WebService::ScriptInfoDTO& info = it->second;
        // The workshop's update link is preferred to the stored one. The download address is
        // derived from whichever was chosen, and the stored download link is used only if that is
        // not an http(s) address.
        const std::string update = !Blank(info.UpdateLink) ? *info.UpdateLink : TextOr(script->UpdateLink);
        const std::string download = ScriptUrlResolver::TryGetHttpUri(update) ? ScriptUrlResolver::GetCodeUrl(update)
                                                                              : TextOr(script->DownloadLink);
        return CompareVersion(script, *info.Version, download, update);
    }
    ScriptUpdateCheckResult failed;
    failed.Script = script;
    failed.Status = ScriptUpdateCheckStatus::Failed;
    failed.ErrorMessage = versions.second ? *versions.second : ScriptStrings::Get("Script_UpdateStatus_Failed");
    return failed;
}

// Tries the script's addresses in turn until one yields a header with a version. An address that
// fails is noted and the next is tried, so one dead link does not end the check.
QCoro::Task<ScriptUpdateCheckResult> ScriptManager::CheckExternalUpdateAsync(ScriptRecord script,
                                                                             CancellationToken cancellation)
{
    std::vector<std::string> candidates;
    auto consider = [&](const std::optional<std::string>& address) {
        if (address && ScriptUrlResolver::TryGetHttpUri(*address))
            candidates.push_back(*address);
    };
    // The order is the order of preference: update link, source link, download link. Absent or
    // malformed addresses are skipped without counting as errors.
    consider(script->UpdateLink);
    // A source link may be an ordinary web page, so it is tried only if the resolver can get a
    // script from it.
    if (ScriptUrlResolver::CanResolveScriptLink(script->SourceLink))
        consider(script->SourceLink);
    consider(script->DownloadLink);
    // An address used for both update and download is thus requested just once.
    candidates = DistinctOrdinal(std::move(candidates));

    const auto client = CreateClient();
    std::optional<std::string> lastError;
    for (const std::string& candidate : candidates) {
        std::optional<ScriptUpdateCheckResult> found;
        std::exception_ptr failure;
        try {
            auto resolve = ResolveAsync(client, candidate, cancellation);
            const ScriptResolvedUrl resolved = co_await std::move(resolve);
            auto read = ReadRemoteScriptAsync(client, resolved.DownloadUrl, cancellation);
            const std::string text = co_await std::move(read);
            const ScriptInspectionResult header = ScriptMetadataParser::Parse(text);
            if (header.HasUserScriptHeader && !Text::IsBlank(header.Version)) {
                const bool isUpdateAddress = script->UpdateLink && candidate == *script->UpdateLink;
                // Order of preference for the download: the header's address, then the stored link
                // if the update address was the one that answered, and last the address just read.
                std::vector<std::optional<std::string>> downloads{header.DownloadUrl};
                if (isUpdateAddress)
                    downloads.push_back(script->DownloadLink);
                downloads.push_back(resolved.DownloadUrl);
                std::string download = resolved.DownloadUrl;
                for (const auto& d : downloads) {
                    // A metadata address is passed over unless it is the one just read, for which
                    // GetCodeUrl then derives the code address. So a header naming some other
                    // metadata file does not hide a usable stored download link.
                    if (d && ScriptUrlResolver::TryGetHttpUri(*d) &&
                        (*d == resolved.DownloadUrl || !ScriptUrlResolver::IsMetadataUrl(*d))) {
                        download = ScriptUrlResolver::GetCodeUrl(*d);
                        break;
                    }
                }
                const std::string update =
                    !Text::IsBlank(header.UpdateUrl) ? header.UpdateUrl : TextOr(script->UpdateLink);
                found = CompareVersion(script, header.Version, download, update);
            } else {
                // A reply without a header or version counts as an error too. Later candidates
                // overwrite the text, so the user sees the last one.
                lastError = ScriptStrings::Get("Script_UpdateStatus_Failed");
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            RethrowIfCancelledBy(failure, cancellation);
            if (logger_)
                logger_->Log(Common::LogLevel::Warning, {}, failure,
                             QStringLiteral("Unable to check script {ScriptId}"),
                             Common::MakeLogArguments(script->LocalId));
            lastError = FailureMessage(failure);
            continue;
        }
        if (found)
            co_return *found;
    }
    ScriptUpdateCheckResult result;
    result.Script = script;
    // A pass through the loop either returns or sets lastError, so an empty lastError means there
    // was no usable address at all.
    if (lastError) {
        result.Status = ScriptUpdateCheckStatus::Failed;
        result.ErrorMessage = lastError;
    } else {
        result.Status = ScriptUpdateCheckStatus::NoUpdateUrl;
    }
    co_return result;
}

QCoro::Task<ScriptUpdateCheckResult> ScriptManager::CheckScriptUpdateAsync(ScriptRecord script,
                                                                           CancellationToken cancellation)
{
    // A script with an Id is checked against the workshop alone; its links are not tried, even if
    // that lookup fails.
    if (script->Id) {
        auto read = ReadWorkshopVersionsAsync({*script->Id}, cancellation);
        const WorkshopVersions versions = co_await std::move(read);
        co_return CompareWorkshopVersion(script, versions);
    }
    auto check = CheckExternalUpdateAsync(script, cancellation);
    co_return co_await std::move(check);
}

QCoro::Task<ScriptBatchUpdateCheckResult> ScriptManager::CheckAllScriptUpdatesAsync(std::vector<ScriptRecord> scripts,
                                                                                    CancellationToken cancellation)
{
    // Must outlive the workers, which hold a pointer to it, and it keeps result positions in step
    // with the input.
    const std::vector<ScriptRecord> snapshot = std::move(scripts);
    std::vector<Common::Guid> ids;
    for (const auto& script : snapshot) {
        // Ids are collected without repeats, so a single request covers the workshop scripts of
        // the whole batch.
        if (script->Id && std::find(ids.begin(), ids.end(), *script->Id) == ids.end())
            ids.push_back(*script->Id);
    }
    auto read = ReadWorkshopVersionsAsync(ids, cancellation);
    const WorkshopVersions versions = co_await std::move(read);

    // State shared by the workers. It has neither lock nor atomics: the code relies on the workers
    // taking turns at co_await on one thread, so they must not be moved to several threads.
    struct Run {
        std::vector<std::optional<ScriptUpdateCheckResult>> results;
        std::size_t next = 0;
        std::exception_ptr failure;
    };
    auto run = std::make_shared<Run>();
    // One slot per script lets the workers finish in any order while the results stay in input
    // order.
    run->results.resize(snapshot.size());
    // Workers take the next index until none is left or one failed; started together, they keep
    // at most MaxParallelChecks external checks in flight.
    auto worker = [](ScriptManager* self, std::shared_ptr<Run> state, const std::vector<ScriptRecord>* items,
                     const WorkshopVersions* map, CancellationToken token) -> QCoro::Task<> {
        // The worker gets what it needs as parameters, which are kept in its coroutine frame, and
        // not as lambda captures, which would live in the lambda object.
        while (!state->failure && state->next < items->size()) {
            // The index is claimed before the first co_await, so no two workers can take the same
            // script.
            const std::size_t i = state->next++;
            const ScriptRecord& script = (*items)[i];
            try {
                if (script->Id) {
                    state->results[i] = CompareWorkshopVersion(script, *map);
                } else {
                    auto check = self->CheckExternalUpdateAsync(script, token);
                    state->results[i] = co_await std::move(check);
                }
            } catch (...) {
                // The first failure is kept. The other workers finish the script they are on and
                // then stop at the loop condition.
                if (!state->failure)
                    state->failure = std::current_exception();
            }
        }
    };
    std::vector<QCoro::Task<>> workers;
    // Starts no more workers than there are scripts: none for an empty list, and two for two
    // scripts if the limit is higher. A task runs as soon as it is created, up to its first wait.
    for (int w = 0; w < MaxParallelChecks && static_cast<std::size_t>(w) < snapshot.size(); ++w)
        workers.push_back(worker(this, run, &snapshot, &versions, cancellation));
    // All workers are awaited before a failure is rethrown. Leaving earlier would destroy
    // `snapshot` and `versions` while workers still point to them.
    for (auto& task : workers)
        co_await std::move(task);
    if (run->failure)
        std::rethrow_exception(run->failure);

    ScriptBatchUpdateCheckResult batch;
    for (auto& entry : run->results) {
        // With no failure recorded the workers have passed through all indices, so each slot holds
        // a result and can be dereferenced.
        switch (entry->Status) {
        case ScriptUpdateCheckStatus::NoUpdateUrl:
            ++batch.SkippedCount;
            break;
        case ScriptUpdateCheckStatus::UpdateAvailable:
            ++batch.UpdateAvailableCount;
            break;
        case ScriptUpdateCheckStatus::Failed:
            ++batch.FailedCount;
            break;
        default:
            break;
        }
        batch.Results.push_back(std::move(*entry));
    }
    // Failed checks count as checked; only scripts without an update address do not. Ten scripts
    // with three skipped and one failed give 7.
    batch.CheckedCount = static_cast<std::int32_t>(snapshot.size()) - batch.SkippedCount;
    co_return batch;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
