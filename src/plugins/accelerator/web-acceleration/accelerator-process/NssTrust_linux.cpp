// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-process/NssTrust.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Veyra::Zentrix::Accelerator {
namespace {

std::string Describe(const NssToolRun& run)
{
    if (!run.Started) {
        return "certutil could not be started (is libnss3-tools installed?)";
    }
    std::string text = run.Output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return "certutil failed: " + text;
}

bool IsDatabase(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "cert9.db", error);
}

} // namespace

NssToolRun RunCertutil(std::vector<std::string> arguments)
{
    NssToolRun run;
    arguments.insert(arguments.begin(), "certutil");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The accelerator blocks its stop signals to read them in order; the tool gets them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "certutil", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(output[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0 && run.Output.size() < MaxNssToolOutput) {
                run.Output.append(buffer, static_cast<std::size_t>(n));
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.Started = true;
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(output[0]);
    return run;
}

std::vector<std::string> FindNssDatabases(const std::string& home)
{
    std::vector<std::string> databases;
    const std::filesystem::path base(home);
    // Chromium-based browsers share one database; Snap and Flatpak packages keep theirs (and
    // Firefox its profiles) inside their own folders.
    for (const char* shared :
         {".pki/nssdb", "snap/chromium/current/.pki/nssdb", ".var/app/org.chromium.Chromium/.pki/nssdb",
          ".var/app/com.google.Chrome/.pki/nssdb", ".var/app/com.brave.Browser/.pki/nssdb"}) {
        if (IsDatabase(base / shared)) {
            databases.push_back((base / shared).string());
        }
    }
    for (const char* profiles : {".mozilla/firefox", "snap/firefox/common/.mozilla/firefox",
                                 ".var/app/org.mozilla.firefox/.mozilla/firefox"}) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(base / profiles, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error) && IsDatabase(it->path())) {
                databases.push_back(it->path().string());
            }
        }
    }
    std::sort(databases.begin(), databases.end());
    return databases;
}

bool HasNssTrust(const std::string& database)
{
    const NssToolRun run = RunCertutil({"-L", "-d", "sql:" + database, "-n", NssNickname});
    return run.Started && run.ExitCode == 0;
}

std::vector<std::string> PemBodies(std::string_view text)
{
    std::vector<std::string> bodies;
    constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view End = "-----END CERTIFICATE-----";
    for (std::size_t at = text.find(Begin); at != std::string_view::npos; at = text.find(Begin, at)) {
        const std::size_t start = at + Begin.size();
        const std::size_t end = text.find(End, start);
        if (end == std::string_view::npos) {
            break;
        }
        std::string body;
        for (const char c : text.substr(start, end - start)) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                body += c;
            }
        }
        bodies.push_back(std::move(body));
        at = end + End.size();
    }
    return bodies;
}

bool TrustsCertificate(const std::string& database, std::string_view certificatePem)
{
    const std::vector<std::string> ours = PemBodies(certificatePem);
    if (ours.size() != 1) {
        return false;
    }
    const NssToolRun held = RunCertutil({"-L", "-d", "sql:" + database, "-n", NssNickname, "-a"});
    if (!held.Started || held.ExitCode != 0) {
        return false;
    }
    const std::vector<std::string> bodies = PemBodies(held.Output);
    if (std::find(bodies.begin(), bodies.end(), ours.front()) == bodies.end()) {
        return false;
    }
    // The listing's line of our nickname ends in its trust flags, "C,," as we add it: the first
    // field (web sites) must still name a certificate authority.
    const NssToolRun listing = RunCertutil({"-L", "-d", "sql:" + database});
    if (!listing.Started || listing.ExitCode != 0) {
        return false;
    }
    std::string_view rest = listing.Output;
    while (!rest.empty()) {
        const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        if (!line.starts_with(NssNickname)) {
            continue;
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        const std::size_t space = line.find_last_of(' ');
        const std::string_view flags = space == std::string_view::npos ? line : line.substr(space + 1);
        const std::string_view web = flags.substr(0, flags.find(','));
        if (web.find('C') != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool RemoveNssTrust(const std::string& database, std::string& error)
{
    // One entry goes per call; a nickname can hold several certificates.
    for (int round = 0; round < 16 && HasNssTrust(database); ++round) {
        const NssToolRun run = RunCertutil({"-D", "-d", "sql:" + database, "-n", NssNickname});
        if (!run.Started || run.ExitCode != 0) {
            error = Describe(run);
            return false;
        }
    }
    if (HasNssTrust(database)) {
        error = "certutil left a certificate of '" + std::string(NssNickname) + "' in " + database;
        return false;
    }
    return true;
}

bool AddNssTrust(const std::string& database, const std::string& certificatePath, std::string& error)
{
    if (!RemoveNssTrust(database, error)) {
        return false;
    }
    const NssToolRun run =
        RunCertutil({"-A", "-d", "sql:" + database, "-n", NssNickname, "-t", "C,,", "-i", certificatePath});
    if (!run.Started || run.ExitCode != 0) {
        error = Describe(run);
        return false;
    }
    return true;
}

} // namespace Veyra::Zentrix::Accelerator
