// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up object and the start sequence.
#include "host/startup/Startup.h"

#include "host/logging/HostLogging.h"
#include "host/startup/ApplicationRoots.h"
#include "host/startup/AssemblyInfo.h"
#include "host/startup/IApplication.h"
#include "host/startup/NativeLibrary.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/ProcessSetUp.h"
#include "host/startup/Program.h"
#include "host/startup/SingleInstancePipeline.h"
#include "host/startup/StartupTexts.h"
#include "host/startup/VisualStudioAppCenterSDK.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Disposable.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/preferences/VersionTracking.h"
#include "common/core/sqlite/Repository.h"
#include "host/platform/SystemProxyService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Veyra::Zentrix::Client {

using Veyra::Common::IOPath;

namespace {

std::atomic<Startup*> instance{nullptr};

} // namespace

Startup::Startup(std::optional<QStringList> arguments) : CommandLine(std::move(arguments))
{
    instance.store(this);
}

Startup::~Startup()
{
    if (SingleInstance) {
        SingleInstance->Dispose();
    }
    Startup* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

Startup& Startup::Instance()
{
    Startup* current = instance.load();
    if (current == nullptr) {
        throw Veyra::Common::NullReferenceException("Startup init fail.");
    }
    return *current;
}

Startup* Startup::TryInstance() noexcept
{
    return instance.load();
}

void Startup::ResetInstanceForTesting() noexcept
{
    instance.store(nullptr);
}

void Startup::EndPendingSignIn() noexcept
{
    int current = signInPending_.load();
    while (current > 0 && !signInPending_.compare_exchange_weak(current, current - 1)) {
    }
}

QCoro::Task<int> Startup::StartAsync()
{
    try {
        // There is no packaged build on this platform: IsPackaged stays false.
        const std::optional<QStringList> arguments = GetCommandLineArgs();
        if (!arguments) {
            co_return co_await RunExitStepsAsync(0);
        }
        if (!UnknownCommandLine.isEmpty()) {
            WriteFailure(UnknownCommandLine);
            co_return co_await RunExitStepsAsync(UnknownCommandExitCode);
        }
        if (!arguments->isEmpty() && arguments->front() == QLatin1String("sudo")) {
            ModuleName = QStringLiteral("Administrator");
        }
        // A copy that runs from its own build tree is a build, wherever the clone lies.
        const QString baseDirectory = Program::BaseDirectory();
        if (IsMainProcess && !IsDesignMode && !Program::IsInBuildTree(baseDirectory) && IsInTempPath(baseDirectory)) {
            // Before the roots are chosen, so nothing is logged: a portable copy's log would lie
            // in the temporary folder too.
            ShowErrMessageBox(StartupTexts::Get("Error_BaseDir_StartsWith_Temp"), MessageBoxButton::OK);
            co_return co_await RunExitStepsAsync(FailureExitCode);
        }
        NativeLibrary::Register();
        ProcessSetUp::RegisterBinaryFormsAndHttpStack();
        OpensData = IsUIMainProcessCommand(*arguments);
        std::optional<int> rootsFailed;
        try {
            ApplicationRoots::InitFileSystem(OpensData ? ApplicationRoots::DataUse::UIMainProcess
                                                       : ApplicationRoots::DataUse::OneTask);
        } catch (const Veyra::Common::UnauthorizedAccessException& failure) {
            GlobalExceptionHandler::ShowApplicationCrash(
                QStringLiteral("Failed to initialize FileSystem, access denied.\r\n") +
                QString::fromStdString(failure.Message()));
            SayStartFailure(std::current_exception());
            rootsFailed = 401;
        } catch (...) {
            // Nothing can run before the roots: said (also in a window) and ended.
            const std::exception_ptr failure = std::current_exception();
            WriteFailure(FailureText(failure));
            SayStartFailure(failure);
            rootsFailed = FailureExitCode;
        }
        if (rootsFailed) {
            co_return co_await RunExitStepsAsync(*rootsFailed);
        }
        Veyra::Common::Repository<>::SetDataBaseDirectory(IOPath::AppDataDirectory());
        SetUpLogging();
        GlobalExceptionHandler::Subscribe();
        // The history of the versions that ran, and so the migrations of a new version, read the
        // running version from here.
        Veyra::Common::VersionTracking::CurrentVersionSource = [] { return RunningVersion(); };
        if (IsDesignMode) {
            co_return 0;
        }
        // The command boundary: no command ends the process by a failure it did not handle. The
        // log gets the failure in full, the user its message.
        int exitCode = FailureExitCode;
        std::exception_ptr failure;
        try {
            exitCode = co_await InvokeCommandTreeAsync(*arguments);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            GlobalExceptionHandler::Handler(failure, QStringLiteral("StartAsync"));
            WriteFailure(FailureText(failure));
            SayStartFailure(failure);
            exitCode = FailureExitCode;
        }
        if (RefusedExitCode) {
            exitCode = *RefusedExitCode;
        }
        if (HasPlugins) {
            co_await RunPluginsOnExitAsync();
        }
        co_return co_await RunExitStepsAsync(exitCode);
    } catch (...) {
        GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("StartAsync"));
        throw;
    }
}

bool Startup::IsUIMainProcessCommand(const QStringList& arguments)
{
    // The commands that run as the UI main process or may become it ("proxy" when none runs).
    return !arguments.isEmpty() && (arguments.front().compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                                    arguments.front().compare(QLatin1String("c"), Qt::CaseInsensitive) == 0 ||
                                    arguments.front().compare(QLatin1String("devtools"), Qt::CaseInsensitive) == 0 ||
                                    arguments.front().compare(QLatin1String("proxy"), Qt::CaseInsensitive) == 0);
}

int Startup::ShellExitCode(int code)
{
    if (code >= 0 && code <= 125) {
        return code;
    }
    switch (code) {
    case -1: // a command's own refusal of its arguments
    case 400: // a service role started without its channel's name or process
    case 402: // a service role started without its module
        return 64;
    case 4004: // a process id that is no number
        return 65;
    case 4043: // the process it serves is not there
        return 69;
    case 401: // not elevated, or the roots cannot be reached
        return 77;
    default:
        return FailureExitCode;
    }
}

QString Startup::RunningVersion()
{
    // Four parts, as the history has always recorded them ("3.4.0" runs as "3.4.0.0").
    QString version =
        QString::fromUtf8(AssemblyInfo::Version.data(), static_cast<qsizetype>(AssemblyInfo::Version.size()));
    const qsizetype dots = version.count(QLatin1Char('.'));
    for (qsizetype i = dots; i < 3; ++i) {
        version += QStringLiteral(".0");
    }
    return version;
}

QString Startup::FailureText(const std::exception_ptr& failure)
{
    QString text = Veyra::Common::ExceptionExtensions::GetAllMessage(failure);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.trimmed().isEmpty() ? QStringLiteral("The command failed.") : text;
}

void Startup::WriteFailure(const QString& text)
{
    QString lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        lines += QStringLiteral("lumora: ") + line + QLatin1Char('\n');
    }
    const QByteArray bytes = lines.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString Startup::StartFailureText(const std::exception_ptr& failure, const QString& dataFolder)
{
    const QString what = FailureText(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const DataAccessDeniedException& denied) {
        return StartupTexts::Get("Startup_DataNoAccess__")
            .replace(QStringLiteral("{0}"), denied.Path)
            .replace(QStringLiteral("{1}"), QString::fromLocal8Bit(std::strerror(EACCES)));
    } catch (...) {
    }
    // A data disk without a free block: whatever failed first (the database's journal, a
    // settings file), it failed for want of room.
    struct statvfs disk {
    };
    const bool full = (!dataFolder.isEmpty() && ::statvfs(QFile::encodeName(dataFolder).constData(), &disk) == 0 &&
                       disk.f_bavail == 0) ||
                      what.contains(QLatin1String("No space left on device")) ||
                      what.contains(QLatin1String("database or disk is full"));
    if (full) {
        return StartupTexts::Get("Startup_DiskFull_").replace(QStringLiteral("{0}"), dataFolder);
    }
    return StartupTexts::Get("Startup_CannotStart_").replace(QStringLiteral("{0}"), what);
}

void Startup::SayStartFailure(const std::exception_ptr& failure)
{
    if (!OpensData || !failure) {
        return;
    }
    try {
        const QString data = IOPath::AppDataDirectory();
        if (!StartupTexts::Lookup) {
            // The person's language, as the settings file says it (read on its own).
            StartupTexts::UseStoredUILanguage(
                QDir(QDir(data).filePath(QStringLiteral("Settings"))).filePath(QStringLiteral("UISettings.json")));
        }
        const QString text = StartFailureText(failure, data);
        Veyra::Common::Log::Error(QStringLiteral("Startup"), text);
        SayWhereThePersonLooks(StartupTexts::Get("Startup_CannotStartCaption"), text);
    } catch (...) {
        // Standard error has said it already.
    }
}

void Startup::SayWhereThePersonLooks(const QString& caption, const QString& text)
{
    try {
        if (FailureWindow && FailureWindow(caption, text)) {
            return;
        }
        // No window: the desktop's notification, waited for a little.
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2)));
        // The body may be read as markup: its text stays text.
        QString body = text;
        body.replace(QLatin1Char('&'), QLatin1String("&amp;"))
            .replace(QLatin1Char('<'), QLatin1String("&lt;"))
            .replace(QLatin1Char('>'), QLatin1String("&gt;"));
        notify << QStringLiteral("Lumora") << 0U << QString() << caption << body << QStringList() << hints << -1;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            bus.call(notify, QDBus::Block, 5000);
        }
    } catch (...) {
        // Standard error has said it already.
    }
}

void Startup::ReportFailure(const QString& text)
{
    WriteFailure(text);
    Veyra::Common::Log::Error(QStringLiteral("Startup"), text);
}

void Startup::SetUpLogging()
{
    QString folder = IOPath::CacheDirectory() + QStringLiteral("/Logs");
    if (ModuleName == QLatin1String("Administrator")) {
        folder += QStringLiteral("/Administrator");
    }
    HostLogging::Configure(folder, static_cast<Veyra::Common::LogLevel>(IApplication::LoggerMinLevel()));
    IApplication::SetLogDirPath(folder);
}

QCoro::Task<int> Startup::InvokeCommandTreeAsync(const QStringList& arguments)
{
    // The service roles that the program starts itself show no help; a user's command speaks the
    // stored UI language from its help on.
    const bool serviceRole = !arguments.isEmpty() && (arguments.front() == QLatin1String("sudo") ||
                                                      arguments.front() == QLatin1String("plugins") ||
                                                      arguments.front() == QLatin1String("app"));
    if (!serviceRole) {
        StartupTexts::UseStoredUILanguage(QDir(QDir(IOPath::AppDataDirectory()).filePath(QStringLiteral("Settings")))
                                              .filePath(QStringLiteral("UISettings.json")));
    }
    const Cli::RootCommand tree = BuildCommandTree();
    QTextStream out(stdout);
    QTextStream err(stderr);
    co_return co_await tree.InvokeAsync(arguments, out, err);
}

QCoro::Task<int> Startup::RunExitStepsAsync(int exitCode)
{
    try {
        co_await DisposeAppAsync();
    } catch (...) {
        GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("DisposeAppAsync"));
    }
    // What this process switched in the user's proxy settings is switched back, whatever became
    // of the elevated process.
    if (IsMainProcess && Veyra::Common::Ioc::Provider()) {
        try {
            if (const auto proxy = Veyra::Common::Ioc::Get_Nullable<SystemProxyService>()) {
                co_await proxy->RestoreAtExitAsync();
            }
        } catch (...) {
            GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("RestoreSystemProxy"));
        }
    }
    try {
        co_await Veyra::Common::Ioc::DisposeAsync();
    } catch (...) {
        GlobalExceptionHandler::Handler(std::current_exception(), QStringLiteral("Ioc.DisposeAsync"));
    }
    HostLogging::Shutdown();
    // The telemetry's exit notification (its store gets at most 5 s for queued work).
    VisualStudioAppCenterSDK::RaiseApplicationExit();
    // No upgrade step at the elevated process's exit: an installed update is a folder of its own
    // that the next start of the UI main process switches to (UpdateSwitch.h), so nothing of it
    // ever runs with root's rights.
    co_return exitCode;
}

QCoro::Task<> Startup::DisposeAppAsync()
{
    const std::shared_ptr<IApplication> app = App;
    if (!app) {
        co_return;
    }
    if (auto* asyncDisposable = dynamic_cast<Veyra::Common::IAsyncDisposable*>(app.get())) {
        co_await asyncDisposable->DisposeAsync();
    } else if (auto* disposable = dynamic_cast<Veyra::Common::IDisposable*>(app.get())) {
        disposable->Dispose();
    }
}

bool Startup::IsInTempPath(const QString& folder)
{
    return IsInTempPath(folder, ProcessEnvironment::UserTempFolder());
}

bool Startup::IsInTempPath(const QString& folder, const QString& tempFolder)
{
    const auto elements = [](const QString& path) {
        QString normal = path;
        normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    };
    const QStringList parts = elements(folder);
    const auto inside = [&parts, &elements](const QString& root) {
        const QStringList rootParts = elements(root);
        if (rootParts.isEmpty() || rootParts.size() > parts.size()) {
            return false;
        }
        for (qsizetype i = 0; i < rootParts.size(); ++i) {
            if (parts[i] != rootParts[i]) {
                return false;
            }
        }
        return true;
    };
    if (inside(tempFolder)) {
        return true;
    }
    // A Windows profile's temporary folder, for a copy that sits on a shared drive.
    for (qsizetype i = 0; i + 2 < parts.size(); ++i) {
        if (parts[i].compare(QLatin1String("AppData"), Qt::CaseInsensitive) == 0 &&
            parts[i + 1].compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 &&
            parts[i + 2].compare(QLatin1String("Temp"), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    // The folders archive programs unpack into before they run a file from an archive.
    static const QRegularExpression extraction(
        QStringLiteral("\\A(?:Rar\\$[A-Z]{2}[A-Za-z]?[0-9]+(?:\\.[0-9]+)*|7z[OS][0-9A-F]+|BNZ\\.[0-9A-F]+|"
                       "360zip(?:\\$Temp)?(?:\\$[0-9A-F]+)?)\\z"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : parts) {
        if (extraction.match(part).hasMatch()) {
            return true;
        }
    }
    return false;
}

Startup::MessageBoxResult Startup::ShowErrMessageBox(const QString& text, MessageBoxButton buttons)
{
    QTextStream out(stderr);
    QTextStream in(stdin);
    return ShowErrMessageBoxOnConsole(text, buttons, out, in);
}

Startup::MessageBoxResult Startup::ShowErrMessageBoxOnConsole(const QString& text, MessageBoxButton buttons,
                                                              QTextStream& out, QTextStream& in)
{
    const QString separator = QStringLiteral("---------------------------");
    out << separator << '\n'
        << StartupTexts::Get("Error") << '\n'
        << separator << '\n'
        << text << '\n'
        << separator << '\n';
    QString prompt;
    switch (buttons) {
    case MessageBoxButton::OKCancel:
        prompt = QStringLiteral("OK/Cancel");
        break;
    case MessageBoxButton::YesNoCancel:
        prompt = QStringLiteral("Yes/No/Cancel");
        break;
    case MessageBoxButton::YesNo:
        prompt = QStringLiteral("Yes/No");
        break;
    case MessageBoxButton::OK:
        break;
    }
    if (prompt.isEmpty()) {
        out.flush();
        return MessageBoxResult::OK;
    }
    out << prompt << '\n' << separator << '\n';
    out.flush();
    const QString answer = in.readLine();
    const bool okCancel = buttons == MessageBoxButton::OKCancel;
    if (answer == QLatin1String("OK") || answer == QLatin1String("Yes") || answer == QLatin1String("o") ||
        answer == QLatin1String("y")) {
        return okCancel ? MessageBoxResult::OK : MessageBoxResult::Yes;
    }
    if (answer == QLatin1String("Cancel") || answer == QLatin1String("c")) {
        return buttons == MessageBoxButton::YesNo ? MessageBoxResult::No : MessageBoxResult::Cancel;
    }
    if (answer == QLatin1String("No") || answer == QLatin1String("n")) {
        return okCancel ? MessageBoxResult::Cancel : MessageBoxResult::No;
    }
    return MessageBoxResult::OK;
}

} // namespace Veyra::Zentrix::Client
