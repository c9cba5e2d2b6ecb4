// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the plugin's menu tab: a two-tab strip (web acceleration, user scripts) over the
// page of the selected tab, shown only once the accelerator's services are ready. While they
// start it shows a waiting face; after 15 s, or when they failed, an error face with "Retry
// connection" and "View logs" - and it still shows the page by itself as soon as the services
// become ready after a timeout. A retry starts the accelerator again and decides afresh. What keeps
// the services from coming up at all (the accelerator's program file missing, say) shows the
// error face at once, with that reason in place of the general advice.
//
// The owner reports the services' state (SetServicesState) whenever it changes; the timeout is
// scheduled through the injected Schedule so that tests drive it.
//
// Thread: the UI thread.
#pragma once

#include "common/core/common/LifetimeGuard.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class AcceleratorFrameViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int face READ FaceValue NOTIFY FaceChanged)
    Q_PROPERTY(int selectedTab READ SelectedTab WRITE selectTab NOTIFY SelectedTabChanged)
    Q_PROPERTY(QString currentPage READ CurrentPage NOTIFY CurrentPageChanged)
    Q_PROPERTY(bool retrying READ Retrying NOTIFY RetryingChanged)
    // Why the services cannot come up ("" where nothing known stands in the way).
    Q_PROPERTY(QString failureText READ FailureText NOTIFY FaceChanged)

public:
    enum class Face { Waiting = 0, Failed = 1, Showing = 2 };
    enum class ServicesState { Pending, Ready, Failed };
    static constexpr std::chrono::seconds WaitLimit{15};
    static inline const QString AcceleratorPage = QStringLiteral("AcceleratorPage2");
    static inline const QString ScriptPage = QStringLiteral("ScriptPage");

    struct Dependencies {
        std::function<ServicesState()> State;
        // Starts the accelerator again; throws when that fails.
        std::function<QCoro::Task<>()> Reinitialize;
        std::function<void(std::chrono::milliseconds, std::function<void()>)> Schedule;
        std::function<void(const QString& message)> LogError;
        // Opens the accelerator's log folder.
        std::function<void()> ViewLogs;
        // What keeps the services from coming up, in the person's words ("" where nothing does).
        std::function<QString()> Obstacle;
    };

    explicit AcceleratorFrameViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AcceleratorFrameViewModel() override;

    Face CurrentFace() const { return face_; }
    int FaceValue() const { return static_cast<int>(face_); }
    int SelectedTab() const { return selectedTab_; }
    // The page shown under the tabs ("" while none).
    const QString& CurrentPage() const { return currentPage_; }
    bool Retrying() const { return retrying_; }
    const QString& FailureText() const { return failureText_; }
    bool WaitPending() const { return pending_ != 0; }

    Q_INVOKABLE void loaded();
    Q_INVOKABLE void unloaded();
    Q_INVOKABLE void selectTab(int tab);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void viewLogs();
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;
    // The owner's report of a change of the services' state.
    void ServicesStateChanged();
    QCoro::Task<> RetryAsync();

signals:
    void FaceChanged();
    void SelectedTabChanged();
    void CurrentPageChanged();
    void RetryingChanged();

private:
    void ShowSelectedPage();
    void ShowPage();
    void SetFace(Face face);
    void Fail(const QString& message);
    // Shows the error face at once when something keeps the services from coming up.
    bool ShowObstacle();

    Dependencies deps_;
    Face face_ = Face::Waiting;
    int selectedTab_ = -1;
    QString currentPage_;
    QString failureText_;
    bool loaded_ = false;
    bool retrying_ = false;
    // The running wait (0: none); a timeout or an outcome of an older wait is dropped.
    std::uint64_t pending_ = 0;
    std::uint64_t nextWait_ = 0;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
