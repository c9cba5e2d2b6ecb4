// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in idle children in process groups of their own, as the program starts them, in a
// temporary folder: the child of app <id> writes the signal it got to "signal-<id>" and ends by
// itself once a file "end-<id>" appears. While the object lives, SteamAppObject starts these in
// place of its own idle child; its end puts the default launcher back.
#pragma once

#include "steam-client/local/SteamAppObject.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

#include <unistd.h>

namespace LumoraTest {

class StandInIdleChildren
{
public:
    StandInIdleChildren()
    {
        Veyra::SteamClient::SteamAppObject::SetIdleLauncher([dir = folder_.path()](std::uint32_t id) {
            auto process = std::make_unique<QProcess>();
            process->setWorkingDirectory(dir);
            process->setChildProcessModifier([] { ::setpgid(0, 0); });
            process->start(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral("trap 'echo TERM > signal-%1; exit 0' TERM; "
                                                                 "while [ ! -e end-%1 ]; do sleep 0.05; done")
                                                      .arg(id)});
            process->waitForStarted();
            return process;
        });
    }
    ~StandInIdleChildren() { Veyra::SteamClient::SteamAppObject::SetIdleLauncher({}); }
    StandInIdleChildren(const StandInIdleChildren&) = delete;
    StandInIdleChildren& operator=(const StandInIdleChildren&) = delete;

    bool Valid() const { return folder_.isValid(); }
    // Lets the child of `id` end by itself.
    void End(std::uint32_t id) const { QFile(Path("end-", id)).open(QIODevice::WriteOnly); }
    // The signal the child of `id` was ended with ("TERM"); empty while it got none.
    QByteArray Signal(std::uint32_t id) const
    {
        QFile file(Path("signal-", id));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

private:
    QString Path(const char* prefix, std::uint32_t id) const
    {
        return folder_.path() + QLatin1Char('/') + QLatin1String(prefix) + QString::number(id);
    }

    QTemporaryDir folder_;
};

} // namespace LumoraTest
