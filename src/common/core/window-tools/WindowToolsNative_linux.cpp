// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/WindowToolsNative.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include "common/base/system/File.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client::WindowTools {

using Models::NativeWindowBounds;

namespace {

// xcb hands out replies, errors and events as malloc blocks that the caller owns, so they must go
// back through std::free; the default deleter of unique_ptr would call delete on them. Holding
// them in Reply releases them on every early return.
template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr std::uint32_t kNetWmStateRemove = 0;
constexpr std::uint32_t kNetWmStateAdd = 1;
// EWMH source indication 2 marks a request as coming from a pager or similar tool acting for the
// user, rather than from an ordinary application about its own window.
constexpr std::uint32_t kSourcePager = 2;
constexpr std::uint32_t kGravityNorthWest = 1;
// Glyph index in the X "cursor" font. In that font each shape is followed by its mask, which is
// why PickWindow uses this index and the one after it.
constexpr std::uint16_t kCursorFontCrosshair = 34;

// A function-local static is constructed on first use, and that construction is thread-safe. The
// mutex guards the atom cache, which is shared by all instances, so it can't be a member.
std::mutex& AtomMutex()
{
    static std::mutex m;
    return m;
}

// Waits until the server has dealt with the request and returns true if it raised no error. The
// cookie must come from a "_checked" request; errors of unchecked requests go to the event queue
// instead and wouldn't be seen here. Each call costs a round trip.
bool Checked(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    return !error;
}

} // namespace

// Failure is reported through failure_ and ok_, not by an exception. ok_ is set at the very end,
// so an early return leaves the object unusable but still destructible. An empty displayName makes
// xcb fall back to the DISPLAY variable.
WindowToolsNative::WindowToolsNative(const std::string& displayName)
{
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect returns a connection object even when connecting fails, so the error state has
    // to be asked for separately. Such an object still needs xcb_disconnect, which the destructor
    // does.
    if (!connection_ || xcb_connection_has_error(connection_)) {
        failure_ = QStringLiteral("Cannot connect to the X server");
        return;
    }
    // The screen number comes from the display string: ":0.1" gives 1, so the loop steps once and
    // stops at the second root. If the server has fewer screens, the iterator runs out and rem is
    // 0.
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        failure_ = QStringLiteral("The X server has no such screen");
        return;
    }
    root_ = it.data->root;
    // A version query tells the server which protocol level this client speaks, and has to precede
    // the other requests of an extension. RandR 1.5 brings the monitor list used by Monitors,
    // XFixes 5 the barriers used by ConfinePointer, and X-Resource 1.2 the client id query used by
    // ProcessIdOf.
    Reply<xcb_randr_query_version_reply_t> randr(
        xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    Reply<xcb_shape_query_version_reply_t> shape(
        xcb_shape_query_version_reply(connection_, xcb_shape_query_version(connection_), nullptr));
    Reply<xcb_xfixes_query_version_reply_t> xfixes(
        xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
    Reply<xcb_res_query_version_reply_t> res(
        xcb_res_query_version_reply(connection_, xcb_res_query_version(connection_, 1, 2), nullptr));
    if (!randr || (randr->major_version == 1 && randr->minor_version < 5)) {
        failure_ = QStringLiteral("The X server lacks RandR 1.5");
        return;
    }
    if (!shape || !xfixes || !res || (res->server_major == 1 && res->server_minor < 2)) {
        failure_ = QStringLiteral("The X server lacks the Shape, XFixes or X-Resource 1.2 extension");
        return;
    }
    // Lets CancelPick wake the poll in PickWindow. It must be non-blocking because PickWindow
    // reads it after every pick, including those where nobody cancelled; a blocking read would
    // hang there.
    cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ok_ = true;
}

WindowToolsNative::~WindowToolsNative()
{
    // The constructor can return before the eventfd is created, hence the test.
    if (cancelFd_ >= 0)
        ::close(cancelFd_);
    if (connection_)
        xcb_disconnect(connection_);
}

// An empty variable counts as unset. With WAYLAND_DISPLAY="wayland-0" and no DISPLAY the result is
// true; when XWayland also provides DISPLAY=":0" it is false, since an X server can then be
// reached.
bool WindowToolsNative::IsWaylandOnly()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    return wayland && *wayland && !(display && *display);
}

// Interns a name once and then answers from the cache without a round trip. The request is sent
// with only_if_exists 0, so the server creates an unknown atom, and XCB_ATOM_NONE means the
// request itself failed. A failure is not cached, so the next call tries again.
std::uint32_t WindowToolsNative::Atom(const char* name) const
{
    static std::map<std::string, std::uint32_t> cache;
    {
        // The lock is dropped before the round trip so that a slow server doesn't hold up other
        // threads. Two threads may then intern the same name at once; the server gives both the
        // same atom, so the second store changes nothing.
        std::lock_guard lock(AtomMutex());
        if (auto found = cache.find(name); found != cache.end())
            return found->second;
    }
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    std::lock_guard lock(AtomMutex());
    cache[name] = reply->atom;
    return reply->atom;
}

// Reads a property of 32-bit items, at most 1024 of them; a longer one is cut off there. Returns
// nullopt if the window is gone, the property is absent or its format isn't 32. If the property
// exists with another type than the one asked for, the server sends no data and the result is an
// empty vector, so callers must test for that before using front().
std::optional<std::vector<std::uint32_t>> WindowToolsNative::ReadCardinals(WindowId window, std::uint32_t property,
                                                                           std::uint32_t type) const
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

// The window manager keeps this list on the root window. A missing property gives an empty list,
// which can't be told apart from a desktop without windows.
std::vector<WindowId> WindowToolsNative::ClientList() const
{
    auto list = ReadCardinals(root_, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    return list ? *list : std::vector<WindowId>{};
}

std::optional<WindowId> WindowToolsNative::ActiveWindow() const
{
    auto value = ReadCardinals(root_, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    // Window managers may store None here while nothing has the focus, so a property that is
    // present doesn't yet mean an active window.
    if (!value || value->empty() || value->front() == XCB_WINDOW_NONE)
        return std::nullopt;
    return value->front();
}

// Asking for the attributes of a destroyed window yields an error and thus a null reply. The
// answer can be out of date as soon as it arrives, so later calls must still cope with a window
// that has gone.
bool WindowToolsNative::Exists(WindowId window) const
{
    if (window == XCB_WINDOW_NONE)
        return false;
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply != nullptr;
}

// Asks the server which local process owns the connection that created the window. This doesn't
// depend on _NET_WM_PID, which clients set themselves and may omit.
std::optional<std::uint32_t> WindowToolsNative::ProcessIdOf(WindowId window) const
{
    if (window == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (!reply)
        return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // The value length is in bytes, so 4 means exactly one 32-bit pid. An entry of another
        // size or with pid 0 is passed over.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length == 4) {
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid != 0)
                return pid;
        }
    }
    return std::nullopt;
}

// Climbs from parent to parent until the next one is the root. For a client inside a frame, the
// first step finds the frame and the second finds that the frame's parent is the root, so the
// frame is returned. A window without a parent is a root window itself and is returned as is. The
// depth limit guarantees an end even if the tree changes during the climb.
std::optional<WindowId> WindowToolsNative::TopLevelOf(WindowId window) const
{
    WindowId current = window;
    for (int depth = 0; depth < 64; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE)
            return current;
        current = tree->parent;
    }
    return std::nullopt;
}

// Window managers put WM_STATE on the client windows they manage, not on their frames, which makes
// it the mark of a real client. On a type mismatch the server reports the actual type, so the
// comparison also rejects a property of that name with a foreign type.
bool WindowToolsNative::HasWmState(WindowId window) const
{
    const std::uint32_t wmState = Atom("WM_STATE");
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, wmState, wmState, 0, 2), nullptr));
    return reply && reply->type == wmState;
}

// Finds the application's window inside a window manager's frame. A window that carries WM_STATE
// itself is returned at once, which covers window managers that don't reparent. The search goes
// level by level, so the match nearest to the frame wins, and ends with nullopt after eight
// levels.
std::optional<WindowId> WindowToolsNative::ClientWindowOf(WindowId topLevel) const
{
    if (HasWmState(topLevel))
        return topLevel;
    // Breadth-first below the frame, as the ICCCM search does; frames nest only a few levels.
    std::vector<WindowId> level{topLevel};
    for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
        std::vector<WindowId> next;
        for (WindowId parent : level) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
            // The window may have been destroyed since its parent was listed; its siblings are
            // still searched.
            if (!tree)
                continue;
            const auto* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            // The server lists children from bottom to top, so the loop runs backwards.
            for (int i = count - 1; i >= 0; --i) { // top of the stacking order first
                if (HasWmState(children[i]))
                    return children[i];
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<WindowId> WindowToolsNative::ClientWindowAt(std::int32_t x, std::int32_t y) const
{
    // Translating a point from the root to the root leaves it unchanged, but the reply also names
    // the mapped child of the root that contains it. That is the frame, or the client itself if it
    // has none. Protocol coordinates are 16 bits wide, hence the casts.
    Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, root_, root_, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        nullptr));
    if (!reply || reply->child == XCB_WINDOW_NONE)
        return std::nullopt;
    return ClientWindowOf(reply->child);
}

// Tries the UTF-8 _NET_WM_NAME first and then the older WM_NAME, accepting any type for the
// latter. The first one that holds text wins, so an empty _NET_WM_NAME still falls through to
// WM_NAME. Text whose type isn't UTF8_STRING is read as Latin-1.
QString WindowToolsNative::Title(WindowId window) const
{
    const std::uint32_t utf8 = Atom("UTF8_STRING");
    for (auto [property, type] :
         {std::pair{Atom("_NET_WM_NAME"), utf8}, std::pair{static_cast<std::uint32_t>(XCB_ATOM_WM_NAME),
                                                           static_cast<std::uint32_t>(XCB_GET_PROPERTY_TYPE_ANY)}}) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 4096), nullptr));
        if (reply && reply->format == 8 && xcb_get_property_value_length(reply.get()) > 0) {
            const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
            const int length = xcb_get_property_value_length(reply.get());
            return reply->type == utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
        }
    }
    return {};
}

// Returns the class part of WM_CLASS and falls back to the instance part if there is no class, or
// to the whole text if it has no NUL.
QString WindowToolsNative::ClassName(WindowId window) const
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    // "instance\0class\0": the class part names the program.
    const auto* end = static_cast<const char*>(std::memchr(data, '\0', static_cast<std::size_t>(length)));
    if (!end)
        return QString::fromLatin1(data, length);
    // For "xterm\0XTerm\0" the length is 12 and the first NUL is at 5, so the class starts at 6
    // with 6 bytes left; dropping the closing NUL gives "XTerm". For "xterm\0" nothing is left
    // after the NUL and the instance "xterm" is returned.
    const int classStart = static_cast<int>(end - data) + 1;
    int classLength = length - classStart;
    if (classLength > 0 && data[length - 1] == '\0')
        --classLength;
    return classLength > 0 ? QString::fromLatin1(data + classStart, classLength)
                           : QString::fromLatin1(data, static_cast<int>(end - data));
}

// Viewable is stricter than mapped: all ancestors must be mapped too, so a client in an unmapped
// frame doesn't count.
bool WindowToolsNative::IsViewable(WindowId window) const
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool WindowToolsNative::IsTransient(WindowId window) const
{
    auto value = ReadCardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return value && !value->empty() && value->front() != XCB_WINDOW_NONE;
}

namespace {

// The Wine loader's names: "wine", "wine64", "wine-preloader", "wine64-preloader".
bool IsWineLoader(const QString& name)
{
    return name == QLatin1String("wine") || name == QLatin1String("wine64") ||
           name == QLatin1String("wine-preloader") || name == QLatin1String("wine64-preloader");
}

// The file name of a path with either kind of separator.
QString FileNameOf(const QString& path)
{
    // lastIndexOf gives -1 when there is no separator, so mid(0) returns the whole name. In
    // "C:\Games\app.exe" the last separator is at 8 and the result is "app.exe". A path that ends
    // in a separator gives an empty name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

} // namespace

// Gathers what is known of a window and its process. Returns nullopt if the owner can't be found
// or its process can't be opened; a missing title or class merely leaves that field empty.
std::optional<Models::NativeWindowModel> WindowToolsNative::Describe(WindowId window) const
{
    const auto pid = ProcessIdOf(window);
    if (!pid)
        return std::nullopt;
    Models::NativeWindowModel model;
    model.Handle = window;
    model.Title = Title(window);
    model.ClassName = ClassName(window);
    model.Process = Models::NativeWindowProcess::Open(*pid);
    if (!model.Process)
        return std::nullopt;
    model.Path = model.Process->ExecutablePath();
    model.Name = QFileInfo(model.Path).fileName();
    // Without an executable path there is no file name either, so the kernel's short process name
    // is used. It ends in a newline, which trimmed() removes. Path stays empty in that case.
    if (model.Name.isEmpty()) {
        auto comm = Veyra::Common::ReadRegularFile("/proc/" + std::to_string(*pid) + "/comm");
        if (comm)
            model.Name = QString::fromUtf8(comm.Value()).trimmed();
    }
    // Every Windows program under Wine or Proton runs from the Wine loader: it is known by the
    // Windows program the loader runs, as the CPU tool and the cache cleaner know it.
    if (IsWineLoader(model.Name)) {
        // The arguments in cmdline are separated by NUL bytes, and the closing NUL would add an
        // empty last part, so empty parts are dropped. If the file can't be read, the model keeps
        // the loader's own name and path.
        if (auto commandLine = Veyra::Common::ReadRegularFile("/proc/" + std::to_string(*pid) + "/cmdline")) {
            QStringList arguments;
            for (const auto& part : QByteArray::fromStdString(commandLine.Value()).split('\0'))
                if (!part.isEmpty())
                    arguments.push_back(QString::fromUtf8(part));
            // The loader runs the program named first; "wine" itself may come first.
            const qsizetype first =
                !arguments.isEmpty() && IsWineLoader(FileNameOf(arguments.front())) && arguments.size() > 1 ? 1 : 0;
            // With the arguments "wine" and "C:\Games\app.exe", first is 1 and Name becomes
            // "app.exe". If the program stands at the front, first is 0. An argument that doesn't
            // end in ".exe" is not taken for a program, and the loader's identity stays.
            if (first < arguments.size() && arguments.at(first).endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
                !FileNameOf(arguments.at(first)).isEmpty()) {
                // From here Path may be a Windows path with backslashes, not a file name that
                // Linux can open.
                model.Path = arguments.at(first);
                model.Name = FileNameOf(model.Path);
            }
        }
    }
    return model;
}

// The x and y of the geometry reply are relative to the parent, which for a framed window is the
// frame. The window's own origin is therefore translated into root coordinates, while the size
// comes from the geometry.
std::optional<NativeWindowBounds> WindowToolsNative::ClientBounds(WindowId window) const
{
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    if (!geometry)
        return std::nullopt;
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    return NativeWindowBounds{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// The property holds its values in the order left, right, top, bottom. A window without it, or
// with fewer than four values, gets default extents, and OuterBounds and MoveResize go on with
// those.
FrameExtents WindowToolsNative::Extents(WindowId window) const
{
    auto value = ReadCardinals(window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (!value || value->size() < 4)
        return {};
    return FrameExtents{static_cast<std::int32_t>((*value)[0]), static_cast<std::int32_t>((*value)[1]),
                        static_cast<std::int32_t>((*value)[2]), static_cast<std::int32_t>((*value)[3])};
}

std::optional<NativeWindowBounds> WindowToolsNative::OuterBounds(WindowId window) const
{
    auto client = ClientBounds(window);
    if (!client)
        return std::nullopt;
    // A client at 105,230 of 800x600 with extents left 5, right 5, top 30, bottom 5 gives outer
    // bounds of 100,200 and 810x635. MoveResize does the reverse calculation.
    const FrameExtents e = Extents(window);
    return NativeWindowBounds{client->X - e.Left, client->Y - e.Top, client->Width + e.Left + e.Right,
                              client->Height + e.Top + e.Bottom};
}

// Sends an EWMH request the way the standard asks: to the root window with the substructure masks,
// so that the window manager receives it, with the affected window named inside the event. True
// means the server accepted the event, not that the window manager acted on it; read the state
// back to learn that.
bool WindowToolsNative::SendRootMessage(WindowId window, std::uint32_t type,
                                        const std::array<std::uint32_t, 5>& data) const
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    const bool sent = Checked(
        connection_, xcb_send_event_checked(connection_, 0, root_,
                                            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                            reinterpret_cast<const char*>(&event)));
    return sent;
}

// Takes bounds as OuterBounds returns them and subtracts the frame from the size alone, because
// the position is sent as the frame's corner. With the same extents, 810x635 becomes a client of
// 800x600. An outer size smaller than the frame gives a client size of zero or less, which
// MoveResizeClient rejects.
bool WindowToolsNative::MoveResize(WindowId window, const NativeWindowBounds& outer) const
{
    if (outer.Width <= 0 || outer.Height <= 0)
        return false;
    const FrameExtents e = Extents(window);
    return MoveResizeClient(window, outer.X, outer.Y, outer.Width - e.Left - e.Right, outer.Height - e.Top - e.Bottom);
}

bool WindowToolsNative::MoveResizeClient(WindowId window, std::int32_t outerX, std::int32_t outerY,
                                         std::int32_t clientWidth, std::int32_t clientHeight) const
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return false;
    // Gravity NorthWest: x and y are the outer top-left corner of the frame; size is the client's.
    const std::uint32_t flags = kGravityNorthWest | (0xFu << 8) | (kSourcePager << 12);
    // The casts keep the bit pattern of negative positions, which are normal for a window partly
    // off the left or top edge: -10 travels as 0xFFFFFFF6 and is read back as signed.
    return SendRootMessage(window, Atom("_NET_MOVERESIZE_WINDOW"),
                           {flags, static_cast<std::uint32_t>(outerX), static_cast<std::uint32_t>(outerY),
                            static_cast<std::uint32_t>(clientWidth), static_cast<std::uint32_t>(clientHeight)});
}

std::vector<Models::NativeWindowMonitor> WindowToolsNative::Monitors() const
{
    std::vector<Models::NativeWindowMonitor> monitors;
    // The last argument asks for active monitors only.
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
    if (!reply)
        return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        // The monitor's name arrives as an atom and needs a round trip of its own. A monitor whose
        // name can't be resolved is left out of the result.
        Reply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, it.data->name), nullptr));
        if (!name)
            continue;
        monitors.push_back(
            {QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())),
             it.data->primary != 0, it.data->x, it.data->y, it.data->width, it.data->height});
    }
    return monitors;
}

std::optional<MotifHints> WindowToolsNative::ReadMotifHints(WindowId window) const
{
    const std::uint32_t atom = Atom("_MOTIF_WM_HINTS");
    auto value = ReadCardinals(window, atom, XCB_GET_PROPERTY_TYPE_ANY);
    if (!value)
        return std::nullopt;
    MotifHints hints{};
    // Copies no more than both sides hold; a shorter property leaves the remaining hints at zero.
    std::copy_n(value->begin(), std::min<std::size_t>(value->size(), hints.size()), hints.begin());
    return hints;
}

// nullopt deletes the property, matching what ReadMotifHints returns when there is none. A caller
// can thus save the hints, change them and later restore the earlier situation, including "no
// hints at all". The property uses its own atom as its type.
bool WindowToolsNative::WriteMotifHints(WindowId window, const std::optional<MotifHints>& hints) const
{
    const std::uint32_t atom = Atom("_MOTIF_WM_HINTS");
    if (!hints)
        return Checked(connection_, xcb_delete_property_checked(connection_, window, atom));
    return Checked(connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, window, atom, atom, 32,
                                                            5, hints->data()));
}

std::uint32_t WindowToolsNative::StateAtom(WindowStateAtom state) const
{
    switch (state) {
    case WindowStateAtom::Above:
        return Atom("_NET_WM_STATE_ABOVE");
    case WindowStateAtom::Below:
        return Atom("_NET_WM_STATE_BELOW");
    case WindowStateAtom::MaximizedVert:
        return Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    case WindowStateAtom::MaximizedHorz:
        return Atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    case WindowStateAtom::Fullscreen:
        return Atom("_NET_WM_STATE_FULLSCREEN");
    case WindowStateAtom::Hidden:
        return Atom("_NET_WM_STATE_HIDDEN");
    }
    return XCB_ATOM_NONE;
}

// Reports the states known to WindowStateAtom and drops other atoms in the property. A missing
// property gives an empty list, the same as a window with no states set.
std::vector<WindowStateAtom> WindowToolsNative::States(WindowId window) const
{
    std::vector<WindowStateAtom> states;
    auto value = ReadCardinals(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    if (!value)
        return states;
    for (auto s : {WindowStateAtom::Above, WindowStateAtom::Below, WindowStateAtom::MaximizedVert,
                   WindowStateAtom::MaximizedHorz, WindowStateAtom::Fullscreen, WindowStateAtom::Hidden})
        if (std::find(value->begin(), value->end(), StateAtom(s)) != value->end())
            states.push_back(s);
    return states;
}

bool WindowToolsNative::HasState(WindowId window, WindowStateAtom state) const
{
    const auto states = States(window);
    return std::find(states.begin(), states.end(), state) != states.end();
}

// One message can change two states together, which suits the pair MaximizedVert and
// MaximizedHorz: the window manager sees a single change instead of two steps. A 0 in the third
// field means there is no second state.
bool WindowToolsNative::ChangeStates(WindowId window, bool add, WindowStateAtom first,
                                     std::optional<WindowStateAtom> second) const
{
    return SendRootMessage(window, Atom("_NET_WM_STATE"),
                           {add ? kNetWmStateAdd : kNetWmStateRemove, StateAtom(first),
                            second ? StateAtom(*second) : 0u, kSourcePager, 0});
}

// nullopt means that no opacity is set, which differs from a stored value. WriteOpacity accepts
// the same nullopt and removes the property, so a value read here can be written back unchanged.
std::optional<std::uint32_t> WindowToolsNative::ReadOpacity(WindowId window) const
{
    auto value = ReadCardinals(window, Atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL);
    if (!value || value->empty())
        return std::nullopt;
    return value->front();
}

bool WindowToolsNative::WriteOpacity(WindowId window, std::optional<std::uint32_t> value) const
{
    const std::uint32_t atom = Atom("_NET_WM_WINDOW_OPACITY");
    if (!value)
        return Checked(connection_, xcb_delete_property_checked(connection_, window, atom));
    return Checked(connection_, xcb_change_property_checked(connection_, XCB_PROP_MODE_REPLACE, window, atom,
                                                            XCB_ATOM_CARDINAL, 32, 1, &*value));
}

// A window with no input rectangles gets no pointer input, and clicks go to what lies beneath. A
// window whose shape was never set reports its default rectangle, so it isn't empty. A failed
// request also counts as not empty.
bool WindowToolsNative::InputShapeEmpty(WindowId window) const
{
    Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_INPUT), nullptr));
    return reply && reply->rectangles_len == 0;
}

bool WindowToolsNative::SetInputShapeEmpty(WindowId window, bool empty) const
{
    // Setting a list of zero rectangles makes the input region empty.
    if (empty)
        return Checked(connection_, xcb_shape_rectangles_checked(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT,
                                                                 XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr));
    // A mask of None removes the input shape and restores the default region. A custom input shape
    // the window had before is not brought back.
    return Checked(connection_, xcb_shape_mask_checked(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, window, 0, 0,
                                                       XCB_PIXMAP_NONE));
}

// Fences the area with four one-way barriers and returns their ids, which the caller must hand to
// ReleaseBarriers to free the pointer. An empty result means that nothing is confined. The pointer
// isn't moved: if it is outside, it can still enter, but then not leave.
std::vector<std::uint32_t> WindowToolsNative::ConfinePointer(const NativeWindowBounds& area) const
{
    if (area.Width <= 0 || area.Height <= 0)
        return {};
    // Barrier coordinates are unsigned, so parts beyond the left or top edge of the root are cut
    // off. An area with X -10 and Width 100 gives left 0 and right 90.
    const auto left = static_cast<std::uint16_t>(std::max(area.X, 0));
    const auto top = static_cast<std::uint16_t>(std::max(area.Y, 0));
    const auto right = static_cast<std::uint16_t>(std::max(area.X + area.Width, 0));
    const auto bottom = static_cast<std::uint16_t>(std::max(area.Y + area.Height, 0));
    // Each barrier lets the pointer cross only into the rectangle.
    const struct {
        std::uint16_t X1, Y1, X2, Y2;
        std::uint32_t Allowed;
    } edges[] = {
        {left, top, left, bottom, XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_X},
        {right, top, right, bottom, XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_X},
        {left, top, right, top, XCB_XFIXES_BARRIER_DIRECTIONS_POSITIVE_Y},
        {left, bottom, right, bottom, XCB_XFIXES_BARRIER_DIRECTIONS_NEGATIVE_Y},
    };
    std::vector<std::uint32_t> barriers;
    for (const auto& e : edges) {
        const xcb_xfixes_barrier_t barrier = xcb_generate_id(connection_);
        if (!Checked(connection_, xcb_xfixes_create_pointer_barrier_checked(connection_, barrier, root_, e.X1, e.Y1,
                                                                            e.X2, e.Y2, e.Allowed, 0, nullptr))) {
            // Half a fence is worse than none, so the barriers made so far are removed. The failed
            // id was not yet added to the list.
            ReleaseBarriers(barriers);
            return {};
        }
        barriers.push_back(barrier);
    }
    return barriers;
}

void WindowToolsNative::ReleaseBarriers(const std::vector<std::uint32_t>& barriers) const
{
    for (std::uint32_t barrier : barriers)
        xcb_xfixes_delete_pointer_barrier(connection_, barrier);
    // The deletions are unchecked and may wait in xcb's output buffer; without the flush the
    // pointer could stay confined until some later request.
    xcb_flush(connection_);
}

bool WindowToolsNative::Map(WindowId window) const
{
    return Checked(connection_, xcb_map_window_checked(connection_, window));
}

bool WindowToolsNative::ConfigureWithdrawn(WindowId window, std::int32_t outerX, std::int32_t outerY,
                                           std::int32_t clientWidth, std::int32_t clientHeight) const
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return false;
    // With north-west gravity a window manager puts the frame's corner where the client was.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(outerX), static_cast<std::uint32_t>(outerY),
                                    static_cast<std::uint32_t>(clientWidth), static_cast<std::uint32_t>(clientHeight)};
    return Checked(connection_, xcb_configure_window_checked(connection_, window,
                                                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                                 XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                                             values));
}

bool WindowToolsNative::Unmap(WindowId window) const
{
    if (!Checked(connection_, xcb_unmap_window_checked(connection_, window)))
        return false;
    // ICCCM asks for this synthetic event when a window is withdrawn. An iconified window may
    // already be unmapped, in which case the call above causes no real UnmapNotify and the window
    // manager would otherwise not learn of the withdrawal.
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root_;
    event.window = window;
    return Checked(connection_,
                   xcb_send_event_checked(connection_, 0, root_,
                                          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                          reinterpret_cast<const char*>(&event)));
}

bool WindowToolsNative::Activate(WindowId window) const
{
    // The fields are the source, a timestamp and the requester's own active window; 0 in the last
    // means there is none.
    return SendRootMessage(window, Atom("_NET_ACTIVE_WINDOW"), {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

// The server handles the requests of one connection in order, so once this reply arrives,
// everything sent earlier has been processed. The reply itself is of no interest.
void WindowToolsNative::Sync() const
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::optional<std::pair<std::int32_t, std::int32_t>> WindowToolsNative::PointerPosition() const
{
    if (!ok_)
        return std::nullopt;
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!pointer)
        return std::nullopt;
    return std::pair<std::int32_t, std::int32_t>(pointer->root_x, pointer->root_y);
}

// Blocks the calling thread until the user releases the left button over a window, CancelPick is
// called or the connection fails. onGrabbed runs on this thread once the grab is held, and not at
// all if the grab is refused, for instance because another client has the pointer. nullopt covers
// a cancel, a failure and a click where no client window is found.
std::optional<WindowId> WindowToolsNative::PickWindow(const std::function<void()>& onGrabbed)
{
    // exchange sets the flag and returns its old value in one step, so of two simultaneous callers
    // one proceeds and the other returns without touching the running pick.
    if (!ok_ || picking_.exchange(true))
        return std::nullopt;

    const xcb_font_t font = xcb_generate_id(connection_);
    xcb_open_font(connection_, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection_);
    // Black foreground on a white background, with the glyph after the crosshair as its mask. The
    // cursor doesn't need the font once it is created, so the font can be closed right away.
    xcb_create_glyph_cursor(connection_, cursor, font, font, kCursorFontCrosshair, kCursorFontCrosshair + 1, 0, 0, 0,
                            0xFFFF, 0xFFFF, 0xFFFF);
    xcb_close_font(connection_, font);
    Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, cursor, XCB_CURRENT_TIME),
        nullptr));
    std::optional<WindowId> picked;
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
        if (onGrabbed)
            onGrabbed();
        bool done = false;
        const int fd = xcb_get_file_descriptor(connection_);
        while (!done) {
            // The queue must be emptied before poll: xcb may already have read events off the
            // socket, and poll would not wake for those.
            while (auto* raw = xcb_poll_for_event(connection_)) {
                Reply<xcb_generic_event_t> event(raw);
                // The top bit marks events sent by another client with SendEvent; masking it
                // leaves the plain event type.
                if ((event->response_type & 0x7F) == XCB_BUTTON_RELEASE) {
                    const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event.get());
                    // The pick ends on release rather than press, so that the window under the
                    // pointer doesn't get a stray release after the grab is gone. Other buttons
                    // are ignored and the wait goes on.
                    if (release->detail == XCB_BUTTON_INDEX_1) {
                        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
                        Sync();
                        picked = ClientWindowAt(release->root_x, release->root_y);
                        done = true;
                        break;
                    }
                }
            }
            // The break above leaves just the inner loop, so done is tested again here before
            // waiting.
            if (done || xcb_connection_has_error(connection_))
                break;
            pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
            // A signal may interrupt poll with EINTR. Both revents fields are then still 0, so the
            // loop simply starts another round.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN)
                break;
        }
        // Needed for the ways out other than a pick. After a pick the grab is already released,
        // and a second ungrab has no effect.
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    }
    xcb_free_cursor(connection_, cursor);
    xcb_flush(connection_);
    // A cancel sent before or during this pick ends it; none may end the next one.
    std::uint64_t drained = 0;
    // One read resets the counter to 0 however many cancels were added to it. It must come before
    // picking_ is cleared, or a new pick could start and find the old cancel.
    [[maybe_unused]] auto ignored = ::read(cancelFd_, &drained, sizeof drained);
    picking_ = false;
    return picked;
}

// Only writes to the eventfd and doesn't use the X connection, so it can be called from another
// thread while PickWindow blocks. An eventfd takes writes of exactly 8 bytes, hence the 64-bit
// value.
void WindowToolsNative::CancelPick()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(cancelFd_, &one, sizeof one);
}

} // namespace Veyra::Zentrix::Client::WindowTools
