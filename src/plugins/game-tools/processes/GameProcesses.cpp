// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/processes/GameProcesses.h"

#include <algorithm>

namespace Veyra::Zentrix::Services::GameTools {

namespace {

// The Wine loader's names: "wine", "wine64", "wine-preloader", "wine64-preloader".
bool IsWineLoader(const QString& name)
{
    return name == QLatin1String("wine") || name == QLatin1String("wine64") ||
           name == QLatin1String("wine-preloader") || name == QLatin1String("wine64-preloader");
}

} // namespace

QString GameProcesses::FileNameOf(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so the maximum is the last separator of
    // either kind. For "C:\games\game.exe" it is 8 and the name starts at 9; with no separator the
    // whole path is the name, and a trailing one leaves it empty.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

std::optional<QString> GameProcesses::UnixPathOf(const QString& windowsPath)
{
    // The size test comes first so that at(0) to at(2) stay in range.
    if (windowsPath.size() < 3 || windowsPath.at(0).toLower() != QLatin1Char('z') ||
        windowsPath.at(1) != QLatin1Char(':') || windowsPath.at(2) != QLatin1Char('\\'))
        return std::nullopt;
    // Only the drive and colon go; the backslash kept here becomes the leading "/", so "Z:\" gives
    // "/".
    QString path = windowsPath.mid(2);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

std::optional<GameProcess> GameProcesses::Describe(std::int64_t processId, const QString& executable,
                                                   const QStringList& arguments)
{
    if (executable.isEmpty())
        return std::nullopt;
    // Starts out as the executable itself, which stands when a loader has no .exe argument.
    GameProcess process{processId, FileNameOf(executable), executable, executable};
    if (IsWineLoader(process.Name) && !arguments.isEmpty()) {
        // The loader runs the program named first; "wine" itself may come first when started by hand.
        const qsizetype first = IsWineLoader(FileNameOf(arguments.front())) && arguments.size() > 1 ? 1 : 0;
        // In range, as index 1 needs two arguments; a lone "wine" stays at 0 and fails the .exe
        // test.
        const QString& program = arguments.at(first);
        if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !FileNameOf(program).isEmpty()) {
            process.ImagePath = program;
            process.Name = FileNameOf(program);
        }
    }
    return process;
}

} // namespace Veyra::Zentrix::Services::GameTools
