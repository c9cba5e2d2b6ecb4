// SPDX-License-Identifier: GPL-3.0-or-later
// Process start parameters as they cross the process boundary (one process asking another, for
// example the elevated one, to start a program), their packable record and its compact form.
//
// ProcessStartInfoPackable: 21 members, compact header 21 then the members in order (the three
// optional code pages and three redirection flags one 27-byte block, the parent window handle and
// the error-dialog flag one 9-byte block, the environment as a map of text to optional text, the
// argument list as a list of texts). Texts are absent rather than empty. The default packable
// stands for "no start parameters". Compact form only; the text form never shows a member.
//
// Codecs: ProcessStartInfoFormatter for ProcessStartInfo (255 for absent; a form holding the
// default packable reads as absent), for ProcessStartInfoPackable (the default packable is 255)
// and for std::optional<ProcessStartInfoPackable> (absent or default: 255). Rebuilding start
// parameters fails with NotSupportedException / ArgumentOutOfRangeException for an unknown code
// page and InvalidEnumArgumentException for a window style outside 0..3; reading starts nothing.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/system/Exceptions.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Common {

enum class ProcessWindowStyle : std::int32_t {
    Normal = 0,
    Hidden = 1,
    Minimized = 2,
    Maximized = 3,
};

// An enumeration value without a member: "The value of argument '<name>' (<value>) is invalid for
// Enum type '<type>'." (parameter <name>).
class InvalidEnumArgumentException : public ArgumentException
{
public:
    InvalidEnumArgumentException(std::string paramName, std::int64_t value, std::string_view enumName);
    std::string_view TypeFullName() const noexcept override;
};

using EnvironmentVariables = std::map<std::string, std::optional<std::string>>;

// The environment of the calling process (a snapshot).
EnvironmentVariables CurrentProcessEnvironment();

// Whether a code page names a text encoding this system can map (the Windows code pages, the
// Unicode forms and ASCII).
bool IsKnownCodePage(std::int32_t codePage) noexcept;

// What a program is started with. Texts are empty when unset; code pages are absent when no
// encoding is set for that stream.
class ProcessStartInfo
{
public:
    std::string Verb;
    bool UseShellExecute = false;
    std::string UserName;
    std::optional<std::int32_t> StandardOutputEncoding;
    std::optional<std::int32_t> StandardInputEncoding;
    std::optional<std::int32_t> StandardErrorEncoding;
    bool RedirectStandardOutput = false;
    bool RedirectStandardInput = false;
    bool RedirectStandardError = false;
    std::string PasswordInClearText;
    bool LoadUserProfile = false;
    std::string FileName;
    std::int64_t ErrorDialogParentHandle = 0;
    bool ErrorDialog = false;
    std::string Domain;
    bool CreateNoWindow = false;
    std::string Arguments;
    std::vector<std::string> ArgumentList;
    ProcessWindowStyle WindowStyle = ProcessWindowStyle::Normal;
    std::string WorkingDirectory;

    // The environment the program gets: on first use a copy of the calling process's environment,
    // which callers may then change.
    EnvironmentVariables& Environment();
    // The same without filling: the environment set so far, or the calling process's one.
    EnvironmentVariables EnvironmentOrCurrent() const;
    bool HasEnvironment() const noexcept { return environment_.has_value(); }

private:
    std::optional<EnvironmentVariables> environment_;
};

struct ProcessStartInfoPackable {
    std::optional<std::string> Verb;
    bool UseShellExecute = false;
    std::optional<std::string> UserName;
    std::optional<std::int32_t> StandardOutputEncoding;
    std::optional<std::int32_t> StandardInputEncoding;
    std::optional<std::int32_t> StandardErrorEncoding;
    bool RedirectStandardOutput = false;
    bool RedirectStandardInput = false;
    bool RedirectStandardError = false;
    std::optional<std::string> PasswordInClearText;
    bool LoadUserProfile = false;
    std::optional<std::string> FileName;
    std::int64_t ErrorDialogParentHandle = 0;
    bool ErrorDialog = false;
    std::optional<EnvironmentVariables> Environment;
    std::optional<std::string> Domain;
    bool CreateNoWindow = false;
    std::optional<std::string> Arguments;
    std::optional<std::vector<std::string>> ArgumentList;
    ProcessWindowStyle WindowStyle = ProcessWindowStyle::Normal;
    std::optional<std::string> WorkingDirectory;

    // Texts as given (empty ones absent), code pages, flags and numbers, the whole environment
    // the program would get, and the argument list (never absent).
    static ProcessStartInfoPackable From(const ProcessStartInfo& info);
    // New start parameters from these members: the argument list when it has elements, else the
    // arguments text; the environment of the calling process with the carried variables set.
    ProcessStartInfo ToProcessStartInfo() const;

    bool IsDefault() const;
    // "ProcessStartInfoPackable { }", whatever the members hold.
    std::string ToString() const;

    static constexpr std::string_view TypeName = "ProcessStartInfoPackable";
    static constexpr auto Fields =
        std::make_tuple(Field("Verb", &ProcessStartInfoPackable::Verb, NoText),
                        Field("UseShellExecute", &ProcessStartInfoPackable::UseShellExecute, NoText),
                        Field("UserName", &ProcessStartInfoPackable::UserName, NoText),
                        Field("StandardOutputEncoding", &ProcessStartInfoPackable::StandardOutputEncoding, NoText),
                        Field("StandardInputEncoding", &ProcessStartInfoPackable::StandardInputEncoding, NoText),
                        Field("StandardErrorEncoding", &ProcessStartInfoPackable::StandardErrorEncoding, NoText),
                        Field("RedirectStandardOutput", &ProcessStartInfoPackable::RedirectStandardOutput, NoText),
                        Field("RedirectStandardInput", &ProcessStartInfoPackable::RedirectStandardInput, NoText),
                        Field("RedirectStandardError", &ProcessStartInfoPackable::RedirectStandardError, NoText),
                        Field("PasswordInClearText", &ProcessStartInfoPackable::PasswordInClearText, NoText),
                        Field("LoadUserProfile", &ProcessStartInfoPackable::LoadUserProfile, NoText),
                        Field("FileName", &ProcessStartInfoPackable::FileName, NoText),
                        Field("ErrorDialogParentHandle", &ProcessStartInfoPackable::ErrorDialogParentHandle, NoText),
                        Field("ErrorDialog", &ProcessStartInfoPackable::ErrorDialog, NoText),
                        Field("Environment", &ProcessStartInfoPackable::Environment, NoText),
                        Field("Domain", &ProcessStartInfoPackable::Domain, NoText),
                        Field("CreateNoWindow", &ProcessStartInfoPackable::CreateNoWindow, NoText),
                        Field("Arguments", &ProcessStartInfoPackable::Arguments, NoText),
                        Field("ArgumentList", &ProcessStartInfoPackable::ArgumentList, NoText),
                        Field("WindowStyle", &ProcessStartInfoPackable::WindowStyle, NoText),
                        Field("WorkingDirectory", &ProcessStartInfoPackable::WorkingDirectory, NoText));

    friend bool operator==(const ProcessStartInfoPackable& a, const ProcessStartInfoPackable& b)
    {
        return FieldsEqual(a, b);
    }
};

namespace Detail {

// The record form of the packable, reachable although ValueCodec<ProcessStartInfoPackable> is
// the formatter (which writes the default packable as 255).
struct ProcessStartInfoPackableForm : ProcessStartInfoPackable {
};

} // namespace Detail

struct ProcessStartInfoFormatter {
    using Form = ValueCodec<Detail::ProcessStartInfoPackableForm>;

    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r);

    static void WritePackable(CompactWriter& w, const ProcessStartInfoPackable& v);
    // A new packable (255: the default one).
    static ProcessStartInfoPackable ReadPackable(CompactReader& r);

    // Start parameters: written as their packable; an absent value (255) or the default packable
    // reads as ProcessStartInfo().
    static void WriteCompact(CompactWriter& w, const ProcessStartInfo& v)
    {
        WritePackable(w, ProcessStartInfoPackable::From(v));
    }
    static void ReadCompact(CompactReader& r, ProcessStartInfo& v);
};

template <>
struct ValueCodec<ProcessStartInfo> : ProcessStartInfoFormatter {
};

template <>
struct ValueCodec<std::optional<ProcessStartInfo>> {
    static void WriteCompact(CompactWriter& w, const std::optional<ProcessStartInfo>& v);
    static void ReadCompact(CompactReader& r, std::optional<ProcessStartInfo>& v);
};

template <>
struct ValueCodec<ProcessStartInfoPackable> {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r) { return ProcessStartInfoFormatter::TryReadCompactNull(r); }
    static void WriteCompact(CompactWriter& w, const ProcessStartInfoPackable& v)
    {
        ProcessStartInfoFormatter::WritePackable(w, v);
    }
    static void ReadCompact(CompactReader& r, ProcessStartInfoPackable& v)
    {
        v = ProcessStartInfoFormatter::ReadPackable(r);
    }
};

template <>
struct ValueCodec<std::optional<ProcessStartInfoPackable>> {
    static void WriteCompact(CompactWriter& w, const std::optional<ProcessStartInfoPackable>& v);
    static void ReadCompact(CompactReader& r, std::optional<ProcessStartInfoPackable>& v);
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Detail::ProcessStartInfoPackableForm);
