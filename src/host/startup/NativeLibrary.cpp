// SPDX-License-Identifier: GPL-3.0-or-later
// Resolution of the program's native libraries.
#include "host/startup/NativeLibrary.h"

#include "host/startup/Program.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/IOPath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

struct State {
    std::mutex mutex;
    QString programFolder;
    QString dataNativeFolder; // empty: under the application-data root
    QHash<QString, QString> paths; // known name (lower case) -> file path
    QHash<QString, void*> handles; // path or name -> handle
};

State& TheState()
{
    static State state;
    return state;
}

QString ProgramFolder()
{
    State& state = TheState();
    {
        std::lock_guard lock(state.mutex);
        if (!state.programFolder.isEmpty()) {
            return state.programFolder;
        }
    }
    return Program::BaseDirectory();
}

// "libfoo.so" / "foo.dll" / "foo" -> "foo" (the extension test of ".dll" ignores case).
QString BareName(QString name)
{
    if (name.size() > 4 && name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        name.chop(4);
    } else if (name.size() > 3 && name.endsWith(QLatin1String(".so"))) {
        name.chop(3);
    }
    return name;
}

bool IsKnown(const QString& name)
{
    for (const QString& known : NativeLibrary::GetLibraryNames()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString FileNameOf(const QString& name)
{
    return (name.startsWith(QLatin1String("lib")) ? name : QStringLiteral("lib") + name) + QStringLiteral(".so");
}

} // namespace

const QStringList& NativeLibrary::GetLibraryNames()
{
    static const QStringList names{
        QStringLiteral("e_sqlite3"),    QStringLiteral("libSkiaSharp"),   QStringLiteral("libHarfBuzzSharp"),
        QStringLiteral("av_libGLESv2"), QStringLiteral("WebView2Loader"), QStringLiteral("WinDivert"),
        QStringLiteral("7z"),           QStringLiteral("xunyoucall64"),
    };
    return names;
}

QString NativeLibrary::NativeFolder()
{
    return ProgramFolder() + QStringLiteral("/native/") + QLatin1String(RuntimeIdentifier);
}

QString NativeLibrary::DataNativeFolder()
{
    State& state = TheState();
    {
        std::lock_guard lock(state.mutex);
        if (!state.dataNativeFolder.isEmpty()) {
            return state.dataNativeFolder;
        }
    }
    return Veyra::Common::IOPath::AppDataDirectory() + QStringLiteral("/native/") + QLatin1String(RuntimeIdentifier);
}

QString NativeLibrary::EnvironmentValue()
{
    static const QString value =
        NativeFolder() + QLatin1Char('/') + QLatin1Char(';') + DataNativeFolder() + QLatin1Char('/');
    return value;
}

void NativeLibrary::Register()
{
    const QString folder = Program::BaseDirectory();
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    if (state.programFolder.isEmpty()) {
        state.programFolder = folder;
    }
}

void NativeLibrary::SetFoldersForTesting(const QString& programFolder, const QString& dataNativeFolder)
{
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.programFolder = programFolder;
    state.dataNativeFolder = dataNativeFolder;
    state.paths.clear();
}

bool NativeLibrary::TryLoad(const QString& path, void*& handle)
{
    State& state = TheState();
    {
        std::lock_guard lock(state.mutex);
        if (const auto found = state.handles.constFind(path); found != state.handles.constEnd()) {
            handle = *found;
            return true;
        }
    }
    QString error;
    handle = LoadFile(path, error);
    if (handle == nullptr) {
        return false;
    }
    std::lock_guard lock(state.mutex);
    state.handles.insert(path, handle);
    return true;
}

void* NativeLibrary::Resolve(const QString& requested)
{
    QString name = BareName(requested);
    if (name.contains(QLatin1Char('/'))) {
        // A path: only an absolute one, loaded as it is.
        void* handle = nullptr;
        return QDir::isAbsolutePath(requested) && TryLoad(requested, handle) ? handle : nullptr;
    }
    if (name.compare(QLatin1String("steam_api64"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("steam_api"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("libsteam_api"), Qt::CaseInsensitive) == 0) {
        const QString file = QStringLiteral("libsteam_api.so");
        QString path = NativeFolder() + QLatin1Char('/') + file;
        if (!QFileInfo(path).isFile()) {
            path = ProgramFolder() + QLatin1Char('/') + file;
        }
        void* handle = nullptr;
        if (!TryLoad(path, handle)) {
            throw Veyra::Common::FileNotFoundException("Unable to load the native library '" + path.toStdString() +
                                                       "'.");
        }
        return handle;
    }
    if (!IsKnown(name) && name.startsWith(QLatin1String("lib")) && IsKnown(name.mid(3))) {
        name = name.mid(3);
    }
    if (IsKnown(name)) {
        State& state = TheState();
        const QString key = name.toLower();
        QString cached;
        {
            std::lock_guard lock(state.mutex);
            cached = state.paths.value(key);
        }
        void* handle = nullptr;
        if (!cached.isEmpty() && TryLoad(cached, handle)) {
            return handle;
        }
        const QString file = FileNameOf(name);
        const QString folder = name.startsWith(QLatin1String("WinDivert")) ? DataNativeFolder() : NativeFolder();
        const QString path = folder + QLatin1Char('/') + file;
        if (QFileInfo(path).isFile() && TryLoad(path, handle)) {
            std::lock_guard lock(state.mutex);
            state.paths.insert(key, path);
            return handle;
        }
        return nullptr;
    }
    void* handle = nullptr;
    return TryLoad(requested, handle) ? handle : nullptr;
}

} // namespace Veyra::Zentrix::Client
