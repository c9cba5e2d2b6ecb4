// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowPicker.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <poll.h>
#include <unistd.h>

#include <vector>

namespace Veyra::Zentrix::Client {

namespace {

// Property `name` of `window` as 32-bit items; empty when missing.
std::vector<unsigned long> Cardinals(Display* display, Window window, const char* name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

QString Utf8Property(Display* display, Window window, const char* name)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

// The client window inside a window manager's frame: the first window below `frame` (breadth
// first) that carries WM_STATE; the frame itself without a window manager.
Window ClientOf(Display* display, Window frame)
{
    const Atom state = XInternAtom(display, "WM_STATE", False);
    std::vector<Window> queue{frame};
    for (std::size_t i = 0; i < queue.size() && i < 256; ++i) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, queue[i], state, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after,
                               &data) == Success &&
            actual != None) {
            if (data != nullptr) {
                XFree(data);
            }
            return queue[i];
        }
        if (data != nullptr) {
            XFree(data);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(display, queue[i], &root, &parent, &children, &childCount) != 0 && children != nullptr) {
            queue.insert(queue.end(), children, children + childCount);
            XFree(children);
        }
    }
    return frame;
}

std::optional<PickedWindow> Describe(Display* display, Window frame)
{
    if (frame == None) {
        return std::nullopt; // the desktop itself
    }
    const Window window = ClientOf(display, frame);
    // Desktops, docks and panels are no windows to pick.
    const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    for (const unsigned long type : Cardinals(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        if (type == desktop || type == dock) {
            return std::nullopt;
        }
    }
    const std::vector<unsigned long> pid = Cardinals(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (pid.empty() || pid.front() == 0 || static_cast<qint64>(pid.front()) == ::getpid()) {
        return std::nullopt;
    }
    PickedWindow picked;
    picked.Handle = window;
    picked.ProcessId = static_cast<qint64>(pid.front());
    picked.Title = Utf8Property(display, window, "_NET_WM_NAME");
    if (picked.Title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) {
            picked.Title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    XClassHint hint = {};
    if (XGetClassHint(display, window, &hint) != 0) {
        picked.ClassName = QString::fromLocal8Bit(hint.res_class != nullptr ? hint.res_class : "");
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    picked.ImagePath = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(picked.ProcessId));
    QFile comm(QStringLiteral("/proc/%1/comm").arg(picked.ProcessId));
    if (comm.open(QIODevice::ReadOnly)) {
        picked.ProcessName = QString::fromUtf8(comm.read(64)).trimmed();
    }
    if (picked.ProcessName.isEmpty() && picked.ImagePath.isEmpty()) {
        return std::nullopt; // its process is gone (or on another machine)
    }
    return picked;
}

} // namespace

WindowPicker::WindowPicker() = default;

WindowPicker::~WindowPicker()
{
    done_ = nullptr;
    Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
}

WindowPicker::Start WindowPicker::GetMoveMouseDownWindow(std::function<void(std::optional<PickedWindow>)> done)
{
    if (picking_) {
        return Start::AlreadyPicking;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return Start::Unsupported;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Start::Unsupported;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    const Window root = DefaultRootWindow(display);
    const Cursor cross = XCreateFontCursor(display, XC_crosshair);
    if (XGrabPointer(display, root, False, ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None, cross, CurrentTime) !=
        GrabSuccess) {
        XFreeCursor(display, cross);
        XCloseDisplay(display);
        return Start::Unsupported;
    }
    XFlush(display);
    if (::pipe(wake_) != 0) {
        XUngrabPointer(display, CurrentTime);
        XFreeCursor(display, cross);
        XCloseDisplay(display);
        return Start::Unsupported;
    }
    picking_ = true;
    cancel_ = false;
    done_ = std::move(done);
    const int wake = wake_[0];
    QPointer<WindowPicker> self(this);
    worker_ = std::thread([this, self, display, cross, wake] {
        std::optional<PickedWindow> picked;
        bool released = false;
        while (!released && !cancel_) {
            while (!released && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ButtonRelease) {
                    released = true;
                    picked = Describe(display, event.xbutton.subwindow);
                }
            }
            if (released) {
                break;
            }
            pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) {
                break;
            }
        }
        XUngrabPointer(display, CurrentTime);
        XFreeCursor(display, cross);
        XCloseDisplay(display);
        QMetaObject::invokeMethod(
            this,
            [self, picked] {
                if (self) {
                    self->Finish(picked);
                }
            },
            Qt::QueuedConnection);
    });
    return Start::Started;
}

void WindowPicker::Cancel()
{
    if (!picking_) {
        return;
    }
    cancel_ = true;
    if (wake_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }
}

void WindowPicker::Finish(std::optional<PickedWindow> window)
{
    if (worker_.joinable()) {
        worker_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    picking_ = false;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) {
        done(cancel_ ? std::nullopt : std::move(window));
    }
}

} // namespace Veyra::Zentrix::Client
