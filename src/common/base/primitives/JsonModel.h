// SPDX-License-Identifier: GPL-3.0-or-later
// Base classes of models whose text form is their own JSON. Derive from JsonModel<YourModel>
// (YourModel being a record with a field list); JsonModel<> is the common base that holds
// ToString() and serves callers that do not know the concrete model.
//
// ToString() writes the model as its own (most derived) class, indented by two spaces, texts
// unescaped; when writing fails for any reason it yields the model's type name instead and
// reports nothing. Thread-safe as far as reading the model is.
#pragma once

#include "common/base/serialization/JsonSerializer.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

template <class T = void>
class JsonModel;

template <>
class JsonModel<void>
{
public:
    virtual ~JsonModel() = default;

    // The indented JSON of the model, or its type name when it cannot be written. Never fails.
    std::string ToString() const;

    // The options of the text form: the shared JSON options, indented by two spaces.
    static JsonOptions IndentedOptions() noexcept;

protected:
    JsonModel() = default;
    JsonModel(const JsonModel&) = default;
    JsonModel(JsonModel&&) = default;
    JsonModel& operator=(const JsonModel&) = default;
    JsonModel& operator=(JsonModel&&) = default;

    // The model's JSON with the given options; may fail.
    virtual std::string WriteJson(const JsonOptions& options) const = 0;
    virtual std::string_view ModelTypeName() const noexcept = 0;
};

template <class T>
class JsonModel : public JsonModel<void>
{
protected:
    std::string WriteJson(const JsonOptions& options) const override
    {
        return JsonSerializer::Serialize(static_cast<const T&>(*this), options);
    }
    std::string_view ModelTypeName() const noexcept override { return RecordTraits<T>::Name; }
};

} // namespace Veyra::Common
