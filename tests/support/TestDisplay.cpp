// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestDisplay.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Veyra::Zentrix::Client::WindowTools::Testing {

namespace {

// An inherited variable that `extra` also names is left out, so the child sees one value for it:
// DISPLAY=:0 here and {DISPLAY, ":7"} in `extra` give only DISPLAY=:7.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto name = entry.substr(0, entry.find('='));
        if (!extra.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        env.push_back(name + "=" + value);
    return env;
}

// The result points into `strings`, which must outlive it and stay unchanged while it is in use.
// The null pointer at the end is what tells posix_spawn where the array stops.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// True also when the other end has hung up, since poll reports that as an event; the read that
// follows then finds the end. False on a timeout or when poll fails.
bool WaitReadable(int fd, std::chrono::milliseconds limit)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

} // namespace

bool Child::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                  bool quietStderr)
{
    int in[2];
    int out[2];
    // With O_CLOEXEC the child keeps only the copies that dup2 makes on its standard descriptors.
    // A leaked write end in this or another child would keep a pipe open, and its reader would
    // never see the end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (quietStderr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // Local copies, because posix_spawn takes pointers to non-const characters; they live until
    // the call has returned.
    auto args = argv;
    auto env = MergedEnvironment(environment);
    auto argp = Pointers(args);
    auto envp = Pointers(env);
    const int rc = ::posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed above. If this process kept out[1], reading out_ would never
    // report the end of the output.
    in_ = in[1];
    out_ = out[0];
    if (rc != 0) {
        // No child exists, so -1 keeps Stop from signalling anything. The two pipe ends stay in
        // in_ and out_, where Stop closes them.
        pid_ = -1;
        return false;
    }
    return true;
}

// The source is left without pid and descriptors, so its destructor neither kills the process nor
// closes the pipes that now belong to this object.
Child::Child(Child&& other) noexcept
    : pid_(other.pid_), in_(other.in_), out_(other.out_), buffer_(std::move(other.buffer_))
{
    other.pid_ = -1;
    other.in_ = other.out_ = -1;
}

Child::~Child()
{
    Stop();
}

// Output arrives in chunks that need not end at a line, so the rest waits in buffer_ for the next
// call: after reading "7\nab" this returns "7" and keeps "ab". `limit` applies to each wait for
// more bytes, not to the whole call. Text after the last newline is not returned when the output
// ends.
std::optional<std::string> Child::ReadLine(std::chrono::milliseconds limit)
{
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (out_ < 0 || !WaitReadable(out_, limit))
            return std::nullopt;
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

// True only when a single write took the whole text; false once Stop has closed the input.
bool Child::Write(const std::string& text)
{
    return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Every field is reset after use, so a second call, such as the destructor's after an explicit
// Stop, does nothing. The test for a positive pid matters: kill with -1 would signal every process
// this user may signal. SIGKILL cannot be caught, so the wait that follows is for a process that
// is bound to end.
void Child::Stop()
{
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (out_ >= 0)
        ::close(out_);
    out_ = -1;
}

int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
    Child child;
    if (!child.Start(argv, environment))
        return -1;
    int status = 0;
    const pid_t pid = child.Pid();
    // Its output is not needed; reading to the end lets it finish.
    while (child.ReadLine(std::chrono::seconds(20))) {
    }
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A program ended by a signal has no exit status and gives -1, which cannot be confused with a
    // real status of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestBinaryFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminating null, so the string is built from the returned length. Cutting
    // at the last slash turns /build/tests/run into /build/tests.
    std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

// The steps build on each other: configuration, server, monitors, window manager, probe window. A
// step that fails stores its reason in failure_ and returns with ok_ still false; the destructor
// then removes whatever had been started.
TestDisplay::TestDisplay()
{
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char folder[] = "/tmp/lumora-display-XXXXXX";
    if (!::mkdtemp(folder)) {
        failure_ = "no temporary folder";
        return;
    }
    folder_ = folder;
    const std::string config = folder_ + "/xorg.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Xorg reads it. The 1600 x 900 screen is exactly as wide as the two monitors of 800 set
    // below.
    std::ofstream(config)
        << "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
           "  Option \"AutoAddGPU\" \"false\"\n  Option \"DontVTSwitch\" \"true\"\nEndSection\n"
           "Section \"Device\"\n  Identifier \"d\"\n  Driver \"dummy\"\n  VideoRam 65536\nEndSection\n"
           "Section \"Monitor\"\n  Identifier \"m\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
           "  Modeline \"1600x900\" 33.92 1600 1632 1760 1792 900 921 924 946\nEndSection\n"
           "Section \"Screen\"\n  Identifier \"s\"\n  Device \"d\"\n  Monitor \"m\"\n  DefaultDepth 24\n"
           "  SubSection \"Display\"\n    Depth 24\n    Modes \"1600x900\"\n    Virtual 1600 900\n"
           "  EndSubSection\nEndSection\n";
    if (::access("/usr/bin/Xorg", X_OK) != 0 || ::access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0) {
        failure_ = "Xorg with the dummy video driver is not installed";
        return;
    }
    // -displayfd 1: the server writes the display number it chose to its standard output.
    server_.emplace();
    if (!server_->Start({"/usr/bin/Xorg", "-noreset", "-nolisten", "tcp", "-config", config, "-configdir", folder_,
                         "-logfile", folder_ + "/Xorg.log", "-displayfd", "1"})) {
        failure_ = "cannot start Xorg";
        return;
    }
    // Xorg writes the number once it is ready for clients, so this line is also the signal that
    // connecting will work. A reply of "5" gives the name ":5".
    const auto number = server_->ReadLine();
    if (!number || number->empty()) {
        failure_ = "Xorg did not start (see " + folder_ + "/Xorg.log)";
        return;
    }
    name_ = ":" + *number;
    // A monitor's geometry reads width/mm x height/mm + x + y, so 800/200x900/200+800+0 is 800 x
    // 900 pixels, 200 x 200 mm, starting at x = 800, the right edge of A.
    const std::map<std::string, std::string> env{{"DISPLAY", name_}};
    // Monitor A (primary) takes the real output, so RandR lists exactly A and B.
    if (RunToEnd({"/usr/bin/xrandr", "--setmonitor", "*A", "800/200x900/200+0+0", "DUMMY0"}, env) != 0 ||
        RunToEnd({"/usr/bin/xrandr", "--setmonitor", "B", "800/200x900/200+800+0", "none"}, env) != 0) {
        failure_ = "xrandr could not set the monitors";
        return;
    }
    const std::string rc = folder_ + "/rc.xml";
    // Windows without decorations keep no border, so a borderless window has no frame at all.
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                         "<theme><keepBorder>no</keepBorder></theme>"
                         "<placement><policy>Smart</policy></placement>"
                         "<focus><focusNew>yes</focusNew></focus></openbox_config>\n";
    // Wait for the window manager through the root's _NET_SUPPORTING_WM_CHECK.
    xcb_connection_t* c = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        failure_ = "cannot connect to the test display";
        xcb_disconnect(c);
        return;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Property changes on the root must be selected before openbox starts; an announcement made
    // earlier would produce no event, and the wait below would run into its limit.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const char* checkName = "_NET_SUPPORTING_WM_CHECK";
    // The 0 (only_if_exists) creates the atom if nobody has used it yet, as is likely on a new
    // server. The event loop then compares against the same atom that openbox will use.
    auto* atomReply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(checkName)), checkName), nullptr);
    const xcb_atom_t check = atomReply ? atomReply->atom : 0;
    std::free(atomReply);
    xcb_flush(c);
    windowManager_.emplace();
    // HOME and XDG_CONFIG_HOME point into the temporary folder, which keeps the user's own openbox
    // files out of the tests.
    if (!windowManager_->Start({"/usr/bin/openbox", "--sm-disable", "--config-file", rc},
                               {{"DISPLAY", name_}, {"HOME", folder_}, {"XDG_CONFIG_HOME", folder_}})) {
        failure_ = "cannot start openbox";
        xcb_disconnect(c);
        return;
    }
    bool ready = false;
    while (!ready && WaitReadable(xcb_get_file_descriptor(c), std::chrono::seconds(20))) {
        // One read can bring several events into xcb's own queue, where poll on the descriptor
        // does not see them, so the queue is emptied before waiting again.
        while (auto* e = xcb_poll_for_event(c)) {
            // The top bit of response_type marks events sent by another client; the mask removes
            // it before the comparison.
            if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == check)
                ready = true;
            std::free(e);
        }
        // A broken connection stays readable, so without this check the loop would spin forever.
        if (xcb_connection_has_error(c))
            break;
    }
    // openbox announces itself before it takes over the root: a probe window that it manages
    // (WM_STATE appears) shows that it is ready for the tests' windows.
    const char* stateName = "WM_STATE";
    atomReply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(stateName)), stateName), nullptr);
    const xcb_atom_t wmState = atomReply ? atomReply->atom : 0;
    std::free(atomReply);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    bool managed = false;
    // A window mapped before openbox has taken over the root is simply shown by the server, and no
    // manager hears of it. Each round therefore unmaps and maps the probe again to make a new
    // request. With no events at all, 20 rounds of 500 ms give up after about 10 seconds.
    for (int attempt = 0; ready && !managed && attempt < 20; ++attempt) {
        xcb_map_window(c, probe);
        xcb_flush(c);
        while (!managed && WaitReadable(xcb_get_file_descriptor(c), std::chrono::milliseconds(500))) {
            while (auto* e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                    const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    // Keeps an earlier match, because the inner loop goes on through the remaining
                    // events after the one that matters.
                    managed = managed || (p->window == probe && p->atom == wmState);
                }
                std::free(e);
            }
        }
        if (!managed) {
            xcb_unmap_window(c, probe);
            xcb_flush(c);
        }
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    if (!ready || !managed) {
        failure_ = "openbox did not start";
        return;
    }
    ok_ = true;
}

// The window manager goes before the server it is connected to, and the folder goes last because
// the server keeps its log there. folder_ is empty only when mkdtemp failed, and then there is
// nothing to remove.
TestDisplay::~TestDisplay()
{
    windowManager_.reset();
    server_.reset();
    if (!folder_.empty())
        RunToEnd({"/bin/rm", "-rf", folder_});
}

} // namespace Veyra::Zentrix::Client::WindowTools::Testing
