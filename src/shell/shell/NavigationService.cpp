// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/NavigationService.h"

namespace Veyra::Zentrix::Client {

// Passes page requests to the one attached frame and, while there is none, holds the latest, which
// attaching replays through Navigate so that its empty-page and same-page checks still apply.
void NavigationService::AttachFrame(INavigationFrame* frame)
{
    frame_ = frame;
    if (frame_ != nullptr && pending_) {
        const Request request = std::move(*pending_);
        pending_.reset();
        Navigate(request.Page, request.Effect);
    }
}

void NavigationService::DetachFrame(INavigationFrame* frame)
{
    // A late detach by a frame already replaced leaves the new one attached.
    if (frame_ == frame) {
        frame_ = nullptr;
    }
}

void NavigationService::Navigate(const QString& page, NavigationTransitionEffect effect)
{
    if (frame_ == nullptr) {
        pending_ = Request{page, effect};
        return;
    }
    if (page.isEmpty()) {
        frame_->Show(PlaceholderPage(), effect, false);
        return;
    }
    if (frame_->CurrentPage() == page) {
        return;
    }
    frame_->Show(page, effect, true);
}

void NavigationService::GoBack(const QString& shownPage)
{
    if (frame_ == nullptr || !frame_->CanGoBack()) {
        return;
    }
    // A back request naming a page that is no longer shown must not close its successor.
    if (!shownPage.isEmpty() && frame_->CurrentPage() != shownPage) {
        return;
    }
    frame_->GoBack();
}

} // namespace Veyra::Zentrix::Client
