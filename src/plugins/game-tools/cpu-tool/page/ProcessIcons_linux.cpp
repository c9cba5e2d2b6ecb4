// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entries of the installed applications (freedesktop.org desktop entry files under
// the XDG "applications" folders), read for their icons.
#include "plugins/game-tools/cpu-tool/page/ProcessIcons.h"

#include "common/base/system/File.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cstring>
#include <utility>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

// Bounds for folders that anyone can fill: entries are small text files.
constexpr std::size_t MaxEntrySize = 256 * 1024;
constexpr int MaxEntries = 20000;

struct DesktopEntry {
    QString Icon;
    QString Exec;
    QString TryExec;
    QString WindowClass;
    bool Hidden = false;
};

// The keys of the "Desktop Entry" group that matter here (localised keys are not).
DesktopEntry ParseEntry(const QString& text)
{
    DesktopEntry entry;
    bool inGroup = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            inGroup = trimmed == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        const auto equals = trimmed.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = trimmed.left(equals).trimmed();
        const QString value = trimmed.mid(equals + 1).trimmed().toString();
        if (key == u"Icon")
            entry.Icon = value;
        else if (key == u"Exec")
            entry.Exec = value;
        else if (key == u"TryExec")
            entry.TryExec = value;
        else if (key == u"StartupWMClass")
            entry.WindowClass = value;
        else if (key == u"Hidden")
            entry.Hidden = value == u"true"; // deleted: it also hides later entries of its name
    }
    return entry;
}

// The file name of the program that an Exec line starts ("env VAR=value program %u" included).
QString ProgramOf(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c.isSpace()) {
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(word);
    int at = 0;
    if (at < words.size() && QFileInfo(words[at]).fileName() == u"env") {
        ++at;
        while (at < words.size() && (words[at].contains(u'=') || words[at].startsWith(u'-')))
            ++at;
    }
    return at < words.size() ? QFileInfo(words[at]).fileName() : QString();
}

// A theme icon name as entries sometimes give it, with an image file's extension.
QString IconName(const QString& icon)
{
    if (icon.startsWith(u'/'))
        return icon;
    for (const char* extension : {".png", ".svg", ".xpm"})
        if (icon.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return icon.left(icon.size() - static_cast<int>(std::strlen(extension)));
    return icon;
}

} // namespace

ProcessIconIndex::ProcessIconIndex(QStringList applicationFolders)
    : folders_(applicationFolders.isEmpty() ? DefaultApplicationFolders() : std::move(applicationFolders))
{
}

QStringList ProcessIconIndex::DefaultApplicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

void ProcessIconIndex::Load()
{
    QSet<QString> seen; // entry file names: an earlier folder's entry hides a later one's
    int entries = 0;
    for (const QString& folder : folders_) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext() && entries < MaxEntries) {
            const QString path = files.next();
            const QString id = files.fileName().chopped(8); // ".desktop"
            if (seen.contains(id))
                continue;
            seen.insert(id);
            ++entries;
            // Opened without waiting and only as a regular file: a FIFO put there cannot hang us.
            const auto bytes = Veyra::Common::ReadRegularFile(path.toStdString(), {false, MaxEntrySize, nullptr});
            if (!bytes)
                continue;
            const DesktopEntry entry = ParseEntry(QString::fromUtf8(bytes.Value()));
            if (entry.Hidden || entry.Icon.isEmpty())
                continue;
            const QString icon = IconName(entry.Icon);
            for (const QString& exec : {entry.TryExec, entry.Exec})
                if (const QString program = ProgramOf(exec).toLower(); !program.isEmpty())
                    byProgram_.try_emplace(program, icon);
            byEntryName_.try_emplace(id.toLower(), icon);
            // Reverse-DNS names ("org.gnome.Nautilus") also go by their last part.
            if (const auto dot = id.lastIndexOf(u'.'); dot >= 0 && dot + 1 < id.size())
                byEntryName_.try_emplace(id.mid(dot + 1).toLower(), icon);
            if (!entry.WindowClass.isEmpty())
                byWindowClass_.try_emplace(entry.WindowClass.toLower(), icon);
        }
    }
}

QString ProcessIconIndex::IconFor(const QString& executableName, const QString& imagePath)
{
    std::lock_guard lock(mutex_);
    if (!loaded_) {
        loaded_ = true;
        Load();
    }
    QStringList names{executableName};
    if (const QString file = QFileInfo(imagePath).fileName(); !file.isEmpty() && file != executableName)
        names.append(file);
    for (const auto* table : {&byProgram_, &byEntryName_, &byWindowClass_})
        for (const QString& name : names)
            if (const auto found = table->find(name.toLower()); found != table->end())
                return found->second;
    return executableName.isEmpty() ? QFileInfo(imagePath).fileName() : executableName;
}

} // namespace Veyra::Zentrix::UI::ViewModels
