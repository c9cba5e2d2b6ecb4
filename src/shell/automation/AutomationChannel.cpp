// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/automation/AutomationChannel.h"

#include "authenticator-library/FreedMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocalServer>
#include <QPixmap>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace Veyra::Zentrix::Client::Automation {

namespace {

// A request line longer than this ends the connection.
constexpr qint64 MaxLineBytes = 1 << 20;

QJsonObject Failure(const QString& error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

QJsonObject Success(QJsonObject answer = {})
{
    answer.insert(QStringLiteral("ok"), true);
    return answer;
}

// Overwrites `size` bytes at `bytes` with zeros (volatile: the stores stay though the bytes are let
// go of right after).
void Zero(char* bytes, std::size_t size) noexcept
{
    volatile char* target = bytes;
    for (std::size_t i = 0; i < size; ++i)
        target[i] = 0;
}

// One client's connection, read and written here on its socket rather than through QLocalSocket,
// whose buffers keep every request and answer that passed through them until later traffic
// overwrites their start: an answer may carry the text of a field that holds a secret (the
// property call reads it), and a request what was typed into one. What this connection holds of
// them is overwritten once used, and each request is handled with freed memory wiped, so that
// the copies the JSON classes and the handling make and drop go with it.
class Peer final : public QObject
{
public:
    using Handler = std::function<QJsonObject(const QJsonObject&)>;

    Peer(int descriptor, Handler handle, QObject* parent)
        : QObject(parent), descriptor_(descriptor), handle_(std::move(handle)),
          readable_(descriptor, QSocketNotifier::Read), writable_(descriptor, QSocketNotifier::Write)
    {
        ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
        in_.resize(static_cast<std::size_t>(MaxLineBytes) + 1);
        writable_.setEnabled(false);
        connect(&readable_, &QSocketNotifier::activated, this, &Peer::Read);
        connect(&writable_, &QSocketNotifier::activated, this, &Peer::Write);
    }

    ~Peer() override
    {
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        Zero(in_.data(), in_.size());
        Zero(out_.data(), out_.size());
        ::close(descriptor_);
    }

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

private:
    // What the client sent: each whole line is answered in order; the connection ends at its end,
    // at an error and at a line longer than MaxLineBytes.
    void Read()
    {
        if (ended_)
            return;
        bool end = false;
        while (held_ < in_.size()) {
            const ssize_t got = ::recv(descriptor_, in_.data() + held_, in_.size() - held_, 0);
            if (got > 0) {
                held_ += static_cast<std::size_t>(got);
                continue;
            }
            end = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        const QPointer<Peer> alive(this);
        readable_.setEnabled(false); // (a nested event loop of the handling reads nothing meanwhile)
        std::size_t start = 0;
        while (alive && !ended_) {
            const auto* first = in_.data() + start;
            const auto* newline = static_cast<const char*>(std::memchr(first, '\n', held_ - start));
            if (newline == nullptr)
                break;
            const auto length = static_cast<std::size_t>(newline - first);
            Answer(first, length);
            start += length + 1;
        }
        if (!alive)
            return;
        // The lines answered are overwritten; what is left of a line moves to the front.
        std::memmove(in_.data(), in_.data() + start, held_ - start);
        Zero(in_.data() + (held_ - start), start);
        held_ -= start;
        if (end || held_ == in_.size())
            End();
        else if (!ended_)
            readable_.setEnabled(true);
    }

    void Answer(const char* line, std::size_t length)
    {
        const VovOzoz::FreedMemoryWiped wiped;
        QByteArray text(line, static_cast<qsizetype>(length));
        const QByteArray request = text.trimmed();
        Zero(text.data(), static_cast<std::size_t>(text.size()));
        if (request.isEmpty())
            return;
        QJsonParseError parseError{};
        const QJsonObject answer = [&] {
            const QJsonDocument document = QJsonDocument::fromJson(request, &parseError);
            return document.isObject() ? handle_(document.object())
                                       : Failure(QStringLiteral("a request is one JSON object a line"));
        }();
        if (request.isDetached())
            Zero(const_cast<char*>(request.constData()), static_cast<std::size_t>(request.size()));
        QByteArray bytes = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        out_.insert(out_.end(), bytes.cbegin(), bytes.cend());
        out_.push_back('\n');
        Zero(bytes.data(), static_cast<std::size_t>(bytes.size()));
        Write();
    }

    // Sends what is still to go; what went is overwritten.
    void Write()
    {
        std::size_t sent = 0;
        while (sent < out_.size() && !ended_) {
            const ssize_t put = ::send(descriptor_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
            if (put > 0) {
                sent += static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                End();
            }
        }
        Zero(out_.data(), sent);
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(std::min(sent, out_.size())));
        writable_.setEnabled(!ended_ && !out_.empty());
    }

    void End()
    {
        if (ended_)
            return;
        ended_ = true;
        readable_.setEnabled(false);
        writable_.setEnabled(false);
        deleteLater();
    }

    int descriptor_;
    Handler handle_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    std::vector<char> in_;
    std::size_t held_ = 0;
    std::vector<char> out_;
    bool ended_ = false;
};

// Hands each connection's socket to `Accepted` (no QLocalSocket is made for it).
class Server final : public QLocalServer
{
public:
    using QLocalServer::QLocalServer;
    std::function<void(int)> Accepted;

protected:
    void incomingConnection(quintptr descriptor) override
    {
        if (Accepted)
            Accepted(static_cast<int>(descriptor));
        else
            ::close(static_cast<int>(descriptor));
    }
};

// The text an item shows, as the channel describes and matches it. A field that takes sensitive
// data (Qt::ImhSensitiveData, the secrets a person pastes) is described without it: every look
// for an item would carry it otherwise. A journey that means to read it asks for the property.
QString TextOf(const QObject* object)
{
    const QVariant hints = object->property("inputMethodHints");
    if (hints.isValid() && hints.value<Qt::InputMethodHints>().testFlag(Qt::ImhSensitiveData)) {
        return QString();
    }
    const QVariant text = object->property("text");
    return text.metaType().id() == QMetaType::QString ? text.toString() : QString();
}

QJsonValue ToJson(const QVariant& value)
{
    if (!value.isValid()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        const QObject* object = value.value<QObject*>();
        if (object == nullptr) {
            return QJsonValue(QJsonValue::Null);
        }
        return QJsonObject{{QStringLiteral("className"), QString::fromLatin1(object->metaObject()->className())},
                           {QStringLiteral("objectName"), object->objectName()}};
    }
    const QJsonValue converted = QJsonValue::fromVariant(value);
    if (converted.isNull() && value.canConvert<QString>()) {
        return value.toString();
    }
    return converted;
}

// The part of the item a person sees, in the window's coordinates: inside every clipping
// ancestor (a scrolled list, a page frame) and inside the window. Empty when the item is hidden,
// fully transparent or scrolled out of sight.
QRectF ShownArea(QQuickItem* item)
{
    const QQuickWindow* window = item->window();
    if (window == nullptr || !window->isVisible() || !item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return {};
    }
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* current = item; current != nullptr; current = current->parentItem()) {
        if (current->opacity() <= 0.0) {
            return {};
        }
        if (current != item && current->clip()) {
            area &= current->mapRectToScene(QRectF(0, 0, current->width(), current->height()));
        }
    }
    area &= QRectF(0, 0, window->width(), window->height());
    return area.isValid() && !area.isEmpty() ? area : QRectF();
}

bool IsShown(QQuickItem* item)
{
    return !ShownArea(item).isEmpty();
}

// Whether the item is drawn at all, wherever it lies: visible, not fully transparent and not
// empty, even when a clipping ancestor or the window's edge cuts it off.
bool IsDrawn(QQuickItem* item)
{
    const QQuickWindow* window = item->window();
    if (window == nullptr || !window->isVisible() || !item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return false;
    }
    for (QQuickItem* current = item; current != nullptr; current = current->parentItem()) {
        if (current->opacity() <= 0.0) {
            return false;
        }
    }
    return true;
}

// Input is given once the answer is on its way: a click may open a modal dialog whose event
// loop runs until the dialog closes, and the next requests are answered from within that loop.
template <typename Window>
void Later(Window* window, std::function<void(Window*)> input)
{
    QTimer::singleShot(0, window, [target = QPointer<Window>(window), input = std::move(input)] {
        if (target != nullptr && target->isVisible()) {
            input(target);
        }
    });
}

// Lays out what is still to be laid out above the item and the item itself, outermost first, as
// the window does before it draws the next frame: a person clicks on what a frame shows. An item
// just made (a dialog's buttons, created as it opens) stands at its layout's corner until then,
// under the next sibling made.
void Polish(QQuickItem* item)
{
    QList<QQuickItem*> line;
    for (QQuickItem* above = item; above != nullptr; above = above->parentItem()) {
        line.prepend(above);
    }
    for (QQuickItem* each : line) {
        each->ensurePolished();
    }
}

// The item a pointer event at `scenePoint` reaches first, as the window delivers it: the topmost
// shown item under the point, looked for in every child whatever its parent's size (a layout or a
// loader may be smaller than what it holds), except outside a clipping item.
QQuickItem* TopmostAt(QQuickItem* item, const QPointF& scenePoint)
{
    if (!item->isVisible() || item->opacity() <= 0.0) {
        return nullptr;
    }
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (item->clip() && !inside) {
        return nullptr;
    }
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (QQuickItem* found = TopmostAt(*child, scenePoint)) {
            return found;
        }
    }
    // The popups' layer spans the window while any popup shows (a tooltip too) but takes no
    // wheel or click of its own: what lies under it gets them.
    return inside && !item->inherits("QQuickOverlay") ? item : nullptr;
}

void Walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit)
{
    visit(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        Walk(child, visit);
    }
}

bool IsPrivateFolder(const QString& folder, QString& error)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = QStringLiteral("the folder %1 does not exist").arg(folder);
        return false;
    }
    if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        error =
            QStringLiteral("the folder %1 must belong to this user and be closed to everyone else (0700)").arg(folder);
        return false;
    }
    return true;
}

void Start()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return; // a console run has no windows to drive
    }
    const QString path = qEnvironmentVariable(AutomationChannel::SocketVariable);
    if (path.isEmpty()) {
        return;
    }
    qunsetenv(AutomationChannel::SocketVariable);
    auto* channel = new AutomationChannel(QCoreApplication::instance());
    // Once the event loop runs: the window system is up by then.
    QTimer::singleShot(0, channel, [channel, path] {
        QString error;
        if (!channel->Listen(path, error)) {
            std::fprintf(stderr, "lumora: the automation channel cannot listen on %s: %s\n",
                         QFile::encodeName(path).constData(), error.toLocal8Bit().constData());
            channel->deleteLater();
        }
    });
}

} // namespace

void AutomationChannel::Install()
{
    qAddPreRoutine(&Start);
}

AutomationChannel::AutomationChannel(QObject* parent) : QObject(parent)
{
    started_.start();
}

AutomationChannel::~AutomationChannel()
{
    if (server_ != nullptr) {
        server_->close(); // removes the socket file
    }
}

bool AutomationChannel::Listen(const QString& path, QString& error)
{
    if (!QDir::isAbsolutePath(path)) {
        error = QStringLiteral("the socket path must be absolute");
        return false;
    }
    const QFileInfo socket(path);
    if (socket.exists() || socket.isSymLink()) {
        error = QStringLiteral("the socket path exists already");
        return false;
    }
    if (!IsPrivateFolder(socket.absolutePath(), error)) {
        return false;
    }
    auto* server = new Server(this);
    server_ = server;
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        error = server_->errorString();
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        error = QStringLiteral("the socket's mode cannot be set");
        server_->close();
        return false;
    }
    path_ = path;
    server->Accepted = [this](int descriptor) {
        new Peer(
            descriptor, [this](const QJsonObject& request) { return Handle(request); }, this);
    };
    return true;
}

int AutomationChannel::IdOf(QObject* object)
{
    const auto found = ids_.constFind(object);
    if (found != ids_.constEnd() && objects_.value(*found) == object) {
        return *found;
    }
    const int id = nextId_++;
    objects_.insert(id, object);
    ids_.insert(object, id);
    return id;
}

QObject* AutomationChannel::ObjectOf(const QJsonValue& id) const
{
    return id.isDouble() ? objects_.value(id.toInt()).data() : nullptr;
}

QJsonObject AutomationChannel::DescribeWindow(QWindow* window)
{
    return QJsonObject{
        {QStringLiteral("id"), IdOf(window)},
        {QStringLiteral("className"), QString::fromLatin1(window->metaObject()->className())},
        {QStringLiteral("objectName"), window->objectName()},
        {QStringLiteral("title"), window->title()},
        {QStringLiteral("visible"), window->isVisible()},
        {QStringLiteral("active"), window->isActive()},
        {QStringLiteral("x"), window->x()},
        {QStringLiteral("y"), window->y()},
        {QStringLiteral("width"), window->width()},
        {QStringLiteral("height"), window->height()},
    };
}

QJsonObject AutomationChannel::Describe(QQuickItem* item)
{
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QJsonObject described{
        {QStringLiteral("id"), IdOf(item)},
        {QStringLiteral("window"), item->window() != nullptr ? IdOf(item->window()) : 0},
        {QStringLiteral("className"), QString::fromLatin1(item->metaObject()->className())},
        {QStringLiteral("objectName"), item->objectName()},
        {QStringLiteral("text"), TextOf(item)},
        {QStringLiteral("visible"), IsShown(item)},
        {QStringLiteral("enabled"), item->isEnabled()},
        {QStringLiteral("x"), area.x()},
        {QStringLiteral("y"), area.y()},
        {QStringLiteral("width"), area.width()},
        {QStringLiteral("height"), area.height()},
    };
    // The part in sight, where it differs from the whole (scrolled or clipped).
    const QRectF shown = ShownArea(item);
    if (!shown.isEmpty() && shown != area) {
        described.insert(QStringLiteral("shown"), QJsonObject{{QStringLiteral("x"), shown.x()},
                                                              {QStringLiteral("y"), shown.y()},
                                                              {QStringLiteral("width"), shown.width()},
                                                              {QStringLiteral("height"), shown.height()}});
    }
    const QVariant checked = item->property("checked");
    if (checked.metaType().id() == QMetaType::Bool) {
        described.insert(QStringLiteral("checked"), checked.toBool());
    }
    return described;
}

namespace {

// The object a QML "var" property holds (a script value around it), or a QObject property's.
QObject* ObjectProperty(const QObject* owner, const char* name)
{
    const QVariant held = owner != nullptr ? owner->property(name) : QVariant();
    return held.canConvert<QJSValue>() ? held.value<QJSValue>().toQObject() : held.value<QObject*>();
}

// Connects `signature` of `sender`, where it has one, to the receiver's slot `slot`.
void ConnectByName(QObject* sender, const char* signature, QObject* receiver, const char* slot)
{
    const int signal = sender->metaObject()->indexOfSignal(signature);
    const int method = receiver->metaObject()->indexOfSlot(slot);
    if (signal >= 0 && method >= 0) {
        QObject::connect(sender, sender->metaObject()->method(signal), receiver,
                         receiver->metaObject()->method(method));
    }
}

} // namespace

void AutomationChannel::FollowTrail()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        // A window whose two views are followed already is not searched again at each request.
        if (quick == nullptr || windowViews_.value(quick) == 2) {
            continue;
        }
        if (!windowViews_.contains(quick)) {
            windowViews_.insert(quick, 0);
            connect(quick, &QObject::destroyed, this, [this, quick] { windowViews_.remove(quick); });
        }
        for (const char* name : {"snackbarView", "taskDialogView"}) {
            auto* view = quick->findChild<QQuickItem*>(QLatin1String(name));
            if (view == nullptr || followed_.contains(view)) {
                continue;
            }
            followed_.insert(view);
            ++windowViews_[quick];
            connect(view, &QObject::destroyed, this, [this, view, quick] {
                followed_.remove(view);
                if (const auto views = windowViews_.find(quick); views != windowViews_.end()) {
                    --*views;
                }
            });
            if (QLatin1String(name) == QLatin1String("snackbarView")) {
                if (QObject* host = ObjectProperty(view, "host"); host != nullptr && !newestNotices_.contains(host)) {
                    newestNotices_.insert(host, 0);
                    connect(host, &QObject::destroyed, this, [this, host] { newestNotices_.remove(host); });
                    ConnectByName(host, "ItemsChanged()", this, "NoticesChanged()");
                    RecordNotices(host);
                }
            } else {
                ConnectByName(view, "dialogChanged()", this, "DialogChanged()");
                RecordDialog(view);
            }
        }
    }
}

void AutomationChannel::NoticesChanged()
{
    if (QObject* host = sender(); host != nullptr && newestNotices_.contains(host)) {
        RecordNotices(host);
    }
}

void AutomationChannel::RecordNotices(QObject* host)
{
    qulonglong& newest = newestNotices_[host];
    for (const QVariant& entry : host->property("items").toList()) {
        const QVariantMap item = entry.toMap();
        const qulonglong id = item.value(QStringLiteral("id")).toULongLong();
        if (id <= newest) {
            continue;
        }
        newest = id;
        Record({{QStringLiteral("kind"), QStringLiteral("notice")},
                {QStringLiteral("severity"), item.value(QStringLiteral("severity")).toInt()},
                {QStringLiteral("title"), item.value(QStringLiteral("title")).toString()},
                {QStringLiteral("message"), item.value(QStringLiteral("message")).toString()}});
    }
}

void AutomationChannel::DialogChanged()
{
    RecordDialog(sender());
}

void AutomationChannel::RecordDialog(QObject* view)
{
    QObject* dialog = ObjectProperty(view, "dialog");
    if (dialog == nullptr || dialogs_.contains(dialog)) {
        return;
    }
    dialogs_.insert(dialog);
    connect(dialog, &QObject::destroyed, this, [this, dialog] { dialogs_.remove(dialog); });
    ConnectByName(dialog, "finished(int)", this, "DialogFinished(int)");
    Record({{QStringLiteral("kind"), QStringLiteral("dialog")},
            {QStringLiteral("title"), dialog->property("header").toString()},
            {QStringLiteral("message"), dialog->property("content").toString()}});
}

void AutomationChannel::DialogFinished(int result)
{
    if (QObject* dialog = sender()) {
        Record({{QStringLiteral("kind"), QStringLiteral("answer")},
                {QStringLiteral("title"), dialog->property("header").toString()},
                {QStringLiteral("result"), result}});
    }
}

void AutomationChannel::Record(QJsonObject entry)
{
    constexpr qsizetype kept = 200;
    entry.insert(QStringLiteral("at"), started_.elapsed());
    trail_.append(std::move(entry));
    if (trail_.size() > kept) {
        trail_.removeFirst();
    }
}

QJsonObject AutomationChannel::Handle(const QJsonObject& request)
{
    FollowTrail();
    const QString command = request.value(QStringLiteral("cmd")).toString();
    if (command == u"trail") {
        QJsonArray shown;
        for (const QJsonObject& entry : trail_) {
            shown.append(entry);
        }
        return Success({{QStringLiteral("trail"), shown}});
    }
    if (command == u"windows") {
        QJsonArray windows;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Other shown windows (a system file dialog) are listed too, for typing into them.
            if (qobject_cast<QQuickWindow*>(window) != nullptr || window->isVisible()) {
                windows.append(DescribeWindow(window));
            }
        }
        return Success({{QStringLiteral("windows"), windows}});
    }
    if (command == u"find") {
        return Find(request);
    }
    if (command == u"click") {
        return Click(request);
    }
    if (command == u"wheel") {
        return Wheel(request);
    }
    if (command == u"type") {
        return Keys(request, true);
    }
    if (command == u"key") {
        return Keys(request, false);
    }
    if (command == u"property") {
        return Property(request);
    }
    if (command == u"grab") {
        return Grab(request);
    }
    return Failure(QStringLiteral("unknown command \"%1\"").arg(command));
}

QQuickWindow* AutomationChannel::TargetWindow(const QJsonObject& request) const
{
    if (request.contains(QStringLiteral("window"))) {
        return qobject_cast<QQuickWindow*>(ObjectOf(request.value(QStringLiteral("window"))));
    }
    return qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
}

QJsonObject AutomationChannel::Find(const QJsonObject& request)
{
    const QString objectName = request.value(QStringLiteral("objectName")).toString();
    const bool byText = request.contains(QStringLiteral("text"));
    const QString text = request.value(QStringLiteral("text")).toString();
    const bool contains = request.value(QStringLiteral("contains")).toBool();
    const bool hidden = request.value(QStringLiteral("hidden")).toBool();
    const bool prefix = request.value(QStringLiteral("prefix")).toBool();
    const bool drawn = request.value(QStringLiteral("drawn")).toBool();
    QList<QQuickWindow*> windows;
    QQuickItem* within = nullptr;
    if (request.contains(QStringLiteral("within"))) {
        within = qobject_cast<QQuickItem*>(ObjectOf(request.value(QStringLiteral("within"))));
        if (within == nullptr || within->window() == nullptr) {
            return Failure(QStringLiteral("no such item"));
        }
        windows.append(within->window());
    } else if (request.contains(QStringLiteral("window"))) {
        auto* window = qobject_cast<QQuickWindow*>(ObjectOf(request.value(QStringLiteral("window"))));
        if (window == nullptr) {
            return Failure(QStringLiteral("no such window"));
        }
        windows.append(window);
    } else {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick != nullptr && (hidden || quick->isVisible())) {
                windows.append(quick);
            }
        }
    }
    QJsonArray items;
    for (QQuickWindow* window : windows) {
        Walk(within != nullptr ? within : window->contentItem(), [&](QQuickItem* item) {
            if (item == within) {
                return;
            }
            if (!hidden && !(drawn ? IsDrawn(item) : IsShown(item))) {
                return;
            }
            if (!objectName.isEmpty() &&
                !(prefix ? item->objectName().startsWith(objectName) : item->objectName() == objectName)) {
                return;
            }
            const QString itemText = TextOf(item);
            if (byText ? !(contains ? itemText.contains(text) : itemText == text)
                       : within == nullptr && objectName.isEmpty() && itemText.isEmpty()) {
                return;
            }
            items.append(Describe(item));
        });
    }
    return Success({{QStringLiteral("items"), items}});
}

QJsonObject AutomationChannel::Click(const QJsonObject& request)
{
    QQuickWindow* window = nullptr;
    QPointF point;
    if (request.contains(QStringLiteral("item"))) {
        auto* item = qobject_cast<QQuickItem*>(ObjectOf(request.value(QStringLiteral("item"))));
        if (item == nullptr) {
            return Failure(QStringLiteral("no such item"));
        }
        Polish(item);
        if (!IsShown(item)) {
            return Failure(QStringLiteral("the item is not shown"));
        }
        window = item->window();
        point = ShownArea(item).center();
    } else {
        window = TargetWindow(request);
        point = QPointF(request.value(QStringLiteral("x")).toDouble(), request.value(QStringLiteral("y")).toDouble());
    }
    if (window == nullptr || !window->isVisible()) {
        return Failure(QStringLiteral("no such window shown"));
    }
    const QString buttonName = request.value(QStringLiteral("button")).toString(QStringLiteral("left"));
    Qt::MouseButton button = Qt::LeftButton;
    if (buttonName == u"right") {
        button = Qt::RightButton;
    } else if (buttonName != u"left") {
        return Failure(QStringLiteral("unknown button \"%1\"").arg(buttonName));
    }
    const QPoint at = point.toPoint();
    // The item is looked up again when the click is given: a layout that settles in between (a
    // text that changed just before the request, say) may have moved it, and a person clicks
    // where it is. Gone or hidden by then, the click goes where it was.
    QPointer<QQuickItem> target;
    if (request.contains(QStringLiteral("item"))) {
        target = qobject_cast<QQuickItem*>(ObjectOf(request.value(QStringLiteral("item"))));
    }
    Later<QQuickWindow>(window, [at, button, target](QQuickWindow* shown) {
        QPoint where = at;
        if (target != nullptr && target->window() == shown) {
            Polish(target);
            if (const QRectF area = ShownArea(target); !area.isEmpty()) {
                where = area.center().toPoint();
            }
        }
        QTest::mouseMove(shown, where);
        QTest::mouseClick(shown, button, Qt::NoModifier, where);
    });
    return Success({{QStringLiteral("x"), at.x()}, {QStringLiteral("y"), at.y()}});
}

QJsonObject AutomationChannel::Wheel(const QJsonObject& request)
{
    QQuickWindow* window = nullptr;
    QPointF point;
    if (request.contains(QStringLiteral("item"))) {
        auto* item = qobject_cast<QQuickItem*>(ObjectOf(request.value(QStringLiteral("item"))));
        if (item == nullptr || !IsShown(item)) {
            return Failure(QStringLiteral("no such item shown"));
        }
        window = item->window();
        point = ShownArea(item).center();
    } else {
        window = TargetWindow(request);
        point = QPointF(request.value(QStringLiteral("x")).toDouble(), request.value(QStringLiteral("y")).toDouble());
    }
    if (window == nullptr || !window->isVisible()) {
        return Failure(QStringLiteral("no such window shown"));
    }
    // One notch of a mouse wheel is 120; positive steps scroll down, as turning the wheel
    // towards the person does.
    const int steps = request.value(QStringLiteral("steps")).toInt(1);
    QWheelEvent wheel(point, window->mapToGlobal(point), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A scrolling item measures the wheel's speed between events, and takes no event that is
    // not later than the last one: the turns come at a person's pace, a tenth of a second apart.
    wheelTime_ += 100;
    wheel.setTimestamp(wheelTime_);
    QCoreApplication::sendEvent(window, &wheel);
    // The scrolling item that took it (it scrolls with an animation: its "moving" tells when it
    // stops, "atYBeginning" and "atYEnd" where it stands).
    QJsonObject answer;
    for (QQuickItem* item = TopmostAt(window->contentItem(), point); item != nullptr; item = item->parentItem()) {
        if (item->inherits("QQuickFlickable")) {
            answer.insert(QStringLiteral("flickable"), IdOf(item));
            break;
        }
    }
    return Success(answer);
}

QJsonObject AutomationChannel::Keys(const QJsonObject& request, bool text)
{
    // Without a window the keys go to the focused one, which may be a system dialog that is no
    // Qt Quick window (a file dialog), as a person types into whatever has the focus.
    QWindow* window = request.contains(QStringLiteral("window"))
                          ? qobject_cast<QWindow*>(ObjectOf(request.value(QStringLiteral("window"))))
                          : QGuiApplication::focusWindow();
    if (window == nullptr || !window->isVisible()) {
        return Failure(QStringLiteral("no window to type into"));
    }
    if (text) {
        const QString typed = request.value(QStringLiteral("text")).toString();
        Later<QWindow>(window, [typed](QWindow* target) {
            for (const QChar character : typed) {
                if (character.unicode() < 0x80) {
                    QTest::keyClick(target, static_cast<char>(character.unicode()));
                } else {
                    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(character), Qt::NoModifier);
                }
            }
        });
        return Success();
    }
    const QKeySequence sequence = QKeySequence::fromString(request.value(QStringLiteral("key")).toString());
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
        return Failure(QStringLiteral("unknown key"));
    }
    const QKeyCombination combination = sequence[0];
    Later<QWindow>(window, [combination](QWindow* target) {
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    });
    return Success();
}

QJsonObject AutomationChannel::Property(const QJsonObject& request)
{
    QObject* object = ObjectOf(request.value(QStringLiteral("item")));
    if (object == nullptr) {
        object = ObjectOf(request.value(QStringLiteral("window")));
    }
    if (object == nullptr) {
        return Failure(QStringLiteral("no such item"));
    }
    // "a.b.c": the property c of the object in b of the object in a.
    const QString name = request.value(QStringLiteral("name")).toString();
    const QStringList path = name.split(QLatin1Char('.'));
    QVariant value;
    for (qsizetype step = 0; step < path.size(); ++step) {
        if (object == nullptr) {
            return Failure(QStringLiteral("no object at \"%1\"").arg(path.mid(0, step).join(QLatin1Char('.'))));
        }
        value = object->property(path[step].toUtf8().constData());
        if (!value.isValid()) {
            return Failure(QStringLiteral("no property \"%1\"").arg(name));
        }
        object = value.metaType().flags().testFlag(QMetaType::PointerToQObject) ? value.value<QObject*>() : nullptr;
    }
    return Success({{QStringLiteral("value"), ToJson(value)}});
}

QJsonObject AutomationChannel::Grab(const QJsonObject& request)
{
    auto* window = qobject_cast<QWindow*>(ObjectOf(request.value(QStringLiteral("window"))));
    const QString path = request.value(QStringLiteral("path")).toString();
    if (window == nullptr) {
        return Failure(QStringLiteral("no such window"));
    }
    if (!QDir::isAbsolutePath(path)) {
        return Failure(QStringLiteral("the picture's path must be absolute"));
    }
    // A Qt Quick window draws itself again for the picture; another one (a system file dialog)
    // is taken from the screen as it stands.
    QImage picture;
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        picture = quick->grabWindow();
    } else if (QScreen* screen = window->screen(); screen != nullptr && window->isVisible()) {
        picture = screen->grabWindow(window->winId()).toImage();
    }
    if (picture.isNull() || !picture.save(path, "PNG")) {
        return Failure(QStringLiteral("the picture could not be saved"));
    }
    return Success({{QStringLiteral("width"), picture.width()}, {QStringLiteral("height"), picture.height()}});
}

} // namespace Veyra::Zentrix::Client::Automation
