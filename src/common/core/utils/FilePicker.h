// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing files to import and places to export to, through the dialog services the desktop
// shell registers. Cancellation gives nothing; a permission failure becomes an error toast.
// Any thread; the dialog services show their dialogs on the UI thread themselves.
#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Veyra::Common {

class IFilePickerFileType
{
public:
    virtual ~IFilePickerFileType() = default;
    // Extensions for the running platform (".png").
    virtual QStringList GetPlatformFileType() const = 0;
};

// A fixed list of (display name, extensions) filter entries.
class FilePickerFileType final : public IFilePickerFileType
{
public:
    explicit FilePickerFileType(std::vector<std::pair<QString, QStringList>> entries) : entries_(std::move(entries)) {}
    const std::vector<std::pair<QString, QStringList>>& GetFileTypes() const noexcept { return entries_; }
    QStringList GetPlatformFileType() const override;

private:
    std::vector<std::pair<QString, QStringList>> entries_;
};

struct PickOptions {
    std::optional<QString> Title;
    std::shared_ptr<const IFilePickerFileType> FileTypes;
    std::optional<QString> SuggestedName;
    // An existing folder instead of a file (the file types do not apply).
    bool Folder = false;
};

class IFileResult
{
public:
    virtual ~IFileResult() = default;
    virtual QString FullPath() const = 0;
    virtual QString FileName() const = 0;
    // The file opened for reading (a regular file, opened without blocking on special files).
    // IOException when it cannot be opened.
    virtual std::unique_ptr<QFile> OpenRead() const = 0;
};

// A picked local file.
class LocalFileResult final : public IFileResult
{
public:
    explicit LocalFileResult(QString fullPath, QString fileName = {})
        : fullPath_(std::move(fullPath)), fileName_(std::move(fileName))
    {
    }
    QString FullPath() const override { return fullPath_; }
    // The explicit name, else the last segment of the path; InvalidOperationException without
    // either.
    QString FileName() const override;
    std::unique_ptr<QFile> OpenRead() const override;

private:
    QString fullPath_;
    QString fileName_;
};

// The target chosen in a save dialog: a local path, or a stream the platform opened already.
class SaveFileResult
{
public:
    explicit SaveFileResult(QString filePath) : filePath_(std::move(filePath)) {}
    // A target given as an open writable stream; the display text names it.
    explicit SaveFileResult(std::shared_ptr<QIODevice> stream, QString displayText = {})
        : stream_(std::move(stream)), displayText_(std::move(displayText))
    {
    }
    const QString& FilePath() const noexcept { return filePath_; }
    const QString& DisplayText() const noexcept { return displayText_; }
    // The target opened for writing. A path is opened anew and its old content dropped so that
    // a shorter export leaves no stale tail behind; a stream is handed out as it is (shared with
    // this result). NotSupportedException with neither; IOException when the path cannot be
    // opened or the stream is not open for writing.
    std::shared_ptr<QIODevice> OpenWrite() const;
    // The path, else the display text, else "SaveFileResult".
    QString ToString() const;

private:
    QString filePath_;
    std::shared_ptr<QIODevice> stream_;
    QString displayText_;
};

class IOpenFileDialogService
{
public:
    virtual ~IOpenFileDialogService() = default;
    // Nothing or an empty list when the user cancels.
    virtual QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
    PlatformPickAsync(std::optional<PickOptions> options, bool allowMultiple) = 0;
};

class ISaveFileDialogService
{
public:
    virtual ~ISaveFileDialogService() = default;
    virtual QCoro::Task<std::optional<SaveFileResult>> PlatformSaveAsync(std::optional<PickOptions> options) = 0;
};

// The platform's image file type, for pickers of pictures.
class IInternalFilePickerPlatformService
{
public:
    virtual ~IInternalFilePickerPlatformService() = default;
    virtual std::shared_ptr<const IFilePickerFileType> Images() const = 0;
};

// A platform's file dialogs. The essentials registration resolves the two dialog services and
// the internal service through the registered instance, so one object serves all of them.
class IFilePickerPlatformService : public IInternalFilePickerPlatformService
{
public:
    // Null when the platform has no such dialog.
    virtual std::shared_ptr<IOpenFileDialogService> OpenFileDialogService() = 0;
    virtual std::shared_ptr<ISaveFileDialogService> SaveFileDialogService() = 0;
};

// Registered only when the host registers no file dialogs (the desktop UI always does): it has
// no dialog of its own outside the UI, so picking fails with NotSupportedException (shown as a
// toast by the callback forms), and it offers no save dialog.
class FilePickerPlatformServiceImpl final : public IFilePickerPlatformService,
                                            public IOpenFileDialogService,
                                            public std::enable_shared_from_this<FilePickerPlatformServiceImpl>
{
public:
    std::shared_ptr<IOpenFileDialogService> OpenFileDialogService() override { return shared_from_this(); }
    std::shared_ptr<ISaveFileDialogService> SaveFileDialogService() override { return nullptr; }
    // ".png", ".jpg", ".jpeg", ".gif", ".bmp".
    std::shared_ptr<const IFilePickerFileType> Images() const override;
    QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
    PlatformPickAsync(std::optional<PickOptions> options, bool allowMultiple) override;

    // A dialog's filter for file types: each extension without its leading '*' and then '.'
    // characters, blanks dropped, with one '.' in front; "*" when nothing remains.
    static QStringList ExtensionFilter(const IFilePickerFileType* fileTypes);
};

class FilePicker
{
public:
    FilePicker() = delete;
    // PlatformNotSupported (NotSupportedException) when no dialog service is registered.
    static QCoro::Task<std::shared_ptr<IFileResult>> PickAsync(std::optional<PickOptions> options = std::nullopt);
    static QCoro::Task<std::optional<std::vector<std::shared_ptr<IFileResult>>>>
    PickMultipleAsync(std::optional<PickOptions> options = std::nullopt);
    static QCoro::Task<std::optional<SaveFileResult>> SaveAsync(std::optional<PickOptions> options = std::nullopt);
    // The picked file's path goes to the callback; never raises (failures are logged and shown).
    static QCoro::Task<void> PickAsync(std::function<void(const QString&)> callback,
                                       std::shared_ptr<const IFilePickerFileType> fileTypes = nullptr,
                                       std::optional<QString> title = std::nullopt);
    static QCoro::Task<void> PickMultipleAsync(std::function<void(const QStringList&)> callback,
                                               std::shared_ptr<const IFilePickerFileType> fileTypes = nullptr,
                                               std::optional<QString> title = std::nullopt);
};

} // namespace Veyra::Common
