// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/Dialogs.h"

namespace Veyra::Zentrix::Client {

MessageBox::MessageBox(IDialogPresenter& presenter, IMessageBoxService* service, DontPromptStore store)
    : presenter_(presenter), service_(service), store_(std::move(store))
{
}

MessageBoxResult MessageBox::Show(const QString& text, const QString& caption, MessageBoxButton button,
                                  MessageBoxImage icon, DontPromptType key)
{
    if (service_ != nullptr) {
        return service_->Show(text, caption, button, icon);
    }
    const bool hasKey = key != DontPromptType{};
    if (hasKey && store_.Contains && store_.Contains(key)) {
        return MessageBoxResult::OK;
    }
    MessageBoxWindowViewModel viewModel;
    viewModel.Content = text;
    viewModel.IsCancelcBtn = button == MessageBoxButton::OKCancel;
    viewModel.IsShowRememberChoose = hasKey;
    viewModel.SetTitle(caption);
    const bool confirmed = presenter_.ShowTaskDialog(viewModel, caption, text, viewModel.IsCancelcBtn);
    if (confirmed && hasKey && viewModel.RememberChoose && store_.Add) {
        store_.Add(key);
    }
    return confirmed ? MessageBoxResult::OK : MessageBoxResult::Cancel;
}

bool TextBoxWindowViewModel::InputValidator() const
{
    constexpr int warningToast = 3;
    if (NullOrWhiteSpaceMessage && (!Value || Value->trimmed().isEmpty())) {
        if (ShowToast) {
            ShowToast(*NullOrWhiteSpaceMessage, warningToast);
        }
        return false;
    }
    if (!NullOrEmptyMessage || (Value && !Value->isEmpty())) {
        return true;
    }
    if (ShowToast) {
        ShowToast(*NullOrEmptyMessage, warningToast);
    }
    return false;
}

std::optional<QString> TextBoxWindowViewModel::ShowDialog(IDialogPresenter& presenter,
                                                          TextBoxWindowViewModel& viewModel)
{
    if (!presenter.ShowTaskDialog(viewModel, viewModel.Title(), viewModel.Description.value_or(QString()), true)) {
        return std::nullopt;
    }
    return viewModel.Value.value_or(QString());
}

QStringList DesktopFilePickerFileTypeFilter::GetPlatformFileType() const
{
    QStringList types;
    for (const Item& item : Items) {
        types += item.Patterns;
        if (item.MimeTypes) {
            types += *item.MimeTypes;
        }
        if (item.AppleUniformTypeIdentifiers) {
            types += *item.AppleUniformTypeIdentifiers;
        }
    }
    return types;
}

} // namespace Veyra::Zentrix::Client
