// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the main view's page frame: every part of the program that wants to show a page asks
// here, by page name, with a transition kind. A request made while no frame is attached (the
// main view is not shown yet, or its window was closed) is kept - only the last one - and
// performed when a frame arrives.
//
// Threads: UI thread only; callers on other threads marshal first.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

// The transition of a navigation: none, or a slide in from the left, the right or below.
// How a page comes in: sliding 56 pixels from a side, drilling in, or rising 100 pixels from
// below (the entrance).
enum class NavigationTransitionEffect {
    None = 0,
    SlideFromLeft = 1,
    SlideFromRight = 2,
    SlideFromTop = 3,
    SlideFromBottom = 4,
    DrillIn = 5,
    Entrance = 6,
};

// The page frame a view provides.
class INavigationFrame
{
public:
    virtual ~INavigationFrame() = default;
    // The page shown; empty when none.
    virtual QString CurrentPage() const = 0;
    virtual void Show(const QString& page, NavigationTransitionEffect effect, bool keepInHistory) = 0;
    virtual bool CanGoBack() const = 0;
    virtual void GoBack() = 0;
};

class NavigationService
{
public:
    // The page shown for a request without a page (and for an unknown one).
    static QString PlaceholderPage() { return QStringLiteral("EmptyPage"); }

    void AttachFrame(INavigationFrame* frame);
    // Forgets the frame when it is the attached one.
    void DetachFrame(INavigationFrame* frame);
    INavigationFrame* Frame() const noexcept { return frame_; }

    // Shows the page; nothing when it is shown already. Without a frame the request waits.
    // An empty page shows the placeholder without a history entry.
    void Navigate(const QString& page, NavigationTransitionEffect effect = NavigationTransitionEffect::None);
    // Goes back when `shownPage` is empty or is the page shown.
    void GoBack(const QString& shownPage = {});

private:
    struct Request {
        QString Page;
        NavigationTransitionEffect Effect;
    };
    INavigationFrame* frame_ = nullptr;
    std::optional<Request> pending_;
};

} // namespace Veyra::Zentrix::Client
