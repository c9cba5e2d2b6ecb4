// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct ScriptRegex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    ~Impl()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

ScriptRegex::ScriptRegex(std::string_view pattern, std::uint32_t options) : impl_(std::make_unique<Impl>())
{
    std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP;
    if (options & IgnoreCase)
        flags |= PCRE2_CASELESS;
    if (options & Multiline)
        flags |= PCRE2_MULTILINE;
    if (options & Singleline)
        flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset, nullptr);
    if (!impl_->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument(std::string(reinterpret_cast<const char*>(message)) + " at offset " +
                                    std::to_string(offset));
    }
    impl_->context = pcre2_match_context_create(nullptr);
    if (!impl_->context)
        throw std::bad_alloc();
    pcre2_set_match_limit(impl_->context, MatchLimit);
    pcre2_set_depth_limit(impl_->context, DepthLimit);
}

ScriptRegex::~ScriptRegex() = default;

ScriptRegex::Outcome ScriptRegex::Search(std::string_view subject, std::size_t start, Found* found,
                                         const char* groupName) const
{
    if (start > subject.size())
        return Outcome::NoMatch;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
    if (!data)
        throw std::bad_alloc();
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                               data, impl_->context);
    Outcome outcome = Outcome::NoMatch;
    if (rc >= 0) {
        outcome = Outcome::Match;
        if (found) {
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            found->Offset = ovector[0];
            found->Length = ovector[1] >= ovector[0] ? ovector[1] - ovector[0] : 0;
            found->Group.clear();
            if (groupName) {
                const int n = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(groupName));
                if (n > 0 && n < rc && ovector[2 * n] != PCRE2_UNSET)
                    found->Group.assign(subject.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
            }
        }
    } else if (rc != PCRE2_ERROR_NOMATCH) {
        outcome = Outcome::LimitReached;
    }
    pcre2_match_data_free(data);
    return outcome;
}

std::string ScriptRegex::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 &&
            !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80)) {
            if (u < 0x20 || u == 0x7F) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\x{";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 15]);
                out.push_back('}');
                continue;
            }
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
