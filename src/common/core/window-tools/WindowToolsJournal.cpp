// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/WindowToolsJournal.h"

#include "common/base/serialization/JsonReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Veyra::Zentrix::Client::WindowTools {

using nlohmann::ordered_json;

namespace {

// Turns the engine's restore points into JSON text and back. EncodeJournal builds one object from
// the window and process lists, and DecodeJournal walks the same keys in reverse, so a key added
// to an encoder needs its counterpart in the matching decoder. The decoding helpers signal bad
// input by throwing, and DecodeJournal alone catches, which makes decoding all or nothing: one bad
// entry rejects the whole text. WithinJournalBounds lets a caller check a journal and its encoded
// size against limits shared with the decoder.
constexpr int kJournalVersion = 1;

// Writes the restore point only; Options, KeepBelow and Paused are left out, so a decoded record
// has their defaults. The optional fields are written as null rather than omitted, because
// DecodeWindow looks up every key with at(), which throws on a missing one.
ordered_json EncodeWindow(const WindowRecord& w)
{
    ordered_json j;
    j["handle"] = w.Handle;
    j["pid"] = w.ProcessId;
    j["start"] = w.StartTime;
    j["motif"] = w.Motif ? ordered_json(*w.Motif) : ordered_json(nullptr);
    j["above"] = w.Above;
    j["below"] = w.Below;
    j["maxVert"] = w.MaximizedVert;
    j["maxHorz"] = w.MaximizedHorz;
    j["fullscreen"] = w.Fullscreen;
    j["opacity"] = w.Opacity ? ordered_json(*w.Opacity) : ordered_json(nullptr);
    j["inputEmpty"] = w.InputShapeEmpty;
    j["bounds"] = {w.Bounds.X, w.Bounds.Y, w.Bounds.Width, w.Bounds.Height};
    j["client"] = {w.ClientWidth, w.ClientHeight};
    j["visible"] = w.Visible;
    return j;
}

ordered_json EncodeProcess(const ProcessRecord& p)
{
    ordered_json j;
    j["pid"] = p.ProcessId;
    j["start"] = p.StartTime;
    j["priorityChanged"] = p.PriorityChanged;
    ordered_json nice = ordered_json::array();
    // Each thread becomes a three-number array, so thread 812 with nice 5 started at 9000 is
    // written as [812,5,9000]. The order matters, since DecodeProcess reads the entries by
    // position.
    for (const auto& [tid, saved] : p.SavedNice)
        nice.push_back({tid, saved.Nice, saved.StartTime});
    j["nice"] = nice;
    ordered_json mute = ordered_json::array();
    for (const auto& [stream, muted] : p.MuteStates)
        mute.push_back({{"stream", stream}, {"muted", muted}});
    j["mute"] = mute;
    // Written only when set; a missing key decodes to the field's default of false.
    if (p.MutePending)
        j["mutePending"] = true;
    return j;
}

// Checks the JSON type before converting, because the library's get converts between number types:
// 1.9 read as int would become 1 and pass for a valid version. A missing key throws from at().
template <typename T>
T Get(const ordered_json& j, const char* key)
{
    const auto& value = j.at(key);
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throw std::invalid_argument(std::string(key) + " is not true or false");
    } else {
        if (!value.is_number_integer())
            throw std::invalid_argument(std::string(key) + " is not a whole number");
    }
    return value.get<T>();
}

// The value is compared as 64 bits before it is narrowed. 4294967295 is accepted, while 4294967296
// would wrap to 0 and is refused, as are negative numbers and fractions.
std::uint32_t GetU32(const ordered_json& j, const char* key)
{
    const auto& value = j.at(key);
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu)
        throw std::invalid_argument(std::string(key) + " is out of range");
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

// Takes the value itself rather than a key, so that it also serves array elements; what only names
// the field in the error text. Negative values are valid here, as window positions and nice values
// can be below zero.
std::int32_t ToI32(const ordered_json& value, const char* what)
{
    if (!value.is_number_integer())
        throw std::invalid_argument(std::string(what) + " is not a whole number");
    const auto v = value.get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument(std::string(what) + " is out of range");
    return static_cast<std::int32_t>(v);
}

WindowRecord DecodeWindow(const ordered_json& j)
{
    if (!j.is_object())
        throw std::invalid_argument("a window entry is not an object");
    WindowRecord w;
    w.Handle = GetU32(j, "handle");
    w.ProcessId = GetU32(j, "pid");
    // Start times are 64-bit, so GetU32 would refuse large ones; only the sign and type are
    // checked.
    if (!j.at("start").is_number_unsigned())
        throw std::invalid_argument("start is out of range");
    w.StartTime = j.at("start").get<std::uint64_t>();
    const auto& motif = j.at("motif");
    // Null means that the window had no hints at capture, which is kept distinct from five zero
    // words.
    if (!motif.is_null()) {
        if (!motif.is_array() || motif.size() != 5)
            throw std::invalid_argument("motif is not five numbers");
        std::array<std::uint32_t, 5> hints{};
        for (std::size_t i = 0; i < 5; ++i) {
            if (!motif[i].is_number_unsigned() || motif[i].get<std::uint64_t>() > 0xFFFFFFFFu)
                throw std::invalid_argument("motif is out of range");
            hints[i] = static_cast<std::uint32_t>(motif[i].get<std::uint64_t>());
        }
        w.Motif = hints;
    }
    w.Above = Get<bool>(j, "above");
    w.Below = Get<bool>(j, "below");
    w.MaximizedVert = Get<bool>(j, "maxVert");
    w.MaximizedHorz = Get<bool>(j, "maxHorz");
    w.Fullscreen = Get<bool>(j, "fullscreen");
    // The key must be present even when the window had no opacity set; null leaves the field
    // empty.
    if (!j.at("opacity").is_null())
        w.Opacity = GetU32(j, "opacity");
    w.InputShapeEmpty = Get<bool>(j, "inputEmpty");
    const auto& bounds = j.at("bounds");
    if (!bounds.is_array() || bounds.size() != 4)
        throw std::invalid_argument("bounds is not four numbers");
    w.Bounds = {ToI32(bounds[0], "bounds"), ToI32(bounds[1], "bounds"), ToI32(bounds[2], "bounds"),
                ToI32(bounds[3], "bounds")};
    const auto& client = j.at("client");
    if (!client.is_array() || client.size() != 2)
        throw std::invalid_argument("client is not two numbers");
    w.ClientWidth = ToI32(client[0], "client");
    w.ClientHeight = ToI32(client[1], "client");
    w.Visible = Get<bool>(j, "visible");
    return w;
}

ProcessRecord DecodeProcess(const ordered_json& j)
{
    if (!j.is_object())
        throw std::invalid_argument("a process entry is not an object");
    ProcessRecord p;
    p.ProcessId = GetU32(j, "pid");
    if (!j.at("start").is_number_unsigned())
        throw std::invalid_argument("start is out of range");
    p.StartTime = j.at("start").get<std::uint64_t>();
    p.PriorityChanged = Get<bool>(j, "priorityChanged");
    const auto& nice = j.at("nice");
    if (!nice.is_array() || nice.size() > kJournalMaxEntries)
        throw std::invalid_argument("nice is not a list");
    for (const auto& entry : nice) {
        // Thread, nice value and the thread's start time; journals written before the start time
        // was recorded hold pairs.
        if (!entry.is_array() || entry.size() < 2 || entry.size() > 3)
            throw std::invalid_argument("a nice entry is not a thread with its value");
        SavedThread saved;
        saved.Nice = ToI32(entry[1], "nice");
        // The range of nice values on Linux; 19 is accepted and 20 is refused.
        if (saved.Nice < -20 || saved.Nice > 19)
            throw std::invalid_argument("nice is out of range");
        // With a pair such as [812,5], StartTime stays 0, which marks the start as unknown.
        if (entry.size() == 3) {
            if (!entry[2].is_number_unsigned())
                throw std::invalid_argument("a thread's start is out of range");
            saved.StartTime = entry[2].get<std::uint64_t>();
        }
        // If a thread number is listed twice, the later entry replaces the earlier one.
        p.SavedNice[ToI32(entry[0], "thread")] = saved;
    }
    const auto& mute = j.at("mute");
    if (!mute.is_array() || mute.size() > kJournalMaxEntries)
        throw std::invalid_argument("mute is not a list");
    for (const auto& entry : mute) {
        if (!entry.is_object() || !entry.at("stream").is_string())
            throw std::invalid_argument("a mute entry has no stream");
        p.MuteStates[entry.at("stream").get<std::string>()] = Get<bool>(entry, "muted");
    }
    // Absent from journals that never held a pending mute.
    if (j.contains("mutePending"))
        p.MutePending = Get<bool>(j, "mutePending");
    return p;
}

} // namespace

// Applies no limits itself: the caller needs the finished text to pass its size to
// WithinJournalBounds. An empty journal still gives a full object,
// {"version":1,"windows":[],"processes":[]}.
std::string EncodeJournal(const Journal& journal)
{
    ordered_json root;
    root["version"] = kJournalVersion;
    root["windows"] = ordered_json::array();
    for (const auto& w : journal.Windows)
        root["windows"].push_back(EncodeWindow(w));
    root["processes"] = ordered_json::array();
    for (const auto& p : journal.Processes)
        root["processes"].push_back(EncodeProcess(p));
    // Compact: a game of thousands of threads journals every one of them.
    return root.dump();
}

// The limits are inclusive, with the same comparison as in the decoder: a list of 4,194,304
// entries passes and one of 4,194,305 does not. The lists inside each process are checked too,
// since DecodeProcess refuses the journal over any of them.
bool WithinJournalBounds(const Journal& journal, std::size_t encodedSize)
{
    if (encodedSize > kJournalMaxBytes || journal.Windows.size() > kJournalMaxEntries ||
        journal.Processes.size() > kJournalMaxEntries)
        return false;
    return std::none_of(journal.Processes.begin(), journal.Processes.end(), [](const ProcessRecord& p) {
        return p.SavedNice.size() > kJournalMaxEntries || p.MuteStates.size() > kJournalMaxEntries;
    });
}

JournalDecodeResult DecodeJournal(std::string_view text)
{
    try {
        const auto root = Veyra::Common::ParseJsonWithin<ordered_json>(text, Veyra::Common::JsonReadDepth);
        // The object test comes first so that other JSON, such as a bare list, gets this message.
        // An object without a version throws in Get instead and is reported by the handler below.
        if (!root.is_object() || Get<int>(root, "version") != kJournalVersion)
            return {std::nullopt, "not a window tool journal of this version"};
        const auto& windows = root.at("windows");
        const auto& processes = root.at("processes");
        // List sizes are checked before any entry is decoded, so an overlong list costs no record
        // building.
        if (!windows.is_array() || !processes.is_array() || windows.size() > kJournalMaxEntries ||
            processes.size() > kJournalMaxEntries)
            return {std::nullopt, "the journal's lists are missing or too long"};
        // Records collect in a local journal that is handed over only after the last entry has
        // decoded, so a caller never receives a partial list.
        Journal journal;
        for (const auto& w : windows)
            journal.Windows.push_back(DecodeWindow(w));
        for (const auto& p : processes)
            journal.Processes.push_back(DecodeProcess(p));
        return {std::move(journal), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("unreadable journal: ") + e.what()};
    }
}

} // namespace Veyra::Zentrix::Client::WindowTools
