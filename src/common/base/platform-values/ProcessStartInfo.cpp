// SPDX-License-Identifier: GPL-3.0-or-later
// Start parameters to and from their packable, and the packable's codecs.
#include "common/base/platform-values/ProcessStartInfo.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace Veyra::Common {

namespace {

std::optional<std::string> Present(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Code pages of the encodings the system maps: the Unicode forms, ASCII, the ISO, Windows, DOS,
// Mac, EBCDIC and East Asian code pages. Sorted.
constexpr std::array<std::int32_t, 140> KnownCodePages{
    37,    437,   500,   708,   720,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,
    864,   865,   866,   869,   870,   874,   875,   932,   936,   949,   950,   1026,  1047,  1140,  1141,  1142,
    1143,  1144,  1145,  1146,  1147,  1148,  1149,  1200,  1201,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
    1257,  1258,  1361,  10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10010, 10017, 10021, 10029,
    10079, 10081, 10082, 12000, 12001, 20000, 20001, 20002, 20003, 20004, 20005, 20105, 20106, 20107, 20108, 20127,
    20261, 20269, 20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20423, 20424, 20833, 20838, 20866,
    20871, 20880, 20905, 20924, 20932, 20936, 20949, 21025, 21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597,
    28598, 28599, 28603, 28605, 29001, 38598, 50220, 50221, 50222, 50225, 50227, 51932, 51936, 51949, 52936, 54936,
    57002, 57003, 57004, 57005, 57006, 57007, 57008, 57009, 57010, 57011, 65000, 65001};

static_assert(std::is_sorted(KnownCodePages.begin(), KnownCodePages.end()));

void CheckCodePage(const std::optional<std::int32_t>& codePage)
{
    if (!codePage)
        return;
    if (*codePage < 0 || *codePage > 65535)
        throw ArgumentOutOfRangeException("codepage", "Valid values are between 0 and 65535, inclusive.");
    if (!IsKnownCodePage(*codePage))
        throw NotSupportedException(fmt::format("No data is available for encoding {}. For information on defining "
                                                "a custom encoding, see the documentation for the "
                                                "Encoding.RegisterProvider method.",
                                                *codePage));
}

} // namespace

InvalidEnumArgumentException::InvalidEnumArgumentException(std::string paramName, std::int64_t value,
                                                           std::string_view enumName)
    : ArgumentException(
          fmt::format("The value of argument '{}' ({}) is invalid for Enum type '{}'.", paramName, value, enumName),
          paramName)
{
}

std::string_view InvalidEnumArgumentException::TypeFullName() const noexcept
{
    return "System.ComponentModel.InvalidEnumArgumentException";
}

bool IsKnownCodePage(std::int32_t codePage) noexcept
{
    // 0 is the default encoding.
    return codePage == 0 || std::binary_search(KnownCodePages.begin(), KnownCodePages.end(), codePage);
}

EnvironmentVariables& ProcessStartInfo::Environment()
{
    if (!environment_)
        environment_ = CurrentProcessEnvironment();
    return *environment_;
}

EnvironmentVariables ProcessStartInfo::EnvironmentOrCurrent() const
{
    return environment_ ? *environment_ : CurrentProcessEnvironment();
}

ProcessStartInfoPackable ProcessStartInfoPackable::From(const ProcessStartInfo& info)
{
    ProcessStartInfoPackable p;
    p.Verb = Present(info.Verb);
    p.UseShellExecute = info.UseShellExecute;
    p.UserName = Present(info.UserName);
    p.StandardOutputEncoding = info.StandardOutputEncoding;
    p.StandardInputEncoding = info.StandardInputEncoding;
    p.StandardErrorEncoding = info.StandardErrorEncoding;
    p.RedirectStandardOutput = info.RedirectStandardOutput;
    p.RedirectStandardInput = info.RedirectStandardInput;
    p.RedirectStandardError = info.RedirectStandardError;
    p.PasswordInClearText = Present(info.PasswordInClearText);
    p.LoadUserProfile = info.LoadUserProfile;
    p.FileName = Present(info.FileName);
    p.ErrorDialogParentHandle = info.ErrorDialogParentHandle;
    p.ErrorDialog = info.ErrorDialog;
    p.Environment = info.EnvironmentOrCurrent();
    p.Domain = Present(info.Domain);
    p.CreateNoWindow = info.CreateNoWindow;
    p.Arguments = Present(info.Arguments);
    p.ArgumentList = info.ArgumentList;
    p.WindowStyle = info.WindowStyle;
    p.WorkingDirectory = Present(info.WorkingDirectory);
    return p;
}

ProcessStartInfo ProcessStartInfoPackable::ToProcessStartInfo() const
{
    ProcessStartInfo info;
    info.Verb = Verb.value_or(std::string());
    info.UseShellExecute = UseShellExecute;
    info.UserName = UserName.value_or(std::string());
    CheckCodePage(StandardErrorEncoding);
    CheckCodePage(StandardInputEncoding);
    CheckCodePage(StandardOutputEncoding);
    info.StandardErrorEncoding = StandardErrorEncoding;
    info.StandardInputEncoding = StandardInputEncoding;
    info.StandardOutputEncoding = StandardOutputEncoding;
    info.RedirectStandardError = RedirectStandardError;
    info.RedirectStandardInput = RedirectStandardInput;
    info.RedirectStandardOutput = RedirectStandardOutput;
    info.FileName = FileName.value_or(std::string());
    info.ErrorDialogParentHandle = ErrorDialogParentHandle;
    info.ErrorDialog = ErrorDialog;
    info.CreateNoWindow = CreateNoWindow;
    const auto style = static_cast<std::int32_t>(WindowStyle);
    if (style < 0 || style > 3)
        throw InvalidEnumArgumentException("value", style, "ProcessWindowStyle");
    info.WindowStyle = WindowStyle;
    info.WorkingDirectory = WorkingDirectory.value_or(std::string());
    info.LoadUserProfile = LoadUserProfile;
    info.PasswordInClearText = PasswordInClearText.value_or(std::string());
    info.Domain = Domain.value_or(std::string());
    if (ArgumentList && !ArgumentList->empty())
        info.ArgumentList = *ArgumentList;
    else if (Arguments && !Arguments->empty())
        info.Arguments = *Arguments;
    if (Environment) {
        auto& environment = info.Environment();
        for (const auto& [name, value] : *Environment)
            environment.insert_or_assign(name, value);
    }
    return info;
}

bool ProcessStartInfoPackable::IsDefault() const
{
    return *this == ProcessStartInfoPackable{};
}

std::string ProcessStartInfoPackable::ToString() const
{
    return "ProcessStartInfoPackable { }";
}

bool ProcessStartInfoFormatter::TryReadCompactNull(CompactReader& r)
{
    if (r.PeekByte() != CompactWriter::NullObject)
        return false;
    r.ReadByte();
    return true;
}

void ProcessStartInfoFormatter::WritePackable(CompactWriter& w, const ProcessStartInfoPackable& v)
{
    if (v.IsDefault()) {
        w.WriteNullObjectHeader();
        return;
    }
    Form::WriteCompact(w, Detail::ProcessStartInfoPackableForm{v});
}

ProcessStartInfoPackable ProcessStartInfoFormatter::ReadPackable(CompactReader& r)
{
    CompactReader::FillModeScope fresh(r, false);
    Detail::ProcessStartInfoPackableForm form;
    Form::ReadCompact(r, form);
    return std::move(static_cast<ProcessStartInfoPackable&>(form));
}

void ProcessStartInfoFormatter::ReadCompact(CompactReader& r, ProcessStartInfo& v)
{
    const auto packable = ReadPackable(r);
    v = packable.IsDefault() ? ProcessStartInfo() : packable.ToProcessStartInfo();
}

void ValueCodec<std::optional<ProcessStartInfo>>::WriteCompact(CompactWriter& w,
                                                               const std::optional<ProcessStartInfo>& v)
{
    if (v)
        ProcessStartInfoFormatter::WriteCompact(w, *v);
    else
        w.WriteNullObjectHeader();
}

void ValueCodec<std::optional<ProcessStartInfo>>::ReadCompact(CompactReader& r, std::optional<ProcessStartInfo>& v)
{
    const auto packable = ProcessStartInfoFormatter::ReadPackable(r);
    if (packable.IsDefault())
        v.reset();
    else
        v = packable.ToProcessStartInfo();
}

void ValueCodec<std::optional<ProcessStartInfoPackable>>::WriteCompact(CompactWriter& w,
                                                                       const std::optional<ProcessStartInfoPackable>& v)
{
    if (v)
        ProcessStartInfoFormatter::WritePackable(w, *v);
    else
        w.WriteNullObjectHeader();
}

void ValueCodec<std::optional<ProcessStartInfoPackable>>::ReadCompact(CompactReader& r,
                                                                      std::optional<ProcessStartInfoPackable>& v)
{
    if (ProcessStartInfoFormatter::TryReadCompactNull(r))
        v.reset();
    else
        v = ProcessStartInfoFormatter::ReadPackable(r);
}

} // namespace Veyra::Common
