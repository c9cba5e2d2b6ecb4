// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator's DNS server list (ProxySettings' ProxyMasterDns, one server per line, tried
// from the top) as an editable list: the entries, the manager's input with its check, the
// selection and the move, remove and add actions. Every change is saved at once; a change of the
// setting from anywhere reloads the list, so every card and dialog shows the stored list. An
// empty list stands for the setting's default list.
//
// Accepted entries: an IPv4 or IPv6 address, an absolute https URL with a host (DNS over HTTPS),
// or "System Default" in any letter case (stored in this spelling).
//
// Thread: the UI thread. Instance() is the one list of the process; tests make their own.
#pragma once

#include "common/core/settings/SettingsPropertyBase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class DnsListEditorViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList servers READ Servers NOTIFY ServersChanged)
    Q_PROPERTY(QString input READ Input WRITE SetInput NOTIFY InputChanged)
    Q_PROPERTY(QString error READ Error WRITE SetError NOTIFY ErrorChanged)
    Q_PROPERTY(int selectedIndex READ SelectedIndex WRITE SetSelectedIndex NOTIFY SelectedIndexChanged)
    Q_PROPERTY(bool canRemove READ CanRemove NOTIFY CommandsChanged)
    Q_PROPERTY(bool canMoveUp READ CanMoveUp NOTIFY CommandsChanged)
    Q_PROPERTY(bool canMoveDown READ CanMoveDown NOTIFY CommandsChanged)

public:
    static constexpr const char* SystemDefault = "System Default";

    explicit DnsListEditorViewModel(QObject* parent = nullptr);
    ~DnsListEditorViewModel() override;
    static DnsListEditorViewModel& Instance();

    const QStringList& Servers() const { return servers_; }
    const QString& Input() const { return input_; }
    void SetInput(const QString& value);
    const QString& Error() const { return error_; }
    // The view clears a shown error as the person edits the entry again.
    void SetError(const QString& value);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int value);
    bool CanRemove() const { return selectedIndex_ >= 0 && selectedIndex_ < servers_.size(); }
    bool CanMoveUp() const { return selectedIndex_ > 0 && selectedIndex_ < servers_.size(); }
    bool CanMoveDown() const { return selectedIndex_ >= 0 && selectedIndex_ < servers_.size() - 1; }

    // The entries of a stored text: split at line breaks, trimmed, empty ones dropped.
    static QStringList Split(const QString& text);
    // Whether one entry is accepted (see above).
    static bool IsValidEntry(const QString& entry);

    // Clears the input and the error and selects the first entry; the view then shows the
    // manager dialog.
    Q_INVOKABLE void openManager();
    Q_INVOKABLE void add();
    Q_INVOKABLE void addSystemDefault();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void moveUp() { Move(-1); }
    Q_INVOKABLE void moveDown() { Move(+1); }
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;
    void Reload();

signals:
    void ServersChanged();
    void InputChanged();
    void ErrorChanged();
    void SelectedIndexChanged();
    void CommandsChanged();

private:
    void AddValue(const QString& entry);
    void Move(int direction);
    void Save();
    void SetServers(QStringList servers);

    QStringList servers_;
    QString input_;
    QString error_;
    int selectedIndex_ = -1;
    std::shared_ptr<Veyra::Common::IDisposable> subscription_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
