// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of every process role.
#include "host/startup/Program.h"

#include "host/logging/HostLogging.h"
#include "host/startup/AssemblyInfo.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/RunToCompletion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {

std::mutex baseDirectoryMutex;
QString baseDirectory;
QString buildTree; // guarded by baseDirectoryMutex

QString ExecutableFolder()
{
    const QString path = ProcessEnvironment::ExecutablePath();
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

} // namespace

Program::Program(std::optional<QStringList> arguments) : Startup(std::move(arguments)) {}

Program::~Program()
{
    if (Current == this) {
        Current = nullptr;
    }
}

QString Program::BaseDirectory()
{
    {
        std::lock_guard lock(baseDirectoryMutex);
        if (!baseDirectory.isEmpty()) {
            return baseDirectory;
        }
    }
    return ExecutableFolder();
}

void Program::SetBaseDirectoryForTesting(const QString& folder)
{
    std::lock_guard lock(baseDirectoryMutex);
    baseDirectory = folder;
}

bool Program::IsInBuildTree(const QString& folder)
{
    QString tree;
    {
        std::lock_guard lock(baseDirectoryMutex);
        tree = buildTree;
    }
    if (tree.isEmpty() || folder.isEmpty()) {
        return false;
    }
    const QString canonicalTree = QFileInfo(tree).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalTree.isEmpty() || canonicalFolder.isEmpty()) {
        return false;
    }
    return canonicalFolder == canonicalTree || canonicalFolder.startsWith(canonicalTree + QLatin1Char('/'));
}

void Program::SetBuildTreeForTesting(const QString& folder)
{
    std::lock_guard lock(baseDirectoryMutex);
    buildTree = folder;
}

namespace {
Program::QtApplicationFactory& QtApplicationMaker()
{
    static Program::QtApplicationFactory maker;
    return maker;
}
} // namespace

void Program::SetQtApplicationFactory(QtApplicationFactory factory)
{
    QtApplicationMaker() = std::move(factory);
}

int Program::Main(int argc, char** argv, std::vector<Veyra::Zentrix::Plugins::PluginsCore::Registration> builtInPlugins,
                  const char* buildTreeFolder)
{
    if (buildTreeFolder != nullptr) {
        std::lock_guard lock(baseDirectoryMutex);
        buildTree = QString::fromUtf8(buildTreeFolder);
    }
    // Bound before anything can log, so that no early entry fixes Log on a silent factory.
    HostLogging::InstallFactory();
    // The identity section is part of every executable of the product.
    static_cast<void>(AssemblyInfo::OwnIdentity());

    std::unique_ptr<QCoreApplication> application;
    if (QtApplicationMaker()) {
        application = QtApplicationMaker()(argc, argv);
    }
    if (!application) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Plugins and pages read the program's version from here.
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(AssemblyInfo::Version.data(), static_cast<qsizetype>(AssemblyInfo::Version.size())));

    try {
        QDir folder(ExecutableFolder());
        if (folder.dirName().compare(QLatin1String("assemblies"), Qt::CaseInsensitive) == 0 && folder.cdUp()) {
            std::lock_guard lock(baseDirectoryMutex);
            baseDirectory = folder.absolutePath();
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
    }

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    int exitCode = 0;
    if (TryRunHeadlessIdle(arguments, exitCode)) {
        return ShellExitCode(exitCode);
    }

    Program program(arguments);
    Veyra::Zentrix::Plugins::PluginsCore::SetRegistrations(std::move(builtInPlugins));
    Current = &program;
    try {
        return ShellExitCode(RunToCompletion(program.StartAsync()));
    } catch (...) {
        // A failure of the start steps themselves (the commands' failures end inside the start
        // sequence): the start sequence has handed it to the handler, which logs it in full.
        WriteFailure(FailureText(std::current_exception()));
        program.SayStartFailure(std::current_exception());
        HostLogging::Shutdown();
        return FailureExitCode;
    }
}

} // namespace Veyra::Zentrix::Client
