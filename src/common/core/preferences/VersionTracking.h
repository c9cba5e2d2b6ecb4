// SPDX-License-Identifier: GPL-3.0-or-later
// Which versions of the program have started, across runs: a list kept in the preferences under
// the key "VersionTracking.Versions" and the shared name
// "lumora.xamarinessentials.versiontracking", joined with "|".
//
// The state is computed once per process, on first use (thread-safe), from the preferences
// service of Ioc and the running version from CurrentVersionSource; the first run of a version
// appends it to the stored list. The flags never change afterwards.
#pragma once

#include "common/core/essentials/IPreferencesPlatformService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Veyra::Common {

class VersionTracking
{
public:
    VersionTracking() = delete;

    static constexpr const char* VersionsKey = "VersionTracking.Versions";
    static constexpr const char* SharedName = "lumora.xamarinessentials.versiontracking";

    // The running version as a four-part text; installed by the host (from its application
    // version service) before the first use of this class.
    static inline std::function<QString()> CurrentVersionSource;

    struct State {
        // Oldest first; after initialisation it ends with the running version.
        QStringList RecordedVersions;
        // No list was stored before this run.
        bool FirstRunEver = false;
        // The running version was not the last one recorded (a return to an older version counts).
        bool FirstRunOfThisVersion = false;
    };

    static const QStringList& RecordedVersions() { return Current().RecordedVersions; }
    static bool FirstRunEver() { return Current().FirstRunEver; }
    static bool FirstRunOfThisVersion() { return Current().FirstRunOfThisVersion; }
    // The last recorded version, none for an empty list.
    static std::optional<QString> LastInstalledVersion();

    // The class initialisation: reads the stored list, decides the flags and, on the first run
    // of currentVersion, appends it and stores the list.
    static State InitVersionTracking(IPreferencesPlatformService& preferences, const QString& currentVersion);

private:
    static const State& Current();
};

} // namespace Veyra::Common
