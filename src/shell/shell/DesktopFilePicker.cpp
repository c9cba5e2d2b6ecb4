// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/DesktopFilePicker.h"

#include "shell/shell/App.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QThread>
#include <QWindow>

namespace Veyra::Zentrix::Client {

namespace {
std::shared_ptr<DesktopFilePickerFileTypeFilter> FileTypeSet(QString name, QStringList patterns, QStringList appleTypes,
                                                             QStringList mimeTypes)
{
    auto set = std::make_shared<DesktopFilePickerFileTypeFilter>();
    // The item takes the MIME types before the Apple ones, the reverse of this function's
    // parameters. Both are plain string lists, so swapping them would still compile.
    set->Items.push_back({std::move(name), std::move(patterns), std::move(mimeTypes), std::move(appleTypes)});
    return set;
}

// The default RunDialog: shows a modal dialog and returns the chosen URLs, or an empty list when
// the user cancels. It works with windows, so it must run on the UI thread; Run sees to that.
QList<QUrl> ShowFileDialog(const DesktopFilePickerPlatformService::DialogRequest& request)
{
    // Over the main window: one in the tray comes back first.
    QWindow* window = nullptr;
    if (App* app = App::Instance()) {
        window = app->MainWindow();
        if (window != nullptr && (!window->isVisible() || window->visibility() == QWindow::Minimized)) {
            app->RestoreMainWindow();
        }
    }
    QFileDialog dialog(nullptr, request.Title);
    // Without an App or a main window the dialog still opens, only with no transient parent.
    if (window != nullptr) {
        // The main window is a Qt Quick window, no widget parent: the dialog (and the desktop's
        // own one) stays above it, centred on it, as its transient child.
        dialog.winId();
        // The winId call above makes the native window; before it windowHandle would give null and
        // the parent could not be set.
        if (QWindow* handle = dialog.windowHandle()) {
            handle->setTransientParent(window);
        }
    }
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save wins over Folder, and Folder over Multiple: a request with both Folder and Multiple
    // picks one directory. AnyFile lets a save name a file that does not exist yet.
    dialog.setFileMode(request.Save     ? QFileDialog::AnyFile
                       : request.Folder ? QFileDialog::Directory
                                        : (request.Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (request.Folder) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (!request.NameFilters.isEmpty()) {
        dialog.setNameFilters(request.NameFilters);
    }
    if (!request.SuggestedName.isEmpty()) {
        dialog.selectFile(request.SuggestedName);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedUrls();
}
} // namespace

// Each set is built once and its getter hands out the same shared object. NameFilters uses just
// the name and the patterns, so the Apple and MIME lists do not change what this dialog offers.
DesktopFilePickerPlatformService::DesktopFilePickerPlatformService()
    : RunDialog(&ShowFileDialog),
      images_(
          FileTypeSet(QStringLiteral("All Images"),
                      {QStringLiteral("*.webp"), QStringLiteral("*.png"), QStringLiteral("*.jpg"),
                       QStringLiteral("*.jpeg"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")},
                      {QStringLiteral("public.png"), QStringLiteral("public.jpeg"), QStringLiteral("public.jpeg-2000"),
                       QStringLiteral("com.compuserve.gif"), QStringLiteral("com.microsoft.bmp")},
                      {QStringLiteral("image/webp"), QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                       QStringLiteral("image/gif"), QStringLiteral("image/bmp")})),
      png_(FileTypeSet(QStringLiteral("PNG image"), {QStringLiteral("*.png")}, {QStringLiteral("public.png")},
                       {QStringLiteral("image/png")})),
      jpeg_(FileTypeSet(QStringLiteral("JPEG image"), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                        {QStringLiteral("public.jpeg"), QStringLiteral("public.jpeg-2000")},
                        {QStringLiteral("image/jpeg")})),
      pdf_(FileTypeSet(QStringLiteral("PDF document"), {QStringLiteral("*.pdf")}, {QStringLiteral("com.adobe.pdf")},
                       {QStringLiteral("application/pdf")}))
{
}

// Turns mixed type values into patterns, keeping their order: "png", ".png", "image/png" and
// "*.jpg" give "*.png" and "*.jpg".
QStringList DesktopFilePickerPlatformService::PatternsOf(const QStringList& values)
{
    QStringList patterns;
    for (const QString& value : values) {
        // A slash marks a MIME type. Only the bare "jpeg" is skipped; ".jpeg" and "*.jpeg" still
        // become a pattern.
        if (value.contains(u'/') || value == QLatin1String("jpeg") || value.startsWith(QLatin1String("public.")) ||
            value.startsWith(QLatin1String("com."))) {
            continue;
        }
        QString pattern;
        if (value.startsWith(u'.')) {
            pattern = u'*' + value;
        } else if (value.startsWith(u'*')) {
            pattern = value;
        } else {
            pattern = QStringLiteral("*.") + value;
        }
        // Compared in the finished form, so "png" and ".png" count as the same value.
        if (!patterns.contains(pattern)) {
            patterns.append(pattern);
        }
    }
    return patterns;
}

// Goes from the most detailed description to the plainest: ready items are returned as they are,
// named groups give one item each, and a bare value list gives a single item without a name.
std::vector<DesktopFilePickerFileTypeFilter::Item>
DesktopFilePickerPlatformService::ToolkitTypes(const Veyra::Common::IFilePickerFileType* types)
{
    std::vector<DesktopFilePickerFileTypeFilter::Item> result;
    if (types == nullptr) {
        return result;
    }
    if (const auto* filter = dynamic_cast<const DesktopFilePickerFileTypeFilter*>(types)) {
        return filter->Items;
    }
    if (const auto* named = dynamic_cast<const Veyra::Common::FilePickerFileType*>(types)) {
        for (const auto& [name, values] : named->GetFileTypes()) {
            // A group whose values yield no pattern still gets its item here; NameFilters leaves
            // it out later.
            result.push_back({name, PatternsOf(values), std::nullopt, std::nullopt});
        }
        return result;
    }
    const QStringList values = types->GetPlatformFileType();
    if (!values.isEmpty()) {
        result.push_back({QString(), PatternsOf(values), std::nullopt, std::nullopt});
    }
    return result;
}

QStringList
DesktopFilePickerPlatformService::NameFilters(const std::vector<DesktopFilePickerFileTypeFilter::Item>& types)
{
    QStringList filters;
    for (const auto& type : types) {
        if (type.Patterns.isEmpty()) {
            continue; // the dialog filters by patterns only
        }
        const QString patterns = type.Patterns.join(u' ');
        // The name "JPEG image" with "*.jpg" and "*.jpeg" gives "JPEG image (*.jpg *.jpeg)", the
        // form in which QFileDialog finds the patterns between the brackets.
        filters.append(type.Name.isEmpty() ? patterns : type.Name + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

QString DesktopFilePickerPlatformService::PathOf(const QUrl& location)
{
    // A local file keeps its leading "/" (cutting "file:///" off would lose it here).
    return location.isLocalFile() ? location.toLocalFile() : location.toString();
}

QList<QUrl> DesktopFilePickerPlatformService::Run(const DialogRequest& request)
{
    QCoreApplication* application = QCoreApplication::instance();
    // The empty answer looks the same to the callers as a cancelled dialog.
    if (application == nullptr || !RunDialog) {
        return {};
    }
    // A blocking queued call from the UI thread to itself would deadlock, so that case calls the
    // dialog directly.
    if (application->thread() == QThread::currentThread()) {
        return RunDialog(request);
    }
    QList<QUrl> chosen;
    // Capturing locals by reference works because this thread waits until the lambda has run. The
    // UI thread must be handling events meanwhile, so it must not itself be waiting for the
    // calling thread.
    QMetaObject::invokeMethod(
        application, [&] { chosen = RunDialog(request); }, Qt::BlockingQueuedConnection);
    return chosen;
}

// Nothing is awaited in the body: Run returns only after the dialog has closed, so the calling
// thread is held for that long.
QCoro::Task<std::optional<std::vector<std::shared_ptr<Veyra::Common::IFileResult>>>>
DesktopFilePickerPlatformService::PlatformPickAsync(std::optional<Veyra::Common::PickOptions> options,
                                                    bool allowMultiple)
{
    DialogRequest request;
    request.Multiple = allowMultiple;
    if (options) {
        request.Title = options->Title.value_or(QString());
        request.Folder = options->Folder;
        // A folder pick shows directories only, so file types given along with it are ignored.
        if (!request.Folder) {
            request.NameFilters = NameFilters(ToolkitTypes(options->FileTypes.get()));
        }
    }
    std::vector<std::shared_ptr<Veyra::Common::IFileResult>> files;
    for (const QUrl& location : Run(request)) {
        const QString path = PathOf(location);
        if (!path.isEmpty()) {
            files.push_back(std::make_shared<Veyra::Common::LocalFileResult>(path));
        }
    }
    // A cancelled dialog gives an empty list here, not nullopt; PlatformSaveAsync does answer a
    // cancel with nullopt.
    co_return files;
}

QCoro::Task<std::optional<Veyra::Common::SaveFileResult>>
DesktopFilePickerPlatformService::PlatformSaveAsync(std::optional<Veyra::Common::PickOptions> options)
{
    DialogRequest request;
    request.Save = true;
    if (options) {
        request.Title = options->Title.value_or(QString());
        // Folder is not read for a save; the type filters and the suggested name apply whatever it
        // says.
        request.NameFilters = NameFilters(ToolkitTypes(options->FileTypes.get()));
        request.SuggestedName = options->SuggestedName.value_or(QString());
    }
    const QList<QUrl> chosen = Run(request);
    // A cancel and a URL without a path both end as an empty path, and so as nullopt.
    const QString path = chosen.isEmpty() ? QString() : PathOf(chosen.front());
    if (path.isEmpty()) {
        co_return std::nullopt;
    }
    co_return Veyra::Common::SaveFileResult(path);
}

} // namespace Veyra::Zentrix::Client
