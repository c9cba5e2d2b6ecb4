// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of every process role of lumora, and the one place that puts the program together:
// the desktop UI, the Steam integration's idle worker, the partner library's resolver and the
// built-in plugins are handed to the host's start-up here, which links none of them.
#include "host/startup/Program.h"
#include "app/BuiltInPlugins.h"
#include "common/base/system/LibraryBinding.h"
#include "common/base/system/RunningProgram.h"
#include "common/core/common/ApplicationFile.h"
#include "host/startup/ApplicationRoots.h"
#include "host/startup/NativeLibrary.h"
#include "plugins/accelerator/game-acceleration/sdk/XunYouSDK.h"
#include "shell/account/SignInWindow.h"
#include "shell/shell/App.h"
#include "steam-client/bridge/HeadlessIdleWorker.h"

#ifdef LUMORA_AUTOMATION
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/platform/ElevatedPlatformService.h"
#include "host/platform/HostsFileServiceImpl.h"
#include "plugins/accelerator/Plugin.h"
#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/game-account/GameAccountBackend.h"
#include "shell/automation/AutomationChannel.h"
#include "steam-client/local/SteamInstall.h"

#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <memory>
#include <thread>
#endif

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Where a per-app idle child finds the configured Steam program: the settings of this copy's
// data folder, then those of a portable layout beside the program.
std::vector<std::string> SteamSettingsFiles()
{
    using Veyra::Zentrix::Client::ApplicationRoots;
    const QString base = Veyra::Common::ApplicationDirPath();
    const QString portable = QDir(base).filePath(QStringLiteral("AppData"));
    const QString data = ApplicationRoots::IsPortableCopy(base) ? portable : ApplicationRoots::AppDataDirectory();
    const QString relative = QStringLiteral("Settings/SteamSettings.json");
    return {QDir(data).filePath(relative).toStdString(), QDir(portable).filePath(relative).toStdString()};
}

} // namespace

// LUMORA_BUILD_TREE: the build folder, compiled in by the build (see CMakeLists.txt).
int main(int argc, char** argv)
{
    {
        // Before anything can read a secret: the functions of the libraries that the loader binds
        // lazily are bound now, so that no first call passes through the loader's resolver (which
        // leaves the calling thread's vector registers on its stack).
        const auto started = std::chrono::steady_clock::now();
        const auto binding = Veyra::Common::BindLoadedLibraries();
        if (std::getenv("LUMORA_REPORT_FIRST_FRAME") != nullptr) {
            // For the start-up benchmark.
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            std::fprintf(stderr, "lumora: bound %zu library functions of %zu libraries in %.3f ms\n", binding.Bound,
                         binding.Libraries, took.count());
        }
    }
    // Started through the dynamic loader (a program on a disk mounted noexec): the process takes
    // the program's name, and the program's path is read before the working folder can change.
    Veyra::Common::NameProcessAfterProgram();
    // The desktop UI: the window of a run with a graphical session.
    Veyra::Zentrix::Client::App::Install();
    // The sign-in window to the maker's web service in the main window.
    Veyra::Zentrix::Client::Account::SignInWindow::Install();
    // The headless idle of the per-app children ("-clt app -silence -id N").
    Veyra::SteamClient::Bridge::HeadlessIdleWorker::Install({&SteamSettingsFiles});
#ifdef LUMORA_AUTOMATION
    // Test builds: the journeys' automation channel, when the environment names its socket.
    Veyra::Zentrix::Client::Automation::AutomationChannel::Install();
    // The journeys' stand-in for the system's hosts file (never the file of a pkexec service).
    if (const QString hosts = qEnvironmentVariable("LUMORA_AUTOMATION_HOSTS_FILE"); !hosts.isEmpty()) {
        Veyra::Zentrix::Client::HostsFileServiceImpl::SetSystemHostsPathForTesting(hosts);
    }
    // The journeys' runs as a normal user: the elevated service starts without pkexec (and,
    // told by the same variable, serves unelevated).
    if (qEnvironmentVariable("LUMORA_TEST_UNELEVATED_SERVICE") == QLatin1String("1") &&
        !qEnvironmentVariableIsSet("PKEXEC_UID")) {
        Veyra::Zentrix::Client::IPCMainProcessServiceImpl::SetStartWithoutElevationForAllForTesting(true);
    }
    // The journeys' origins have an authority of their own, which the accelerator trusts too.
    if (const QString trust = qEnvironmentVariable("LUMORA_AUTOMATION_UPSTREAM_CA"); !trust.isEmpty()) {
        Veyra::Zentrix::Plugins::Accelerator::Plugin::SetUpstreamTrustForTesting(trust);
    }
    // The journeys' hosts mode on unprivileged ports ("TLS,plain"): the controller, the
    // accelerator and the elevated helper's allow-list (never in a pkexec-elevated process).
    if (const QStringList ports = qEnvironmentVariable("LUMORA_AUTOMATION_HOSTS_PORTS").split(QLatin1Char(','));
        ports.size() == 2 && !qEnvironmentVariableIsSet("PKEXEC_UID")) {
        const auto https = static_cast<std::uint16_t>(ports[0].toUShort());
        const auto http = static_cast<std::uint16_t>(ports[1].toUShort());
        if (https != 0 && http != 0 && https != http) {
            Veyra::Zentrix::Plugins::Accelerator::Plugin::SetHostsPortsForTesting(https, http);
            Veyra::Zentrix::Client::ElevatedPlatformService::SetHostsPortsForTesting({https, http});
        }
    }
    // The journeys' pause of an account switch: each step of a table platform's switch is noted
    // in the named file ("restored 1", "swapped 1", ...), and at the step that
    // LUMORA_AUTOMATION_SWITCH_PAUSE_AT names (else the first login file put in place) the switch
    // waits there, for the journey to end the program.
    if (const QString pause = qEnvironmentVariable("LUMORA_AUTOMATION_SWITCH_PAUSE"); !pause.isEmpty()) {
        const QString at = qEnvironmentVariable("LUMORA_AUTOMATION_SWITCH_PAUSE_AT", QStringLiteral("restored 1"));
        Veyra::Zentrix::Plugins::GameAccount::GameAccountBackend::SetSwitchStepForTesting(
            [pause, at](std::string_view step, std::size_t count) {
                const QByteArray line = QByteArray(step.data(), static_cast<qsizetype>(step.size())) + ' ' +
                                        QByteArray::number(static_cast<qulonglong>(count));
                QFile file(pause);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                    file.write(line + '\n');
                    file.close();
                }
                while (QString::fromLatin1(line) == at) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
            });
    }
    // The journeys' pause of the first start's database move: each step is noted in the named
    // file, and at the step that LUMORA_AUTOMATION_MOVE_PAUSE_AT names (by its name, or "#N" for
    // the N-th step) the move waits there, for the journey to kill the program.
    if (const QString pause = qEnvironmentVariable("LUMORA_AUTOMATION_MOVE_PAUSE"); !pause.isEmpty()) {
        const QString at = qEnvironmentVariable("LUMORA_AUTOMATION_MOVE_PAUSE_AT");
        auto count = std::make_shared<int>(0);
        Veyra::Zentrix::Client::ApplicationRoots::SetMoveStepForTesting([pause, at, count](const QString& step) {
            ++*count;
            QFile file(pause);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                file.write(step.toUtf8() + '\n');
                file.close();
            }
            while (step == at || at == QLatin1Char('#') + QString::number(*count)) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    }
    // The journeys' pause of a Steam account switch between its two files: noted in the named
    // file, then the switch waits there for the journey to end the program.
    if (const QString pause = qEnvironmentVariable("LUMORA_AUTOMATION_STEAM_SWITCH_PAUSE"); !pause.isEmpty()) {
        Veyra::SteamClient::SetBetweenSwitchWritesForTesting([pause] {
            QFile file(pause);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                file.write("between the writes\n");
                file.close();
            }
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    }
    // The journeys' hold of the token vault's worker: while the named file is there, each decoding
    // of vault rows takes one pass from the number the file holds and, with none left, waits on
    // the worker (noted by a line "waiting" in "<file>.notes") until the file holds one again or
    // is gone.
    if (const QString hold = qEnvironmentVariable("LUMORA_AUTOMATION_VAULT_HOLD"); !hold.isEmpty()) {
        Veyra::Zentrix::Plugins::Authenticator::AccountPlatformAuthenticatorRepository::SetBeforeDecodingForTesting(
            [hold] {
                bool noted = false;
                for (;;) {
                    QFile file(hold);
                    if (!file.open(QIODevice::ReadOnly))
                        return;
                    const int passes = file.readAll().trimmed().toInt();
                    file.close();
                    if (passes > 0) {
                        QSaveFile left(hold);
                        if (left.open(QIODevice::WriteOnly)) {
                            left.write(QByteArray::number(passes - 1));
                            left.commit();
                        }
                        return;
                    }
                    if (!noted) {
                        QFile notes(hold + QStringLiteral(".notes"));
                        if (notes.open(QIODevice::WriteOnly | QIODevice::Append))
                            notes.write("waiting\n");
                        noted = true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
    }
#endif
    // The game accelerator's partner library comes from the program's native folder only.
    Tessaly::XunYouSDK::SetResolver(
        [] { return Veyra::Zentrix::Client::NativeLibrary::Resolve(QStringLiteral("xunyoucall64")); });
    return Veyra::Zentrix::Client::Program::Main(argc, argv, Veyra::Zentrix::Plugins::BuiltInPlugins::Registrations(),
                                                 LUMORA_BUILD_TREE);
}
