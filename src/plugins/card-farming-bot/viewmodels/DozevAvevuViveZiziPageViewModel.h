// SPDX-License-Identifier: GPL-3.0-or-later
// The console page's view model: the bot service's console and state, the line history of this
// page, command suggestions, the automatic start on activation, and the stop of the bot when the
// view model is disposed. UI thread.
#pragma once

#include "plugins/card-farming-bot/viewmodels/ArchiSteamFarmCommand.h"
#include "plugins/card-farming-bot/viewmodels/VUZService.h"

#include "common/core/common/Disposable.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QStringList>

namespace Veyra::Zentrix::UI::ViewModels {

class DozevAvevuViveZiziPageViewModel : public QObject,
                                        public Veyra::Zentrix::Client::TabItemViewModel,
                                        public Veyra::Common::IAsyncDisposable
{
    Q_OBJECT
    Q_PROPERTY(QObject* service READ ServiceObject CONSTANT)
    Q_PROPERTY(QString exePath READ ExePath NOTIFY ExePathChanged)

public:
    explicit DozevAvevuViveZiziPageViewModel(Services::VUZService& service, QObject* parent = nullptr);

    QObject* ServiceObject() { return &service_; }
    QString ExePath() const;
    // The page's name in the usage records: the bot's short name, in every language.
    QString Name() const override { return QStringLiteral("VUZ"); }

    // Starts the bot when the setting asks for it and a path is set. True when the first-use
    // dialog should be shown instead (no path, or only blanks).
    Q_INVOKABLE bool activate();
    // The first-use dialog's Confirm: false, with an error toast, while no regular file is at the
    // configured path (the dialog stays); else the automatic start as on activation.
    Q_INVOKABLE bool confirmExePath();
    // Its Cancel: closes without the check; a path set meanwhile still starts the bot when the
    // setting asks for it.
    Q_INVOKABLE void cancelExePath();
    Q_INVOKABLE void submit(const QString& text);
    Q_INVOKABLE QString historyPrevious(const QString& current) { return history_.Previous(current); }
    Q_INVOKABLE QString historyNext(const QString& current) { return history_.Next(current); }
    Q_INVOKABLE QString historyEscape() { return history_.Escape(); }
    // The command texts offered for what is typed.
    Q_INVOKABLE QStringList suggestions(const QString& typed) const;

    // Stops the bot as a stop from the page does (its Exit request, a kill after the grace, with
    // the toasts) and completes once it has ended; a start or stop under way is waited for first,
    // so that a bot it starts is stopped too. Nothing to stop when the bot does not run, as after
    // the host's exit hook ended it. The service container calls it at shutdown; once.
    QCoro::Task<> DisposeAsync() override;

signals:
    void ExePathChanged();

private:
    void StartWhenAsked();

    Services::VUZService& service_;
    ArchiSteamFarmCommandHistory history_;
    bool disposed_ = false;
};

} // namespace Veyra::Zentrix::UI::ViewModels
