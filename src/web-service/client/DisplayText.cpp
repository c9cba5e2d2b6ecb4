// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/DisplayText.h"

#include <string>
#include <string_view>

namespace Veyra::Zentrix::WebService {

void BoundDisplayText(std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return;
    }
    static constexpr std::string_view mark = "\xE2\x80\xA6"; // …
    if (maxBytes < mark.size()) {
        text.clear();
        return;
    }
    std::size_t end = maxBytes - mark.size();
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    text += mark;
}

void BoundDisplayText(std::optional<std::string>& text, std::size_t maxBytes)
{
    if (text) {
        BoundDisplayText(*text, maxBytes);
    }
}

DataTextTooLongException::DataTextTooLongException(std::string_view member, std::size_t length)
    : Common::InvalidDataException("The service's answer holds a " + std::string(member) + " of " +
                                   std::to_string(length) + " bytes, longer than any such value (at most " +
                                   std::to_string(MaxDataTextBytes) + "), and was refused."),
      member_(member), length_(length)
{
}

} // namespace Veyra::Zentrix::WebService
