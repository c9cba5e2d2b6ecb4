// SPDX-License-Identifier: GPL-3.0-or-later
// The automation channel of test builds: a local socket on which a test drives the running
// program as a person does. It exists only in builds made with LUMORA_AUTOMATION, and listens
// only when the environment names a socket (LUMORA_AUTOMATION_SOCKET) inside a folder that only
// this user may enter; the socket itself is 0600.
//
// Protocol: one JSON object a line in, one JSON object a line out, in order. Every answer has
// "ok" (true, or false with "error"). Requests, by "cmd":
//   windows                      every Qt Quick window and every other shown top-level window: id,
//                                className, objectName, title, visible, active, x, y, width, height
//   find  [window | within] [objectName] [prefix] [text] [contains] [hidden | drawn]
//                                the items of one window (or of every visible window, or
//                                inside the item "within") whose
//                                objectName (or its start, with prefix) and/or text (or a part
//                                of it, with contains) match, visible ones only unless
//                                "hidden" is true ("drawn": also those cut off by a clipping
//                                ancestor or the window's edge); without objectName and text,
//                                every item that shows a text (inside "within": every item).
//                                Each: id, window, className, objectName,
//                                text, visible, enabled, checked, x, y, width, height (the
//                                item's rectangle in the window's coordinates; visible: some of
//                                it is in sight, inside its clipping ancestors and the window;
//                                shown: the rectangle of the part in sight, when only a part is)
//   click (item | window x y) [button]
//                                a real press and release of the left button (or "right") at
//                                the centre of the item's part in sight (or at x, y of the
//                                window), through the window system as a mouse would; the item
//                                where the next frame shows it (what is still to be laid out
//                                above it is laid out first)
//   wheel (item | window x y) [steps]
//                                turns the mouse wheel over the item's shown centre (or x, y):
//                                positive steps scroll down; flickable: the innermost
//                                scrolling item under the point
//   type  text [window]          key presses of each character into the focused item of the
//                                window (any window listed, a file dialog's included), else of
//                                the focused window
//   key   key [window]           one key press, named as QKeySequence names it ("Return", "Esc",
//                                "Tab", "Ctrl+A")
//   property (item | window) name  the property's value as JSON; a dotted name ("shell.title")
//                                follows object properties
//   grab  window path            saves a picture of the window as a PNG file (absolute path)
//   trail                        what the windows showed since the channel first saw them,
//                                oldest first (the last 200), each with "at", the milliseconds
//                                since the channel started: kind "notice" (a snackbar: severity,
//                                title, message), "dialog" (a task dialog shown: title, message)
//                                and "answer" (its result: title, result); a snackbar is gone
//                                after its lifetime, and a failing journey says what came
//
// Clicks, key presses and typing are given right after their answer, from the event loop: a
// click that opens a modal dialog does not hold up the requests that answer the dialog.
//
// Requests and answers are read and written on the socket itself, never kept in a buffer once
// used, and each is handled with freed memory wiped: they may carry a field's secret.
//
// Threads: UI thread.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QLocalServer;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace Veyra::Zentrix::Client::Automation {

class AutomationChannel final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* SocketVariable = "LUMORA_AUTOMATION_SOCKET";

    // Every graphical application object of this process listens on the socket that the
    // environment names; the variable is removed, so child processes do not inherit it.
    static void Install();

    explicit AutomationChannel(QObject* parent = nullptr);
    ~AutomationChannel() override;

    // Listens on `path`, which must be absolute, must not exist yet and must lie in a folder
    // owned by this user that nobody else may enter. False with the reason in `error`.
    bool Listen(const QString& path, QString& error);

    // One request, one answer.
    QJsonObject Handle(const QJsonObject& request);

private slots:
    void NoticesChanged();
    void DialogChanged();
    void DialogFinished(int result);

private:
    int IdOf(QObject* object);
    QObject* ObjectOf(const QJsonValue& id) const;
    QJsonObject Describe(QQuickItem* item);
    QJsonObject DescribeWindow(QWindow* window);
    QJsonObject Find(const QJsonObject& request);
    QJsonObject Click(const QJsonObject& request);
    QJsonObject Wheel(const QJsonObject& request);
    QJsonObject Keys(const QJsonObject& request, bool text);
    QJsonObject Property(const QJsonObject& request);
    QJsonObject Grab(const QJsonObject& request);
    QQuickWindow* TargetWindow(const QJsonObject& request) const;
    // Follows the snackbars and task dialogs of every window not yet followed.
    void FollowTrail();
    void RecordNotices(QObject* host);
    void RecordDialog(QObject* view);
    void Record(QJsonObject entry);

    QLocalServer* server_ = nullptr;
    QString path_;
    QHash<int, QPointer<QObject>> objects_;
    QHash<QObject*, int> ids_;
    int nextId_ = 1;
    quint64 wheelTime_ = 0;
    QSet<QObject*> followed_; // the views followed
    QHash<QObject*, int> windowViews_; // each window searched: how many of its views are followed
    QSet<QObject*> dialogs_; // the dialogs shown and not yet gone
    QHash<QObject*, qulonglong> newestNotices_; // each snackbar host: the newest snackbar recorded
    QList<QJsonObject> trail_;
    QElapsedTimer started_;
};

} // namespace Veyra::Zentrix::Client::Automation
