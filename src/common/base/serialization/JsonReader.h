// SPDX-License-Identifier: GPL-3.0-or-later
// The one JSON reader of outside text, for any nlohmann value type (ordered_json, json, or a type
// with its own allocator): nesting beyond a limit is refused while reading, and the time taken
// grows in step with the text (a member of a long object is found again in the logarithm of its
// size, whatever its name). nlohmann's own parse with a callback looks through the enclosing
// list after every object it ends, and ordered_json finds an object's member by a walk over the
// members before it, so both take time in the square of a long list or object; this reader builds
// the value itself from nlohmann's event interface instead. Duplicate members keep their first
// place and their last value, as nlohmann's own reader does. A value built within the limit can
// be copied and written (both recurse once per level) without running out of stack.
#pragma once

#include "common/base/serialization/SerializationExceptions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

// How deep the answers, records and files read from outside may nest: none of their formats uses
// more than a handful of levels, so deeper text is damage or an attack.
inline constexpr int JsonReadDepth = 64;

// The text of the failure for nesting deeper than `limit`.
std::string JsonDepthMessage(int limit);

// Nesting beyond the limit (a JsonException with JsonDepthMessage's text): told apart from
// malformed text by the readers that name the two differently.
class JsonDepthException : public JsonException
{
public:
    explicit JsonDepthException(int limit);
};

// What a typed read takes of a text, so that the reader builds only that: the members of an object
// that a record does not read are skipped as they are read, and so are the contents of a value of
// a kind its reader refuses whatever it holds (an object where a list is read, say). What nobody
// reads then costs no memory however large it is, and the typed read's outcome is the same.
struct JsonReadPlan {
    enum class Shape : unsigned char {
        Whole, // read as it is, everything in it
        Record, // an object whose members `Member` names
        List, // a list whose items `Items` reads
        Map, // an object whose every value `Items` reads
    };
    Shape Kind = Shape::Whole;
    // A record's member `name`: its plan, or null for a member the record does not read.
    const JsonReadPlan* (*Member)(std::string_view name, bool caseInsensitive, bool memberNames) = nullptr;
    const JsonReadPlan* Items = nullptr;
};

inline constexpr JsonReadPlan JsonReadWhole{};

// A plan and how the typed read matches member names (JsonOptions' CaseInsensitive and
// UseMemberNames).
struct JsonReadFilter {
    const JsonReadPlan* Plan = &JsonReadWhole;
    bool CaseInsensitive = false;
    bool MemberNames = false;
};

namespace JsonReaderDetail {

// Builds the value of a text from nlohmann's events. `maxDepth` counts the objects and lists
// open around a value: the root's own object is at depth 0, so `maxDepth` levels are accepted.
template <class Json>
class Builder
{
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;

    Builder(Json& root, int maxDepth, const JsonReadFilter& filter = {})
        : root_(root), maxDepth_(maxDepth), filter_(filter), next_(filter.Plan)
    {
    }

    bool null() { return Skipped() || Put(Json(nullptr)); }
    bool boolean(bool value) { return Skipped() || Put(Json(value)); }
    bool number_integer(number_integer_t value) { return Skipped() || Put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Skipped() || Put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return Skipped() || Put(Json(value)); }
    bool string(string_t& value) { return Skipped() || Put(Json(std::move(value))); }
    bool binary(binary_t& value)
    {
        if (Skipped())
            return true;
        Json bytes(Json::value_t::binary);
        *bytes.template get_ptr<binary_t*>() = std::move(value);
        return Put(std::move(bytes));
    }

    bool start_object(std::size_t)
    {
        if (SkippedOpen())
            return true;
        Open(Json::value_t::object);
        members_.emplace_back();
        return true;
    }

    bool key(string_t& name)
    {
        if (skipDepth_ > 0)
            return true;
        switch (plans_.back()->Kind) {
        case JsonReadPlan::Shape::Whole:
            next_ = &JsonReadWhole;
            break;
        case JsonReadPlan::Shape::Map:
            next_ = plans_.back()->Items;
            break;
        case JsonReadPlan::Shape::Record:
            next_ = plans_.back()->Member(name, filter_.CaseInsensitive, filter_.MemberNames);
            if (next_ == nullptr) {
                skipNext_ = true;
                return true;
            }
            break;
        case JsonReadPlan::Shape::List:
            // An object where a list is read: refused whatever it holds.
            skipNext_ = true;
            return true;
        }
        object_t& object = *open_.back()->template get_ptr<object_t*>();
        if constexpr (IsVectorObject) {
            // Kept in the order read (the members' own list), found again through an index of
            // their places ordered by name once the object has more than a few.
            auto& list = static_cast<MemberList&>(object);
            std::optional<Members>& index = members_.back();
            if (!index && list.size() >= SmallObject) {
                index.emplace(ByName{&list});
                for (std::size_t i = 0; i < list.size(); ++i)
                    index->insert(i);
            }
            if (!index) {
                for (auto& member : list) {
                    if (member.first == name) {
                        member_ = &member.second;
                        return true;
                    }
                }
                list.emplace_back(std::move(name), Json(nullptr));
            } else {
                list.emplace_back(std::move(name), Json(nullptr));
                const auto [place, added] = index->insert(list.size() - 1);
                if (!added) {
                    list.pop_back();
                    member_ = &list[*place].second;
                    return true;
                }
            }
            member_ = &list.back().second;
        } else {
            member_ = &object[std::move(name)];
        }
        return true;
    }

    bool end_object() { return Close(); }

    bool start_array(std::size_t)
    {
        if (SkippedOpen())
            return true;
        Open(Json::value_t::array);
        members_.emplace_back();
        return true;
    }

    bool end_array() { return Close(); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& failure)
    {
        throw failure;
    }

private:
    // ordered_map is a list of members; std::map and the like find a member themselves.
    using MemberList = std::vector<typename object_t::value_type, typename object_t::allocator_type>;
    static constexpr bool IsVectorObject = std::is_base_of_v<MemberList, object_t>;
    static constexpr std::size_t SmallObject = 16;
    // Orders places of a member list by the names there (no copy of a name is kept).
    struct ByName {
        const MemberList* list;
        bool operator()(std::size_t a, std::size_t b) const { return (*list)[a].first < (*list)[b].first; }
    };
    using Members = std::set<std::size_t, ByName>;

    // Where the next value goes: the root, the end of the open list, or the member just named.
    Json* Place(Json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool Put(Json&& value)
    {
        Place(std::move(value));
        return true;
    }

    // The plan of the value about to be read: an item's from its list, a member's from key().
    const JsonReadPlan* NextPlan()
    {
        if (open_.empty() || !open_.back()->is_array())
            return next_;
        const JsonReadPlan* list = plans_.back();
        if (list->Kind == JsonReadPlan::Shape::Whole)
            return &JsonReadWhole;
        // A list where a record or a map is read is refused whatever it holds.
        return list->Kind == JsonReadPlan::Shape::List ? list->Items : nullptr;
    }

    // Whether a value that opens nothing is passed over: inside a skipped value, or skipped itself.
    bool Skipped()
    {
        if (skipDepth_ > 0)
            return true;
        if (skipNext_) {
            skipNext_ = false;
            return true;
        }
        if (NextPlan() == nullptr)
            return true;
        return false;
    }

    // The same for a value that opens an object or a list, whose end Close() then passes over.
    bool SkippedOpen()
    {
        if (skipDepth_ == 0 && !skipNext_ && NextPlan() != nullptr)
            return false;
        skipNext_ = false;
        ++skipDepth_;
        // Skipped nesting counts too: text nested too deep is refused whoever reads it.
        if (static_cast<int>(open_.size() + skipDepth_) > maxDepth_)
            throw JsonDepthException(maxDepth_);
        return true;
    }

    bool Close()
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        members_.pop_back();
        open_.pop_back();
        plans_.pop_back();
        return true;
    }

    void Open(typename Json::value_t kind)
    {
        if (static_cast<int>(open_.size()) >= maxDepth_)
            throw JsonDepthException(maxDepth_);
        const JsonReadPlan* plan = NextPlan();
        open_.push_back(Place(Json(kind)));
        plans_.push_back(plan);
    }

    Json& root_;
    const int maxDepth_;
    const JsonReadFilter filter_;
    std::vector<Json*> open_;
    std::vector<const JsonReadPlan*> plans_; // the plan of each open object or list
    std::vector<std::optional<Members>> members_; // one per open object or list (none for lists)
    Json* member_ = nullptr;
    // The plan of the next value of an object (set by key()) or of the root.
    const JsonReadPlan* next_;
    // The next value is passed over (a member nobody reads), and how many objects and lists are
    // open inside a value being passed over.
    bool skipNext_ = false;
    std::size_t skipDepth_ = 0;
};

} // namespace JsonReaderDetail

// Whether /* */ and // comments are skipped as white space (files people edit by hand) or are
// malformed text (answers and records).
enum class JsonComments { Refused, Skipped };

// Reads JSON text (no trailing commas, nothing after the value) nested at most `maxDepth` levels.
// Malformed text fails with JsonException (nlohmann's text), deeper nesting with
// JsonDepthException.
template <class Json>
Json ParseJsonWithin(std::string_view text, int maxDepth, JsonComments comments = JsonComments::Refused,
                     const JsonReadFilter& filter = {})
{
    Json root;
    JsonReaderDetail::Builder<Json> builder(root, maxDepth, filter);
    try {
        // The JSON parser alone (Json::sax_parse would build the binary formats' readers too,
        // which need a text type convertible from std::string).
        nlohmann::detail::parser<Json, decltype(nlohmann::detail::input_adapter(text.begin(), text.end()))>(
            nlohmann::detail::input_adapter(text.begin(), text.end()), nullptr, true, comments == JsonComments::Skipped)
            .sax_parse(&builder, true);
    } catch (const nlohmann::json::exception& failure) {
        throw JsonException(failure.what());
    }
    return root;
}

// The same, giving a discarded value (is_discarded()) for malformed text and for nesting deeper
// than `maxDepth`, for the readers that answer both alike.
template <class Json>
Json ParseJsonWithinOrDiscarded(std::string_view text, int maxDepth, JsonComments comments = JsonComments::Refused)
{
    try {
        return ParseJsonWithin<Json>(text, maxDepth, comments);
    } catch (const JsonException&) {
        return Json(Json::value_t::discarded);
    }
}

} // namespace Veyra::Common
