// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of settings records, driven by their field lists.
//
// Writing: indented with two spaces per level and "\n" line breaks; a property as `"Name": value`;
// empty containers as `{}` and `[]`; every field in field-list order, null and default values
// included; only the quotation mark, the reverse solidus and control characters escaped (all
// other text written as itself); doubles in the shortest form that reads back to the same value
// (the .NET "R" form: "0.8", "150", "1E+15", "1E-05"); enumerations as member names (a value
// without a member as its number); date-times with offset as ISO 8601 ("0001-01-01T00:00:00+00:00",
// with only the fraction digits the value needs).
//
// Reading: strict JSON (no comments, no trailing commas, nesting up to 64 levels); names
// matched case-sensitively; unknown names skipped; a missing name keeps the constructor's value;
// enumerations from a member name or an integer (one that no member has is reset, see
// SettingsOutOfRangeException); JSON null for a flag, number, enumeration or date-time is a
// failure. Every failure is a SettingsJsonException; one that lies in a member
// names the member and what it must hold.
//
// This header declares; the codecs and the record functions are defined in SettingsJsonCodecs.h,
// which only the code that instantiates them includes (the settings classes' .cpp files through
// SettingsStoreDefinitions.h), so that the rest of the program never parses the JSON library.
#pragma once

#include "common/core/settings/SettingsFields.h"

#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Client {

using SettingsJsonDocument = nlohmann::ordered_json;

// A settings text that is not valid JSON, or JSON that does not fit the record.
class SettingsJsonException : public Veyra::Common::Exception
{
public:
    explicit SettingsJsonException(std::string message);
    std::string_view TypeFullName() const noexcept override;

    // The member whose value does not fit, from the model down ("GPU",
    // "WindowSizePositions[\"Main\"].X", "MessageBoxDontPrompts[2]"); empty when the failure lies
    // in the text as a whole.
    const std::string& MemberPath() const noexcept { return memberPath_; }
    // What that member must hold ("true or false", "an integer from 0 to 255", ...); empty
    // with the member path.
    const std::string& Expected() const noexcept { return expected_; }

    // While the failure passes out of a value: puts the value's place in its container in front
    // of the path (a member name, or a "[...]" element), and sets what the value must hold unless
    // an inner value has already.
    void AddMemberContext(std::string_view segment, std::string_view expected);

private:
    std::string memberPath_;
    std::string expected_;
};

// A value of the right JSON kind that lies outside what its member may hold: a number that no
// member of the enumeration has (a name that none has is a mistyped value, which fails the
// file). Reading a record does not fail for it: the member keeps its default and the reset is
// noted (see SettingsValueResets).
class SettingsOutOfRangeException final : public SettingsJsonException
{
public:
    using SettingsJsonException::SettingsJsonException;
};

// Notes, while it lives, the members that a read on this thread reset to their defaults because
// their values were out of range (SettingsOutOfRangeException), by their names in the file. Reads
// without one reset the same way, unnoted. Scopes nest; the innermost one notes.
class SettingsValueResets
{
public:
    SettingsValueResets();
    ~SettingsValueResets();
    SettingsValueResets(const SettingsValueResets&) = delete;
    SettingsValueResets& operator=(const SettingsValueResets&) = delete;

    const std::vector<std::string>& Members() const noexcept { return members_; }
    // Called by the record reader (and the range checks of the models).
    static void Note(std::string member);

private:
    std::vector<std::string> members_;
    SettingsValueResets* outer_ = nullptr;
};

// The range check of a number a model holds: a value outside [low, high] (or not a number at
// all) becomes the member's default, and the reset is noted under `name`.
template <typename M, typename V>
void KeepSettingInRange(M& model, V M::*member, V low, V high, std::string_view name)
{
    V& value = model.*member;
    if (!(value >= low && value <= high)) {
        value = M().*member;
        SettingsValueResets::Note(std::string(name));
    }
}

// Protects the secret fields (the proxy password) in the settings files. Installed by the host
// at start-up; used from any thread.
class ISettingsSecretProtector
{
public:
    virtual ~ISettingsSecretProtector() = default;
    // The protected form of the secret's UTF-8 bytes.
    virtual QByteArray Protect(const QByteArray& plain) = 0;
    // The secret's UTF-8 bytes, or nothing when the bytes are no protected form that this user
    // on this machine can open.
    virtual std::optional<QByteArray> Unprotect(const QByteArray& protectedBytes) = 0;
};

// Null uninstalls. Without a protector a secret is written as null (never in clear) and a stored
// value is read as the secret itself, so the host installs it before it loads a settings class
// with a secret: a protected value read without it would be taken for the secret and sealed
// again at the next save.
void SetSettingsSecretProtector(std::shared_ptr<ISettingsSecretProtector> protector);
std::shared_ptr<ISettingsSecretProtector> GetSettingsSecretProtector();

// File: the form stored on disk (secrets protected). Comparison: a deterministic form with the
// secrets in clear, used only in memory to tell whether two records hold the same settings.
enum class SettingsJsonMode { File, Comparison };

class SettingsJsonWriter
{
public:
    explicit SettingsJsonWriter(SettingsJsonMode mode = SettingsJsonMode::File) : mode_(mode) {}

    SettingsJsonMode Mode() const noexcept { return mode_; }

    void StartObject();
    void EndObject();
    void StartArray();
    void EndArray();
    void PropertyName(std::string_view utf8);
    void String(std::string_view utf8);
    void String(const QString& text);
    void Null();
    void Bool(bool value);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    // Fails with SettingsJsonException for NaN and infinities, which JSON cannot hold.
    void Double(double value);

    const std::string& Output() const noexcept { return out_; }
    std::string TakeOutput() { return std::move(out_); }

private:
    struct Frame {
        bool Array;
        std::size_t Count;
    };
    void BeforeValue();
    void NewLine();
    void Escaped(std::string_view utf8);

    SettingsJsonMode mode_;
    std::vector<Frame> stack_;
    bool afterName_ = false;
    std::string out_;
};

// The .NET shortest round-trip text of a finite double.
std::string FormatSettingsDouble(double value);
// "yyyy-MM-ddTHH:mm:ss[.fffffff]±HH:mm", fraction digits trimmed.
std::string FormatSettingsDateTimeOffset(const Veyra::Common::DateTimeOffset& value);
// ISO 8601: a date, optionally "T" with hours and minutes, seconds and a fraction (up to 16
// digits), and "Z" or an offset "±HH" / "±HH:mm"; without an offset the local zone's.
// SettingsJsonException otherwise.
Veyra::Common::DateTimeOffset ParseSettingsDateTimeOffset(std::string_view text);

// Strict parse of a whole text (a leading UTF-8 byte-order mark is skipped).
SettingsJsonDocument ParseSettingsJson(std::string_view utf8);

[[noreturn]] void ThrowSettingsJson(std::string message);

template <SettingsRecord R>
void WriteSettingsRecord(SettingsJsonWriter& writer, const R& record);
// Assigns every field named in the JSON object; the others keep their values.
template <SettingsRecord R>
void ReadSettingsRecord(const SettingsJsonDocument& json, R& record);

} // namespace Veyra::Zentrix::Client
