// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a shared library with the dynamic loader.
#include "host/startup/NativeLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace Veyra::Zentrix::Client {

void* NativeLibrary::LoadFile(const QString& path, QString& error)
{
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* message = ::dlerror();
        error = message != nullptr ? QString::fromLocal8Bit(message) : QString();
    }
    return handle;
}

} // namespace Veyra::Zentrix::Client
