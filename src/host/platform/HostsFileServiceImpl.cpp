// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/HostsFileServiceImpl.h"

#include "common/base/hosts-file/HostsFile.h"

#include "common/base/system/File.h"
#include "common/core/common/Log.h"
#include "ui-kit/texts/Strings.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString HostsLogTag = QStringLiteral("HostsFileS");

QString WriteErrorText()
{
    return QStringLiteral("Error while updating hosts");
}

QString TooLargeText()
{
    return QStringLiteral("The file size is too large");
}

// The file's bytes; none with `error` set when it cannot be read or is above the cap. A missing
// file reads as empty with `missing` set.
std::optional<std::string> ReadHosts(const QString& path, QString* error, bool* missing)
{
    *missing = false;
    struct stat info = {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT) {
            *missing = true;
            return std::string();
        }
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (info.st_size > HostsFileServiceImpl::MaxHostsFileBytes) {
        *error = TooLargeText();
        return std::nullopt;
    }
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = static_cast<std::size_t>(HostsFileServiceImpl::MaxHostsFileBytes);
    auto bytes = Veyra::Common::ReadRegularFile(native.toStdString(), options);
    if (!bytes) {
        *error = bytes.Errno() == EFBIG ? TooLargeText() : QString::fromStdString(bytes.Error().Message);
        return std::nullopt;
    }
    return std::move(bytes).Value();
}

// Whether a folder may hold a link that root follows: one that only root may change.
bool OnlyRootChanges(const std::filesystem::path& folder)
{
    struct stat info = {};
    return ::stat(folder.c_str(), &info) == 0 && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether a rewrite of `path` keeps a symbolic link there and writes the file it ends in. Always
// for a writer that is not root. Root follows a chain of links only where every link of it and
// the file it ends in lie in folders that only root may change: a link that another user could
// plant or turn would send root's write anywhere, so there the link itself is replaced.
bool KeepsLink(const std::string& path)
{
    if (::geteuid() != 0) {
        return true;
    }
    std::filesystem::path current = std::filesystem::absolute(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (!OnlyRootChanges(current.parent_path())) {
            return false;
        }
        struct stat info = {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            return false;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return false;
}

bool WriteHosts(const QString& path, std::string_view bytes, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    Veyra::Common::AtomicReplaceOptions options;
    options.KeepLink = KeepsLink(native.toStdString());
    struct stat info = {};
    options.Mode = ::stat(native.constData(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    const auto written = Veyra::Common::ReplaceFileAtomically(native.toStdString(), bytes, options);
    if (!written) {
        *error = QString::fromStdString(written.Error().Message);
        return false;
    }
    return true;
}

} // namespace

HostsFileServiceImpl::HostsFileServiceImpl(QString hostsPath, ForwardSource forward, ResetDialogs dialogs)
    : hostsPath_(std::move(hostsPath)), forward_(std::move(forward)), dialogs_(std::move(dialogs))
{
}

namespace {
std::mutex systemHostsPathMutex;
QString systemHostsPathForTesting; // guarded by systemHostsPathMutex
} // namespace

QString HostsFileServiceImpl::SystemHostsPath()
{
    std::lock_guard lock(systemHostsPathMutex);
    return systemHostsPathForTesting.isEmpty() ? QStringLiteral("/etc/hosts") : systemHostsPathForTesting;
}

void HostsFileServiceImpl::SetSystemHostsPathForTesting(const QString& path)
{
    std::lock_guard lock(systemHostsPathMutex);
    systemHostsPathForTesting = path;
}

HostsFileServiceImpl::~HostsFileServiceImpl()
{
    alive_.End();
}

QString HostsFileServiceImpl::DefaultHostsContent()
{
    char name[HOST_NAME_MAX + 1] = {};
    QString host = QStringLiteral("localhost");
    if (::gethostname(name, sizeof(name) - 1) == 0 && name[0] != '\0' &&
        HostsFile::IsValidDomain(std::string_view(name))) {
        host = QString::fromLatin1(name);
    }
    return QStringLiteral("127.0.0.1\tlocalhost\n127.0.1.1\t") + host +
           QStringLiteral("\n\n# The following lines are desirable for IPv6 capable hosts\n"
                          "::1     localhost ip6-localhost ip6-loopback\n"
                          "ff02::1 ip6-allnodes\n"
                          "ff02::2 ip6-allrouters\n");
}

bool HostsFileServiceImpl::WriteDefaultContent(QString* error)
{
    return WriteHosts(hostsPath_, DefaultHostsContent().toStdString(), error);
}

void HostsFileServiceImpl::OpenFile()
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {hostsPath_});
}

void HostsFileServiceImpl::OpenFileDir()
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(hostsPath_).absolutePath()});
}

OperationResult HostsFileServiceImpl::Pass(bool update, const std::vector<Entry>& entries, bool allowRecovery)
{
    OperationResult result(OperationResultType::Error, WriteErrorText());
    QString error;
    bool missing = false;
    std::optional<std::string> text = ReadHosts(hostsPath_, &error, &missing);
    if (!text) {
        result.Message = error;
        return result;
    }
    if (missing) {
        if (!WriteDefaultContent(&error)) {
            result.Message = error;
            return result;
        }
        text = DefaultHostsContent().toStdString();
    }
    HostsFile::Entries list;
    list.reserve(entries.size());
    for (const Entry& entry : entries) {
        list.emplace_back(entry.Domain.toStdString(), entry.Address.toStdString());
    }
    const HostsFile::PassResult pass =
        HostsFile::Handle(*text, update ? HostsFile::Mode::Update : HostsFile::Mode::Remove, list);
    if (!pass.Ok && pass.Code == 5 && allowRecovery) {
        // Duplicated markers: keep the whole file beside it, start from the default content.
        Log::Warn(HostsLogTag, QString::fromStdString(pass.Message));
        if (!WriteHosts(BackupPath(), *text, &error) || !WriteDefaultContent(&error)) {
            result.Message = error;
            return result;
        }
        StopWatcher();
        return Pass(update, entries, false);
    }
    if (!pass.Ok) {
        result.Message = QString::fromStdString(pass.Message);
        return result;
    }
    if (pass.Text != *text && !WriteHosts(hostsPath_, pass.Text, &error)) {
        Log::Error(HostsLogTag, QStringLiteral("UpdateHosts catch. ") + error);
        result.Message = error;
        return result;
    }
    return OperationResult(OperationResultType::Success, QStringLiteral("Hosts file updated"));
}

OperationResultPairs HostsFileServiceImpl::ReadHostsAllLines()
{
    QString error;
    bool missing = false;
    std::optional<std::string> text = ReadHosts(hostsPath_, &error, &missing);
    if (!text) {
        return OperationResultPairs(OperationResult(OperationResultType::Error, error));
    }
    OperationResultPairs result(OperationResult(OperationResultType::Success, QStringLiteral("Hosts file read")));
    for (const auto& [address, domain] : HostsFile::ListMappings(*text)) {
        result.AppendData.emplace_back(QString::fromStdString(address), QString::fromStdString(domain));
    }
    return result;
}

bool HostsFileServiceImpl::ContainsHostsByTag()
{
    QString error;
    bool missing = false;
    const std::optional<std::string> text = ReadHosts(hostsPath_, &error, &missing);
    return text && HostsFile::ContainsBlock(*text);
}

namespace {

// What a forwarded call answers when the elevated process is not there: why not, in the person's
// words where that is known.
OperationResult UnavailableResult(const HostsFileServiceImpl::Elevated& remote)
{
    if (remote.Unavailable.isEmpty()) {
        return IpcCallErrorResult();
    }
    return OperationResult(OperationResultType::Error, remote.Unavailable);
}

} // namespace

OperationResult HostsFileServiceImpl::CheckTakesEffect(OperationResult result,
                                                       const std::vector<QString>& domains) const
{
    if (result.ResultType != OperationResultType::Success && result.ResultType != OperationResultType::Warning) {
        return result;
    }
    QString error;
    bool missing = false;
    const std::optional<std::string> text = ReadHosts(hostsPath_, &error, &missing);
    if (!text) {
        return result;
    }
    std::vector<std::string> names;
    names.reserve(domains.size());
    for (const QString& domain : domains) {
        names.push_back(domain.toStdString());
    }
    const std::vector<HostsFile::Shadow> shadows = HostsFile::FindShadows(*text, names);
    if (shadows.empty()) {
        return result;
    }
    QStringList told;
    for (const HostsFile::Shadow& shadow : shadows) {
        told.append(Resources::Strings::Format(u"Hosts_MappingShadowed___", QString::fromStdString(shadow.Domain),
                                               QString::number(shadow.LineNumber),
                                               QString::fromStdString(shadow.Line)));
    }
    Log::Warn(HostsLogTag, QStringLiteral("Entries that cannot take effect: ") + told.join(QLatin1Char(' ')));
    return OperationResult(OperationResultType::Warning, told.join(QLatin1Char('\n')));
}

OperationResult HostsFileServiceImpl::UpdateLocal(std::vector<Entry> entries)
{
    if (entries.empty()) {
        return OperationResult(OperationResultType::Error, WriteErrorText());
    }
    for (const Entry& entry : entries) {
        if (!HostsFile::IsValidAddress(entry.Address.toStdString()) ||
            !HostsFile::IsValidDomain(entry.Domain.toStdString())) {
            return OperationResult(OperationResultType::ParamError,
                                   QStringLiteral("Not a hosts entry: an IP address and one host name are needed."));
        }
    }
    current_ = entries;
    reapplicationsInARow_ = 0;
    watchGivenUp_ = false;
    OperationResult result = Pass(true, entries);
    StartWatcher();
    std::vector<QString> domains;
    for (const Entry& entry : entries) {
        domains.push_back(entry.Domain);
    }
    return CheckTakesEffect(std::move(result), domains);
}

QCoro::Task<OperationResult> HostsFileServiceImpl::UpdateForwarded(std::map<QString, QString> domainToAddress)
{
    std::vector<QString> domains;
    for (const auto& item : domainToAddress) {
        domains.push_back(item.first);
    }
    const Elevated remote = co_await forward_();
    if (!remote.Service) {
        co_return UnavailableResult(remote);
    }
    // Not a conditional expression around co_await: this compiler corrupts its result.
    OperationResult result = co_await remote.Service->UpdateHosts(std::move(domainToAddress));
    co_return CheckTakesEffect(std::move(result), domains);
}

QCoro::Task<OperationResult> HostsFileServiceImpl::UpdateHosts(std::map<QString, QString> domainToAddress)
{
    if (forward_) {
        co_return co_await UpdateForwarded(std::move(domainToAddress));
    }
    std::vector<Entry> entries;
    for (const auto& [domain, address] : domainToAddress) {
        entries.push_back({domain, address});
    }
    co_return UpdateLocal(std::move(entries));
}

QCoro::Task<OperationResult> HostsFileServiceImpl::UpdateHosts(QString address, QString domain)
{
    // The map is made before the co_await: GCC 12 cannot keep an initializer list's array in a
    // coroutine's frame.
    std::map<QString, QString> one;
    one.emplace(domain, address);
    if (forward_) {
        co_return co_await UpdateForwarded(std::move(one));
    }
    std::vector<Entry> entries;
    entries.push_back({domain, address});
    co_return UpdateLocal(std::move(entries));
}

QCoro::Task<OperationResult> HostsFileServiceImpl::UpdateHosts(std::vector<TextPair> pairs)
{
    // The first pair of a domain counts.
    std::vector<Entry> entries;
    for (const TextPair& pair : pairs) {
        const bool known =
            std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.Domain == pair.second; });
        if (!known) {
            entries.push_back({pair.second, pair.first});
        }
    }
    if (forward_) {
        std::map<QString, QString> map;
        for (const Entry& entry : entries) {
            map.emplace(entry.Domain, entry.Address);
        }
        co_return co_await UpdateForwarded(std::move(map));
    }
    co_return UpdateLocal(std::move(entries));
}

QCoro::Task<OperationResult> HostsFileServiceImpl::RemoveHosts(QString address, QString domain)
{
    if (forward_) {
        const Elevated remote = co_await forward_();
        if (!remote.Service) {
            co_return UnavailableResult(remote);
        }
        // Not a conditional expression around co_await: this compiler corrupts its result.
        OperationResult result = co_await remote.Service->RemoveHosts(std::move(address), std::move(domain));
        co_return result;
    }
    if (domain.isEmpty()) {
        co_return OperationResult(OperationResultType::ParamError, WriteErrorText());
    }
    // A removal sticks: the watcher must not put the domain back.
    std::erase_if(current_, [&](const Entry& e) { return e.Domain == domain; });
    co_return Pass(false, {{domain, address}});
}

QCoro::Task<OperationResult> HostsFileServiceImpl::RemoveHosts(QString domain)
{
    co_return co_await RemoveHosts(QString(), std::move(domain));
}

QCoro::Task<OperationResult> HostsFileServiceImpl::RemoveHostsByTag()
{
    if (forward_) {
        const Elevated remote = co_await forward_();
        if (!remote.Service) {
            co_return UnavailableResult(remote);
        }
        // Not a conditional expression around co_await: this compiler corrupts its result.
        OperationResult result = co_await remote.Service->RemoveHostsByTag();
        co_return result;
    }
    StopWatcher();
    current_.clear();
    co_return Pass(false, {});
}

QCoro::Task<> HostsFileServiceImpl::OnExitRestoreHosts()
{
    if (removedAtExit_) {
        co_return;
    }
    removedAtExit_ = true;
    co_await RemoveHostsByTag();
}

QCoro::Task<bool> HostsFileServiceImpl::ResetFile()
{
    if (forward_) {
        // Asked first: the reset replaces a person's own lines too.
        if (dialogs_.Confirm && !dialogs_.Confirm(BackupPath())) {
            co_return true;
        }
        bool done = false;
        QString detail = QStringLiteral("IPC fail");
        try {
            const Elevated remote = co_await forward_();
            if (!remote.Service) {
                detail = remote.Unavailable.isEmpty() ? detail : remote.Unavailable;
            } else {
                done = co_await remote.Service->ResetFile();
            }
        } catch (const std::exception& failure) {
            Log::Error(HostsLogTag, std::current_exception(), QStringLiteral("ResetFile"));
            detail = QString::fromUtf8(failure.what());
        }
        if (dialogs_.Report) {
            dialogs_.Report(done, done ? BackupPath() : detail);
        }
        co_return done;
    }
    // The file as it was is kept beside it first (one deep, like the recovery from duplicated
    // markers): a reset that could not keep it changes nothing.
    QString error;
    bool missing = false;
    const std::optional<std::string> before = ReadHosts(hostsPath_, &error, &missing);
    if (!before) {
        Log::Error(HostsLogTag,
                   QStringLiteral("ResetFile: the hosts file cannot be read, nothing was changed: ") + error);
        co_return false;
    }
    if (!missing && !WriteHosts(BackupPath(), *before, &error)) {
        Log::Error(HostsLogTag, QStringLiteral("ResetFile: the copy %1 cannot be written, nothing was changed: %2")
                                    .arg(BackupPath(), error));
        co_return false;
    }
    if (!WriteDefaultContent(&error)) {
        Log::Error(HostsLogTag, QStringLiteral("ResetFile ") + error);
        co_return false;
    }
    co_return true;
}

QString HostsFileServiceImpl::BackupPath() const
{
    return hostsPath_ + QStringLiteral(".lmr.bak");
}

void HostsFileServiceImpl::StartWatcher()
{
    if (forward_) {
        return;
    }
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        settle_ = std::make_unique<QTimer>();
        settle_->setSingleShot(true);
        QObject::connect(settle_.get(), &QTimer::timeout, watcher_.get(), [this] { OnWatched(); });
        // Every change starts the wait again: the block is re-applied once the other program
        // has finished writing, not in the middle of it.
        auto changed = [this](const QString&) {
            if (settle_) {
                settle_->start(settleMs_ >= 0 ? settleMs_
                                              : SettleMinMs + QRandomGenerator::global()->bounded(SettleSpreadMs));
            }
        };
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(), changed);
        QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(), changed);
    }
    // A hosts file that is a link is replaced in the folder of the file it ends in.
    QStringList folders{QFileInfo(hostsPath_).absolutePath()};
    if (const QFileInfo info(hostsPath_); info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        folders.append(QFileInfo(info.canonicalFilePath()).absolutePath());
    }
    for (const QString& folder : folders) {
        if (!watcher_->directories().contains(folder)) {
            watcher_->addPath(folder);
        }
    }
    if (QFileInfo::exists(hostsPath_) && !watcher_->files().contains(hostsPath_)) {
        watcher_->addPath(hostsPath_);
    }
}

void HostsFileServiceImpl::StopWatcher()
{
    settle_.reset();
    watcher_.reset();
}

void HostsFileServiceImpl::SetWatcherTimingForTesting(int settleMilliseconds, qint64 rowWindowMilliseconds)
{
    settleMs_ = settleMilliseconds;
    rowWindowMs_ = rowWindowMilliseconds;
}

void HostsFileServiceImpl::OnWatched()
{
    if (reapplying_ || !watcher_ || current_.empty()) {
        return;
    }
    reapplying_ = true;
    QString error;
    bool missing = false;
    const std::optional<std::string> before = ReadHosts(hostsPath_, &error, &missing);
    const OperationResult result = Pass(true, current_);
    bool missingAfter = false;
    const std::optional<std::string> after = ReadHosts(hostsPath_, &error, &missingAfter);
    bool givenUp = false;
    if (result.IsSuccess() && (missing || before != after)) {
        ++reapplications_;
        // Another program that puts its own file back each time would fight this one for
        // ever: after a bounded number of re-applications in a row the watch ends, and says so.
        const qint64 window = rowWindowMs_ >= 0 ? rowWindowMs_ : RowWindowMs;
        reapplicationsInARow_ =
            lastReapplication_.isValid() && lastReapplication_.elapsed() < window ? reapplicationsInARow_ + 1 : 1;
        lastReapplication_.start();
        if (reapplicationsInARow_ >= MaxReapplicationsInARow) {
            Log::Error(HostsLogTag,
                       QStringLiteral("Another program rewrote the hosts file %1 times in a row; the program's "
                                      "entries are no longer put back into %2 until the next update.")
                           .arg(reapplicationsInARow_)
                           .arg(hostsPath_));
            givenUp = true;
        }
    }
    reapplying_ = false;
    if (givenUp) {
        StopWatcher();
        watchGivenUp_ = true;
        if (onWatchGivenUp_) {
            onWatchGivenUp_(hostsPath_);
        }
    } else if (watcher_) {
        StartWatcher(); // a replaced file drops out of the watch list
    }
}

} // namespace Veyra::Zentrix::Client
