// SPDX-License-Identifier: GPL-3.0-or-later
// A task dialog hosted inside the main window: title, header, sub-header, a text or a one-line
// input, an optional progress bar, a footer text (shown, hidden, or behind a "more details"
// button) or the "No more reminders" check box, and up to three buttons (Retry, Confirm,
// Cancel). The QML view shows the host's top dialog and
// reports the user's answer with close(result); the dialog then decides whether it may close
// (the caller's closing check and the view model's own veto) and emits finished once.
//
// Threads: UI thread.
#pragma once

#include "ui-kit/view-models/ViewModels.h"
#include "ui-kit/view-models/WindowManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

class TaskDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ Title CONSTANT)
    Q_PROPERTY(QString header READ Header CONSTANT)
    Q_PROPERTY(QString subHeader READ SubHeader CONSTANT)
    Q_PROPERTY(QString content READ Content CONSTANT)
    Q_PROPERTY(QString page READ Page CONSTANT)
    Q_PROPERTY(bool showProgressBar READ ShowProgressBar CONSTANT)
    Q_PROPERTY(QString footerText READ FooterText CONSTANT)
    // TaskDialogFooterVisibility's value; with Auto the footer shows while expanded, and the
    // more-details button says "MoreInfo" or "Retract".
    Q_PROPERTY(int footerVisibility READ FooterVisibilityValue CONSTANT)
    Q_PROPERTY(bool footerExpanded READ IsFooterExpanded WRITE SetFooterExpanded NOTIFY FooterExpandedChanged)
    Q_PROPERTY(bool footerShown READ FooterShown NOTIFY FooterExpandedChanged)
    Q_PROPERTY(QString moreDetailsText READ MoreDetailsText NOTIFY FooterExpandedChanged)
    Q_PROPERTY(bool showRememberChoice READ ShowRememberChoice CONSTANT)
    Q_PROPERTY(bool rememberChoice READ RememberChoice WRITE SetRememberChoice NOTIFY RememberChoiceChanged)
    Q_PROPERTY(QString rememberText READ RememberText CONSTANT)
    // One map per button, in order: text, result.
    Q_PROPERTY(QVariantList buttons READ Buttons CONSTANT)
    Q_PROPERTY(QStringList styleClasses READ StyleClasses CONSTANT)
    Q_PROPERTY(bool hasInput READ HasInput CONSTANT)
    Q_PROPERTY(QString inputValue READ InputValue WRITE SetInputValue NOTIFY InputValueChanged)
    Q_PROPERTY(QString inputPlaceholder READ InputPlaceholder CONSTANT)
    Q_PROPERTY(int inputMaxLength READ InputMaxLength CONSTANT)
    Q_PROPERTY(bool inputIsPassword READ InputIsPassword CONSTANT)

public:
    // `viewModel` (may be null) gets a Close action and a say in closing.
    TaskDialog(TaskDialogOptions options, std::shared_ptr<WindowViewModel> viewModel, QObject* parent = nullptr);
    ~TaskDialog() override;

    QString Title() const { return options_.Title; }
    QString Header() const { return options_.Header.isEmpty() ? options_.Title : options_.Header; }
    QString SubHeader() const { return options_.SubHeader; }
    QString Content() const { return options_.Content; }
    QString Page() const { return options_.Page; }
    bool ShowProgressBar() const { return options_.ShowProgressBar; }
    QString FooterText() const { return options_.FooterText; }
    int FooterVisibilityValue() const noexcept { return static_cast<int>(options_.FooterVisibility); }
    bool IsFooterExpanded() const noexcept { return footerExpanded_; }
    void SetFooterExpanded(bool expanded);
    // Always, or Auto and expanded.
    bool FooterShown() const noexcept;
    QString MoreDetailsText() const;
    bool ShowRememberChoice() const { return options_.FooterText.isEmpty() && options_.RememberChoice; }
    bool RememberChoice() const noexcept { return rememberChoice_; }
    void SetRememberChoice(bool value);
    static QString RememberText();
    QVariantList Buttons() const;
    QStringList StyleClasses() const;
    bool HasInput() const { return options_.HasInput; }
    QString InputValue() const { return inputValue_; }
    void SetInputValue(const QString& value);
    QString InputPlaceholder() const { return options_.InputPlaceholder; }
    int InputMaxLength() const { return options_.InputMaxLength; }
    bool InputIsPassword() const { return options_.InputIsPassword; }
    const std::shared_ptr<WindowViewModel>& ViewModel() const noexcept { return viewModel_; }

    // The user's answer (a button, Escape as Cancel); false when the dialog stays open.
    Q_INVOKABLE bool close(int result);
    bool IsFinished() const noexcept { return finished_.has_value(); }
    std::optional<TaskDialogResult> Result() const noexcept { return finished_; }

signals:
    void RememberChoiceChanged();
    void FooterExpandedChanged();
    void InputValueChanged();
    void finished(int result);

private:
    TaskDialogOptions options_;
    std::shared_ptr<WindowViewModel> viewModel_;
    bool rememberChoice_ = false;
    bool footerExpanded_ = false;
    QString inputValue_;
    std::optional<TaskDialogResult> finished_;
};

} // namespace Veyra::Zentrix::Client
