// SPDX-License-Identifier: GPL-3.0-or-later
// The character set of the process's locale, the counterpart of the active ANSI code page.
#include <QByteArray>

#include <langinfo.h>

namespace Veyra::Common {

QByteArray LocaleCharacterSetName()
{
    // nl_langinfo reads the LC_CTYPE that the process has set (a QCoreApplication sets it from
    // the environment); a process that never did runs in the "C" locale, whose set is ASCII.
    const char* name = nl_langinfo(CODESET);
    return name && *name ? QByteArray(name) : QByteArray("US-ASCII");
}

} // namespace Veyra::Common
