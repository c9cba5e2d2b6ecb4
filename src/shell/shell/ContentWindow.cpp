// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ContentWindow.h"

#include <algorithm>
#include <cmath>

namespace Veyra::Zentrix::Client {

namespace {
// Lets through only finite sizes above zero, cut to Unbounded: 0, -5, NaN and infinity give the
// fallback, and 20000000 becomes 16777215.
double Dimension(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? std::min(value, ContentWindowViewModel::Unbounded) : fallback;
}
} // namespace

ContentWindowViewModel::ContentWindowViewModel(QString pageType, QObject* parent)
    : QObject(parent), pageType_(std::move(pageType))
{
}

void ContentWindowViewModel::SetSize(double width, double height)
{
    // An unusable value keeps the present size: SetSize(-1, 300) on a new model gives 800 by 300.
    width_ = Dimension(width, width_);
    height_ = Dimension(height, height_);
    emit Changed();
}

void ContentWindowViewModel::SetMaxSize(double maxWidth, double maxHeight)
{
    // Here an unusable value lifts the limit instead of keeping the old one.
    maxWidth_ = Dimension(maxWidth, Unbounded);
    maxHeight_ = Dimension(maxHeight, Unbounded);
    emit Changed();
}

void ContentWindowViewModel::SetTitleNotified(QString title)
{
    SetTitle(std::move(title));
    emit Changed();
}

} // namespace Veyra::Zentrix::Client
