// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/rules-file/HeldRulesFile.h"

#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"
#include "common/core/common/QStringExtensions.h"
#include "plugin-api/PluginTexts.h"

#include <cerrno>
#include <stdexcept>

namespace Veyra::Zentrix::Services::GameTools {

namespace {

using Veyra::Zentrix::Plugins::PluginTexts;

// Reads a rules file, moves a held one aside and words the notice the page shows for it. A read
// error travels as an errno value, becomes a RulesFileProblem here and is turned into a reason by
// RulesFileHeldText. A missing file counts as a normal state in both reading and moving. Damaged
// never comes from this mapping, since the bytes are handed on without being parsed.
RulesFileProblem ProblemOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return RulesFileProblem::Denied;
    case EINVAL: // not a regular file
    case EISDIR:
    case ELOOP:
        return RulesFileProblem::NotAFile;
    case EFBIG:
        return RulesFileProblem::TooLarge;
    default:
        return RulesFileProblem::Unreadable;
    }
}

} // namespace

RulesFileBytes ReadRulesFile(const QString& path, std::size_t maxBytes)
{
    RulesFileBytes read;
    auto text =
        Veyra::Common::ReadRegularFile(path.toStdString(), Veyra::Common::RegularFileOptions{.MaxSize = maxBytes});
    if (!text.Ok()) {
        // For a missing file Problem stays None and Bytes stays empty; a caller must look at
        // Problem to tell that from a file that is held.
        if (text.Error().Errno != ENOENT) {
            read.Problem = ProblemOf(text.Error().Errno);
            read.Detail = QString::fromStdString(text.Error().Message);
        }
        return read;
    }
    read.Bytes = std::move(text).Value();
    return read;
}

QString KeepRulesFileAside(const QString& path)
{
    const auto kept = Veyra::Common::MoveAsideWithoutReplacing(path.toStdString(), ".load");
    // Any other failure is thrown, so that a caller does not go on to write a new file while the
    // old one is still in its place.
    if (!kept.Ok() && kept.Error().Errno != ENOENT)
        throw std::runtime_error(kept.Error().Message);
    return kept.Ok() ? QString::fromStdString(kept.Value()) : QString();
}

QString RulesFileHeldText(const QString& path, RulesFileProblem problem)
{
    QString reason;
    switch (problem) {
    case RulesFileProblem::Denied:
        reason = PluginTexts::Get(u"GameTools_Cpu_RulesFileDenied",
                                  u"you may not read it (it may belong to another user, after a run with sudo)");
        break;
    case RulesFileProblem::NotAFile:
        reason = PluginTexts::Get(u"GameTools_Cpu_RulesFileNotAFile", u"it is not a regular file");
        break;
    case RulesFileProblem::TooLarge:
        reason = PluginTexts::Get(u"GameTools_Cpu_RulesFileTooLarge", u"it is far larger than a rules file can be");
        break;
    case RulesFileProblem::Damaged:
        reason = PluginTexts::Get(u"GameTools_Cpu_RulesFileDamaged", u"its contents are damaged");
        break;
    case RulesFileProblem::Unreadable:
    // None shares this wording, so reason is filled for each value of the enum.
    case RulesFileProblem::None:
        reason = PluginTexts::Get(u"GameTools_Cpu_RulesFileUnreadable", u"the system could not read it");
        break;
    }
    // {0} takes the path and {1} the reason, so a translation may put them in either order.
    return Veyra::Common::QStringExtensions::Format(
        PluginTexts::Get(u"GameTools_Cpu_RulesFileHeld",
                         u"The rules file {0} could not be read: {1}. No rule is in use, and the file is left as it "
                         u"is: read it again once it is mended, or start a new rules file (the old one is kept beside "
                         u"it)."),
        path, reason);
}

} // namespace Veyra::Zentrix::Services::GameTools
