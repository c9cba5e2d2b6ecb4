// SPDX-License-Identifier: GPL-3.0-or-later
// The main process's toasts for its sub-processes: a fixed text chosen by number (an unknown
// number gives empty text), formatted with the caller's arguments or followed by its appended
// text, shown through the given show function with the icon and the duration (none: the
// toast's own).
//
// Thread: the main thread (the channel's).
#pragma once

#include "host/ipc/IpcRemoteInterfaces.h"

#include <functional>

namespace Veyra::Zentrix::Client {

class IPCToastServiceImpl final : public IPCToastService
{
public:
    using TextSource = std::function<QString(ToastText)>;
    using ShowFunction = std::function<void(std::int32_t icon, const QString& text, std::optional<std::int32_t>)>;

    IPCToastServiceImpl(TextSource texts, ShowFunction show);

    QCoro::Task<QString> GetTextAsync(ToastText text) override;
    void Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
              QStringList formatArguments) override;
    void ShowAppend(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                    QString appended) override;

private:
    QString TextOf(ToastText text) const;

    TextSource texts_;
    ShowFunction show_;
};

} // namespace Veyra::Zentrix::Client
