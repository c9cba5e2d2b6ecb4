// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/viewmodels/DozevAvevuViveZiziPageViewModel.h"

#include "plugins/card-farming-bot/services/BotTexts.h"
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include <QFileInfo>

#include <qcoro/qcorosignal.h>

namespace Veyra::Zentrix::UI::ViewModels {

using Settings::VUZSettings;

DozevAvevuViveZiziPageViewModel::DozevAvevuViveZiziPageViewModel(Services::VUZService& service, QObject* parent)
    : QObject(parent), TabItemViewModel(QStringLiteral("DozevAvevuViveZizi")), service_(service)
{
    connect(&service_, &Services::VUZService::ExePathChanged, this, &DozevAvevuViveZiziPageViewModel::ExePathChanged);
}

QString DozevAvevuViveZiziPageViewModel::ExePath() const
{
    return VUZSettings::ExePath();
}

bool DozevAvevuViveZiziPageViewModel::activate()
{
    if (ExePath().isEmpty()) {
        return true;
    }
    StartWhenAsked();
    return false;
}

bool DozevAvevuViveZiziPageViewModel::confirmExePath()
{
    if (!QFileInfo(ExePath()).isFile()) {
        service_.Toast(4, Services::BotTexts::SelectVUZExePath());
        return false;
    }
    StartWhenAsked();
    return true;
}

void DozevAvevuViveZiziPageViewModel::cancelExePath()
{
    StartWhenAsked();
}

void DozevAvevuViveZiziPageViewModel::StartWhenAsked()
{
    if (!ExePath().isEmpty() && VUZSettings::AutoRunArchiSteamFarm().Value()) {
        service_.initVUZ(); // nothing when the bot runs already
    }
}

void DozevAvevuViveZiziPageViewModel::submit(const QString& text)
{
    service_.shellMessageInput(text);
    history_.Add(text);
}

QStringList DozevAvevuViveZiziPageViewModel::suggestions(const QString& typed) const
{
    QStringList texts;
    for (const ArchiSteamFarmCommand& command : ArchiSteamFarmCommand::Suggestions(typed)) {
        texts << command.Command;
    }
    return texts;
}

QCoro::Task<> DozevAvevuViveZiziPageViewModel::DisposeAsync()
{
    if (disposed_) {
        co_return;
    }
    disposed_ = true;
    // A request while another runs would be dropped: wait for the one under way to end.
    while (service_.IsVUZRunOrStoping()) {
        co_await qCoro(&service_, &Services::VUZService::IsVUZRunOrStopingChanged);
    }
    if (service_.IsVUZRuning()) {
        co_await service_.ChangeRunningStateAsync(false, true);
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
