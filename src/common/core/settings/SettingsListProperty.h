// SPDX-License-Identifier: GPL-3.0-or-later
// The list-of-records settings property: a key whose stored type is
// std::shared_ptr<std::vector<TRecord>> (absent: the default applies). A record is a class with a
// static Fields list (serialization/Record.h) and a TypeName; the file holds the list as a JSON
// array of the records' objects (or null), the binary forms use the records' codecs.
//
// The whole list is the value: a new list that is the same object as the stored one, or has as
// many records, pairwise equal in the same order, is no change (nothing is written, announced or
// saved). Any other list is stored, written into the model, announced with the old and the new
// list and, with auto-save on, saved, as for the other properties (SettingsProperty.h). A list is
// never changed in place: a caller builds a new one and assigns it.
#pragma once

#include "common/core/settings/SettingsProperty.h"

#include <memory>
#include <vector>

namespace Veyra::Zentrix::Client {

template <typename TRecord, SettingsModel TSettings>
class SettingsListProperty final : public SettingsProperty<std::shared_ptr<std::vector<TRecord>>, TSettings>
{
    using Base = SettingsProperty<std::shared_ptr<std::vector<TRecord>>, TSettings>;

public:
    using List = std::shared_ptr<std::vector<TRecord>>;

    SettingsListProperty(List defaultValue, bool autoSave, QString propertyName)
        : Base(typename Base::DeferBind{}, std::move(defaultValue), autoSave, std::move(propertyName))
    {
        this->Bind();
    }
    ~SettingsListProperty() override { this->Dispose(); }

    // Both absent, the same object, or equal records in the same order.
    bool Equals(const List& a, const List& b) const override
    {
        if (a.get() == b.get())
            return true;
        if (!a || !b)
            return false;
        return *a == *b;
    }

    // A copy of the actual list's records (empty when there is none).
    std::vector<TRecord> Items() const
    {
        const List list = this->ActualValue();
        return list ? *list : std::vector<TRecord>{};
    }

    // Assigns a copy of the records as a new list.
    void SetItems(std::vector<TRecord> records)
    {
        this->SetValue(std::make_shared<std::vector<TRecord>>(std::move(records)));
    }
};

} // namespace Veyra::Zentrix::Client
