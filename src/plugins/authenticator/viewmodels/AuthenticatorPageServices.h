// SPDX-License-Identifier: GPL-3.0-or-later
// What the authenticator pages need from outside the vault: the clock their codes are computed
// from, the clipboard for copied codes, file choices, and the cloud backup of the maker's web
// service. Production wires the desktop shell and the web-service client; tests give fakes.
// UI thread unless a member says otherwise.
#pragma once

#include "plugins/authenticator/core/AuthenticatorHelper.h"
#include "plugins/authenticator/core/SecretText.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Unix time in milliseconds (UTC). Codes and countdowns read it; tests step it by hand.
using UnixClock = std::function<std::int64_t()>;
UnixClock SystemUnixClock();

// Runs `action` once after `delay` unless `context` is gone by then (a single-shot timer).
using SingleShotScheduler =
    std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)>;
SingleShotScheduler QtSingleShotScheduler();

// A clipboard for secrets: the text is offered as secret to clipboard managers and taken away
// again after a while when it is still what was copied.
class ISecretClipboard
{
public:
    virtual ~ISecretClipboard() = default;
    virtual void CopySecret(const QString& text) = 0;
};

// The file choices of the import and export pages.
class IAuthenticatorFiles
{
public:
    virtual ~IAuthenticatorFiles() = default;
    // The chosen files with this extension (".maFile", ".mpo", ...); empty when cancelled.
    virtual QCoro::Task<std::vector<QString>> PickFilesAsync(QString extension, bool multiple) = 0;
    // The file to write; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> PickSaveFileAsync(QString title, QString suggestedName,
                                                                  QString typeName, QString pattern) = 0;
};

class IAuthenticatorCloudBackup;

// A text of the plugin's table by key, with its English text.
QString AuthText(const char16_t* key, const char16_t* english);

} // namespace Veyra::Zentrix::Plugins::Authenticator
