// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/DesktopEntries.h"

#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"
#include "common/base/system/RunningProgram.h"
#include "common/core/common/ApplicationFile.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace Veyra::Zentrix::Client::DesktopEntries {

using Veyra::Common::Log;

namespace {

const QString EntryLogTag = QStringLiteral("DesktopEntries");

QString HomeFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + QLatin1Char('/') + fallback;
}

// Writes the bytes atomically (0644), unless the file holds them already: nothing is rewritten
// at every start. The reason of a failure goes to `error`.
bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr)
{
    if (QFileInfo(path).isFile()) {
        Veyra::Common::RegularFileOptions read;
        read.MaxSize = 16 * 1024 * 1024;
        const auto existing = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), read);
        if (existing && existing.Value() == bytes.toStdString()) {
            return true;
        }
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Log::Error(EntryLogTag, QStringLiteral("Cannot create the folder of ") + path);
        if (error != nullptr) {
            *error = QStringLiteral("Cannot create the folder ") + QFileInfo(path).absolutePath();
        }
        return false;
    }
    Veyra::Common::AtomicReplaceOptions options;
    options.Mode = 0644;
    const auto written = Veyra::Common::ReplaceFileAtomically(
        QFile::encodeName(path).toStdString(),
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), options);
    if (!written) {
        // Said at the level the log keeps: the desktop then lacks the entry, and the reason is here.
        Log::Error(EntryLogTag,
                   path + QStringLiteral(" could not be written: ") + QString::fromStdString(written.Error().Message));
        if (error != nullptr) {
            // The person reads the reason: the temporary file it names is gone already.
            *error = written.Errno() != 0 ? QString::fromLocal8Bit(std::strerror(written.Errno()))
                                          : QString::fromStdString(written.Error().Message);
        }
    }
    return written.Ok();
}

bool WriteFile(const QString& path, const QString& text, QString* error = nullptr)
{
    return WriteBytes(path, text.toUtf8(), error);
}

bool RemoveFile(const QString& path, QString* error = nullptr)
{
    // Nothing there (no file, or not even its folder) is removed already.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR) {
        return true;
    }
    if (error != nullptr) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

// A file's lines with their line ends, as bytes: what is not changed is written back as it was.
QList<QByteArray> LinesWithEnds(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

QByteArray WithoutEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

// The line's end ("\n", "\r\n" or none at the file's end).
QByteArray EndOf(const QByteArray& line)
{
    return line.mid(WithoutEnd(line).size());
}

// The group a header line opens ("Desktop Entry" for "[Desktop Entry]"); empty for other lines.
QByteArray GroupOf(const QByteArray& line)
{
    const QByteArray trimmed = WithoutEnd(line).trimmed();
    return trimmed.startsWith('[') && trimmed.endsWith(']') ? trimmed.mid(1, trimmed.size() - 2) : QByteArray();
}

// The key of a "key=value" line, blanks around it dropped; empty for other lines.
QByteArray KeyOf(const QByteArray& line)
{
    const QByteArray text = WithoutEnd(line);
    const qsizetype equals = text.indexOf('=');
    return equals < 0 || text.trimmed().startsWith('#') ? QByteArray() : text.left(equals).trimmed();
}

// Whether a command's program is a dynamic loader that starts the program after it ("ld.so",
// "ld-linux-x86-64.so.2", "ld-musl-x86_64.so.1", or the loader this process was started through).
bool IsLoader(const QString& program)
{
    static const QRegularExpression loaderName(
        QStringLiteral("^ld(-linux(-[A-Za-z0-9_-]+)?|64|-musl-[A-Za-z0-9_]+)?\\.so(\\.[0-9]+)*$"));
    if (program.isEmpty()) {
        return false;
    }
    if (loaderName.match(QFileInfo(program).fileName()).hasMatch()) {
        return true;
    }
    const QString real = QFileInfo(program).canonicalFilePath();
    return !real.isEmpty() &&
           (real == QFile::decodeName(QByteArray::fromStdString(Veyra::Common::StartingLoaderPath())) ||
            real == QFile::decodeName(QByteArray::fromStdString(Veyra::Common::NamedLoaderPath())));
}

// The loader's options that take the next word as their value.
const QStringList& LoaderValueOptions()
{
    static const QStringList options{QStringLiteral("--library-path"),
                                     QStringLiteral("--preload"),
                                     QStringLiteral("--audit"),
                                     QStringLiteral("--argv0"),
                                     QStringLiteral("--inhibit-rpath"),
                                     QStringLiteral("--glibc-hwcaps-prepend"),
                                     QStringLiteral("--glibc-hwcaps-mask")};
    return options;
}

// Whether the file can be started by itself: executable, on a disk not mounted noexec.
bool CanRunByItself(const QString& program)
{
    const QByteArray native = QFile::encodeName(program);
    struct statvfs disk = {};
    return ::access(native.constData(), X_OK) == 0 && ::statvfs(native.constData(), &disk) == 0 &&
           (disk.f_flag & ST_NOEXEC) == 0;
}

// The program an entry starts (below).
QString LaunchedProgram(const QString& desktopEntry, bool* throughLoader = nullptr);

// The command that starts the program with the arguments as this process was started: through
// the dynamic loader where it was started through one (a file without the permission to run it by
// itself, as on a disk that gives none, cannot be run otherwise), else the program itself.
void SetStart(Entry& entry, const QString& executable, const QStringList& arguments = {})
{
    const Veyra::Common::StartLine start = Veyra::Common::ProgramStartLine(executable, arguments);
    entry.Program = start.Program;
    entry.Arguments = start.Arguments;
}

} // namespace

QString ConfigHome()
{
    return HomeFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString DataHome()
{
    return HomeFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

namespace {

QString IconPath()
{
    return DataHome() + QStringLiteral("/icons/hicolor/256x256/apps/lumora.png");
}

// The program's own name and icon on an entry.
void Brand(Entry& entry)
{
    entry.Name = QString::fromLatin1(DisplayName);
    entry.Icon = IconFile();
}

} // namespace

QString InstallIcon(const QString& picture)
{
    QFile source(picture);
    if (!source.open(QIODevice::ReadOnly)) {
        Log::Warn(EntryLogTag, QStringLiteral("The program's icon cannot be read: ") + picture);
        return QString();
    }
    const QString path = IconPath();
    if (!WriteBytes(path, source.readAll())) {
        return QString();
    }
    return path;
}

QString IconFile()
{
    const QString path = IconPath();
    return QFileInfo(path).isFile() ? path : QString();
}

QString AutoStartPath(const QString& baseName)
{
    return ConfigHome() + QStringLiteral("/autostart/") + baseName + QStringLiteral(".desktop");
}

QByteArray WithDefaultApplication(const QByteArray& mimeApps, const QString& mimeType, const QString& desktopFile)
{
    const QByteArray type = mimeType.toUtf8();
    const QByteArray value = desktopFile.toUtf8();
    // The line end the file uses, for the lines written here.
    const QByteArray end = mimeApps.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray output;
    bool inDefaults = false;
    bool written = false;
    qsizetype sectionStart = -1; // where the section's first line goes in `output`
    for (const QByteArray& line : LinesWithEnds(mimeApps)) {
        const QByteArray group = GroupOf(line);
        if (!group.isEmpty()) {
            inDefaults = group == "Default Applications" && sectionStart < 0;
            output += line;
            if (inDefaults) {
                if (!line.endsWith('\n')) {
                    output += end;
                }
                sectionStart = output.size();
            }
            continue;
        }
        if (inDefaults && KeyOf(line) == type) {
            // The one line of the type changes in its place (a repeated one goes).
            if (!value.isEmpty() && !written) {
                output += type + '=' + value + EndOf(line);
                written = true;
            }
            continue;
        }
        output += line;
    }
    if (!written && !value.isEmpty()) {
        if (sectionStart >= 0) {
            output.insert(sectionStart, type + '=' + value + end);
        } else {
            if (!output.isEmpty() && !output.endsWith('\n')) {
                output += end;
            }
            if (!output.isEmpty()) {
                output += end;
            }
            output += "[Default Applications]" + end + type + '=' + value + end;
        }
    }
    return output;
}

namespace {

bool UpdateMimeApps(const QString& desktopFile)
{
    const QString path = ConfigHome() + QStringLiteral("/mimeapps.list");
    QByteArray current;
    if (QFileInfo::exists(path)) {
        auto bytes = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), {});
        if (!bytes) {
            Log::Warn(EntryLogTag, QString::fromStdString(bytes.Error().Message));
            return false;
        }
        current = QByteArray::fromStdString(bytes.Value());
    }
    const QString type = QStringLiteral("x-scheme-handler/lmr");
    // Taken out only while it names our handler: another program's stays the default.
    if (desktopFile.isEmpty() &&
        DefaultApplication(QString::fromUtf8(current), type) != QLatin1String(SchemeHandlerFile)) {
        return true;
    }
    const QByteArray updated = WithDefaultApplication(current, type, desktopFile);
    return updated == current || WriteBytes(path, updated);
}

} // namespace

bool RegisterUrlScheme(const QString& executable)
{
    Entry entry;
    Brand(entry);
    SetStart(entry, executable);
    entry.FieldCode = QStringLiteral("%u");
    entry.MimeType = QStringLiteral("x-scheme-handler/lmr");
    entry.NoDisplay = true;
    const QString file = QString::fromLatin1(SchemeHandlerFile);
    return WriteFile(DataHome() + QStringLiteral("/applications/") + file, Build(entry)) && UpdateMimeApps(file);
}

bool UnregisterUrlScheme()
{
    const bool removed =
        RemoveFile(DataHome() + QStringLiteral("/applications/") + QString::fromLatin1(SchemeHandlerFile));
    return UpdateMimeApps(QString()) && removed;
}

QString DefaultApplication(const QString& mimeApps, const QString& mimeType)
{
    bool inDefaults = false;
    for (const QString& raw : mimeApps.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inDefaults || equals < 0 || line.left(equals).trimmed() != mimeType) {
            continue;
        }
        for (const QString& id : line.mid(equals + 1).split(QLatin1Char(';'))) {
            if (!id.trimmed().isEmpty()) {
                return id.trimmed();
            }
        }
    }
    return QString();
}

namespace {

// Only the entry syntax's own blanks: other white space can be part of a value.
QString TrimmedEntryBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [&](qsizetype i) { return QStringLiteral(" \t\r").contains(text[i]); };
    while (begin < end && blank(begin)) {
        ++begin;
    }
    while (end > begin && blank(end - 1)) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// The Exec value of the entry's main group as it is written (escapes and quotes kept).
QString RawExec(const QString& desktopEntry)
{
    bool inEntry = false;
    for (const QString& raw : desktopEntry.split(QLatin1Char('\n'))) {
        const QString line = TrimmedEntryBlanks(raw);
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            return TrimmedEntryBlanks(line.mid(5));
        }
    }
    return QString();
}

// The Exec value with the value's own escapes undone ("\\" is one backslash); the arguments'
// quoting is still there.
QString UnescapedExec(const QString& desktopEntry)
{
    const QString exec = RawExec(desktopEntry);
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            const char16_t escapes[][2] = {{u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}};
            const auto* known = std::find_if(std::begin(escapes), std::end(escapes),
                                             [&](const auto& escape) { return next.unicode() == escape[0]; });
            value += known == std::end(escapes) ? next : QChar(known[0][1]);
        } else {
            value += exec[i];
        }
    }
    return value;
}

} // namespace

QString ExecProgram(const QString& desktopEntry)
{
    // The value's own escapes first, then the argument's quoting.
    const QString value = UnescapedExec(desktopEntry);
    QString program;
    if (value.startsWith(QLatin1Char('"'))) {
        qsizetype i = 1;
        for (; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
            if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
                ++i;
            }
            program += value[i];
        }
        if (i >= value.size()) {
            return QString(); // no closing quote
        }
    } else {
        program = value.section(QLatin1Char(' '), 0, 0);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

namespace {

QString ReadSmallText(const QString& path)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 1024 * 1024;
    auto bytes = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), options);
    return bytes ? QString::fromUtf8(bytes.Value().data(), static_cast<qsizetype>(bytes.Value().size())) : QString();
}

QStringList XdgList(const char* name, const char* fallback)
{
    QStringList folders;
    for (const QString& folder : QString::fromLocal8Bit(qgetenv(name)).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder)) {
            folders.append(folder);
        }
    }
    return folders.isEmpty() ? QString::fromLatin1(fallback).split(QLatin1Char(':')) : folders;
}

} // namespace

QString QueryProtocolExecutable(const QString& scheme)
{
    if (scheme.isEmpty() || scheme.contains(QLatin1Char('/')) || scheme.contains(QLatin1Char('\n'))) {
        return QString();
    }
    QStringList applications{DataHome() + QStringLiteral("/applications")};
    for (const QString& folder : XdgList("XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
        applications.append(folder + QStringLiteral("/applications"));
    }
    QStringList lists{ConfigHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& folder : XdgList("XDG_CONFIG_DIRS", "/etc/xdg")) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    for (const QString& folder : applications) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme;
    for (const QString& list : lists) {
        const QString id = DefaultApplication(ReadSmallText(list), mimeType);
        if (id.isEmpty() || id.contains(QLatin1Char('/'))) {
            continue;
        }
        for (const QString& folder : applications) {
            const QString entry = folder + QLatin1Char('/') + id;
            if (!QFileInfo(entry).isFile()) {
                continue;
            }
            const QString program = LaunchedProgram(ReadSmallText(entry));
            if (program.isEmpty() || QDir::isAbsolutePath(program)) {
                return program;
            }
            return QStandardPaths::findExecutable(program);
        }
    }
    return QString();
}

bool CleanupStaleUrlScheme()
{
    const QString program = LaunchedProgram(
        ReadSmallText(DataHome() + QStringLiteral("/applications/") + QLatin1String(SchemeHandlerFile)));
    if (program.isEmpty() || !QDir::isAbsolutePath(program) || QFileInfo::exists(program)) {
        return false;
    }
    Log::Info(EntryLogTag, QStringLiteral("The lmr URL handler names a program that is gone: ") + program);
    return UnregisterUrlScheme();
}

bool CanCustomUrlSchemeActivateCurrentApp(const QString& processPath, const QString& registeredExecutable)
{
    if (registeredExecutable.trimmed().isEmpty() || processPath.trimmed().isEmpty()) {
        return false;
    }
    const QString registered = QFileInfo(registeredExecutable).canonicalFilePath();
    const QString process = QFileInfo(processPath).canonicalFilePath();
    return registered.isEmpty() || process.isEmpty() ? registeredExecutable.trimmed() == processPath.trimmed()
                                                     : registered == process;
}

namespace {

// The "[Desktop Action <id>]" groups of the actions, each running `program` with the action's
// arguments; the ids written go to `ids` (letters, digits and "-" only, each once).
QString ActionGroups(const QString& program, const std::vector<Action>& actions, QStringList& ids)
{
    QString groups;
    for (const Action& action : actions) {
        QString id;
        for (const QChar c : action.Id) {
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-') {
                id.append(c);
            }
        }
        if (id.isEmpty() || ids.contains(id)) {
            continue;
        }
        ids.append(id);
        const Veyra::Common::StartLine start = Veyra::Common::ProgramStartLine(program, action.Arguments);
        QStringList exec{QuoteExecArgument(start.Program)};
        for (const QString& argument : start.Arguments) {
            exec.append(QuoteExecArgument(argument));
        }
        groups += QStringLiteral("\n[Desktop Action ") + id + QStringLiteral("]\n");
        groups += QStringLiteral("Name=") + EscapeValue(action.Name) + QLatin1Char('\n');
        groups += QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
        if (!action.Icon.isEmpty()) {
            groups += QStringLiteral("Icon=") + EscapeValue(action.Icon) + QLatin1Char('\n');
        }
    }
    return groups;
}

} // namespace

QString BuildWithActions(const Entry& entry, const std::vector<Action>& actions)
{
    QString text = Build(entry);
    QStringList ids;
    // The entry's program itself, where the entry starts it through the loader.
    const QString program =
        IsLoader(entry.Program) && !entry.Arguments.isEmpty() ? entry.Arguments.front() : entry.Program;
    const QString groups = ActionGroups(program, actions, ids);
    if (!ids.isEmpty()) {
        text += QStringLiteral("Actions=") + ids.join(QLatin1Char(';')) + QStringLiteral(";\n") + groups;
    }
    return text;
}

QByteArray WithActions(const QByteArray& launcher, const QString& program, const std::vector<Action>& actions,
                       const QString& ourIds)
{
    QStringList ids;
    const QByteArray groups = ActionGroups(program, actions, ids).toUtf8();
    const QByteArray ours = ourIds.toUtf8();
    const auto isOurs = [&ours](const QByteArray& id) { return !ours.isEmpty() && id.trimmed().startsWith(ours); };
    const QList<QByteArray> lines = LinesWithEnds(launcher);
    // The line end the file uses, for the lines written here.
    const QByteArray end = launcher.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray output;
    QByteArray group;
    bool skipping = false;
    bool listed = false;
    qsizetype entryEnd = -1; // where the main group's last line ends in `output`
    for (const QByteArray& line : lines) {
        const QByteArray opens = GroupOf(line);
        if (!opens.isEmpty()) {
            group = opens;
            skipping = group.startsWith("Desktop Action ") && isOurs(group.mid(15));
        }
        if (skipping) {
            continue;
        }
        if (group == "Desktop Entry" && opens.isEmpty() && KeyOf(line) == "Actions") {
            // The person's own actions stay, in their order; ours follow.
            QByteArrayList kept;
            const QByteArray text = WithoutEnd(line);
            for (const QByteArray& id : text.mid(text.indexOf('=') + 1).split(';')) {
                if (!id.trimmed().isEmpty() && !isOurs(id)) {
                    kept.append(id.trimmed());
                }
            }
            for (const QString& id : ids) {
                kept.append(id.toUtf8());
            }
            listed = true;
            if (!kept.isEmpty()) {
                output += "Actions=" + kept.join(';') + ';' + (EndOf(line).isEmpty() ? end : EndOf(line));
            }
        } else {
            output += line;
        }
        if (group == "Desktop Entry" && !WithoutEnd(line).trimmed().isEmpty()) {
            if (!output.endsWith('\n')) {
                output += end;
            }
            entryEnd = output.size();
        }
    }
    if (!listed && !ids.isEmpty() && entryEnd >= 0) {
        output.insert(entryEnd, "Actions=" + ids.join(QLatin1Char(';')).toUtf8() + ";" + end);
    }
    if (!groups.isEmpty() && entryEnd >= 0) {
        if (!output.endsWith('\n')) {
            output += end;
        }
        // One blank line before our groups, however many the file ended with.
        for (;;) {
            const qsizetype previous = output.lastIndexOf('\n', output.size() - 2);
            if (previous < 0 || !WithoutEnd(output.mid(previous + 1)).trimmed().isEmpty()) {
                break;
            }
            output.truncate(previous + 1);
        }
        output += end == "\n" ? groups : QByteArray(groups).replace("\n", end);
    }
    return output;
}

bool WriteLauncher(const Entry& entry, const std::vector<Action>& actions)
{
    Entry launcher = entry;
    Brand(launcher);
    launcher.Categories = QString::fromLatin1(LauncherCategories);
    launcher.NoDisplay = false;
    return WriteFile(DataHome() + QStringLiteral("/applications/") + QString::fromLatin1(LauncherFile),
                     BuildWithActions(launcher, actions));
}

namespace {

std::vector<QStringList> CommandWords(const QString& text, bool script);

QString EnvProgram(const QString& desktopEntry);

// The program a launcher starts: its Exec's program, or, where that is env(1) (as in
// "env QT_SCALE_FACTOR=1.25 /opt/lumora/lumora"), the program env runs after its options and
// assignments; where that is the dynamic loader, the program the loader runs after its options
// (`throughLoader` says so).
QString LaunchedProgram(const QString& desktopEntry, bool* throughLoader)
{
    if (throughLoader != nullptr) {
        *throughLoader = false;
    }
    const QString program = EnvProgram(desktopEntry);
    if (!IsLoader(program)) {
        return program;
    }
    const QStringList words = CommandWords(UnescapedExec(desktopEntry), false).front();
    qsizetype at = words.indexOf(program);
    if (at < 0) {
        return program;
    }
    for (++at; at < words.size() && words[at].startsWith(QLatin1String("--")); ++at) {
        if (LoaderValueOptions().contains(words[at])) {
            ++at;
        }
    }
    if (at >= words.size()) {
        return program;
    }
    if (throughLoader != nullptr) {
        *throughLoader = true;
    }
    return QString(words[at]).replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString EnvProgram(const QString& desktopEntry)
{
    const QString program = ExecProgram(desktopEntry);
    if (QFileInfo(program).fileName() != QLatin1String("env")) {
        return program;
    }
    QStringList words = RawExec(desktopEntry).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty()) {
        words.removeFirst();
    }
    while (!words.isEmpty() && !words.front().startsWith(QLatin1Char('"')) &&
           (words.front().startsWith(QLatin1Char('-')) || words.front().contains(QLatin1Char('=')))) {
        // "-u NAME" and "--unset NAME" take the next word as well.
        const bool takesName = words.front() == QLatin1String("-u") || words.front() == QLatin1String("--unset");
        words.removeFirst();
        if (takesName && !words.isEmpty()) {
            words.removeFirst();
        }
    }
    return words.isEmpty() ? program
                           : ExecProgram(QStringLiteral("[Desktop Entry]\nExec=") + words.join(QLatin1Char(' ')));
}

// The same program file: by their resolved paths where both exist, else by the paths as given.
bool IsSameProgram(const QString& program, const QString& executable)
{
    if (program.isEmpty() || executable.isEmpty()) {
        return false;
    }
    const QString a = QFileInfo(program).canonicalFilePath();
    const QString b = QFileInfo(executable).canonicalFilePath();
    return a.isEmpty() || b.isEmpty() ? program == executable : a == b;
}

// The words of a command line as a shell cuts them: at blanks outside quotes, quotes and
// backslashes taken away (inside double quotes a backslash escapes only " ` $ and itself). Read
// as a shell's text (`script`), an unquoted ; & | ( ) or line end also ends a command: one list
// of words per command.
std::vector<QStringList> CommandWords(const QString& text, bool script)
{
    std::vector<QStringList> commands(1);
    QString word;
    bool inWord = false;
    const auto endWord = [&] {
        if (inWord) {
            commands.back().append(word);
        }
        word.clear();
        inWord = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == QLatin1Char('\'')) {
            const qsizetype end = text.indexOf(QLatin1Char('\''), i + 1);
            word += text.mid(i + 1, (end < 0 ? text.size() : end) - i - 1);
            inWord = true;
            i = end < 0 ? text.size() : end;
        } else if (c == QLatin1Char('"')) {
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i) {
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size() &&
                    QStringLiteral("\"`$\\").contains(text[i + 1])) {
                    ++i;
                }
                word += text[i];
            }
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || (!script && c == QLatin1Char('\n'))) {
            endWord();
        } else if (script && QStringLiteral(";&|()\n").contains(c)) {
            endWord();
            if (!commands.back().isEmpty()) {
                commands.emplace_back();
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();
    return commands;
}

// Programs that run the command that follows their own options, as people put them in front of
// a program in a logon entry: the options of each that take the next word as their value, and how
// many words of its own (a mask, a priority, a time) come before the command. A shell's reserved
// words that may stand before a command count as such a program, without options.
struct Wrapper {
    const char* Name;
    const char* ValueOptions; // separated by blanks
    int Operands = 0;
};
const Wrapper Wrappers[] = {
    {"env", "-u --unset -C --chdir"},
    {"nice", "-n --adjustment"},
    {"ionice", "-c --class -n --classdata -p --pid -P --pgid -u --uid"},
    {"systemd-inhibit", "--what --who --why --mode"},
    {"taskset", "", 1},
    {"chrt", "-T --sched-runtime -P --sched-period -D --sched-deadline", 1},
    {"timeout", "-s --signal -k --kill-after", 1},
    {"stdbuf", "-i --input -o --output -e --error"},
    {"time", "-f --format -o --output"},
    {"nohup", ""},
    {"setsid", ""},
    {"flatpak-spawn", ""},
    {"dbus-run-session", ""},
    {"gamemoderun", ""},
    {"mangohud", ""},
    {"prime-run", ""},
    {"primusrun", ""},
    {"optirun", ""},
    {"exec", "-a"},
    {"command", ""},
    {"if", ""},
    {"then", ""},
    {"else", ""},
    {"elif", ""},
    {"do", ""},
    {"while", ""},
    {"until", ""},
    {"!", ""},
    {"{", ""},
};

bool IsShell(const QString& name)
{
    static const QStringList shells{QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("dash"),
                                    QStringLiteral("zsh"), QStringLiteral("ksh"),  QStringLiteral("mksh")};
    return shells.contains(name);
}

bool IsAssignment(const QString& word)
{
    const qsizetype equals = word.indexOf(QLatin1Char('='));
    return equals > 0 && !word.left(equals).contains(QLatin1Char('/')) && !word.startsWith(QLatin1Char('-'));
}

// Whether the command (its words) starts `executable`: the command's program is it, or a wrapper
// (the dynamic loader too: `throughLoader` says so) or a shell's "-c" text that runs it. A program
// that only names it (echo, notify-send) does not. `script`: the words are a command of a shell's
// text, which may begin with assignments.
bool CommandStarts(QStringList words, const QString& executable, bool script, int depth, bool* throughLoader)
{
    const QString name = QFileInfo(executable).fileName();
    if (name.isEmpty() || depth > 4) {
        return false;
    }
    while (script && !words.isEmpty() && IsAssignment(words.front())) {
        words.removeFirst();
    }
    while (!words.isEmpty()) {
        const QString program = words.takeFirst();
        const QString base = QFileInfo(program).fileName();
        if (base == name) {
            return IsSameProgram(program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program),
                                 executable);
        }
        if (IsLoader(program)) {
            while (!words.isEmpty() && words.front().startsWith(QLatin1String("--"))) {
                const QString option = words.takeFirst();
                if (LoaderValueOptions().contains(option) && !words.isEmpty()) {
                    words.removeFirst();
                }
            }
            *throughLoader = true;
            continue;
        }
        if (IsShell(base)) {
            // Its options, then the text of -c (also among others, as in "-lc"); a script file
            // it runs is not looked into.
            while (!words.isEmpty() && words.front().startsWith(QLatin1Char('-')) &&
                   !words.front().startsWith(QLatin1String("--"))) {
                const QString option = words.takeFirst();
                if (option.contains(QLatin1Char('c')) && !words.isEmpty()) {
                    for (const QStringList& command : CommandWords(words.front(), true)) {
                        if (CommandStarts(command, executable, true, depth + 1, throughLoader)) {
                            return true;
                        }
                    }
                    return false;
                }
            }
            return false;
        }
        const auto* wrapper = std::find_if(std::begin(Wrappers), std::end(Wrappers),
                                           [&](const Wrapper& known) { return base == QLatin1String(known.Name); });
        if (wrapper == std::end(Wrappers)) {
            return false;
        }
        const QStringList valueOptions = QString::fromLatin1(wrapper->ValueOptions).split(QLatin1Char(' '));
        while (!words.isEmpty() && words.front().startsWith(QLatin1Char('-'))) {
            const QString option = words.takeFirst();
            if (option == QLatin1String("--")) {
                break;
            }
            if (base == QLatin1String("env") &&
                (option == QLatin1String("-S") || option == QLatin1String("--split-string")) && !words.isEmpty()) {
                // One word that holds the rest of the command line.
                const QStringList split = CommandWords(words.takeFirst(), false).front();
                words = split + words;
                continue;
            }
            if (valueOptions.contains(option) && !words.isEmpty()) {
                words.removeFirst();
            }
        }
        if (base == QLatin1String("env")) {
            while (!words.isEmpty() && IsAssignment(words.front())) {
                words.removeFirst();
            }
        }
        for (int i = 0; i < wrapper->Operands && !words.isEmpty(); ++i) {
            words.removeFirst();
        }
    }
    return false;
}

// Whether the entry's Exec starts `executable`, directly or through the wrappers above: env(1)
// with its assignments, nice, ionice, a shell's "-c" text with a delay before it, the dynamic
// loader, and others; and can start it: through the loader, or where the file can be run by
// itself (one without the permission to run it cannot).
bool StartsProgram(const QString& desktopEntry, const QString& executable)
{
    bool throughLoader = false;
    return CommandStarts(CommandWords(UnescapedExec(desktopEntry), false).front(), executable, false, 0,
                         &throughLoader) &&
           (throughLoader || CanRunByItself(executable));
}

bool ProgramExists(const QString& program)
{
    if (program.isEmpty()) {
        return false;
    }
    if (!QDir::isAbsolutePath(program)) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }
    const QFileInfo file(program);
    return file.isFile() && file.isExecutable();
}

// Whether the entry starts a program that is there, in a way it can be started: through the
// loader, or by itself where it can be run so.
bool StartsAProgramThatRuns(const QString& desktopEntry)
{
    bool throughLoader = false;
    const QString program = LaunchedProgram(desktopEntry, &throughLoader);
    if (throughLoader) {
        return QFileInfo(program).isFile();
    }
    return ProgramExists(program) && (!QDir::isAbsolutePath(program) || CanRunByItself(program));
}

} // namespace

bool EnsureLauncher(const QString& executable)
{
    const QString path = DataHome() + QStringLiteral("/applications/") + QString::fromLatin1(LauncherFile);
    // A launcher the person edited (its Exec through env, an option, another icon) is theirs
    // while the program it starts is there; only a missing one or one whose program is gone is
    // written anew.
    if (QFileInfo(path).exists() && StartsAProgramThatRuns(ReadSmallText(path))) {
        return true;
    }
    Entry entry;
    SetStart(entry, executable);
    entry.WorkingDirectory = QFileInfo(executable).absolutePath();
    return WriteLauncher(entry, {});
}

bool UpdateLauncherActions(const QString& executable, const std::vector<Action>& actions)
{
    const QString path = DataHome() + QStringLiteral("/applications/") + QString::fromLatin1(LauncherFile);
    if (QFileInfo(path).isFile()) {
        Veyra::Common::RegularFileOptions read;
        read.MaxSize = 1024 * 1024;
        const auto existing = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), read);
        const QByteArray text = existing ? QByteArray::fromStdString(existing.Value()) : QByteArray();
        if (existing && StartsAProgramThatRuns(QString::fromUtf8(text))) {
            // The person's launcher: every line of theirs stays, only our actions change.
            const QByteArray updated = WithActions(text, executable, actions, QString::fromLatin1(AccountActionIds));
            return updated == text || WriteBytes(path, updated);
        }
    }
    Entry entry;
    SetStart(entry, executable);
    entry.WorkingDirectory = QFileInfo(executable).absolutePath();
    return WriteLauncher(entry, actions);
}

int RemoveKilledWrites(const QString& autoStartName)
{
    const QString applications = DataHome() + QStringLiteral("/applications/");
    int removed = 0;
    const QStringList paths{applications + QString::fromLatin1(LauncherFile),
                            applications + QString::fromLatin1(SchemeHandlerFile),
                            ConfigHome() + QStringLiteral("/mimeapps.list"), IconPath(), AutoStartPath(autoStartName)};
    for (const QString& path : paths) {
        removed += Veyra::Common::RemoveLeftoverTemporaryFiles(QFile::encodeName(path).toStdString());
    }
    if (removed > 0) {
        Log::Info(EntryLogTag,
                  QStringLiteral("Removed %1 temporary files of desktop entry writes that were cut off.").arg(removed));
    }
    return removed;
}

bool SetBootAutoStart(bool on, const QString& baseName, const QString& executable, const QString& baseFolder,
                      bool rewrite, QString* error)
{
    if (baseName.isEmpty() || baseName.contains(QLatin1Char('/')) || baseName.startsWith(QLatin1Char('.'))) {
        if (error != nullptr) {
            *error = QStringLiteral("Not an entry name: ") + baseName;
        }
        return false;
    }
    const QString path = AutoStartPath(baseName);
    if (!on) {
        return RemoveFile(path, error);
    }
    // An entry that starts this program, through whatever wrapper, is the person's as it stands:
    // the environment, delay or priority they gave it, and the desktop's own off, stay. Only a missing one, one that
    // starts another program, or the switch turned on writes it.
    if (!rewrite && QFileInfo(path).isFile() && StartsProgram(ReadSmallText(path), executable)) {
        return true;
    }
    Entry entry;
    Brand(entry);
    entry.Comment = entry.Name + QStringLiteral(" System Boot Run");
    SetStart(entry, executable, {QStringLiteral("-clt"), QStringLiteral("c"), QStringLiteral("-silence")});
    entry.WorkingDirectory = baseFolder;
    entry.NoDisplay = true;
    return WriteFile(path, Build(entry) + QStringLiteral("X-GNOME-Autostart-enabled=true\n"), error);
}

} // namespace Veyra::Zentrix::Client::DesktopEntries
