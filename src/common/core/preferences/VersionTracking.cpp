// SPDX-License-Identifier: GPL-3.0-or-later
// Which versions of the program have started.
#include "common/core/preferences/VersionTracking.h"

#include "common/core/common/Ioc.h"

namespace Veyra::Common {

VersionTracking::State VersionTracking::InitVersionTracking(IPreferencesPlatformService& preferences,
                                                            const QString& currentVersion)
{
    const QString key = QString::fromLatin1(VersionsKey);
    const QString sharedName = QString::fromLatin1(SharedName);

    State state;
    state.FirstRunEver = !preferences.PlatformContainsKey(key, sharedName);
    if (!state.FirstRunEver) {
        const QString stored = preferences.PlatformGet<QString>(key, QString(), sharedName);
        state.RecordedVersions = stored.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    state.FirstRunOfThisVersion = state.RecordedVersions.isEmpty() || state.RecordedVersions.last() != currentVersion;
    if (state.FirstRunOfThisVersion) {
        state.RecordedVersions.append(currentVersion);
        preferences.PlatformSet<QString>(key, state.RecordedVersions.join(QLatin1Char('|')), sharedName);
    }
    return state;
}

std::optional<QString> VersionTracking::LastInstalledVersion()
{
    const QStringList& versions = RecordedVersions();
    if (versions.isEmpty()) {
        return std::nullopt;
    }
    return versions.last();
}

const VersionTracking::State& VersionTracking::Current()
{
    static const State state = [] {
        if (!CurrentVersionSource) {
            throw InvalidOperationException("VersionTracking needs the running version (CurrentVersionSource).");
        }
        return InitVersionTracking(*Ioc::Get<IPreferencesPlatformService>(), CurrentVersionSource());
    }();
    return state;
}

} // namespace Veyra::Common
