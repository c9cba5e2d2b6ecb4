// SPDX-License-Identifier: GPL-3.0-or-later
// The tray tests' entries: a plain entry with its command and sub-entries, and two boolean
// properties with change signals for entries to bind their visibility and enabled state to.
#pragma once

#include "plugin-api/TrayMenuItem.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

class EntrySwitches : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible_ NOTIFY VisibleChanged)
    Q_PROPERTY(bool usable MEMBER usable_ NOTIFY UsableChanged)

public:
    explicit EntrySwitches(bool visible = true) : visible_(visible) {}

signals:
    void VisibleChanged();
    void UsableChanged();

private:
    bool visible_;
    bool usable_ = true;
};

inline std::shared_ptr<TrayMenuItem> Action(const char* name, std::function<void()> command,
                                            std::vector<std::shared_ptr<TrayMenuItem>> items = {})
{
    auto entry = std::make_shared<TrayMenuItem>();
    entry->Name = QString::fromUtf8(name);
    entry->Command = std::move(command);
    entry->Items = std::move(items);
    return entry;
}

} // namespace Veyra::Zentrix::Client
