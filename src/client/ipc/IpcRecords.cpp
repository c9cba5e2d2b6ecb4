// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ipc/IpcRecords.h"

namespace Veyra::Zentrix::Client {

std::string EncodeSubProcessArgumentIndex2(const SubProcessArgumentIndex2Model& model)
{
    Veyra::Common::CompactOptions options;
    options.Text = Veyra::Common::CompactTextForm::Utf16;
    const std::vector<std::byte> bytes = Veyra::Common::CompactSerializer::Serialize(model, options);
    return Veyra::Common::Base64Extensions::Base64UrlEncode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::byte>> DecodeBase64Url(std::string_view text)
{
    std::string standard;
    standard.reserve(text.size() + 3);
    for (const char c : text) {
        if (c == '+' || c == '/') {
            return std::nullopt;
        }
        standard += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (standard.size() % 4 != 0) {
        standard += '=';
    }
    try {
        return Veyra::Common::Base64Extensions::Base64DecodeToByteArray(standard);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<SubProcessArgumentIndex2Model> GetSubProcessArgumentIndex2Model(std::string_view text)
{
    const auto bytes = DecodeBase64Url(text);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    try {
        const auto model =
            Veyra::Common::CompactSerializer::Deserialize<std::optional<SubProcessArgumentIndex2Model>>(*bytes);
        return model;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace Veyra::Zentrix::Client
