// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"

#include "common/base/serialization/JsonReader.h"

#include <mutex>

namespace ArchiSteamFarm {

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& Sink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

bool IsJsonSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Copies the first JSON value of a text without its comments and trailing commas.
class FirstValueScanner
{
public:
    explicit FirstValueScanner(std::string_view text) : text_(text) {}

    std::optional<std::string> Scan()
    {
        SkipSpaceAndComments();
        if (pos_ >= text_.size()) {
            return std::nullopt;
        }
        int depth = 0;
        do {
            SkipSpaceAndComments();
            if (pos_ >= text_.size()) {
                break; // unbalanced: the parser reports it
            }
            const char c = text_[pos_];
            if (c == '"') {
                CopyString();
            } else if (c == '{' || c == '[') {
                if (++depth > ArchiSteamFarmJson::MaxDepth) {
                    throw BotJsonException("The JSON text is nested too deeply.");
                }
                out_ += c;
                ++pos_;
            } else if (c == '}' || c == ']') {
                --depth;
                out_ += c;
                ++pos_;
            } else if (c == ',') {
                ++pos_;
                SkipSpaceAndComments();
                if (pos_ < text_.size() && (text_[pos_] == '}' || text_[pos_] == ']')) {
                    continue; // a trailing comma
                }
                out_ += ',';
            } else {
                // A literal or number: up to the next separator. A lone "/" that starts no
                // comment is copied as it is (the parser rejects it), so the scan always moves on.
                const std::size_t begin = pos_;
                while (pos_ < text_.size()) {
                    const char d = text_[pos_];
                    if (IsJsonSpace(d) || d == ',' || d == '}' || d == ']' || d == '{' || d == '[' || d == '"' ||
                        d == '/') {
                        break;
                    }
                    out_ += d;
                    ++pos_;
                }
                if (pos_ == begin) {
                    out_ += text_[pos_++];
                }
                out_ += ' ';
            }
        } while (depth > 0);
        return std::move(out_);
    }

private:
    void SkipSpaceAndComments()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (IsJsonSpace(c)) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                const std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    throw BotJsonException("A comment of the JSON text is not closed.");
                }
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    void CopyString()
    {
        out_ += '"';
        ++pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            out_ += c;
            if (c == '\\' && pos_ < text_.size()) {
                out_ += text_[pos_++];
            } else if (c == '"') {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string out_;
};

} // namespace

std::optional<Json> ArchiSteamFarmJson::ParseFirstValue(std::string_view text)
{
    if (text.size() > MaxInputBytes) {
        throw BotJsonException("The JSON text is too large.");
    }
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::optional<std::string> value = FirstValueScanner(text).Scan();
    if (!value) {
        return std::nullopt;
    }
    try {
        return Veyra::Common::ParseJsonWithin<Json>(*value, MaxDepth);
    } catch (const Veyra::Common::JsonException& e) {
        throw BotJsonException(e.what());
    }
}

void ArchiSteamFarmJson::SetErrorSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

void ArchiSteamFarmJson::LogError(const std::string& message)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(message);
    }
}

std::optional<BotTimeSpan> ArchiSteamFarmJson::ParseTimeSpan(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    auto number = [&](std::int64_t& value, std::size_t minDigits, std::size_t maxDigits) {
        std::size_t digits = 0;
        value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            if (digits == maxDigits) {
                return false;
            }
            value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        if (digits < minDigits) {
            return false;
        }
        text.remove_prefix(digits);
        return true;
    };
    std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
    std::int64_t first = 0;
    if (!number(first, 1, 8)) {
        return std::nullopt;
    }
    if (!text.empty() && text.front() == '.') {
        days = first;
        text.remove_prefix(1);
        if (!number(hours, 2, 2)) {
            return std::nullopt;
        }
    } else {
        hours = first;
    }
    if (text.empty() || text.front() != ':') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if (!number(minutes, 2, 2) || text.empty() || text.front() != ':') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    if (!number(seconds, 2, 2)) {
        return std::nullopt;
    }
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        const std::size_t before = text.size();
        if (!number(fraction, 1, 7)) {
            return std::nullopt;
        }
        for (std::size_t i = before - text.size(); i < 7; ++i) {
            fraction *= 10;
        }
    }
    if (!text.empty() || hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    const std::int64_t ticks = (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 10000000 + fraction;
    return BotTimeSpan{negative ? -ticks : ticks};
}

std::string ArchiSteamFarmJson::FormatTimeSpan(BotTimeSpan span)
{
    std::string out;
    std::uint64_t ticks = static_cast<std::uint64_t>(span.Ticks);
    if (span.Ticks < 0) {
        out += '-';
        ticks = 0 - ticks;
    }
    const std::uint64_t fraction = ticks % 10000000;
    std::uint64_t total = ticks / 10000000;
    const std::uint64_t seconds = total % 60;
    total /= 60;
    const std::uint64_t minutes = total % 60;
    total /= 60;
    const std::uint64_t hours = total % 24;
    const std::uint64_t days = total / 24;
    auto two = [](std::uint64_t v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
    if (days > 0) {
        out += std::to_string(days) + '.';
    }
    out += two(hours) + ':' + two(minutes) + ':' + two(seconds);
    if (fraction > 0) {
        std::string f = std::to_string(fraction);
        out += '.' + std::string(7 - f.size(), '0') + f;
    }
    return out;
}

namespace JsonDetail {

void Fail(const std::string& message)
{
    throw BotJsonException(message);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::uint64_t ParseSteamIdText(std::string_view text, bool& ok) noexcept
{
    ok = false;
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || (negative && value != 0)) {
        return 0;
    }
    ok = true;
    return value;
}

} // namespace JsonDetail

CommandRequest::CommandRequest(std::string command) : Command(std::move(command))
{
    if (Command.empty()) {
        throw std::invalid_argument("command");
    }
}

Json IPCConfigJson(const std::string& url)
{
    Json json = Json::object();
    json["Kestrel"]["Endpoints"]["Http"]["Url"] = url;
    return json;
}

} // namespace ArchiSteamFarm
