// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in game for the window tool's tests: a program of its own whose windows the engine may
// change (the engine never touches its own process's windows).
//
//   window_tool_test_app [unplaced] [within <s>] [replaced] window <title> <x> <y> <w> <h> [window ...] [stream]
//     With "replaced" it first puts a new copy of its program file in the old one's place, as a
//     package upgrade does while the program runs (/proc/<pid>/exe then reads "... (deleted)").
//     Opens the windows, waits until the window manager manages each (WM_STATE; at most <s>
//     seconds, 20 by default, else it says so on its standard error and exits 7), prints
//     "ready <id> ..." and then "press <id> <x> <y>" for each button press. With "stream" it
//     also plays silence to the sound server. A "t" on its standard input starts one more thread,
//     which prints "thread <tid>"; an "e" ends the last of those still running and prints
//     "ended <tid>"; an "h" starts a hundred threads that only wait and prints "threads <n>", the
//     number of those so far; an "s" opens one more stream, as a game does for a new sound.
//     Ends when its standard input closes.
//   wine64-preloader <windows program.exe> window ...
//     The same from a copy named as the Wine loader.
//   window_tool_test_app claim <pid>
//     Plays silence through a stream that says it is <pid>'s, from a client that tells the truth
//     about itself. Ends when killed.
//   window_tool_test_app as <pid> <program> [argument ...]
//     Runs the program as process <pid> (a number a thread of the game gave up), prints
//     "started <pid>" and waits for it; "taken <errno>" and exit 8 when that number cannot be
//     had (it is in use, or the right to choose it is missing).
//   window_tool_test_app crash <journal> <window id> <pid> [hide]
//     Runs the window engine, makes the window borderless and 30 % opaque (or, with "hide", hides
//     it), prints "changed" and waits to be killed: the journal is all that is left.
#include "common/core/window-tools/WindowToolsController.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

bool HasProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom)
{
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_ATOM_ANY, 0, 1), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}

// Waits until the window manager manages every window (WM_STATE on each), at most `seconds`.
// The property itself is asked for after each wake, so that a change made before the events were
// read, or one whose event is mixed with others, still counts. A window manager that starts while
// the windows are mapped may announce itself before it takes over the screen and never see their
// map requests: a window still unmanaged after a second is mapped again.
bool WaitUntilManaged(xcb_connection_t* c, const std::vector<xcb_window_t>& windows, xcb_atom_t wmState, int seconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    auto remap = Clock::now() + std::chrono::seconds(1);
    std::vector<bool> managed(windows.size(), false);
    for (;;) {
        bool all = true;
        for (std::size_t k = 0; k < windows.size(); ++k) {
            managed[k] = managed[k] || HasProperty(c, windows[k], wmState);
            all = all && managed[k];
        }
        if (all)
            return true;
        const auto now = Clock::now();
        if (now >= deadline || xcb_connection_has_error(c))
            return false;
        if (now >= remap) {
            for (std::size_t k = 0; k < windows.size(); ++k)
                if (!managed[k]) {
                    xcb_unmap_window(c, windows[k]);
                    xcb_map_window(c, windows[k]);
                }
            xcb_flush(c);
            remap = now + std::chrono::seconds(1);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(remap, deadline) - now);
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(wait.count()) + 1);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c))
            std::free(e);
    }
}

void PlaySilence()
{
    pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "window-tool-test", PA_STREAM_PLAYBACK, nullptr, "silence", &spec, nullptr,
                                 nullptr, &error);
    if (!s) {
        std::fprintf(stderr, "no sound server: %s\n", pa_strerror(error));
        return;
    }
    std::vector<char> zeros(4410 * 4);
    while (pa_simple_write(s, zeros.data(), zeros.size(), &error) == 0) {
    }
    pa_simple_free(s);
}

// A new copy of this program's file renamed over the old one.
bool ReplaceOwnProgramFile()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::filesystem::path copy = self;
    copy += ".new";
    if (!error)
        std::filesystem::copy_file(self, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (!error)
        std::filesystem::rename(copy, self, error);
    if (error)
        std::fprintf(stderr, "window_tool_test_app: could not replace %s: %s\n", self.c_str(), error.message().c_str());
    return !error;
}

// The threads of "t", each until an "e" ends it.
class ExtraThreads
{
public:
    ~ExtraThreads()
    {
        while (EndLast()) {
        }
    }
    void Start()
    {
        auto extra = std::make_unique<Extra>();
        Extra* self = extra.get();
        extra->Thread = std::thread([this, self] {
            std::unique_lock lock(mutex_);
            std::printf("thread %d\n", static_cast<int>(::gettid()));
            std::fflush(stdout);
            self->Tid = ::gettid();
            wake_.wait(lock, [self] { return self->Stop; });
        });
        std::lock_guard lock(mutex_);
        extras_.push_back(std::move(extra));
    }
    // False when none runs.
    bool EndLast()
    {
        std::unique_ptr<Extra> last;
        {
            std::lock_guard lock(mutex_);
            if (extras_.empty())
                return false;
            last = std::move(extras_.back());
            extras_.pop_back();
            last->Stop = true;
        }
        wake_.notify_all();
        last->Thread.join();
        std::printf("ended %d\n", static_cast<int>(last->Tid));
        std::fflush(stdout);
        return true;
    }

private:
    struct Extra {
        std::thread Thread;
        pid_t Tid = 0;
        bool Stop = false;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<Extra>> extras_;
};

// A hundred more threads that only wait, on small stacks; the number of them so far.
int StartIdleThreads(int& started)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    for (int k = 0; k < 100; ++k) {
        pthread_t thread;
        if (pthread_create(
                &thread, &attributes,
                [](void*) -> void* {
                    for (;;)
                        ::pause();
                },
                nullptr) != 0)
            break;
        ++started;
    }
    pthread_attr_destroy(&attributes);
    return started;
}

int RunWindows(int argc, char** argv)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t wmState = Intern(c, "WM_STATE");
    const xcb_atom_t netWmName = Intern(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Intern(c, "UTF8_STRING");
    std::vector<xcb_window_t> windows;
    bool stream = false;
    bool placed = true;
    int within = 20;
    int i = 1;
    // Started as a Wine loader stand-in: the Windows program comes first, as Wine shows it.
    if (i < argc && std::strstr(argv[i], ".exe"))
        ++i;
    for (; i < argc;) {
        if (std::strcmp(argv[i], "stream") == 0) {
            stream = true;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "unplaced") == 0) {
            placed = false;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "replaced") == 0) {
            if (!ReplaceOwnProgramFile())
                return 9;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "within") == 0 && i + 1 < argc) {
            within = std::atoi(argv[i + 1]);
            i += 2;
            continue;
        }
        if (std::strcmp(argv[i], "window") != 0 || i + 5 >= argc)
            return 3;
        const char* title = argv[i + 1];
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, uint32_t{XCB_EVENT_MASK_BUTTON_PRESS} |
                                                            XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                            XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(std::atoi(argv[i + 2])),
                          static_cast<int16_t>(std::atoi(argv[i + 3])), static_cast<uint16_t>(std::atoi(argv[i + 4])),
                          static_cast<uint16_t>(std::atoi(argv[i + 5])), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(std::strlen(title)), title);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, static_cast<uint32_t>(std::strlen(title)),
                            title);
        const char wmClass[] = "testgame\0TestGame";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                            wmClass);
        // Place the window where asked, not where the window manager likes (unless "unplaced"
        // came first: then the window manager chooses, as for most programs).
        if (placed) {
            const uint32_t hints[18] = {1u | 4u, 0, 0, 0, 0};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                                hints);
        }
        xcb_map_window(c, w);
        windows.push_back(w);
        i += 6;
    }
    xcb_flush(c);
    if (!WaitUntilManaged(c, windows, wmState, within)) {
        std::fprintf(stderr, "window_tool_test_app: no window manager took the windows within %d s\n", within);
        xcb_disconnect(c);
        return 7;
    }
    if (stream)
        std::thread(PlaySilence).detach();
    std::string ready = "ready";
    for (auto w : windows)
        ready += " " + std::to_string(w);
    std::printf("%s\n", ready.c_str());
    std::fflush(stdout);
    ExtraThreads extras;
    int idleThreads = 0;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_BUTTON_PRESS) {
                auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
                std::printf("press %u %d %d\n", b->event, b->root_x, b->root_y);
                std::fflush(stdout);
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c))
            return 5;
        if (::poll(fds, 2, -1) < 0)
            return 6;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            for (ssize_t k = 0; k < n; ++k)
                if (buffer[k] == 's') {
                    std::thread(PlaySilence).detach();
                } else if (buffer[k] == 't') {
                    extras.Start();
                } else if (buffer[k] == 'e') {
                    extras.EndLast();
                } else if (buffer[k] == 'h') {
                    std::printf("threads %d\n", StartIdleThreads(idleThreads));
                    std::fflush(stdout);
                }
        }
    }
}

int RunClaim(int argc, char** argv)
{
    if (argc < 3)
        return 3;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "claiming-stranger");
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 4;
    while (pa_context_get_state(context) != PA_CONTEXT_READY)
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
            return 4;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_PROCESS_ID, argv[2]);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
    pa_stream* stream = pa_stream_new_with_proplist(context, "claimed", &spec, nullptr, props);
    pa_proplist_free(props);
    pa_stream_set_write_callback(
        stream,
        [](pa_stream* s, size_t bytes, void*) {
            std::vector<char> zeros(bytes);
            pa_stream_write(s, zeros.data(), zeros.size(), nullptr, 0, PA_SEEK_RELATIVE);
        },
        nullptr);
    if (!stream || pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
        return 5;
    int result = 0;
    pa_mainloop_run(loop, &result);
    return result;
}

// clone3 with the one process id wanted (the kernel's struct clone_args, as far as set_tid).
int RunAs(int argc, char** argv)
{
    if (argc < 4)
        return 3;
    struct {
        std::uint64_t Flags, PidFd, ChildTid, ParentTid, ExitSignal, Stack, StackSize, Tls, SetTid, SetTidSize;
    } args{};
    pid_t wanted = static_cast<pid_t>(std::atoi(argv[2]));
    args.ExitSignal = SIGCHLD;
    args.SetTid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.SetTidSize = 1;
    const long child = ::syscall(SYS_clone3, &args, sizeof args);
    if (child < 0) {
        std::printf("taken %d\n", errno);
        return 8;
    }
    if (child == 0) {
        ::execvp(argv[3], argv + 3);
        ::_exit(127);
    }
    std::printf("started %ld\n", child);
    std::fflush(stdout);
    int status = 0;
    while (::waitpid(static_cast<pid_t>(child), &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunCrash(int argc, char** argv)
{
    using namespace Veyra::Zentrix::Client::WindowTools;
    if (argc < 5)
        return 3;
    WindowToolsController::Config config;
    config.JournalPath = argv[2];
    auto* controller = new WindowToolsController(config); // never destroyed: this process is killed
    Veyra::Zentrix::Models::NativeWindowModel window;
    window.Handle = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    window.Process = Veyra::Zentrix::Models::NativeWindowProcess::Open(static_cast<std::uint32_t>(std::atoi(argv[4])));
    Veyra::Zentrix::Models::NativeWindowToolOptions options;
    options.Opacity = 30;
    const bool ok = argc >= 6 && std::strcmp(argv[5], "hide") == 0
                        ? controller->Show(window, SW_HIDE)
                        : controller->Borderless(window) && controller->SetOptions(window, options);
    std::printf("%s\n", ok ? "changed" : "failed");
    std::fflush(stdout);
    char buffer[16];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "crash") == 0)
        return RunCrash(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "claim") == 0)
        return RunClaim(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "as") == 0)
        return RunAs(argc, argv);
    return RunWindows(argc, argv);
}
