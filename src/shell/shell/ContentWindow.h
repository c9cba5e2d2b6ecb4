// SPDX-License-Identifier: GPL-3.0-or-later
// The one standalone window kind of the desktop UI besides the main window: a title bar above a
// page of the shell's frame (a host or plugin page, by page type), sized by its view model.
// DesktopWindowManagerImpl::ShowAsync opens it; at most one is open at a time.
//
// Threads: UI thread.
#pragma once

#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace Veyra::Zentrix::Client {

// The endpoints of the program's windows; only Content has a standalone window here.
enum class AppEndPoint : std::uint8_t { Content = 24 };

class ContentWindowViewModel : public QObject, public WindowViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title NOTIFY Changed)
    Q_PROPERTY(double width READ Width NOTIFY Changed)
    Q_PROPERTY(double height READ Height NOTIFY Changed)
    Q_PROPERTY(double maxWidth READ MaxWidth NOTIFY Changed)
    Q_PROPERTY(double maxHeight READ MaxHeight NOTIFY Changed)
    // The page type of the page the window shows (PluginPage::PageType).
    Q_PROPERTY(QString pageType READ PageType NOTIFY Changed)

public:
    explicit ContentWindowViewModel(QString pageType, QObject* parent = nullptr);

    // The largest size a window may take.
    static constexpr double Unbounded = 16777215;

    double Width() const noexcept { return width_; }
    double Height() const noexcept { return height_; }
    double MaxWidth() const noexcept { return maxWidth_; }
    double MaxHeight() const noexcept { return maxHeight_; }
    const QString& PageType() const noexcept { return pageType_; }

    void SetSize(double width, double height);
    void SetMaxSize(double maxWidth, double maxHeight);
    // The title, announced to the view.
    void SetTitleNotified(QString title);

signals:
    void Changed();

private:
    QString pageType_;
    double width_ = 800;
    double height_ = 600;
    double maxWidth_ = Unbounded;
    double maxHeight_ = Unbounded;
};

} // namespace Veyra::Zentrix::Client
