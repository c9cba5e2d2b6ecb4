// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/FilePicker.h"

#include "common/core/utils/EssentialsServices.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Ioc.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"

#include <QFileInfo>

namespace Veyra::Common {

namespace {

// Carries pick and save requests from FilePicker to a dialog service found in Ioc and turns the
// outcome into file results, paths or an exception. The value-returning forms pass what they catch
// to HandleQuietly, which absorbs cancellations and permission failures and leaves the rest to be
// rethrown. The callback forms build their options with CallbackOptions, await the matching
// value-returning form and hand whatever still escapes to LogAndShow. The result classes open the
// chosen files, and ExtensionFilter gives dialogs a uniform list of extensions.
bool IsPermissionFailure(const std::exception_ptr& failure, QString& message)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        const std::string_view name = e.TypeFullName();
        // Only the part after the last dot is compared, so "A.B.PermissionException" matches
        // whatever its prefix; a name without a dot is taken whole.
        const std::string_view last = name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1);
        // Filled in before the verdict is known, so callers may use the message only when the
        // result is true.
        message = QString::fromUtf8(e.what());
        return last == "PermissionException";
    } catch (...) {
        return false;
    }
}

void ShowError(const QString& text)
{
    // The toast service is optional: with none registered the text is dropped, and HandleQuietly
    // still reports the failure as handled.
    if (auto toast = Ioc::Get_Nullable<IToast>()) {
        toast->Show(ToastIcon::Error, text);
    }
}

// Cancellations end quietly, permission failures become a toast; true when handled.
bool HandleQuietly(const std::exception_ptr& failure)
{
    // Rethrowing is the way to look at the type behind an exception_ptr. Cancellation is tested
    // first so that it never reaches the toast.
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCanceledException&) {
        return true;
    } catch (...) {
    }
    QString message;
    if (IsPermissionFailure(failure, message)) {
        ShowError(message);
        return true;
    }
    // False makes the calling coroutine run its own "throw;", which works because its catch block
    // is still active.
    return false;
}

// Turns a missing service into an exception. Callers invoke it inside their try block, so this
// failure takes the same route as one from the dialog itself.
std::shared_ptr<IOpenFileDialogService> OpenService()
{
    auto service = Ioc::Get_Nullable<IOpenFileDialogService>();
    if (!service) {
        throw NotSupportedException("Operation is not supported on this platform.");
    }
    return service;
}

PickOptions CallbackOptions(const std::shared_ptr<const IFilePickerFileType>& fileTypes,
                            const std::optional<QString>& title)
{
    PickOptions options;
    // An explicitly empty title counts as given: the application's name is not looked up, and
    // Title stays unset below.
    std::optional<QString> shown = title;
    if (!shown) {
        // Untitled dialogs carry the application's name.
        try {
            if (auto version = Ioc::Get_Nullable<IApplicationVersionService>()) {
                shown = version->ApplicationName();
            }
        } catch (...) {
            // No container: the dialog's own default title.
        }
    }
    if (shown && !shown->isEmpty()) {
        options.Title = shown;
    }
    options.FileTypes = fileTypes;
    return options;
}

// Ends the callback forms, which have no caller to throw to. The member name is passed in as a
// literal and read as Latin-1.
void LogAndShow(const std::exception_ptr& failure, const char* member)
{
    ExceptionExtensions::LogAndShowCore(failure, &Toast::ShowLongError, QStringLiteral("FilePicker"), nullptr,
                                        LogLevel::Error, QString::fromLatin1(member), QString(), LogArguments());
}

} // namespace

// Joins the extensions of the entries in order; display names are lost and duplicates stay.
QStringList FilePickerFileType::GetPlatformFileType() const
{
    QStringList all;
    for (const auto& entry : entries_) {
        all += entry.second;
    }
    return all;
}

QString LocalFileResult::FileName() const
{
    // A name of blanks counts as missing, but a usable one is returned untrimmed. A path ending in
    // '/' gives an empty name rather than the exception.
    if (!fileName_.trimmed().isEmpty()) {
        return fileName_;
    }
    if (!fullPath_.trimmed().isEmpty()) {
        return QFileInfo(fullPath_).fileName();
    }
    throw InvalidOperationException("Unable to determine the file name from '" + fullPath_.toStdString() + "'.");
}

std::unique_ptr<QFile> LocalFileResult::OpenRead() const
{
    FileResult<FileDescriptor> opened = OpenRegularFileForReading(fullPath_.toStdString());
    if (!opened) {
        throw IOException(opened.Error().Message);
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(opened.Value().Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw IOException("OpenRead Error, filePath: " + fullPath_.toStdString());
    }
    // From here the QFile closes the descriptor (AutoCloseHandle), so the wrapper must give it up.
    // Releasing only after a successful open leaves the wrapper as owner when open fails.
    opened.Value().Release();
    return file;
}

std::shared_ptr<QIODevice> SaveFileResult::OpenWrite() const
{
    // A path takes precedence over a stream. Each call with a path opens and truncates the file
    // again, while calls with a stream return the same object at its current position.
    if (!filePath_.isEmpty()) {
        auto file = std::make_shared<QFile>(filePath_);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw IOException("Cannot write '" + filePath_.toStdString() + "': " + file->errorString().toStdString());
        }
        return file;
    }
    if (stream_) {
        if (!stream_->isWritable()) {
            throw IOException("The save target '" + ToString().toStdString() + "' is not open for writing.");
        }
        return stream_;
    }
    throw NotSupportedException("The save target has neither a path nor a stream.");
}

QString SaveFileResult::ToString() const
{
    if (!filePath_.isEmpty()) {
        return filePath_;
    }
    return displayText_.isEmpty() ? QStringLiteral("SaveFileResult") : displayText_;
}

std::shared_ptr<const IFilePickerFileType> FilePickerPlatformServiceImpl::Images() const
{
    // Built once, on the first call, and shared by later callers; the const element type keeps
    // them from changing each other's list.
    static const auto images = std::make_shared<const FilePickerFileType>(std::vector<std::pair<QString, QStringList>>{
        {QStringLiteral("Images"),
         {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
          QStringLiteral(".bmp")}}});
    return images;
}

QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
FilePickerPlatformServiceImpl::PlatformPickAsync(std::optional<PickOptions>, bool)
{
    throw NotSupportedException("No file dialog is available in this process.");
    // Never reached, but co_return makes this function a coroutine, so the exception is kept in
    // the task and surfaces at the caller's co_await.
    co_return std::nullopt;
}

QStringList FilePickerPlatformServiceImpl::ExtensionFilter(const IFilePickerFileType* fileTypes)
{
    QStringList filter;
    if (fileTypes != nullptr) {
        for (QString extension : fileTypes->GetPlatformFileType()) {
            // For "*.jpg" start moves past '*' to 1 and past '.' to 2, mid(2) leaves "jpg", and
            // ".jpg" is appended. A bare "*" leaves nothing and is skipped.
            qsizetype start = 0;
            while (start < extension.size() && extension.at(start) == u'*') {
                ++start;
            }
            while (start < extension.size() && extension.at(start) == u'.') {
                ++start;
            }
            extension = extension.mid(start);
            if (!extension.trimmed().isEmpty()) {
                filter.append(u'.' + extension);
            }
        }
    }
    // Null file types and a list with nothing usable both end here, so the filter is never empty.
    if (filter.isEmpty()) {
        filter.append(QStringLiteral("*"));
    }
    return filter;
}

QCoro::Task<std::shared_ptr<IFileResult>> FilePicker::PickAsync(std::optional<PickOptions> options)
{
    try {
        auto files = co_await OpenService()->PlatformPickAsync(std::move(options), false);
        // Both forms of cancellation, no list and an empty list, become a null pointer for the
        // caller.
        if (!files || files->empty()) {
            co_return std::shared_ptr<IFileResult>();
        }
        co_return files->front();
    } catch (...) {
        if (!HandleQuietly(std::current_exception())) {
            throw;
        }
    }
    co_return std::shared_ptr<IFileResult>();
}

QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
FilePicker::PickMultipleAsync(std::optional<PickOptions> options)
{
    try {
        // Missing options become default ones here, whereas PickAsync passes the absence on to the
        // service.
        co_return co_await OpenService()->PlatformPickAsync(options ? std::move(options) : PickOptions{}, true);
    } catch (...) {
        if (!HandleQuietly(std::current_exception())) {
            throw;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SaveFileResult>> FilePicker::SaveAsync(std::optional<PickOptions> options)
{
    try {
        auto service = Ioc::Get_Nullable<ISaveFileDialogService>();
        if (!service) {
            throw NotSupportedException("Operation is not supported on this platform.");
        }
        co_return co_await service->PlatformSaveAsync(std::move(options));
    } catch (...) {
        if (!HandleQuietly(std::current_exception())) {
            throw;
        }
    }
    // Reached only after a quietly handled failure, so the caller cannot tell it from a cancelled
    // dialog.
    co_return std::nullopt;
}

QCoro::Task<void> FilePicker::PickAsync(std::function<void(const QString&)> callback,
                                        std::shared_ptr<const IFilePickerFileType> fileTypes,
                                        std::optional<QString> title)
{
    try {
        // The PickOptions argument selects the value-returning overload, so this does not call
        // itself. The try block also covers the callback, whose exceptions are logged and shown
        // too.
        std::shared_ptr<IFileResult> file = co_await PickAsync(CallbackOptions(fileTypes, title));
        if (file && !file->FullPath().isEmpty()) {
            callback(file->FullPath());
        }
    } catch (...) {
        LogAndShow(std::current_exception(), "PickAsync");
    }
}

QCoro::Task<void> FilePicker::PickMultipleAsync(std::function<void(const QStringList&)> callback,
                                                std::shared_ptr<const IFilePickerFileType> fileTypes,
                                                std::optional<QString> title)
{
    try {
        auto files = co_await PickMultipleAsync(CallbackOptions(fileTypes, title));
        if (files && !files->empty()) {
            QStringList paths;
            for (const auto& file : *files) {
                // A null entry becomes an empty path, which keeps the list as long as the
                // selection; callbacks must expect empty strings here, unlike in the single-file
                // form.
                paths.append(file ? file->FullPath() : QString());
            }
            callback(paths);
        }
    } catch (...) {
        LogAndShow(std::current_exception(), "PickMultipleAsync");
    }
}

} // namespace Veyra::Common
