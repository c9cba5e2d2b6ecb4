// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/ApplicationFile.h"

#include "common/base/system/RunningProgram.h"

#include <QFile>
#include <QFileInfo>

namespace Veyra::Common {

// Gives the running program's path and folder as Qt strings, and builds start lines that repeat
// the use of a loader.
QString ApplicationFilePath()
{
    return QFile::decodeName(QByteArray::fromStdString(RunningProgramPath()));
}

QString ApplicationDirPath()
{
    const QString file = ApplicationFilePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

StartLine ProgramStartLine(const QString& program, const QStringList& arguments)
{
    const QString loader = QFile::decodeName(QByteArray::fromStdString(StartingLoaderPath()));
    if (loader.isEmpty()) {
        return {program, arguments};
    }
    // With loader L, program P and argument A, this starts L with the arguments P, A.
    return {loader, QStringList{program} + arguments};
}

} // namespace Veyra::Common
