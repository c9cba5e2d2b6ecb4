// SPDX-License-Identifier: GPL-3.0-or-later
// The one object through which the bot pages reach the bot program: whether it runs or is being
// started or stopped, the console text, the bots, the last global configuration, and the user
// actions (start, stop, toggle, reload, send a console line, import configuration files, open
// folders and pages). The process itself is the process control's.
//
// Imported configuration files are written into the bot's "config" folder atomically, with a
// backup of the file they replace, and readable by the owner only (they may hold passwords).
// Bot names taken from file names are checked before they reach a request or a path.
//
// UI thread.
#pragma once

#include "plugins/card-farming-bot/viewmodels/BotViewModel.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmService.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace Veyra::Zentrix::Services {

enum class ActionItem : std::int32_t {
    StartOrStop = 1,
    AddBot = 2,
    Refresh = 3,
    OpenWebConsole = 4,
    Wiki = 5,
    Repo = 6,
    ConfigGenerator = 7,
    WebAddBot = 8,
    WebConfig = 9
};

struct VUZServiceHooks {
    std::function<void(int icon, const QString& text)> Toast; // 1 info, 2 success, 4 error
    std::function<void(const QString& folder)> OpenFolder;
    std::function<void(const QString& url)> OpenUrl;
    std::function<void(const QString& text)> LogError;
    // The addresses of the bot program's wiki, repository and configuration generator.
    QString WikiUrl, RepoUrl, ConfigGeneratorUrl;
    // Asks the user for one file of the type (a name and its file-name patterns); nothing when
    // cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString typeName, QStringList patterns)> PickFile;
    // Downloads, verifies and unpacks the release of the runtime, reporting 0..99 and then 100;
    // the unpacked executable's path, or empty when the release lists no assets. Throws on any
    // failure, having changed nothing.
    std::function<QCoro::Task<QString>(QString runtimeId, std::function<void(int)> progress)> Download;
    // The desktop's download notification showing the text: a receiver of the percentage (0 to
    // 100; 100 takes the notification away), or an empty function when the desktop shows none.
    std::function<std::function<void(float percentage)>(std::function<QString()> text)> NotifyDownload;
    // Shows the text with OK and Cancel; true for OK.
    std::function<QCoro::Task<bool>(QString text)> Confirm;
    // Asks the user for several files of the type; empty when cancelled.
    std::function<QCoro::Task<QStringList>(QString typeName, QStringList patterns)> PickFiles;
    // Opens a file with the user's text editor.
    std::function<void(const QString& path)> OpenFile;
};

class VUZService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isVUZRuning READ IsVUZRuning NOTIFY IsVUZRuningChanged)
    Q_PROPERTY(bool isVUZRunOrStoping READ IsVUZRunOrStoping NOTIFY IsVUZRunOrStopingChanged)
    Q_PROPERTY(QString consoleText READ ConsoleText NOTIFY ConsoleTextChanged)
    Q_PROPERTY(QString ipcUrl READ IPCUrl NOTIFY IPCUrlChanged)
    // Why the bot turned the last start away (see ArchiSteamFarmServiceImpl::StartRefusal).
    Q_PROPERTY(QString startRefusal READ StartRefusal NOTIFY StartRefusalChanged)
    Q_PROPERTY(QObject* bots READ BotsObject CONSTANT)
    Q_PROPERTY(QString exePath READ ExePath NOTIFY ExePathChanged)
    // -1 while no download runs, else the last percentage reported.
    Q_PROPERTY(int downloadProgress READ DownloadProgress NOTIFY DownloadProgressChanged)

public:
    // The most the console keeps (its last lines, however many ConsoleMaxLine allows).
    static constexpr qsizetype MaxConsoleCharacters = 1024 * 1024;
    // How long console text waits, at most, to be shown: the view lays its text out once for all
    // that came in the meantime, never once a line.
    static constexpr std::chrono::milliseconds ConsoleUpdateInterval{50};
    // The bot's release build for this machine.
#if defined(Q_PROCESSOR_ARM_64)
    static constexpr const char* RuntimeId = "linux-arm64";
#else
    static constexpr const char* RuntimeId = "linux-x64";
#endif
    // The bot's executable as it is unpacked from a release.
    static constexpr const char* ExecutableFileName = "ArchiSteamFarm";

    VUZService(ArchiSteamFarmServiceImpl& control, VUZServiceHooks hooks, QObject* parent = nullptr);

    bool IsVUZRuning() const
    {
        return control_.VUZProcess() != nullptr;
    }
    bool IsVUZRunOrStoping() const
    {
        return changing_;
    }
    QString ConsoleText() const
    {
        return console_;
    }
    QString IPCUrl() const
    {
        return ipcUrl_;
    }
    QString StartRefusal() const
    {
        return control_.StartRefusal();
    }
    UI::ViewModels::BotListModel& Bots()
    {
        return bots_;
    }
    QObject* BotsObject()
    {
        return &bots_;
    }
    const std::optional<ArchiSteamFarm::GlobalConfig>& GlobalConfig() const
    {
        return globalConfig_;
    }
    ArchiSteamFarmServiceImpl& Control()
    {
        return control_;
    }

    // Starts (target true), stops (false) or toggles (nothing). A request while another runs is
    // dropped.
    QCoro::Task<> ChangeRunningStateAsync(std::optional<bool> target, bool showToasts);
    QCoro::Task<> RefreshBotsAsync();
    QCoro::Task<> RefreshConfigAsync();
    // The number of files imported; stops at the first file that cannot be read or saved.
    QCoro::Task<int> ImportJsonFileAsync(QStringList paths, bool botsAllowed, bool globalAllowed);
    // Lets the user pick the bot's executable; a picked regular file becomes the executable
    // path setting, a cancelled picker or anything else changes nothing.
    QCoro::Task<> SelectVUZProgramLocationAsync();
    // Downloads the release of this platform; the executable path is set only once the archive
    // is verified and unpacked. A second request while one runs is dropped. Whether it was set.
    // The progress is the page's and, where the desktop shows download notifications, also a
    // notification's, which goes away when the download ends, however it ends. The bot it
    // replaces stays on disk until the new one has started once (then a release folder this
    // program unpacked is removed); when the new one does not start, the previous one is taken
    // back.
    QCoro::Task<bool> DownloadVUZAsync();
    // Picks one global configuration file ("ASF.json") and imports it; the bot must run.
    QCoro::Task<> SelectGlobalFilesAsync();
    // The confirmation naming the bot, then the delete; whether the bot was deleted.
    QCoro::Task<bool> DeleteBotAsync(QString name);
    // The number of bot files imported; the bot must run.
    QCoro::Task<int> ImportBotFilesAsync();
    QString ExePath() const;
    int DownloadProgress() const
    {
        return downloadProgress_;
    }

    Q_INVOKABLE void toggle();
    // Starts the bot unless it runs (or a start or stop is under way).
    Q_INVOKABLE void initVUZ();
    Q_INVOKABLE void refreshBots();
    Q_INVOKABLE void shellMessageInput(const QString& text);
    Q_INVOKABLE void openFolder(const QString& name);
    Q_INVOKABLE void openBrowser(const QString& actionName);
    Q_INVOKABLE void pauseBot(const QString& name);
    Q_INVOKABLE void resumeBot(const QString& name);
    Q_INVOKABLE void startBot(const QString& name);
    Q_INVOKABLE void stopBot(const QString& name);
    // Asks, naming the bot, before its files are deleted.
    Q_INVOKABLE void deleteBot(const QString& name);
    // Picks bot configuration files and imports them.
    Q_INVOKABLE void importBots();
    // The bot's configuration page of the bot program's web interface.
    Q_INVOKABLE void openBotConfiguration(const QString& name);
    // The bot's "config/<name>.json" in the text editor.
    Q_INVOKABLE void editBotFile(const QString& name);
    Q_INVOKABLE void selectProgramPath();
    Q_INVOKABLE void downloadVUZ();
    Q_INVOKABLE void selectGlobalFiles();
    Q_INVOKABLE void setEncryptionKey();
    Q_INVOKABLE void refreshConfig();

    void OpenBrowserCore(ActionItem item);
    // 1 info, 2 success, 4 error.
    void Toast(int icon, const QString& text) const;
    // Takes console text in; it is shown with the next update (FlushConsole). The console keeps
    // the last ConsoleMaxLine lines, and at most MaxConsoleCharacters of them; a line end ("\r\n",
    // "\r" or "\n") is kept as "\n".
    void AppendConsole(const QString& text);
    // Shows the text taken in since the last update: consoleEdited, then ConsoleTextChanged.
    void FlushConsole();
    // Empties the console (a new start of the bot).
    void ClearConsole();

signals:
    void IsVUZRuningChanged();
    void IsVUZRunOrStopingChanged();
    void ConsoleTextChanged();
    // What the console's view changes of the text it shows: it drops its first `removed`
    // characters and appends `added` (all of it when `removed` is its whole text); the kept text
    // is then `length` characters long (a view that counts otherwise shows it again whole).
    void consoleEdited(int removed, const QString& added, int length);
    void IPCUrlChanged();
    void StartRefusalChanged();
    void GlobalConfigChanged();
    void ExePathChanged();
    void DownloadProgressChanged();

private:
    QCoro::Task<> BotAction(QString name, int action);
    // After a start of the executable: drops (started) or takes back (failed) the bot a download
    // replaced.
    void SettleReplacedBot(bool started);

    ArchiSteamFarmServiceImpl& control_;
    VUZServiceHooks hooks_;
    UI::ViewModels::BotListModel bots_;
    std::optional<ArchiSteamFarm::GlobalConfig> globalConfig_;
    QString console_;
    // The line ends console_ holds.
    qsizetype consoleLines_ = 0;
    // Text taken in and not shown yet, and its line ends.
    QString pending_;
    qsizetype pendingLines_ = 0;
    QTimer flush_;
    QString ipcUrl_;
    bool changing_ = false;
    int downloadProgress_ = -1;
};

} // namespace Veyra::Zentrix::Services
