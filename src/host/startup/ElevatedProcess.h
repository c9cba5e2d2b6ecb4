// SPDX-License-Identifier: GPL-3.0-or-later
// Starting a program with administrator rights: a plain start when this process has them already,
// otherwise through the system's elevation prompt (pkexec). The program and its arguments are
// passed as a vector, never as one command-line text.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class ElevatedProcess
{
public:
    ElevatedProcess() = delete;

    // The id of the started process (the elevation prompt's when one is needed), or none when
    // nothing was started (no prompt program, or the start failed).
    static std::optional<qint64> Start(const QString& program, const QStringList& arguments);

    // Tests only: replaces the platform's start (an empty function restores it).
    using Starter = std::function<std::optional<qint64>(const QString& program, const QStringList& arguments)>;
    static void SetStarterForTesting(Starter starter);
};

} // namespace Veyra::Zentrix::Client
