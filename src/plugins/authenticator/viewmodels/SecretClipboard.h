// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop clipboard for copied codes: the text goes with the hint that marks it as secret for
// clipboard managers ("x-kde-passwordManagerHint": "secret"), and it is cleared after 30 seconds
// when the clipboard still holds exactly that copy. A later copy, by this program or another,
// cancels the clearing of the earlier one. UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include <QObject>

#include <chrono>

class QClipboard;

namespace Veyra::Zentrix::Plugins::Authenticator {

class SecretClipboard final : public QObject, public ISecretClipboard
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ClearAfter{30'000};
    static constexpr const char* SecretHintFormat = "x-kde-passwordManagerHint";

    // `clipboard` must outlive this object (the application's clipboard).
    explicit SecretClipboard(QClipboard* clipboard, SingleShotScheduler scheduler = QtSingleShotScheduler(),
                             QObject* parent = nullptr);

    void CopySecret(const QString& text) override;

private:
    QClipboard* clipboard_;
    SingleShotScheduler scheduler_;
    std::uint64_t generation_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
