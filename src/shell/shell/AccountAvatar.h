// SPDX-License-Identifier: GPL-3.0-or-later
// The signed-in user's picture as the account menu shows it: the user service holds the image's
// bytes, the views show a local file. The bytes go into a file of the given folder (under the
// cache root in the program), named by their content, so that a view that showed an older
// picture loads the new one instead of its cached copy; the older pictures are removed.
//
// Threads: the thread that owns the object (the UI thread).
#pragma once

#include <QByteArray>
#include <QString>

namespace Veyra::Zentrix::Client {

class AccountAvatarFile
{
public:
    explicit AccountAvatarFile(QString folder);

    // The file that shows `image`, written in full or not at all the first time these bytes are
    // asked for. Empty, and no picture left in the folder, for no bytes or bytes that no image
    // reader takes; empty as well when the file cannot be written.
    QString PathFor(const QByteArray& image);

    // The folder under the cache root that the program keeps the picture in.
    static QString DefaultFolder();

private:
    void RemoveOthers(const QString& keep) const;

    QString folder_;
    QByteArray shownBytes_;
    QString shownPath_;
    bool hasShown_ = false;
};

} // namespace Veyra::Zentrix::Client
