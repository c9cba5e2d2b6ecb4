// SPDX-License-Identifier: GPL-3.0-or-later
// The process control of the card-farming bot: the one bot process this program started. A
// start prepares the bot's local HTTP interface (the port, "IPC.config"), launches the
// executable with an argument vector, turns its output into console lines, and waits until the
// bot answers GET Api/ASF: a port taken by another program is not a ready bot. A start while
// the bot runs does nothing. A stop asks the bot to exit over its interface and kills the
// process it started (by its handle, never by name) when it has not ended within the exit grace.
// The bot it runs is recorded in a file while it runs (id, start time and boot; the program it
// runs is read again once it answers, as a start script exec's the bot); a bot an earlier run left
// behind after a crash is ended before the next one starts, and at the exit.
//
// Output: each line with its terminator (a line too long is cut, BotConsoleLines); a partial
// line followed by the prompt silence is flushed and marks the bot as waiting for typed input,
// which then goes to the bot's standard input instead of its command endpoint. Lines on the error
// stream are logged, not fatal.
//
// UI thread: every member runs on the thread that owns the object.
#pragma once

#include "plugins/card-farming-bot/services/ArchiSteamFarmWebApiService.h"
#include "plugins/card-farming-bot/services/BotConsoleLines.h"

#include "common/base/system/ProcessIdentity.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Veyra::Common {
class ISecureStorage;
}

namespace Veyra::Zentrix::Services {

struct BotProcessOptions {
    std::chrono::milliseconds ReadinessTimeout{60000};
    std::chrono::milliseconds ReadinessInterval{1000};
    std::chrono::milliseconds ExitGrace{3000};
    std::chrono::milliseconds PromptSilence{3000};
    // The file that records the bot this object started (its id, start time and program file)
    // while it runs, so that a later run can end a bot a crash left behind; empty: none.
    QString RunningRecordPath;
};

// What the process control shows or logs; the plugin wires these to the host's toasts and log.
struct BotProcessHooks {
    std::function<void(const QString& text)> ErrorToast;
    std::function<void(const QString& text)> InfoToast;
    std::function<void(const QString& text)> LogError;
    // Asks the user for the crypt key; nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> AskCryptKey;
    // Asks the user for the bot's plain IPC password (the text says why); nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString why)> AskIPCPassword;
    // The integrity check of the executable before a start (when the setting asks for it).
    std::function<QCoro::Task<bool>(const QString& executable)> CheckExecutable;
};

// A start the program refuses, with the reason the person is shown (in the UI's language).
class BotStartRefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ArchiSteamFarmServiceImpl : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* CryptKeyStorageKey = "VUZ_CRYPTKEY";
    // The plain IPC password the user typed for a bot whose configuration keeps it hashed.
    static constexpr const char* IPCPasswordStorageKey = "VUZ_IPCPASSWORD";
    // ArchiSteamFarm's environment variable for its crypt key (as --cryptkey on its command line).
    static constexpr const char* CryptKeyVariable = "ASF_CRYPTKEY";

    ArchiSteamFarmServiceImpl(std::shared_ptr<ArchiSteamFarmWebApiServiceImpl> api,
                              std::shared_ptr<Common::ISecureStorage> storage, BotProcessHooks hooks,
                              BotProcessOptions options = {}, QObject* parent = nullptr);
    ~ArchiSteamFarmServiceImpl() override;

    // (root address, ready). A failed start is reported, the bot stopped and ("", false) returned.
    QCoro::Task<std::pair<QString, bool>> StartAsync();
    QCoro::Task<> StopAsync();
    // Ends the bot at once (host exit): kills the process this object started, if any.
    void KillStartedProcess();
    // Ends the bot this object started without touching a QObject or needing the event loop (the
    // program ends at once: its display went): SIGTERM, the exit grace, then SIGKILL.
    void EndAtOnce();
    // Ends a bot an earlier run of the program started and left running (it crashed or was
    // killed): only the process the record names, while its id, start time and program file still
    // match and it is this user's. SIGTERM, the exit grace, then SIGKILL. Blocks (host exit).
    void EndLeftOverBot();

    QProcess* VUZProcess() const { return process_; }
    std::optional<qint64> VUZProcessId() const { return processId_; }
    bool IsIPCReady() const { return ipcReady_; }
    bool IsAwaitingInput() const { return awaitingInput_; }
    // Why the last start was turned away by the bot (a wrong IPC password, or this computer
    // banned), for the page to keep saying after the toast: it stays until a start brings a
    // different password, or the bot answers. Empty when none.
    QString StartRefusal() const { return startRefusal_; }

    QCoro::Task<> ShellMessageInput(QString text);
    QCoro::Task<std::optional<QString>> ExecuteCommandAsync(QString command);
    QCoro::Task<std::optional<ArchiSteamFarm::BotMap>> GetReadOnlyAllBots();
    QCoro::Task<std::optional<ArchiSteamFarm::GlobalConfig>> GetGlobalConfig();
    QCoro::Task<bool> SaveGlobalConfig(ArchiSteamFarm::GlobalConfig config);
    QCoro::Task<bool> SaveBot(QString name, ArchiSteamFarm::BotConfig config);
    QCoro::Task<ApiRsp<>> BotStartAsync(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotStopAsync(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotResumeAsync(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotDeleteAsync(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotPauseAsync(QString names, ArchiSteamFarm::BotPauseRequest request,
                                        Common::CancellationToken token = {});

    // Asks for the crypt key: a key is stored in secure storage and used from the next start;
    // an empty answer removes the stored key; a cancelled dialog changes nothing.
    QCoro::Task<> SetEncryptionKeyAsync();

    QString IPCRootUrl();
    // The configured port, or a free one when it is taken and the setting allows; chosen once.
    int CurrentIPCPortValue();

    // The address the bot serves its interface on. A missing "config/IPC.config" under the bot's
    // folder is created for the root address; one with this program's own endpoint
    // ("Kestrel.Endpoints.Http") gets only its address replaced by the root (atomically, with a
    // backup). One with endpoints of other names, as the bot program's documentation writes
    // them, is followed as it is: the first HTTP endpoint on a loopback address (127.0.0.1,
    // [::1], localhost, or all addresses) is the address; BotStartRefused when none is. Throws
    // on a file that is not a JSON object or whose address is not text.
    QString GetIPCUrl();

    // The arguments the bot is started with. They hold no secret: every user of the computer
    // reads a process's command line.
    QStringList StartArguments() const;
    // The environment the bot is started with: ours, and the crypt key (when one is set) in the
    // bot program's own variable for it. A process's environment is readable only by its user
    // and root.
    QProcessEnvironment StartEnvironment() const;

signals:
    void OnConsoleWirteLine(const QString& text);
    // A prompt silence passed while the bot's interface is up (the bot list may have changed).
    void SilenceWhileReady();
    // The bot process ended (by itself or by a stop).
    void ProcessEnded();
    void StartRefusalChanged();

private:
    QCoro::Task<std::pair<QString, bool>> StartProcessAsync();
    // EndLeftOverBot without blocking the thread.
    QCoro::Task<> EndLeftOverBotAsync();
    // The record of the bot this object started: its id, start time, the boot and the program it
    // runs; `answered` once the bot answered on its interface (a start script has exec'd the bot
    // by then), so that the program is read again for the record.
    void WriteRunningRecord(const Common::ProcessIdentity& identity, bool answered);
    void ConfirmRunningRecord();
    void RemoveRunningRecord();
    QCoro::Task<bool> WaitForReadinessAsync(QPointer<QProcess> process);
    // The not-ready message when the bot is not running or not ready, else nothing.
    std::optional<QString> NotReadyMessage() const;
    void OnStandardOutput();
    void OnStandardError();
    void OnSilence();
    void Emit(const QString& text);
    // Hands the bot's IPC password to the interface client: the configuration's own, or, when it
    // keeps it hashed, the plain one from secure storage or asked for (then stored there).
    // BotStartRefused (saying why) when a hashed password is not given.
    QCoro::Task<> PrepareIPCPasswordAsync();

    std::shared_ptr<ArchiSteamFarmWebApiServiceImpl> api_;
    std::shared_ptr<Common::ISecureStorage> storage_;
    BotProcessHooks hooks_;
    BotProcessOptions options_;
    QPointer<QProcess> process_;
    std::optional<qint64> processId_;
    // The bot process this object started as it was when recorded.
    std::optional<Common::ProcessIdentity> launched_;
    int portCache_ = 0;
    // The address of the endpoint an IPC.config of the person's own names leads to; empty when
    // the program's own endpoint is used.
    QString followedRoot_;
    // The IPC password came from secure storage or the person (a refusal forgets it).
    bool askedPassword_ = false;
    // The reason a start failed was shown already (the interface client's refusal).
    bool reasonShown_ = false;
    // Hands the password to the interface client; a password other than the refused one lifts
    // StartRefusal.
    void UsePassword(const QString& password);
    void SetStartRefusal(QString text);
    QString startRefusal_;
    // SHA-256 of the password the bot refused (never the password itself).
    QByteArray refusedPassword_;
    QByteArray currentPassword_;
    std::optional<QString> cryptKey_;
    bool keyUnread_ = true;
    bool awaitingInput_ = false;
    bool ipcReady_ = false;
    bool starting_ = false;
    BotConsoleLines out_;
    BotConsoleLines err_;
    QTimer silence_;
    int abruptEnd_ = 0;
};

} // namespace Veyra::Zentrix::Services
