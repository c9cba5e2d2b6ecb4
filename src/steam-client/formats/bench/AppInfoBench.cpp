// SPDX-License-Identifier: GPL-3.0-or-later
// appinfo-bench [file]
//
// Given an app-info cache file (legacy of any version, or a shard), reads it and reports: the
// walk (framing and value tokens followed over the bytes in memory, nothing built), the full read
// of every app into SteamApp records (from the file read into blocks, as the service reads it,
// handing the file's memory back included), and the peak resident memory. Given none, it first
// writes synthetic caches with the project's writers (150,000 apps in 0x07564429 and 0x07564428
// forms) and a 5 MB localconfig.vdf into a temporary folder, measures each file in a child process
// of its own (so that the writing does not count towards the peak), and removes the folder.
// appinfo-bench --write <file> <28|29> writes one synthetic cache and stops;
// appinfo-bench --write-text <file> the synthetic localconfig.vdf, and --text <file> measures one;
// --cache-shared <file> reads as the service does: app by app, equal metadata texts shared.
// APPINFO_BENCH_THREADS=<n> in the environment sets the threads of the legacy read.
// The last line reads "walk=<ms> read=<ms> apps=<count> rss=<MB>" (for the 0x07564429 cache
// when synthetic).
#include "common/base/keyvalues/KeyValues.h"
#include "common/base/system/File.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/FileBuffer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

using namespace Veyra::SteamClient;

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CurrentRssMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The peak resident size of this process's memory (VmHWM). Not getrusage: its maximum survives
// exec, so a child spawned from a large parent would report the parent's peak.
double PeakRssMegabytes()
{
    double peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                peak = std::strtod(line + 6, nullptr) / 1024.0;
        std::fclose(f);
    }
    return peak;
}

// Deterministic pseudo-random numbers, so that every run writes the same cache.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::string Word(std::size_t length)
    {
        std::string w;
        for (std::size_t i = 0; i < length; ++i)
            w.push_back(static_cast<char>('a' + Next() % 26));
        return w;
    }
    std::string Hex(std::size_t length)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::string w;
        for (std::size_t i = 0; i < length; ++i)
            w.push_back(digits[Next() % 16]);
        return w;
    }
};

void Set(SteamAppPropertyTable& t, const char* key, std::string value)
{
    t.Properties.emplace_back(key, SteamAppPropertyType::String, std::move(value));
}
void SetInt(SteamAppPropertyTable& t, const char* key, std::int32_t value)
{
    t.Properties.emplace_back(key, SteamAppPropertyType::Int32, value);
}
void SetU64(SteamAppPropertyTable& t, std::string key, std::uint64_t value)
{
    t.Properties.emplace_back(std::move(key), SteamAppPropertyType::Uint64, value);
}
void SetI64(SteamAppPropertyTable& t, std::string key, std::int64_t value)
{
    t.Properties.emplace_back(std::move(key), SteamAppPropertyType::Int64, value);
}
SteamAppPropertyTable& Add(SteamAppPropertyTable& t, std::string key)
{
    t.Properties.emplace_back(std::move(key), SteamAppPropertyType::Table, std::make_unique<SteamAppPropertyTable>());
    return *t.Properties.back().AsTable();
}

// One app's record, about 1.6 KB encoded with indexed keys: common with localised names and associations,
// extended, config with launch entries, one or two depots whose ids are distinct keys (their
// manifest sizes 64-bit signed values, as in Steam's caches).
SteamAppPropertyTable SyntheticApp(std::uint32_t appId, Random& random)
{
    static const char* const languages[] = {"english", "german",  "french",  "schinese",  "japanese",
                                            "koreana", "russian", "spanish", "brazilian", "polish"};
    static const char* const types[] = {"Game", "Game", "Game", "DLC", "Application", "Tool", "Demo", "Music"};
    SteamAppPropertyTable root;
    SteamAppPropertyTable& appinfo = Add(root, "appinfo");
    SetInt(appinfo, "appid", static_cast<std::int32_t>(appId));
    SteamAppPropertyTable& common = Add(appinfo, "common");
    const std::string name = "Game " + random.Word(6 + random.Next() % 10) + " " + std::to_string(appId);
    Set(common, "name", name);
    Set(common, "type", types[appId % 8]);
    Set(common, "oslist", appId % 3 ? "windows" : "windows,macos,linux");
    Set(common, "osarch", "64");
    Set(common, "icon", random.Hex(40));
    Set(common, "logo", random.Hex(40));
    Set(common, "logo_small", random.Hex(40));
    Set(common, "clienticon", random.Hex(40));
    Set(common, "clienttga", random.Hex(40));
    SetInt(common, "metacritic_score", static_cast<std::int32_t>(random.Next() % 100));
    Set(common, "controller_support", "full");
    if (appId % 4 == 3)
        SetInt(common, "parent", static_cast<std::int32_t>(appId - 3));
    SteamAppPropertyTable& localized = Add(common, "name_localized");
    for (std::size_t i = 0; i < 1 + appId % 10; ++i)
        Set(localized, languages[i], name + " (" + languages[i] + ")");
    SteamAppPropertyTable& associations = Add(common, "associations");
    const std::string developer = "Studio " + random.Word(8);
    const std::string publisher = "Publisher " + std::to_string(random.Next() % 5000);
    SteamAppPropertyTable& a0 = Add(associations, "0");
    Set(a0, "type", "developer");
    Set(a0, "name", developer);
    SteamAppPropertyTable& a1 = Add(associations, "1");
    Set(a1, "type", "publisher");
    Set(a1, "name", publisher);
    SteamAppPropertyTable& category = Add(common, "category");
    for (int i = 0; i < 6; ++i)
        Set(category, ("category_" + std::to_string(random.Next() % 60)).c_str(), "1");

    SteamAppPropertyTable& extended = Add(appinfo, "extended");
    Set(extended, "developer", developer);
    Set(extended, "publisher", publisher);
    Set(extended, "homepage", "https://example.com/" + random.Word(12));
    Set(extended, "gamedir", random.Word(10));
    Set(extended, "listofdlc", std::to_string(appId + 1) + "," + std::to_string(appId + 2));
    Set(extended, "description", random.Word(360));

    SteamAppPropertyTable& config = Add(appinfo, "config");
    Set(config, "installdir", name);
    SteamAppPropertyTable& launch = Add(config, "launch");
    for (int i = 0; i < 2; ++i) {
        SteamAppPropertyTable& entry = Add(launch, std::to_string(i));
        Set(entry, "executable", random.Word(8) + ".exe");
        Set(entry, "arguments", std::string("-").append(random.Word(6)));
        Set(entry, "description", "Play " + random.Word(5));
        Set(Add(entry, "config"), "oslist", "windows");
    }

    SteamAppPropertyTable& depots = Add(appinfo, "depots");
    const int depotCount = appId % 120 == 0 ? 1 : 2;
    for (int d = 0; d < depotCount; ++d) {
        SteamAppPropertyTable& depot = Add(depots, std::to_string(appId * 10 + static_cast<std::uint32_t>(d) + 1));
        Set(depot, "name", name + " content " + std::to_string(d));
        Set(Add(depot, "config"), "oslist", "windows");
        SetU64(depot, "maxsize", random.Next() * 1024ull);
        SteamAppPropertyTable& manifests = Add(depot, "manifests");
        SteamAppPropertyTable& pub = Add(manifests, "public");
        Set(pub, "gid", std::to_string(random.Next()) + std::to_string(random.Next()));
        // Steam writes a manifest's sizes as signed 64-bit values.
        SetI64(pub, "size", static_cast<std::int64_t>(random.Next()) * 4096);
        SetI64(pub, "download", static_cast<std::int64_t>(random.Next()) * 2048);
    }
    SteamAppPropertyTable& branches = Add(depots, "branches");
    SteamAppPropertyTable& publicBranch = Add(branches, "public");
    Set(publicBranch, "buildid", std::to_string(random.Next() % 10000000));
    Set(publicBranch, "timeupdated", std::to_string(1600000000 + random.Next() % 100000000));
    SteamAppPropertyTable& ufs = Add(appinfo, "ufs");
    SetInt(ufs, "quota", 100000000);
    SetInt(ufs, "maxnumfiles", 1000);
    return root;
}

std::string WriteSyntheticCache(std::uint32_t magic, std::size_t apps)
{
    Random random;
    LegacyAppInfoWriter writer(magic, 0x29);
    std::array<std::uint8_t, 16> opaque{};
    for (std::size_t i = 0; i < apps; ++i) {
        const auto appId = static_cast<std::uint32_t>(10 + i * 10);
        writer.Add(appId, opaque, static_cast<std::uint32_t>(random.Next()), SyntheticApp(appId, random));
    }
    return writer.Finish();
}

std::string SyntheticLocalConfig(std::size_t target)
{
    Random random;
    std::string text =
        "\"UserLocalConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n\t\t\t{\n"
        "\t\t\t\t\"apps\"\n\t\t\t\t{\n";
    for (std::uint32_t app = 10; text.size() < target; app += 10) {
        text += "\t\t\t\t\t\"" + std::to_string(app) + "\"\n\t\t\t\t\t{\n";
        text += "\t\t\t\t\t\t\"LastPlayed\"\t\t\"" + std::to_string(1600000000 + random.Next() % 100000000) + "\"\n";
        text += "\t\t\t\t\t\t\"Playtime\"\t\t\"" + std::to_string(random.Next() % 100000) + "\"\n";
        text += "\t\t\t\t\t\t\"cloud\"\n\t\t\t\t\t\t{\n\t\t\t\t\t\t\t\"last_sync_state\"\t\t\"synchronized\"\n"
                "\t\t\t\t\t\t}\n";
        text += "\t\t\t\t\t\t\"LaunchOptions\"\t\t\"-novid \\\"" + random.Word(8) + "\\\"\"\n";
        text += "\t\t\t\t\t}\n";
    }
    text += "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
    return text;
}

int MeasureText(const std::string& path)
{
    auto text = Veyra::Common::ReadRegularFile(path, {.MaxSize = std::size_t{1} << 30});
    if (!text) {
        std::fprintf(stderr, "%s\n", text.Error().Message.c_str());
        return 1;
    }
    const std::string& bytes = text.Value();
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        const auto result = Veyra::Common::KeyValues::Parse(bytes);
        const double ms = MillisecondsSince(start);
        if (!result) {
            std::fprintf(stderr, "parse failed: %s\n", result.error.message.c_str());
            return 1;
        }
        best = std::min(best, ms);
    }
    std::printf("text: %.1f MB parsed in %.1f ms (%.0f MB/s)\n", static_cast<double>(bytes.size()) / 1e6, best,
                static_cast<double>(bytes.size()) / 1e6 / (best / 1000.0));
    return 0;
}

// shared: as the service reads, app by app, with equal developer, publisher and OS list texts
// sharing one instance; else in the batches the read builds.
// The walk runs over the file in one piece; the read, as the service reads, over the file in
// blocks that it gives back as it goes, and its time includes handing the file's memory back.
int MeasureCache(const std::string& path, bool shared)
{
    std::size_t walked = 0;
    double walkMs = 0;
    double fileMb = 0;
    bool shard = false;
    {
        auto buffer = FileBuffer::Read(path);
        if (!buffer) {
            std::fprintf(stderr, "%s\n", buffer.Error().Message.c_str());
            return 1;
        }
        const std::string_view bytes = buffer.Value().Bytes();
        fileMb = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
        shard = bytes.size() >= 4 && static_cast<std::uint8_t>(bytes[0]) == 0x2A;
        try {
            const auto walkStart = Clock::now();
            walked = WalkAppInfo(bytes);
            walkMs = MillisecondsSince(walkStart);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            return 1;
        }
    }
    auto blocks = FileBlocks::Read(path);
    if (!blocks) {
        std::fprintf(stderr, "%s\n", blocks.Error().Message.c_str());
        return 1;
    }
    try {
        // The apps stay in the batches the read builds them in, as the service keeps them.
        std::vector<std::vector<SteamApp>> batches;
        batches.reserve(walked / 64 + 1);
        std::size_t appCount = 0;
        SteamAppIdSet installed;
        for (std::uint32_t id = 10; installed.size() < 2000; id += 70)
            installed.insert(id);
        SharedTextPool metadata;
        AppInfoReadOptions options;
        options.Installed = &installed;
        if (shared)
            options.Metadata = &metadata;
        // APPINFO_BENCH_THREADS=<n> sets the reading threads (1: the calling thread only).
        if (const char* threads = std::getenv("APPINFO_BENCH_THREADS"))
            options.Threads = static_cast<unsigned>(std::strtoul(threads, nullptr, 10));
        const auto readStart = Clock::now();
        {
            FileBlocks file = std::move(blocks.Value());
            options.Consumed = [&file](std::size_t from, std::size_t to, bool heapReuse) {
                file.Release(from, to, heapReuse);
            };
            const std::string name = std::filesystem::path(path).filename().string();
            // As the service collects them: app by app, in batches of 128.
            std::vector<SteamApp> batch;
            const auto collect = [&](SteamApp&& app) {
                if (batch.capacity() == 0)
                    batch.reserve(128);
                batch.push_back(std::move(app));
                ++appCount;
                if (batch.size() == 128)
                    batches.push_back(std::exchange(batch, {}));
            };
            if (shard)
                ReadAppInfoShard(file.Bytes(), name, options, collect);
            else if (shared)
                ReadLegacyAppInfos(file.Bytes(), name, options, collect);
            else
                ReadLegacyAppInfoBatches(file.Bytes(), name, options, [&](std::vector<SteamApp>&& apps) {
                    appCount += apps.size();
                    batches.push_back(std::move(apps));
                });
            if (!batch.empty())
                batches.push_back(std::move(batch));
        }
        const double readMs = MillisecondsSince(readStart);
        const double rss = PeakRssMegabytes();
        std::printf("%s: %.1f MB, %zu apps; read/walk %.2fx, peak rss/file %.2fx, rss after read %.0f MB\n",
                    path.c_str(), fileMb, appCount, readMs / std::max(walkMs, 0.001), rss / fileMb,
                    CurrentRssMegabytes());
        std::printf("walk=%.0f read=%.0f apps=%zu rss=%.0f\n", walkMs, readMs, appCount, rss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
        return 1;
    }
    return 0;
}

// Runs this program on one file in a child process and returns its output.
std::string RunChild(const std::string& self, const std::string& mode, const std::string& path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args = {self, mode, path};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    return output;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    const auto done = Veyra::Common::ReplaceFileAtomically(path, bytes);
    if (!done)
        std::fprintf(stderr, "%s\n", done.Error().Message.c_str());
    return done.Ok();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--text") == 0)
        return MeasureText(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--cache") == 0)
        return MeasureCache(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--cache-shared") == 0)
        return MeasureCache(argv[2], true);
    if (argc == 2)
        return MeasureCache(argv[1], false);
    if (argc == 3 && std::strcmp(argv[1], "--write-text") == 0)
        return WriteFile(argv[2], SyntheticLocalConfig(5u << 20)) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        const std::uint32_t magic = std::strcmp(argv[3], "28") == 0 ? AppInfoMagic28 : AppInfoMagic29;
        return WriteFile(argv[2], WriteSyntheticCache(magic, 150000)) ? 0 : 1;
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char folderTemplate[] = "/tmp/appinfo-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    constexpr std::size_t kApps = 150000;
    std::string last;
    double v28Read = 0;
    double v29Read = 0;
    for (const std::uint32_t magic : {AppInfoMagic28, AppInfoMagic29}) {
        const std::string path = folder + (magic == AppInfoMagic29 ? "/appinfo-v29.vdf" : "/appinfo-v28.vdf");
        {
            const auto start = Clock::now();
            const std::string cache = WriteSyntheticCache(magic, kApps);
            std::printf("wrote %s: %.1f MB, %.0f B per record, in %.0f ms\n", path.c_str(),
                        static_cast<double>(cache.size()) / (1024.0 * 1024.0),
                        static_cast<double>(cache.size()) / kApps, MillisecondsSince(start));
            if (magic == AppInfoMagic29) {
                std::uint64_t offset = 0;
                std::memcpy(&offset, cache.data() + 8, 8);
                std::uint32_t strings = 0;
                std::memcpy(&strings, cache.data() + offset, 4);
                std::printf("distinct strings: %u\n", strings);
            }
            if (!WriteFile(path, cache))
                return 1;
        }
        const std::string output = RunChild(self, "--cache", path);
        std::fputs(output.c_str(), stdout);
        const std::size_t lastLine = output.rfind("walk=");
        if (lastLine != std::string::npos) {
            last = output.substr(lastLine);
            double walk = 0, read = 0;
            std::sscanf(last.c_str(), "walk=%lf read=%lf", &walk, &read);
            (magic == AppInfoMagic29 ? v29Read : v28Read) = read;
        }
        if (magic == AppInfoMagic29) {
            const std::string shared = RunChild(self, "--cache-shared", path);
            if (const std::size_t line = shared.rfind("walk="); line != std::string::npos)
                std::printf("with shared metadata texts: %s", shared.substr(line).c_str());
        }
        std::filesystem::remove(path);
    }
    const std::string textPath = folder + "/localconfig.vdf";
    if (WriteFile(textPath, SyntheticLocalConfig(5u << 20)))
        std::fputs(RunChild(self, "--text", textPath).c_str(), stdout);
    std::filesystem::remove_all(folder);
    if (v29Read > 0)
        std::printf("v28/v29 read: %.2fx\n", v28Read / v29Read);
    std::fputs(last.c_str(), stdout);
    return last.empty() ? 1 : 0;
}
