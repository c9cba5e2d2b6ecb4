// SPDX-License-Identifier: GPL-3.0-or-later
// Bound settings properties: one member of a settings model presented as a typed value with a
// default. A change writes the model, announces the change (SettingsPropertyBase.h) and saves
// the file, in that order and only when the new value differs; an outside change of the file
// that the store applies (ISettings.h) is taken over and announced, without saving.
//
// - SettingsProperty<T, TSettings>: reference values, T = std::optional<QString> for text or a
//   std::shared_ptr for collections and records. An absent stored value means "the default
//   applies"; a value equal to the default (and blank text) is written to the model as absent.
// - SettingsStructProperty<T, TSettings>: plain values (flags, numbers, enumerations, date-times).
//
// Every write of the stored value and of the model holds the class's synchronisation root;
// reads take only a short lock of the property. A property must be created after its class was
// loaded and its OptionsMonitor registered in the service container (Ioc).
#pragma once

#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsEnumTraits.h"
#include "common/core/settings/SettingsPropertyAccessors.h"
#include "common/core/settings/SettingsPropertyBase.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Disposable.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace Veyra::Zentrix::Client {

template <typename T>
inline constexpr bool IsSettingsText = std::is_same_v<T, std::optional<QString>>;

template <typename T>
inline constexpr bool IsSettingsShared = requires(const T& value)
{
    typename T::element_type;
    value.get();
};

// The common part of both kinds: binding to the model member and the monitor, the stored
// value, saving and following the file.
template <typename T, SettingsModel TSettings>
class SettingsBoundProperty : public SettingsPropertyBase<T>, public Veyra::Common::IDisposable
{
public:
    ~SettingsBoundProperty() override { Dispose(); }

    const QString& PropertyName() const noexcept { return propertyName_; }

    T Default() const
    {
        std::lock_guard lock(valueMutex_);
        return default_;
    }
    // Replaces the default (for example by a value detected at start-up); the file is not
    // changed and nothing is announced.
    void SetDefault(T value)
    {
        std::lock_guard root(Root());
        std::lock_guard lock(valueMutex_);
        default_ = std::move(value);
    }

    // Stops following the file; the value can still be read and written. Later calls do
    // nothing.
    void Dispose() override
    {
        std::shared_ptr<Veyra::Common::IDisposable> registration;
        {
            std::lock_guard lock(valueMutex_);
            if (disposed_) {
                return;
            }
            disposed_ = true;
            registration = std::move(registration_);
        }
        if (registration) {
            registration->Dispose();
        }
    }

    OptionsMonitor<TSettings>& Monitor() const noexcept { return *monitor_; }

protected:
    // Throws ArgumentNullException("propertyName") for a null name, the accessor failures for a
    // name that the model has no member of, and the locator's failure when no monitor is
    // registered. The most derived class calls Bind at the end of its constructor.
    SettingsBoundProperty(T defaultValue, bool autoSave, QString propertyName)
        : SettingsPropertyBase<T>(autoSave), default_(std::move(defaultValue))
    {
        if (propertyName.isNull()) {
            throw Veyra::Common::ArgumentNullException("propertyName");
        }
        propertyName_ = std::move(propertyName);
        accessors_ = SettingsPropertyAccessors<T, TSettings>::Get(propertyName_);
        monitor_ = SettingsStoreDetail::RegisteredMonitor<TSettings>();
    }

    static std::recursive_mutex& Root() { return SettingsPropertyBase<>::GetSynchronizationRoot<TSettings>(); }

    // Takes the member's current value and starts following the file.
    void Bind()
    {
        std::lock_guard root(Root());
        SetStored(accessors_->Getter(*monitor_->CurrentValue()));
        auto registration =
            monitor_->OnChange([this](const std::shared_ptr<TSettings>& model, const QString&) { OnReload(*model); });
        std::lock_guard lock(valueMutex_);
        registration_ = std::move(registration);
    }

    T Stored() const
    {
        std::lock_guard lock(valueMutex_);
        return stored_;
    }
    // Callers hold the root.
    void SetStored(T value)
    {
        std::lock_guard lock(valueMutex_);
        stored_ = std::move(value);
    }

    // Writes into the monitor's current model. Callers hold the root.
    void WriteModel(T value) { accessors_->Setter(*monitor_->CurrentValue(), std::move(value)); }
    T ReadMember(const TSettings& model) const { return accessors_->Getter(model); }

    // The registered save of the class (forced). Callers hold the root.
    void Save() { ISettings::SaveFromProperty<TSettings>(*monitor_); }

    // Called under the root with the model that the store has just read from the changed file.
    virtual void OnReload(const TSettings& model) = 0;

private:
    QString propertyName_;
    std::shared_ptr<const typename SettingsPropertyAccessors<T, TSettings>::Accessors> accessors_;
    std::shared_ptr<OptionsMonitor<TSettings>> monitor_;
    mutable std::mutex valueMutex_;
    T default_;
    T stored_{};
    std::shared_ptr<Veyra::Common::IDisposable> registration_;
    bool disposed_ = false;
};

// Reference values.
template <typename T, SettingsModel TSettings>
class SettingsProperty : public SettingsBoundProperty<T, TSettings>
{
    static_assert(IsSettingsText<T> || IsSettingsShared<T>,
                  "the reference kind holds optional text or a shared object");
    using Base = SettingsBoundProperty<T, TSettings>;

public:
    SettingsProperty(T defaultValue, bool autoSave, QString propertyName)
        : Base(std::move(defaultValue), autoSave, std::move(propertyName))
    {
        this->Bind();
    }
    ~SettingsProperty() override { this->Dispose(); }

    T Value() const { return GetActualValue(); }

    // Model write, notification, save; nothing at all when value equals the stored value.
    void SetValue(T value)
    {
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        if (this->Equals(value, old)) {
            return;
        }
        this->SetStored(value);
        SetModelValue(SettingsDefaultEquals(value, this->Default()) ? T{} : value);
        this->OnValueChanged(std::move(old), value);
        if (this->AutoSave()) {
            this->Save();
        }
    }

    T ActualValue() const override { return GetActualValue(); }

    // The stored value when present (for text: and not blank), else the default.
    T GetActualValue() const
    {
        T stored = this->Stored();
        if constexpr (IsSettingsText<T>) {
            if (stored && !stored->trimmed().isEmpty()) {
                return stored;
            }
        } else if (stored) {
            return stored;
        }
        return this->Default();
    }

    // Writes a value into the current model (blank text as absent). Callers hold the root.
    void SetModelValue(T value)
    {
        if constexpr (IsSettingsText<T>) {
            if (value && value->trimmed().isEmpty()) {
                value.reset();
            }
        }
        this->WriteModel(std::move(value));
    }

    // Re-announces the stored value (old and new the same) and, unless skipSave, saves: for a
    // stored object that was changed in place.
    void RaiseValueChanged(bool skipSave = false)
    {
        std::lock_guard root(Base::Root());
        T stored = this->Stored();
        SetModelValue(SettingsDefaultEquals(stored, this->Default()) ? T{} : stored);
        this->OnValueChanged(stored, stored);
        if (!skipSave && this->AutoSave()) {
            this->Save();
        }
    }

    // Back to the default, written into the model as the default itself; always announced.
    void Reset(bool save = true)
    {
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        T value = this->Default();
        this->SetStored(value);
        SetModelValue(value);
        this->OnValueChanged(std::move(old), std::move(value));
        if (save && this->AutoSave()) {
            this->Save();
        }
    }

    // The stored text, "" when there is none (the default is not shown).
    QString ToString() const
    {
        if constexpr (IsSettingsText<T>) {
            const T stored = this->Stored();
            return stored ? *stored : QString(QLatin1String(""));
        } else {
            return QString(QLatin1String(""));
        }
    }

protected:
    struct DeferBind {
    };
    // For derived kinds, which call Bind at the end of their own constructor.
    SettingsProperty(DeferBind, T defaultValue, bool autoSave, QString propertyName)
        : Base(std::move(defaultValue), autoSave, std::move(propertyName))
    {
    }

    void OnReload(const TSettings& model) override
    {
        T value = this->ReadMember(model);
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        if (this->Equals(value, old)) {
            return;
        }
        this->SetStored(value);
        SetModelValue(SettingsDefaultEquals(value, this->Default()) ? T{} : value);
        this->OnValueChanged(std::move(old), std::move(value));
    }
};

// Plain values.
template <typename T, SettingsModel TSettings>
class SettingsStructPropertyBase : public SettingsBoundProperty<T, TSettings>
{
    using Base = SettingsBoundProperty<T, TSettings>;

public:
    SettingsStructPropertyBase(T defaultValue, bool autoSave, QString propertyName)
        : Base(std::move(defaultValue), autoSave, std::move(propertyName))
    {
        this->Bind();
    }
    ~SettingsStructPropertyBase() override { this->Dispose(); }

    T Value() const { return this->Stored(); }

    void SetValue(T value)
    {
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        if (this->Equals(value, old)) {
            return;
        }
        this->SetStored(value);
        this->WriteModel(value);
        this->OnValueChanged(std::move(old), std::move(value));
        if (this->AutoSave()) {
            this->Save();
        }
    }

    T ActualValue() const override { return this->Stored(); }

    void Reset(bool save = true)
    {
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        T value = this->Default();
        this->SetStored(value);
        this->WriteModel(value);
        this->OnValueChanged(std::move(old), std::move(value));
        if (save && this->AutoSave()) {
            this->Save();
        }
    }

    // "True"/"False", the member name of an enumeration value (else its number), decimal digits,
    // a double in the shortest form with the current locale's decimal point.
    QString ToString() const
    {
        const T value = this->Stored();
        if constexpr (std::is_same_v<T, bool>) {
            return value ? QStringLiteral("True") : QStringLiteral("False");
        } else if constexpr (SettingsEnum<T>) {
            if (const auto name = EnumMemberName(value)) {
                return QString::fromLatin1(name->data(), static_cast<qsizetype>(name->size()));
            }
            return QString::number(EnumUnderlying(value));
        } else if constexpr (std::is_integral_v<T>) {
            return QString::number(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            try {
                QString text = QString::fromStdString(FormatSettingsDouble(value));
                return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
            } catch (...) {
                return QString::number(value);
            }
        } else if constexpr (requires { value.ToString(); }) {
            return QString::fromStdString(value.ToString());
        } else {
            return QString(QLatin1String(""));
        }
    }

protected:
    void OnReload(const TSettings& model) override
    {
        T value = this->ReadMember(model);
        std::lock_guard root(Base::Root());
        T old = this->Stored();
        if (this->Equals(value, old)) {
            return;
        }
        this->SetStored(value);
        this->WriteModel(value);
        this->OnValueChanged(std::move(old), std::move(value));
    }
};

template <typename T, SettingsModel TSettings>
class SettingsStructProperty final : public SettingsStructPropertyBase<T, TSettings>
{
public:
    using SettingsStructPropertyBase<T, TSettings>::SettingsStructPropertyBase;
};

} // namespace Veyra::Zentrix::Client
