// SPDX-License-Identifier: GPL-3.0-or-later
#include "vuz-viewmodels/DozevAvevuViveZiziPageViewModel.h"

#include "vuz/VUZSettings.h"

namespace Veyra::Zentrix::UI::ViewModels {

using Settings::VUZSettings;

DozevAvevuViveZiziPageViewModel::DozevAvevuViveZiziPageViewModel(Services::VUZService& service, QObject* parent)
    : QObject(parent), service_(service)
{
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
    if (VUZSettings::AutoRunArchiSteamFarm().Value() && !service_.IsVUZRuning()) {
        service_.toggle();
    }
    return false;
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

} // namespace Veyra::Zentrix::UI::ViewModels
