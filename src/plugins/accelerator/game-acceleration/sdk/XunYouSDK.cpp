// SPDX-License-Identifier: GPL-3.0-or-later
// The partner library binding: lazy loading, export lookup, text conversion and callback slots.
#include "plugins/accelerator/game-acceleration/sdk/XunYouSDK.h"

#include "common/core/common/Log.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tessaly {

// Platform part (XunYouSDK_linux.cpp).
void* LookupXunYouExport(void* library, const char* name);
bool IsXunYouProcessorSupported();

namespace {

using NativeDownloadCallback = int (*)(int, std::intptr_t);
using NativeStateCallback = int (*)(int, std::intptr_t);
using NativeSpeedCallback = int (*)(int, SpeedCallbackInfo*);

// One per TestSpeed call. Code is atomic because the calling thread writes it while a library
// thread may be reading it in SpeedTrampoline.
struct SpeedContext {
    XunYouSDK::TestSpeedCallback Callback;
    std::atomic<std::int32_t> Code{SpeedCodeNotYetReturned};
};

// The process-wide state behind the static methods. Mutex guards every other member and is not
// recursive, so code holding it must not call a helper that locks it again.
struct Binding {
    std::mutex Mutex;
    XunYouSDK::Resolver Resolver;
    XunYouSDK::Identity Identity;
    bool Loaded = false;
    void* Library = nullptr;
    // Empty until IsSupported has run, which keeps "not asked yet" apart from a stored false.
    std::optional<bool> Supported;
    // Holds only exports that were found; a missing one is looked up again at each call.
    std::unordered_map<std::string, void*> Exports;
    // Callback slots; a replaced callback stays alive with its slot's old shared value until the
    // trampoline that runs it returns.
    std::shared_ptr<XunYouSDK::DownloadCallback> Install;
    std::shared_ptr<XunYouSDK::DownloadCallback> Start;
    std::shared_ptr<XunYouSDK::StateCallback> State;
    std::shared_ptr<SpeedContext> Speed;
};

Binding& TheBinding()
{
    static Binding binding;
    return binding;
}

// The caller must hold binding.Mutex. The resolver runs under that lock, so it must not call back
// into XunYouSDK.
void* LoadLocked(Binding& binding)
{
    if (!binding.Loaded) {
        // Set before the resolver runs, so a failed load is remembered as a null library and not
        // tried again until ResetForTesting.
        binding.Loaded = true;
        binding.Library = binding.Resolver ? binding.Resolver() : nullptr;
    }
    return binding.Library;
}

// Finds an export in the cache or looks it up and caches it. F must match the native signature
// exactly, since the cast checks nothing. The lock is released on return, before the caller runs
// the function; callbacks arriving during that call can therefore take the lock in Slot.
template <typename F>
F Export(const char* name)
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    if (const auto found = binding.Exports.find(name); found != binding.Exports.end()) {
        return reinterpret_cast<F>(found->second);
    }
    void* library = LoadLocked(binding);
    if (library == nullptr) {
        throw XunYouSdkError("The partner library xunyoucall64 could not be loaded.");
    }
    void* entry = LookupXunYouExport(library, name);
    if (entry == nullptr) {
        throw XunYouSdkError(std::string("The partner library has no export ") + name + ".");
    }
    binding.Exports.emplace(name, entry);
    return reinterpret_cast<F>(entry);
}

// Returns a shared copy of the slot. The trampoline then runs the callback without the lock, so
// the callback may itself call XunYouSDK or replace its own slot while it runs.
template <typename T>
std::shared_ptr<T> Slot(std::shared_ptr<T> Binding::*slot)
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    return binding.*slot;
}

template <typename T>
void Store(std::shared_ptr<T> Binding::*slot, std::shared_ptr<T> value)
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    binding.*slot = std::move(value);
}

// The library takes a plain function pointer, so the callback is found through its slot; the
// second argument is ignored because InstallEx passes 0 for it. With no callable in the slot the
// answer is 0.
int InstallTrampoline(int value, std::intptr_t)
{
    const auto callback = Slot(&Binding::Install);
    return callback && *callback ? (*callback)(value) : 0;
}

int StartTrampoline(int value, std::intptr_t)
{
    const auto callback = Slot(&Binding::Start);
    return callback && *callback ? (*callback)(value) : 0;
}

int StateTrampoline(int status, std::intptr_t)
{
    const auto callback = Slot(&Binding::State);
    return callback && *callback ? (*callback)(status) : 0;
}

// Turns the native notification into a SpeedCallbackWrapper and hands it to the callback of the
// latest TestSpeed. A null info leaves the record at its zero defaults and the text at none.
int SpeedTrampoline(int state, SpeedCallbackInfo* info)
{
    const auto context = Slot(&Binding::Speed);
    if (!context || !context->Callback) {
        return 0;
    }
    SpeedCallbackWrapper wrapper;
    if (info != nullptr) {
        wrapper.Struct = *info;
    }
    wrapper.State = static_cast<XunYouSpeedNotifyState>(state);
    // Still SpeedCodeNotYetReturned when the notification arrives before the native start call has
    // returned.
    wrapper.Code = context->Code.load();
    // Makes an owned copy of the text; Struct.ErrorDesc remains the library's own pointer, so a
    // callback that keeps the wrapper should use this member.
    wrapper.ErrorDesc = XunYouSDK::GetErrorDescString(wrapper.Struct);
    return context->Callback(wrapper);
}

// A text as the library takes it: UTF-8 bytes, NUL-terminated, alive for the call; a null text
// is a null pointer. The length passed beside it is the text's UTF-16 length.
struct NativeText {
    // For example "玩家" gives 6 bytes and length 2. None gives a null pointer and 0, while an
    // engaged but empty QString gives a pointer to an empty string and 0.
    explicit NativeText(const std::optional<QString>& text)
        : bytes(text ? text->toUtf8() : QByteArray()), isNull(!text), length(text ? int(text->size()) : 0)
    {
    }
    const char* Pointer() const { return isNull ? nullptr : bytes.constData(); }
    QByteArray bytes;
    bool isNull;
    int length;
};

using SizeQuery = std::function<int(char* buffer, int* size)>;

// The two-call protocol: size, then exactly that buffer. Throws on any failure.
std::optional<QByteArray> QueryAnswer(const SizeQuery& query)
{
    int size = 0;
    if (query(nullptr, &size) != 0) {
        return std::nullopt;
    }
    // Checked before allocating, since the size comes from the library. 16777216 bytes are
    // accepted; 16777217 or a negative size throws.
    if (size < 0 || size > XunYouSDK::MaxAnswerBytes) {
        throw XunYouSdkError("The partner library reported an answer size of " + std::to_string(size) + " bytes.");
    }
    QByteArray buffer(size, '\0');
    int written = size;
    if (query(buffer.data(), &written) != 0) {
        return std::nullopt;
    }
    return buffer;
}

// Runs the query and parses its answer. A nonzero native result gives none without a log entry; an
// exception from loading, the size check or the parser is logged under the operation's name and
// also gives none. No exception from these steps reaches the caller.
template <typename T, typename Parse>
std::optional<T> JsonQuery(const char* operation, const SizeQuery& query, Parse parse)
{
    try {
        const auto answer = QueryAnswer(query);
        if (!answer) {
            return std::nullopt;
        }
        return parse(std::as_bytes(std::span<const char>(answer->constData(), std::size_t(answer->size()))));
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("XunYouSDK"), std::current_exception(),
                                  QString::fromLatin1(operation) + QStringLiteral(" fail."));
        return std::nullopt;
    }
}

// Locks by itself, so it must not be called with the mutex held. It gives 0 until SetIdentity has
// been called.
std::int32_t PartnerId()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    return binding.Identity.PartnerId;
}

} // namespace

// Has no effect on a library that is already loaded, or on a load that has already failed;
// LoadLocked asks the resolver only once.
void XunYouSDK::SetResolver(Resolver resolver)
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    binding.Resolver = std::move(resolver);
}

void XunYouSDK::SetIdentity(Identity identity)
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    binding.Identity = std::move(identity);
}

XunYouSDK::Identity XunYouSDK::CurrentIdentity()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    return binding.Identity;
}

// The first answer is kept, so a later change of resolver does not alter it.
bool XunYouSDK::IsSupported()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    if (!binding.Supported) {
        // On another processor the resolver is not run at all. LoadLocked is used here because the
        // mutex is already held.
        binding.Supported = IsXunYouProcessorSupported() && LoadLocked(binding) != nullptr;
    }
    return *binding.Supported;
}

// Keeps the resolver, the identity and the callback slots. Cached exports are cleared because
// their addresses belong to the library being forgotten.
void XunYouSDK::ResetForTesting()
{
    Binding& binding = TheBinding();
    std::lock_guard lock(binding.Mutex);
    binding.Loaded = false;
    binding.Library = nullptr;
    binding.Supported.reset();
    binding.Exports.clear();
}

// The export is looked up first, so when it is missing the call throws and the earlier install
// callback stays in its slot.
int XunYouSDK::InstallEx(DownloadCallback callback, const QString& cacheDirectory, const QString& installDirectory)
{
    using F = int (*)(int, NativeDownloadCallback, std::intptr_t, const char*, int, const char*, int);
    const auto call = Export<F>("xunyou_install_ex");
    // Stored before the native call, because progress may arrive on another thread before that
    // call returns.
    Store(&Binding::Install, std::make_shared<DownloadCallback>(std::move(callback)));
    const NativeText cache{std::optional<QString>(cacheDirectory)};
    const NativeText install{std::optional<QString>(installDirectory)};
    return call(PartnerId(), &InstallTrampoline, 0, cache.Pointer(), cache.length, install.Pointer(), install.length);
}

// The result is read as a byte, so any nonzero value counts as installed.
bool XunYouSDK::IsInstall()
{
    return Export<unsigned char (*)(int)>("xunyou_is_install")(PartnerId()) != 0;
}

int XunYouSDK::Uninstall()
{
    return Export<int (*)(int)>("xunyou_uninstall")(PartnerId());
}

int XunYouSDK::StartEx2(const std::optional<QString>& openId, const std::optional<QString>& nickname,
                        std::int32_t showCommand, std::int32_t gameId, std::int32_t areaId, std::int32_t serverId,
                        DownloadCallback startCallback, const std::optional<QString>& installDirectory,
                        const std::optional<QString>& areaName, const std::optional<QString>& serverName)
{
    using F = int (*)(int, const char*, int, int, const char*, int, const char*, int, int, int, int, int,
                      NativeDownloadCallback, std::intptr_t, const char*, int, const char*, int, const char*, int);
    const auto call = Export<F>("xunyou_start_ex2");
    // Without a callback the library gets a null function pointer, and the start slot keeps
    // whatever it held.
    NativeDownloadCallback entry = nullptr;
    if (startCallback) {
        Store(&Binding::Start, std::make_shared<DownloadCallback>(std::move(startCallback)));
        entry = &StartTrampoline;
    }
    // One snapshot, so the partner id, start number and channel word belong together even if
    // SetIdentity runs meanwhile.
    const Identity identity = CurrentIdentity();
    // Named locals keep the converted bytes alive until the native call has returned.
    const NativeText open(openId), nick(nickname), install(installDirectory), area(areaName), server(serverName);
    // Latin-1 uses one byte per character, so the length passed is both the byte count and the
    // character count.
    const QByteArray channel = identity.ChannelWord.toLatin1();
    return call(identity.PartnerId, open.Pointer(), open.length, identity.StartNumber, channel.constData(),
                int(channel.size()), nick.Pointer(), nick.length, showCommand, gameId, areaId, serverId, entry, 0,
                install.Pointer(), install.length, area.Pointer(), area.length, server.Pointer(), server.length);
}

int XunYouSDK::StartAccel(std::int32_t gameId, std::int32_t areaId, const std::optional<QString>& areaName,
                          std::int32_t serverId, const std::optional<QString>& serverName)
{
    using F = int (*)(int, int, int, const char*, int, int, const char*, int);
    const auto call = Export<F>("xunyou_start_accel");
    const NativeText area(areaName), server(serverName);
    return call(PartnerId(), gameId, areaId, area.Pointer(), area.length, serverId, server.Pointer(), server.length);
}

int XunYouSDK::StopAccel()
{
    return Export<int (*)(int)>("xunyou_stop_accel")(PartnerId());
}

int XunYouSDK::IsRunning()
{
    return Export<int (*)(int)>("xunyou_is_running")(PartnerId());
}

// The three references are passed straight to the library as output pointers; what they hold
// afterwards is up to it, so callers should initialise them.
int XunYouSDK::AccelStateEx(std::int32_t& gameId, std::int32_t& areaId, std::int32_t& serverId)
{
    return Export<int (*)(int, int*, int*, int*)>("xunyou_accel_state_ex")(PartnerId(), &gameId, &areaId, &serverId);
}

int XunYouSDK::Status(StateCallback callback)
{
    const auto call = Export<int (*)(int, std::intptr_t, NativeStateCallback)>("xunyou_status");
    // Registered before the call for the same reason as in InstallEx: a state may be reported
    // while xunyou_status is still running.
    Store(&Binding::State, std::make_shared<StateCallback>(std::move(callback)));
    return call(PartnerId(), 0, &StateTrampoline);
}

int XunYouSDK::StartGame()
{
    return Export<int (*)()>("xunyou_start_game")();
}

void XunYouSDK::Show(int show)
{
    Export<void (*)(int)>("xunyou_show")(show);
}

int XunYouSDK::TestSpeed(std::int32_t gameId, std::int32_t areaId, std::int32_t serverId, TestSpeedCallback callback)
{
    const auto call = Export<int (*)(int, int, int, NativeSpeedCallback)>("xunyou_testspeed_ex");
    // A fresh context for each test, so its Code starts at SpeedCodeNotYetReturned and not at the
    // previous test's result.
    auto context = std::make_shared<SpeedContext>();
    context->Callback = std::move(callback);
    Store(&Binding::Speed, context);
    const int code = call(gameId, areaId, serverId, &SpeedTrampoline);
    // Written through the local pointer, so the result goes to this test's context even if another
    // TestSpeed has replaced the slot in the meantime.
    context->Code.store(code);
    return code;
}

void XunYouSDK::StopTestSpeed()
{
    Export<void (*)()>("xunyou_stop_testspeed")();
}

// The export is looked up inside the query, so a missing library is caught and logged by JsonQuery
// and does not throw here.
std::optional<std::vector<Models::XunYouGame>> XunYouSDK::GetAllGames()
{
    return JsonQuery<std::vector<Models::XunYouGame>>(
        "GetAllGames",
        [](char* buffer, int* size) { return Export<int (*)(char*, int*)>("xunyou_get_all_games")(buffer, size); },
        [](std::span<const std::byte> bytes) { return Models::ParseGameList(bytes); });
}

std::optional<std::vector<Models::XunYouGame>> XunYouSDK::GetHotGames()
{
    return JsonQuery<std::vector<Models::XunYouGame>>(
        "GetHotGames",
        [](char* buffer, int* size) { return Export<int (*)(char*, int*)>("xunyou_get_hot_games")(buffer, size); },
        [](std::span<const std::byte> bytes) { return Models::ParseGameList(bytes); });
}

// The query runs twice, for the size and for the content, and passes the same captured gameId both
// times.
std::optional<Models::XunYouGameInfo> XunYouSDK::GetGameInfo(std::int32_t gameId)
{
    return JsonQuery<Models::XunYouGameInfo>(
        "GetGameInfo",
        [gameId](char* buffer, int* size) {
            return Export<int (*)(int, char*, int*)>("xunyou_get_gameinfo")(gameId, buffer, size);
        },
        [](std::span<const std::byte> bytes) { return Models::ParseGameInfo(bytes); });
}

std::optional<Models::XunYouPicInfo> XunYouSDK::GetPicInfo(std::int32_t gameId)
{
    return JsonQuery<Models::XunYouPicInfo>(
        "GetPicInfo",
        [gameId](char* buffer, int* size) {
            return Export<int (*)(int, char*, int*)>("xunyou_get_picinfo")(gameId, buffer, size);
        },
        [](std::span<const std::byte> bytes) { return Models::ParsePicInfo(bytes); });
}

std::optional<QString> XunYouSDK::GetErrorDescString(const SpeedCallbackInfo& info)
{
    // A length of 0x80000000 becomes negative here and is refused, so it never reaches fromUtf16,
    // where a negative size means "read up to the terminator".
    const auto length = static_cast<std::int32_t>(info.ErrorDescLen);
    if (info.ErrorDesc == nullptr || length <= 0) {
        return std::nullopt;
    }
    return QString::fromUtf16(info.ErrorDesc, length);
}

} // namespace Tessaly
