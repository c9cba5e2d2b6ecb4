// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's QML module Lumora.Shell: its registration and the readying of an engine for its
// views. The view helpers that plugins use too (adaptive classes, visibility subscription, the
// page template) are Lumora.Controls's (ui-kit/controls/ControlQmlTypes.h).
//
// Threads: UI thread.
#pragma once

#include "ui-kit/controls/ControlQmlTypes.h"

#include <QQmlEngine>

namespace Veyra::Zentrix::Client {

// Registers the module's C++ types (the engine also does when a view imports Lumora.Shell).
void RegisterShellQmlTypes();
// Readies an engine for the shell's views: the types, and what every engine of the views has
// (PrepareViewEngine: the import path, the network access that refuses what a view would fetch by
// itself, the image provider of Pictures.source).
void InstallShellQml(QQmlEngine& engine);

} // namespace Veyra::Zentrix::Client
