// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's own native libraries are loaded from, so that it never loads a same-named
// library from an unexpected place. The program's known libraries come only from its own folder
// "native/linux-x64" (the packet-diversion library from that folder under the application-data
// root); other names are left to the system's search by name, and paths that are not absolute
// are refused. Handles are cached and never unloaded. Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace Veyra::Zentrix::Client {

class NativeLibrary
{
public:
    NativeLibrary() = delete;

    static constexpr const char* RuntimeIdentifier = "linux-x64";
    // Gives a sub-process both native folders, each ending in "/", joined by ";".
    static constexpr const char* EnvironmentVariable = "ZENTRIX_NATIVE_LIBRARY_PATH";

    // The known library names, in order (compared ignoring ASCII case).
    static const QStringList& GetLibraryNames();

    // <base folder>/native/linux-x64 and <application data>/native/linux-x64.
    static QString NativeFolder();
    static QString DataNativeFolder();
    // The value of EnvironmentVariable; computed once (the application-data root must be set).
    static QString EnvironmentValue();

    // Early set-up of the start sequence: fixes the program folder. Nothing is added to a search
    // path on this platform; resolution goes through Resolve.
    static void Register();

    // The library's handle, or null. A name may carry ".so" or ".dll" and a "lib" prefix.
    // Known names load "lib<name>.so" from the native folder only (null when it is missing);
    // "steam_api64" / "steam_api" load libsteam_api.so from the native folder, else the program
    // folder, and throw FileNotFoundException naming the program folder's file when neither has
    // it; any other name goes to the system's loader by name (a relative path is refused).
    static void* Resolve(const QString& name);

    // Loads the file once; false when it cannot be loaded.
    static bool TryLoad(const QString& path, void*& handle);

    // Tests only: the two folders used instead of the program's.
    static void SetFoldersForTesting(const QString& programFolder, const QString& dataNativeFolder);

private:
    // Platform part: dlopen / dlerror.
    static void* LoadFile(const QString& path, QString& error);
};

} // namespace Veyra::Zentrix::Client
