// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing files to import and places to export to, through the dialog services the desktop
// shell registers. Cancellation gives nothing; a permission failure becomes an error toast.
// Any thread; the dialog services show their dialogs on the UI thread themselves.
#pragma once

#include <QFile>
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

// The target chosen in a save dialog.
class SaveFileResult
{
public:
    explicit SaveFileResult(QString filePath) : filePath_(std::move(filePath)) {}
    const QString& FilePath() const noexcept { return filePath_; }
    // The target opened for writing; its old content is dropped so that a shorter export
    // leaves no stale tail behind. NotSupportedException without a path.
    std::unique_ptr<QFile> OpenWrite() const;
    QString ToString() const { return filePath_.isEmpty() ? QStringLiteral("SaveFileResult") : filePath_; }

private:
    QString filePath_;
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

class FilePicker2
{
public:
    FilePicker2() = delete;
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
