// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file and its folder, in place of QCoreApplication's, which read /proc/self/exe:
// the same, except where the program was started through the dynamic loader, where those name the
// loader and these still the program (see common/base/system/RunningProgram.h). Any thread; no
// application object needed.
#pragma once

#include <QString>
#include <QStringList>

namespace Veyra::Common {

QString ApplicationFilePath();
QString ApplicationDirPath();

// The program and arguments that start `program` with `arguments` as this process was started:
// through the same loader where it was started through one (the program then is the loader's
// first argument).
struct StartLine {
    QString Program;
    QStringList Arguments;
};
StartLine ProgramStartLine(const QString& program, const QStringList& arguments);

} // namespace Veyra::Common
