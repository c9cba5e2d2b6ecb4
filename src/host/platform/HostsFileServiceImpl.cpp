// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/HostsFileServiceImpl.h"

#include "common/base/hosts-file/HostsFile.h"

#include "common/base/system/File.h"
#include "common/base/system/RandomText.h"
#include "common/core/common/Log.h"
#include "ui-kit/texts/Strings.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Whether root may trust a folder on the way to the hosts file: root's own, and changed by no one
// else. A sticky folder (/tmp) counts: there no other user may rename or remove root's entries.
// Empty when trusted, else why not.
QString UntrustedBecause(const struct stat& info, const std::string& path)
{
    const QString shown = QString::fromStdString(path.empty() ? std::string("/") : path);
    if (info.st_uid != 0) {
        return QStringLiteral("the folder '%1' belongs to another user (uid %2)").arg(shown).arg(info.st_uid);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return QStringLiteral("the folder '%1' may be changed by other users").arg(shown);
    }
    return {};
}

std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        if (end > begin) {
            parts.push_back(path.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return parts;
}

// The folder that root writes the hosts file in, opened, and the file's name there.
struct CheckedPlace {
    Veyra::Common::FileDescriptor Folder;
    std::string Name;
    std::string Path;
};

// For root: walks to the file that `path` ends in one name at a time, from "/", never letting the
// system follow a link: each folder is opened with O_NOFOLLOW and checked once open (root's and
// changed by no one else), and a link (at the end or on the way) is read in the folder already
// checked and its text walked the same way. Another user can then neither plant a link on the way
// nor swap a folder for one: the write goes through the descriptor of the folder that was
// checked. None, with the reason in `why`, when a folder on the way is not to be trusted.
std::optional<CheckedPlace> CheckedPlaceOf(const std::string& path, QString* why)
{
    using Veyra::Common::FileDescriptor;
    const auto openRoot = [why]() -> std::optional<std::vector<std::pair<FileDescriptor, std::string>>> {
        FileDescriptor root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info = {};
        if (!root || ::fstat(root.Get(), &info) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (const QString untrusted = UntrustedBecause(info, "/"); !untrusted.isEmpty()) {
            *why = untrusted;
            return std::nullopt;
        }
        std::vector<std::pair<FileDescriptor, std::string>> stack;
        stack.emplace_back(std::move(root), std::string());
        return stack;
    };
    if (path.empty() || path.front() != '/') {
        *why = QStringLiteral("the hosts path is not absolute");
        return std::nullopt;
    }
    auto stack = openRoot();
    if (!stack) {
        return std::nullopt;
    }
    std::deque<std::string> rest;
    for (std::string& part : PathParts(path)) {
        rest.push_back(std::move(part));
    }
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (stack->size() > 1) {
                stack->pop_back();
            }
            continue;
        }
        const int folder = stack->back().first.Get();
        const std::string here = stack->back().second + "/" + part;
        struct stat info = {};
        if (::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && rest.empty()) {
                return CheckedPlace{std::move(stack->back().first), part, here}; // made anew
            }
            *why = QStringLiteral("'%1': %2")
                       .arg(QString::fromStdString(here), QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > 40) {
                *why = QStringLiteral("'%1': %2")
                           .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(ELOOP)));
                return std::nullopt;
            }
            std::string target(PATH_MAX, '\0');
            const ssize_t length = ::readlinkat(folder, part.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
                *why = QStringLiteral("the link '%1' cannot be read").arg(QString::fromStdString(here));
                return std::nullopt;
            }
            target.resize(static_cast<std::size_t>(length));
            std::vector<std::string> parts = PathParts(target);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (target.front() == '/') {
                stack = openRoot();
                if (!stack) {
                    return std::nullopt;
                }
            }
            continue;
        }
        if (rest.empty()) {
            if (!S_ISREG(info.st_mode)) {
                *why = QStringLiteral("'%1' is not a regular file").arg(QString::fromStdString(here));
                return std::nullopt;
            }
            return CheckedPlace{std::move(stack->back().first), part, here};
        }
        FileDescriptor next(::openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.Get(), &info) != 0) {
            *why = QStringLiteral("'%1': %2")
                       .arg(QString::fromStdString(here), QString::fromLocal8Bit(std::strerror(errno)));
            return std::nullopt;
        }
        if (const QString untrusted = UntrustedBecause(info, here); !untrusted.isEmpty()) {
            *why = untrusted;
            return std::nullopt;
        }
        stack->emplace_back(std::move(next), here);
    }
    *why = QStringLiteral("the hosts path names no file");
    return std::nullopt;
}

// Removes the temporary files that an interrupted write of `name` left in the folder: ours only
// (the writer's own uid, regular files of the writer's naming), never through a link.
void RemoveStaleTemporaryFiles(int folder, const std::string& name)
{
    const std::string prefix = Veyra::Common::DefaultTemporaryPrefix(name);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) {
        return;
    }
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName(entry->d_name);
        if (entryName.size() != prefix.size() + 6 || !entryName.starts_with(prefix)) {
            continue;
        }
        struct stat info = {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            stale.emplace_back(entryName);
        }
    }
    ::closedir(entries);
    for (const std::string& each : stale) {
        ::unlinkat(folder, each.c_str(), 0);
    }
}

// Replaces `name` in the open folder: a new file made there (O_EXCL, O_NOFOLLOW), written, flushed
// and renamed over the old one in the same folder, so the file is always whole.
bool ReplaceInFolder(const CheckedPlace& place, std::string_view bytes, QString* error)
{
    const int folder = place.Folder.Get();
    RemoveStaleTemporaryFiles(folder, place.Name);
    struct stat existing = {};
    const mode_t mode =
        ::fstatat(folder, place.Name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 ? (existing.st_mode & 07777) : 0644;
    const std::string prefix = Veyra::Common::DefaultTemporaryPrefix(place.Name);
    std::string temporary;
    Veyra::Common::FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temporary =
            prefix + Veyra::Common::RandomText::GenerateRandomString(6, Veyra::Common::RandomText::Alphanumeric);
        fd = Veyra::Common::FileDescriptor(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) {
            break;
        }
    }
    const auto failed = [&](const char* what) {
        *error = QStringLiteral("%1 '%2': %3")
                     .arg(QLatin1String(what), QString::fromStdString(place.Path),
                          QString::fromLocal8Bit(std::strerror(errno)));
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    };
    if (!fd) {
        return failed("Cannot create a temporary file beside");
    }
    if (::fchmod(fd.Get(), mode) != 0) {
        return failed("Cannot set the mode of the new");
    }
    if (const auto written = Veyra::Common::WriteAll(fd.Get(), bytes, place.Path); !written) {
        errno = written.Errno();
        return failed("Cannot write");
    }
    if (::fsync(fd.Get()) != 0) {
        return failed("Cannot flush");
    }
    if (const auto closed = fd.Close(); !closed) {
        errno = closed.Errno();
        return failed("Cannot close");
    }
    if (::renameat(folder, temporary.c_str(), folder, place.Name.c_str()) != 0) {
        return failed("Cannot replace");
    }
    ::fsync(folder);
    return true;
}

bool WriteHosts(const QString& path, std::string_view bytes, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::geteuid() == 0) {
        // Root writes only where no other user can steer the write (see CheckedPlaceOf).
        QString why;
        const std::optional<CheckedPlace> place = CheckedPlaceOf(native.toStdString(), &why);
        if (!place) {
            *error = QStringLiteral("The hosts file %1 was not changed: %2.").arg(path, why);
            return false;
        }
        return ReplaceInFolder(*place, bytes, error);
    }
    Veyra::Common::AtomicReplaceOptions options;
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

OperationResult HostsFileServiceImpl::Pass(bool update, const std::vector<Entry>& entries, bool allowRecovery,
                                           const std::vector<Entry>* known,
                                           const std::vector<std::string>& knownBackups, const std::string* over)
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
    const std::string onDisk = *text;
    if (over) {
        text = *over;
    }
    const auto listOf = [](const std::vector<Entry>& from) {
        HostsFile::Entries list;
        list.reserve(from.size());
        for (const Entry& entry : from) {
            list.emplace_back(entry.Domain.toStdString(), entry.Address.toStdString());
        }
        return list;
    };
    // The backup lines this process wrote last, and those of the record it was given.
    std::vector<std::string> backups = backupsWritten_;
    backups.insert(backups.end(), knownBackups.begin(), knownBackups.end());
    const HostsFile::PassResult pass =
        HostsFile::Handle(*text, update ? HostsFile::Mode::Update : HostsFile::Mode::Remove, listOf(entries),
                          listOf(known ? *known : current_), backups);
    if (!pass.Ok && pass.Code == 5 && allowRecovery) {
        // Duplicated markers: keep the whole file beside it, start from the default content.
        Log::Warn(HostsLogTag, QString::fromStdString(pass.Message));
        if (!WriteHosts(BackupPath(), *text, &error) || !WriteDefaultContent(&error)) {
            result.Message = error;
            return result;
        }
        StopWatcher();
        return Pass(update, entries, false, known, knownBackups, over);
    }
    if (!pass.Ok) {
        result.Message = QString::fromStdString(pass.Message);
        return result;
    }
    if (pass.Text != onDisk) {
        // The file about to be replaced stays open while the watch runs: an editor that has it
        // open writes its save there, and the watcher takes that save up (SaveThatMissedTheFile).
        Veyra::Common::FileDescriptor replaced;
        if (update || watcher_) {
            Veyra::Common::RegularFileOptions options;
            options.MaxSize = static_cast<std::size_t>(MaxHostsFileBytes);
            if (auto opened =
                    Veyra::Common::OpenRegularFileForReading(QFile::encodeName(hostsPath_).toStdString(), options)) {
                replaced = std::move(opened).Value();
                static_cast<void>(::fcntl(replaced.Get(), F_SETFD, FD_CLOEXEC)); // no child inherits it
            }
        }
        if (!WriteHosts(hostsPath_, pass.Text, &error)) {
            Log::Error(HostsLogTag, QStringLiteral("UpdateHosts catch. ") + error);
            result.Message = error;
            return result;
        }
        if (replaced) {
            KeepReplaced(std::move(replaced), onDisk, pass.Text);
        }
    }
    backupsWritten_ = pass.Backups;
    if (!pass.Unclaimed.empty()) {
        // Lines of our form under a marker of ours that no record names: the person's (or a
        // copy's) for all this program knows. They stay, and the person is told what was found.
        QStringList lines;
        for (const std::string& line : pass.Unclaimed) {
            lines.append(QLatin1Char('"') + QString::fromStdString(line) + QLatin1Char('"'));
        }
        const QString told = Resources::Strings::Format(u"Hosts_LinesLeftAsTheyAre_", lines.join(QStringLiteral(", ")));
        Log::Warn(HostsLogTag, told);
        return OperationResult(OperationResultType::Warning, told);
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

QStringList HostsFileServiceImpl::ReadBackupLines(std::map<QString, QString> entries, QStringList knownBackups)
{
    QString error;
    bool missing = false;
    const std::optional<std::string> text = ReadHosts(hostsPath_, &error, &missing);
    if (!text) {
        return {};
    }
    std::vector<std::string> lines = HostsFile::BackupLines(*text);
    if (!entries.empty()) {
        // The pass a writer would make, without its memory of what it wrote: a line of the
        // person's that reads like one of ours counts as theirs here, so that what is foreseen
        // holds at least every line the writer keeps aside.
        HostsFile::Entries list;
        list.reserve(entries.size());
        for (const auto& [domain, address] : entries) {
            list.emplace_back(domain.toStdString(), address.toStdString());
        }
        std::vector<std::string> known;
        known.reserve(static_cast<std::size_t>(knownBackups.size()));
        for (const QString& line : knownBackups) {
            known.push_back(line.toStdString());
        }
        const HostsFile::PassResult pass = HostsFile::Handle(*text, HostsFile::Mode::Update, list, {}, known);
        if (pass.Ok) {
            std::unordered_set<std::string> seen(lines.begin(), lines.end());
            for (const std::string& line : pass.Backups) {
                if (seen.insert(line).second) {
                    lines.push_back(line);
                }
            }
        }
    }
    QStringList read;
    read.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines) {
        read.append(QString::fromStdString(line));
    }
    return read;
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
    if (result.ResultType == OperationResultType::Warning) {
        told.prepend(result.Message); // what the pass found, said as well
    }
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
    // What this process wrote before is what tells its lines from the person's where a marker
    // is gone; the entries about to be written are not in the file yet, and a line of the
    // person's that reads the same is theirs, to be kept aside and put back.
    const std::vector<Entry> writtenBefore = std::exchange(current_, entries);
    reapplicationsInARow_ = 0;
    watchGivenUp_ = false;
    OperationResult result = Pass(true, entries, true, &writtenBefore);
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
    // A removal sticks: the watcher must not put the domain back. What was written for it is
    // still what tells its line from the person's in this pass.
    const std::vector<Entry> known = current_;
    std::erase_if(current_, [&](const Entry& e) { return e.Domain == domain; });
    co_return Pass(false, {{domain, address}}, true, &known);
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
    // Forgotten only once the file no longer holds them: a removal that failed is tried again
    // with the same record.
    const std::vector<Entry> known = current_;
    OperationResult result = Pass(false, {}, true, &known);
    if (result.ResultType == OperationResultType::Success || result.ResultType == OperationResultType::Warning) {
        current_.clear();
    }
    co_return result;
}

QCoro::Task<OperationResult> HostsFileServiceImpl::RemoveHostsByTag(std::map<QString, QString> written,
                                                                    QStringList backups)
{
    if (forward_) {
        const Elevated remote = co_await forward_();
        if (!remote.Service) {
            co_return UnavailableResult(remote);
        }
        // Not a conditional expression around co_await: this compiler corrupts its result.
        OperationResult result = co_await remote.Service->RemoveHostsByTag(std::move(written), std::move(backups));
        co_return result;
    }
    StopWatcher();
    std::vector<Entry> known = current_;
    std::set<QString> domains;
    for (const Entry& entry : known) {
        domains.insert(entry.Domain);
    }
    for (const auto& [domain, address] : written) {
        if (HostsFile::IsValidAddress(address.toStdString()) && HostsFile::IsValidDomain(domain.toStdString()) &&
            domains.insert(domain).second) {
            known.push_back({domain, address});
        }
    }
    std::vector<std::string> knownBackups;
    for (const QString& line : backups) {
        knownBackups.push_back(line.toStdString());
    }
    OperationResult result = Pass(false, {}, true, &known, knownBackups);
    if (result.ResultType == OperationResultType::Success || result.ResultType == OperationResultType::Warning) {
        current_.clear();
    }
    co_return result;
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
        auto changed = [this](const QString&) { Settle(); };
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
    if (replaced_.File && replaced_.WatchPath.isEmpty()) {
        const QString path = QStringLiteral("/proc/self/fd/%1").arg(replaced_.File.Get());
        if (watcher_->addPath(path)) {
            replaced_.WatchPath = path;
        }
    }
    // The watch on a file follows that file, not its name: once the file under the path is
    // another (a rename onto it, ours or an editor's), the watch moves to the new one. In-place
    // writes reach only a watch on the file itself; a folder's watch sees just the renames.
    struct stat now = {};
    if (::stat(QFile::encodeName(hostsPath_).constData(), &now) != 0) {
        return;
    }
    if (watcher_->files().contains(hostsPath_) && (now.st_dev != watchedDevice_ || now.st_ino != watchedInode_)) {
        watcher_->removePath(hostsPath_);
    }
    if (!watcher_->files().contains(hostsPath_) && watcher_->addPath(hostsPath_)) {
        watchedDevice_ = now.st_dev;
        watchedInode_ = now.st_ino;
        // A write into the file before its watch began (between our rename and this, an editor
        // quick to save in place) raised no event: the file is looked at once more.
        Settle();
    }
}

void HostsFileServiceImpl::Settle()
{
    if (settle_) {
        settle_->start(settleMs_ >= 0 ? settleMs_ : SettleMinMs + QRandomGenerator::global()->bounded(SettleSpreadMs));
    }
}

void HostsFileServiceImpl::StopWatcher()
{
    settle_.reset();
    watcher_.reset();
    ForgetReplaced();
}

void HostsFileServiceImpl::KeepReplaced(Veyra::Common::FileDescriptor file, std::string base, std::string written)
{
    ForgetReplaced();
    replaced_.File = std::move(file);
    replaced_.Base = std::move(base);
    replaced_.Written = std::move(written);
}

void HostsFileServiceImpl::ForgetReplaced()
{
    if (watcher_ && !replaced_.WatchPath.isEmpty()) {
        watcher_->removePath(replaced_.WatchPath); // before its number can be another file's
    }
    replaced_ = Replaced{};
}

std::optional<std::string> HostsFileServiceImpl::SaveThatMissedTheFile()
{
    if (!replaced_.File) {
        return std::nullopt;
    }
    if (::lseek(replaced_.File.Get(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    auto now = Veyra::Common::ReadAll(replaced_.File.Get(), static_cast<std::size_t>(MaxHostsFileBytes));
    if (!now || now.Value() == replaced_.Base) {
        return std::nullopt;
    }
    std::string save = std::move(now).Value();
    replaced_.Base = save; // taken up once
    QString error;
    bool missing = false;
    const std::optional<std::string> file = ReadHosts(hostsPath_, &error, &missing);
    if (missing || !file || *file != replaced_.Written) {
        return std::nullopt; // the file changed since: what it holds now is the newer
    }
    Log::Info(HostsLogTag, QStringLiteral("A save of another program landed in the replaced hosts file; it is "
                                          "taken up in %1.")
                               .arg(hostsPath_));
    return save;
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
    const std::optional<std::string> save = SaveThatMissedTheFile();
    const std::optional<std::string> before = ReadHosts(hostsPath_, &error, &missing);
    const OperationResult result = Pass(true, current_, true, nullptr, {}, save ? &*save : nullptr);
    bool missingAfter = false;
    const std::optional<std::string> after = ReadHosts(hostsPath_, &error, &missingAfter);
    bool givenUp = false;
    const bool written =
        result.ResultType == OperationResultType::Success || result.ResultType == OperationResultType::Warning;
    if (written && (missing || before != after)) {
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
