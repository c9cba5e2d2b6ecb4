// SPDX-License-Identifier: GPL-3.0-or-later
// The partner library's JSON answers: any bytes either fail with XunYouJsonError or read into
// records whose written form reads back to the same records.
#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"

#include <cstdlib>

using namespace Tessaly::Models;

namespace {

// The span only views the text, so the text must outlive it; a ToJson temporary lives until the
// end of the whole call expression, which is long enough.
std::span<const std::byte> AsBytes(const std::string& text)
{
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// Aborts rather than asserting, so a mismatch also ends the run in builds with NDEBUG.
void Check(bool same)
{
    if (!same) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // 65536 bytes still run and 65537 do not, so the MaxDocumentBytes refusal is not reached from
    // here.
    if (size > 64 * 1024) {
        return 0;
    }
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    try {
        if (const auto list = ParseGameList(bytes)) {
            Check(ParseGameList(AsBytes(ToJson(*list))) == list);
        }
    } catch (const XunYouJsonError&) {
    }
    // Each reader has its own try block, so bytes refused by one still reach the next.
    try {
        if (const auto info = ParseGameInfo(bytes)) {
            const auto again = ParseGameInfo(AsBytes(ToJson(*info)));
            // Areas compares by pointer, so == would fail on any reread list; presence and count
            // are compared instead.
            Check(again && again->Id == info->Id && again->ShowStart == info->ShowStart &&
                  !again->Areas == !info->Areas && (!info->Areas || again->Areas->size() == info->Areas->size()));
        }
    } catch (const XunYouJsonError&) {
    }
    try {
        if (const auto pics = ParsePicInfo(bytes)) {
            Check(ParsePicInfo(AsBytes(ToJson(*pics))) == pics);
        }
    } catch (const XunYouJsonError&) {
    }
    return 0;
}
