// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/Browser.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Ioc.h"
#include "common/core/process/Process.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace Veyra::Common {

namespace {

// Sorts a link by its prefix, then opens or refuses it. Open and OpenAsync both pass through
// OpenAnalysis, which hands shell links over itself, so its callers merely translate the result;
// only a Browser result leaves work to do, in OpenCoreAsync through the registered
// IBrowserPlatformService. This flag decides whether web links take that path or go to the shell.
// The confirmation and the shell replacement are shared by the process and guarded by one mutex.
// The clipboard calls forward to their registered service.
std::atomic_bool essentialsSupported{false};

struct BrowserState {
    std::mutex mutex;
    Browser::Confirmation confirm;
    Browser::ShellOpen shellOpen;
};

BrowserState& State()
{
    // Built on first use, and C++ makes that initialization thread-safe, so a callback can be set
    // at any point of program start.
    static BrowserState state;
    return state;
}

bool StartsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

void ShowToast(const QString& text)
{
    try {
        if (auto toast = Ioc::Get_Nullable<IToast>()) {
            toast->Show(ToastIcon::None, text);
        }
    } catch (...) {
        // No container yet: the failure is already in the opener's result.
    }
}

bool HandToShell(const QString& link)
{
    Browser::ShellOpen open;
    {
        // The callback is copied under the lock and called after its release. Called inside, a
        // callback that sets a callback or opens a link would block on this non-recursive mutex.
        std::lock_guard lock(State().mutex);
        open = State().shellOpen;
    }
    if (open) {
        return open(link);
    }
    return Process::OpenCoreByProcess(link, ShowToast);
}

bool Confirmed(const QString& link)
{
    Browser::Confirmation confirm;
    {
        std::lock_guard lock(State().mutex);
        confirm = State().confirm;
    }
    // With no callback set the answer is false, so the link is refused.
    return confirm && confirm(link);
}

// A local file that the desktop might run instead of showing.
bool IsRunnableFile(const QString& link)
{
    const QUrl url(link);
    const QFileInfo file(url.toLocalFile());
    // Directories usually carry the execute permission, which there means access, so they must be
    // let out before isExecutable is asked.
    if (!file.exists() || file.isDir()) {
        return false;
    }
    // A .desktop entry can start a program without being executable itself, hence the check of the
    // suffix.
    return file.isExecutable() || file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
}

void HandlerException(const std::exception_ptr& failure)
{
    ExceptionExtensions::LogAndShowCore(failure, &Toast::ShowLongError, QStringLiteral("Browser"), nullptr,
                                        LogLevel::Error, QStringLiteral("HandlerException"), QString(), LogArguments());
}

} // namespace

bool Essentials::IsSupported()
{
    return essentialsSupported.load();
}

void Essentials::SetSupported(bool supported)
{
    essentialsSupported.store(supported);
}

QCoro::Task<void> BrowserPlatformServiceImpl::PlatformOpenAsync(QUrl uri, int)
{
    if (!Process::OpenCoreByProcess(uri.toString(QUrl::FullyEncoded))) {
        // Inside a coroutine the exception is kept in the task and comes out at the co_await in
        // OpenCoreAsync, which logs and shows it.
        throw IOException("The link could not be handed to the desktop's opener.");
    }
    // Nothing is awaited here; this statement is what makes the function a coroutine.
    co_return;
}

void Browser::SetConfirmation(Confirmation confirm)
{
    std::lock_guard lock(State().mutex);
    State().confirm = std::move(confirm);
}

void Browser::SetShellOpenForTesting(ShellOpen open)
{
    std::lock_guard lock(State().mutex);
    State().shellOpen = std::move(open);
}

Browser::OpenResult Browser::OpenAnalysis(const QString& link)
{
    // Only a null text stops here; an empty one matches no prefix below and ends in the same
    // result.
    if (link.isNull()) {
        return OpenResult::NotALink;
    }
    const auto shell = [&] { return HandToShell(link) ? OpenResult::Shell : OpenResult::ShellFailed; };
    if (link.size() >= 7 && StartsWith(link, "mailto:")) {
        return shell();
    }
    const bool store = StartsWith(link, "ms-windows-store://");
    const bool file = link.size() >= 8 && StartsWith(link, "file:///");
    // The user is asked first, but a yes does not override the second check: a confirmed link to
    // an executable file still gives NotALink.
    if (store || file) {
        // Not a web page: only with the user's consent, and never a program.
        if (!Confirmed(link) || (file && IsRunnableFile(link))) {
            return OpenResult::NotALink;
        }
        return shell();
    }
    if ((link.size() >= 8 && StartsWith(link, "https://")) || (link.size() >= 7 && StartsWith(link, "http://"))) {
        // Browser means that nothing has been opened yet and the caller must go on with
        // OpenCoreAsync; the shell results mean the attempt has already been made.
        return Essentials::IsSupported() ? OpenResult::Browser : shell();
    }
    return OpenResult::NotALink;
}

bool Browser::Open(const QString& link, int launchMode)
{
    const OpenResult result = OpenAnalysis(link);
    if (result != OpenResult::Browser) {
        return result == OpenResult::Shell;
    }
    OpenCoreAsync(link, launchMode); // runs on by itself; failures are shown inside
    return true;
}

QCoro::Task<bool> Browser::OpenAsync(QString link, int launchMode)
{
    switch (OpenAnalysis(link)) {
    case OpenResult::Browser:
        co_return co_await OpenCoreAsync(link, launchMode);
    case OpenResult::Shell:
        co_return true;
    default:
        co_return false;
    }
}

QCoro::Task<bool> Browser::OpenAsync(QUrl uri, int launchMode)
{
    co_return co_await OpenAsync(uri.toString(QUrl::FullyEncoded), launchMode);
}

QCoro::Task<bool> Browser::OpenCoreAsync(QString link, int launchMode)
{
    try {
        // Strict mode rejects malformed input that the default tolerant mode would try to repair.
        // A matching prefix alone does not make a valid address.
        const QUrl uri(link, QUrl::StrictMode);
        if (!uri.isValid()) {
            throw FormatException("Invalid URI: The format of the URI could not be determined.");
        }
        // The service is looked up inside the try block, so a failed lookup is reported like a
        // failed opening and the task yields false.
        co_await Ioc::Get<IBrowserPlatformService>()->PlatformOpenAsync(uri, launchMode);
        co_return true;
    } catch (...) {
        HandlerException(std::current_exception());
    }
    co_return false;
}

QCoro::Task<void> Clipboard::SetTextAsync(std::optional<QString> text)
{
    co_await Ioc::Get<IClipboardPlatformService>()->PlatformSetTextAsync(text.value_or(QString()));
}

QCoro::Task<QString> Clipboard::GetTextAsync()
{
    co_return co_await Ioc::Get<IClipboardPlatformService>()->PlatformGetTextAsync();
}

} // namespace Veyra::Common
