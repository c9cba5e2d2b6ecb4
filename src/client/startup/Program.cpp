// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of every process role.
#include "startup/Program.h"

#include "logging/HostLogging.h"
#include "startup/AssemblyInfo.h"
#include "startup/ProcessEnvironment.h"
#include "startup/RunToCompletion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

std::mutex baseDirectoryMutex;
QString baseDirectory;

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

int Program::Main(int argc, char** argv)
{
    // Bound before anything can log, so that no early entry fixes Log on a silent factory.
    HostLogging::InstallFactory();
    // The identity section is part of every executable of the product.
    static_cast<void>(AssemblyInfo::OwnIdentity());

    QCoreApplication application(argc, argv);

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
        return exitCode;
    }

    Program program(arguments);
    RegisterBuiltInPlugins();
    Current = &program;
    return RunToCompletion(program.StartAsync());
}

} // namespace Veyra::Zentrix::Client
