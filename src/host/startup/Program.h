// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class: the start-up object of every process is a Program, which adds the
// platform's steps (the UI start, the built-in plugins) to Startup.
#pragma once

#include "host/plugin-host/PluginsCore.h"
#include "host/startup/Startup.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class Program : public Startup
{
public:
    explicit Program(std::optional<QStringList> arguments = std::nullopt);
    ~Program() override;

    // The entry point: argc/argv as main receives them. Creates the Qt application object,
    // applies the base-folder fix-up, tries the headless `app` shortcut, then builds the
    // start-up object, hands `builtInPlugins` (the executable's explicit plugin list) to the
    // plugin host and runs the start sequence to completion on this thread. `buildTree` is the
    // build folder that the executable was built in, when the build compiles it in (see
    // IsInBuildTree).
    static int Main(int argc, char** argv,
                    std::vector<Veyra::Zentrix::Plugins::PluginsCore::Registration> builtInPlugins,
                    const char* buildTree = nullptr);

    // The maker of the Qt application object of Main: the desktop UI shell installs one that
    // makes a widgets application when a graphical session is reachable; a plain
    // QCoreApplication without one. `argc` outlives the object (Qt keeps a reference to it).
    using QtApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;
    static void SetQtApplicationFactory(QtApplicationFactory factory);

    // The start-up object of this process once Main has built it.
    static inline Program* Current = nullptr;

    // Startup/StartUIApplication.cpp.
    int StartUIApplication() override;

    // The folder the program's files are in: the executable's folder, or its parent when that
    // folder is named "assemblies" (any letter case). Set by Main; the executable's folder
    // until then.
    static QString BaseDirectory();
    static void SetBaseDirectoryForTesting(const QString& folder);

    // True when the folder is the build folder given to Main, or inside it: a copy built from
    // source runs from its build tree, which may well lie in the temporary folder (a clone in
    // /tmp); the temporary-folder refusal is meant for archives unpacked there, not for builds.
    // Paths are compared after resolving symbolic links. False when no build folder was given.
    static bool IsInBuildTree(const QString& folder);
    static void SetBuildTreeForTesting(const QString& folder);
};

} // namespace Veyra::Zentrix::Client
