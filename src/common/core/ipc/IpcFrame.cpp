// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/ipc/IpcFrame.h"

#include "common/base/serialization/JsonReader.h"

#include <cstdint>
#include <stdexcept>

namespace Veyra::Zentrix::Client {

std::string EncodeIpcFrame(const nlohmann::json& message)
{
    // Invalid UTF-8 in a text becomes U+FFFD rather than an exception half-way through a call.
    std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (body.size() > MaxIpcFrameBytes) {
        throw std::length_error("The message is too large for one inter-process frame.");
    }
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(4 + body.size());
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    frame += body;
    return frame;
}

void IpcFrameReader::Append(std::string_view bytes)
{
    if (!broken_.empty()) {
        return;
    }
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    buffer_.append(bytes);
}

IpcFrameReader::Result IpcFrameReader::Next()
{
    Result result;
    if (!broken_.empty()) {
        result.status = Status::Garbage;
        result.error = broken_;
        return result;
    }
    const std::size_t available = buffer_.size() - offset_;
    if (available < 4) {
        return result;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[offset_ + i])) << (8 * i);
    }
    auto fail = [&](std::string why) {
        broken_ = std::move(why);
        buffer_.clear();
        buffer_.shrink_to_fit();
        offset_ = 0;
        result.status = Status::Garbage;
        result.error = broken_;
        return result;
    };
    if (length > MaxIpcFrameBytes) {
        return fail("frame length " + std::to_string(length) + " is above the limit");
    }
    if (available - 4 < length) {
        return result;
    }
    const std::string_view body(buffer_.data() + offset_ + 4, length);
    nlohmann::json message;
    try {
        message = Veyra::Common::ParseJsonWithin<nlohmann::json>(body, MaxIpcJsonDepth);
    } catch (const Veyra::Common::JsonDepthException&) {
        return fail("frame nests deeper than the limit");
    } catch (const Veyra::Common::JsonException&) {
        return fail("frame is not a JSON object");
    }
    if (!message.is_object()) {
        return fail("frame is not a JSON object");
    }
    offset_ += 4 + length;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > 65536 && offset_ * 2 > buffer_.size()) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    result.status = Status::Message;
    result.message = std::move(message);
    return result;
}

} // namespace Veyra::Zentrix::Client
