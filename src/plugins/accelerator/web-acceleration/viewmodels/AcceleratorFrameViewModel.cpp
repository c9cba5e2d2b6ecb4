// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorFrameViewModel.h"

#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "plugin-api/PluginTexts.h"

#include <QTimer>

namespace Veyra::Zentrix::Plugins::Accelerator {

AcceleratorFrameViewModel::AcceleratorFrameViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    if (!deps_.Schedule) {
        deps_.Schedule = [](std::chrono::milliseconds delay, std::function<void()> action) {
            QTimer::singleShot(delay, std::move(action));
        };
    }
}

AcceleratorFrameViewModel::~AcceleratorFrameViewModel()
{
    alive_.End();
}

QString AcceleratorFrameViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

void AcceleratorFrameViewModel::SetFace(Face face)
{
    const bool changed = Veyra::Common::SetProperty(face_, face);
    // The reason goes with the error face it was shown with.
    const bool reasonChanged = face != Face::Failed && Veyra::Common::SetProperty(failureText_, QString());
    if (changed || reasonChanged) {
        emit FaceChanged();
    }
}

bool AcceleratorFrameViewModel::ShowObstacle()
{
    const QString obstacle = deps_.Obstacle ? deps_.Obstacle() : QString();
    if (obstacle.isEmpty()) {
        return false;
    }
    Fail(obstacle);
    const bool changed = Veyra::Common::SetProperty(failureText_, obstacle);
    if (Veyra::Common::SetProperty(face_, Face::Failed) || changed) {
        emit FaceChanged();
    }
    return true;
}

void AcceleratorFrameViewModel::Fail(const QString& message)
{
    if (deps_.LogError) {
        deps_.LogError(message);
    }
}

void AcceleratorFrameViewModel::loaded()
{
    loaded_ = true;
    if (selectedTab_ < 0) {
        selectTab(0);
    } else {
        ShowSelectedPage();
    }
}

void AcceleratorFrameViewModel::unloaded()
{
    // The wait ends quietly.
    pending_ = 0;
    loaded_ = false;
}

void AcceleratorFrameViewModel::selectTab(int tab)
{
    if (tab < 0 || tab > 1) {
        return;
    }
    if (Veyra::Common::SetProperty(selectedTab_, tab)) {
        emit SelectedTabChanged();
    }
    ShowSelectedPage();
}

void AcceleratorFrameViewModel::ShowSelectedPage()
{
    if (!loaded_ || pending_ != 0) {
        return;
    }
    const ServicesState state = deps_.State ? deps_.State() : ServicesState::Ready;
    if (state == ServicesState::Ready) {
        ShowPage();
        return;
    }
    if (ShowObstacle()) {
        return;
    }
    if (state == ServicesState::Failed) {
        Fail(QStringLiteral("Accelerator services could not be initialized."));
        SetFace(Face::Failed);
        return;
    }
    const std::uint64_t wait = ++nextWait_;
    pending_ = wait;
    SetFace(Face::Waiting);
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    deps_.Schedule(WaitLimit, [this, alive, wait] {
        // Past the limit the error face shows; the wait goes on behind it.
        if (alive && pending_ == wait) {
            SetFace(Face::Failed);
        }
    });
}

void AcceleratorFrameViewModel::ServicesStateChanged()
{
    if (pending_ == 0 || !deps_.State) {
        return;
    }
    const ServicesState state = deps_.State();
    if (state == ServicesState::Pending) {
        return;
    }
    pending_ = 0;
    if (state == ServicesState::Ready) {
        ShowPage();
    } else if (!ShowObstacle()) {
        Fail(QStringLiteral("Accelerator services could not be initialized."));
        SetFace(Face::Failed);
    }
}

void AcceleratorFrameViewModel::ShowPage()
{
    SetFace(Face::Showing);
    const QString page = selectedTab_ == 0 ? AcceleratorPage : selectedTab_ == 1 ? ScriptPage : QString();
    if (!page.isEmpty() && currentPage_ != page) {
        currentPage_ = page;
        emit CurrentPageChanged();
    }
}

QCoro::Task<> AcceleratorFrameViewModel::RetryAsync()
{
    if (retrying_) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    retrying_ = true;
    emit RetryingChanged();
    SetFace(Face::Waiting);
    bool ok = true;
    try {
        if (deps_.Reinitialize) {
            auto restart = deps_.Reinitialize();
            co_await std::move(restart);
        }
    } catch (...) {
        ok = false;
    }
    if (!alive) {
        co_return;
    }
    if (ok) {
        // The old wait ends quietly; a new one decides afresh.
        pending_ = 0;
        ShowSelectedPage();
    } else {
        Fail(QStringLiteral("Accelerator service restart failed."));
        const ServicesState state = deps_.State ? deps_.State() : ServicesState::Ready;
        if (loaded_ && state != ServicesState::Ready && !ShowObstacle()) {
            SetFace(Face::Failed);
        }
    }
    retrying_ = false;
    emit RetryingChanged();
}

void AcceleratorFrameViewModel::retry()
{
    Common::TaskExtensions::ForgetAndDispose(RetryAsync());
}

void AcceleratorFrameViewModel::viewLogs()
{
    if (deps_.ViewLogs) {
        deps_.ViewLogs();
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
