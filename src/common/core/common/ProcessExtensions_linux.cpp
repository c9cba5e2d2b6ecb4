// SPDX-License-Identifier: GPL-3.0-or-later
// Process tree and main module through /proc.
#include "common/core/common/ProcessExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// Parent of every process now visible in /proc. The command name in
// /proc/<pid>/stat may hold spaces and parentheses, so the fields after it
// are read from the last ')'.
std::multimap<qint64, qint64> ChildrenByParent()
{
    std::multimap<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue; // gone meanwhile
        }
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) {
            continue;
        }
        // ") S ppid ..."
        const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        bool isParent = false;
        const qint64 parent = fields.at(1).toLongLong(&isParent);
        if (isParent) {
            children.emplace(parent, pid);
        }
    }
    return children;
}

} // namespace

std::optional<ProcessModule> ProcessExtensions::TryGetMainModule(qint64 processId)
{
    try {
        if (processId <= 0) {
            return std::nullopt;
        }
        const QString link = QStringLiteral("/proc/%1/exe").arg(processId);
        const QString target = QFileInfo(link).symLinkTarget();
        if (target.isEmpty()) {
            return std::nullopt; // gone, or not ours to read
        }
        ProcessModule module;
        module.FileName = target;
        module.ModuleName = QFileInfo(target).fileName();
        return module;
    } catch (...) {
        return std::nullopt;
    }
}

bool ProcessExtensions::KillEntireProcessTree(qint64 processId)
{
    try {
        if (processId <= 0 || processId == ::getpid()) {
            return false;
        }
        const auto root = static_cast<pid_t>(processId);
        // A stopped process cannot fork, so the walk below sees a tree that
        // no longer grows.
        if (::kill(root, SIGSTOP) != 0) {
            return false;
        }
        std::vector<pid_t> tree{root};
        std::set<pid_t> seen{root};
        for (bool grew = true; grew;) {
            grew = false;
            const auto children = ChildrenByParent();
            for (std::size_t i = 0; i < tree.size(); ++i) {
                const auto [first, last] = children.equal_range(tree[i]);
                for (auto it = first; it != last; ++it) {
                    const auto child = static_cast<pid_t>(it->second);
                    if (seen.insert(child).second) {
                        ::kill(child, SIGSTOP);
                        tree.push_back(child);
                        grew = true;
                    }
                }
            }
        }
        bool killed = ::kill(root, SIGKILL) == 0;
        for (std::size_t i = 1; i < tree.size(); ++i) {
            ::kill(tree[i], SIGKILL);
        }
        return killed;
    } catch (...) {
        return false;
    }
}

} // namespace Veyra::Common
