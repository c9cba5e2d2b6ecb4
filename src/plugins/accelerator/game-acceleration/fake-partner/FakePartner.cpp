// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the partner accelerator library with the same 17 C exports, for tests and
// screenshots. It is scripted by the JSON file named in LUMORA_FAKE_XUNYOU_SCRIPT:
//
//   {"installed": false, "running": false,
//    "install": {"result": 101, "progress": [0, 50, 100, 101], "installs": true},
//    "uninstall_result": 0,
//    "start_result": 101, "start_accel_result": 0, "stop_result": 0, "start_game_result": 0,
//    "on_start": [{"state": 401}, {"state": 402, "delay_ms": 0}],
//    "on_stop": [{"state": 403}, {"state": 400}],
//    "speed_result": 0, "speed": [{"ping": 35, "loss": 1.5}], "speed_after_stop": true,
//    "accel_state": {"result": 1, "game": 7, "area": 1, "server": 11},
//    "all_games": <answer>, "hot_games": <answer>,
//    "gameinfo": {"7": <answer>}, "picinfo": {"7": <answer>}}
//
// An answer is any JSON value (sent as its text), a string (sent as it is), or
// {"fail": code} (the query returns that code). Callbacks are made on the library's own worker
// thread, in order, after the call that caused them has returned. Every call is appended as one
// line to the file named in LUMORA_FAKE_XUNYOU_LOG, when set.
//
// Test-only exports: fake_xunyou_reload() reads the script again and resets the state;
// fake_xunyou_idle() waits until the worker has delivered everything queued so far;
// fake_xunyou_pause(1) holds the worker's deliveries until fake_xunyou_pause(0).
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using nlohmann::json;
using DownloadCallback = int (*)(int, std::intptr_t);
using StateCallback = int (*)(int, std::intptr_t);

// The fields are filled by position in PostSpeed, and the callback reads them through a pointer,
// so their order and types must match what the receiver of SpeedCallback declares.
struct SpeedInfo {
    const char16_t* ErrorDesc;
    std::uint32_t ErrorDescLen;
    std::uint32_t ErrorCode;
    std::uint32_t PingSpeed;
    std::uint32_t PingLocal;
    float PingSpeedLoss;
    float PingLocalLoss;
};
using SpeedCallback = int (*)(int, SpeedInfo*);

// A first-in, first-out queue served by one thread. pending_ counts the queued items and also the
// one being run, so an empty queue alone does not mean idle.
class Worker
{
public:
    Worker() : thread_([this] { Run(); }) {}

    // Only queues the task and never runs it, so callers may hold Fake::Mutex here although the
    // tasks lock it later. The delay starts when the worker takes the item, so delays add up:
    // items with 10 and 20 ms run about 10 and 30 ms after the first is taken.
    void Post(std::function<void()> task, int delayMs = 0)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(task), delayMs});
        ++pending_;
        wake_.notify_all();
    }

    // Looked at only before an item is taken: one that the worker already holds, even if it is
    // still sleeping out its delay, is delivered in spite of the pause.
    void Pause(bool paused)
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        wake_.notify_all();
    }

    // Blocks for as long as the worker is paused with items queued. It must not be called from a
    // task, whose own item still counts as pending, nor with Fake::Mutex held, which queued tasks
    // need in order to finish.
    void WaitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return pending_ == 0; });
    }

private:
    struct Item {
        std::function<void()> Task;
        int DelayMs;
    };

    void Run()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !paused_ && !queue_.empty(); });
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            // Slept without the lock, so Post and Pause do not block meanwhile.
            if (item.DelayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(item.DelayMs));
            }
            // Run without the lock, so that a callback may call the library again and queue more
            // work.
            item.Task();
            std::lock_guard lock(mutex_);
            // Counted down only after the task has returned. If the task queued another, the count
            // goes 1, 2, 1 and the waiters sleep on until that one is done as well.
            if (--pending_ == 0) {
                idle_.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    int pending_ = 0;
    bool paused_ = false;
    // Declared last because members are built in this order: Run starts at once and uses the
    // mutex, the conditions and the queue.
    std::thread thread_;
};

// The library's whole state. Mutex guards every member except Thread, which is set once and has a
// lock of its own. Callbacks are copied under Mutex and called after it is released.
struct Fake {
    std::mutex Mutex;
    json Script = json::object();
    bool Installed = false;
    bool Running = false;
    // What xunyou_accel_state_ex returns: 2 after state 401, 1 after 402, 0 after 400 or 404, or
    // the script's own starting value.
    int AccelResult = 0;
    int AccelGame = 0, AccelArea = 0, AccelServer = 0;
    // What the last accepted start asked for. It becomes the accelerated game, area and server
    // only when the worker delivers 401 or 402.
    int RequestGame = 0, RequestArea = 0, RequestServer = 0;
    StateCallback State = nullptr;
    SpeedCallback Speed = nullptr;
    // Never destroyed: the worker thread runs until the process ends.
    Worker* Thread = new Worker();
};

// Allocated once and never freed, so the worker thread can still use it while the process shuts
// down. It does not read the script; Loaded does that.
Fake& TheFake()
{
    static Fake* fake = [] {
        auto* f = new Fake();
        return f;
    }();
    return *fake;
}

// The caller holds fake.Mutex. Parsing does not throw: a missing file or broken JSON gives a value
// that is no object, and the script stays empty, so every setting takes its default.
void LoadLocked(Fake& fake)
{
    fake.Script = json::object();
    if (const char* path = std::getenv("LUMORA_FAKE_XUNYOU_SCRIPT")) {
        std::ifstream in(path);
        json script = json::parse(in, nullptr, false);
        if (script.is_object()) {
            fake.Script = std::move(script);
        }
    }
    fake.Installed = fake.Script.value("installed", false);
    fake.Running = fake.Script.value("running", false);
    const json state = fake.Script.value("accel_state", json::object());
    fake.AccelResult = state.value("result", 0);
    fake.AccelGame = state.value("game", 0);
    fake.AccelArea = state.value("area", 0);
    fake.AccelServer = state.value("server", 0);
}

// Reads the script on the first call of any export that needs it, so the environment variable must
// be set before that or followed by a reload. Call it without fake.Mutex held, as the first call
// locks it.
Fake& Loaded()
{
    static std::once_flag once;
    Fake& fake = TheFake();
    std::call_once(once, [&] {
        std::lock_guard lock(fake.Mutex);
        LoadLocked(fake);
    });
    return fake;
}

// The length is the one the caller passed, not a measured one, so a test can check both: "abc"
// with 3 is logged as "abc/3". The text itself is read up to its terminating zero.
std::string Text(const char* text, int length)
{
    return text == nullptr ? std::string("(null)") : std::string(text) + "/" + std::to_string(length);
}

void Record(const std::string& line)
{
    // The file is opened and closed again for each line, so the line can be read once the call
    // returns, and a test may delete the log between calls.
    if (const char* path = std::getenv("LUMORA_FAKE_XUNYOU_LOG")) {
        std::ofstream(path, std::ios::app) << line << '\n';
    }
}

int Number(const Fake& fake, const char* name, int fallback)
{
    return fake.Script.value(name, fallback);
}

// Delivers a list of {"state", "delay_ms"} to the state callback on the worker thread.
void PostStates(Fake& fake, const json& states)
{
    if (!states.is_array()) {
        return;
    }
    for (const json& step : states) {
        const int state = step.value("state", 0);
        // Only the state number is captured. The callback is looked up at delivery, so one
        // registered after the start call but before the delivery still gets the state.
        fake.Thread->Post(
            [state] {
                Fake& f = TheFake();
                StateCallback callback;
                {
                    std::lock_guard lock(f.Mutex);
                    // Updated before the callback runs, so a callback that asks for the
                    // acceleration state sees the new one. States outside these two branches, such
                    // as 403 and 407, change nothing here and are only passed on.
                    if (state == 401 || state == 402) {
                        f.AccelResult = state == 402 ? 1 : 2;
                        f.AccelGame = f.RequestGame;
                        f.AccelArea = f.RequestArea;
                        f.AccelServer = f.RequestServer;
                    } else if (state == 400 || state == 404) {
                        f.AccelResult = 0;
                    }
                    callback = f.State;
                }
                // The lock is released by now. Mutex is not recursive, so a callback that calls an
                // export would otherwise deadlock.
                if (callback != nullptr) {
                    callback(state, 0);
                }
            },
            step.value("delay_ms", 0));
    }
}

// One ping and one loss value serve for both the Speed and the Local fields: a sample of 35 and
// 1.5 arrives as 35, 35, 1.5, 1.5.
void PostSpeed(Fake& fake, const json& sample)
{
    const auto ping = sample.value("ping", 0u);
    const auto loss = sample.value("loss", 0.0f);
    fake.Thread->Post(
        [ping, loss] {
            Fake& f = TheFake();
            SpeedCallback callback;
            {
                std::lock_guard lock(f.Mutex);
                callback = f.Speed;
            }
            if (callback != nullptr) {
                // Lives on the worker's stack for this one call, so the receiver must copy what it
                // wants to keep.
                SpeedInfo info{nullptr, 0, 0, ping, ping, loss, loss};
                callback(2, &info);
            }
        },
        sample.value("delay_ms", 0));
}

// Made for two calls: with a null buffer it stores the needed byte count in size, then the caller
// passes a buffer of at least that size. The answer {"data":1} needs 10 bytes.
int Answer(const json& answer, char* buffer, int* size)
{
    if (answer.is_null()) {
        return -1; // no answer scripted: the query fails
    }
    // An object with this key is taken as a failure whatever else it holds.
    if (answer.is_object() && answer.contains("fail")) {
        return answer["fail"].get<int>();
    }
    const std::string text = answer.is_string() ? answer.get<std::string>() : answer.dump();
    if (size == nullptr) {
        return -1;
    }
    if (buffer == nullptr) {
        *size = static_cast<int>(text.size());
        return 0;
    }
    if (*size < static_cast<int>(text.size())) {
        return -2;
    }
    // No terminating zero is written; the caller relies on the size from the first call.
    std::memcpy(buffer, text.data(), text.size());
    return 0;
}

// Returns a copy, so Answer can work on it after the lock is gone. With a game id the value is a
// table keyed by the id as text, 7 as "7"; a game that is not in it gives null, which Answer turns
// into -1.
json Scripted(const char* name, int gameId = -1)
{
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    json value = fake.Script.value(name, json());
    if (gameId >= 0) {
        value = value.is_object() ? value.value(std::to_string(gameId), json()) : json();
    }
    return value;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void fake_xunyou_reload()
{
    Fake& fake = Loaded();
    // Must come before the lock, since the queued tasks need Mutex to finish. It also keeps states
    // of the old script from landing on the new one. While the worker is paused with work queued,
    // this waits.
    fake.Thread->WaitIdle();
    std::lock_guard lock(fake.Mutex);
    LoadLocked(fake);
    // Callbacks do not outlive a reload; the caller has to register them again.
    fake.State = nullptr;
    fake.Speed = nullptr;
}

__attribute__((visibility("default"))) void fake_xunyou_pause(int paused)
{
    Loaded().Thread->Pause(paused != 0);
}

__attribute__((visibility("default"))) void fake_xunyou_idle()
{
    Loaded().Thread->WaitIdle();
}

__attribute__((visibility("default"))) int xunyou_install_ex(int partner, DownloadCallback callback, std::intptr_t user,
                                                             const char* cache, int cacheLength, const char* folder,
                                                             int folderLength)
{
    Record("install_ex " + std::to_string(partner) + " " + std::to_string(user) + " " + Text(cache, cacheLength) + " " +
           Text(folder, folderLength));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const json install = fake.Script.value("install", json::object());
    const int result = install.value("result", 101);
    // Any result but 101 is a refusal: no progress is queued and the callback is never called.
    if (result != 101) {
        return result;
    }
    const bool installs = install.value("installs", true);
    for (const json& value : install.value("progress", json::array({0, 100, 101}))) {
        const int code = value.get<int>();
        fake.Thread->Post([callback, code, installs] {
            // With progress 0, 50, 100, 101 the installed flag turns true at 101, just before the
            // callback hears of it; 100 does not count yet. The lock ends with this block, so the
            // callback may call xunyou_is_install.
            if (code > 100 && installs) {
                std::lock_guard lock(TheFake().Mutex);
                TheFake().Installed = true;
            }
            callback(code, 0);
        });
    }
    return 101;
}

__attribute__((visibility("default"))) int xunyou_uninstall(int partner)
{
    Record("uninstall " + std::to_string(partner));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const int result = Number(fake, "uninstall_result", 0);
    if (result == 0) {
        fake.Installed = false;
    }
    return result;
}

__attribute__((visibility("default"))) unsigned char xunyou_is_install(int partner)
{
    Record("is_install " + std::to_string(partner));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    return fake.Installed ? 1 : 0;
}

// Succeeds with 101, whereas xunyou_start_accel succeeds with 0. The client counts as running as
// soon as this returns, while the acceleration states follow from the worker.
__attribute__((visibility("default"))) int
xunyou_start_ex2(int partner, const char* openId, int openIdLength, int startNumber, const char* channel,
                 int channelLength, const char* nickname, int nicknameLength, int show, int game, int area, int server,
                 DownloadCallback, std::intptr_t, const char* folder, int folderLength, const char* areaName,
                 int areaNameLength, const char* serverName, int serverNameLength)
{
    Record("start_ex2 " + std::to_string(partner) + " " + Text(openId, openIdLength) + " " +
           std::to_string(startNumber) + " " + Text(channel, channelLength) + " " + Text(nickname, nicknameLength) +
           " " + std::to_string(show) + " " + std::to_string(game) + " " + std::to_string(area) + " " +
           std::to_string(server) + " " + Text(folder, folderLength) + " " + Text(areaName, areaNameLength) + " " +
           Text(serverName, serverNameLength));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const int result = Number(fake, "start_result", 101);
    if (result == 101) {
        fake.Running = true;
        fake.RequestGame = game;
        fake.RequestArea = area;
        fake.RequestServer = server;
        // Queued with Mutex held. This cannot deadlock, because the worker runs its tasks without
        // holding its own queue lock.
        PostStates(fake, fake.Script.value("on_start", json::array({{{"state", 401}}, {{"state", 402}}})));
    }
    return result;
}

// Neither checks nor sets Running, so it also succeeds when no client was started.
__attribute__((visibility("default"))) int xunyou_start_accel(int partner, int game, int area, const char* areaName,
                                                              int areaNameLength, int server, const char* serverName,
                                                              int serverNameLength)
{
    Record("start_accel " + std::to_string(partner) + " " + std::to_string(game) + " " + std::to_string(area) + " " +
           Text(areaName, areaNameLength) + " " + std::to_string(server) + " " + Text(serverName, serverNameLength));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const int result = Number(fake, "start_accel_result", 0);
    if (result == 0) {
        fake.RequestGame = game;
        fake.RequestArea = area;
        fake.RequestServer = server;
        PostStates(fake, fake.Script.value("on_start", json::array({{{"state", 401}}, {{"state", 402}}})));
    }
    return result;
}

__attribute__((visibility("default"))) int xunyou_stop_accel(int partner)
{
    Record("stop_accel " + std::to_string(partner));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const int result = Number(fake, "stop_result", 0);
    if (result == 0) {
        // The acceleration result changes only when the worker delivers 400, so a query right
        // after this call can still report the game as accelerated.
        PostStates(fake, fake.Script.value("on_stop", json::array({{{"state", 403}}, {{"state", 400}}})));
        // A sample that arrives after the stop states, for tests of late speed results. It reaches
        // the last callback given to xunyou_testspeed_ex, if there is one.
        if (fake.Script.value("speed_after_stop", false)) {
            PostSpeed(fake, {{"ping", 77}, {"loss", 9.0}});
        }
    }
    return result;
}

__attribute__((visibility("default"))) int xunyou_accel_state_ex(int partner, int* game, int* area, int* server)
{
    Record("accel_state_ex " + std::to_string(partner));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    *game = fake.AccelGame;
    *area = fake.AccelArea;
    *server = fake.AccelServer;
    return fake.AccelResult;
}

// Holds one callback: a new one replaces the old, and null drops later deliveries. The user value
// is only logged; callbacks get 0 in its place.
__attribute__((visibility("default"))) int xunyou_status(int partner, std::intptr_t user, StateCallback callback)
{
    Record("status " + std::to_string(partner) + " " + std::to_string(user));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    fake.State = callback;
    return 0;
}

__attribute__((visibility("default"))) int xunyou_is_running(int partner)
{
    Record("is_running " + std::to_string(partner));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    // Here 0 means running and -1 not running, unlike xunyou_is_install, where 1 means yes.
    return fake.Running ? 0 : -1;
}

__attribute__((visibility("default"))) int xunyou_start_game()
{
    Record("start_game");
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    const int result = Number(fake, "start_game_result", 0);
    if (result == 0) {
        PostStates(fake, json::array({{{"state", 407}}}));
    }
    return result;
}

__attribute__((visibility("default"))) void xunyou_show(int show)
{
    Record("show " + std::to_string(show));
}

__attribute__((visibility("default"))) int xunyou_testspeed_ex(int game, int area, int server, SpeedCallback callback)
{
    Record("testspeed_ex " + std::to_string(game) + " " + std::to_string(area) + " " + std::to_string(server));
    Fake& fake = Loaded();
    std::lock_guard lock(fake.Mutex);
    // Stored before the result is looked at, so even a call scripted to fail replaces the
    // callback.
    fake.Speed = callback;
    const int result = Number(fake, "speed_result", 0);
    if (result == 0) {
        for (const json& sample : fake.Script.value("speed", json::array())) {
            PostSpeed(fake, sample);
        }
    }
    return result;
}

// Only logged: the callback stays set and samples already queued are still delivered.
__attribute__((visibility("default"))) void xunyou_stop_testspeed()
{
    Record("stop_testspeed");
}

// This query and the three below do not write to the call log.
__attribute__((visibility("default"))) int xunyou_get_all_games(char* buffer, int* size)
{
    return Answer(Scripted("all_games"), buffer, size);
}

__attribute__((visibility("default"))) int xunyou_get_hot_games(char* buffer, int* size)
{
    return Answer(Scripted("hot_games"), buffer, size);
}

__attribute__((visibility("default"))) int xunyou_get_gameinfo(int game, char* buffer, int* size)
{
    return Answer(Scripted("gameinfo", game), buffer, size);
}

__attribute__((visibility("default"))) int xunyou_get_picinfo(int game, char* buffer, int* size)
{
    return Answer(Scripted("picinfo", game), buffer, size);
}

} // extern "C"
