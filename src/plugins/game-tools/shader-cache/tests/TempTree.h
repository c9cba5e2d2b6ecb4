// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder tree for the cache tests: files with given bytes and symbolic links, by
// paths relative to the folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

class TempTree
{
public:
    bool IsValid() const { return dir_.isValid(); }
    QString Root() const { return dir_.path(); }
    QString Path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    void File(const QString& relative, const QByteArray& bytes = "12345") const
    {
        const QString path = Path(relative);
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void Link(const QString& target, const QString& relative) const
    {
        const QString path = Path(relative);
        QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

private:
    QTemporaryDir dir_;
};
