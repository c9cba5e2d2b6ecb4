// SPDX-License-Identifier: GPL-3.0-or-later
// One UI main process per data folder and user, whichever copy of the program runs on it. The instance is the process
// that holds the instance lock: a file beside the socket, in the user's private runtime folder, locked with flock(2) on
// a descriptor held for the life of the instance and holding its process id. Taking the lock is the atomic
// first-instance test (two simultaneous starts cannot both win, and a process that ended, however it ended, no longer
// holds it); processes of other roles never take it and never count. The instance serves a local socket, named from the
// CRC-32 of its data folder's path (the same for every version, so that a newer version put in place of a running one
// meets it); a later start on the same data folder hands it one line ("show", "shutdown", "proxy On", a sign-in
// address) and ends. A start never ends the running instance: one that does not answer is left as it is, and the
// start says so and ends.
//
// Wire form: one connection carries one line of UTF-8 ended by CR LF; the server reads only the
// first line (LF, CR or CR LF ending, an optional byte-order mark, at most MaxLineBytes; a longer
// one is dropped whole, never handled cut) and closes. The server accepts only peers of its own user (SO_PEERCRED),
// serves any number of connections at once, and drops each one that has not sent its line within ReadTimeoutMs, so idle
// clients cannot hold it up.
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

    static constexpr const char* PipeNamePrefix = "net.lumora.app_";
    static constexpr int ConnectTimeoutMs = 7700;
    // A peer that has not sent its line within this time is dropped.
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int MaxLineBytes = 64 * 1024;

    // What a start does when no instance runs: become it (the UI main process), or only find that
    // none runs (a command that only hands a line over, such as "shutdown").
    enum class Mode { BecomeInstance, HandOverOnly };

    // Runs the first-instance test (takes the instance lock) and, when this is the first instance,
    // starts the server on a background thread (which never keeps the process alive at exit).
    // Otherwise it records the running instance that holds the lock, to name it. With
    // HandOverOnly, IsFirstInstance tells that no instance runs, and neither the lock nor the
    // socket is kept.
    explicit SingleInstancePipeline(Mode mode = Mode::BecomeInstance);
    // Tests only: skips the process test and takes its answer.
    struct ForTesting {
        bool IsFirstInstance = true;
    };
    explicit SingleInstancePipeline(ForTesting options);
    ~SingleInstancePipeline();
    SingleInstancePipeline(const SingleInstancePipeline&) = delete;
    SingleInstancePipeline& operator=(const SingleInstancePipeline&) = delete;

    bool IsFirstInstance() const noexcept { return isFirstInstance_; }
    // Why no instance could be decided (the runtime folder or the lock file cannot be used), for
    // the user; empty otherwise. Such a pipeline is not the instance, and has nobody to hand a
    // line to or to name.
    const QString& Problem() const noexcept { return problem_; }
    // Writes the problem to standard error, saying that the start ends and nothing was touched.
    void ReportProblem() const;
    // The exit code of a start that ends for the problem.
    static constexpr int ProblemExitCode = 1;
    // The process id of the running instance found at construction (the verified holder of the
    // lock); 0 when this is the instance or none could be verified.
    qint64 RunningInstance() const noexcept { return runningInstance_; }

    // Subscribers get each line on the server thread. Lines that arrive with no subscriber, or
    // after Dispose, are read and dropped.
    void AddMessageReceived(Subscriber subscriber);
    void ClearMessageReceived();

    // How a hand-over went. The running instance is judged by its answer, never by what the line
    // holds: it closes the connection once it has read the line (or dropped it). An instance that
    // takes no connection, or takes one and never closes it, within the time-out does not answer
    // (it may be stopped, swapped out on a busy machine or hung: which, no start can tell).
    enum class Handover {
        Answered,
        // The line (with its CR LF) is longer than MaxLineBytes: nothing was sent.
        TooLong,
        NoAnswer,
    };
    // Sends one line to the running instance. Blocks up to the connection time-out.
    static Handover SendMessage(const QString& line);
    // The UTF-8 size of a line as it is sent, with its CR LF.
    static qsizetype WireSize(const QString& line);

    // After the running instance found at construction did not answer: whether it no longer holds
    // the lock (it has ended, or another start holds it now), so that the caller decides once
    // more. False while it still is the holder, or where no holder was verified.
    bool RunningInstanceLeft() const;

    // Stops the server and drops the subscribers; later calls do nothing.
    void Dispose();

    // "net.lumora.app_" + the CRC-32 (IEEE, zlib) of the UTF-8 path as 8 lower-case
    // hexadecimal digits.
    static QString GetPipeName(const QString& dataFolder);
    // For the process's data folder (resolved); the file-system roots must be set.
    static QString GetPipeName();
    // Tests only: the name GetPipeName() gives instead (empty restores it).
    static void SetPipeNameForTesting(const QString& name);
    // How long a start waits for a lock that no verified process holds to become decidable
    // (default 2000 ms); tests that hold such a lock on purpose set 0.
    static void SetUnverifiedHolderWaitForTesting(int milliseconds);
    // The full socket path: the user's runtime folder (XDG_RUNTIME_DIR, else a 0700 folder of
    // ours), which must be a directory owned by this user that nobody else can enter. Empty when
    // there is no such folder.
    static QString GetSocketPath(const QString& pipeName);
    // The instance lock file beside the socket (pipe name + ".lock"); empty as above.
    static QString GetLockPath(const QString& pipeName);
    // Why GetSocketPath gives nothing (the runtime folder belongs to another user, a path is too
    // long, ...), for the user; empty when it gives a path.
    static QString SocketPathProblem(const QString& pipeName);
    static std::uint32_t Crc32(const QByteArray& bytes);

    // The running instance on this data folder of this user other than this process: the verified
    // holder of the instance lock (none or one).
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
    // Takes the instance lock without waiting and records this process's id in the file: the
    // locked descriptor (close-on-exec), or -1 when another process holds the lock. Throws
    // IOException when the file cannot be opened or locked for another reason.
    static int AcquireInstanceLock(const QString& lockPath);
    static void ReleaseInstanceLock(int descriptor);
    // The process that holds the instance lock, verified: its id is the one recorded in the file,
    // it runs as this user, its executable is this program or a copy of it, and one of its descriptors on that
    // very file holds the lock now. 0 when there is no such process (or it is this one).
    static qint64 VerifiedLockHolder(const QString& lockPath);

private:
    void Start(bool isFirstInstance);
    void RunServer();
    void Raise(const QString& line);

    bool isFirstInstance_ = false;
    QString problem_;
    qint64 runningInstance_ = 0;
    int lockDescriptor_ = -1;
    std::atomic<bool> disposed_{false};
    std::mutex subscribersMutex_;
    std::vector<Subscriber> subscribers_;
    struct Server;
    std::shared_ptr<Server> server_;
};

} // namespace Veyra::Zentrix::Client
