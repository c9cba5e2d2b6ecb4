// SPDX-License-Identifier: GPL-3.0-or-later
// Watches one folder for changes of one file in it: the file was created, written and closed,
// renamed into or out of place, or deleted. The callback runs on the watcher's own thread, one
// call at a time, after the events of one batch (so a read in the callback sees at least the
// state of the last event that caused it). When the folder itself disappears the watcher
// tries to watch it again once a second and calls back when it is back.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Client {

class SettingsFileWatcher
{
public:
    using Callback = std::function<void()>;

    // Nothing is watched before Start. The callback must not throw; failures it lets out are
    // dropped.
    SettingsFileWatcher(QString directory, QString fileName, Callback callback);
    // Stops the thread and waits for a running callback to end; called from the callback
    // itself, it returns at once and the thread ends on its own after the callback.
    ~SettingsFileWatcher();

    SettingsFileWatcher(const SettingsFileWatcher&) = delete;
    SettingsFileWatcher& operator=(const SettingsFileWatcher&) = delete;

    // Starts watching; later calls do nothing. Throws IOException when the platform gives no
    // watcher at all (a folder that does not exist yet is watched once it appears).
    void Start();
    bool IsStarted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Veyra::Zentrix::Client
