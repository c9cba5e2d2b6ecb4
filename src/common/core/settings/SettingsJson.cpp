// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/settings/SettingsJson.h"

#include "common/core/settings/SettingsJsonCodecs.h"

#include "common/base/serialization/JsonSerializer.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/Iso8601.h"
#include "common/base/system/NumberFormatInfo.h"
#include "common/base/system/StringExtensions.h"
#include "common/base/system/TimeSpan.h"
#include "common/core/common/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Veyra::Zentrix::Client {

using Veyra::Common::DateTime;
using Veyra::Common::DateTimeKind;
using Veyra::Common::DateTimeOffset;
using Veyra::Common::TimeSpan;

SettingsJsonException::SettingsJsonException(std::string message) : Exception(std::move(message)) {}

// Gives the name of the .NET exception rather than that of the C++ class.
std::string_view SettingsJsonException::TypeFullName() const noexcept
{
    return "System.Text.Json.JsonException";
}

// Builds the path from the inside out: while a failure travels outward, each level puts its
// segment in front. "[2]", then "Items", then "Profile" give "[2]", "Items[2]" and
// "Profile.Items[2]"; no dot is put before an index. The first expected type that is not empty
// stays, which is the innermost one.
void SettingsJsonException::AddMemberContext(std::string_view segment, std::string_view expected)
{
    const bool element = !memberPath_.empty() && memberPath_.front() == '[';
    memberPath_.insert(0, memberPath_.empty() || element ? std::string(segment) : std::string(segment) + '.');
    if (expected_.empty()) {
        expected_ = expected;
    }
}

void ThrowSettingsJson(std::string message)
{
    throw SettingsJsonException(std::move(message));
}

namespace {

// Head of the chain of collectors alive on this thread, null when there is none. Being per thread,
// it keeps loads on different threads from noting into each other's lists.
thread_local SettingsValueResets* innermostResets = nullptr;

} // namespace

// Collectors nest by remembering the one they cover. They must be destroyed in reverse order on
// the thread that made them, since the destructor puts outer_ back without a check.
SettingsValueResets::SettingsValueResets() : outer_(innermostResets)
{
    innermostResets = this;
}

SettingsValueResets::~SettingsValueResets()
{
    innermostResets = outer_;
}

// Only the innermost collector hears of the member, and it keeps each name once, in the order
// first noted. Without a collector the call does nothing.
void SettingsValueResets::Note(std::string member)
{
    if (innermostResets != nullptr && std::find(innermostResets->members_.begin(), innermostResets->members_.end(),
                                                member) == innermostResets->members_.end()) {
        innermostResets->members_.push_back(std::move(member));
    }
}

// ---- secrets ----

namespace {

// A static within the function is made at first use, so a protector can be installed even while
// other globals are still being initialised. The atomic shared pointer lets one thread replace it
// while another goes on using the one it loaded.
std::atomic<std::shared_ptr<ISettingsSecretProtector>>& ProtectorField()
{
    static std::atomic<std::shared_ptr<ISettingsSecretProtector>> field;
    return field;
}

} // namespace

// Needs to run before secrets are read or written: without a protector WriteSecret stores null,
// and ReadSecret hands back the stored text as it stands.
void SetSettingsSecretProtector(std::shared_ptr<ISettingsSecretProtector> protector)
{
    ProtectorField().store(std::move(protector));
}

std::shared_ptr<ISettingsSecretProtector> GetSettingsSecretProtector()
{
    return ProtectorField().load();
}

namespace SettingsJsonDetail {

std::string ToUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString TextFromJson(const SettingsJsonDocument& json)
{
    if (!json.is_string()) {
        ThrowSettingsJson("The JSON value could not be converted to System.String.");
    }
    const std::string& text = json.get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void WriteSecret(SettingsJsonWriter& writer, const std::optional<QString>& value)
{
    if (!value) {
        writer.Null();
        return;
    }
    // A comparison works on the secret itself and needs no protector. The output of this mode
    // therefore holds secrets in clear.
    if (writer.Mode() == SettingsJsonMode::Comparison) {
        writer.String(*value);
        return;
    }
    const auto protector = GetSettingsSecretProtector();
    if (!protector) {
        Veyra::Common::Log::Warn(QStringLiteral("SettingsJson"),
                                 QStringLiteral("No secret protector is installed; a secret setting is not stored."));
        writer.Null();
        return;
    }
    // The UTF-8 bytes are protected and then turned into Base64, which is plain ASCII, so Latin-1
    // loses nothing. ReadSecret undoes these steps in reverse order.
    writer.String(QString::fromLatin1(protector->Protect(value->toUtf8()).toBase64()));
}

std::optional<QString> ReadSecret(const SettingsJsonDocument& json)
{
    if (json.is_null()) {
        return std::nullopt;
    }
    const QString stored = TextFromJson(json);
    if (const auto protector = GetSettingsSecretProtector()) {
        // Strict decoding makes a character outside the Base64 alphabet a failure instead of
        // skipping it, so an old clear secret such as "pa$$word" falls through to the last return.
        // Clear text that happens to be valid Base64 depends on Unprotect giving nothing.
        const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && !stored.isEmpty()) {
            if (const auto plain = protector->Unprotect(*decoded)) {
                return QString::fromUtf8(*plain);
            }
        }
    }
    // Not a protected form (an older file held the secret itself): taken as it is, and stored
    // protected by the next save.
    return stored;
}

} // namespace SettingsJsonDetail

// ---- writer ----

void SettingsJsonWriter::NewLine()
{
    // Indents by two spaces for each open container, so two open levels give four. The End methods
    // pop their frame first, which lines the closing bracket up with the line that opened it.
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
}

// Each value passes through here first. The outermost value needs no separator, a value after a
// name had its separator written by PropertyName, and an array element gets its comma and line
// here. Inside an object, PropertyName must therefore come before every value.
void SettingsJsonWriter::BeforeValue()
{
    if (stack_.empty()) {
        return;
    }
    if (afterName_) {
        afterName_ = false;
        return;
    }
    Frame& top = stack_.back();
    // Compares the count before the increment: the first element sees 0 and gets no comma, the
    // second sees 1 and does.
    if (top.Count++ > 0) {
        out_ += ',';
    }
    NewLine();
}

void SettingsJsonWriter::StartObject()
{
    BeforeValue();
    out_ += '{';
    // Pushed only after BeforeValue, so that the comma and indent are counted in the surrounding
    // container, not in the new one.
    stack_.push_back({false, 0});
}

// Must pair with StartObject, as there has to be a frame to take off. An object without members
// closes on the same line as "{}".
void SettingsJsonWriter::EndObject()
{
    const Frame top = stack_.back();
    stack_.pop_back();
    if (top.Count > 0) {
        NewLine();
    }
    out_ += '}';
}

void SettingsJsonWriter::StartArray()
{
    BeforeValue();
    out_ += '[';
    stack_.push_back({true, 0});
}

void SettingsJsonWriter::EndArray()
{
    const Frame top = stack_.back();
    stack_.pop_back();
    if (top.Count > 0) {
        NewLine();
    }
    out_ += ']';
}

// The name counts as the member, and afterName_ stops its value from being counted again. Writing
// "A", 1, "B", 2 puts "A": 1 and "B": 2 on lines of their own with a single comma between them.
void SettingsJsonWriter::PropertyName(std::string_view utf8)
{
    Frame& top = stack_.back();
    if (top.Count++ > 0) {
        out_ += ',';
    }
    NewLine();
    out_ += '"';
    Escaped(utf8);
    out_ += "\": ";
    afterName_ = true;
}

// Goes through bytes, not characters: UTF-8 sequences pass unchanged except the two-byte C1
// controls. The marker 0x100 lies above any byte, so it cannot be mistaken for a character to
// escape.
void SettingsJsonWriter::Escaped(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = 0x100; // no escape
        if (c == '"') {
            out_ += "\\\"";
            continue;
        }
        if (c == '\\') {
            out_ += "\\\\";
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // C1 control characters U+0080..U+009F.
            code = static_cast<unsigned char>(utf8[++i]);
        }
        if (code == 0x100) {
            out_ += static_cast<char>(c);
            continue;
        }
        switch (code) {
        case '\b':
            out_ += "\\b";
            break;
        case '\f':
            out_ += "\\f";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            out_ += "\\u00";
            out_ += hex[code >> 4];
            out_ += hex[code & 0xF];
            break;
        }
    }
}

void SettingsJsonWriter::String(std::string_view utf8)
{
    BeforeValue();
    out_ += '"';
    Escaped(utf8);
    out_ += '"';
}

void SettingsJsonWriter::String(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    String(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void SettingsJsonWriter::Null()
{
    BeforeValue();
    out_ += "null";
}

void SettingsJsonWriter::Bool(bool value)
{
    BeforeValue();
    out_ += value ? "true" : "false";
}

void SettingsJsonWriter::Int(std::int64_t value)
{
    BeforeValue();
    out_ += std::to_string(value);
}

void SettingsJsonWriter::UInt(std::uint64_t value)
{
    BeforeValue();
    out_ += std::to_string(value);
}

void SettingsJsonWriter::Double(double value)
{
    // Formatted before anything is written, because a value that is not finite throws here and
    // must not leave a stray comma or a cleared afterName_.
    const std::string text = FormatSettingsDouble(value);
    BeforeValue();
    out_ += text;
}

// ---- numbers ----

std::string FormatSettingsDouble(double value)
{
    if (!std::isfinite(value)) {
        ThrowSettingsJson(".NET number values such as positive and negative infinity cannot be written as valid JSON.");
    }
    // "R" is the .NET round-trip format, whose text reads back as the same double; the invariant
    // format keeps the decimal point whatever the locale.
    return Veyra::Common::FormatArg(value).ToString("R", Veyra::Common::NumberFormatInfo::Invariant());
}

double SettingsJsonCodec<double>::Read(const SettingsJsonDocument& json)
{
    // A number in quotes is refused, while a whole number such as 3 is accepted and becomes 3.0.
    if (!json.is_number()) {
        ThrowSettingsJson("The JSON value could not be converted to System.Double.");
    }
    const double value = json.get<double>();
    // Holds to the same limit as FormatSettingsDouble, so whatever is read can be written again.
    if (!std::isfinite(value)) {
        ThrowSettingsJson("The JSON value could not be converted to System.Double.");
    }
    return value;
}

// ---- date-times ----

std::string FormatSettingsDateTimeOffset(const DateTimeOffset& value)
{
    return Veyra::Common::Iso8601::Format(value);
}

DateTimeOffset ParseSettingsDateTimeOffset(std::string_view text)
{
    const auto parts = Veyra::Common::Iso8601::Parse(text, Veyra::Common::Iso8601::ParseOptions::Settings());
    if (!parts) {
        ThrowSettingsJson("The JSON value is not in a supported DateTimeOffset format.");
    }
    // The constructors may still refuse parts that the parser accepted, for instance a time out of
    // range. Turning this into the same exception leaves callers one failure type to handle.
    try {
        if (parts->Zone == Veyra::Common::Iso8601::Zone::None) {
            // Without an offset the clock time is the local zone's.
            return DateTimeOffset(DateTime(parts->ClockTicks, DateTimeKind::Unspecified));
        }
        // The clock time stays as written and the offset is kept beside it: "+02:00" is 120
        // minutes, scaled here to ticks.
        return DateTimeOffset(parts->ClockTicks, TimeSpan(parts->OffsetMinutes * TimeSpan::TicksPerMinute));
    } catch (const std::exception&) {
        ThrowSettingsJson("The JSON value is not in a supported DateTimeOffset format.");
    }
}

// ---- parsing ----

namespace {

// The JSON library's failure in the program's words: where the text stops being JSON, without the
// library's error id or the text it read last (which may be part of a secret).
std::string ParseFailureText(const std::string& message)
{
    const std::size_t line = message.find("line ");
    const std::size_t column = message.find(", column ", line == std::string::npos ? 0 : line);
    if (line != std::string::npos && column != std::string::npos) {
        const std::size_t end = message.find_first_not_of("0123456789", column + 9);
        return "The settings file is not valid JSON at " +
               message.substr(line, (end == std::string::npos ? message.size() : end) - line) + ".";
    }
    // A library message without a position is replaced whole, as it could quote the file's text.
    // Other messages pass unchanged.
    if (message.starts_with("[json.exception")) {
        return "The settings file is not valid JSON.";
    }
    return message;
}

} // namespace

SettingsJsonDocument ParseSettingsJson(std::string_view utf8)
{
    // Text of nothing but JSON white space, or none at all, gets its own message here instead of a
    // syntax error with a position.
    if (utf8.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        ThrowSettingsJson("The settings file is empty.");
    }
    try {
        return Veyra::Common::JsonSerializer::Parse(utf8);
    } catch (const Veyra::Common::JsonException& failure) {
        ThrowSettingsJson(ParseFailureText(failure.Message()));
    }
}

} // namespace Veyra::Zentrix::Client
