// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TaskDialog.h"

#include "common/core/common/PropertyValue.h"
#include "ui-kit/texts/Strings.h"

#include <QVariantMap>

namespace Veyra::Zentrix::Client {

namespace {
QString TableText(const char* key, const char* english)
{
    return Resources::Strings::GetString(QString::fromUtf8(key)).value_or(QString::fromUtf8(english));
}

QVariantMap Button(const QString& text, TaskDialogResult result)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("result"), static_cast<int>(result)}};
}
} // namespace

TaskDialog::TaskDialog(TaskDialogOptions options, std::shared_ptr<WindowViewModel> viewModel, QObject* parent)
    : QObject(parent), options_(std::move(options)), viewModel_(std::move(viewModel)), inputValue_(options_.InputValue)
{
    if (viewModel_) {
        // The view model closes its dialog itself: true as a confirmation, false as a close.
        QPointer<TaskDialog> self(this);
        viewModel_->Close = [self](bool confirmed) {
            if (self) {
                self->close(static_cast<int>(confirmed ? TaskDialogResult::OK : TaskDialogResult::Close));
            }
        };
    }
}

TaskDialog::~TaskDialog()
{
    if (viewModel_) {
        viewModel_->Close = nullptr;
    }
}

void TaskDialog::SetRememberChoice(bool value)
{
    if (Veyra::Common::SetProperty(rememberChoice_, value)) {
        emit RememberChoiceChanged();
    }
}

void TaskDialog::SetFooterExpanded(bool expanded)
{
    if (Veyra::Common::SetProperty(footerExpanded_, expanded)) {
        emit FooterExpandedChanged();
    }
}

bool TaskDialog::FooterShown() const noexcept
{
    return options_.FooterVisibility == TaskDialogFooterVisibility::Always ||
           (options_.FooterVisibility == TaskDialogFooterVisibility::Auto && footerExpanded_);
}

QString TaskDialog::MoreDetailsText() const
{
    return FooterShown() ? TableText("Retract", "Retract") : TableText("MoreInfo", "MoreInfo");
}

QString TaskDialog::RememberText()
{
    return TableText("RememberChooseNotToAskAgain", "No more reminders");
}

QVariantList TaskDialog::Buttons() const
{
    QVariantList buttons;
    if (options_.ShowRetry) {
        buttons.append(Button(options_.RetryText.isEmpty() ? TableText("Retry", "Retry") : options_.RetryText,
                              TaskDialogResult::Retry));
    }
    if (options_.ShowConfirm) {
        // A lone button acknowledges ("OK"); beside Cancel or Retry it confirms ("Yes").
        const bool alone = !options_.ShowCancel && !options_.ShowRetry;
        const QString text = options_.ConfirmText.isEmpty()
                                 ? (alone ? TableText("OK", "OK") : TableText("Confirm", "Yes"))
                                 : options_.ConfirmText;
        buttons.append(Button(text, TaskDialogResult::OK));
    }
    if (options_.ShowCancel) {
        buttons.append(Button(TableText("Cancel", "Cancel"), TaskDialogResult::Cancel));
    }
    return buttons;
}

QStringList TaskDialog::StyleClasses() const
{
    QStringList classes;
    if (options_.DisableScroll) {
        classes.append(QStringLiteral("disableScroll"));
    }
    if (options_.Wide) {
        classes.append(QStringLiteral("wide"));
    }
    return classes;
}

void TaskDialog::SetInputValue(const QString& value)
{
    if (Veyra::Common::SetProperty(inputValue_, value)) {
        emit InputValueChanged();
    }
}

bool TaskDialog::close(int result)
{
    if (finished_) {
        return true;
    }
    const auto answer = static_cast<TaskDialogResult>(result);
    bool cancel = false;
    // Backing out (Cancel, No) never asks the check: it always closes unless the view model
    // itself keeps the dialog.
    if (answer != TaskDialogResult::Cancel && answer != TaskDialogResult::No && options_.ClosingCheck) {
        cancel = options_.ClosingCheck(answer);
    }
    if (viewModel_) {
        viewModel_->OnClosing(cancel);
    }
    if (cancel) {
        return false;
    }
    finished_ = answer;
    emit finished(result);
    return true;
}

} // namespace Veyra::Zentrix::Client
