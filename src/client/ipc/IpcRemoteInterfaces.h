// SPDX-License-Identifier: GPL-3.0-or-later
// The interfaces that cross the inter-process channel, with a joint (the serving side: binds an
// interface's members to a local object on an IpcServiceTable) and a proxy (the calling side:
// implements the interface over an IpcPeer) for each.
//
// Every proxy call has its member's time-out. When no answer comes (time-out, broken channel,
// the serving side failed) the proxy returns the member's explicit failure: IpcCallErrorResult()
// for operation results, false for booleans, none for optional values - never something that
// reads like a real answer.
//
// Thread: proxies are used on the thread of their peer; local objects behind joints are called
// on the thread of the peer that serves them.
#pragma once

#include "client/ipc/IpcPayloads.h"
#include "client/ipc/IpcPeer.h"

#include "common/core/common/Registry.h"
#include "plugin-api/CpuScheduling.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

// The hosts-file service's contract; its members mean what the hosts-file service defines.
class IHostsFileService
{
public:
    virtual ~IHostsFileService() = default;
    virtual void OpenFile() = 0;
    virtual void OpenFileDir() = 0;
    virtual QCoro::Task<bool> ResetFile() = 0;
    virtual OperationResultPairs ReadHostsAllLines() = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(QString address, QString domain) = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(std::vector<TextPair> pairs) = 0;
    virtual QCoro::Task<OperationResult> UpdateHosts(std::map<QString, QString> domainToAddress) = 0;
    virtual QCoro::Task<OperationResult> RemoveHosts(QString address, QString domain) = 0;
    virtual QCoro::Task<OperationResult> RemoveHosts(QString domain) = 0;
    virtual QCoro::Task<OperationResult> RemoveHostsByTag() = 0;
    virtual QCoro::Task<> OnExitRestoreHosts() = 0;
    virtual bool ContainsHostsByTag() = 0;
};

// The platform members that one process carries out for another over the channel (above all the
// elevated process for the main process). A serving object refuses whatever lies outside what its
// caller may touch: files outside the program's folders, processes of other users, programs
// other than this program's own.
//
// Text members take a code page: none (or 65001) is UTF-8 (reading skips a byte-order mark,
// writing writes none); others are refused. Asynchronous members take the caller's cancellation
// state at the moment of the call. Results that the caller could mistake for an answer are
// optional: none means the call failed or brought no answer.
class IPCPlatformService
{
public:
    virtual ~IPCPlatformService() = default;
    // Keeps (folder, SHA-256 or SHA-384 digest) as the pending upgrade package; true when kept.
    virtual QCoro::Task<bool> SetUpdatePackageInfo(QString folder, QByteArray digest) = 0;
    // Certificate work is the accelerator process's: every serving process refuses these.
    virtual QCoro::Task<bool> IsCertificateInstalled(QByteArray certificate) = 0;
    virtual QCoro::Task<std::optional<bool>> InstallRootCertificate(QByteArray certificate) = 0;
    virtual QCoro::Task<std::optional<bool>> RemoveCertificate(QByteArray certificate) = 0;
    // The result code of the change (0 success, negative refusals, else an errno value).
    virtual QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest request) = 0;
    // True when copied (or nothing to do: the source is missing, or the destination exists and
    // `overwrite` is off).
    virtual QCoro::Task<bool> CopyFile(QString source, QString destination, bool overwrite) = 0;
    virtual QCoro::Task<bool> CopyFilesRecursive(QString sourceFolder, QString destinationFolder, bool overwrite) = 0;
    virtual QCoro::Task<std::optional<QString>> ReadAllText(QString path,
                                                            std::optional<std::int32_t> codePage = std::nullopt) = 0;
    virtual QCoro::Task<std::optional<QString>> ReadAllTextAsync(QString path, std::optional<std::int32_t> codePage,
                                                                 bool cancelled) = 0;
    virtual QCoro::Task<bool> FileTryDelete(QString path) = 0;
    virtual QCoro::Task<bool> WriteAllText(QString path, QString contents,
                                           std::optional<std::int32_t> codePage = std::nullopt) = 0;
    virtual QCoro::Task<bool> WriteAllTextAsync(QString path, QString contents, std::optional<std::int32_t> codePage,
                                                bool cancelled) = 0;
    // Each line followed by a line feed.
    virtual QCoro::Task<bool> WriteAllLines(QString path, QStringList lines, std::optional<std::int32_t> codePage) = 0;
    virtual QCoro::Task<bool> WriteAllLinesAsync(QString path, QStringList lines, std::optional<std::int32_t> codePage,
                                                 bool cancelled) = 0;
    virtual QCoro::Task<bool> WriteAllBytes(QString path, QByteArray contents) = 0;
    virtual QCoro::Task<bool> WriteAllBytesAsync(QString path, QByteArray contents, bool cancelled) = 0;
    // The first match of `pattern` in the file (empty text for no match).
    virtual QCoro::Task<std::optional<QString>> RegexSearchFile(QString path, QString pattern) = 0;
    // The first non-empty match over the files directly in `folder` whose names fit the wildcard
    // `filePattern`.
    virtual QCoro::Task<std::optional<QString>> RegexSearchFolder(QString folder, QString pattern,
                                                                  QString filePattern) = 0;
    // Keeps the proxy flags that `methodName` ("SetAsSystemProxyAsync", "SetAsSystemPACProxyAsync")
    // and `value` ("True", "False") say and imports the registry script `contents`; the code of
    // the import (200 when imported).
    virtual QCoro::Task<std::optional<std::int32_t>>
    StartProcessRegeditCoreIPCAsync(QString methodName, QString value, QString contents, std::int32_t delayMs) = 0;
    // The registry stand-in's values, by their text path ("HKLM\Software\...:Value").
    virtual QCoro::Task<std::optional<QString>> ReadRegistryKey(QString path, Veyra::Common::RegistryView view) = 0;
    virtual QCoro::Task<bool> SetRegistryKey(QString path, Veyra::Common::RegistryView view, QString value) = 0;
    virtual QCoro::Task<bool> DeleteRegistryKey(QString path, Veyra::Common::RegistryView view) = 0;
    // True when a start-at-logon service took the request.
    virtual QCoro::Task<bool> SetBootAutoStart(bool isAutoStart, QString name, std::optional<bool> flag) = 0;
    // Starts the program that the compact start parameters name; its process id, 0 when nothing
    // started.
    virtual QCoro::Task<std::optional<std::int64_t>> StartProcessAsAdministratorAsync(QByteArray startParameters) = 0;
    // Ends processes by their names. Serving sides of this program refuse it (none): a name does
    // not tell which program runs; the Steam integration ends Steam by its install folder.
    virtual QCoro::Task<std::optional<bool>> KillProcesses(QStringList names) = 0;
    // True when the shortcut file was written.
    virtual QCoro::Task<bool> CreateShortcut(QString pathLink, QString targetPath, QString arguments,
                                             QString description, QString hotKey, QString iconLocation,
                                             QString workingDirectory) = 0;
};

// The fixed texts a sub-process may have the main process show; any other value is empty text.
enum class ToastText : std::int32_t {
    CreateCertificateFaild = 1,
    CommunityFix_DNSErrorNotify = 2,
    CommunityFix_OnRunCatch = 3,
    CommunityFix_DnsPollutionResponse = 4,
};

// Served by the main process: toasts of fixed texts for sub-processes (which have no window).
// A sub-process chooses the text, never free text: only format arguments and an appended text
// travel, and they are shown as plain text. Icons and durations are numbers on the wire.
class IPCToastService
{
public:
    virtual ~IPCToastService() = default;
    virtual QCoro::Task<QString> GetTextAsync(ToastText text) = 0;
    // The text formatted with `formatArguments` ({0}, {1}, ...) when there are any.
    virtual void Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                      QStringList formatArguments) = 0;
    virtual void ShowAppend(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                            QString appended) = 0;
};

// Served by every sub-process: Dispose ends it.
class IPCSubProcessModuleService
{
public:
    virtual ~IPCSubProcessModuleService() = default;
    virtual void Dispose() = 0;
};

void ServeHostsFileService(IpcServiceTable& table, std::shared_ptr<IHostsFileService> service);
void ServeIPCPlatformService(IpcServiceTable& table, std::shared_ptr<IPCPlatformService> service);
void ServeIPCToastService(IpcServiceTable& table, std::shared_ptr<IPCToastService> service);
void ServeIPCSubProcessModuleService(IpcServiceTable& table, std::shared_ptr<IPCSubProcessModuleService> service);

// How a proxy finds its peer at each call (the peer may be replaced by a reconnection); null
// means no peer now, and the call fails at once.
using IpcPeerSource = std::function<IpcPeer*()>;

// Tests only: every proxy time-out becomes this one (zero restores the members' own).
void SetIpcTimeoutForTesting(std::chrono::milliseconds timeout);

std::shared_ptr<IHostsFileService> MakeHostsFileServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCPlatformService> MakeIPCPlatformServiceProxy(IpcPeerSource peer);
std::shared_ptr<IPCToastService> MakeIPCToastServiceProxy(IpcPeerSource peer);
// Asks the sub-process to end; false when it did not confirm.
QCoro::Task<bool> DisposeSubProcessAsync(IpcPeer* peer);

} // namespace Veyra::Zentrix::Client
