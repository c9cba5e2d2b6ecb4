// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/ArchiSteamFarmService.h"

#include <QCryptographicHash>

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/BotTexts.h"
#include "plugins/card-farming-bot/services/SharedInfo.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/base/system/File.h"
#include "common/base/system/ProcessIdentity.h"
#include "common/core/common/AbruptEnd.h"
#include "common/core/repositories/ISecureStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include "common/core/common/SignalWait.h"
#include <qcoro/qcorotimer.h>

#include <csignal>

namespace Veyra::Zentrix::Services {

using namespace ArchiSteamFarm;
using Settings::VUZSettings;

namespace {

bool IsPortInUse(int port)
{
    QTcpServer probe;
    return !probe.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
}

QString NormalizedUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return {};
    }
    QString path = url.adjusted(QUrl::NormalizePathSegments).path();
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    url.setPath(path);
    return url.toString(QUrl::FullyEncoded);
}

// The root address of the first endpoint (in the file's order) that serves plain HTTP where this
// computer reaches it: a loopback address, or all addresses (then reached on the loopback
// address of the same family). Empty when none does.
QString FollowedEndpoint(const Json& endpoints)
{
    for (const auto& [name, endpoint] : endpoints.items()) {
        if (!endpoint.is_object() || !endpoint.contains("Url") || !endpoint["Url"].is_string()) {
            continue;
        }
        // Kestrel's wildcard hosts are not host names a URL parser takes.
        QString text = QString::fromStdString(endpoint["Url"].get<std::string>()).trimmed();
        bool everywhere = false;
        for (const QString& wildcard : {QStringLiteral("//*:"), QStringLiteral("//+:")}) {
            if (text.contains(wildcard)) {
                text.replace(wildcard, QStringLiteral("//0.0.0.0:"));
            }
        }
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(u"http", Qt::CaseInsensitive) != 0 || url.port() <= 0) {
            continue;
        }
        const QString host = url.host();
        QHostAddress address;
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
            address = QHostAddress(QHostAddress::LocalHost);
        } else if (!address.setAddress(host)) {
            continue;
        }
        if (address == QHostAddress(QHostAddress::AnyIPv4)) {
            address = QHostAddress(QHostAddress::LocalHost);
            everywhere = true;
        } else if (address == QHostAddress(QHostAddress::AnyIPv6)) {
            address = QHostAddress(QHostAddress::LocalHostIPv6);
            everywhere = true;
        }
        if (!everywhere && !address.isLoopback()) {
            continue;
        }
        const QString shown =
            address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']' : address.toString();
        return QStringLiteral("http://") + shown + u':' + QString::number(url.port());
    }
    return {};
}

} // namespace

ArchiSteamFarmServiceImpl::ArchiSteamFarmServiceImpl(std::shared_ptr<ArchiSteamFarmWebApiServiceImpl> api,
                                                     std::shared_ptr<Common::ISecureStorage> storage,
                                                     BotProcessHooks hooks, BotProcessOptions options, QObject* parent)
    : QObject(parent), api_(std::move(api)), storage_(std::move(storage)), hooks_(std::move(hooks)), options_(options)
{
    silence_.setSingleShot(true);
    silence_.setInterval(options_.PromptSilence);
    connect(&silence_, &QTimer::timeout, this, &ArchiSteamFarmServiceImpl::OnSilence);
    abruptEnd_ = Common::AbruptEnd::Add([this] { EndAtOnce(); });
}

ArchiSteamFarmServiceImpl::~ArchiSteamFarmServiceImpl()
{
    Common::AbruptEnd::Remove(abruptEnd_);
    KillStartedProcess();
}

void ArchiSteamFarmServiceImpl::EndAtOnce()
{
    if (!processId_ || !process_ || !launched_) {
        return;
    }
    if (const auto bot = Common::ProcessHandle::OpenStarted(launched_->ProcessId, launched_->StartTicks);
        bot.IsOpen() && bot.End(options_.ExitGrace)) {
        RemoveRunningRecord();
    }
}

void ArchiSteamFarmServiceImpl::KillStartedProcess()
{
    QProcess* process = std::exchange(process_, nullptr);
    ipcReady_ = false;
    if (process) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
        RemoveRunningRecord();
    }
}

namespace {

// The bot a record names, open only while it still is that process; not open without a record.
// Its id and start time name it within the boot that wrote the record. Once the bot answered, the
// program it ran then must still be the one it runs; before, the process may still be a start
// script that later exec'd the bot, and its id and start time alone tell it (a record without its
// boot, as earlier versions wrote them, needs the program file it names as well).
Common::ProcessHandle OpenRecordedBot(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    const auto text =
        Common::ReadRegularFile(QFile::encodeName(path).toStdString(), {.NoFollow = true, .MaxSize = 64 * 1024});
    if (!text) {
        return {};
    }
    const Json record = Json::parse(text.Value(), nullptr, false);
    if (!record.is_object()) {
        return {};
    }
    const auto number = [&](const char* name) -> std::optional<std::int64_t> {
        const auto found = record.find(name);
        if (found == record.end() || !found->is_number_integer()) {
            return std::nullopt;
        }
        return found->get<std::int64_t>();
    };
    const auto id = number("ProcessId");
    const auto start = number("StartTicks");
    const auto executable = record.find("Executable");
    if (!id || !start || *start <= 0 || executable == record.end() || !executable->is_string()) {
        return {};
    }
    const auto answered = record.find("Answered");
    const auto boot = record.find("BootId");
    const bool sameBoot = boot != record.end() && boot->is_string() && !boot->get<std::string>().empty() &&
                          boot->get<std::string>() == Common::ReadBootId();
    if (sameBoot && answered != record.end() && answered->is_boolean() && !answered->get<bool>()) {
        return Common::ProcessHandle::OpenStarted(*id, static_cast<std::uint64_t>(*start));
    }
    if (boot != record.end() && !sameBoot) {
        return {}; // another boot's: its id and start time name nothing now
    }
    return Common::ProcessHandle::OpenRecorded(
        {*id, static_cast<std::uint64_t>(*start), executable->get<std::string>()});
}

} // namespace

void ArchiSteamFarmServiceImpl::WriteRunningRecord(const Common::ProcessIdentity& identity, bool answered)
{
    if (options_.RunningRecordPath.isEmpty()) {
        return;
    }
    const Json record = {{"ProcessId", identity.ProcessId},
                         {"StartTicks", identity.StartTicks},
                         {"BootId", Common::ReadBootId()},
                         {"Executable", identity.Executable},
                         {"Answered", answered}};
    const QString folder = QFileInfo(options_.RunningRecordPath).absolutePath();
    QDir().mkpath(folder);
    const auto written =
        Common::ReplaceFileAtomically(QFile::encodeName(options_.RunningRecordPath).toStdString(), record.dump());
    if (!written && hooks_.LogError) {
        hooks_.LogError(QStringLiteral("The running bot could not be recorded: ") +
                        QString::fromStdString(written.Error().Message));
    }
}

void ArchiSteamFarmServiceImpl::ConfirmRunningRecord()
{
    // The program the bot runs now it answers: a start script has exec'd it by then.
    if (!launched_) {
        return;
    }
    const auto now = Common::IdentifyProcess(launched_->ProcessId);
    if (now && now->StartTicks == launched_->StartTicks) {
        launched_ = *now;
        WriteRunningRecord(*now, true);
    }
}

void ArchiSteamFarmServiceImpl::RemoveRunningRecord()
{
    if (!options_.RunningRecordPath.isEmpty()) {
        QFile::remove(options_.RunningRecordPath);
    }
}

void ArchiSteamFarmServiceImpl::EndLeftOverBot()
{
    if (process_) {
        return; // the record is this run's own bot
    }
    const Common::ProcessHandle bot = OpenRecordedBot(options_.RunningRecordPath);
    if (bot.IsOpen()) {
        bot.End(options_.ExitGrace);
    }
    RemoveRunningRecord();
}

QCoro::Task<> ArchiSteamFarmServiceImpl::EndLeftOverBotAsync()
{
    const Common::ProcessHandle bot = OpenRecordedBot(options_.RunningRecordPath);
    if (bot.IsOpen()) {
        if (hooks_.LogError) {
            hooks_.LogError(QStringLiteral("Ending the bot an earlier run left running."));
        }
        for (const int signal : {SIGTERM, SIGKILL}) {
            bot.Signal(signal);
            const auto deadline =
                std::chrono::steady_clock::now() + (signal == SIGTERM ? options_.ExitGrace : std::chrono::seconds(5));
            while (!bot.HasEnded() && std::chrono::steady_clock::now() < deadline) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            }
            if (bot.HasEnded()) {
                break;
            }
        }
    }
    RemoveRunningRecord();
}

int ArchiSteamFarmServiceImpl::CurrentIPCPortValue()
{
    if (portCache_ != 0) {
        return portCache_;
    }
    int port = VUZSettings::IPCPortId().Value();
    if (port < 1 || port > 65535) {
        port = 6242;
    }
    portCache_ = port;
    if (!VUZSettings::IPCPortOccupiedRandom().Value() || !IsPortInUse(port)) {
        return portCache_;
    }
    QTcpServer free;
    if (free.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        portCache_ = free.serverPort();
    }
    return portCache_;
}

QString ArchiSteamFarmServiceImpl::IPCRootUrl()
{
    if (!followedRoot_.isEmpty()) {
        return followedRoot_;
    }
    return QStringLiteral("http://127.0.0.1:") + QString::number(CurrentIPCPortValue());
}

QString ArchiSteamFarmServiceImpl::GetIPCUrl()
{
    followedRoot_.clear();
    const QString root = IPCRootUrl();
    const QString home = SharedInfo::HomeDirectory();
    const std::string file = QString(home + QStringLiteral("/config/IPC.config")).toStdString();
    Common::AtomicReplaceOptions replace;
    replace.BackupPath = file + ".bak";
    if (!QFileInfo::exists(QString::fromStdString(file))) {
        const std::string text = IPCConfigJson(root.toStdString()).dump();
        if (const auto written = Common::ReplaceFileAtomically(file, text, replace); !written) {
            throw std::runtime_error(written.Error().Message);
        }
        return root;
    }
    auto content = Common::ReadRegularFile(file, {.NoFollow = false, .MaxSize = 1024 * 1024});
    if (!content) {
        throw std::runtime_error(content.Error().Message);
    }
    std::optional<Json> document = ArchiSteamFarmJson::ParseFirstValue(content.Value());
    if (!document || !document->is_object()) {
        throw std::runtime_error("IPC.config does not hold a JSON object.");
    }
    const Json* endpoints = &*document;
    for (const char* member : {"Kestrel", "Endpoints"}) {
        if (!endpoints->is_object() || !endpoints->contains(member)) {
            return root; // no endpoints there: the bot's own rules apply, the file stays as it is
        }
        endpoints = &(*endpoints)[member];
    }
    if (endpoints->is_object() && !endpoints->contains("Http") && !endpoints->empty()) {
        // Endpoints of the person's own names: followed as they are, the file untouched.
        followedRoot_ = FollowedEndpoint(*endpoints);
        if (followedRoot_.isEmpty()) {
            throw BotStartRefused(BotTexts::NoLoopbackEndpoint().toStdString());
        }
        return followedRoot_;
    }
    const Json* node = endpoints;
    for (const char* member : {"Http", "Url"}) {
        if (!node->is_object() || !node->contains(member)) {
            return root; // no address there: the bot's own rules apply, the file stays as it is
        }
        node = &(*node)[member];
    }
    if (node->is_object() || node->is_array()) {
        throw std::runtime_error("The address in IPC.config is not text.");
    }
    if (!node->is_string()) {
        return root;
    }
    const QString current = QString::fromStdString(node->get<std::string>());
    if (NormalizedUrl(current).isEmpty() || NormalizedUrl(current) == NormalizedUrl(root)) {
        return root;
    }
    (*document)["Kestrel"]["Endpoints"]["Http"]["Url"] = root.toStdString();
    if (const auto written = Common::ReplaceFileAtomically(file, document->dump(2) + "\n", replace); !written) {
        throw std::runtime_error(written.Error().Message);
    }
    return root;
}

QStringList ArchiSteamFarmServiceImpl::StartArguments() const
{
    return {QStringLiteral("--PROCESS-REQUIRED")};
}

QProcessEnvironment ArchiSteamFarmServiceImpl::StartEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (cryptKey_ && !cryptKey_->isEmpty()) {
        environment.insert(QString::fromLatin1(CryptKeyVariable), *cryptKey_);
    }
    return environment;
}

QCoro::Task<> ArchiSteamFarmServiceImpl::PrepareIPCPasswordAsync()
{
    // The bot program's global configuration says whether its interface wants a password.
    QString password;
    EHashingMethod format = EHashingMethod::PlainText;
    const std::string file = QString(SharedInfo::HomeDirectory() + QStringLiteral("/config/ASF.json")).toStdString();
    if (auto content = Common::ReadRegularFile(file, {.NoFollow = false, .MaxSize = 4 * 1024 * 1024})) {
        try {
            if (auto config = ArchiSteamFarmJson::Deserialize<GlobalConfig>(content.Value());
                config && config->IPCPassword) {
                password = QString::fromStdString(*config->IPCPassword);
                format = config->IPCPasswordFormat;
            }
        } catch (const std::exception&) {
            if (hooks_.LogError) {
                hooks_.LogError(QStringLiteral("ASF.json cannot be read; the interface is used without password."));
            }
        }
    }
    askedPassword_ = false;
    if (password.isEmpty() || format == EHashingMethod::PlainText) {
        UsePassword(password);
        co_return;
    }
    // What the file holds is a hash: sending it would only count as a wrong password. The plain
    // one is kept sealed in secure storage once the person gave it.
    const QString key = QString::fromLatin1(IPCPasswordStorageKey);
    std::optional<QString> plain;
    if (storage_) {
        plain = co_await storage_->GetAsync(key);
    }
    const auto name = EnumName(format);
    const QString why =
        BotTexts::IPCPasswordHashed(name ? QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()))
                                         : QString::number(static_cast<int>(format)));
    if ((!plain || plain->isEmpty()) && hooks_.AskIPCPassword) {
        plain = co_await hooks_.AskIPCPassword(why);
        if (plain && !plain->isEmpty() && storage_) {
            co_await storage_->SetAsync(key, std::optional<QString>(*plain));
        }
    }
    if (!plain || plain->isEmpty()) {
        throw BotStartRefused(why.toStdString());
    }
    askedPassword_ = true;
    UsePassword(*plain);
}

void ArchiSteamFarmServiceImpl::UsePassword(const QString& password)
{
    currentPassword_ = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    if (currentPassword_ != refusedPassword_)
        SetStartRefusal(QString());
    api_->SetIPCPassword(password);
}

void ArchiSteamFarmServiceImpl::SetStartRefusal(QString text)
{
    if (text == startRefusal_)
        return;
    startRefusal_ = std::move(text);
    if (startRefusal_.isEmpty())
        refusedPassword_.clear();
    emit StartRefusalChanged();
}

QCoro::Task<std::pair<QString, bool>> ArchiSteamFarmServiceImpl::StartAsync()
{
    if (process_ || starting_) {
        co_return std::pair{process_ && ipcReady_ ? IPCRootUrl() : QString(), process_ && ipcReady_};
    }
    starting_ = true;
    reasonShown_ = false;
    std::pair<QString, bool> result{QString(), false};
    bool failed = false;
    QString reason;
    try {
        if (keyUnread_) {
            if (!cryptKey_ || cryptKey_->isEmpty()) {
                if (storage_) {
                    const auto stored = co_await storage_->GetBytesAsync(QString::fromLatin1(CryptKeyStorageKey));
                    if (stored && !stored->isEmpty()) {
                        cryptKey_ = QString::fromUtf8(*stored);
                    }
                }
            }
            keyUnread_ = false;
        }
        result = co_await StartProcessAsync();
        if (!result.second) {
            failed = true;
        } else {
            ipcReady_ = true;
        }
    } catch (const BotStartRefused& e) {
        // The person is told why, in place of the general message.
        reason = QString::fromUtf8(e.what());
        failed = true;
    } catch (const std::exception& e) {
        if (hooks_.LogError) {
            hooks_.LogError(QStringLiteral("StartAsync: ") + QString::fromUtf8(e.what()));
        }
        failed = true;
    }
    starting_ = false;
    if (failed) {
        if (hooks_.LogError && !reason.isEmpty()) {
            hooks_.LogError(QStringLiteral("StartAsync: ") + reason);
        }
        if (hooks_.ErrorToast && !reasonShown_) {
            hooks_.ErrorToast(reason.isEmpty() ? BotTexts::StartFail() : reason);
        }
        reasonShown_ = false;
        co_await StopAsync();
        co_return std::pair{QString(), false};
    }
    co_return result;
}

QCoro::Task<std::pair<QString, bool>> ArchiSteamFarmServiceImpl::StartProcessAsync()
{
    const QString executable = SharedInfo::VUZExecuteFilePath();
    if (executable.isEmpty()) {
        if (hooks_.ErrorToast) {
            hooks_.ErrorToast(BotTexts::SelectVUZExePath());
        }
        co_return std::pair{QString(), false};
    }
    if (VUZSettings::CheckArchiSteamFarmExe().Value()) {
        const bool safe = hooks_.CheckExecutable ? co_await hooks_.CheckExecutable(executable) : false;
        if (!safe) {
            if (hooks_.ErrorToast) {
                hooks_.ErrorToast(BotTexts::ExecuteFileUnsafe());
            }
            co_return std::pair{QString(), false};
        }
    }
    const QString root = GetIPCUrl();
    api_->SetIPCUrl(root);
    co_await PrepareIPCPasswordAsync();
    // Two bots on the same accounts sign each other out.
    co_await EndLeftOverBotAsync();

    auto* process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(StartArguments());
    process->setProcessEnvironment(StartEnvironment());
    process->setWorkingDirectory(SharedInfo::HomeDirectory());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::readyReadStandardOutput, this, &ArchiSteamFarmServiceImpl::OnStandardOutput);
    connect(process, &QProcess::readyReadStandardError, this, &ArchiSteamFarmServiceImpl::OnStandardError);
    connect(process, &QProcess::finished, this, [this, process] {
        if (process_ == process) {
            RemoveRunningRecord();
            process_ = nullptr;
            ipcReady_ = false;
            awaitingInput_ = false;
            silence_.stop();
            process->deleteLater();
            emit ProcessEnded();
        }
    });
    out_.Clear();
    err_.Clear();
    awaitingInput_ = false;
    process_ = process;
    process->start();
    if (!co_await Veyra::Common::WaitForProcessStarted(process, std::chrono::seconds(30))) {
        throw std::runtime_error("The bot program could not be started: " + process->errorString().toStdString());
    }
    processId_ = process->processId();
    launched_ = Common::IdentifyProcess(*processId_);
    if (launched_) {
        WriteRunningRecord(*launched_, false);
    }
    const bool ready = co_await WaitForReadinessAsync(process);
    if (ready && process == process_) {
        ConfirmRunningRecord();
    }
    co_return std::pair{root, ready};
}

QCoro::Task<bool> ArchiSteamFarmServiceImpl::WaitForReadinessAsync(QPointer<QProcess> process)
{
    // Ready means the bot answered on its interface; a listener of another program holding the
    // port does not answer with the bot's envelope.
    const auto deadline = std::chrono::steady_clock::now() + options_.ReadinessTimeout;
    while (process && process == process_ && process->state() == QProcess::Running) {
        try {
            const ApiRsp<VUZResponse> reply = co_await api_->Get();
            if (reply.IsSuccess() && reply.Content) {
                SetStartRefusal(QString());
                co_return true;
            }
        } catch (const std::exception&) {
            // not listening yet
        }
        if (api_->IsRefused()) {
            // Asking again would only count as more wrong passwords, up to the bot's ban. The
            // refusal was shown; a password the person gave is asked for again next time.
            reasonShown_ = true;
            // The page keeps saying why once the toast is gone.
            SetStartRefusal(api_->RefusedMessage());
            refusedPassword_ = currentPassword_;
            if (askedPassword_ && api_->RefusedCode() == 401 && storage_) {
                co_await storage_->SetAsync(QString::fromLatin1(IPCPasswordStorageKey), std::optional<QByteArray>());
            }
            co_return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw BotStartRefused(
                BotTexts::NoAnswer(
                    IPCRootUrl(),
                    static_cast<int>(std::chrono::ceil<std::chrono::seconds>(options_.ReadinessTimeout).count()))
                    .toStdString());
        }
        co_await QCoro::sleepFor(options_.ReadinessInterval);
    }
    co_return false;
}

QCoro::Task<> ArchiSteamFarmServiceImpl::StopAsync()
{
    ipcReady_ = false;
    QPointer<QProcess> process = std::exchange(process_, nullptr);
    if (!process) {
        co_return;
    }
    silence_.stop();
    awaitingInput_ = false;
    // The exit request runs on its own; the process is awaited for the grace either way.
    [](std::shared_ptr<ArchiSteamFarmWebApiServiceImpl> api) -> QCoro::Task<> {
        try {
            co_await api->Exit();
        } catch (...) {
        }
    }(api_);
    if (process && process->state() != QProcess::NotRunning) {
        const bool ended = co_await Veyra::Common::WaitForProcessFinished(process.data(), options_.ExitGrace);
        if (!ended && process && process->state() != QProcess::NotRunning) {
            process->kill();
            co_await Veyra::Common::WaitForProcessFinished(process.data(), std::chrono::milliseconds(5000));
        }
    }
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
    RemoveRunningRecord();
    emit ProcessEnded();
}

void ArchiSteamFarmServiceImpl::Emit(const QString& text)
{
    if (!text.isEmpty()) {
        emit OnConsoleWirteLine(text);
    }
}

void ArchiSteamFarmServiceImpl::OnStandardOutput()
{
    if (!process_) {
        return;
    }
    awaitingInput_ = false;
    out_.Feed(process_->readAllStandardOutput(),
              [this](const QByteArray& line) { Emit(QString::fromLocal8Bit(line)); });
    silence_.start();
}

void ArchiSteamFarmServiceImpl::OnSilence()
{
    if (out_.HasPending()) {
        Emit(QString::fromLocal8Bit(out_.TakePending()));
        awaitingInput_ = true;
    }
    if (ipcReady_) {
        emit SilenceWhileReady();
    }
}

void ArchiSteamFarmServiceImpl::OnStandardError()
{
    if (!process_) {
        return;
    }
    err_.Feed(process_->readAllStandardError(), [this](const QByteArray& raw) {
        const QString line = QString::fromLocal8Bit(raw).trimmed();
        if (!line.isEmpty() && hooks_.LogError) {
            hooks_.LogError(QStringLiteral("VUZ stderr: ") + line);
        }
    });
}

std::optional<QString> ArchiSteamFarmServiceImpl::NotReadyMessage() const
{
    if (!process_) {
        return BotTexts::RequirRunVUZ();
    }
    if (!ipcReady_) {
        return BotTexts::IPCIsReadyFalse();
    }
    return std::nullopt;
}

#define LUMORA_BOT_REQUIRE_READY(result)                                                                               \
    if (const auto message = NotReadyMessage()) {                                                                      \
        if (hooks_.ErrorToast) {                                                                                       \
            hooks_.ErrorToast(*message);                                                                               \
        }                                                                                                              \
        co_return result;                                                                                              \
    }

QCoro::Task<> ArchiSteamFarmServiceImpl::ShellMessageInput(QString text)
{
    if (!process_) {
        co_return;
    }
    if (awaitingInput_) {
        process_->write(text.toLocal8Bit() + '\n');
        co_return;
    }
    if (text.startsWith(u'/')) {
        const QString rest = text.mid(1).trimmed();
        if (rest.isEmpty()) {
            co_return;
        }
        text = QStringLiteral("!") + rest;
    }
    const std::optional<QString> result = co_await ExecuteCommandAsync(text);
    if (result && !result->isEmpty()) {
        emit OnConsoleWirteLine(QStringLiteral("\r\n") + *result);
    }
}

QCoro::Task<std::optional<QString>> ArchiSteamFarmServiceImpl::ExecuteCommandAsync(QString command)
{
    LUMORA_BOT_REQUIRE_READY(std::optional<QString>(QString()))
    if (command.isEmpty()) {
        co_return QString();
    }
    const ApiRsp<std::string> reply = co_await api_->CommandPost(CommandRequest(command.toStdString()));
    if (reply.IsSuccess() && reply.Content) {
        co_return QString::fromStdString(*reply.Content);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<BotMap>> ArchiSteamFarmServiceImpl::GetReadOnlyAllBots()
{
    LUMORA_BOT_REQUIRE_READY(std::optional<BotMap>())
    const ApiRsp<BotMap> reply = co_await api_->BotGet(QStringLiteral("ASF"));
    co_return reply.Content;
}

QCoro::Task<std::optional<GlobalConfig>> ArchiSteamFarmServiceImpl::GetGlobalConfig()
{
    LUMORA_BOT_REQUIRE_READY(std::optional<GlobalConfig>())
    const ApiRsp<VUZResponse> reply = co_await api_->Get();
    if (reply.IsSuccess() && reply.Content) {
        co_return reply.Content->GlobalConfig;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ArchiSteamFarmServiceImpl::SaveGlobalConfig(GlobalConfig config)
{
    LUMORA_BOT_REQUIRE_READY(false)
    VUZRequest request;
    request.GlobalConfig = std::move(config);
    const ApiRsp<> reply = co_await api_->Post(std::move(request));
    if (reply.IsSuccess() && hooks_.InfoToast) {
        hooks_.InfoToast(QStringLiteral("SaveGlobalConfig  True"));
    }
    co_return reply.IsSuccess();
}

QCoro::Task<bool> ArchiSteamFarmServiceImpl::SaveBot(QString name, BotConfig config)
{
    LUMORA_BOT_REQUIRE_READY(false)
    BotRequest request;
    request.BotConfig = std::move(config);
    const ApiRsp<> reply = co_await api_->BotPost(std::move(name), std::move(request));
    co_return reply.IsSuccess();
}

#define LUMORA_BOT_FORWARD(Function, Call)                                                                             \
    QCoro::Task<ApiRsp<>> ArchiSteamFarmServiceImpl::Function(QString names, Common::CancellationToken token)          \
    {                                                                                                                  \
        if (const auto message = NotReadyMessage()) {                                                                  \
            if (hooks_.ErrorToast) {                                                                                   \
                hooks_.ErrorToast(*message);                                                                           \
            }                                                                                                          \
            co_return ApiRsp<>(ApiRspCode::Fail, message->toStdString());                                              \
        }                                                                                                              \
        co_return co_await api_->Call(std::move(names), token);                                                        \
    }
LUMORA_BOT_FORWARD(BotStartAsync, StartPost)
LUMORA_BOT_FORWARD(BotStopAsync, StopPost)
LUMORA_BOT_FORWARD(BotResumeAsync, ResumePost)
LUMORA_BOT_FORWARD(BotDeleteAsync, BotDelete)
#undef LUMORA_BOT_FORWARD

QCoro::Task<ApiRsp<>> ArchiSteamFarmServiceImpl::BotPauseAsync(QString names, BotPauseRequest request,
                                                               Common::CancellationToken token)
{
    if (const auto message = NotReadyMessage()) {
        if (hooks_.ErrorToast) {
            hooks_.ErrorToast(*message);
        }
        co_return ApiRsp<>(ApiRspCode::Fail, message->toStdString());
    }
    co_return co_await api_->PausePost(std::move(names), request, token);
}

QCoro::Task<> ArchiSteamFarmServiceImpl::SetEncryptionKeyAsync()
{
    if (!hooks_.AskCryptKey) {
        co_return;
    }
    const std::optional<QString> answer = co_await hooks_.AskCryptKey();
    if (!answer) {
        co_return; // cancelled: nothing changes
    }
    const QString key = QString::fromLatin1(CryptKeyStorageKey);
    if (answer->isEmpty()) {
        if (storage_) {
            co_await storage_->SetAsync(key, std::optional<QByteArray>());
        }
        cryptKey_.reset();
    } else {
        if (storage_) {
            co_await storage_->SetAsync(key, answer->toUtf8());
        }
        cryptKey_ = *answer;
    }
    keyUnread_ = false;
    if (hooks_.InfoToast) {
        hooks_.InfoToast(BotTexts::EffectiveAfterRestart());
    }
}

} // namespace Veyra::Zentrix::Services
