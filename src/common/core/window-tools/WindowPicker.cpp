// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/WindowPicker.h"

#include "common/core/window-tools/WindowToolsController.h"

#include <QMetaObject>
#include <QPointer>

namespace Veyra::Zentrix::Client::WindowTools {

WindowPicker::WindowPicker(std::shared_ptr<WindowToolsController> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine))
{
}

WindowPicker::~WindowPicker()
{
    if (worker_.joinable()) {
        engine_->CancelPick();
        worker_.join();
    }
}

WindowPicker::Start WindowPicker::GetMoveMouseDownWindow(Done done)
{
    if (!engine_ || !engine_->IsSupported())
        return Start::Unsupported;
    if (picking_)
        return Start::AlreadyPicking;
    if (worker_.joinable())
        worker_.join(); // the last pick has delivered its result already
    picking_ = true;
    done_ = std::move(done);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<WindowPicker> self(this);
    worker_ = std::thread([self, engine = engine_, cancelled = cancelled_, grabbed = grabbedForTesting_] {
        // A Cancel that came before the engine held the pointer ends the pick as soon as it does.
        auto picked = engine->PickWindow([&] {
            if (*cancelled)
                engine->CancelPick();
            else if (grabbed)
                grabbed();
        });
        // The destructor joins this thread, so the object outlives the queued call's posting;
        // the pointer guard drops the result when the object went before it ran.
        QMetaObject::invokeMethod(
            self.data(),
            [self, picked = std::move(picked)]() mutable {
                if (self)
                    self->Finish(std::move(picked));
            },
            Qt::QueuedConnection);
    });
    return Start::Started;
}

void WindowPicker::Cancel()
{
    if (!picking_)
        return;
    *cancelled_ = true;
    engine_->CancelPick();
}

void WindowPicker::Finish(std::optional<Models::NativeWindowModel> window)
{
    picking_ = false;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(std::move(window));
}

} // namespace Veyra::Zentrix::Client::WindowTools
