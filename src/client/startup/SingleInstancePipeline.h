// SPDX-License-Identifier: GPL-3.0-or-later
// One UI main process per executable file and user. The first instance serves a local socket,
// named from the CRC-32 of its executable's path, in the user's private runtime folder; a later
// start of the same executable hands it one line ("show", "shutdown", "proxy On", a sign-in
// address) and ends.
//
// Wire form: one connection carries one line of UTF-8 ended by CR LF; the server reads only the
// first line (LF, CR or CR LF ending, an optional byte-order mark, at most MaxLineBytes) and
// closes. The server accepts only peers of its own user (SO_PEERCRED).
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class SingleInstancePipeline
{
public:
    using Subscriber = std::function<void(const QString& line)>;

    static constexpr const char* PipeNamePrefix = "net.lumora.app_v" LUMORA_VERSION "_"; // from the build
    static constexpr int ConnectTimeoutMs = 7700;
    static constexpr int KillWaitMs = 15000;
    // A peer that has not sent its line within this time is dropped.
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int MaxLineBytes = 64 * 1024;

    // Runs the first-instance test and, when this is the first instance, starts the server on a
    // background thread (which never keeps the process alive at exit).
    SingleInstancePipeline();
    // Tests only: skips the process test and takes its answer.
    struct ForTesting {
        bool IsFirstInstance = true;
    };
    explicit SingleInstancePipeline(ForTesting options);
    ~SingleInstancePipeline();
    SingleInstancePipeline(const SingleInstancePipeline&) = delete;
    SingleInstancePipeline& operator=(const SingleInstancePipeline&) = delete;

    bool IsFirstInstance() const noexcept { return isFirstInstance_; }

    // Subscribers get each line on the server thread. Lines that arrive with no subscriber, or
    // after Dispose, are read and dropped.
    void AddMessageReceived(Subscriber subscriber);
    void ClearMessageReceived();

    // Sends one line to the running instance; true when it was written. Blocks up to the
    // connection time-out.
    static bool SendMessage(const QString& line);

    // Kills the other instances (with their process trees) and waits for each; true when none
    // is left.
    static bool TryKillCurrentAllProcess();

    // Stops the server and drops the subscribers; later calls do nothing.
    void Dispose();

    // "net.lumora.app_v3.4.0_" + the CRC-32 (IEEE, zlib) of the UTF-8 path as 8 lower-case
    // hexadecimal digits.
    static QString GetPipeName(const QString& executablePath);
    static QString GetPipeName(); // for the running executable ("" when unknown)
    // Tests only: the name GetPipeName() gives instead (empty restores it).
    static void SetPipeNameForTesting(const QString& name);
    // The full socket path: the user's runtime folder (XDG_RUNTIME_DIR, else a 0700 folder of
    // ours), which must be a directory owned by this user that nobody else can enter. Empty when
    // there is no such folder.
    static QString GetSocketPath(const QString& pipeName);
    static std::uint32_t Crc32(const QByteArray& bytes);

    // The other running processes of this executable of this user.
    static std::vector<qint64> GetCurrentAllProcess();

    // Reads the first line from a connection's bytes as the server does (exposed for tests):
    // a leading byte-order mark is dropped, the line ends at CR, LF or the end; nothing when
    // there were no bytes at all.
    static std::optional<QString> ReadFirstLine(const QByteArray& bytes);

    // ---- platform part ----
    // The user id of the peer of a connected local socket; nothing when it cannot be read.
    static std::optional<std::uint32_t> PeerUserId(qintptr socketDescriptor);
    static std::uint32_t CurrentUserId();
    // Whether the process still exists.
    static bool IsProcessAlive(qint64 processId);

private:
    void Start(bool isFirstInstance);
    void RunServer();
    void Raise(const QString& line);

    bool isFirstInstance_ = false;
    std::atomic<bool> disposed_{false};
    std::mutex subscribersMutex_;
    std::vector<Subscriber> subscribers_;
    struct Server;
    std::shared_ptr<Server> server_;
};

} // namespace Veyra::Zentrix::Client
