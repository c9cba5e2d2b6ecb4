// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/SceneItemDeletion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {

// How many released items wait for their deletion now, kept on the application object for
// whoever must know that the views taken down are gone (the authenticator's pages, before it
// stops wiping the memory they free): it links no part of the shell.
constexpr const char* HeldProperty = "lumoraSceneItemsHeld";

void PublishHeld(qsizetype count)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty(HeldProperty, static_cast<int>(count));
}

// The windows that draw frames: only theirs lay their items out.
QList<QQuickWindow*> ExposedQuickWindows()
{
    QList<QQuickWindow*> exposed;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick != nullptr && quick->isExposed()) {
            exposed.append(quick);
        }
    }
    return exposed;
}

} // namespace

SceneItemDeletion::SceneItemDeletion()
{
    using namespace std::chrono_literals;
    fallback_.setSingleShot(true);
    fallback_.setInterval(1s);
    connect(&fallback_, &QTimer::timeout, this, [this] { DeleteHeld(held_.size()); });
    QCoreApplication::instance()->installEventFilter(this);
}

SceneItemDeletion::~SceneItemDeletion()
{
    QCoreApplication::instance()->removeEventFilter(this);
    DeleteHeld(held_.size());
}

std::size_t SceneItemDeletion::HeldCount() const
{
    return static_cast<std::size_t>(held_.size());
}

bool SceneItemDeletion::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::DeferredDelete) {
        return false;
    }
    auto* item = qobject_cast<QQuickItem*>(watched);
    // An item still in the scene leaves its layout as it is deleted.
    if (item == nullptr || item->parentItem() != nullptr) {
        return false;
    }
    if (ExposedQuickWindows().isEmpty()) {
        return false; // no frame will come: no layout is drawn either
    }
    held_.append(item);
    PublishHeld(held_.size());
    if (waiting_.isEmpty()) {
        WaitForFrames();
    }
    return true;
}

// The items held so far wait for the next frame of every exposed window; those held meanwhile
// wait for the frame after.
void SceneItemDeletion::WaitForFrames()
{
    waitedFor_ = held_.size();
    for (QQuickWindow* quick : ExposedQuickWindows()) {
        waiting_.append(quick);
        // The frame lays the window out (its polish) before it animates.
        connect(
            quick, &QQuickWindow::afterAnimating, this, [this, quick] { WindowLaidOut(quick); },
            Qt::SingleShotConnection);
        quick->update();
    }
    fallback_.start();
}

void SceneItemDeletion::WindowLaidOut(QQuickWindow* window)
{
    waiting_.removeAll(window);
    waiting_.removeAll(nullptr);
    if (!waiting_.isEmpty()) {
        return;
    }
    ready_ = waitedFor_;
    // Out of the frame: the deletions run from the event loop, as a posted deletion would.
    QMetaObject::invokeMethod(this, &SceneItemDeletion::DeleteLaidOut, Qt::QueuedConnection);
}

void SceneItemDeletion::DeleteLaidOut()
{
    DeleteHeld(ready_);
}

void SceneItemDeletion::DeleteHeld(qsizetype count)
{
    count = std::min(count, held_.size());
    const QList<QPointer<QQuickItem>> deleting = held_.first(count);
    held_.remove(0, count);
    ready_ = 0;
    for (QQuickWindow* window : std::as_const(waiting_)) {
        if (window != nullptr) {
            disconnect(window, &QQuickWindow::afterAnimating, this, nullptr);
        }
    }
    waiting_.clear();
    fallback_.stop();
    for (const QPointer<QQuickItem>& item : deleting) {
        delete item.data();
    }
    PublishHeld(held_.size());
    if (!held_.isEmpty()) {
        WaitForFrames();
    }
}

} // namespace Veyra::Zentrix::Client
