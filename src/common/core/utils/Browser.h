// SPDX-License-Identifier: GPL-3.0-or-later
// Opening links and using the clipboard from anywhere in the program.
//
// Links come from outside (notices, advertisements, web records), so Browser opens only
// http, https and mailto links without asking. Any other link it knows (file:///,
// ms-windows-store://) is opened only after the user confirms it through the confirmation
// callback, and a local file that could run as a program (an executable or a .desktop entry)
// is never opened at all. Without a confirmation callback such links are refused. Any thread.
#pragma once

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Common {

// Whether the essentials registration has run in this process.
class Essentials
{
public:
    Essentials() = delete;
    static bool IsSupported();
    static void SetSupported(bool supported);
};

class IBrowserPlatformService
{
public:
    virtual ~IBrowserPlatformService() = default;
    // Opens the address with the desktop's default handler.
    virtual QCoro::Task<void> PlatformOpenAsync(QUrl uri, int launchMode) = 0;
};

// The desktop's opener (xdg-open), started with the address as its only argument.
class BrowserPlatformServiceImpl final : public IBrowserPlatformService
{
public:
    QCoro::Task<void> PlatformOpenAsync(QUrl uri, int launchMode) override;
};

class IClipboardPlatformService
{
public:
    virtual ~IClipboardPlatformService() = default;
    virtual QCoro::Task<void> PlatformSetTextAsync(QString text) = 0;
    // The clipboard's plain text, or the empty text.
    virtual QCoro::Task<QString> PlatformGetTextAsync() = 0;
};

class Browser
{
public:
    Browser() = delete;

    enum class OpenResult { NotALink = -2, ShellFailed = -1, Browser = 0, Shell = 1 };

    // Asked before a link of another kind than http, https or mailto is opened; true opens it.
    using Confirmation = std::function<bool(const QString& link)>;
    static void SetConfirmation(Confirmation confirm);

    // What happens to the link; a link for the shell is handed to it here.
    static OpenResult OpenAnalysis(const QString& link);
    // True when the link was handed to the shell or will be opened by the browser service
    // (started in the background; its failures show as toasts).
    static bool Open(const QString& link, int launchMode = 0);
    static QCoro::Task<bool> OpenAsync(QString link, int launchMode = 0);
    static QCoro::Task<bool> OpenAsync(QUrl uri, int launchMode = 0);

    // How a link is handed to the shell (tests record it instead); Process::OpenCoreByProcess
    // by default.
    using ShellOpen = std::function<bool(const QString& link)>;
    static void SetShellOpenForTesting(ShellOpen open);

private:
    static QCoro::Task<bool> OpenCoreAsync(QString link, int launchMode);
};

class Clipboard
{
public:
    Clipboard() = delete;
    // An absent text clears the clipboard's text. Failures propagate.
    static QCoro::Task<void> SetTextAsync(std::optional<QString> text);
    static QCoro::Task<QString> GetTextAsync();
};

} // namespace Veyra::Common
