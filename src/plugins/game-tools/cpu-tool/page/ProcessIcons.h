// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of running processes for the CPU page's process lists.
//
// ProcessIconIndex finds the icon of a program from the desktop entries of the installed
// applications (by the executable's file name: the entry's Exec or TryExec program, its file
// name, or its StartupWMClass); it reads the entries at its first use, so it runs off the UI
// thread (the page's sampling step). The icon is a theme icon name or an absolute image path;
// a program without an entry is tried by its own file name.
//
// ProcessIconProvider draws such an icon for QML images ("image://lumora-process-icon/<icon>"),
// from the icon theme (QIcon::fromTheme) or the image file, with the theme's generic program
// icon, or a drawn one, where there is none. QML's image loader calls it on its own thread when
// the image is asynchronous; icon lookups are serialised.
#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>

class QQmlEngine;

namespace Veyra::Zentrix::UI::ViewModels {

class ProcessIconIndex
{
public:
    // The "applications" folders to read, earlier ones first (an entry of an earlier folder hides
    // one of the same file name in a later one). Empty: those of the XDG base directories.
    explicit ProcessIconIndex(QStringList applicationFolders = {});

    // The icon of the program `executableName` (a file name; `imagePath`, its full path, may be
    // empty). Never empty for a non-empty name. Thread-safe.
    QString IconFor(const QString& executableName, const QString& imagePath);

    static QStringList DefaultApplicationFolders();

private:
    void Load();

    QStringList folders_;
    std::mutex mutex_;
    bool loaded_ = false;
    // By lower-case program name: from Exec/TryExec, from the entry's file name, from
    // StartupWMClass (looked up in that order).
    std::map<QString, QString> byProgram_;
    std::map<QString, QString> byEntryName_;
    std::map<QString, QString> byWindowClass_;
};

class ProcessIconProvider : public QQuickImageProvider
{
public:
    static constexpr const char* ProviderId = "lumora-process-icon";
    static constexpr int DefaultExtent = 32;

    ProcessIconProvider() : QQuickImageProvider(QQmlImageProviderBase::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The image of an icon (see the file's head); the generic icon for an unknown or empty one.
    static QImage Draw(const QString& icon, int extent);
    // The source URL of a QML image for an icon (empty for none).
    static QString Url(const QString& icon);
    // Adds the provider to an engine that does not have it yet.
    static void Install(QQmlEngine& engine);
};

} // namespace Veyra::Zentrix::UI::ViewModels
