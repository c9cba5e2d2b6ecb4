// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of the host and the plugins: the message box with its memory of "don't ask again",
// the one-line text input dialog with its validation, and the file types an open-file dialog
// offers. They are
// shown through an IDialogPresenter (the window manager's task dialog), so that view models
// decide and views only show.
//
// Threads: UI thread.
#pragma once

#include "ui-kit/view-models/DontPrompt.h"
#include "ui-kit/view-models/ViewModels.h"

#include "common/core/utils/FilePicker.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

enum class MessageBoxButton { OK = 0, OKCancel = 1 };
enum class MessageBoxImage { None = 0, Error = 16, Warning = 48 };
enum class MessageBoxResult { OK = 1, Cancel = 2 };

// The base of dialog view models: the flags the dialog page reads.
class DialogWindowViewModel : public WindowViewModel
{
public:
    bool IsCancelcBtn = false;
    bool IsShowRememberChoose = false;
    bool RememberChoose = false;

    // The dialog's OK and Cancel, given by whoever shows it unless set before, and taken away
    // again when the dialog closes: OK sets DialogResult to true and closes when OnOKClickCanClose
    // allows it; Cancel sets it to false and closes.
    std::function<void()> OkCommand;
    std::function<void()> CancelCommand;
    // The answer of the last showing: true confirmed, false cancelled, none while open.
    std::optional<bool> DialogResult;
    // Asked by OK before the dialog closes; false keeps it open.
    virtual bool OnOKClickCanClose() { return true; }
};

class MessageBoxWindowViewModel : public DialogWindowViewModel
{
public:
    QString Content;
};

// Shows a dialog view model as a task dialog: its title, text, an OK button and, when asked, a
// Cancel button; true when the user confirmed.
class IDialogPresenter
{
public:
    virtual ~IDialogPresenter() = default;
    virtual bool ShowTaskDialog(DialogWindowViewModel& viewModel, const QString& title, const QString& text,
                                bool cancelButton) = 0;
};

// A replacement of the built-in message box (a platform's own); it gets every message box.
class IMessageBoxService
{
public:
    virtual ~IMessageBoxService() = default;
    virtual MessageBoxResult Show(const QString& text, const QString& caption, MessageBoxButton button,
                                  MessageBoxImage icon) = 0;
};

class MessageBox
{
public:
    // Without a store nothing is remembered: a box with a key asks every time.
    explicit MessageBox(IDialogPresenter& presenter, IMessageBoxService* service = nullptr, DontPromptStore store = {});

    // A remembered key answers OK without showing anything; a confirmed box with the check box
    // ticked remembers its key. The service, when there is one, shows every box (keys unused);
    // the icon only reaches the service.
    MessageBoxResult Show(const QString& text, const QString& caption = {},
                          MessageBoxButton button = MessageBoxButton::OK, MessageBoxImage icon = MessageBoxImage::None,
                          DontPromptType key = DontPromptType{});

private:
    IDialogPresenter& presenter_;
    IMessageBoxService* service_;
    DontPromptStore store_;
};

class TextBoxWindowViewModel : public DialogWindowViewModel
{
public:
    std::optional<QString> Value;
    std::optional<QString> Placeholder;
    std::optional<QString> Description;
    std::optional<QString> NullOrWhiteSpaceMessage;
    std::optional<QString> NullOrEmptyMessage;
    int MaxLength = 0;
    // 0 plain text with a clear button, 1 a password box with a reveal button, 2 the page's third form.
    int InputType = 0;

    // Shows a toast (text, icon); the dialog's OK closes only when InputValidator() is true.
    std::function<void(const QString&, int)> ShowToast;
    bool InputValidator() const;

    // The entered text when the user confirmed (the empty text for an untouched box), none when
    // cancelled.
    static std::optional<QString> ShowDialog(IDialogPresenter& presenter, TextBoxWindowViewModel& viewModel);
};

// The file types an open-file dialog offers.
class DesktopFilePickerFileTypeFilter : public Veyra::Common::IFilePickerFileType
{
public:
    struct Item {
        QString Name;
        QStringList Patterns;
        std::optional<QStringList> MimeTypes;
        std::optional<QStringList> AppleUniformTypeIdentifiers;
    };
    std::vector<Item> Items;

    // Every item's patterns, then its MIME types, then its type identifiers, in item order.
    QStringList GetPlatformFileType() const override;
};

} // namespace Veyra::Zentrix::Client
