// SPDX-License-Identifier: GPL-3.0-or-later
// What a peer may send as the arguments of a platform member: any JSON array, for any member.
// The served side reads the arguments strictly and either calls the member or fails the call;
// it never crashes and never calls a member with arguments it could not read. The member bodies
// here do nothing.
#include "client/ipc/IpcRemoteInterfaces.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Client;

class InertPlatform final : public IPCPlatformService
{
public:
    int calls = 0;

    QCoro::Task<bool> SetUpdatePackageInfo(QString, QByteArray) override { co_return Count(false); }
    QCoro::Task<bool> IsCertificateInstalled(QByteArray) override { co_return Count(false); }
    QCoro::Task<std::optional<bool>> InstallRootCertificate(QByteArray) override
    {
        co_return Count(std::optional<bool>());
    }
    QCoro::Task<std::optional<bool>> RemoveCertificate(QByteArray) override { co_return Count(std::optional<bool>()); }
    QCoro::Task<std::optional<std::int32_t>> SetCpuSchedulingAsync(CpuSchedulingRequest) override
    {
        co_return Count(std::optional<std::int32_t>());
    }
    QCoro::Task<bool> CopyFile(QString, QString, bool) override { co_return Count(false); }
    QCoro::Task<bool> CopyFilesRecursive(QString, QString, bool) override { co_return Count(false); }
    QCoro::Task<std::optional<QString>> ReadAllText(QString, std::optional<std::int32_t>) override
    {
        co_return Count(std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> ReadAllTextAsync(QString, std::optional<std::int32_t>, bool) override
    {
        co_return Count(std::optional<QString>());
    }
    QCoro::Task<bool> FileTryDelete(QString) override { co_return Count(false); }
    QCoro::Task<bool> WriteAllText(QString, QString, std::optional<std::int32_t>) override { co_return Count(false); }
    QCoro::Task<bool> WriteAllTextAsync(QString, QString, std::optional<std::int32_t>, bool) override
    {
        co_return Count(false);
    }
    QCoro::Task<bool> WriteAllLines(QString, QStringList, std::optional<std::int32_t>) override
    {
        co_return Count(false);
    }
    QCoro::Task<bool> WriteAllLinesAsync(QString, QStringList, std::optional<std::int32_t>, bool) override
    {
        co_return Count(false);
    }
    QCoro::Task<bool> WriteAllBytes(QString, QByteArray) override { co_return Count(false); }
    QCoro::Task<bool> WriteAllBytesAsync(QString, QByteArray, bool) override { co_return Count(false); }
    QCoro::Task<std::optional<QString>> RegexSearchFile(QString, QString) override
    {
        co_return Count(std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> RegexSearchFolder(QString, QString, QString) override
    {
        co_return Count(std::optional<QString>());
    }
    QCoro::Task<std::optional<std::int32_t>> StartProcessRegeditCoreIPCAsync(QString, QString, QString,
                                                                             std::int32_t) override
    {
        co_return Count(std::optional<std::int32_t>());
    }
    QCoro::Task<std::optional<QString>> ReadRegistryKey(QString, Veyra::Common::RegistryView) override
    {
        co_return Count(std::optional<QString>());
    }
    QCoro::Task<bool> SetRegistryKey(QString, Veyra::Common::RegistryView, QString) override { co_return Count(false); }
    QCoro::Task<bool> DeleteRegistryKey(QString, Veyra::Common::RegistryView) override { co_return Count(false); }
    QCoro::Task<bool> SetBootAutoStart(bool, QString, std::optional<bool>) override { co_return Count(false); }
    QCoro::Task<std::optional<std::int64_t>> StartProcessAsAdministratorAsync(QByteArray) override
    {
        co_return Count(std::optional<std::int64_t>());
    }
    QCoro::Task<std::optional<bool>> KillProcesses(QStringList) override { co_return Count(std::optional<bool>()); }
    QCoro::Task<bool> CreateShortcut(QString, QString, QString, QString, QString, QString, QString) override
    {
        co_return Count(false);
    }

private:
    template <typename T>
    T Count(T value)
    {
        ++calls;
        return value;
    }
};

const std::vector<std::string> Members = {"SetUpdatePackageInfo",
                                          "IsCertificateInstalled",
                                          "InstallRootCertificate",
                                          "RemoveCertificate",
                                          "SetCpuSchedulingAsync",
                                          "CopyFile",
                                          "CopyFilesRecursive",
                                          "ReadAllText",
                                          "ReadAllTextAsync",
                                          "FileTryDelete",
                                          "WriteAllText",
                                          "WriteAllTextAsync",
                                          "WriteAllLines",
                                          "WriteAllLinesAsync",
                                          "WriteAllBytes",
                                          "WriteAllBytesAsync",
                                          "RegexSearchFile",
                                          "RegexSearchFolder",
                                          "StartProcessRegeditCoreIPCAsync",
                                          "ReadRegistryKey",
                                          "SetRegistryKey",
                                          "DeleteRegistryKey",
                                          "SetBootAutoStart",
                                          "StartProcessAsAdministratorAsync",
                                          "KillProcesses",
                                          "CreateShortcut"};

// The handlers above complete at once, so the task has finished when this returns.
QCoro::Task<> Drive(const IpcServiceTable::Handler& handler, nlohmann::json arguments, bool* failed)
{
    try {
        co_await handler(std::move(arguments));
    } catch (const std::exception&) {
        *failed = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 64 * 1024) {
        return 0;
    }
    const nlohmann::json arguments = nlohmann::json::parse(reinterpret_cast<const char*>(data) + 1,
                                                           reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (arguments.is_discarded()) {
        return 0;
    }
    auto platform = std::make_shared<InertPlatform>();
    IpcServiceTable table;
    ServeIPCPlatformService(table, platform);
    const std::string member = "IPCPlatformService." + Members[data[0] % Members.size()];
    const IpcServiceTable::Handler* handler = table.Find(member);
    if (handler == nullptr) {
        std::abort();
    }
    bool failed = false;
    QCoro::Task<> run = Drive(*handler, arguments, &failed);
    // Either the member ran once, or the arguments were refused - never both, never neither.
    if (failed == (platform->calls == 1) || platform->calls > 1) {
        std::abort();
    }
    return 0;
}
