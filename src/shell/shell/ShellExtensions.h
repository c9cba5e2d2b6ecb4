// SPDX-License-Identifier: GPL-3.0-or-later
// Pages and services that modules built on the shell add to the main window of the UI main
// process (the sign-in window of the web-service account among them). An extension is installed
// before the UI loop starts (from the program's entry point), made once the main window's frame
// exists, and kept until the UI loop has ended; the shell knows nothing of it beyond its pages.
//
// Threads: installed on the start thread before the UI loop; made and destroyed on the UI thread.
#pragma once

#include "plugin-api/IPlugin.h"

#include <functional>
#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

class Startup;
class NavigationService;
class IDialogPresenter;
class ShellController;

// What an extension may use while the UI loop runs; everything outlives the extension.
struct ShellContext {
    Startup& Host;
    NavigationService& Navigation;
    IDialogPresenter& Dialogs;
    ShellController& Shell;
};

struct ShellExtension {
    // Pages of the frame (navigated to by page type).
    std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage> Pages;
    // Whatever the pages and the extension's hooks need; released when the UI loop ends.
    std::shared_ptr<void> State;
};

using ShellExtensionFactory = std::function<ShellExtension(ShellContext& context)>;

// Adds an extension for every UI loop that starts from now on.
void AddShellExtension(ShellExtensionFactory factory);
// Makes every installed extension for one UI loop, in the order they were added; an extension
// that fails is logged and left out.
std::vector<ShellExtension> MakeShellExtensions(ShellContext& context);
// Tests only: forgets the installed extensions.
void ClearShellExtensionsForTesting();

} // namespace Veyra::Zentrix::Client
