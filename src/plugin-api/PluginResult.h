// SPDX-License-Identifier: GPL-3.0-or-later
// The record of one loaded plugin: the plugin (or its DisablePlugin stand-in) and whether it is
// switched off for this run. Changes of IsDisable are announced (the settings page changes it);
// the record lives on the thread that created it (the start thread).
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <utility>

namespace Veyra::Zentrix::Plugins {

// The notifying part of PluginResult<T>, apart from its type argument.
class PluginResultNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDisable READ IsDisable WRITE SetIsDisable NOTIFY IsDisableChanged)

public:
    explicit PluginResultNotifier(bool isDisable, QObject* parent = nullptr) : QObject(parent), isDisable_(isDisable) {}

    bool IsDisable() const noexcept { return isDisable_; }
    // Stores the value and raises PropertyChanged("IsDisable") and IsDisableChanged.
    void SetIsDisable(bool value);

signals:
    void PropertyChanged(const QString& propertyName);
    void IsDisableChanged();

private:
    bool isDisable_;
};

template <typename T>
class PluginResult final : public PluginResultNotifier
{
public:
    PluginResult(bool isDisable, std::shared_ptr<T> data) : PluginResultNotifier(isDisable), data_(std::move(data)) {}

    const std::shared_ptr<T>& Data() const noexcept { return data_; }

    // Two results are equal when their Data are the same object, or equal values where the
    // data type has a value equality (PluginDataEquals, found by argument-dependent lookup).
    friend bool operator==(const PluginResult& a, const PluginResult& b) { return DataEquals(a.data_, b.data_); }

private:
    static bool DataEquals(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b)
    {
        if (a == b) {
            return true;
        }
        if constexpr (requires { PluginDataEquals(*a, *b); }) {
            return a && b && PluginDataEquals(*a, *b);
        } else {
            return false;
        }
    }

    std::shared_ptr<T> data_;
};

} // namespace Veyra::Zentrix::Plugins
