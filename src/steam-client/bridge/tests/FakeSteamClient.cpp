// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for Steam's steamclient.so, built for the tests: it exports CreateInterface,
// Steam_BGetCallback and Steam_FreeLastCallback and hands out objects whose virtual tables have
// the client's slot order. What it answers comes from the JSON file named by
// LUMORA_FAKE_STEAMCLIENT_SCRIPT, read again whenever the client interface is created; what it is
// asked to change it appends, one line per call, to the script's "log" file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// The client's interfaces have no destructor slots: neither may the stand-ins.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

using Json = nlohmann::json;

// The caller provides this struct and reads it back across the library boundary, so the order and
// width of the fields are a binary contract. ParamPointer borrows memory that this library owns.
struct CallbackMessage {
    std::int32_t User;
    std::int32_t CallbackId;
    std::uint8_t* ParamPointer;
    std::int32_t ParamSize;
};

// One callback waiting to be delivered, owning the bytes that CallbackMessage later points to.
struct Message {
    std::int32_t Id;
    std::vector<std::uint8_t> Payload;
};

// A deleted file keeps its entry with Exists set to false, so list indexes do not shift.
// ListedSize of -1 lists the real data length; zero or more overrides it. With 3 bytes of data and
// a listed size of 10, a reader expects 10 and gets 3, which provokes a short read.
struct FakeFile {
    std::string Data;
    bool Exists = true;
    bool Persisted = true;
    std::int64_t Timestamp = 0;
    std::int32_t Platforms = 0;
    std::int32_t ListedSize = -1;
};

// Everything the fake objects share, guarded by Lock. The exported functions and the virtual
// methods take the lock, and the helpers expect it to be held. The mutex is not recursive, so a
// helper that locked it again would deadlock or worse. Country and Language are kept here because
// the interface returns bare pointers to their text.
struct FakeState {
    std::mutex Lock;
    Json Script = Json::object();
    std::map<std::string, std::int32_t> IntStats;
    std::map<std::string, float> FloatStats;
    std::map<std::string, std::pair<bool, std::uint32_t>> Achievements;
    std::vector<std::pair<std::string, FakeFile>> Files;
    std::deque<Message> Pending;
    Message Current;
    std::string Country;
    std::string Language;
    std::string InstallDir;
};

FakeState& State()
{
    // Never destroyed: the program's exit may still call into the library after the statics of
    // this library have ended.
    static FakeState* state = new FakeState;
    return *state;
}

// Does nothing when the script names no log file. Opening in append mode and closing on return
// puts each line on disk at once, so a test can read the log while the library is still loaded.
void Log(const std::string& line)
{
    const Json& script = State().Script;
    if (!script.contains("log"))
        return;
    std::ofstream out(script["log"].get<std::string>(), std::ios::app);
    out << line << '\n';
}

// Read anew on each call, so the answer follows the variable as it is at that moment. An unset
// variable or text that does not start with a number gives 0.
std::uint32_t EnvironmentAppId()
{
    const char* value = std::getenv("SteamAppId");
    return value ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : 0;
}

// Rebuilds the state from the script and drops earlier changes to stats, achievements and files as
// well as undelivered callbacks. A test can therefore rewrite the script and initialize again to
// get new answers. With no variable or no readable file, the defaults apply.
void LoadScript()
{
    FakeState& state = State();
    state.Script = Json::object();
    if (const char* path = std::getenv("LUMORA_FAKE_STEAMCLIENT_SCRIPT")) {
        std::ifstream in(path);
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next check replaces with an empty object. Nothing is thrown through the library's C
        // entry point for bad syntax.
        if (in)
            state.Script = Json::parse(in, nullptr, false);
        if (state.Script.is_discarded())
            state.Script = Json::object();
    }
    const Json& s = state.Script;
    state.IntStats.clear();
    state.FloatStats.clear();
    state.Achievements.clear();
    state.Files.clear();
    state.Pending.clear();
    // Each list is held while it is walked: items() of a temporary would dangle.
    const Json intStats = s.value("intStats", Json::object());
    const Json floatStats = s.value("floatStats", Json::object());
    const Json achievements = s.value("achievements", Json::object());
    const Json files = s.value("files", Json::array());
    for (const auto& [name, value] : intStats.items())
        state.IntStats[name] = value.get<std::int32_t>();
    for (const auto& [name, value] : floatStats.items())
        state.FloatStats[name] = value.get<float>();
    for (const auto& [name, value] : achievements.items())
        state.Achievements[name] = {value.value("achieved", false), value.value("unlockTime", 0u)};
    for (const Json& file : files) {
        FakeFile f;
        f.Data = file.value("data", std::string());
        f.Exists = file.value("exists", true);
        f.Persisted = file.value("persisted", true);
        f.Timestamp = file.value("timestamp", std::int64_t{0});
        f.Platforms = file.value("platforms", 0);
        f.ListedSize = file.value("listedSize", -1);
        state.Files.emplace_back(file.value("name", std::string()), f);
    }
    state.Country = s.value("ipCountry", std::string("US"));
    state.Language = s.value("language", std::string("english"));
}

// Builds a 16-byte payload: the game id in bytes 0 to 7, the result in bytes 8 to 11 and zeros
// after that. The offsets must match what the receiver reads. The message waits until
// Steam_BGetCallback takes it, so replies arrive in the order they were queued.
void Queue(std::int32_t id, std::uint64_t gameId, std::int32_t result)
{
    Message message{id, std::vector<std::uint8_t>(16, 0)};
    std::memcpy(message.Payload.data(), &gameId, 8);
    std::memcpy(message.Payload.data() + 8, &result, 4);
    State().Pending.push_back(std::move(message));
}

// Tells whether a script array, such as "refuse" or "missingInterfaces", holds this exact string.
// A missing array counts as empty, and entries that are not strings are skipped.
bool Listed(const char* key, const std::string& name)
{
    const Json list = State().Script.value(key, Json::array());
    for (const Json& entry : list)
        if (entry.is_string() && entry.get<std::string>() == name)
            return true;
    return false;
}

// JSON object keys are strings, so app 1000 is looked up as "1000". An app that the script does
// not name gives an empty object, and the callers then fall back to their own defaults.
Json App(std::uint32_t appId)
{
    return State().Script.value("apps", Json::object()).value(std::to_string(appId), Json::object());
}

// Gives the first entry of that name that still exists, so a deleted file is passed over and a
// later write under its name is found. The pointer leads into the Files vector: use it only under
// the lock and before the vector grows.
FakeFile* FindFile(const char* name)
{
    for (auto& [fileName, file] : State().Files)
        if (fileName == name && file.Exists)
            return &file;
    return nullptr;
}

// The client's 64-bit Steam id: eight bytes, trivially copyable, returned by value.
class CSteamID
{
public:
    explicit CSteamID(std::uint64_t value) { bits_.all = value; }

private:
    union {
        struct {
            std::uint32_t account;
            std::uint32_t instanceTypeUniverse;
        } parts;
        std::uint64_t all;
    } bits_;
};

// The caller reaches these methods by their position in the virtual table, not by name. GetSteamID
// must stay third, so the two placeholders before it may not be removed or reordered. The same
// holds for the other interface classes here.
class FakeUser
{
public:
    virtual void Unused0() {}
    virtual void Unused1() {}
    virtual CSteamID GetSteamID()
    {
        std::lock_guard lock(State().Lock);
        return CSteamID(State().Script.value("steamId", std::uint64_t{0}));
    }
};

class FakeUserStats
{
public:
    virtual bool RequestCurrentStats()
    {
        std::lock_guard lock(State().Lock);
        Log("RequestCurrentStats");
        // The outcome travels in the queued reply, not in the return value. A script with
        // "statsResult" 2 still gets true here and then a callback with result 2.
        Queue(1101, EnvironmentAppId(), State().Script.value("statsResult", 1));
        return true;
    }
    // Integer and float stats live in separate maps, so a name scripted under "floatStats" is
    // unknown to this overload. An unknown name leaves the output untouched. The two overloads
    // occupy neighbouring slots, integer first.
    virtual bool GetStat(const char* name, std::int32_t* value)
    {
        std::lock_guard lock(State().Lock);
        const auto found = State().IntStats.find(name);
        if (found == State().IntStats.end())
            return false;
        *value = found->second;
        return true;
    }
    virtual bool GetStat(const char* name, float* value)
    {
        std::lock_guard lock(State().Lock);
        const auto found = State().FloatStats.find(name);
        if (found == State().FloatStats.end())
            return false;
        *value = found->second;
        return true;
    }
    virtual bool SetStat(const char* name, std::int32_t value)
    {
        std::lock_guard lock(State().Lock);
        // A refused or unknown stat returns before the log line, so the log holds only the changes
        // that were accepted.
        if (!State().IntStats.contains(name) || Listed("refuse", name))
            return false;
        State().IntStats[name] = value;
        Log("SetStat " + std::string(name) + " " + std::to_string(value));
        return true;
    }
    virtual bool SetStat(const char* name, float value)
    {
        std::lock_guard lock(State().Lock);
        if (!State().FloatStats.contains(name) || Listed("refuse", name))
            return false;
        State().FloatStats[name] = value;
        // A stream prints 0.25 as "0.25", where std::to_string would give "0.250000". The separate
        // word SetStatFloat lets a test tell which overload was called.
        std::ostringstream text;
        text << "SetStatFloat " << name << " " << value;
        Log(text.str());
        return true;
    }
    virtual void Unused5() {}
    virtual void Unused6() {}
    // These two take no lock themselves, because Change() takes it.
    virtual bool SetAchievement(const char* name) { return Change(name, true); }
    virtual bool ClearAchievement(const char* name) { return Change(name, false); }
    virtual bool GetAchievementAndUnlockTime(const char* name, bool* achieved, std::uint32_t* unlockTime)
    {
        std::lock_guard lock(State().Lock);
        const auto found = State().Achievements.find(name);
        if (found == State().Achievements.end())
            return false;
        *achieved = found->second.first;
        *unlockTime = found->second.second;
        return true;
    }
    virtual bool StoreStats()
    {
        std::lock_guard lock(State().Lock);
        // A scripted failure leaves neither a log line nor a queued reply, so a caller that waited
        // after it would wait in vain.
        if (State().Script.value("storeFails", false))
            return false;
        Log("StoreStats");
        Queue(1102, EnvironmentAppId(), 1);
        return true;
    }
    virtual void Unused11() {}
    virtual void Unused12() {}
    virtual void Unused13() {}
    virtual void Unused14() {}
    virtual void Unused15() {}
    virtual void Unused16() {}
    virtual void Unused17() {}
    virtual void Unused18() {}
    // Only records the request: the stats and achievements in the state keep their values, and no
    // callback is queued.
    virtual bool ResetAllStats(bool achievementsToo)
    {
        std::lock_guard lock(State().Lock);
        Log(std::string("ResetAllStats ") + (achievementsToo ? "true" : "false"));
        return true;
    }

private:
    // Flips the achieved flag but leaves the unlock time as the script set it. Sharing one body
    // keeps the refusal rule and the logging the same for setting and clearing.
    bool Change(const char* name, bool achieved)
    {
        std::lock_guard lock(State().Lock);
        const auto found = State().Achievements.find(name);
        if (found == State().Achievements.end() || Listed("refuse", name))
            return false;
        found->second.first = achieved;
        Log(std::string(achieved ? "SetAchievement " : "ClearAchievement ") + name);
        return true;
    }
};

class FakeUtils
{
public:
    virtual void Unused0() {}
    virtual void Unused1() {}
    virtual void Unused2() {}
    virtual std::uint32_t GetServerRealTime()
    {
        std::lock_guard lock(State().Lock);
        return State().Script.value("serverTime", 0u);
    }
    virtual const char* GetIPCountry()
    {
        std::lock_guard lock(State().Lock);
        // The pointer leads into the shared state and outlives the lock. It stays usable until the
        // script is loaded again, which assigns the string anew.
        return State().Country.c_str();
    }
    virtual void Unused5() {}
    virtual void Unused6() {}
    virtual void Unused7() {}
    virtual void Unused8() {}
    virtual std::uint32_t GetAppID()
    {
        std::lock_guard lock(State().Lock);
        // The script's "appId" wins over the environment, so a test can make the client report a
        // different app from the one requested.
        return State().Script.value("appId", EnvironmentAppId());
    }
};

class FakeApps001
{
public:
    // Copies as much of the value as fits and always terminates it. The returned length counts the
    // terminator: "game" gives 5 in a large buffer, while a buffer of 3 receives "ga" and gives 3.
    // A missing key or a buffer without room gives 0 and writes nothing.
    virtual std::int32_t GetAppData(std::uint32_t appId, const char* key, char* buffer, std::int32_t size)
    {
        std::lock_guard lock(State().Lock);
        const Json app = App(appId);
        if (!app.contains(key) || size <= 0)
            return 0;
        const std::string value = app[key].get<std::string>();
        const std::size_t count = std::min(value.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, value.data(), count);
        buffer[count] = '\0';
        return static_cast<std::int32_t>(count + 1);
    }
};

class FakeApps008
{
public:
    virtual void Unused0() {}
    virtual void Unused1() {}
    virtual void Unused2() {}
    virtual void Unused3() {}
    virtual const char* GetCurrentGameLanguage()
    {
        std::lock_guard lock(State().Lock);
        return State().Language.c_str();
    }
    virtual void Unused5() {}
    virtual bool BIsSubscribedApp(std::uint32_t appId)
    {
        std::lock_guard lock(State().Lock);
        return App(appId).value("subscribed", false);
    }
    virtual void Unused7() {}
    virtual void Unused8() {}
    virtual void Unused9() {}
    virtual void Unused10() {}
    virtual void Unused11() {}
    virtual void Unused12() {}
    virtual void Unused13() {}
    virtual void Unused14() {}
    virtual void Unused15() {}
    virtual void Unused16() {}
    virtual void Unused17() {}
    // Unlike GetAppData, the returned length leaves out the terminator: "/games" gives 6. The size
    // is unsigned, so zero must be turned away before 1 is subtracted, or the limit would wrap to
    // a huge number.
    virtual std::uint32_t GetAppInstallDir(std::uint32_t appId, char* buffer, std::uint32_t size)
    {
        std::lock_guard lock(State().Lock);
        const Json app = App(appId);
        if (!app.contains("installDir") || size == 0)
            return 0;
        const std::string value = app["installDir"].get<std::string>();
        const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
        std::memcpy(buffer, value.data(), count);
        buffer[count] = '\0';
        return static_cast<std::uint32_t>(count);
    }
    virtual bool BIsAppInstalled(std::uint32_t appId)
    {
        std::lock_guard lock(State().Lock);
        return App(appId).value("installed", false);
    }
};

class FakeRemoteStorage
{
public:
    // Appends a new entry with the default flags and a timestamp of 0. Growing the vector can move
    // the entries, so names handed out earlier by GetFileNameAndSize may no longer be valid.
    virtual bool FileWrite(const char* name, const void* data, std::int32_t length)
    {
        std::lock_guard lock(State().Lock);
        FakeFile file;
        file.Data.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
        State().Files.emplace_back(name, file);
        Log("FileWrite " + std::string(name) + " " + std::to_string(length));
        return true;
    }
    virtual std::int32_t FileRead(const char* name, void* buffer, std::int32_t length)
    {
        std::lock_guard lock(State().Lock);
        const FakeFile* file = FindFile(name);
        if (file == nullptr)
            return 0;
        // Reads from the start and stops at the shorter of the data and the buffer. A return value
        // below the requested length is how a caller notices a short file.
        const std::size_t count = std::min(file->Data.size(), static_cast<std::size_t>(length));
        std::memcpy(buffer, file->Data.data(), count);
        return static_cast<std::int32_t>(count);
    }
    virtual void Unused2() {}
    virtual bool FileDelete(const char* name)
    {
        std::lock_guard lock(State().Lock);
        FakeFile* file = FindFile(name);
        if (file == nullptr)
            return false;
        // The entry is only marked, so GetFileCount and the indexes stay as they were. A second
        // delete of the same name finds nothing and gives false, unless another entry carries that
        // name.
        file->Exists = false;
        Log("FileDelete " + std::string(name));
        return true;
    }
    virtual void Unused4() {}
    virtual void Unused5() {}
    virtual void Unused6() {}
    virtual void Unused7() {}
    virtual void Unused8() {}
    virtual void Unused9() {}
    virtual bool FileExists(const char* name)
    {
        std::lock_guard lock(State().Lock);
        return FindFile(name) != nullptr;
    }
    virtual bool FilePersisted(const char* name)
    {
        std::lock_guard lock(State().Lock);
        const FakeFile* file = FindFile(name);
        return file != nullptr && file->Persisted;
    }
    virtual void Unused12() {}
    virtual std::int64_t GetFileTimestamp(const char* name)
    {
        std::lock_guard lock(State().Lock);
        const FakeFile* file = FindFile(name);
        return file ? file->Timestamp : 0;
    }
    virtual std::int32_t GetSyncPlatforms(const char* name)
    {
        std::lock_guard lock(State().Lock);
        const FakeFile* file = FindFile(name);
        return file ? file->Platforms : 0;
    }
    // Counts deleted and non-existing entries too. The indexes of GetFileNameAndSize cover the
    // same range, and FileExists tells the entries apart.
    virtual std::int32_t GetFileCount()
    {
        std::lock_guard lock(State().Lock);
        return static_cast<std::int32_t>(State().Files.size());
    }
    virtual const char* GetFileNameAndSize(std::int32_t index, std::int32_t* size)
    {
        std::lock_guard lock(State().Lock);
        if (index < 0 || static_cast<std::size_t>(index) >= State().Files.size())
            return nullptr;
        const auto& [name, file] = State().Files[static_cast<std::size_t>(index)];
        *size = file.ListedSize >= 0 ? file.ListedSize : static_cast<std::int32_t>(file.Data.size());
        return name.c_str();
    }
    // Both numbers are written even when the script sets "ok" to false, so a caller has to look at
    // the return value.
    virtual bool GetQuota(std::uint64_t* total, std::uint64_t* available)
    {
        std::lock_guard lock(State().Lock);
        const Json quota = State().Script.value("quota", Json::object());
        *total = quota.value("total", std::uint64_t{0});
        *available = quota.value("available", std::uint64_t{0});
        return quota.value("ok", true);
    }
};

// These objects hold no data of their own: everything is in State(). One of each is enough for any
// number of pipes and users, and releasing a user needs no cleanup here.
FakeUser user;
FakeUserStats userStats;
FakeUtils utils;
FakeApps001 apps001;
FakeApps008 apps008;
FakeRemoteStorage remoteStorage;

// Lets a script withhold a single interface by its version string, so a test can see how the
// caller copes with a null pointer for that one.
void* Offer(const char* version, void* object)
{
    return Listed("missingInterfaces", version) ? nullptr : object;
}

class FakeClient
{
public:
    // The scripted callbacks are queued here rather than while loading, because loading empties
    // the queue. They are thus ready before the first poll on the new pipe. A scripted pipe of 0
    // imitates a failed connection.
    virtual std::int32_t CreateSteamPipe()
    {
        std::lock_guard lock(State().Lock);
        const std::int32_t pipe = State().Script.value("pipe", 1);
        Log("CreateSteamPipe " + std::to_string(pipe));
        const Json callbacks = State().Script.value("callbacks", Json::array());
        for (const Json& callback : callbacks)
            Queue(callback.value("id", 0), callback.value("gameId", std::uint64_t{0}), callback.value("result", 1));
        return pipe;
    }
    virtual bool ReleaseSteamPipe(std::int32_t pipe)
    {
        std::lock_guard lock(State().Lock);
        Log("ReleaseSteamPipe " + std::to_string(pipe));
        return true;
    }
    virtual std::int32_t ConnectToGlobalUser(std::int32_t pipe)
    {
        std::lock_guard lock(State().Lock);
        const std::int32_t userHandle = State().Script.value("user", 1);
        // Logs the app id found in the environment at this moment, so a test can check that it was
        // set before the user was connected.
        Log("ConnectToGlobalUser " + std::to_string(pipe) + " SteamAppId=" + std::to_string(EnvironmentAppId()));
        return userHandle;
    }
    virtual void Unused3() {}
    virtual void ReleaseUser(std::int32_t pipe, std::int32_t userHandle)
    {
        std::lock_guard lock(State().Lock);
        Log("ReleaseUser " + std::to_string(pipe) + " " + std::to_string(userHandle));
    }
    // Only this exact version string is served, and any other gives null. A caller that asks for a
    // different version therefore fails in the tests instead of using a table with another layout.
    virtual void* GetISteamUser(std::int32_t, std::int32_t, const char* version)
    {
        std::lock_guard lock(State().Lock);
        return std::strcmp(version, "SteamUser017") == 0 ? Offer(version, &user) : nullptr;
    }
    virtual void Unused6() {}
    virtual void Unused7() {}
    virtual void Unused8() {}
    virtual void* GetISteamUtils(std::int32_t, const char* version)
    {
        std::lock_guard lock(State().Lock);
        return std::strcmp(version, "SteamUtils007") == 0 ? Offer(version, &utils) : nullptr;
    }
    virtual void Unused10() {}
    virtual void Unused11() {}
    virtual void Unused12() {}
    virtual void* GetISteamUserStats(std::int32_t, std::int32_t, const char* version)
    {
        std::lock_guard lock(State().Lock);
        return std::strcmp(version, "STEAMUSERSTATS_INTERFACE_VERSION011") == 0 ? Offer(version, &userStats) : nullptr;
    }
    virtual void Unused14() {}
    // One slot serves two tables with different layouts: version 001 answers app data by key, and
    // version 008 answers ownership, language and installation.
    virtual void* GetISteamApps(std::int32_t, std::int32_t, const char* version)
    {
        std::lock_guard lock(State().Lock);
        if (std::strcmp(version, "STEAMAPPS_INTERFACE_VERSION001") == 0)
            return Offer(version, &apps001);
        if (std::strcmp(version, "STEAMAPPS_INTERFACE_VERSION008") == 0)
            return Offer(version, &apps008);
        return nullptr;
    }
    virtual void Unused16() {}
    virtual void* GetISteamRemoteStorage(std::int32_t, std::int32_t, const char* version)
    {
        std::lock_guard lock(State().Lock);
        return std::strcmp(version, "STEAMREMOTESTORAGE_INTERFACE_VERSION012") == 0 ? Offer(version, &remoteStorage)
                                                                                    : nullptr;
    }
};

// The one object CreateInterface hands out; the other interfaces are reached through its methods.
FakeClient client;

} // namespace

extern "C" __attribute__((visibility("default"))) void* CreateInterface(const char* version, int* returnCode)
{
    if (returnCode != nullptr)
        *returnCode = 0;
    std::lock_guard lock(State().Lock);
    // A request for another version returns before the script is loaded, so it leaves the current
    // state and the log alone.
    if (std::strcmp(version, "SteamClient018") != 0)
        return nullptr;
    LoadScript();
    // Logged after loading, since the log path comes from the script, and before Offer(), so an
    // attempt that the script turns down is recorded too.
    Log("CreateInterface SteamClient018");
    return Offer(version, &client);
}

// Hands out the oldest pending message, or false when the pipe is 0 or nothing waits. The message
// moves into Current, because its bytes must outlive the queue entry: ParamPointer stays valid
// until the next successful call or until Steam_FreeLastCallback.
extern "C" __attribute__((visibility("default"))) bool Steam_BGetCallback(std::int32_t pipe, CallbackMessage* message,
                                                                          std::int32_t* call)
{
    std::lock_guard lock(State().Lock);
    FakeState& state = State();
    if (pipe == 0 || state.Pending.empty())
        return false;
    state.Current = std::move(state.Pending.front());
    state.Pending.pop_front();
    message->User = 1;
    message->CallbackId = state.Current.Id;
    message->ParamPointer = state.Current.Payload.data();
    message->ParamSize = static_cast<std::int32_t>(state.Current.Payload.size());
    *call = 0;
    return true;
}

// Logs the id before clearing Current, so a test can match each release with its delivery.
// Clearing destroys the payload, so a caller must be done with ParamPointer by then.
extern "C" __attribute__((visibility("default"))) bool Steam_FreeLastCallback(std::int32_t pipe)
{
    std::lock_guard lock(State().Lock);
    Log("FreeLastCallback " + std::to_string(pipe) + " " + std::to_string(State().Current.Id));
    State().Current = Message{};
    return true;
}
