// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling sign-in page: the shared Steam sign-in view model with the remember choice
// shown and on and cookie sign-in allowed. A successful sign-in fills the card-idling view
// model's own sign-in state, shows "Log in success" and closes the page, which hands control
// back to the card-idling view model. UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::UI::ViewModels {

class SteamLoginViewModel;

class IdleSteamLoginPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* login READ LoginObject CONSTANT)
    // The sign-in QR code as an image address for the view; empty while there is none.
    Q_PROPERTY(QString qrImageSource READ QrImageSource NOTIFY QrImageSourceChanged)

public:
    // Without the authenticator plugin's saved accounts the saved-account list reports that the
    // plugin is unavailable.
    IdleSteamLoginPageViewModel(std::unique_ptr<SteamLoginViewModel> login,
                                std::function<void(const QString&)> showSuccess, QObject* parent = nullptr);
    ~IdleSteamLoginPageViewModel() override;

    SteamLoginViewModel& Login() const { return *login_; }
    QObject* LoginObject() const;
    QString QrImageSource() const;

    // Runs after a successful sign-in, with false (the page is not a window of its own).
    std::function<void(bool)> Close;

    // "Log in success".
    static QString SuccessText();

signals:
    void QrImageSourceChanged();

private:
    std::unique_ptr<SteamLoginViewModel> login_;
    std::function<void(const QString&)> showSuccess_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
