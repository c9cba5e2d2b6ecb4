// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ipc/IpcRecords.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

std::string UrlBase64(std::initializer_list<unsigned char> bytes)
{
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    return Veyra::Common::Base64Extensions::Base64UrlEncode(data);
}

TEST(SubProcessArgumentTest, ThirdArgumentIsTheUtf16CompactRecordInUrlSafeBase64)
{
    SubProcessArgumentIndex2Model model;
    model.AppDataDirectory = "ab";
    const std::string text = EncodeSubProcessArgumentIndex2(model);
    EXPECT_EQ(text, UrlBase64({2, 2, 0, 0, 0, 'a', 0, 'b', 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(GetSubProcessArgumentIndex2Model(text), model);

    SubProcessArgumentIndex2Model folders{"/home/ann/.local/share/Lumora", "/home/ann/.cache/Lumora\xC3\xA9"};
    EXPECT_EQ(GetSubProcessArgumentIndex2Model(EncodeSubProcessArgumentIndex2(folders)), folders);

    const auto one = GetSubProcessArgumentIndex2Model(UrlBase64({1, 0, 0, 0, 0}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->AppDataDirectory, std::string());
    EXPECT_FALSE(one->CacheDirectory) << "a member the header leaves out stays none";

    for (const std::string& bad :
         {UrlBase64({3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), UrlBase64({255}),
          UrlBase64({2, 9, 0, 0, 0, 'a'}), std::string("***"), std::string("AQ+/"), std::string()}) {
        EXPECT_FALSE(GetSubProcessArgumentIndex2Model(bad)) << bad;
    }
}

TEST(RecordInJsonTest, RecordTravelsAsOneBase64Text)
{
    const std::optional<SubProcessArgumentIndex2Model> model = SubProcessArgumentIndex2Model{"a", std::nullopt};
    const nlohmann::json json = RecordToJson(model);
    ASSERT_TRUE(json.is_string());
    EXPECT_EQ(RecordFromJson<SubProcessArgumentIndex2Model>(json), model);
    EXPECT_TRUE(RecordToJson(std::optional<SubProcessArgumentIndex2Model>()).is_null());

    const SubProcessArgumentIndex2Model existing{"kept", "kept"};
    EXPECT_EQ(RecordFromJson<SubProcessArgumentIndex2Model>(nullptr, existing), existing);
    EXPECT_FALSE(RecordFromJson<SubProcessArgumentIndex2Model>("not base64!", existing));
    EXPECT_FALSE(RecordFromJson<SubProcessArgumentIndex2Model>("Aw==", existing)) << "a foreign payload gives none";
}

} // namespace
} // namespace Veyra::Zentrix::Client
