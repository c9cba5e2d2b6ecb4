// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/PropertyTable.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/Utf16.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>

namespace Veyra::SteamClient {

using Common::ArgumentException;
using Common::FormatException;
using Common::NotImplementedException;

std::string SteamAppPropertyTypeName(SteamAppPropertyType type)
{
    switch (type) {
    case SteamAppPropertyType::_Invalid_:
        return "_Invalid_";
    case SteamAppPropertyType::Table:
        return "Table";
    case SteamAppPropertyType::String:
        return "String";
    case SteamAppPropertyType::Int32:
        return "Int32";
    case SteamAppPropertyType::Float:
        return "Float";
    case SteamAppPropertyType::WString:
        return "WString";
    case SteamAppPropertyType::Color:
        return "Color";
    case SteamAppPropertyType::Uint64:
        return "Uint64";
    case SteamAppPropertyType::_EndOfTable_:
        return "_EndOfTable_";
    case SteamAppPropertyType::Int64:
        return "Int64";
    case SteamAppPropertyType::_AlternateEndOfTable_:
        return "_AlternateEndOfTable_";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

namespace {

// The index of the variant alternative that represents a type, or 0 when it has none.
std::size_t RepresentationOf(SteamAppPropertyType type) noexcept
{
    switch (type) {
    case SteamAppPropertyType::Table:
        return 1;
    case SteamAppPropertyType::String:
        return 2;
    case SteamAppPropertyType::Int32:
        return 3;
    case SteamAppPropertyType::Float:
        return 4;
    case SteamAppPropertyType::WString:
        return 5;
    case SteamAppPropertyType::Color:
        return 6;
    case SteamAppPropertyType::Uint64:
        return 7;
    case SteamAppPropertyType::Int64:
        return 8;
    default:
        return 0;
    }
}

std::string_view TrimSpace(std::string_view text) noexcept
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void ThrowNotANumber()
{
    throw FormatException("The input string was not in a correct format.");
}

template <class T>
T ParseInteger(std::string_view text)
{
    text = TrimSpace(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    if constexpr (std::is_unsigned_v<T>) {
        // "-0" is zero; any other negative number does not fit.
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || value != 0)
                ThrowNotANumber();
            return 0;
        }
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        ThrowNotANumber();
    return value;
}

float ParseFloat(std::string_view text)
{
    text = TrimSpace(text);
    std::string digits;
    for (char c : text)
        if (c != ',') // group separators of the invariant culture
            digits.push_back(c);
    std::string_view view = digits;
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (view.empty() || error != std::errc() || end != view.data() + view.size())
        ThrowNotANumber();
    return value;
}

std::size_t Mix(std::size_t seed, std::size_t value) noexcept
{
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out.push_back(c);
    }
}

void AppendFloat(std::string& out, float value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (char* p = buffer; p != result.ptr; ++p)
        out.push_back(*p == 'e' ? 'E' : *p);
}

} // namespace

SteamAppProperty::SteamAppProperty(std::string name, SteamAppPropertyType type, SteamAppPropertyValue value)
    : Name(std::move(name)), Type(type), value_(std::move(value))
{
}

SteamAppProperty::SteamAppProperty(const SteamAppProperty& other) : Name(other.Name), Type(other.Type)
{
    if (const auto* table = std::get_if<1>(&other.value_)) {
        if (*table)
            value_ = std::make_unique<SteamAppPropertyTable>(**table);
        else
            value_ = std::monostate{};
        return;
    }
    std::visit(
        [this](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (!std::is_same_v<V, std::unique_ptr<SteamAppPropertyTable>>)
                value_ = v;
        },
        other.value_);
}

SteamAppProperty& SteamAppProperty::operator=(const SteamAppProperty& other)
{
    if (this != &other) {
        SteamAppProperty copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SteamAppProperty::~SteamAppProperty() = default;

void SteamAppProperty::SetValue(SteamAppPropertyValue value)
{
    value_ = std::monostate{};
    const std::size_t wanted = RepresentationOf(Type);
    if (value.index() == 0 || wanted == 0)
        throw ArgumentException(
            "A Steam appinfo property of type " + SteamAppPropertyTypeName(Type) + " cannot take this value.", "value");
    if (value.index() == wanted) {
        value_ = std::move(value);
        return;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        switch (Type) {
        case SteamAppPropertyType::Int32:
            value_ = ParseInteger<std::int32_t>(*text);
            return;
        case SteamAppPropertyType::Uint64:
            value_ = ParseInteger<std::uint64_t>(*text);
            return;
        case SteamAppPropertyType::Int64:
            value_ = ParseInteger<std::int64_t>(*text);
            return;
        case SteamAppPropertyType::Float:
            value_ = ParseFloat(*text);
            return;
        case SteamAppPropertyType::WString:
            value_ = Common::Utf16::FromUtf8(*text);
            return;
        default:
            return;
        }
    }
    if (const auto* wide = std::get_if<std::u16string>(&value); wide && Type == SteamAppPropertyType::String)
        value_ = Common::Utf16::ToUtf8(*wide);
}

const SteamAppPropertyTable* SteamAppProperty::AsTable() const noexcept
{
    if (Type != SteamAppPropertyType::Table)
        return nullptr;
    const auto* table = std::get_if<1>(&value_);
    return table ? table->get() : nullptr;
}

SteamAppPropertyTable* SteamAppProperty::AsTable() noexcept
{
    if (Type != SteamAppPropertyType::Table)
        return nullptr;
    auto* table = std::get_if<1>(&value_);
    return table ? table->get() : nullptr;
}

namespace {
template <class T, SteamAppPropertyType Wanted>
std::optional<T> TypedValue(SteamAppPropertyType type, const SteamAppPropertyValue& value) noexcept
{
    if (type != Wanted)
        return std::nullopt;
    if (const auto* v = std::get_if<T>(&value))
        return *v;
    return T{};
}
} // namespace

std::optional<std::string_view> SteamAppProperty::AsString() const noexcept
{
    if (Type != SteamAppPropertyType::String)
        return std::nullopt;
    if (const auto* v = std::get_if<std::string>(&value_))
        return std::string_view(*v);
    return std::string_view();
}

std::optional<std::u16string_view> SteamAppProperty::AsWString() const noexcept
{
    if (Type != SteamAppPropertyType::WString)
        return std::nullopt;
    if (const auto* v = std::get_if<std::u16string>(&value_))
        return std::u16string_view(*v);
    return std::u16string_view();
}

std::optional<std::int32_t> SteamAppProperty::AsInt32() const noexcept
{
    return TypedValue<std::int32_t, SteamAppPropertyType::Int32>(Type, value_);
}
std::optional<float> SteamAppProperty::AsFloat() const noexcept
{
    return TypedValue<float, SteamAppPropertyType::Float>(Type, value_);
}
std::optional<std::uint64_t> SteamAppProperty::AsUint64() const noexcept
{
    return TypedValue<std::uint64_t, SteamAppPropertyType::Uint64>(Type, value_);
}
std::optional<std::int64_t> SteamAppProperty::AsInt64() const noexcept
{
    return TypedValue<std::int64_t, SteamAppPropertyType::Int64>(Type, value_);
}
std::optional<SteamAppColor> SteamAppProperty::AsColor() const noexcept
{
    return TypedValue<SteamAppColor, SteamAppPropertyType::Color>(Type, value_);
}

namespace {
bool ValuesEqual(const SteamAppPropertyValue& a, const SteamAppPropertyValue& b)
{
    if (a.index() != b.index())
        return false;
    if (a.index() == 1) {
        const auto& ta = std::get<1>(a);
        const auto& tb = std::get<1>(b);
        if (!ta || !tb)
            return !ta && !tb;
        return *ta == *tb;
    }
    if (a.index() == 4) // bitwise, so that a NaN read from a file equals itself
        return std::memcmp(&std::get<4>(a), &std::get<4>(b), sizeof(float)) == 0;
    return a == b || std::visit(
                         [](const auto& x) {
                             using V = std::decay_t<decltype(x)>;
                             return std::is_same_v<V, std::monostate>;
                         },
                         a);
}
} // namespace

bool operator==(const SteamAppProperty& a, const SteamAppProperty& b)
{
    return a.Name == b.Name && a.Type == b.Type && ValuesEqual(a.value_, b.value_);
}

std::size_t SteamAppProperty::Hash() const noexcept
{
    std::size_t seed = std::hash<std::string>{}(Name);
    seed = Mix(seed, static_cast<std::size_t>(Type));
    switch (value_.index()) {
    case 1:
        seed = Mix(seed, std::get<1>(value_) ? std::get<1>(value_)->Hash() : 0);
        break;
    case 2:
        seed = Mix(seed, std::hash<std::string>{}(std::get<2>(value_)));
        break;
    case 3:
        seed = Mix(seed, static_cast<std::size_t>(static_cast<std::uint32_t>(std::get<3>(value_))));
        break;
    case 4: {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &std::get<4>(value_), sizeof bits);
        seed = Mix(seed, bits);
        break;
    }
    case 5:
        seed = Mix(seed, std::hash<std::u16string>{}(std::get<5>(value_)));
        break;
    case 6: {
        const SteamAppColor c = std::get<6>(value_);
        seed = Mix(seed, (std::size_t{c.A} << 24) | (std::size_t{c.R} << 16) | (std::size_t{c.G} << 8) | c.B);
        break;
    }
    case 7:
        seed = Mix(seed, static_cast<std::size_t>(std::get<7>(value_)));
        break;
    case 8:
        seed = Mix(seed, static_cast<std::size_t>(std::get<8>(value_)));
        break;
    default:
        break;
    }
    return seed;
}

const SteamAppProperty* SteamAppPropertyTable::Item(std::string_view key) const noexcept
{
    for (const SteamAppProperty& p : Properties)
        if (p.Name == key)
            return &p;
    return nullptr;
}

SteamAppProperty* SteamAppPropertyTable::Item(std::string_view key) noexcept
{
    for (SteamAppProperty& p : Properties)
        if (p.Name == key)
            return &p;
    return nullptr;
}

const SteamAppPropertyTable* SteamAppPropertyTable::Table(std::string_view key) const noexcept
{
    const SteamAppProperty* p = Item(key);
    return p ? p->AsTable() : nullptr;
}

SteamAppPropertyTable* SteamAppPropertyTable::Table(std::string_view key) noexcept
{
    SteamAppProperty* p = Item(key);
    return p ? p->AsTable() : nullptr;
}

SteamAppPropertyTable& SteamAppPropertyTable::GetOrAddTable(std::string_view key)
{
    if (SteamAppPropertyTable* existing = Table(key))
        return *existing;
    SteamAppProperty* p = Item(key);
    if (!p) {
        Properties.emplace_back(std::string(key), SteamAppPropertyType::Table,
                                std::make_unique<SteamAppPropertyTable>());
        return *Properties.back().AsTable();
    }
    p->Type = SteamAppPropertyType::Table;
    p->SetValue(std::make_unique<SteamAppPropertyTable>());
    return *p->AsTable();
}

std::optional<std::string_view> SteamAppPropertyTable::String(std::string_view key) const noexcept
{
    const SteamAppProperty* p = Item(key);
    return p ? p->AsString() : std::nullopt;
}

bool SteamAppPropertyTable::HasProperty(std::initializer_list<std::string_view> path) const noexcept
{
    const SteamAppPropertyTable* table = this;
    std::size_t index = 0;
    for (std::string_view key : path) {
        const SteamAppProperty* p = table->Item(key);
        if (!p)
            return false;
        if (++index == path.size())
            return true;
        table = p->AsTable();
        if (!table)
            return false;
    }
    return true;
}

bool SteamAppPropertyTable::SetPropertyValue(std::string_view key, SteamAppPropertyType type,
                                             SteamAppPropertyValue value)
{
    SteamAppProperty* p = Item(key);
    if (!p) {
        Properties.emplace_back(std::string(key), SteamAppPropertyType::_Invalid_, std::monostate{});
        p = &Properties.back();
    }
    const bool changed = p->Type != type || !ValuesEqual(p->Value(), value);
    if (p->Type != type) {
        p->Type = type;
        p->ClearValue();
    }
    p->SetValue(std::move(value));
    return changed;
}

bool SteamAppPropertyTable::SetPropertyValueFromText(std::string_view key, SteamAppPropertyType type, std::string text)
{
    SteamAppProperty* p = Item(key);
    if (!p) {
        Properties.emplace_back(std::string(key), SteamAppPropertyType::_Invalid_, std::monostate{});
        p = &Properties.back();
    }
    const auto* stored = std::get_if<std::string>(&p->Value());
    const bool changed = p->Type != type || !stored || *stored != text;
    if (p->Type != type) {
        p->Type = type;
        p->ClearValue();
    }
    p->SetValue(std::move(text));
    return changed;
}

std::size_t SteamAppPropertyTable::RemoveProperty(std::string_view key)
{
    return std::erase_if(Properties, [key](const SteamAppProperty& p) { return p.Name == key; });
}

void SteamAppPropertyTable::AppendDump(std::string& out, std::size_t depth) const
{
    const std::string indent(depth, '\t');
    for (const SteamAppProperty& p : Properties) {
        out += indent;
        out.push_back('"');
        AppendEscaped(out, p.Name);
        out.push_back('"');
        const SteamAppPropertyValue& v = p.Value();
        switch (p.Type) {
        case SteamAppPropertyType::Table:
            out += '\n';
            out += indent;
            out += "{\n";
            if (const SteamAppPropertyTable* child = p.AsTable())
                child->AppendDump(out, depth + 1);
            out += indent;
            out += "}\n";
            break;
        case SteamAppPropertyType::String:
        case SteamAppPropertyType::WString:
            out += "\t\t\"";
            if (const auto* s = std::get_if<std::string>(&v))
                AppendEscaped(out, *s);
            else if (const auto* w = std::get_if<std::u16string>(&v))
                AppendEscaped(out, Common::Utf16::ToUtf8(*w));
            out += "\"\n";
            break;
        case SteamAppPropertyType::Int32:
        case SteamAppPropertyType::Float:
        case SteamAppPropertyType::Color:
        case SteamAppPropertyType::Uint64:
        case SteamAppPropertyType::Int64:
            out += "\t\t\"";
            if (const auto* i = std::get_if<std::int32_t>(&v))
                out += std::to_string(*i);
            else if (const auto* f = std::get_if<float>(&v))
                AppendFloat(out, *f);
            else if (const auto* u = std::get_if<std::uint64_t>(&v))
                out += std::to_string(*u);
            else if (const auto* l = std::get_if<std::int64_t>(&v))
                out += std::to_string(*l);
            else if (const auto* c = std::get_if<SteamAppColor>(&v))
                out += "Color [A=" + std::to_string(c->A) + ", R=" + std::to_string(c->R) +
                       ", G=" + std::to_string(c->G) + ", B=" + std::to_string(c->B) + "]";
            out += "\"\n";
            break;
        default:
            throw NotImplementedException("The property type " + SteamAppPropertyTypeName(p.Type) + " is invalid.");
        }
    }
}

std::string SteamAppPropertyTable::ToString() const
{
    std::string out;
    AppendDump(out, 0);
    return out;
}

bool operator==(const SteamAppPropertyTable& a, const SteamAppPropertyTable& b)
{
    if (a.Properties.size() != b.Properties.size())
        return false;
    for (const SteamAppProperty& p : a.Properties) {
        bool found = false;
        for (const SteamAppProperty& q : b.Properties)
            if (p == q) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

std::size_t SteamAppPropertyTable::Hash() const noexcept
{
    std::size_t sum = Properties.size();
    for (const SteamAppProperty& p : Properties)
        sum += p.Hash() * 0x100000001b3ull; // addition: independent of order
    return sum;
}

} // namespace Veyra::SteamClient
