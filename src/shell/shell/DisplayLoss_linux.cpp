// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on the X server's connection (see DisplayLoss.h). Qt's X11 platform reads the
// connection on a thread of its own; when the server goes, that thread finds the connection
// broken (libxcb's error is set) and wakes the main thread, which then looks at the error in
// QXcbConnection::processXcbEvents and calls exit(1). Under the GLib event loop that runs in the
// dispatch of the platform's source of default priority; under Qt's own loop, after
// QEventDispatcherUNIX::processEvents, which runs the socket notifiers first.
#include "shell/shell/DisplayLoss.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <glib.h>
#include <poll.h>
#include <xcb/xcb.h>

namespace Veyra::Zentrix::Client {

namespace {

// Above every source of Qt's (theirs are of default priority and lower).
constexpr int WatchPriority = G_PRIORITY_HIGH;

xcb_connection_t* watched = nullptr;
GSource* source = nullptr;
QSocketNotifier* notifier = nullptr;

// The server closed its end of the socket (a local socket reports a hang-up; a TCP one, the
// end of what comes in).
bool HungUp(int socket)
{
    pollfd polled{socket, POLLRDHUP, 0};
    return poll(&polled, 1, 0) == 1 && (polled.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0;
}

struct ConnectionSource {
    GSource Base; // first: GLib allocates the whole record and hands out its start
    xcb_connection_t* Connection;
    gpointer Socket;
};

gboolean Prepare(GSource* base, gint* timeout)
{
    *timeout = -1;
    return xcb_connection_has_error(reinterpret_cast<ConnectionSource*>(base)->Connection) != 0;
}

gboolean Check(GSource* base)
{
    auto* watch = reinterpret_cast<ConnectionSource*>(base);
    return (g_source_query_unix_fd(base, watch->Socket) & (G_IO_HUP | G_IO_ERR)) != 0 ||
           xcb_connection_has_error(watch->Connection) != 0;
}

// The application goes: its connection with it.
void Unwatch()
{
    if (source != nullptr) {
        g_source_destroy(source);
        g_source_unref(source);
        source = nullptr;
    }
    delete notifier;
    notifier = nullptr;
    watched = nullptr;
}

} // namespace

void DisplayLoss::WatchConnection()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application != nullptr ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (x11 == nullptr || x11->connection() == nullptr || dispatcher == nullptr) {
        return; // another platform (offscreen, Wayland): Qt's warning stays the only watch
    }
    watched = x11->connection();
    const int socket = xcb_get_file_descriptor(watched);
    if (dispatcher->inherits("QEventDispatcherGlib")) {
        // Qt's loop of the main thread iterates GLib's default context.
        static GSourceFuncs funcs{&Prepare, &Check,  [](GSource*, GSourceFunc, gpointer) -> gboolean { End(); },
                                  nullptr,  nullptr, nullptr};
        source = g_source_new(&funcs, sizeof(ConnectionSource));
        auto* watch = reinterpret_cast<ConnectionSource*>(source);
        watch->Connection = watched;
        // Errors and hang-ups are reported whatever is asked: nothing wakes the loop while the
        // server sends.
        watch->Socket = g_source_add_unix_fd(source, socket, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR));
        g_source_set_priority(source, WatchPriority);
        g_source_set_name(source, "lumora display end");
        g_source_attach(source, g_main_context_default());
    } else {
        // An exception notifier polls for urgent data, which the X server never sends: it fires on
        // the hang-up and errors alone.
        notifier = new QSocketNotifier(socket, QSocketNotifier::Exception);
        QObject::connect(notifier, &QSocketNotifier::activated, [socket] {
            if (watched != nullptr && (xcb_connection_has_error(watched) != 0 || HungUp(socket))) {
                End();
            }
        });
    }
    qAddPostRoutine(&Unwatch);
}

} // namespace Veyra::Zentrix::Client
