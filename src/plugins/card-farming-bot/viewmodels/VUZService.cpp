// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/viewmodels/VUZService.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/ArchiSteamFarmWebApiService.h"
#include "plugins/card-farming-bot/services/BotReleaseDownloader.h"
#include "plugins/card-farming-bot/services/BotTexts.h"
#include "plugins/card-farming-bot/services/SharedInfo.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/base/system/File.h"
#include "common/core/common/PropertyValue.h"
#include "plugin-api/PluginTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace Veyra::Zentrix::Services {

using namespace ArchiSteamFarm;
using Plugins::PluginTexts;
using Settings::VUZSettings;
using UI::ViewModels::BotViewModel;

VUZService::VUZService(ArchiSteamFarmServiceImpl& control, VUZServiceHooks hooks, QObject* parent)
    : QObject(parent), control_(control), hooks_(std::move(hooks))
{
    // The bot's output is taken as fast as it comes; the view is updated with what came in the
    // meantime, at most every ConsoleUpdateInterval.
    flush_.setSingleShot(true);
    flush_.setInterval(ConsoleUpdateInterval);
    connect(&flush_, &QTimer::timeout, this, &VUZService::FlushConsole);
    connect(&control_, &ArchiSteamFarmServiceImpl::OnConsoleWirteLine, this, &VUZService::AppendConsole);
    connect(&control_, &ArchiSteamFarmServiceImpl::SilenceWhileReady, this, &VUZService::refreshBots);
    connect(&control_, &ArchiSteamFarmServiceImpl::StartRefusalChanged, this, &VUZService::StartRefusalChanged);
    connect(&control_, &ArchiSteamFarmServiceImpl::ProcessEnded, this, [this] {
        bots_.Clear();
        emit IsVUZRuningChanged();
    });
}

void VUZService::Toast(int icon, const QString& text) const
{
    if (hooks_.Toast) {
        hooks_.Toast(icon, text);
    }
}

namespace {

// The cut from the front of `text` (holding `lines` line ends) that leaves at most `maxLines` line
// ends and `maxCharacters` characters, whole lines first; the line ends cut go from `lines`.
qsizetype FrontCut(const QString& text, qsizetype& lines, qsizetype maxLines, qsizetype maxCharacters)
{
    qsizetype cut = 0;
    while (lines > maxLines || text.size() - cut > maxCharacters) {
        const qsizetype next = text.indexOf(u'\n', cut);
        if (next < 0) {
            return text.size() - std::min<qsizetype>(text.size(), maxCharacters);
        }
        cut = next + 1;
        --lines;
    }
    return cut;
}

qsizetype MaxConsoleLines()
{
    return std::clamp(VUZSettings::ConsoleMaxLine().Value(), 1, 100000);
}

} // namespace

void VUZService::AppendConsole(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    // Line ends as the console's view keeps them (one character each), so that what it shows and
    // what is kept here count alike.
    QString added = text;
    added.replace(u"\r\n"_qs, u"\n"_qs);
    added.replace(u'\r', u'\n');
    pending_ += added;
    pendingLines_ += added.count(u'\n');
    // Output faster than the view is updated is bounded here already: what would be cut anyway.
    if (pending_.size() > 2 * MaxConsoleCharacters || pendingLines_ > 2 * MaxConsoleLines()) {
        const qsizetype cut = FrontCut(pending_, pendingLines_, MaxConsoleLines(), MaxConsoleCharacters);
        pending_.remove(0, cut);
    }
    if (!flush_.isActive()) {
        flush_.start();
    }
}

void VUZService::FlushConsole()
{
    flush_.stop();
    if (pending_.isEmpty()) {
        return;
    }
    const qsizetype shown = console_.size();
    console_ += pending_;
    consoleLines_ += pendingLines_;
    const qsizetype cut = FrontCut(console_, consoleLines_, MaxConsoleLines(), MaxConsoleCharacters);
    console_.remove(0, cut);
    // The view drops the first `removed` characters it shows and appends the rest of the new text.
    const qsizetype removed = std::min(cut, shown);
    const QString appended = pending_.mid(cut - removed);
    pending_.clear();
    pendingLines_ = 0;
    emit consoleEdited(static_cast<int>(removed), appended, static_cast<int>(console_.size()));
    emit ConsoleTextChanged();
}

void VUZService::ClearConsole()
{
    flush_.stop();
    const qsizetype shown = console_.size();
    console_.clear();
    consoleLines_ = 0;
    pending_.clear();
    pendingLines_ = 0;
    emit consoleEdited(static_cast<int>(shown), QString(), 0);
    emit ConsoleTextChanged();
}

QCoro::Task<> VUZService::ChangeRunningStateAsync(std::optional<bool> target, bool showToasts)
{
    if (changing_) {
        co_return;
    }
    changing_ = true;
    const bool running = IsVUZRuning();
    const bool wanted = target.value_or(!running);
    std::exception_ptr failure;
    if (wanted != running) {
        emit IsVUZRunOrStopingChanged();
        try {
            if (wanted) {
                if (showToasts) {
                    Toast(1, BotTexts::Starting());
                }
                ClearConsole();
                const auto [url, ok] = co_await control_.StartAsync();
                SettleReplacedBot(ok);
                if (ok) {
                    if (Veyra::Common::SetProperty(ipcUrl_, url)) {
                        emit IPCUrlChanged();
                    }
                    co_await RefreshBotsAsync();
                    if (showToasts) {
                        Toast(2, BotTexts::Started());
                    }
                } else if (showToasts) {
                    Toast(4, BotTexts::Stopped());
                }
            } else {
                if (showToasts) {
                    Toast(1, BotTexts::Stopping());
                }
                co_await control_.StopAsync();
                bots_.Clear();
                if (showToasts) {
                    Toast(1, BotTexts::Stopped());
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    changing_ = false;
    emit IsVUZRuningChanged();
    emit IsVUZRunOrStopingChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> VUZService::RefreshBotsAsync()
{
    QPointer<QProcess> process = control_.VUZProcess();
    if (!process || !control_.IsIPCReady()) {
        co_return;
    }
    try {
        const std::optional<BotMap> bots = co_await control_.GetReadOnlyAllBots();
        if (process == control_.VUZProcess() && bots && !bots->empty()) {
            std::vector<BotViewModel> items;
            for (const auto& [name, bot] : *bots) {
                items.emplace_back(bot);
            }
            bots_.Replace(std::move(items));
        }
    } catch (const std::exception& e) {
        if (process == control_.VUZProcess() && !changing_ && hooks_.LogError) {
            hooks_.LogError(QStringLiteral("RefreshBots: ") + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<> VUZService::RefreshConfigAsync()
{
    globalConfig_ = co_await control_.GetGlobalConfig();
    emit GlobalConfigChanged();
}

QCoro::Task<int> VUZService::ImportJsonFileAsync(QStringList paths, bool botsAllowed, bool globalAllowed)
{
    int imported = 0;
    const QString configFolder = SharedInfo::HomeDirectory().isEmpty()
                                     ? QString()
                                     : SharedInfo::DirCreateByNotExists(SharedInfo::HomeDirectory() + u"/config"_qs);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (path.trimmed().isEmpty() || !info.isFile() || info.suffix().compare(u"json"_qs, Qt::CaseInsensitive) != 0) {
            continue;
        }
        auto content = Common::ReadRegularFile(path.toStdString(), {.NoFollow = false, .MaxSize = 4 * 1024 * 1024});
        if (!content) {
            if (hooks_.LogError) {
                hooks_.LogError(QStringLiteral("ImportJsonFileAsync() ") +
                                QString::fromStdString(content.Error().Message));
            }
            co_return imported;
        }
        if (content.Value().empty()) {
            if (hooks_.LogError) {
                hooks_.LogError(QStringLiteral("ImportJsonFileAsync() json is empty!"));
            }
            co_return imported;
        }
        const bool isGlobal = info.fileName() == u"ASF.json";
        std::optional<ArchiSteamFarm::GlobalConfig> global;
        try {
            if (isGlobal) {
                if (!globalAllowed) {
                    continue;
                }
                global = ArchiSteamFarmJson::Deserialize<ArchiSteamFarm::GlobalConfig>(content.Value());
                if (!global) {
                    if (hooks_.LogError) {
                        hooks_.LogError(QStringLiteral("ImportJsonFileAsync() globalConfig is null!"));
                    }
                    co_return imported;
                }
                if (!co_await control_.SaveGlobalConfig(*global)) {
                    co_return imported;
                }
            } else {
                if (!botsAllowed) {
                    continue;
                }
                const QString name = info.completeBaseName();
                if (!IsValidBotNames(name) || name.contains(u',')) {
                    if (hooks_.LogError) {
                        hooks_.LogError(QStringLiteral("ImportJsonFileAsync() ") + name + u" is invalid!"_qs);
                    }
                    co_return imported;
                }
                const auto bot = ArchiSteamFarmJson::Deserialize<BotConfig>(content.Value());
                if (!bot) {
                    if (hooks_.LogError) {
                        hooks_.LogError(QStringLiteral("ImportJsonFileAsync() botConfig is null!"));
                    }
                    co_return imported;
                }
                if (!co_await control_.SaveBot(name, *bot)) {
                    co_return imported;
                }
            }
        } catch (const std::exception& e) {
            if (hooks_.LogError) {
                hooks_.LogError(QStringLiteral("ImportJsonFileAsync() ") + QString::fromUtf8(e.what()));
            }
            co_return imported;
        }
        if (!configFolder.isEmpty()) {
            const std::string target = QString(configFolder + u'/' + info.fileName()).toStdString();
            Common::AtomicReplaceOptions options;
            options.Mode = 0600;
            options.BackupPath = target + ".bak";
            if (const auto written = Common::ReplaceFileAtomically(target, content.Value(), options); written) {
                ++imported;
            } else if (hooks_.LogError) {
                hooks_.LogError(QStringLiteral("ImportBotFiles ") + QString::fromStdString(written.Error().Message));
            }
        }
        if (globalAllowed && global) {
            globalConfig_ = global;
            emit GlobalConfigChanged();
        }
    }
    Toast(2, PluginTexts::GetCount(u"LocalAuth_ImportSuccessTip", static_cast<std::uint64_t>(imported),
                                   u"{0} file was successfully imported", u"{0} files were successfully imported")
                 .replace(u"{0}"_qs, QString::number(imported)));
    co_return imported;
}

QString VUZService::ExePath() const
{
    return VUZSettings::ExePath();
}

QCoro::Task<> VUZService::SelectVUZProgramLocationAsync()
{
    if (!hooks_.PickFile) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking =
        hooks_.PickFile(QStringLiteral("ArchiSteamFarm"), {QString::fromLatin1(ExecutableFileName)});
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || picked->isEmpty() || !QFileInfo(*picked).isFile()) {
        co_return;
    }
    VUZSettings::ArchiSteamFarmExePath().SetValue(*picked);
    emit ExePathChanged();
}

QCoro::Task<bool> VUZService::DownloadVUZAsync()
{
    if (downloadProgress_ >= 0 || !hooks_.Download) {
        co_return false;
    }
    downloadProgress_ = 0;
    emit DownloadProgressChanged();
    std::function<void(float)> notification;
    if (hooks_.NotifyDownload) {
        notification = hooks_.NotifyDownload([] { return BotTexts::DownloadStarting(); });
    }
    auto notified = std::make_shared<int>(-1);
    const auto notify = [notification, notified](int percent) {
        if (notification && percent > *notified) {
            *notified = percent;
            notification(static_cast<float>(percent));
        }
    };
    if (notification) {
        notify(0);
        Toast(1, BotTexts::DownloadInBackground());
    }
    const QPointer<VUZService> self(this);
    std::function<void(int)> progress = [self, notify](int percent) {
        notify(std::clamp(percent, 0, 100));
        if (self && percent != self->downloadProgress_) {
            self->downloadProgress_ = std::clamp(percent, 0, 100);
            emit self->DownloadProgressChanged();
        }
    };
    QString executable;
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> download = hooks_.Download(QString::fromLatin1(RuntimeId), std::move(progress));
        executable = co_await std::move(download);
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused or empty release leaves no notification behind at its last percentage.
    notify(100);
    if (!self) {
        co_return false;
    }
    downloadProgress_ = -1;
    emit DownloadProgressChanged();
    if (failure) {
        QString reason;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
        }
        if (hooks_.LogError) {
            hooks_.LogError(QStringLiteral("DownloadVUZAsync: ") + reason);
        }
        Toast(4, reason.isEmpty() ? BotTexts::DownloadFailed() : BotTexts::DownloadFailed() + u"\n"_qs + reason);
        co_return false;
    }
    if (executable.isEmpty()) {
        co_return false; // the release lists no assets: nothing to take
    }
    const QString replaced = VUZSettings::ExePath();
    if (!replaced.isEmpty() && replaced != executable) {
        VUZSettings::PreviousArchiSteamFarmExePath().SetValue(replaced);
    }
    VUZSettings::ArchiSteamFarmExePath().SetValue(executable);
    emit ExePathChanged();
    Toast(2, BotTexts::Downloaded());
    co_return true;
}

void VUZService::SettleReplacedBot(bool started)
{
    const std::optional<QString> stored = VUZSettings::PreviousArchiSteamFarmExePath().Value();
    const QString previous = stored ? *stored : QString();
    const QString current = VUZSettings::ExePath();
    if (previous.isEmpty() || previous == current) {
        return;
    }
    VUZSettings::PreviousArchiSteamFarmExePath().SetValue(QString());
    if (!started) {
        if (QFileInfo(previous).isFile()) {
            VUZSettings::ArchiSteamFarmExePath().SetValue(previous);
            emit ExePathChanged();
            Toast(4, PluginTexts::Get(u"Bot_NewDownloadDidNotStart",
                                      u"The downloaded bot did not start: the previous one is used again."));
        }
        return;
    }
    // Only a release folder this program unpacked beside the new one, with its digest record.
    const QFileInfo old(previous);
    const QDir folder = old.absoluteDir();
    if (QFileInfo::exists(BotReleaseDownloader::DigestRecordPath(previous)) &&
        folder.dirName().startsWith(u"VUZ-"_qs) &&
        QFileInfo(folder.absolutePath()).absolutePath() ==
            QFileInfo(QFileInfo(current).absolutePath()).absolutePath() &&
        folder.absolutePath() != QFileInfo(current).absolutePath()) {
        QDir(folder).removeRecursively();
    }
}

QCoro::Task<> VUZService::SelectGlobalFilesAsync()
{
    if (!IsVUZRuning()) {
        Toast(1, BotTexts::RequirRunVUZ());
        co_return;
    }
    if (!hooks_.PickFile) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking = hooks_.PickFile(QStringLiteral("Json Files"), {u"*.json"_qs});
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || picked->isEmpty()) {
        co_return;
    }
    QCoro::Task<int> importing = ImportJsonFileAsync({*picked}, false, true);
    co_await std::move(importing);
}

void VUZService::selectProgramPath()
{
    [](VUZService* self) -> QCoro::Task<> { co_await self->SelectVUZProgramLocationAsync(); }(this);
}

void VUZService::downloadVUZ()
{
    [](VUZService* self) -> QCoro::Task<> { co_await self->DownloadVUZAsync(); }(this);
}

void VUZService::selectGlobalFiles()
{
    [](VUZService* self) -> QCoro::Task<> { co_await self->SelectGlobalFilesAsync(); }(this);
}

void VUZService::setEncryptionKey()
{
    [](VUZService* self) -> QCoro::Task<> {
        try {
            co_await self->control_.SetEncryptionKeyAsync();
        } catch (const std::exception& e) {
            self->Toast(4, QStringLiteral("SetEncryptionKey Error ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

void VUZService::refreshConfig()
{
    [](VUZService* self) -> QCoro::Task<> {
        try {
            co_await self->RefreshConfigAsync();
        } catch (const std::exception& e) {
            if (self->hooks_.LogError) {
                self->hooks_.LogError(QStringLiteral("RefreshConfig: ") + QString::fromUtf8(e.what()));
            }
        }
    }(this);
}

void VUZService::initVUZ()
{
    [](VUZService* self) -> QCoro::Task<> {
        try {
            co_await self->ChangeRunningStateAsync(true, true);
        } catch (const std::exception& e) {
            self->Toast(4, QStringLiteral("RunVUZActionAsync Error ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

void VUZService::toggle()
{
    [](VUZService* self) -> QCoro::Task<> {
        try {
            co_await self->ChangeRunningStateAsync(std::nullopt, true);
        } catch (const std::exception& e) {
            self->Toast(4, QStringLiteral("RunVUZActionAsync Error ") + QString::fromUtf8(e.what()));
        }
    }(this);
}

void VUZService::refreshBots()
{
    [](VUZService* self) -> QCoro::Task<> { co_await self->RefreshBotsAsync(); }(this);
}

void VUZService::shellMessageInput(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    [](VUZService* self, QString line) -> QCoro::Task<> {
        try {
            co_await self->control_.ShellMessageInput(line);
        } catch (const std::exception& e) {
            if (self->hooks_.LogError) {
                self->hooks_.LogError(QStringLiteral("ShellMessageInput: ") + QString::fromUtf8(e.what()));
            }
        }
    }(this, text);
}

void VUZService::openFolder(const QString& name)
{
    if (VUZSettings::ExePath().isEmpty()) {
        Toast(4, PluginTexts::Get(u"VUZ_SetExePathFirst",
                                  u"Please set the ArchiSteamFarm.exe file path for the first use"));
        return;
    }
    const std::optional<EPathFolder> folder = ParsePathFolder(name);
    const QString path = folder ? GetFolderPath(*folder) : QString();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        Toast(4, BotTexts::SelectVUZExePath());
        return;
    }
    if (hooks_.OpenFolder) {
        hooks_.OpenFolder(path);
    }
}

void VUZService::openBrowser(const QString& actionName)
{
    static const std::pair<const char16_t*, ActionItem> names[] = {{u"StartOrStop", ActionItem::StartOrStop},
                                                                   {u"AddBot", ActionItem::AddBot},
                                                                   {u"Refresh", ActionItem::Refresh},
                                                                   {u"OpenWebConsole", ActionItem::OpenWebConsole},
                                                                   {u"Wiki", ActionItem::Wiki},
                                                                   {u"Repo", ActionItem::Repo},
                                                                   {u"ConfigGenerator", ActionItem::ConfigGenerator},
                                                                   {u"WebAddBot", ActionItem::WebAddBot},
                                                                   {u"WebConfig", ActionItem::WebConfig}};
    ActionItem item{};
    bool found = false;
    for (const auto& [name, value] : names) {
        if (actionName == QStringView(name)) {
            item = value;
            found = true;
        }
    }
    if (!found) {
        bool ok = false;
        const int number = actionName.toInt(&ok);
        item = ok ? static_cast<ActionItem>(number) : ActionItem{};
    }
    OpenBrowserCore(item);
}

void VUZService::OpenBrowserCore(ActionItem item)
{
    QString url;
    switch (item) {
    case ActionItem::Wiki:
        url = hooks_.WikiUrl;
        break;
    case ActionItem::Repo:
        url = hooks_.RepoUrl;
        break;
    case ActionItem::ConfigGenerator:
        url = hooks_.ConfigGeneratorUrl;
        break;
    default:
        if (ipcUrl_.isEmpty()) {
            if (!control_.VUZProcess()) {
                Toast(4, BotTexts::RequirRunVUZ());
                return;
            }
            if (!control_.IsIPCReady()) {
                Toast(4, BotTexts::IPCIsReadyFalse());
                return;
            }
        }
        url = ipcUrl_ + (item == ActionItem::WebAddBot   ? u"/bot/new"_qs
                         : item == ActionItem::WebConfig ? u"/asf-config"_qs
                                                         : QString());
        break;
    }
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.isRelative() || !(parsed.scheme() == u"http" || parsed.scheme() == u"https")) {
        return;
    }
    if (hooks_.OpenUrl) {
        hooks_.OpenUrl(url);
    }
}

QCoro::Task<> VUZService::BotAction(QString name, int action)
{
    try {
        ApiRsp<> reply;
        switch (action) {
        case 0: {
            BotPauseRequest request;
            request.Permanent = true;
            reply = co_await control_.BotPauseAsync(name, request);
            break;
        }
        case 1:
            reply = co_await control_.BotResumeAsync(name);
            break;
        case 2:
            reply = co_await control_.BotStartAsync(name);
            break;
        case 3:
            reply = co_await control_.BotStopAsync(name);
            break;
        default:
            reply = co_await control_.BotDeleteAsync(name);
            if (reply.IsSuccess()) {
                bots_.Remove(name);
            }
            break;
        }
        if (reply.IsSuccess()) {
            Toast(2, action == 4 ? PluginTexts::Get(u"VUZ_DeleteBotSuccess", u"Bot deleted successfully")
                                 : QString::fromStdString(reply.InternalMessage.value_or(std::string("OK"))));
            if (action != 4) {
                co_await RefreshBotsAsync();
            }
        }
    } catch (const std::exception& e) {
        Toast(4, PluginTexts::Get(u"WarningFailedWithError", u"Failed due to error: {0}")
                     .replace(u"{0}"_qs, QString::fromUtf8(e.what())));
    }
}

#define LUMORA_VUZ_BOT_ACTION(Function, Code)                                                                          \
    void VUZService::Function(const QString& name)                                                                     \
    {                                                                                                                  \
        [](VUZService* self, QString bot) -> QCoro::Task<> { co_await self->BotAction(bot, Code); }(this, name);       \
    }
LUMORA_VUZ_BOT_ACTION(pauseBot, 0)
LUMORA_VUZ_BOT_ACTION(resumeBot, 1)
LUMORA_VUZ_BOT_ACTION(startBot, 2)
LUMORA_VUZ_BOT_ACTION(stopBot, 3)
#undef LUMORA_VUZ_BOT_ACTION

void VUZService::deleteBot(const QString& name)
{
    [](VUZService* self, QString bot) -> QCoro::Task<> { co_await self->DeleteBotAsync(std::move(bot)); }(this, name);
}

QCoro::Task<bool> VUZService::DeleteBotAsync(QString name)
{
    // The bot program deletes every file of the bot: never without the user's word.
    const QString question =
        PluginTexts::Get(u"Bot_DeleteNamedTip", u"Delete the bot “{0}”? The bot program deletes all of its files.")
            .replace(u"{0}"_qs, name);
    if (!hooks_.Confirm) {
        co_return false;
    }
    QPointer<VUZService> self(this);
    QCoro::Task<bool> asking = hooks_.Confirm(question);
    if (!co_await std::move(asking) || !self) {
        co_return false;
    }
    const int before = bots_.rowCount();
    co_await BotAction(name, 4);
    co_return self&& bots_.rowCount() < before;
}

void VUZService::importBots()
{
    [](VUZService* self) -> QCoro::Task<> { co_await self->ImportBotFilesAsync(); }(this);
}

QCoro::Task<int> VUZService::ImportBotFilesAsync()
{
    if (!IsVUZRuning()) {
        Toast(1, BotTexts::RequirRunVUZ());
        co_return 0;
    }
    if (!hooks_.PickFiles) {
        co_return 0;
    }
    QCoro::Task<QStringList> picking = hooks_.PickFiles(QStringLiteral("Json Files"), {u"*.json"_qs});
    const QStringList picked = co_await std::move(picking);
    if (picked.isEmpty()) {
        co_return 0;
    }
    QCoro::Task<int> importing = ImportJsonFileAsync(picked, true, false);
    const int imported = co_await std::move(importing);
    co_return imported;
}

void VUZService::openBotConfiguration(const QString& name)
{
    if (!IsValidBotNames(name) || name.contains(u',') || ipcUrl_.isEmpty()) {
        return;
    }
    const QString url = ipcUrl_ + u"/bot/"_qs + QString::fromLatin1(QUrl::toPercentEncoding(name)) + u"/config"_qs;
    if (hooks_.OpenUrl) {
        hooks_.OpenUrl(url);
    }
}

void VUZService::editBotFile(const QString& name)
{
    // The name becomes part of a path: one plain bot name only.
    if (!IsValidBotNames(name) || name.contains(u',') || SharedInfo::HomeDirectory().isEmpty()) {
        return;
    }
    const QString path = SharedInfo::HomeDirectory() + u"/config/"_qs + name + u".json"_qs;
    if (hooks_.OpenFile) {
        hooks_.OpenFile(path);
    }
}

} // namespace Veyra::Zentrix::Services
