// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/SecretClipboard.h"

#include <QClipboard>
#include <QMimeData>

namespace Veyra::Zentrix::Plugins::Authenticator {

SecretClipboard::SecretClipboard(QClipboard* clipboard, SingleShotScheduler scheduler, QObject* parent)
    : QObject(parent), clipboard_(clipboard), scheduler_(std::move(scheduler))
{
}

void SecretClipboard::CopySecret(const QString& text)
{
    if (!clipboard_)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(SecretHintFormat), QByteArrayLiteral("secret"));
    clipboard_->setMimeData(data);
    const auto generation = ++generation_;
    // The clearing compares with the copied text only; it keeps no second copy of it beyond
    // this closure, which goes with the timer.
    scheduler_(ClearAfter, this, [this, generation, copied = text]() mutable {
        if (generation == generation_ && clipboard_->text() == copied)
            clipboard_->clear();
        WipeText(copied);
    });
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
