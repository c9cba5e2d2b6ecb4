// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop UI's file dialogs behind the common library's file pickers: the program's file
// types become the dialog's name filters, the dialog runs on the UI thread (a caller on another
// thread waits for it), and the chosen files come back as local paths.
//
// Threads: any caller; the dialogs run on the UI thread.
#pragma once

#include "ui-kit/view-models/Dialogs.h"

#include "common/core/utils/FilePicker.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class DesktopFilePickerPlatformService final : public Veyra::Common::IFilePickerPlatformService,
                                               public Veyra::Common::IOpenFileDialogService,
                                               public Veyra::Common::ISaveFileDialogService,
                                               public std::enable_shared_from_this<DesktopFilePickerPlatformService>
{
public:
    DesktopFilePickerPlatformService();

    std::shared_ptr<Veyra::Common::IOpenFileDialogService> OpenFileDialogService() override
    {
        return shared_from_this();
    }
    std::shared_ptr<Veyra::Common::ISaveFileDialogService> SaveFileDialogService() override
    {
        return shared_from_this();
    }
    std::shared_ptr<const Veyra::Common::IFilePickerFileType> Images() const override { return images_; }
    std::shared_ptr<const Veyra::Common::IFilePickerFileType> Png() const { return png_; }
    std::shared_ptr<const Veyra::Common::IFilePickerFileType> Jpeg() const { return jpeg_; }
    std::shared_ptr<const Veyra::Common::IFilePickerFileType> Pdf() const { return pdf_; }

    QCoro::Task<std::optional<std::vector<std::shared_ptr<Veyra::Common::IFileResult>>>>
    PlatformPickAsync(std::optional<Veyra::Common::PickOptions> options, bool allowMultiple) override;
    QCoro::Task<std::optional<Veyra::Common::SaveFileResult>>
    PlatformSaveAsync(std::optional<Veyra::Common::PickOptions> options) override;

    // The dialog's file types for the program's description of them (none: no filter).
    static std::vector<DesktopFilePickerFileTypeFilter::Item>
    ToolkitTypes(const Veyra::Common::IFilePickerFileType* types);
    // Dialog patterns of extension values: "json", ".json" and "*.json" give "*.json"; MIME
    // types, type identifiers ("public.", "com.") and "jpeg" give none; no duplicates.
    static QStringList PatternsOf(const QStringList& values);
    // "Name (*.a *.b)" per type with patterns ("*.a *.b" without a name).
    static QStringList NameFilters(const std::vector<DesktopFilePickerFileTypeFilter::Item>& types);
    // A chosen item's path: the local path of a file URL, the URL's text for any other.
    static QString PathOf(const QUrl& location);

    // What a dialog asks and answers (tests replace the dialog).
    struct DialogRequest {
        bool Save = false;
        bool Multiple = false;
        bool Folder = false;
        QString Title;
        QStringList NameFilters;
        QString SuggestedName;
    };
    using Dialog = std::function<QList<QUrl>(const DialogRequest&)>;
    Dialog RunDialog;

private:
    QList<QUrl> Run(const DialogRequest& request);

    std::shared_ptr<DesktopFilePickerFileTypeFilter> images_;
    std::shared_ptr<DesktopFilePickerFileTypeFilter> png_;
    std::shared_ptr<DesktopFilePickerFileTypeFilter> jpeg_;
    std::shared_ptr<DesktopFilePickerFileTypeFilter> pdf_;
};

} // namespace Veyra::Zentrix::Client
