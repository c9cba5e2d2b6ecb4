// SPDX-License-Identifier: GPL-3.0-or-later
// Holds back the deletion of the view items that a repeater, a loader or a delegate model let go
// of until every shown window has laid itself out again.
//
// Qt Quick's layouts keep a child that left them in their arrangement until their next polish,
// which comes with the window's next frame. When that child is deleted first and the layout is
// resized before the frame (the window shrunk while a list refills, on a loaded machine), the
// layout reads the deleted item and the program crashes. The items such a view releases (each
// already out of the scene, its deletion posted) are deleted once every exposed window has
// drawn a frame instead, or after a second when no frame comes.
//
// Threads: UI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstddef>

class QEvent;
class QQuickItem;
class QQuickWindow;

namespace Veyra::Zentrix::Client {

class SceneItemDeletion final : public QObject
{
public:
    // Holds the released items of every view from now until this object ends, which deletes what
    // it still holds: it must end before the engines whose views it serves.
    SceneItemDeletion();
    ~SceneItemDeletion() override;
    SceneItemDeletion(const SceneItemDeletion&) = delete;
    SceneItemDeletion& operator=(const SceneItemDeletion&) = delete;

    // The items whose deletion waits.
    [[nodiscard]] std::size_t HeldCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WaitForFrames();
    void WindowLaidOut(QQuickWindow* window);
    void DeleteLaidOut();
    void DeleteHeld(qsizetype count);

    QList<QPointer<QQuickItem>> held_;
    // The windows whose next frame the first `ready_` held items wait for no longer.
    QList<QPointer<QQuickWindow>> waiting_;
    qsizetype ready_ = 0;
    qsizetype waitedFor_ = 0;
    QTimer fallback_;
};

} // namespace Veyra::Zentrix::Client
